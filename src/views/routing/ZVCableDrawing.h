// The one curve every patch cable is drawn as: an S-shaped cubic Bézier that leaves the upper end
// straight down and meets the lower end from straight above (a level pair is a straight line).
#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace ostrel_views {

// The upper end P and the lower one Q (P is b when b is higher, else a); with d = |P.y − Q.y| / 2
// the control points are (P.x, P.y − d) and (Q.x, Q.y + d). The path is rebuilt in place, so a
// caller that draws many cables reuses one path's storage. Coordinates y-up.
void zvBuildCablePath(QPainterPath& path, QPointF a, QPointF b);

struct ZVCableLook {
    QColor color;
    // A 4-point white halo under the cable.
    bool halo = false;
    // White circles of diameter 18 about both ends.
    bool endCircles = false;
};

// Strokes a cable from a to b (the path is the caller's scratch storage).
void zvDrawCable(QPainter& p, QPainterPath& path, QPointF a, QPointF b, const ZVCableLook& look);

// The rectangle a cable from a to b paints into, its circles included when drawn.
QRectF zvCableBounds(QPointF a, QPointF b, bool endCircles);

} // namespace ostrel_views
