/*
 * Follows one cable drag at a time between two sockets. The start records the source, each move
 * looks up the socket under the pointer, snaps the cable's end to it and has the host redraw the
 * cable, and the release connects both ends. Points come in as window coordinates and are kept in
 * this view's y-up ones. Source and target are held only while a drag lasts.
 */
#include "oc_ctl/windows/routing/ZVModuleRoutingView.h"

#include "oc_ctl/windows/routing/ZVPortView.h"
#include "views/ZVViewManager.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QScrollArea>

namespace ostrel_oc_ctl {

ZVModuleRoutingView::ZVModuleRoutingView(const QRectF& frame, QWidget* parent) : ZVBox(frame, parent)
{
    // Named with its class because a virtual call in a constructor does not reach a subclass's
    // version anyway.
    ZVModuleRoutingView::initialize();
}

ZVModuleRoutingView::~ZVModuleRoutingView() = default;

void ZVModuleRoutingView::initialize()
{
    ZVBox::initialize();
    setBackgroundColor(viewMgr().getColor(QStringLiteral("z3StackBg")));
    source_ = target_ = nullptr;
    dragging_ = false;
}

void ZVModuleRoutingView::drawRect(QPainter& p, const QRectF& dirty) { p.fillRect(dirty, backgroundColor()); }

void ZVModuleRoutingView::redisplayWithCables()
{
    if (host_) host_->setDrawAllCables(true);
    update();
}

void ZVModuleRoutingView::mouseDown(const ostrel_views::ZVMouseEvent& /*event*/)
{
    if (host_) host_->deselectAllPortViewsExcept(nullptr);
}

QPointF ZVModuleRoutingView::fromWindow(QPointF windowPoint) const
{
    // toPoint rounds to whole pixels, so a stored end can lie up to half a pixel from the given
    // point on each axis.
    return pointFromQt(QPointF(mapFrom(window(), windowPoint.toPoint())));
}

void ZVModuleRoutingView::startCableDragAt(QPointF windowPoint, ZVPortView* source)
{
    start_ = end_ = fromWindow(windowPoint);
    source_ = source;
    target_ = nullptr;
    dragging_ = true;
}

void ZVModuleRoutingView::continueCableDragAt(QPointF windowPoint)
{
    if (!dragging_) return;
    end_ = fromWindow(windowPoint);
    // Cleared on each move, so a cable pulled off a socket lets go of it and follows the pointer
    // again.
    target_ = nullptr;
    if (source_ && host_) {
        target_ = host_->portViewForCableEndPoint(windowPoint, source_->portType(), source_->portMode());
        // Never onto the box the cable started from.
        if (target_ && target_->portOwner() == source_->portOwner()) target_ = nullptr;
        if (target_) end_ = fromWindow(target_->toWindow(target_->cablePoint()));
    }
    scrollEndIntoView();
    if (host_ && source_) {
        QColor colour = ostrel_views::ZVViewManager::colorForPortType(int32_t(source_->portType()));
        colour.setAlphaF(1.0f);
        host_->updateNewCable(start_, end_, colour, target_ != nullptr);
    }
}

void ZVModuleRoutingView::scrollEndIntoView()
{
    // The routing area sits in a scroll area's document: a 5-point square at the cable's end is
    // kept visible, so a drag towards the edge brings the boxes beyond it in.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(w);
        // The climb goes on to the first scroll area that has a content widget; without one,
        // nothing scrolls.
        if (!area || !area->widget()) continue;
        const QPointF qt = pointToQt(end_);
        const QPoint inDoc = mapTo(area->widget(), qt.toPoint());
        area->ensureVisible(inDoc.x(), inDoc.y(), 5, 5);
        return;
    }
}

void ZVModuleRoutingView::endCableDragAt(QPointF windowPoint)
{
    // Cleared before the host is called, so from here on a layout may delete the dragged cable.
    dragging_ = false;
    if (host_) {
        host_->hideNewCable();
        host_->setDrawAllCables(true);
    }
    if (source_ && host_) {
        // Looked up afresh from the release point, as target_ only reflects the last move.
        ZVPortView* target = host_->portViewForCableEndPoint(windowPoint, source_->portType(), source_->portMode());
        if (target && target->portOwner() != source_->portOwner()) {
            end_ = fromWindow(target->toWindow(target->cablePoint()));
            // Both ends hold the cable at once; only the side that records it tells its module.
            source_->connectToPort(target->portRefValue(), true);
            target->connectToPort(source_->portRefValue(), true);
            update();
        }
    }
    source_ = target_ = nullptr;
}

} // namespace ostrel_oc_ctl
