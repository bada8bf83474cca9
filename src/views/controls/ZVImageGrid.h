// ZVImageGrid: a choice among pictures, shown as a grid of equal cells filled row by row from the
// top left. A click picks the item under it, frames its cell in red and reports the item's own
// tag (not its place) with viewChangedIntValue. The grid grows its height to hold every item, at
// least filling the scroll area it sits in. Main thread only.
#pragma once

#include "views/ZVView.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <vector>

namespace ostrel_views {

// One picture of the grid: its image, a title and a scaled image carried for the owner (the grid
// draws neither), and the tag it reports when picked.
class ZVGridItem {
public:
    ZVGridItem() = default;
    ZVGridItem(QImage image, QString title, int32_t tag)
        : tag_(tag), mainImage_(std::move(image)), title_(std::move(title))
    {
    }

    int32_t tag() const { return tag_; }
    void setTag(int32_t tag) { tag_ = tag; }
    const QString& title() const { return title_; }
    void setTitle(const QString& title) { title_ = title; }
    const QImage& mainImage() const { return mainImage_; }
    void setMainImage(const QImage& image) { mainImage_ = image; }
    const QImage& scaledImage() const { return scaledImage_; }
    void setScaledImage(const QImage& image) { scaledImage_ = image; }

private:
    int32_t tag_ = 0;
    QImage mainImage_;
    QImage scaledImage_;
    QString title_;
};

class ZVImageGrid : public ZVView {
    Q_OBJECT

public:
    explicit ZVImageGrid(QWidget* parent = nullptr);
    ZVImageGrid(const QRectF& frame, QWidget* parent);

    void initialize() override;

    // The picked item's place; -1 for none.
    int32_t intValue() const { return intValue_; }
    void setIntValue(int32_t value) override;

    // Replaces the items; a negative pick becomes the first item; grows the grid when the items
    // do not fit (the rows as rowsForItems).
    void setGridItems(std::vector<ZVGridItem> items);
    const std::vector<ZVGridItem>& gridItems() const { return gridItems_; }
    // Empties the list; the pick stays and nothing is redrawn.
    void removeAllItems() { gridItems_.clear(); }

    // Both counts, and cells of bounds width / columns by bounds height / rows. Counts below 1
    // are ignored.
    void setNumColsNumRows(int32_t cols, int32_t rows);
    // The columns, with 16:9 cells as wide as the bounds allow and the rows the items need.
    // Ignored when unchanged or below 1.
    void setNumCols(int32_t cols);

    int32_t numCols() const { return numCols_; }
    int32_t numRows() const { return numRows_; }
    float itemWidth() const { return itemWidth_; }
    float itemHeight() const { return itemHeight_; }
    float margin() const { return margin_; }
    void setMargin(float margin) { margin_ = margin; update(); }

    // The rows n items take in c columns: q = n / c, one row more when q is at least 1 (an exact
    // multiple gets an empty row).
    static int32_t rowsForItems(int32_t items, int32_t cols);
    // The cell of the item at a place (y-up).
    QRectF cellRect(int32_t index) const;
    // The place of the item under a point, or -1 (beyond the last item, right of the last
    // column, or outside the grid).
    int32_t indexAt(QPointF point) const;

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;
    void mouseDown(const ZVMouseEvent& event) override;

private:
    // The visible content size of the enclosing scroll area; empty when there is none.
    QSizeF scrollContentSize() const;

    int32_t intValue_ = -1;
    std::vector<ZVGridItem> gridItems_;
    int32_t numCols_ = 1;
    int32_t numRows_ = 1;
    float itemWidth_ = 20.0f;
    float itemHeight_ = 20.0f;
    float margin_ = 2.0f;
};

} // namespace ostrel_views
