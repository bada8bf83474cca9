#include "views/decor/ZVOutlineTextCell.h"

#include "views/ZVView.h"
#include "views/ZVViewManager.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace ostrel_views {

ZVOutlineTextCell::ZVOutlineTextCell(QObject* parent) : QStyledItemDelegate(parent) {}

QColor ZVOutlineTextCell::fieldColor() { return QColor::fromHsvF(217.0f / 360.0f, 0.26f, 0.69f, 1.0f); }

QColor ZVOutlineTextCell::frameColor() { return QColor::fromHsvF(217.0f / 360.0f, 0.26f, 0.39f, 1.0f); }

double ZVOutlineTextCell::textTop(const QRectF& field, const QFontMetricsF& metrics)
{
    const double lineHeight = metrics.ascent() + metrics.descent();
    return field.y() + std::max(0.0, (field.height() - lineHeight) / 2);
}

void ZVOutlineTextCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QRectF f = QRectF(option.rect);
    painter->save();
    painter->fillRect(f, fieldColor());
    painter->setBrush(frameColor());
    ZVView::frameRect(*painter, f);
    const QFont& font = ZVViewManager::instance().getFontAttrs(QStringLiteral("ZStandardFont")).font;
    // The text stays inside the frame: the line box (the font's ascent and descent) centred on
    // the field, its top on the field's first row when the row is too short for a whole line.
    const QRectF field = f.adjusted(1, 1, -1, -1);
    painter->setClipRect(field);
    painter->setFont(font);
    painter->setPen(QColor(Qt::black));
    const QFontMetricsF metrics(font);
    painter->drawText(QPointF(f.x() + 5, textTop(field, metrics) + metrics.ascent()),
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
}

} // namespace ostrel_views
