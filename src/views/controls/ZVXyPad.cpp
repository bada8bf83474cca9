/*
 * Turns mouse positions into coordinate pairs and paints them as two cursors over a grid.
 * initGraphicBases derives the geometry from the view's size; tracking, cursor rectangles and
 * drawing read it, so it must be recomputed whenever the size changes. Values pushed by tag go
 * through setFloatValueForTag and are not reported back, while trackMouse stores a pair first and
 * then tells the delegate one coordinate at a time. Both routes end in the two-argument setters,
 * which invalidate the old and new cursor areas.
 */
#include "views/controls/ZVXyPad.h"

#include "views/controls/ZVControlEvents.h"
#include "views/displays/ZVGridLines.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace ostrel_views {

ZVXyPad::ZVXyPad(QWidget* parent) : ZVView(parent) { ZVXyPad::initialize(); }

ZVXyPad::ZVXyPad(const QRectF& frame, QWidget* parent) : ZVView(frame, parent) { ZVXyPad::initialize(); }

void ZVXyPad::initialize()
{
    ZVView::initialize();
    currXValue_ = currYValue_ = targXValue_ = targYValue_ = 0;
    // The tag of current X is the view's own and is not reset here.
    currYTag_ = targXTag_ = targYTag_ = 0;
    setBackgroundColor(viewMgr().getColor(QStringLiteral("Gray1Clr")));
    targCursorColor_ = zvPadTargetCursorColor();
    initGraphicBases();
}

// The geometry follows the view's size (a pad made before its frame was set gets one).
void ZVXyPad::resizeEvent(QResizeEvent* event)
{
    ZVView::resizeEvent(event);
    initGraphicBases();
}

void ZVXyPad::initGraphicBases()
{
    const QRectF b = bounds();
    marginSize_ = 7;
    minX_ = minY_ = 7;
    activeWidth_ = static_cast<float>(b.width()) - 14;
    activeHeight_ = static_cast<float>(b.height()) - 14;
    // Halves are rounded down to put the centre on a whole point: a width of 115 gives an active
    // width of 101, a half of 50 and a centre of 57. Below 14 points the half turns negative,
    // which trackMouse tests for.
    activeHalfWidth_ = std::floor(activeWidth_ / 2);
    activeHalfHeight_ = std::floor(activeHeight_ / 2);
    centerX_ = minX_ + activeHalfWidth_;
    centerY_ = minY_ + activeHalfHeight_;
    currCursorDia_ = 5;
    targCursorDia_ = marginSize_;
    float pos = marginSize_;
    const float step = activeWidth_ / 10;
    for (size_t k = 0; k < 11; ++k) {
        xGridRects_[k] = QRectF(std::floor(pos), minX_, 1, activeHeight_);
        yGridRects_[k] = QRectF(minY_, std::floor(pos), activeWidth_, 1);
        pos += step;
    }
}

int32_t ZVXyPad::getTagAtIndex(int32_t index) const
{
    switch (index) {
    case 0: return tag();
    case 1: return currYTag_;
    case 2: return targXTag_;
    case 3: return targYTag_;
    default: return 0;
    }
}

void ZVXyPad::setFloatValueForTag(float value, int32_t t)
{
    // The first match wins, so when two coordinates share a tag only the earlier one in this chain
    // takes the value.
    if (t == tag())
        setCurrXValue(value);
    else if (t == currYTag_)
        setCurrYValue(value);
    else if (t == targXTag_)
        setTargXValue(value);
    else if (t == targYTag_)
        setTargYValue(value);
}

void ZVXyPad::setFloatValueIndexForTag(float value, int32_t /*index*/, int32_t t) { setFloatValueForTag(value, t); }

QRectF ZVXyPad::cursorRect(float x, float y, float d) const
{
    // With a centre of 57 and a half of 50, x = 0.5 gives 57 + 25 + 1 = 83.
    return zvPadCursorRect(QPointF(centerX_ + x * activeHalfWidth_ + 1, centerY_ + y * activeHalfHeight_ + 1), d);
}

QRectF ZVXyPad::currCursorRect() const { return cursorRect(currXValue_, currYValue_, currCursorDia_); }

QRectF ZVXyPad::targCursorRect() const { return cursorRect(targXValue_, targYValue_, targCursorDia_); }

void ZVXyPad::invalidateCursor(const QRectF& rect) { setNeedsDisplayInRect(rect.adjusted(-1, -1, 1, 1)); }

void ZVXyPad::setCurrXValue(float x, float y)
{
    // Must run before the new values are stored: currCursorRect reads the fields, so a later call
    // would miss the old cursor and leave it on screen.
    invalidateCursor(currCursorRect());
    currXValue_ = x;
    currYValue_ = y;
    invalidateCursor(currCursorRect());
}

void ZVXyPad::setTargXValue(float x, float y)
{
    invalidateCursor(targCursorRect());
    targXValue_ = x;
    targYValue_ = y;
    invalidateCursor(targCursorRect());
}

void ZVXyPad::setCurrXValue(float x)
{
    if (x != currXValue_) setCurrXValue(x, currYValue_);
}

void ZVXyPad::setCurrYValue(float y)
{
    if (y != currYValue_) setCurrXValue(currXValue_, y);
}

void ZVXyPad::setTargXValue(float x)
{
    if (x != targXValue_) setTargXValue(x, targYValue_);
}

void ZVXyPad::setTargYValue(float y)
{
    if (y != targYValue_) setTargXValue(targXValue_, y);
}

void ZVXyPad::trackMouse(const ZVMouseEvent& event)
{
    const QPointF at = event.location;
    // An active area without size has only its centre.
    const float x = activeHalfWidth_ > 0 ? std::clamp(float(at.x() - centerX_) / activeHalfWidth_, -1.0f, 1.0f) : 0.0f;
    const float y =
        activeHalfHeight_ > 0 ? std::clamp(float(at.y() - centerY_) / activeHalfHeight_, -1.0f, 1.0f) : 0.0f;
    ZVViewDelegate* d = delegate();
    // Without Shift the target moves, whether or not Option is held; Shift alone moves the current
    // position, and Shift with Option moves both. Reports go out even when the coordinates have
    // not changed.
    if (!zvShiftHeld(event)) {
        setTargXValue(x, y);
        if (d) {
            d->viewChangedFloatValue(targXTag_, x);
            d->viewChangedFloatValue(targYTag_, y);
        }
    } else if (!zvOptionHeld(event)) {
        setCurrXValue(x, y);
        if (d) {
            d->viewChangedFloatValue(tag(), x);
            d->viewChangedFloatValue(currYTag_, y);
        }
    } else {
        // Both pairs are stored before the first report, so a delegate that reads the pad back
        // finds all four values up to date.
        setTargXValue(x, y);
        setCurrXValue(x, y);
        if (d) {
            d->viewChangedFloatValue(tag(), x);
            d->viewChangedFloatValue(currYTag_, y);
            d->viewChangedFloatValue(targXTag_, x);
            d->viewChangedFloatValue(targYTag_, y);
        }
    }
}

// Every left click tracks, with control too: the menu opens only with the right button.
void ZVXyPad::mouseDown(const ZVMouseEvent& event) { trackMouse(event); }

void ZVXyPad::mouseDragged(const ZVMouseEvent& event)
{
    // A held right button stops tracking even if the left one is down too.
    if (event.buttons & Qt::RightButton) return;
    trackMouse(event);
}

void ZVXyPad::drawRect(QPainter& p, const QRectF& dirty)
{
    p.fillRect(dirty, backgroundColor());
    zvDrawGridLines(p, xGridRects_.data(), xGridRects_.size(), dirty, viewMgr());
    zvDrawGridLines(p, yGridRects_.data(), yGridRects_.size(), dirty, viewMgr());
    zvDrawPadCursors(p, currCursorRect(), mainColor(), targCursorRect(), targCursorColor_);
}

} // namespace ostrel_views
