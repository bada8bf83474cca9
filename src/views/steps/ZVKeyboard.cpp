/*
 * Turns a pointer position into a key, keeps held keys in slots and paints them. A press runs from
 * trackMouse through keyOffsetAt to addKeyOffset, which fills a slot, reports it and asks for a
 * repaint; mouseUp empties the slots unless keys are to be held. recalcLayout derives the key and
 * dot sizes from the bounds, and hit testing and drawing both read them, so each has the layout
 * checked first. Both place the black keys through blackKeyStart.
 */
#include "views/steps/ZVKeyboard.h"

#include "views/steps/ZVRow.h"
#include "views/steps/ZVStepLog.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ostrel_views {

namespace {

// Semitone of each white key of an octave, and the white index of each semitone (-1 for a black key).
constexpr int32_t kKeyboardWhiteSemitones[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int32_t kKeyboardWhiteIndex[12] = {0, -1, 1, -1, 2, 3, -1, 4, -1, 5, -1, 6};
constexpr int32_t kKeyboardBlackSemitones[5] = {1, 3, 6, 8, 10};

bool keyboardHalfOpenContains(const QRectF& r, QPointF p)
{
    // Half open, unlike QRectF::contains, so a point on the far edge is outside the key.
    return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}

} // namespace

ZVKeyboard::ZVKeyboard(const QRectF& frame, QWidget* parent) : ZVKeyboardBase(frame, parent) { ZVKeyboard::initialize(); }

void ZVKeyboard::initialize()
{
    ZVKeyboardBase::initialize();
    numOctaves_ = 5;
    drawLabels_ = 1;
    prevOffset_ = -1;
    maxNotes_ = kMaxNotes;
    setOrientation(1);
    setNeedsLayoutRecalc(true);
}

void ZVKeyboard::setNumOctaves(int32_t n)
{
    // A negative count becomes 0, which leaves just the closing C.
    numOctaves_ = n < 0 ? 0 : n;
    setNeedsLayoutRecalc(true);
}

// ---- playing ----

void ZVKeyboard::addKeyOffset(int32_t offset)
{
    zvStepDebug("ZVKeyboard addKeyOffset: %d\n", offset);
    // Releasing the key first keeps it from filling two slots; pressing a held key again reports
    // -1 and then the key.
    clearKeyOffset(offset);
    if (mode_ != 1) clearAllOffsets();
    // Looked up after the releases, so that a slot they emptied can be used again.
    const int32_t slot = offsets_.firstOpenIndex();
    offsets_.setObject(QVariant(offset), slot);
    // The slot keeps the bare offset and only the report is shifted: key 7 with an intValueOffset_
    // of 12 is reported as 19.
    reportSlot(slot, offset + intValueOffset_);
    update();
}

void ZVKeyboard::clearKeyOffset(int32_t offset)
{
    for (int32_t i = 0; i < offsets_.size(); ++i) {
        const QVariant v = offsets_.objectAtIndex(i);
        // An empty slot holds an invalid QVariant, whose toInt() is 0, so without the validity
        // test it would pass for the lowest C.
        if (!v.isValid() || v.toInt() != offset) continue;
        offsets_.setObject(QVariant(), i);
        reportSlot(i, -1);
        update();
        return;
    }
}

// ---- geometry ----

void ZVKeyboard::recalcLayout()
{
    const QRectF b = bounds();
    const float length = static_cast<float>(vertical() ? b.height() : b.width());
    const float depth = static_cast<float>(vertical() ? b.width() : b.height());
    // Seven white keys an octave and the closing C: 5 octaves make 36 keys, each 10 wide on a
    // length of 360.
    numWhiteKeys_ = 7 * numOctaves_ + 1;
    const float w = length / static_cast<float>(numWhiteKeys_);
    whiteKeyWidth_ = w;
    if (depth < 30) {
        blackKeyYOffset_ = std::trunc(0.45f * depth);
        blackKeyRatio_ = 0.7f;
    } else {
        // A depth of 80 puts the black keys' lower ends at 28 and makes them 52 long; white keys
        // 10 wide give black keys 6 wide.
        blackKeyYOffset_ = std::trunc(0.36f * depth);
        blackKeyRatio_ = 0.65f;
    }
    blackKeyWidth_ = std::trunc(blackKeyRatio_ * w);
    blackKeyHeight_ = blackKeyLength_ = depth - blackKeyYOffset_;
    dotWidth_ = std::trunc(0.5f * w);
    dotWhiteOffsetX_ = std::trunc(0.25f * w) + 1;
    dotWhiteOffsetY_ = std::trunc(0.1f * depth) - 1;
    dotBlackOffsetX_ = std::trunc(0.1f * w);
    dotBlackOffsetY_ = std::trunc(0.05f * depth) + blackKeyYOffset_;
    if (depth < 30) {
        dotWhiteOffsetY_ += 1;
        dotBlackOffsetY_ += 1;
    }
    if (vertical()) {
        // The fronts are now on the right: at a depth of 80 the white dots start at 55, past the
        // black keys' ends at 52.
        dotWhiteOffsetY_ = depth - 1 - std::trunc(0.3f * depth);
        dotBlackOffsetY_ -= 1;
    }
    zvStepDebug("ZVKeyboard recalcLayout numOctaves: %d\n", numOctaves_);
    zvStepDebug("ZVKeyboard recalcLayout orient: %d depth: %f\n", orientation(), static_cast<double>(depth));
    zvStepDebug("ZVKeyboard, w: %f bkl: %f\n", static_cast<double>(w), static_cast<double>(blackKeyLength_));
    layoutDone();
}

float ZVKeyboard::blackKeyStart(int32_t semitone, float o) const
{
    const float w = whiteKeyWidth_, b = blackKeyWidth_;
    // Each black key straddles an edge between white keys, off centre except for semitone 8. With
    // w 10 and b 6 the starts are 6, 18, 36, 47 and 58. The octave start o is added after
    // truncation, so its fraction is kept.
    switch (semitone) {
    case 1: return std::trunc(w - 0.666f * b) + o;
    case 3: return std::trunc(2 * w - 0.333f * b) + o;
    case 6: return std::trunc(4 * w - 0.666f * b) + o;
    case 8: return std::trunc(5 * w - 0.5f * b) + o;
    default: return std::trunc(6 * w - 0.333f * b) + o;
    }
}

QRectF ZVKeyboard::blackKeyRect(float start) const
{
    // Vertical keys grow from the left edge; horizontal ones stand above blackKeyYOffset_ and
    // reach the top.
    if (vertical()) return QRectF(0, start, blackKeyLength_, blackKeyWidth_);
    return QRectF(start, blackKeyYOffset_, blackKeyWidth_, blackKeyHeight_);
}

QRectF ZVKeyboard::rectForDbWithOffset(float o) const { return blackKeyRect(blackKeyStart(1, o)); }
QRectF ZVKeyboard::rectForEbWithOffset(float o) const { return blackKeyRect(blackKeyStart(3, o)); }
QRectF ZVKeyboard::rectForGbWithOffset(float o) const { return blackKeyRect(blackKeyStart(6, o)); }
QRectF ZVKeyboard::rectForAbWithOffset(float o) const { return blackKeyRect(blackKeyStart(8, o)); }
QRectF ZVKeyboard::rectForBbWithOffset(float o) const { return blackKeyRect(blackKeyStart(10, o)); }

int32_t ZVKeyboard::keyOffsetAt(QPointF at) const
{
    const float w = whiteKeyWidth_;
    // Before a layout the width is 0, and the division below needs a positive one. The negated
    // test refuses NaN too.
    if (!(w > 0.0f)) return -1;
    const double along = vertical() ? at.y() : at.x();
    const double across = vertical() ? at.x() : at.y();
    const int32_t i = zvTruncIndex(along / w);
    const int32_t k = i / 7;
    // The octave is k and the white key within it r: with w 10, a point at 85 gives i 8, k 1 and r
    // 1.
    const int32_t r = i - 7 * k;
    // A point before the first key can give i -1 and so r -1, which must not index the table
    // below.
    if (r < 0) return -1;
    const bool blackZone = vertical() ? across <= blackKeyLength_ : across >= blackKeyYOffset_;
    // Black keys lie over the white ones, so they are tried first. The closing C belongs to no
    // full octave and has none. With w 10, a point at 11 is semitone 1 on the black key from 6 to
    // 12, but semitone 2 below it.
    if (blackZone && k < numOctaves_) {
        const float o = 7.0f * w * static_cast<float>(k);
        for (int32_t semitone : kKeyboardBlackSemitones)
            if (keyboardHalfOpenContains(blackKeyRect(blackKeyStart(semitone, o)), at)) return semitone + 12 * k;
    }
    return kKeyboardWhiteSemitones[r] + 12 * k;
}

QRectF ZVKeyboard::dotRectForKey(int32_t offset) const
{
    // The offset must not be negative, since its remainder indexes the table. With w 10, offset 14
    // is octave 1, semitone 2, and its dot starts at 10 + 3 + 70 = 83.
    const int32_t octave = offset / 12, semitone = offset % 12;
    const float w = whiteKeyWidth_;
    float along, across;
    if (kKeyboardWhiteIndex[semitone] >= 0) {
        along = static_cast<float>(kKeyboardWhiteIndex[semitone]) * w + dotWhiteOffsetX_;
        across = dotWhiteOffsetY_;
    } else {
        along = blackKeyStart(semitone, 0) + dotBlackOffsetX_;
        across = dotBlackOffsetY_;
    }
    along += 7.0f * w * static_cast<float>(octave);
    if (vertical()) return QRectF(across, along, dotWidth_, dotWidth_);
    return QRectF(along, across, dotWidth_, dotWidth_);
}

// ---- drawing ----

void ZVKeyboard::drawRect(QPainter& p, const QRectF& /*dirty*/)
{
    layoutIfNeeded();
    const QRectF b = bounds();
    p.fillRect(b, backgroundColor());
    setDrawingColor(p, borderColor());
    frameRect(p, b);
    const float w = whiteKeyWidth_;
    for (int32_t k = 1; k <= numWhiteKeys_; ++k) {
        const double at = std::trunc(static_cast<float>(k) * w);
        p.fillRect(vertical() ? QRectF(0, at, b.width(), 1) : QRectF(at, 0, 1, b.height()), borderColor());
    }
    const QColor black = background2Color().isValid() ? background2Color() : borderColor();
    // Painted after the separator lines, which run the full depth and would otherwise cross the
    // black keys.
    for (int32_t k = 0; k < numOctaves_; ++k) {
        const float o = std::trunc(7.0f * w * static_cast<float>(k));
        for (int32_t semitone : kKeyboardBlackSemitones) p.fillRect(blackKeyRect(blackKeyStart(semitone, o)), black);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 128, 0));
    for (int32_t i = 0; i < offsets_.size(); ++i) {
        const int32_t x = keyOffsetInSlot(i);
        // A negative offset marks a slot without a key, and dotRectForKey can't take one.
        if (x < 0) continue;
        p.drawEllipse(dotRectForKey(x));
    }
    if (drawLabels_ != 0) {
        // The bound is inclusive because the closing C gets a label too.
        for (int32_t i = 0; i <= numOctaves_; ++i) drawString(p, octaveLabel(i), octaveLabelPoint(i));
    }
}

QPointF ZVKeyboard::octaveLabelPoint(int32_t i) const
{
    const QFontMetricsF metrics(fontAttrs().font);
    const double lineHeight = metrics.ascent() + metrics.descent();
    // A negative number is a character wider: its label starts closer to the key's edge.
    const double indent = i + baseOctave_ - 2 < 0 ? 3 : 5;
    const double keyStart = std::trunc(7.0f * whiteKeyWidth_ * static_cast<float>(i));
    if (vertical()) {
        // The C key runs from keyStart up one white key; the black keys cover its left part.
        // Across, the indent shrinks before the label runs into the frame on the right.
        const double y = keyStart + std::max(1.0, (static_cast<double>(whiteKeyWidth_) - lineHeight) / 2);
        const double front = static_cast<double>(blackKeyLength_);
        const double room = bounds().width() - 1 - metrics.horizontalAdvance(octaveLabel(i));
        // The outer max wins, so a label too wide for the front meets the frame rather than the
        // black keys. With front 52, indent 5 and room 55 it starts at 55.
        return QPointF(std::max(front + 1, std::min(front + indent, room)), y);
    }
    // Below the black keys, whose lower ends are blackKeyYOffset_ up; never into the frame.
    const double y = std::max(1.0, std::min(4.0, static_cast<double>(blackKeyYOffset_) - lineHeight));
    return QPointF(keyStart + indent, y);
}

// ---- mouse ----

void ZVKeyboard::mouseUp(const ZVMouseEvent& /*e*/)
{
    zvStepDebug("ZVKeyboard, mouseUP, hold: %d\n", hold_);
    if (hold_ == 0) clearAllOffsets();
    // Forgotten at release, so that the next press can play the same key again.
    prevOffset_ = -1;
}

void ZVKeyboard::trackMouse(const ZVMouseEvent& e)
{
    // With the slots at their limit a press is dropped before anything is released or reported.
    if (numNotes() >= maxNotes_) return;
    layoutIfNeeded();
    const int32_t offset = keyOffsetAt(e.location);
    // Movement within one key plays it once; sliding onto another key plays that one.
    if (offset < 0 || offset == prevOffset_) return;
    prevOffset_ = offset;
    addKeyOffset(offset);
}

} // namespace ostrel_views
