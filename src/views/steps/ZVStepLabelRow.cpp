/*
 * Draws the step numbers and the two zone markers, and turns mouse drags into new start and end
 * steps. A press picks the marker under the mouse into dragMode_, dragging moves that marker and
 * reports each new step as a change in progress, and release reports the final step of a marker
 * that moved. The context menu takes a separate path: the right press stores the column in
 * lastColNum_, and the menu choice is later matched to a marker through it.
 */
#include "views/steps/ZVStepLabelRow.h"

#include "views/ZVColor.h"
#include "views/ZVMenu.h"
#include "views/steps/ZVStepLog.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace ostrel_views {

ZVStepLabelRow::ZVStepLabelRow(const QRectF& frame, QWidget* parent)
    : ZVRow(frame, parent),
      startStepColor_(zvColorHsb(123.0 / 360.0, 0.93, 0.66)),
      endStepColor_(zvColorHsb(359.0 / 360.0, 1.0, 1.0))
{
    // boxWidth_ and arrowWidth_ start at zero, so the markers have no usable shape until the
    // scalars are calculated.
    needViewScalarsRecalc_ = true;
}

void ZVStepLabelRow::recalcViewScalars()
{
    // The base goes first, since the box size below is picked from cellWidth_. A cell 31 wide gets
    // a box of 10 with an arrow of 3; from 32 on it is 14 with 5.
    ZVRow::recalcViewScalars();
    boxHeight_ = 12;
    if (cellWidth_ < 32) {
        boxWidth_ = 10;
        arrowWidth_ = 3;
    } else {
        boxWidth_ = 14;
        arrowWidth_ = 5;
    }
}

void ZVStepLabelRow::setShowCursor(int32_t show)
{
    showCursor_ = show;
    update();
}

void ZVStepLabelRow::setFloatValueForTag(float value, int32_t tag)
{
    // Steps are whole numbers, so the fraction is cut towards zero before the base stores the
    // value: 3.9 becomes 3.
    ZVRow::setFloatValueForTag(std::trunc(value), tag);
}

QRectF ZVStepLabelRow::startStepRect() const
{
    return QRectF(static_cast<double>(startStep_) * cellWidth_, 0, cellWidth_, boxHeight_);
}

QRectF ZVStepLabelRow::endStepRect() const
{
    return QRectF(static_cast<double>(endStep_) * cellWidth_, 0, cellWidth_, boxHeight_);
}

void ZVStepLabelRow::setupStyles()
{
    applyStyleKeys({1, 2, 3, 4, 6, 7, 5, 8});
    deriveLedColors();
    update();
}

void ZVStepLabelRow::drawRect(QPainter& p, const QRectF& /*dirty*/)
{
    ensureViewScalars();
    const QRectF b = bounds();
    p.fillRect(b, backgroundColor());
    p.fillRect(QRectF(b.right() - 1, 0, 1, b.height()), borderColor());

    const float w = boxWidth_, h = boxHeight_, a = arrowWidth_;
    // The box spans y 2 to 14, so with a height of 12 the arrow tip lies at 8, its middle.
    const float mid = std::trunc(h / 2) + 2;
    if (startStep_ != endStep_) {
        // The box is centred in its cell and the arrow sticks out beyond it. With cells 40 wide
        // and step 2, x0 is 80 + 13 = 93, the box ends at 107 and the tip is at 112.
        const float x0 = static_cast<float>(startStep_) * cellWidth_ + std::trunc((cellWidth_ - w) / 2);
        QPainterPath start;
        start.moveTo(x0, 2);
        start.lineTo(x0, 2 + h);
        start.lineTo(x0 + w, 2 + h);
        start.lineTo(x0 + w + a, mid);
        start.lineTo(x0 + w, 2);
        start.closeSubpath();
        p.fillPath(start, startStepColor_);
        const float x1 = static_cast<float>(endStep_) * cellWidth_ + std::trunc((cellWidth_ - w) / 2);
        QPainterPath end;
        end.moveTo(x1, 2);
        end.lineTo(x1 - a, mid);
        end.lineTo(x1, 2 + h);
        end.lineTo(x1 + w, 2 + h);
        end.lineTo(x1 + w, 2);
        end.closeSubpath();
        p.fillPath(end, endStepColor_);
    } else {
        // Both markers share this cell, so each shrinks to a half box without an arrow, with a
        // one-pixel gap at the centre keeping them apart.
        const float c = static_cast<float>(startStep_) * cellWidth_ + std::trunc(cellWidth_ / 2);
        const float hw = std::trunc(w / 2);
        p.fillRect(QRectF(c - hw, 2, hw, h), startStepColor_);
        p.fillRect(QRectF(c + 1, 2, hw, h), endStepColor_);
    }
    if (showCursor_ != 0) {
        // With cells 40 wide and the cursor on step 1, the bar starts at 48 + 5 = 53 and is 12
        // wide.
        const float x = std::trunc((static_cast<float>(cursor_) + 0.2f) * cellWidth_) + 5;
        p.fillRect(QRectF(x, 0, std::trunc(cellWidth_ * 0.3f), 2), mainColor());
    }
    const QFontMetricsF metrics(fontAttrs().font);
    for (int32_t i = 0; i < numCols_; ++i) {
        const QString text = QString::number(i + 1);
        const double tw = metrics.horizontalAdvance(text);
        drawString(p, text, QPointF(static_cast<double>(i) * cellWidth_ + std::trunc((cellWidth_ - tw) / 2), 2));
    }
}

void ZVStepLabelRow::mouseDown(const ZVMouseEvent& e)
{
    ensureViewScalars();
    lastColNum_ = columnAt(e.location.x());
    if (isContextualMenuEvent(e)) {
        rightMouseDown(e);
        return;
    }
    const int32_t step = columnAt(e.location.x());
    if (step < 0) return;
    // With both markers on one step the end marker is picked.
    if (step == endStep_)
        dragMode_ = 2;
    else if (step == startStep_)
        dragMode_ = 1;
    else {
        dragMode_ = 0;
        return;
    }
    setNeedsDisplayInRect(QRectF(static_cast<double>(step) * cellWidth_, 0, cellWidth_, cellHeight_));
}

void ZVStepLabelRow::mouseDragged(const ZVMouseEvent& e)
{
    if (isContextualMenuEvent(e) || dragMode_ == 0) return;
    const int32_t step = trackDrag(e);
    if (step < 0) return;
    if (dragMode_ == 2) {
        // Staying on the same step sends nothing, so the delegate hears about a step once on
        // arrival, not on each mouse move.
        if (step == endStep_) return;
        setEndStep(step);
        notifyEndStepChanged_ = true;
        if (delegate()) delegate()->viewIsChanging(endStepTag_, 0, step, 0);
    } else {
        if (step == startStep_) return;
        setStartStep(step);
        notifyStartStepChanged_ = true;
        if (delegate()) delegate()->viewIsChanging(startStepTag_, 0, step, 0);
    }
}

void ZVStepLabelRow::mouseUp(const ZVMouseEvent& e)
{
    if (isContextualMenuEvent(e)) return;
    // The flags are set only by a real move, so a plain click reports nothing. A marker dragged
    // away and back still reports its final step.
    if (notifyStartStepChanged_) {
        if (delegate()) delegate()->viewChangedIndexIntValue(startStepTag_, 0, startStep_, 0);
        notifyStartStepChanged_ = false;
    }
    if (notifyEndStepChanged_) {
        if (delegate()) delegate()->viewChangedIndexIntValue(endStepTag_, 0, endStep_, 0);
        notifyEndStepChanged_ = false;
    }
}

void ZVStepLabelRow::rightMouseDown(const ZVMouseEvent& e)
{
    ensureViewScalars();
    // The column is kept for menuItem, which runs after the choice is made. A cell width of zero
    // gives -1 instead of a division by zero.
    lastColNum_ = cellWidth_ > 0 ? zvTruncIndex(e.location.x() / static_cast<double>(cellWidth_)) : -1;
    // Only a marker carries the menu.
    if (lastColNum_ == startStep_ || lastColNum_ == endStep_) openContextualMenu(e);
}

void ZVStepLabelRow::menuItem(const ZVMenuChoice& item)
{
    int32_t markerTag;
    // The end marker is tested first, as in mouseDown, so both pick the same one when the markers
    // share a step.
    if (lastColNum_ == endStep_)
        markerTag = endStepTag_;
    else if (lastColNum_ == startStep_)
        markerTag = startStepTag_;
    else
        return;
    if (markerTag == 0) return;
    zvStepDebug("ZVStepLabelRow ctx menu item, tag: %d, ctxMenuOpen: %d\n", item.tag, ctxMenuOpen() ? 1 : 0);
    setCtxMenuOpen(false);
    const std::shared_ptr<ZVMenu> menu = contextualMenu();
    // Without a menu object the choice is still sent, with an empty key.
    if (delegate()) delegate()->viewChangedContextualMenu(markerTag, 0, menu ? menu->menuKey() : QString(), item.tag);
}

} // namespace ostrel_views
