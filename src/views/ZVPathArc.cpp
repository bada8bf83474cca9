/*
 * Rounds a path's corner by working out where a circle of the given radius touches both legs, then
 * drawing a line to the first touching point and an arc to the second.
 */
#include "views/ZVPathArc.h"

#include <QRectF>

#include <algorithm>
#include <cmath>

namespace ostrel_views {

void zvDrawingArcThrough(QPainterPath& path, QPointF corner, QPointF to, double r)
{
    const QPointF from = path.currentPosition();
    const QPointF a = from - corner, b = to - corner;
    const double la = std::hypot(a.x(), a.y()), lb = std::hypot(b.x(), b.y());
    if (r <= 0.0 || la <= 0.0 || lb <= 0.0) {
        path.lineTo(corner);
        return;
    }
    const QPointF ua = a / la, ub = b / lb;
    const double cosTheta = ua.x() * ub.x() + ua.y() * ub.y();
    // Rounding can push the cosine just past 1 or -1, where acos gives NaN.
    const double theta = std::acos(std::clamp(cosTheta, -1.0, 1.0));
    if (theta < 1e-9 || std::abs(theta - M_PI) < 1e-9) {  // no corner to round
        path.lineTo(corner);
        return;
    }
    // From (0,0) with corner (100,0), to (100,100) and r 10, theta is 90 degrees, so the arc runs
    // from (90,0) to (100,10) around (90,10).
    const double tangent = r / std::tan(theta / 2.0);
    const QPointF t1 = corner + ua * tangent, t2 = corner + ub * tangent;
    QPointF bisector = ua + ub;
    bisector /= std::hypot(bisector.x(), bisector.y());
    const QPointF centre = corner + bisector * (r / std::sin(theta / 2.0));
    path.lineTo(t1);
    // QPainterPath's angles: point = centre + r (cos a, -sin a).
    auto angleOf = [&](QPointF p) { return std::atan2(-(p.y() - centre.y()), p.x() - centre.x()) * 180.0 / M_PI; };
    const double a1 = angleOf(t1);
    // Brought within ±180 so the arc takes the short way: 170 to -170 gives -340, then 20.
    double sweep = angleOf(t2) - a1;
    while (sweep > 180.0) sweep -= 360.0;
    while (sweep < -180.0) sweep += 360.0;
    path.arcTo(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), a1, sweep);
}

} // namespace ostrel_views
