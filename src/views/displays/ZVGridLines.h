// The measuring grids of the pads and the gridded displays: one-point lines filled only where
// they meet the rectangle being drawn, the even-numbered ones in "Gray4Clr" and the odd ones in
// "Gray2Clr"; and the two cursors of the pads (a dot for the current value under a ring for the
// target).
#pragma once

#include "views/ZVViewManager.h"

#include <QColor>
#include <QPointF>
#include <QRectF>

#include <cstddef>

class QPainter;

namespace ostrel_views {

void zvDrawGridLines(QPainter& p, const QRectF* lines, size_t count, const QRectF& dirty, const ZVViewManager& mgr);

// A cursor of size d centred on a point: its bounding square, side 2d - 1.
QRectF zvPadCursorRect(QPointF centre, float d);
// The ring of a pad's target: a light grey.
QColor zvPadTargetCursorColor();
void zvDrawPadCursors(QPainter& p, const QRectF& current, const QColor& currentColor, const QRectF& target,
                      const QColor& targetColor);

} // namespace ostrel_views
