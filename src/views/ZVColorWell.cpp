/*
 * Paints the stored colour as a framed swatch, with a red diagonal when there is none, and reports
 * a left click by its tag.
 */
#include "views/ZVColorWell.h"

#include <QMouseEvent>
#include <QPainter>

namespace ostrel_views {

ZVColorWell::ZVColorWell(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::NoFocus); }

void ZVColorWell::setColor(const QColor& color)
{
    // An equal colour returns early, so no repaint is queued.
    if (color == color_) return;
    color_ = color;
    update();
}

void ZVColorWell::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, QColor(200, 200, 200));
    p.setPen(QColor(90, 90, 90));
    p.drawRect(r.adjusted(0, 0, -1, -1));
    const QRect swatch = r.adjusted(4, 4, -4, -4);
    if (color_.isValid()) {
        p.fillRect(swatch, color_);
    } else {
        p.fillRect(swatch, Qt::white);
        p.setPen(QColor(200, 0, 0));
        p.drawLine(swatch.bottomLeft(), swatch.topRight());
    }
    p.setPen(QColor(60, 60, 60));
    p.drawRect(swatch.adjusted(0, 0, -1, -1));
}

void ZVColorWell::mouseReleaseEvent(QMouseEvent* event)
{
    // The position test drops a press that began here but was released outside the widget.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Q_EMIT activated(tag_);
}

} // namespace ostrel_views
