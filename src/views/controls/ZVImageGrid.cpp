/*
 * Lays pictures out in equal cells, draws them and turns a click into a picked item. cellRect maps
 * an item's place to its cell for drawing and indexAt does the reverse for mouseDown, so both must
 * keep the same y-up, top-row-first rule. The setters keep both counts at 1 or more, which the
 * divisions here rely on. A pick set through setIntValue only redraws, while a clicked one also
 * reaches the delegate.
 */
#include "views/controls/ZVImageGrid.h"

#include <QAbstractScrollArea>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ostrel_views {

ZVImageGrid::ZVImageGrid(QWidget* parent) : ZVView(parent) { ZVImageGrid::initialize(); }

ZVImageGrid::ZVImageGrid(const QRectF& frame, QWidget* parent) : ZVView(frame, parent)
{
    ZVImageGrid::initialize();
}

void ZVImageGrid::initialize()
{
    ZVView::initialize();
    intValue_ = -1;
    gridItems_.clear();
    numCols_ = 1;
    numRows_ = 1;
    itemWidth_ = 20.0f;
    itemHeight_ = 20.0f;
    margin_ = 2.0f;
}

void ZVImageGrid::setIntValue(int32_t value)
{
    if (value == intValue_) return;
    intValue_ = value;
    update();
}

// Fewer items than columns give 0 rows, so setNumCols raises the result to 1, and setGridItems
// calls this only when the items overflow at least one row. With 4 columns, 3 items give 0, 5 give
// 2 and 8 give 3.
int32_t ZVImageGrid::rowsForItems(int32_t items, int32_t cols)
{
    if (cols < 1) return 0;
    const int32_t q = items / cols;
    return q >= 1 ? q + 1 : q;
}

QSizeF ZVImageGrid::scrollContentSize() const
{
    // The search climbs because a scroll area's content sits inside its viewport widget, not
    // directly under the area.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) return QSizeF(area->viewport()->size());
    return QSizeF();
}

void ZVImageGrid::setGridItems(std::vector<ZVGridItem> items)
{
    gridItems_ = std::move(items);
    if (intValue_ < 0) intValue_ = 0;
    const auto count = static_cast<int64_t>(gridItems_.size());
    if (static_cast<int64_t>(numRows_) * numCols_ < count) {
        numRows_ = rowsForItems(static_cast<int32_t>(count), numCols_);
        // Without a scroll area this size is -1 by -1, so the maxima below fall back to the
        // frame's width and the height of the rows. Five items in 2 columns of cells 20 high take
        // 3 rows, so at least 60.
        const QSizeF content = scrollContentSize();
        const QRectF f = frame();
        setFrameSize(QSizeF(std::max(content.width(), f.width()),
                            std::max(content.height(), static_cast<double>(numRows_) * itemHeight_)));
    }
    update();
}

void ZVImageGrid::setNumColsNumRows(int32_t cols, int32_t rows)
{
    if (cols < 1 || rows < 1) return;
    numCols_ = cols;
    numRows_ = rows;
    const QRectF b = bounds();
    itemWidth_ = static_cast<float>(b.width() / cols);
    itemHeight_ = static_cast<float>(b.height() / rows);
    update();
}

void ZVImageGrid::setNumCols(int32_t cols)
{
    if (cols < 1 || cols == numCols_) return;
    numCols_ = cols;
    itemWidth_ = static_cast<float>(bounds().width() / cols);
    itemHeight_ = 0.5625f * itemWidth_;
    numRows_ = std::max(1, rowsForItems(static_cast<int32_t>(gridItems_.size()), cols));
    update();
}

QRectF ZVImageGrid::cellRect(int32_t index) const
{
    const int32_t c = index % numCols_;
    // Rows count from 1 because the rectangle starts at the cell's lower edge: with 3 columns, 20
    // by 20 cells and a height of 100, item 4 starts at (20, 60).
    const int32_t r = index / numCols_ + 1;
    return QRectF(c * itemWidth_, bounds().height() - r * itemHeight_, itemWidth_, itemHeight_);
}

int32_t ZVImageGrid::indexAt(QPointF point) const
{
    if (itemWidth_ <= 0 || itemHeight_ <= 0) return -1;
    const double x = point.x() / itemWidth_;
    const double y = (bounds().height() - point.y()) / itemHeight_;
    // Tested before the casts, which truncate toward zero and would put -0.5 in column 0.
    if (x < 0 || y < 0) return -1;
    const auto col = static_cast<int64_t>(x), row = static_cast<int64_t>(y);
    // A point right of the last column would otherwise land on an item of a later row.
    if (col >= numCols_) return -1;
    const int64_t index = row * numCols_ + col;
    return index < static_cast<int64_t>(gridItems_.size()) ? static_cast<int32_t>(index) : -1;
}

void ZVImageGrid::drawRect(QPainter& p, const QRectF& dirty)
{
    const QRectF b = bounds();
    drawBackground(p, b.adjusted(1, 1, -1, -1), backgroundColor());
    p.save();
    drawBorder(p, dirty);
    p.restore();
    for (size_t i = 0; i < gridItems_.size(); ++i) {
        const QRectF cell = cellRect(static_cast<int32_t>(i));
        // The dirty area grows by one because the outer red frame lies one unit outside its cell.
        if (!cell.intersects(dirty.adjusted(-1, -1, 1, 1))) continue;
        const QImage& image = gridItems_[i].mainImage();
        if (!image.isNull()) {
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            drawImageInRect(p, image, cell.adjusted(margin_, margin_, -margin_, -margin_));
        }
        if (static_cast<int32_t>(i) == intValue_) {
            setDrawingColor(p, QColor(255, 0, 0));
            frameRect(p, cell);
            frameRect(p, cell.adjusted(-1, -1, 1, 1));
        }
    }
}

void ZVImageGrid::mouseDown(const ZVMouseEvent& event)
{
    if (isContextualMenuEvent(event) || behaviorFlag(kZVEditMode)) {
        ZVView::mouseDown(event);
        return;
    }
    const int32_t index = indexAt(event.location);
    if (index < 0 || index == intValue_) return;
    intValue_ = index;
    update();
    if (ZVViewDelegate* d = delegate()) d->viewChangedIntValue(tag(), gridItems_[static_cast<size_t>(index)].tag());
}

} // namespace ostrel_views
