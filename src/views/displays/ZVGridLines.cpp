/*
 * Paints grid lines and pad cursors without keeping any state: geometry and colours come from the
 * caller, except the two grid colours, which are looked up by name on every call.
 */
#include "views/displays/ZVGridLines.h"

#include <QPainter>
#include <QPainterPath>

namespace ostrel_views {

void zvDrawGridLines(QPainter& p, const QRectF* lines, size_t count, const QRectF& dirty, const ZVViewManager& mgr)
{
    const QColor even = mgr.getColor(QStringLiteral("Gray4Clr")), odd = mgr.getColor(QStringLiteral("Gray2Clr"));
    for (size_t k = 0; k < count; ++k)
        if (lines[k].intersects(dirty)) p.fillRect(lines[k], k % 2 == 0 ? even : odd);
}

QRectF zvPadCursorRect(QPointF centre, float d)
{
    // With d = 5 at (10, 10) the square runs from 5 to 14 on both axes, so its middle is 9.5, half
    // a point before the centre.
    return QRectF(centre.x() - d, centre.y() - d, 2 * d - 1, 2 * d - 1);
}

QColor zvPadTargetCursorColor() { return QColor::fromHsvF(0.0f, 0.0f, 0.8f, 1.0f); }

void zvDrawPadCursors(QPainter& p, const QRectF& current, const QColor& currentColor, const QRectF& target,
                      const QColor& targetColor)
{
    QPainterPath dot;
    dot.addEllipse(current);
    p.fillPath(dot, currentColor);
    QPainterPath ring;
    ring.addEllipse(target);
    p.strokePath(ring, QPen(targetColor, 1.0));
}

} // namespace ostrel_views
