#pragma once
// The row of the library browser's trees: an icon (20 x 14) and the item's name, on a rounded
// background for files (brighter when selected). The browser tells the cell, row by row, which
// image and background to use (willDisplayCell); the cell draws them.
//
// Threads: main thread only.

#include <QStyledItemDelegate>

namespace ostrel_oc_ctl {

class ZVBrowserCell : public QStyledItemDelegate {
public:
    static constexpr int kImageWidth = 20;
    static constexpr int kImageHeight = 14;
    static constexpr int kRowHeight = 18;
    // Roles the tree's model answers for the cell.
    static constexpr int kImageIdRole = Qt::UserRole + 10;
    static constexpr int kDrawBackgroundRole = Qt::UserRole + 11;

    explicit ZVBrowserCell(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}

    // With an image: x + 1, y + ceil((h - 14) / 2), 20 x 14; without, an empty rectangle.
    static QRect imageRectForBounds(const QRect& frame, bool hasImage);
    // The frame moved right by 23 and narrowed by 23 with an image.
    static QRect titleRectForBounds(const QRect& frame, bool hasImage);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace ostrel_oc_ctl
