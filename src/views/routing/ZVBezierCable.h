// ZVBezierCable: the one cable that follows the pointer while the user drags a new connection out
// of a socket. The routing controller lays it over its document view and moves its ends; a move
// repaints only what the cable covered before and covers now.
#pragma once

#include "views/ZVView.h"
#include "views/routing/ZVCableDrawing.h"

namespace ostrel_views {

class ZVBezierCable : public ZVView {
    Q_OBJECT

public:
    explicit ZVBezierCable(QWidget* parent = nullptr);
    ZVBezierCable(const QRectF& frame, QWidget* parent);

    void initialize() override;
    bool isOpaque() const override { return false; }
    bool acceptsFirstResponder() const override { return false; }

    // Both ends (y-up, the view's coordinates), the colour and the end circles; repaints the old
    // and the new extent.
    void setStartPoint(QPointF start, QPointF end, const QColor& color, bool drawEndCircles);
    // Takes the colour without repainting.
    void setColor(const QColor& color) { color_ = color; }
    const QColor& color() const { return color_; }
    QPointF startPoint() const { return start_; }
    QPointF endPoint() const { return end_; }
    bool drawEndCircles() const { return drawEndCircles_; }
    // The extent the cable paints, in the view's y-up coordinates.
    QRectF cableBounds() const { return zvCableBounds(start_, end_, drawEndCircles_); }

    // One cable in a colour (the stripe colour is not drawn).
    void drawCableFrom(QPainter& p, QPointF from, QPointF to, const QColor& cableColor, const QColor& stripeColor);

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;

private:
    QPainterPath cablePath_;
    QColor color_;
    bool drawEndCircles_ = false;
    QPointF start_, end_;
};

} // namespace ostrel_views
