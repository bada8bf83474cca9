// ZVCableView: lies over a whole routing area and draws every connection its sockets list, found
// through its delegate (`allPortViews`, `portViewForPortRef`): coloured by the port type, with the
// port's icon at each end that is on screen, a white halo and end circles when either socket is
// selected. It keeps no cables of its own: every paint walks the sockets again. It never takes the
// mouse; clicks go to the boxes and sockets under it.
//
// A connection between two module ports is drawn once, from the port of mode 1; one to a patchbay
// port from the module port. A socket scrolled out of its box (no superview three levels up) is
// met at (its cableFrameOffsetX, its box's headerCenterY).
#pragma once

#include "views/ZVView.h"
#include "views/routing/ZVCableDrawing.h"

namespace ostrel_views {

class ZVPortSocket;

class ZVCableView : public ZVView {
    Q_OBJECT

public:
    explicit ZVCableView(QWidget* parent = nullptr);
    ZVCableView(const QRectF& frame, QWidget* parent);

    void initialize() override;
    bool isOpaque() const override { return false; }
    bool acceptsFirstResponder() const override { return false; }

    // Which port types get cables (plain stores: the caller repaints).
    void setDrawClockCables(bool on) { drawClock_ = on; }
    void setDrawCvCables(bool on) { drawCv_ = on; }
    void setDrawMidiCables(bool on) { drawMidi_ = on; }
    void setDrawAudioCables(bool on) { drawAudio_ = on; }
    bool drawsCablesOfType(uint32_t portType) const;
    void setColor(const QColor& color) { color_ = color; }

    // Whether a socket is on screen: it has a superview three levels up (the box it sits in is
    // inside the routing area's document).
    static bool socketOnScreen(ZVPortSocket& socket);
    // The point a cable meets a socket at, in this view's coordinates.
    QPointF cableEnd(ZVPortSocket& socket) const;

    // Every connection, and the cable between two sockets, into a painter in this view's y-up
    // coordinates. Cables that cannot reach `area` (when given) are passed over: what they would
    // draw falls outside the repaint anyway.
    void drawAllCables(QPainter& p, const QRectF& area = QRectF());
    void drawCableFrom(QPainter& p, ZVPortSocket& from, ZVPortSocket& to, const QRectF& area = QRectF());
    // One cable between two points; the stripe colour is not drawn. Virtual so that a routing view
    // can draw its cables its own way.
    virtual void drawCableFrom(QPainter& p, QPointF from, QPointF to, const QColor& cableColor,
                               const QColor& stripeColor, bool selected);

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;

private:
    QPainterPath cablePath_;
    QColor color_;
    bool drawClock_ = true, drawCv_ = true, drawMidi_ = true, drawAudio_ = true;
};

} // namespace ostrel_views
