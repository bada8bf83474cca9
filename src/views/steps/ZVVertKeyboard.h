// ZVVertKeyboard: a vertical strip of 25 semitone cells (two octaves and a note) shaded like
// piano keys, on which the user picks an offset from -12 to +12 around the centre cell; a dot
// marks it. The selection stays in the view and is not reported. Beside it the view keeps the
// held-key slots a controller fills by tag; a release in single-key mode reports each slot as
// released and empties them. The slots are not drawn.
#pragma once

#include "views/ZMArrayList.h"
#include "views/ZVView.h"

namespace ostrel_views {

class ZVVertKeyboard : public ZVView {
    Q_OBJECT

public:
    static constexpr int32_t kNumCells = 25;

    explicit ZVVertKeyboard(const QRectF& frame, QWidget* parent = nullptr);
    void initialize() override;

    void setModeTag(int32_t t) { modeTag_ = t; }
    void setHoldTag(int32_t t) { holdTag_ = t; }
    void setOctaveTag(int32_t t) { octaveTag_ = t; }
    void setInputOffsetTag(int32_t t) { inputOffsetTag_ = t; }
    int32_t getNumTags() const override { return 5; }
    int32_t getTagAtIndex(int32_t index) const override;
    void setIntValueForTag(int32_t value, int32_t tag) override;
    void setIntValueIndexForTag(int32_t value, int32_t index, int32_t tag) override;

    void clearAllOffsets();
    int32_t numNotes() const { return offsets_.count(); }
    const ZMArrayList& offsets() const { return offsets_; }
    int32_t noteOffset() const { return noteOffset_; }
    int32_t mode() const { return mode_; }
    int32_t hold() const { return hold_; }
    int32_t baseOctave() const { return baseOctave_; }
    float cellHeight() const { return cellHeight_; }

    void setFrame(const QRectF& frame);
    void setFrameSize(const QSizeF& size);
    void recalcLayout() override;

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;
    void mouseDown(const ZVMouseEvent& e) override;
    void mouseDragged(const ZVMouseEvent& e) override;
    void mouseUp(const ZVMouseEvent& e) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void trackMouse(const ZVMouseEvent& e);

    float cellHeight_ = 0;
    int32_t numCells_ = kNumCells;
    int32_t baseNote_ = 3;
    int32_t baseOffset_ = 12;
    int32_t noteOffset_ = 0;
    int32_t mode_ = 0;
    int32_t hold_ = 0;
    ZMArrayList offsets_{16};
    int32_t modeTag_ = 0, holdTag_ = 0, octaveTag_ = 0, inputOffsetTag_ = 0;
    int32_t baseOctave_ = 0;
    QSizeF laidOutSize_{-1, -1};
};

} // namespace ostrel_views
