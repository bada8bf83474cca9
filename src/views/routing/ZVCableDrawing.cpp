#include "views/routing/ZVCableDrawing.h"

#include <QPainter>
#include <QPen>

#include <cmath>

namespace ostrel_views {

void zvBuildCablePath(QPainterPath& path, QPointF a, QPointF b)
{
    const QPointF top = b.y() > a.y() ? b : a;
    const QPointF bottom = b.y() > a.y() ? a : b;
    const float d = std::fabs(float(top.y()) - float(bottom.y())) * 0.5f;
    path.clear();
    path.moveTo(top);
    path.cubicTo(QPointF(top.x(), top.y() - d), QPointF(bottom.x(), bottom.y() + d), bottom);
}

void zvDrawCable(QPainter& p, QPainterPath& path, QPointF a, QPointF b, const ZVCableLook& look)
{
    zvBuildCablePath(path, a, b);
    p.setBrush(Qt::NoBrush);
    if (look.halo) {
        p.setPen(QPen(QColor(Qt::white), 4.0));
        p.drawPath(path);
    }
    p.setPen(QPen(look.color, 2.0));
    p.drawPath(path);
    if (look.endCircles) {
        p.setPen(QPen(QColor(Qt::white), 2.0));
        p.drawEllipse(QRectF(a.x() - 9, a.y() - 9, 18, 18));
        p.drawEllipse(QRectF(b.x() - 9, b.y() - 9, 18, 18));
    }
}

QRectF zvCableBounds(QPointF a, QPointF b, bool endCircles)
{
    // The curve stays inside the box of its ends (its control points do); the pens and the
    // antialiasing reach a little beyond it.
    const double margin = endCircles ? 11.0 : 3.0;
    return QRectF(a, b).normalized().adjusted(-margin, -margin, margin, margin);
}

} // namespace ostrel_views
