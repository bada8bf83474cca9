#include "views/decor/ZVOutlineTextCell.h"

#include "views/ZVView.h"
#include "views/ZVViewManager.h"

#include <QFontMetricsF>
#include <QPainter>

namespace ostrel_views {

ZVOutlineTextCell::ZVOutlineTextCell(QObject* parent) : QStyledItemDelegate(parent) {}

QColor ZVOutlineTextCell::fieldColor() { return QColor::fromHsvF(217.0f / 360.0f, 0.26f, 0.69f, 1.0f); }

QColor ZVOutlineTextCell::frameColor() { return QColor::fromHsvF(217.0f / 360.0f, 0.26f, 0.39f, 1.0f); }

void ZVOutlineTextCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QRectF f = QRectF(option.rect);
    painter->save();
    painter->fillRect(f, fieldColor());
    painter->setBrush(frameColor());
    ZVView::frameRect(*painter, f);
    const QFont& font = ZVViewManager::instance().getFontAttrs(QStringLiteral("ZStandardFont")).font;
    painter->setClipRect(f);
    painter->setFont(font);
    painter->setPen(QColor(Qt::black));
    // Five points in, the line box's top two points above the cell's (the outline rows are
    // tight for the font).
    const QFontMetricsF metrics(font);
    painter->drawText(QPointF(f.x() + 5, f.y() - 2 + metrics.ascent()), index.data(Qt::DisplayRole).toString());
    painter->restore();
}

} // namespace ostrel_views
