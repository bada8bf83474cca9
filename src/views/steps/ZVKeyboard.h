// ZVKeyboard: a piano keyboard of whole octaves and a closing top C that turns presses into key
// offsets (semitones above its lowest C). Held keys occupy slots of a small list and show as dots;
// each change goes to the delegate with the slot (or the view's tag index) and the key, -1 for a
// release. One key at a time or several, released at mouse-up or held. Horizontal (orientation 1:
// low keys left, key fronts at the bottom) or vertical (orientation 2: low keys at the bottom,
// black keys on the left).
#pragma once

#include "views/ZMArrayList.h"
#include "views/ZVView.h"

#include <cstdint>

namespace ostrel_views {

class ZVKeyboard : public ZVView {
    Q_OBJECT

public:
    static constexpr int32_t kMaxNotes = 24;

    explicit ZVKeyboard(const QRectF& frame, QWidget* parent = nullptr);
    // Resets every setting and empties the slots.
    void initialize() override;

    // ---- settings ----
    void setNumOctaves(int32_t n);
    int32_t numOctaves() const { return numOctaves_; }
    void setMode(int32_t mode) { mode_ = mode; }
    void setHold(int32_t hold) { hold_ = hold; }
    void setDrawLabels(uint32_t on) { drawLabels_ = on; }
    void setIndexType(uint32_t type) { indexType_ = type; }
    void setIntValueOffset(int32_t offset) { intValueOffset_ = offset; }
    int32_t baseOctave() const { return baseOctave_; }

    // ---- tags and values ----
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
    void setIntValueForTag(int32_t value, int32_t tag) override;
    // A held key pushed in by the controller: shown at once, never reported.
    void setIntValueIndexForTag(int32_t value, int32_t index, int32_t tag) override;

    // ---- playing ----
    void addKeyOffset(int32_t offset);
    void clearKeyOffset(int32_t offset);
    void clearAllOffsets();
    int32_t numNotes() const { return offsets_.count(); }
    // The key offset in a slot, -1 for an empty one.
    int32_t keyOffsetInSlot(int32_t slot) const;
    const ZMArrayList& offsets() const { return offsets_; }

    // ---- geometry ----
    void setFrame(const QRectF& frame);
    void setFrameSize(const QSizeF& size);
    void recalcLayout() override;
    void layoutIfNeeded();
    QRectF rectForDbWithOffset(float o) const;
    QRectF rectForEbWithOffset(float o) const;
    QRectF rectForGbWithOffset(float o) const;
    QRectF rectForAbWithOffset(float o) const;
    QRectF rectForBbWithOffset(float o) const;
    // The key offset under a point, -1 for none.
    int32_t keyOffsetAt(QPointF at) const;
    float whiteKeyWidth() const { return whiteKeyWidth_; }
    float blackKeyWidth() const { return blackKeyWidth_; }
    float blackKeyYOffset() const { return blackKeyYOffset_; }
    float blackKeyLength() const { return blackKeyLength_; }
    float dotWidth() const { return dotWidth_; }
    float dotWhiteOffsetY() const { return dotWhiteOffsetY_; }
    float dotBlackOffsetY() const { return dotBlackOffsetY_; }
    // The dot's bounding square of a held key offset (view coordinates).
    QRectF dotRectForKey(int32_t offset) const;
    bool vertical() const { return orientation() == 2; }
    // The label of the i-th C from the bottom ("C3" for the lowest with base octave 5).
    QString octaveLabel(int32_t i) const { return QStringLiteral("C%1").arg(i + baseOctave_ - 2); }

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;
    void mouseDown(const ZVMouseEvent& e) override;
    void mouseDragged(const ZVMouseEvent& e) override;
    void mouseUp(const ZVMouseEvent& e) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRectF blackKeyRect(float start) const;
    float blackKeyStart(int32_t semitone, float o) const;
    void trackMouse(const ZVMouseEvent& e);
    void report(int32_t slot, int32_t value);

    int32_t numOctaves_ = 5;
    int32_t numWhiteKeys_ = 36;
    float whiteKeyWidth_ = 0;
    float blackKeyRatio_ = 0.65f;
    float blackKeyYOffset_ = 0;
    float blackKeyWidth_ = 0;
    float blackKeyHeight_ = 0, blackKeyLength_ = 0;
    float dotWidth_ = 0;
    float dotWhiteOffsetY_ = 0, dotWhiteOffsetX_ = 0;
    float dotBlackOffsetY_ = 0, dotBlackOffsetX_ = 0;
    int32_t mode_ = 0;
    int32_t hold_ = 0;
    uint32_t drawLabels_ = 1;
    uint32_t indexType_ = 0;
    ZMArrayList offsets_{16};
    int32_t intValueOffset_ = 0;
    int32_t prevOffset_ = -1;
    int32_t modeTag_ = 0, holdTag_ = 0, octaveTag_ = 0, inputOffsetTag_ = 0;
    int32_t baseOctave_ = 0;
    int32_t maxNotes_ = kMaxNotes;
    QSizeF laidOutSize_{-1, -1};
};

} // namespace ostrel_views
