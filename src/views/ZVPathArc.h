// PostScript's arct on a QPainterPath, shared by the border path and the controls that shape
// their ends after it.
#pragma once

#include <QPainterPath>
#include <QPointF>

namespace ostrel_views {

// From the path's current point, a line towards `corner` that turns into an arc of radius r
// tangent to both (current point → corner) and (corner → to). A radius of 0, or no corner to
// round, gives a plain line to the corner.
void zvDrawingArcThrough(QPainterPath& path, QPointF corner, QPointF to, double r);

} // namespace ostrel_views
