// ZVMidiMeter: MIDI activity as four lamps: note (brighter for higher velocity), modifier
// (pitch wheel, channel or polyphonic pressure, coloured by kind), controller and program. The
// note lamp follows the note values pushed in; the other three go dark by themselves a fixed
// number of interface ticks after their last event (animate, once a tick). Channels are not told
// apart. A strip shows the lamps in a row, a nearly square view as a 2 × 2 grid.
#pragma once

#include "views/ZVView.h"

#include <QColor>
#include <QPainterPath>
#include <QPointF>

#include <cstdint>

namespace ostrel_views {

class ZVMidiMeter : public ZVView {
    Q_OBJECT

public:
    // The model's MIDI event kinds the meter tells apart.
    static constexpr int32_t kPitchWheel = 4003;
    static constexpr int32_t kPolyPressure = 4004;
    static constexpr int32_t kChannelPressure = 4005;
    static constexpr int32_t kControlChange = 4006;
    static constexpr int32_t kProgramChange = 4009;

    enum Lamp { kNoteLamp = 0, kModifierLamp, kControllerLamp, kProgramLamp };

    explicit ZVMidiMeter(QWidget* parent = nullptr);
    ZVMidiMeter(const QRectF& frame, QWidget* parent);

    void initialize() override;
    // The lamps cover only their ovals: what lies between them shows through.
    bool isOpaque() const override { return false; }

    void setNoteNum(float note, float velocity, int32_t channel);
    void setNoteModifier(int32_t kind, float value, int32_t channel);
    void setCtlType(int32_t kind, int32_t number, float value, int32_t channel);
    void setProgEvent(int32_t kind, int32_t channel);
    // A bound activity parameter: velocity, wheel, controller and program, one byte each,
    // lowest first.
    void setIntValue(int32_t value) override;
    // One interface tick: the modifier, controller and program lamps decay.
    void animate();

    int32_t decayTime() const { return decayTime_; }
    void setDecayTime(int32_t ticks) { decayTime_ = ticks; }
    float velocity() const { return velocity_; }
    float pitchBend() const { return pitchBend_; }
    float chPressure() const { return chPressure_; }
    float aTouch() const { return aTouch_; }
    float ctlValue() const { return ctlValue_; }
    int32_t ctlType() const { return ctlType_; }
    int32_t progNum() const { return progNum_; }

    // A lamp's colour now; invalid when it is dark.
    QColor lampColor(Lamp lamp) const;
    // A lamp's oval and its cell's lower-left corner (after the layout).
    const QPainterPath& lampPath(Lamp lamp) const;
    QPointF lampOrigin(Lamp lamp) const;
    float cellWidth() const { return cellWidth_; }
    float cellHeight() const { return cellHeight_; }
    void recalcLayout() override;

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointF noteBlockStart_, bendBlockStart_, ccBlockStart_, progBlockStart_;
    float cellWidth_ = 0, cellHeight_ = 0;
    float noteNum_ = 0;
    float velocity_ = 0;
    float pitchBend_ = 0;
    float chPressure_ = 0;
    float aTouch_ = 0;
    float ctlValue_ = 0;
    int32_t ctlType_ = 0;
    int32_t ctlNumber_ = 0;
    int32_t progNum_ = 0;
    int32_t bendCounter_ = 0, ctlCounter_ = 0, progCounter_ = 0;
    int32_t decayTime_ = 20;
    QPainterPath notePath_, bendPath_, ccPath_, progPath_;
};

} // namespace ostrel_views
