// ZVKeyboardBase: what the piano keyboard and the vertical note strip share: the held-key slots
// (a ZMArrayList of key offsets) that a controller fills by the view's tag and that a release
// reports as -1 slot by slot, the mode, hold and octave values with their tags, and the layout
// that is recomputed lazily after a change of size.
#pragma once

#include "views/ZMArrayList.h"
#include "views/ZVView.h"

#include <cstdint>

namespace ostrel_views {

class ZVKeyboardBase : public ZVView {
    Q_OBJECT

public:
    explicit ZVKeyboardBase(const QRectF& frame, QWidget* parent = nullptr);
    // Gray keys framed in the dark grey, mode 0, no hold, no slots, the layout marked.
    void initialize() override;

    void setMode(int32_t mode) { mode_ = mode; }
    void setHold(int32_t hold) { hold_ = hold; }
    int32_t mode() const { return mode_; }
    int32_t hold() const { return hold_; }
    int32_t baseOctave() const { return baseOctave_; }

    void setModeTag(int32_t t) { modeTag_ = t; }
    int32_t modeTag() const { return modeTag_; }
    void setHoldTag(int32_t t) { holdTag_ = t; }
    int32_t holdTag() const { return holdTag_; }
    void setOctaveTag(int32_t t) { octaveTag_ = t; }
    int32_t octaveTag() const { return octaveTag_; }
    void setInputOffsetTag(int32_t t) { inputOffsetTag_ = t; }
    int32_t inputOffsetTag() const { return inputOffsetTag_; }
    int32_t getNumTags() const override { return 5; }
    int32_t getTagAtIndex(int32_t index) const override;
    // Mode, hold (neither redraws) and the octave of the labels.
    void setIntValueForTag(int32_t value, int32_t tag) override;
    // A held key pushed in under the view's tag: -1 empties the slot; shown at once, never reported.
    void setIntValueIndexForTag(int32_t value, int32_t index, int32_t tag) override;

    // Reports -1 for every slot below the size (with slot indexes), empties them and redraws.
    void clearAllOffsets();
    int32_t numNotes() const { return offsets_.count(); }
    // The key offset in a slot, -1 for an empty one.
    int32_t keyOffsetInSlot(int32_t slot) const;
    const ZMArrayList& offsets() const { return offsets_; }

    // The frame, marking the layout (size and origin come here too).
    void setFrame(const QRectF& frame) override;
    // Recomputes the layout when it is marked or the size changed since.
    void layoutIfNeeded();

protected:
    void mouseDown(const ZVMouseEvent& e) override;
    void mouseDragged(const ZVMouseEvent& e) override;
    void resizeEvent(QResizeEvent* event) override;
    // A press or drag position of an enabled view.
    virtual void trackMouse(const ZVMouseEvent& e) = 0;
    // Subclasses end their layout with this.
    void layoutDone();
    // The delegate's message for a slot: the slot, or the view's tag index for index type 1.
    void reportSlot(int32_t slot, int32_t value);

    int32_t mode_ = 0;
    int32_t hold_ = 0;
    uint32_t indexType_ = 0;
    int32_t intValueOffset_ = 0;
    ZMArrayList offsets_{16};
    int32_t modeTag_ = 0, holdTag_ = 0, octaveTag_ = 0, inputOffsetTag_ = 0;
    int32_t baseOctave_ = 0;

private:
    QSizeF laidOutSize_{-1, -1};
};

} // namespace ostrel_views
