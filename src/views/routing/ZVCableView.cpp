/*
 * Paints patch cables as a see-through layer over the routing area. drawRect hands the repaint
 * area to drawAllCables, which walks the delegate's sockets and decides for each listed target
 * whether this end draws the connection. The socket form of drawCableFrom turns both sockets into
 * points through cableEnd and skips what misses the area, then the virtual point form strokes the
 * curve. State kept between paints is limited to the type filters, a colour and a scratch path, so
 * a changed connection shows only after a repaint.
 */
#include "views/routing/ZVCableView.h"

#include "views/routing/ZVPortSocket.h"

#include <QPainter>

namespace ostrel_views {

// The call is qualified because a virtual call made here could not reach a subclass's override
// anyway; a subclass has to run its own set-up.
ZVCableView::ZVCableView(QWidget* parent) : ZVView(parent) { ZVCableView::initialize(); }

ZVCableView::ZVCableView(const QRectF& frame, QWidget* parent) : ZVView(frame, parent) { ZVCableView::initialize(); }

void ZVCableView::initialize()
{
    ZVView::initialize();
    setDrawBorder(false);
    setViewStyle(0);
    setFocusPolicy(Qt::NoFocus);
    // Transparent to the mouse: every press, move and release reaches the widget under it.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    // Calling initialize again puts the colour back to white and switches all four filters on,
    // whatever the setters stored before.
    color_ = QColor(Qt::white);
    drawClock_ = drawCv_ = drawMidi_ = drawAudio_ = true;
}

bool ZVCableView::drawsCablesOfType(uint32_t portType) const
{
    switch (portType) {
    case kZVPortControl: return drawCv_;
    case kZVPortMidi: return drawMidi_;
    case kZVPortAudio: return drawAudio_;
    case kZVPortClock: return drawClock_;
    // A port type without a filter of its own is drawn and cannot be switched off.
    default: return true;
    }
}

bool ZVCableView::socketOnScreen(ZVPortSocket& socket)
{
    const QWidget* w = socket.socketView();
    // The climb stops early at a missing parent, so a null socketView or a box taken out of the
    // document both count as off screen.
    for (int level = 0; level < 3 && w; ++level) w = w->parentWidget();
    return w != nullptr;
}

QPointF ZVCableView::cableEnd(ZVPortSocket& socket) const
{
    if (!socketOnScreen(socket)) {
        const ZVPortSocketOwner* owner = socket.socketOwner();
        return QPointF(socket.cableFrameOffsetX(), owner ? owner->headerCenterY() : 0.0f);
    }
    ZVView* view = socket.socketView();
    // Qt's mapping counts y downwards, so the point is flipped to Qt's system in the socket,
    // mapped, and flipped back in this view.
    const QPointF inSocket = view->pointToQt(socket.cablePoint());
    const QWidget* top = window();
    // mapTo and mapFrom need a common ancestor. Within one window that is the window itself;
    // sockets in another window go through global coordinates.
    const QPointF inThis = view->window() == top ? mapFrom(top, view->mapTo(top, inSocket))
                                                 : mapFromGlobal(view->mapToGlobal(inSocket));
    return pointFromQt(inThis);
}

void ZVCableView::drawRect(QPainter& p, const QRectF& dirty)
{
    debug("ZVCableView drawRect, bounds: %f %f %f %f, superview: %p\n", bounds().x(), bounds().y(), bounds().width(),
          bounds().height(), static_cast<const void*>(parentWidget()));
    drawAllCables(p, dirty);
}

void ZVCableView::drawAllCables(QPainter& p, const QRectF& area)
{
    ZVViewDelegate* d = delegate();
    if (!d) return;
    for (ZVPortSocket* from : d->allPortViews()) {
        if (!from) continue;
        const ZMPortRef* ref = from->portRef();
        if (!ref || !drawsCablesOfType(ref->portType())) continue;
        const ZMArrayList* list = from->portRefArray();
        if (!list) continue;
        // Say module 5 (mode 1) and module 7 (mode 0) list each other: the walk draws at 5 and
        // skips at 7, because target 5 is no patchbay port. Without this test the cable would be
        // stroked twice.
        const bool fromModuleMode1 = ref->portMode() == 1 && !ref->isPatchbayPort();
        for (int32_t i = 0; i < list->size(); ++i) {
            const ZMPortRef* target = zvPortRefIn(list->objectAtIndex(i));
            // Must come before the patchbay test: the null id -999 is negative and would pass
            // there as a patchbay port.
            if (!target || target->isNullPortRef()) continue;
            if (!fromModuleMode1 && !target->isPatchbayPort()) continue;
            ZVPortSocket* to = d->portViewForPortRef(target);
            if (!to) {
                error("ZVModuleRoutingView: can't find target port, type: %d mode: %d modId: %d\n",
                      int(target->portType()), int(target->portMode()), int(target->moduleId()));
                continue;
            }
            drawCableFrom(p, *from, *to, area);
        }
    }
}

// Colour and icon follow the port type of `from`. The test against the area asks for the bounds
// with circles, a margin of 11 instead of 3, so the icons of an unselected cable are counted too.
// A null area switches the test off.
void ZVCableView::drawCableFrom(QPainter& p, ZVPortSocket& from, ZVPortSocket& to, const QRectF& area)
{
    if (!from.portRef()) return;
    const bool fromOn = socketOnScreen(from), toOn = socketOnScreen(to);
    if (!fromOn && !toOn) return;
    const QPointF a = cableEnd(from), b = cableEnd(to);
    // While a connection is dragged only strips of the area repaint; the icons reach 7 points
    // beyond an end, the circles 10.
    if (!area.isNull() && !zvCableBounds(a, b, true).intersects(area)) return;
    const uint32_t type = from.portRef()->portType();
    QColor colour = ZVViewManager::colorForPortType(int32_t(type));
    colour.setAlphaF(1.0f);
    drawCableFrom(p, a, b, colour, colour, from.selected() || to.selected());
    // Drawn after the curve so that the icons cover its ends. An end at a box header, standing in
    // for a scrolled-away socket, gets none.
    if (const QImage* icon = viewMgr().iconForCableType(int32_t(type), devicePixelRatioF())) {
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (fromOn) drawImageAt(p, *icon, QPointF(a.x() - 7, a.y() - 7));
        if (toOn) drawImageAt(p, *icon, QPointF(b.x() - 7, b.y() - 7));
    }
}

void ZVCableView::drawCableFrom(QPainter& p, QPointF from, QPointF to, const QColor& cableColor, const QColor&,
                                bool selected)
{
    zvDrawCable(p, cablePath_, from, to, ZVCableLook{cableColor, selected, selected});
}

} // namespace ostrel_views
