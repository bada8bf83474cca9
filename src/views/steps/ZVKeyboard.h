// ZVKeyboard: a piano keyboard of whole octaves and a closing top C that turns presses into key
// offsets (semitones above its lowest C). Held keys occupy slots of a small list and show as dots;
// each change goes to the delegate with the slot (or the view's tag index) and the key, -1 for a
// release. One key at a time or several, released at mouse-up or held. Horizontal (orientation 1:
// low keys left, key fronts at the bottom) or vertical (orientation 2: low keys at the bottom,
// black keys on the left).
#pragma once

#include "views/steps/ZVKeyboardBase.h"

#include <cstdint>

namespace ostrel_views {

class ZVKeyboard : public ZVKeyboardBase {
    Q_OBJECT

public:
    static constexpr int32_t kMaxNotes = 24;

    explicit ZVKeyboard(const QRectF& frame, QWidget* parent = nullptr);
    // Resets every setting and empties the slots.
    void initialize() override;

    // ---- settings ----
    void setNumOctaves(int32_t n);
    int32_t numOctaves() const { return numOctaves_; }
    void setDrawLabels(uint32_t on) { drawLabels_ = on; }
    void setIndexType(uint32_t type) { indexType_ = type; }
    void setIntValueOffset(int32_t offset) { intValueOffset_ = offset; }

    // ---- playing ----
    // Releases the key if held, releases the others unless several may be held, then holds it in
    // the first empty slot and reports it.
    void addKeyOffset(int32_t offset);
    // Releases the first slot holding the key and reports -1 for it; nothing for a key not held.
    void clearKeyOffset(int32_t offset);

    // ---- geometry ----
    void recalcLayout() override;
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
    // Where the i-th C's label starts: its left end and the foot of its line box (view
    // coordinates). On the C key, clear of the black keys: horizontally below them (at 4 when
    // the line fits there), vertically on the key's front beside them, centred on the key.
    QPointF octaveLabelPoint(int32_t i) const;

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;
    void mouseUp(const ZVMouseEvent& e) override;
    void trackMouse(const ZVMouseEvent& e) override;

private:
    QRectF blackKeyRect(float start) const;
    float blackKeyStart(int32_t semitone, float o) const;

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
    uint32_t drawLabels_ = 1;
    int32_t prevOffset_ = -1;
    int32_t maxNotes_ = kMaxNotes;
};

} // namespace ostrel_views
