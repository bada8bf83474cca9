/*
 * Paints a grid of notes that it does not own and turns a click into a request to its delegate.
 * Each paint asks the delegate for the steps, their lengths and their notes, and places the steps
 * side by side by adding up their widths. A click is turned into a column and a row, passed on as
 * a toggle, and followed by a repaint that reads the result back. Without a delegate the
 * background, border and row lines still appear.
 */
#include "views/steps/ZVNoteView.h"

#include "views/steps/ZVStepLog.h"

#include <QPainter>

#include <cmath>

namespace ostrel_views {

ZVNoteView::ZVNoteView(const QRectF& frame, QWidget* parent) : ZVRow(frame, parent)
{
    // The row height is cut to whole points: a view 300 high gives its 128 rows 2 points each and
    // leaves 44 unused.
    setNumColsNumRows(16, 128);
}

float ZVNoteView::widthOfStepForLength(float lengthInTicks, float ppqn) const
{
    // Written as a negation so that a NaN rate is refused as well as zero and negative ones. With
    // 96 ticks a quarter and columns of 24, a step of 24 ticks is 24 * 4 * 24 / 96 = 24 wide.
    if (!(ppqn > 0.0f)) return 0.0f;
    const float w = std::trunc(lengthInTicks * 4.0f * cellWidth_ / ppqn);
    return std::isfinite(w) && w > 0.0f ? w : 0.0f;
}

void ZVNoteView::drawRect(QPainter& p, const QRectF& /*dirty*/)
{
    ensureViewScalars();
    // The whole view is painted whatever part was exposed; the clip set in paintEvent limits what
    // reaches the screen.
    p.fillRect(bounds(), backgroundColor());
    drawBorder(p, bounds());
    drawGrid(p);
    drawNotes(p);
}

void ZVNoteView::drawGrid(QPainter& p)
{
    zvStepDebug("ZVNoteView.drawGrid, self: %p numCols: %d rows: %d cellHeight: %f \n", static_cast<void*>(this),
                numCols_, numRows_, static_cast<double>(cellHeight_));
    for (int32_t r = 1; r < numRows_; ++r)
        p.fillRect(QRectF(1, static_cast<double>(r) * cellHeight_, ctlWidth_ - 2, 1),
                   r % 3 == 0 ? detail2Color() : detail1Color());
    ZVViewDelegate* source = delegate();
    if (!source) return;
    const float ppqn = source->ppqn();
    const uint32_t steps = source->numberOfStepsInSeq();
    const double right = bounds().width();
    double x = 0;
    // Steps past the right edge would draw nothing: a long sequence stops being asked there.
    for (uint32_t s = 0; s < steps && x <= right; ++s) {
        // The line marks the left edge of the step, so it is drawn before x moves on by the step's
        // width.
        p.fillRect(QRectF(x, 1, 1, ctlHeight_), detail2Color());
        x += widthOfStepForLength(source->lengthOfStepInTicks(static_cast<int32_t>(s)), ppqn);
    }
}

void ZVNoteView::drawNotes(QPainter& p)
{
    ZVViewDelegate* source = delegate();
    zvStepDebug("ZVNoteView drawNotes, delegate: %p\n", static_cast<void*>(source));
    if (!source) return;
    const float ppqn = source->ppqn();
    const uint32_t steps = source->numberOfStepsInSeq();
    const double right = bounds().width();
    const QColor orange(255, 128, 0);
    double x = 0;
    for (uint32_t s = 0; s < steps && x <= right; ++s) {
        // The widths must be computed as in drawGrid, or the notes would drift away from the step
        // lines.
        const float w = widthOfStepForLength(source->lengthOfStepInTicks(static_cast<int32_t>(s)), ppqn);
        const uint32_t notes = source->numNotesForStep(static_cast<int32_t>(s));
        for (uint32_t j = 0; j < notes; ++j) {
            float pitch = 0, velocity = 0, start = 0, length = 0;
            uint32_t flags = 0;
            // A result of 0 means there is nothing to draw for this index; the remaining notes are
            // still asked for.
            if (source->paramsForStep(s, j, &pitch, &velocity, &start, &length, &flags) == 0) continue;
            const int32_t row = zvTruncIndex(pitch);
            if (row < 0 || row >= numRows_) continue;
            const QRectF cell(x, static_cast<double>(row) * cellHeight_, cellWidth_, cellHeight_);
            p.fillRect(cell, orange);
            if (flags != 0) {
                p.setPen(QPen(Qt::white, 1));
                p.setBrush(Qt::NoBrush);
                // The half-point inset keeps the one-point frame inside the cell.
                p.drawRect(cell.adjusted(0.5, 0.5, -0.5, -0.5));
            }
        }
        x += w;
    }
}

void ZVNoteView::mouseDown(const ZVMouseEvent& e)
{
    if (mouseable() == 0) return;
    ensureViewScalars();
    lastColNum_ = cellWidthInv_ > 0 ? zvTruncIndex(e.location.x() * cellWidthInv_) : -1;
    if (isContextualMenuEvent(e)) {
        rightMouseDown(e);
        return;
    }
    trackMouseForMatrix(e);
}

void ZVNoteView::trackMouseForMatrix(const ZVMouseEvent& e)
{
    if (mouseable() == 0) return;
    const double x = e.location.x(), y = e.location.y();
    if (y >= ctlHeight_ || cellWidthInv_ <= 0 || cellHeightInv_ <= 0) return;
    // Negative positions are refused here because truncation would turn -0.5 into column or row 0.
    if (x < 0 || y < 0) return;
    const int32_t c = zvTruncIndex(x * cellWidthInv_);
    const int32_t r = zvTruncIndex(y * cellHeightInv_);
    if (c < 0 || c >= numCols_ || r < 0 || r >= numRows_) return;
    // The notes belong to the delegate, so nothing is changed here; the repaint below fetches them
    // again.
    if (ZVViewDelegate* source = delegate()) source->toggleActionAtStep(static_cast<uint32_t>(c), static_cast<uint32_t>(r));
    update();
}

} // namespace ostrel_views
