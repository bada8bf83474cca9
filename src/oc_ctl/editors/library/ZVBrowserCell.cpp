/*
 * Draws one row of the library tree from what the model answers for its index: the display text,
 * an image id and a background flag. paint works in layers, first the bar, then the name, then the
 * icon, so later ones lie on top. The cell keeps no state between calls, so a row changes its look
 * through its roles or the style option. paint and sizeHint take the same font from the view
 * manager, which keeps measured and drawn widths in step.
 */
#include "oc_ctl/editors/library/ZVBrowserCell.h"

#include "views/ZVViewManager.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace ostrel_oc_ctl {

QRect ZVBrowserCell::imageRectForBounds(const QRect& frame, bool hasImage)
{
    if (!hasImage) return QRect();
    // Rounding up puts the odd pixel above the image: a height of 18 gives an offset of 2, and 17
    // gives 1.5, which also becomes 2.
    return QRect(frame.x() + 1, frame.y() + int(std::ceil((frame.height() - kImageHeight) * 0.5)), kImageWidth,
                 kImageHeight);
}

QRect ZVBrowserCell::titleRectForBounds(const QRect& frame, bool hasImage)
{
    if (!hasImage) return frame;
    return frame.adjusted(kImageWidth + 3, 0, 0, 0);
}

void ZVBrowserCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QRect frame = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    const bool background = index.data(kDrawBackgroundRole).toBool();
    const QVariant imageVar = index.data(kImageIdRole);
    // -1 stands for no image, so an id of 0 still counts as one.
    const int imageId = imageVar.isValid() ? imageVar.toInt() : -1;
    const ostrel_views::ZVViewManager& vm = ostrel_views::ZVViewManager::instance();
    const double ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->save();
    if (background || selected) {
        // Three parts: the left end at the origin, the middle stretched, the right end.
        const QImage* left = vm.getImage(selected ? 170 : 161, ratio);
        const QImage* middle = vm.getImage(selected ? 171 : 162, ratio);
        const QImage* right = vm.getImage(selected ? 172 : 163, ratio);
        auto logicalWidth = [](const QImage* image) { return image ? image->width() / image->devicePixelRatio() : 0.0; };
        // An image that is not found counts as width 0, and the middle part then takes its space.
        // With ends of 5 and a row of 200 the middle is 190 wide; in a row no wider than both ends
        // it is left out.
        const double lw = logicalWidth(left), rw = logicalWidth(right);
        const double w = std::trunc(double(frame.width()));
        const QRectF row(frame.x(), frame.y(), w, frame.height());
        if (left) painter->drawImage(QRectF(row.x(), row.y(), lw, row.height()), *left);
        if (middle && w - (lw + rw) > 0) painter->drawImage(QRectF(row.x() + lw, row.y(), w - (lw + rw), row.height()), *middle);
        if (right) painter->drawImage(QRectF(row.x() + w - rw, row.y(), rw, row.height()), *right);
    }
    const ostrel_views::ZVFontAttrs& font = vm.getFontAttrs(QStringLiteral("ZStandardWhiteFont"));
    painter->setFont(font.font);
    // The inset is the same with or without an icon, so names line up down the tree. A row 200
    // wide leaves 173 for the name before it is elided.
    const QRect text = frame.adjusted(25, 0, -2, 0);
    const QString name = QFontMetrics(font.font).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                            text.width());
    QColor ink = font.color.isValid() ? font.color : QColor(Qt::white);
    if (background || selected) {
        // The font's light grey reads on the dark ground but fades on the grey and the blue
        // bars: there the name is white, set off by a dark edge below it.
        painter->setPen(QColor(0, 0, 0, 170));
        painter->drawText(text.translated(0, 1), Qt::AlignVCenter | Qt::AlignLeft, name);
        ink = QColor(Qt::white);
    }
    painter->setPen(ink);
    painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft, name);
    if (const QImage* image = imageId >= 0 ? vm.getImage(imageId, ratio) : nullptr) {
        const QRect r = imageRectForBounds(frame, true);
        // Pixels become logical units here: 40 x 28 at a ratio of 2 is drawn as 20 x 14.
        const QSizeF size = image->size() / image->devicePixelRatio();
        // Centred in the image rectangle, one point higher, at its own size.
        const QPointF at(r.x() + (r.width() - size.width()) * 0.5, r.y() - 1 + (r.height() - size.height()) * 0.5);
        painter->drawImage(QRectF(at, size), *image);
    }
    painter->restore();
}

QSize ZVBrowserCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const ostrel_views::ZVFontAttrs& font = ostrel_views::ZVViewManager::instance().getFontAttrs(
        QStringLiteral("ZStandardWhiteFont"));
    const int textWidth = QFontMetrics(font.font).horizontalAdvance(index.data(Qt::DisplayRole).toString());
    const bool hasImage = index.data(kImageIdRole).isValid();
    Q_UNUSED(option);
    // A name 100 wide asks for 148 with an image and 128 without.
    return QSize(textWidth + (hasImage ? kImageWidth : 0) + 3 + 25, kRowHeight);
}

} // namespace ostrel_oc_ctl
