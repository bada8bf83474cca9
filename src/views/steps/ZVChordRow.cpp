/*
 * Cuts the column count before the base row gets it, then paints the ground and a line at each
 * inner column edge, placed by the base row's cell metrics.
 */
#include "views/steps/ZVChordRow.h"

#include "views/steps/ZVStepLog.h"

#include <QPainter>

#include <algorithm>

namespace ostrel_views {

ZVChordRow::ZVChordRow(const QRectF& frame, QWidget* parent) : ZVRow(frame, parent)
{
    needViewScalarsRecalc_ = true;
    recalcViewScalars();
}

void ZVChordRow::setNumColsNumRows(int32_t cols, int32_t rows)
{
    if (cols > kMaxColumns) {
        // Only so many step boxes exist: the steps past them are not shown.
        zvStepError("ZVChordRow, %d columns asked, %d shown\n", cols, kMaxColumns);
        ++columnsCut_;
        cols = kMaxColumns;
    }
    ZVRow::setNumColsNumRows(cols, rows);
}

void ZVChordRow::setCurrStep(int32_t step) { currStep_ = step; }

std::vector<std::pair<QRectF, QColor>> ZVChordRow::gridLines() const
{
    std::vector<std::pair<QRectF, QColor>> lines;
    if (numCols_ < 2) return lines;
    for (int32_t c = 1; c < numCols_; ++c)
        lines.emplace_back(QRectF(double(c) * cellWidth_, 1, 1, ctlHeight_), (c & 4) != 0 ? detail2Color() : detail1Color());
    return lines;
}

void ZVChordRow::drawRect(QPainter& p, const QRectF& /*dirty*/)
{
    // The grid reads cellWidth_ and ctlHeight_, so the layout must be current before anything is
    // drawn.
    ensureViewScalars();
    p.fillRect(bounds(), backgroundColor());
    drawGrid(p);
}

void ZVChordRow::drawGrid(QPainter& p)
{
    for (const auto& [rect, color] : gridLines())
        p.fillRect(rect, color);
}

} // namespace ostrel_views
