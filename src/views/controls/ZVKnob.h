// ZVKnob: the rotary control of the module panels. It holds one float value in a range and shows
// it as an arc swept around a dial from 235 degrees (lower left) clockwise over the top to -55
// degrees (lower right); vertical drags change it, one hundredth of the range per point (a
// thousandth with Shift), integrated step by step, and every step is reported at once so the
// engine follows the knob while it turns; mouse-up reports the final value once more.
//
// Two looks by view style: 1, the embossed knob picture (chosen by width) under a thin value arc;
// any other, a flat disc with a wide gutter arc and the value arc. Two indicators: the arc grows
// from the start angle (unipolar) or from the top (bipolar).
//
// Values pushed by the model through rawSetFloatValue redraw only once the dial has moved more
// than 10 degrees since the last such redraw: automation and MIDI learn push many values a
// second into many knobs. Main thread only.
#pragma once

#include "views/ZVView.h"

#include <QPainterPath>

#include <vector>

namespace ostrel_views {

class ZVKnob : public ZVView {
    Q_OBJECT

public:
    explicit ZVKnob(QWidget* parent = nullptr);
    ZVKnob(const QRectF& frame, QWidget* parent);

    void initialize() override;

    // Range: each end re-derives the increments and re-applies the current value (kept only when
    // it lies in the new range).
    float minValue() const { return minValue_; }
    float maxValue() const { return maxValue_; }
    void setMinValue(float value);
    void setMaxValue(float value);
    // The increments: 1/100, 1/1000 and 1/10000 of the range.
    void recalcVars();
    float valueIncrement() const { return valueIncrement_; }
    float fineValueIncrement() const { return fineValueIncrement_; }
    float ultraFineValueIncrement() const { return ultraFineValueIncrement_; }

    int32_t mode() const { return mode_; }
    void setMode(int32_t mode) { mode_ = static_cast<int8_t>(mode); }
    uint32_t indicatorMode() const { return indicatorMode_; }
    void setIndicatorMode(int32_t mode) { indicatorMode_ = static_cast<uint32_t>(mode); update(); }

    // The value in the model's units (the value mode converts); intValue is the internal value
    // truncated toward zero.
    float floatValue() const;
    int32_t intValue() const { return static_cast<int32_t>(currValue_); }
    // The internal value.
    float currValue() const { return currValue_; }
    // Model units: ignored when it converts to the current value, to NaN or to a value outside the
    // range; otherwise stored and redrawn.
    void setFloatValue(float value) override;
    void setIntValue(int32_t value) override { setFloatValue(static_cast<float>(value)); }
    // Internal units: a value in the range is stored (the old one kept for undo), and redrawn
    // only when the dial moved more than 10 degrees since the last redraw this way. Anything
    // else, NaN included, is ignored.
    void rawSetFloatValue(float value);
    // The dial angle of the value in degrees; the start angle when the range has no width.
    float currKnobAngle() const;

    float minAngle() const { return minAngle_; }
    float maxAngle() const { return maxAngle_; }

    void setBackgroundPath(const QPainterPath& path) { bgPath_ = path; }
    void setGutterPath(const QPainterPath& path) { gutterPath_ = path; }
    void setDialPath(const QPainterPath& path) { dialPath_ = path; }

    // The dial is round: the corners show what lies below.
    bool isOpaque() const override { return false; }
    int32_t undoFlags() const override { return 17; }
    // In the value's own units: a knob with a level scale keeps its position internally.
    float prevFloatValue() const override { return convertInternalValueToExternal(prevCtlValue_); }
    uint32_t undoGesture() const override { return tracking_ ? gesture_ : 0; }
    int32_t styleScope() const override { return 6; }
    void setupStyles() override;
    static std::vector<int32_t> colorStyleKeys() { return {1, 2, 3, 5, 8}; }
    void recalcLayout() override;

    // The name of the embossed picture the bitmap look draws for a width.
    static QString embossImageNameForWidth(int width);
    // The value arc's radius and line width of the bitmap look for a width.
    static float bitmapArcRadius(float width);
    static float bitmapArcWidth(float width);
    // The value arc of the current value (angles in the view's y-up terms), none at exactly 95
    // degrees in the bipolar indicator; answers whether there is one, with its start and sweep
    // (negative: clockwise).
    bool valueArc(float* startAngle, float* sweep) const;

protected:
    void drawRect(QPainter& painter, const QRectF& dirty) override;
    void mouseDown(const ZVMouseEvent& event) override;
    void mouseDragged(const ZVMouseEvent& event) override;
    void mouseUp(const ZVMouseEvent& event) override;
    // One tracking step; answers the new value.
    float trackMouse(const ZVMouseEvent& event);

private:
    void dragStep(const ZVMouseEvent& event);

    float thumbDia_ = 0;
    float currValue_ = 0.5f;
    float prevCtlValue_ = 0.5f;
    float minValue_ = 0.0f;
    float maxValue_ = 1.0f;
    float minAngle_ = 235.0f;
    float maxAngle_ = -55.0f;
    int8_t mode_ = 2;
    bool dragging_ = false;
    uint32_t indicatorMode_ = 0;
    float mouseYOffset_ = 0, mouseXOffset_ = 0;
    float basePixel_ = 0;
    float valueIncrement_ = 0.01f;
    float fineValueIncrement_ = 0.001f;
    float ultraFineValueIncrement_ = 0.0001f;
    float prevDragValue_ = 0;
    float prevAngle_ = 0;
    QPainterPath bgPath_;
    QPainterPath gutterPath_;
    QPainterPath dialPath_;
    // The gesture under way tracks the value: it began as a plain press (not an option-click, a
    // contextual click or an edit-mode move), so its later steps have a start to count from.
    bool tracking_ = false;
    uint32_t gesture_ = 0;
};

} // namespace ostrel_views
