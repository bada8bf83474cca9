/*
 * Shows a current and a target value as two cursors on one track and lets the mouse set either or
 * both. initGraphicBases derives the track from the bounds at setup and after each resize.
 * cursorRect turns a value into a position and trackMouse turns a position into a value, both from
 * the same start and active length, so a change to one must be matched in the other. Mouse changes
 * are reported to the delegate under the tag of the value concerned; values set by tag are stored
 * silently.
 */
#include "views/controls/ZVFaderPad.h"

#include "views/controls/ZVControlEvents.h"
#include "views/controls/ZVSlider.h"
#include "views/displays/ZVGridLines.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace ostrel_views {

ZVFaderPad::ZVFaderPad(QWidget* parent) : ZVView(parent) { ZVFaderPad::initialize(); }

ZVFaderPad::ZVFaderPad(const QRectF& frame, QWidget* parent) : ZVView(frame, parent) { ZVFaderPad::initialize(); }

void ZVFaderPad::initialize()
{
    ZVView::initialize();
    currValue_ = targValue_ = prevTargValue_ = 0;
    targValueTag_ = quantizeTag_ = 0;
    quantize_ = false;
    setBackgroundColor(viewMgr().getColor(QStringLiteral("Gray1Clr")));
    targCursorColor_ = zvPadTargetCursorColor();
    minValue_ = -1;
    maxValue_ = 1;
    // Lays out the track at once, so that the geometry is valid before a first resize event.
    initGraphicBases();
}

void ZVFaderPad::resizeEvent(QResizeEvent* event)
{
    ZVView::resizeEvent(event);
    // After the base handler, because every measure below is taken from the new bounds.
    initGraphicBases();
}

void ZVFaderPad::initGraphicBases()
{
    const QRectF b = bounds();
    // Orientation follows the shape: wider than high is 1, anything else, a square included, is 2.
    setOrientation(b.width() > b.height() ? 1 : 2);
    marginSize_ = 7;
    min_ = 7;
    // A margin of 7 on both sides: a pad 200 by 24 has an active area of 186 by 10, with its
    // centre at x = 7 + 93 = 100 and y = 7 + 5 = 12.
    activeWidth_ = static_cast<float>(b.width()) - 14;
    activeHeight_ = static_cast<float>(b.height()) - 14;
    activeHalfWidth_ = std::floor(activeWidth_ / 2);
    activeHalfHeight_ = std::floor(activeHeight_ / 2);
    centerX_ = min_ + activeHalfWidth_;
    centerY_ = min_ + activeHalfHeight_;
    currCursorDia_ = 5;
    targCursorDia_ = marginSize_;
    float pos = 7;
    for (size_t k = 0; k < lenGridRects_.size(); ++k) {
        // Only the drawn line is floored while pos keeps its fraction, so rounding does not add
        // up: steps of 10.5 give lines at 7, 17 and 28.
        lenGridRects_[k] = QRectF(7, std::floor(pos), activeWidth_, 1);
        pos += activeHeight_ / 10;
    }
    for (size_t k = 0; k < widGridRects_.size(); ++k)
        widGridRects_[k] = QRectF(std::floor(7 + float(k) * activeWidth_ / 2), 7, 1, activeHeight_);
}

int32_t ZVFaderPad::getTagAtIndex(int32_t index) const
{
    switch (index) {
    case 0: return tag();
    case 1: return targValueTag_;
    case 2: return quantizeTag_;
    default: return 0;
    }
}

void ZVFaderPad::setMinValue(float value)
{
    minValue_ = value;
    // Pulls both values up to the new limit without reporting it: a target of -1 becomes 0 when
    // the minimum becomes 0. The two limits are not checked against each other.
    targValue_ = std::max(targValue_, value);
    currValue_ = std::max(currValue_, value);
    update();
}

void ZVFaderPad::setMaxValue(float value)
{
    maxValue_ = value;
    targValue_ = std::min(targValue_, value);
    currValue_ = std::min(currValue_, value);
    update();
}

void ZVFaderPad::setFloatValueForTag(float value, int32_t t)
{
    // The pad's own tag is tested first, so if both tags are equal only the current value is set.
    // An unknown tag is ignored.
    if (t == tag())
        setCurrValue(value);
    else if (t == targValueTag_)
        setTargValue(value);
}

void ZVFaderPad::setFloatValueIndexForTag(float value, int32_t /*index*/, int32_t t) { setFloatValueForTag(value, t); }

void ZVFaderPad::setIntValueForTag(int32_t value, int32_t t)
{
    if (t == quantizeTag_) setQuantize(value != 0);
}

void ZVFaderPad::setIntValueIndexForTag(int32_t value, int32_t /*index*/, int32_t t) { setIntValueForTag(value, t); }

void ZVFaderPad::setCurrValue(float value)
{
    // Qt's update only queues a repaint, so the value assigned after it is the one drawn.
    update();
    currValue_ = value;
}

void ZVFaderPad::setTargValue(float value)
{
    update();
    prevTargValue_ = currValue_;
    targValue_ = value;
}

float ZVFaderPad::quantized(float value) const { return quantize_ ? zvRoundHalfAway(value) : value; }

QRectF ZVFaderPad::cursorRect(float value, float d) const
{
    // With limits -1 and 1, an unquantized 0.5 gives f = 1.5 / 2 = 0.75; on an active width of 186
    // the cursor's x is 7 + 1 + 139.5 = 147.5.
    const float range = maxValue_ - minValue_;
    // No range (or NaN): the cursor sits at the start.
    float f = range > 0 ? (quantized(value) - minValue_) / range : 0.0f;
    // NaN is caught first, as clamp would let it through. Values beyond the limits stay stored,
    // but their cursor stops at the end of the track.
    f = std::isnan(f) ? 0.0f : std::clamp(f, 0.0f, 1.0f);
    if (orientation() == 1) return zvPadCursorRect(QPointF(min_ + 1 + f * activeWidth_, centerY_ + 1), d);
    const QRectF b = bounds();
    // In a pad under 14 high the active height is negative; the clamp keeps the cursor's y from
    // leaving the bounds at the top.
    const float y = std::clamp(min_ + f * activeHeight_, 0.0f, static_cast<float>(b.height()));
    return zvPadCursorRect(QPointF(centerX_ + 1, y + 1), d);
}

QRectF ZVFaderPad::currCursorRect() const { return cursorRect(currValue_, currCursorDia_); }

QRectF ZVFaderPad::targCursorRect() const { return cursorRect(targValue_, targCursorDia_); }

void ZVFaderPad::trackMouse(const ZVMouseEvent& event)
{
    const bool vertical = orientation() != 1;
    const float coordinate = static_cast<float>(vertical ? event.location.y() : event.location.x());
    const float length = vertical ? activeHeight_ : activeWidth_;
    // The inverse of cursorRect: x = 100 on an active width of 186 gives 93 / 186 = 0.5, the
    // middle of the range. A press in the margin counts as the nearest end, and a track without
    // length yields the minimum.
    const float f = length > 0 ? std::clamp((coordinate - min_) / length, 0.0f, 1.0f) : 0.0f;
    const float value = quantized(minValue_ + f * (maxValue_ - minValue_));
    ZVViewDelegate* d = delegate();
    // Without shift the target moves, whether or not option is held. Shift alone moves the current
    // value, and shift with option moves both.
    if (!zvShiftHeld(event)) {
        setTargValue(value);
        if (d) d->viewChangedFloatValue(targValueTag_, value);
    } else if (!zvOptionHeld(event)) {
        setCurrValue(value);
        if (d) d->viewChangedFloatValue(tag(), value);
    } else {
        setTargValue(value);
        setCurrValue(value);
        if (d) {
            d->viewChangedFloatValue(tag(), value);
            d->viewChangedFloatValue(targValueTag_, value);
        }
    }
}

void ZVFaderPad::mouseDown(const ZVMouseEvent& event) { trackMouse(event); }

void ZVFaderPad::mouseDragged(const ZVMouseEvent& event)
{
    // Dragging with the right button held leaves both values as they are.
    if (event.buttons & Qt::RightButton) return;
    trackMouse(event);
}

void ZVFaderPad::drawRect(QPainter& p, const QRectF& dirty)
{
    p.fillRect(dirty, backgroundColor());
    zvDrawGridLines(p, lenGridRects_.data(), lenGridRects_.size(), dirty, viewMgr());
    zvDrawGridLines(p, widGridRects_.data(), widGridRects_.size(), dirty, viewMgr());
    // The cursors come last, so that they lie above the grid.
    zvDrawPadCursors(p, currCursorRect(), mainColor(), targCursorRect(), targCursorColor_);
}

} // namespace ostrel_views
