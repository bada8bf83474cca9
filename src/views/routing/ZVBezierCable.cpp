#include "views/routing/ZVBezierCable.h"

#include <QPainter>

namespace ostrel_views {

ZVBezierCable::ZVBezierCable(QWidget* parent) : ZVView(parent) { ZVBezierCable::initialize(); }

ZVBezierCable::ZVBezierCable(const QRectF& frame, QWidget* parent) : ZVView(frame, parent)
{
    ZVBezierCable::initialize();
}

void ZVBezierCable::initialize()
{
    ZVView::initialize();
    setDrawBorder(false);
    setViewStyle(0);
    setFocusPolicy(Qt::NoFocus);
    cablePath_.clear();
    color_ = QColor(Qt::white);
    drawEndCircles_ = false;
    start_ = end_ = QPointF(0, 0);
}

void ZVBezierCable::setStartPoint(QPointF start, QPointF end, const QColor& color, bool drawEndCircles)
{
    const QRectF before = cableBounds();
    start_ = start;
    end_ = end;
    drawEndCircles_ = drawEndCircles;
    setColor(color);
    // Only the old and the new extent: the cable crosses a routing area with hundreds of cables
    // under it, and a whole-view repaint at every pointer move would redraw all of them.
    setNeedsDisplayInRect(before);
    setNeedsDisplayInRect(cableBounds());
}

void ZVBezierCable::drawCableFrom(QPainter& p, QPointF from, QPointF to, const QColor& cableColor, const QColor&)
{
    zvDrawCable(p, cablePath_, from, to, ZVCableLook{cableColor, false, drawEndCircles_});
}

void ZVBezierCable::drawRect(QPainter& p, const QRectF&) { drawCableFrom(p, start_, end_, color_, color_); }

} // namespace ostrel_views
