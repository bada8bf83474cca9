/*
 * Draws the strip of cells and turns a pointer position into an offset from the centre cell.
 * Painting and tracking both work from the cell height, so each first runs a pending layout;
 * tracking then stores the offset and asks for a repaint, which places the dot from it.
 */
#include "views/steps/ZVVertKeyboard.h"

#include "views/steps/ZVStepLog.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ostrel_views {

ZVVertKeyboard::ZVVertKeyboard(const QRectF& frame, QWidget* parent) : ZVKeyboardBase(frame, parent)
{
    ZVVertKeyboard::initialize();
}

void ZVVertKeyboard::initialize()
{
    ZVKeyboardBase::initialize();
    baseNote_ = 3;
}

void ZVVertKeyboard::recalcLayout()
{
    numCells_ = kNumCells;
    // Rounded down to whole points: a height of 260 gives 10.4, so 10, and the 25 cells cover 250
    // points.
    cellHeight_ = std::trunc(0.04f * static_cast<float>(bounds().height()));
    baseOffset_ = 12;
    noteOffset_ = 0;
    layoutDone();
}

void ZVVertKeyboard::drawRect(QPainter& p, const QRectF& /*dirty*/)
{
    if (needsLayoutRecalc()) recalcLayout();
    const QRectF b = bounds();
    p.fillRect(b, backgroundColor());
    setDrawingColor(p, borderColor());
    frameRect(p, b);
    for (int32_t i = 1; i < numCells_; ++i)
        p.fillRect(QRectF(0, static_cast<double>(i) * cellHeight_, b.width(), 1), borderColor());
    for (int32_t i = 0; i < numCells_; ++i) {
        const int32_t pc = (baseNote_ + i) % 12;
        if (pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10)
            p.fillRect(QRectF(0, static_cast<double>(i) * cellHeight_, b.width(), cellHeight_), borderColor());
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 128, 0));
    p.drawEllipse(QRectF(3, static_cast<double>(baseOffset_ + noteOffset_) * cellHeight_ + 1, cellHeight_ - 1,
                         cellHeight_ - 1));
}

void ZVVertKeyboard::mouseUp(const ZVMouseEvent& /*e*/)
{
    if (mode_ == 0 && hold_ == 0) clearAllOffsets();
}

void ZVVertKeyboard::trackMouse(const ZVMouseEvent& e)
{
    // A layout pass puts the offset back to 0, so a pending one must run before the new offset is
    // stored; left to the next paint, it would wipe out the selection.
    if (needsLayoutRecalc()) recalcLayout();
    // Cells of no height (a view under 25 points) leave every point on the bottom cell.
    int32_t cell = 0;
    if (cellHeight_ > 0) {
        // Clamped while still a double, so a far-off point cannot overflow the cast. With cells 10
        // high, y 137 gives cell 13 and offset 1; y -5 gives cell 0 and offset -12.
        const double c = std::floor(e.location.y() / static_cast<double>(cellHeight_));
        cell = c < 0 ? 0 : c >= numCells_ ? numCells_ - 1 : static_cast<int32_t>(c);
    }
    noteOffset_ = cell - baseOffset_;
    zvStepDebug("SelKey: %d noteOffset: %d\n", cell, noteOffset_);
    update();
}

} // namespace ostrel_views
