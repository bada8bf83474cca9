// ZVModuleRoutingView: the background under a stack's routing boxes. It paints the background and
// follows a cable drag from the socket it started on to the socket under the pointer, asking its
// host (the routing controller) for the target and for the dragged cable, and makes the connection
// at both ends on release. ZCRoutingHost is the face of the routing controller that the boxes, the
// sockets and this view use.
//
// Threads: main thread only.
#pragma once

#include "views/boxes/ZVBox.h"

#include <QColor>
#include <QPointF>
#include <QRectF>

#include <cstdint>

namespace ostrel_views {
class ZMPortRef;
}

namespace ostrel_oc_ctl {

class ZCModRoutingCtlr;
class ZVPortView;

class ZCRoutingHost {
public:
    virtual ~ZCRoutingHost() = default;
    virtual ZVPortView* portViewForRef(const ostrel_views::ZMPortRef* ref) = 0;
    // The socket that would take a cable of that type and mode whose end is at the window point.
    virtual ZVPortView* portViewForCableEndPoint(QPointF windowPoint, uint32_t type, uint32_t mode) = 0;
    // Points in the routing area's (y-up) coordinates.
    virtual void updateNewCable(QPointF start, QPointF end, const QColor& color, bool drawEndCircles) = 0;
    virtual void hideNewCable() = 0;
    virtual void setDrawAllCables(bool draw) = 0;
    virtual void deselectAllPortViewsExcept(ZVPortView* keep) = 0;
    virtual void indexPortViewsForModCtlr(ZCModRoutingCtlr* box) = 0;
    virtual void deindexPortViewsForModCtlr(ZCModRoutingCtlr* box) = 0;
};

class ZVModuleRoutingView : public ostrel_views::ZVBox {
    Q_OBJECT

public:
    ZVModuleRoutingView(const QRectF& frame, QWidget* parent);
    ~ZVModuleRoutingView() override;
    void initialize() override;

    void setHost(ZCRoutingHost* host) { host_ = host; }
    ZCRoutingHost* host() const { return host_; }

    // Points in window coordinates (Qt's, of the top-level widget).
    void startCableDragAt(QPointF windowPoint, ZVPortView* source);
    void continueCableDragAt(QPointF windowPoint);
    void endCableDragAt(QPointF windowPoint);

    bool draggingANewCable() const { return dragging_; }
    ZVPortView* sourcePortView() const { return source_; }
    ZVPortView* targetPortView() const { return target_; }
    QPointF dragCableStart() const { return start_; }
    QPointF dragCableEnd() const { return end_; }
    // Redisplays this view and the cables over it.
    void redisplayWithCables();

    void mouseDown(const ostrel_views::ZVMouseEvent& event) override;

protected:
    void drawRect(QPainter& painter, const QRectF& dirty) override;

private:
    QPointF fromWindow(QPointF windowPoint) const;
    void scrollEndIntoView();

    ZCRoutingHost* host_ = nullptr;
    QPointF start_, end_;
    ZVPortView* source_ = nullptr;
    ZVPortView* target_ = nullptr;
    bool dragging_ = false;
};

} // namespace ostrel_oc_ctl
