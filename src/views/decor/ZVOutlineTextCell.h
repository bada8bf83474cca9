// ZVOutlineTextCell: how the outline column of the module browser's tree draws an item: the
// item's text in black, in the standard font, on a blue-grey field with a darker frame. A Qt
// item delegate; the rest (editing, size) is the styled delegate's.
#pragma once

#include <QStyledItemDelegate>

class QFontMetricsF;
class QRectF;

namespace ostrel_views {

class ZVOutlineTextCell : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit ZVOutlineTextCell(QObject* parent = nullptr);

    static QColor fieldColor();
    static QColor frameColor();
    // The top of the text's line box (Qt's y down) in the field inside the frame.
    static double textTop(const QRectF& field, const QFontMetricsF& metrics);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace ostrel_views
