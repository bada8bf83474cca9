/*
 * Draws a port socket and turns mouse presses on it into cable drags, moves and connection
 * requests. Orientation, port mode and bounds decide which end is rounded, and the outline, the
 * icon position and the cable band follow that choice. User requests go out through the delegate,
 * while the list of held references is refilled through setObjectValueIndexForTag, so what is
 * shown follows the module's report. Cables belong to the owner, which is told to redraw whenever
 * the list or the socket's position changes. The owner and the delegate may be null and are tested
 * before use.
 */
#include "oc_ctl/windows/routing/ZVPortView.h"

#include "views/ZVMenu.h"
#include "views/ZVMenuItem.h"
#include "views/ZVViewDelegate.h"
#include "views/ZVViewManager.h"
#include "views/menu/ZVMenuPopper.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace ostrel_oc_ctl {

using ostrel_views::ZMPortRef;
using ostrel_views::ZVMouseEvent;

ZVPortView::ZVPortView(const QRectF& frame, QWidget* parent) : ZVView(frame, parent)
{
    ZVPortView::initialize();
    // A square frame counts as vertical: 40 by 40 gives 2, 41 by 40 gives 1. This comes before
    // recalcViewScalars(), which reads the orientation.
    setOrientation(frame.width() > frame.height() ? 1 : 2);
    recalcViewScalars();
    // The menu starts empty; rebuildDisconnectMenu() fills it from the connection list on a press.
    setContextualMenu(std::make_shared<ostrel_views::ZVMenu>());
}

ZVPortView::~ZVPortView() = default;

void ZVPortView::initialize()
{
    ZVView::initialize();
    setBackgroundColor(viewMgr().getColor(QStringLiteral("Gray6Clr")));
    portName_.clear();
    longName_.clear();
    portRef_ = ZMPortRefValue();
    portRefArray_.clear();
    selected_ = false;
    dragging_ = 0;
}

void ZVPortView::setFrame(const QRectF& frame)
{
    ZVView::setFrame(frame);
    setOrientation(frame.width() > frame.height() ? 1 : 2);
    recalcViewScalars();
}

// The port mode decides which end is rounded, so a new reference needs a new outline as well as a
// repaint.
void ZVPortView::setPortRef(const ZMPortRefValue& ref)
{
    portRef_ = ref;
    recalcViewScalars();
    update();
}

void ZVPortView::setPortName(const QString& name)
{
    portName_ = name;
    update();
}

// The owner is told on each call, even when the value has not changed.
void ZVPortView::setSelected(bool selected)
{
    selected_ = selected;
    update();
    if (owner_) owner_->portViewWasSelected(this, selected);
}

// ---- outline and drawing ----

void ZVPortView::recalcViewScalars()
{
    const double w = bounds().width(), h = bounds().height();
    QPainterPath path;
    const bool input = portRef_.portMode() != 1;
    // Inputs are rounded at x = 0 and outputs at x = w. A 60 by 20 input has r = 10: its arc runs
    // from (10, 20) through (0, 10) to (10, 0). In the vertical case the rounded end is at y = h
    // for an input and y = 0 for an output, which is where pointInCableBox() looks.
    if (orientation() != 2) {
        const double r = h / 2;
        if (input) {
            path.moveTo(w, h);
            path.lineTo(r, h);
            path.arcTo(QRectF(0, 0, 2 * r, h), 270, -180);
            path.lineTo(w, 0);
        } else {
            path.moveTo(0, 0);
            path.lineTo(w - r, 0);
            path.arcTo(QRectF(w - 2 * r, 0, 2 * r, h), 90, -180);
            path.lineTo(0, h);
        }
    } else {
        // The rounded end is a half circle across the tab's width.
        const double r = std::min(w / 2, h / 2);
        if (input) {
            path.moveTo(0, 0);
            path.lineTo(0, h - r);
            path.arcTo(QRectF(0, h - 2 * r, w, 2 * r), 180, 180);
            path.lineTo(w, 0);
        } else {
            path.moveTo(w, h);
            path.lineTo(w, r);
            path.arcTo(QRectF(0, 0, w, 2 * r), 0, 180);
            path.lineTo(0, h);
        }
    }
    path.closeSubpath();
    outline_ = path;
}

void ZVPortView::drawRect(QPainter& p, const QRectF& /*dirty*/)
{
    const double w = bounds().width(), h = bounds().height();
    ostrel_views::ZVViewManager& vm = viewMgr();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillPath(outline_, backgroundColor());
    p.setPen(QPen(vm.getColor(QStringLiteral("Gray2Clr")), selected_ ? 2.0 : 1.0));
    p.drawPath(outline_);
    const ostrel_views::ZVFontAttrs& attrs = vm.getFontAttrs(QStringLiteral("SuperExt"));
    const bool output = portRef_.portMode() == 1;
    QPointF iconAt;
    if (orientation() != 2) {
        drawText(p, portName_, output ? QPointF(4, 4) : QPointF(19, 4), attrs.font, attrs.color);
        iconAt = output ? QPointF(w - 16, 3) : QPointF(3, 3);
    } else {
        // The name runs along the tab, read from bottom to top, kept clear of the icon's end.
        p.save();
        // After the shift and the quarter turn, a point (tx, ty) lands at (w - ty, tx), so text x
        // runs along the height of the tab.
        p.translate(w, 0);
        p.rotate(90);
        const double textX = output ? 25 : 4;
        // The strip leaves 25 points free at the icon's end and 4 at the other: with h = 60 it
        // covers 25 to 56 for an output and 4 to 35 for an input. The lower bound of 0 keeps a tab
        // shorter than 29 from giving a negative width.
        p.fillRect(QRectF(textX, 2, std::max(0.0, h - 29), w - 4), backgroundColor());
        drawText(p, portName_, QPointF(textX, 4), attrs.font, attrs.color);
        p.restore();
        // Set after restore(), because the icon is placed in the unrotated coordinates. The 16 is
        // the 13-point dot plus a 3-point margin.
        iconAt = output ? QPointF(3, 3) : QPointF(3, h - 16);
    }
    if (const QImage* icon = vm.iconForCableType(int32_t(portRef_.portType()), devicePixelRatioF())) {
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        drawImageAt(p, *icon, iconAt);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(ostrel_views::ZVViewManager::colorForPortType(int32_t(portRef_.portType())));
        p.drawEllipse(QRectF(iconAt, QSizeF(13, 13)));
    }
}

// ---- geometry ----

QPointF ZVPortView::cablePoint() const
{
    return ostrel_views::zvSocketCablePoint(bounds().size(), orientation(), portRef_.portMode());
}

float ZVPortView::cableFrameOffsetX() const
{
    return ostrel_views::zvSocketCableFrameOffsetX(float(frame().x()), bounds().size(), orientation(),
                                                   portRef_.portMode());
}

// Tests one axis only, so a point beyond the socket can pass; cablePointConnectable() adds the
// bounds check. With w = 60 an output's band is x above 43 and an input's is x below 17.
bool ZVPortView::pointInCableBox(QPointF pt) const
{
    const double w = bounds().width(), h = bounds().height();
    const bool output = portRef_.portMode() == 1;
    if (orientation() != 2) return output ? pt.x() > w - kCableBand : pt.x() < kCableBand;
    return output ? pt.y() < kCableBand : pt.y() > h - kCableBand;
}

bool ZVPortView::cablePointConnectable(QPointF windowPoint, uint32_t type, uint32_t mode) const
{
    // A cable joins two ports of equal type and different mode, so two outputs or two inputs are
    // turned down before any geometry is done.
    if (portRef_.portType() != type || portRef_.portMode() == mode) return false;
    const QPointF local = fromWindow(windowPoint);
    return bounds().contains(local) && pointInCableBox(local);
}

QPointF ZVPortView::toWindow(QPointF local) const
{
    // The point is rounded to a whole pixel here, so a trip through toWindow() and fromWindow()
    // can lose fractions.
    return QPointF(mapTo(window(), pointToQt(local).toPoint()));
}

QPointF ZVPortView::fromWindow(QPointF windowPoint) const
{
    const QPoint qt = mapFrom(window(), windowPoint.toPoint());
    return pointFromQt(QPointF(qt));
}

// ---- what the binding reports ----

void ZVPortView::setObjectValueIndexForTag(const QVariant& value, int32_t index, int32_t tag)
{
    if (tag != this->tag() || index < 0) return;
    const ZMPortRef* ref = ostrel_views::zvPortRefIn(value);
    const ZMPortRef* held = ostrel_views::zvPortRefIn(portRefArray_.objectAtIndex(index));
    const auto* refValue = dynamic_cast<const ZMPortRefValue*>(ref);
    // An equal reference leaves the slot as it is. A value without a ZMPortRefValue is stored as
    // well, which is how a report can empty a slot.
    if (!(refValue && refValue->isEqual(held))) portRefArray_.setObject(value, index);
    update();
    redrawCables();
}

void ZVPortView::clearObjectValuesForTag(int32_t tag)
{
    if (tag != this->tag()) return;
    portRefArray_.clear();
    update();
    redrawCables();
}

void ZVPortView::redrawCables()
{
    if (owner_) owner_->redrawForPortDrag(this);
}

// ---- connections ----

bool ZVPortView::connectedToPort(const ZMPortRef* ref) const
{
    // A null pointer, or a reference of another class, counts as not connected.
    const auto* value = dynamic_cast<const ZMPortRefValue*>(ref);
    if (!value) return false;
    for (int32_t i = 0; i < portRefArray_.size(); ++i)
        if (value->isEqual(ostrel_views::zvPortRefIn(portRefArray_.objectAtIndex(i)))) return true;
    return false;
}

void ZVPortView::connectToPort(const ZMPortRefValue& ref, bool notify)
{
    if (connectedToPort(&ref)) return;
    // Starts one past the last entry, so a full list is extended. With A, empty, B the loop picks
    // slot 1; with A, B the slot stays 2.
    int32_t slot = portRefArray_.size();
    for (int32_t i = 0; i < portRefArray_.size(); ++i) {
        const ZMPortRef* held = ostrel_views::zvPortRefIn(portRefArray_.objectAtIndex(i));
        if (!held || held->isNullPortRef()) {
            slot = i;
            break;
        }
    }
    const QVariant entry = ostrel_views::zvPortRefEntry(std::make_shared<const ZMPortRefValue>(ref));
    // Without notify the list is changed here directly and neither the delegate nor the owner
    // hears of it.
    if (!notify) {
        portRefArray_.setObject(entry, slot);
        update();
        return;
    }
    // A cable between two modules is one parameter entry, kept by the output's module; the
    // patchbay keeps no parameters, so the module side records a cable to it.
    const bool sends = delegate() && (portRef_.portMode() == 1 || ref.isPatchbayPort());
    if (sends) delegate()->viewChangedObjectValue(tag(), slot, entry, 1, 0);
    // The module may refuse (every slot taken, a module of another stack): the socket shows what
    // the module answers, never what was only asked for, so a refused cable is never drawn and
    // the cables already held stay drawn while the answer comes.
    if (owner_) owner_->refreshPortRefs(this, sends ? &ref : nullptr);
}

void ZVPortView::forgetConnections()
{
    portRefArray_.clear();
    update();
    redrawCables();
}

void ZVPortView::removeConnectionTo(const ZVPortView* other)
{
    if (!other) return;
    for (int32_t i = 0; i < portRefArray_.size(); ++i)
        if (other->portRef_.isEqual(ostrel_views::zvPortRefIn(portRefArray_.objectAtIndex(i))))
            portRefArray_.setObject(QVariant(), i);
    update();
    redrawCables();
}

// Removes this socket from the lists of the sockets it is connected to; nothing is sent to the
// delegate. It finds them through its own list, so it must run before forgetConnections() empties
// that.
void ZVPortView::clearConnectionsToUs()
{
    for (int32_t i = 0; i < portRefArray_.size(); ++i) {
        const ZMPortRef* held = ostrel_views::zvPortRefIn(portRefArray_.objectAtIndex(i));
        if (!held || held->isNullPortRef()) continue;
        ZVPortView* other = owner_ ? owner_->portViewForRef(held) : nullptr;
        if (other) {
            other->removeConnectionTo(this);
        } else if (const auto* v = dynamic_cast<const ZMPortRefValue*>(held)) {
            error("ZVPortView Can't find portView for old port ref: %d.%d.%d.%d\n", int(v->portType()),
                  int(v->portMode()), int(v->portId()), int(v->moduleId()));
        }
    }
}

// ---- the contextual menu ----

void ZVPortView::rebuildDisconnectMenu()
{
    const std::shared_ptr<ostrel_views::ZVMenu>& menu = contextualMenu();
    if (!menu) return;
    menu->removeAllItems();
    for (int32_t i = 0; i < portRefArray_.size(); ++i) {
        const QVariant entry = portRefArray_.objectAtIndex(i);
        const ZMPortRef* held = ostrel_views::zvPortRefIn(entry);
        if (!held || held->isNullPortRef()) continue;
        ZVPortView* other = owner_ ? owner_->portViewForRef(held) : nullptr;
        if (!other) {
            // The module holds a port this view does not show (a module of another stack): the
            // entry stays, it only gets no item. Said once, not on every opening.
            if (!menuWarned_) warn("ZVPortView.showContextualMenuAt:, no portView for portRef!\n");
            menuWarned_ = true;
            continue;
        }
        // The tag is the slot index, so empty slots leave gaps: A, empty, B gives tags 0 and 2. An
        // index is never negative and so cannot clash with kDisconnectAllTag.
        ostrel_views::ZVMenuItem* item = menu->addItemWithTitle(QStringLiteral("Disconnect ") + other->longName(), i);
        item->setObjectValue(entry);
    }
    menu->addItemWithTitle(QStringLiteral("Disconnect All"), kDisconnectAllTag);
}

// The index is passed as 0 whatever slot the entry came from; the entry itself tells which
// connection is meant.
void ZVPortView::sendRemoval(const QVariant& entry)
{
    if (delegate()) delegate()->viewChangedObjectValue(tag(), 0, entry, 2, 0);
}

void ZVPortView::menuItem(const ostrel_views::ZVMenuChoice& item)
{
    setCtxMenuOpen(false);
    if (item.tag == kDisconnectAllTag) {
        // Every entry, empty ones too: the binding asks the module to drop each; the list itself
        // changes only when the module reports back.
        const int32_t n = portRefArray_.size();
        for (int32_t i = 0; i < n; ++i) sendRemoval(portRefArray_.objectAtIndex(i));
        return;
    }
    QVariant entry = item.objectValue;
    // The entry stored in the item comes first, since the list may have changed while the menu was
    // open. The slot named by the tag is the fallback.
    if (!ostrel_views::zvPortRefIn(entry)) entry = portRefArray_.objectAtIndex(item.tag);
    sendRemoval(entry);
}

// ---- the mouse ----

void ZVPortView::mouseDown(const ZVMouseEvent& event)
{
    pressPoint_ = event.location;
    pressOrigin_ = frame().topLeft();
    if (isContextualMenuEvent(event)) {
        rebuildDisconnectMenu();
        ZVView::mouseDown(event);
        return;
    }
    if (pointInCableBox(event.location)) {
        dragging_ = 0;
        setSelected(!selected_);
        // The cable starts at the socket's fixed cable point, not where the press fell in the
        // band.
        if (owner_) owner_->startCableDragAt(toWindow(cablePoint()), this);
    } else {
        dragging_ = 1;
        trackMouse(event);
    }
}

void ZVPortView::rightMouseDown(const ZVMouseEvent& event)
{
    rebuildDisconnectMenu();
    ZVView::rightMouseDown(event);
}

void ZVPortView::mouseDragged(const ZVMouseEvent& event)
{
    if (isContextualMenuEvent(event)) {
        ZVView::mouseDragged(event);
        return;
    }
    if (dragging_ == 0) {
        if (owner_) owner_->continueCableDragAt(toWindow(event.location));
    } else {
        trackMouse(event);
    }
}

void ZVPortView::mouseUp(const ZVMouseEvent& event)
{
    // Must come before dragging_ is reset: 0 also stands for a cable drag, so after a move the
    // release would otherwise end a cable drag that never began.
    if (!isContextualMenuEvent(event) && dragging_ == 0 && owner_) owner_->endCableDragAt(toWindow(event.location));
    dragging_ = 0;
    ZVView::mouseUp(event);
}

void ZVPortView::trackMouse(const ZVMouseEvent& event)
{
    if (dragging_ != 1) return;
    // The event's point is in the socket's own coordinates, which move with it: the travel is
    // measured from where the press fell on the socket.
    const QPointF travel = event.location - pressPoint_;
    // With the socket at x = 5 and a press at local x = 30, a drag event at 34 moves it to 9. The
    // pointer then reads 30 again, so the travel does not add up twice.
    QPointF origin = frame().topLeft() + travel;
    const auto* parent = dynamic_cast<const ostrel_views::ZVView*>(parentWidget());
    const QSizeF room = parent ? parent->bounds().size() : (parentWidget() ? QSizeF(parentWidget()->size()) : QSizeF());
    // In a parent 100 wide, a socket 60 wide stays between 0 and 40. The inner maximum keeps the
    // upper limit from falling below 0, which std::clamp does not allow, when the socket is larger
    // than its parent or there is no parent.
    origin.setX(std::clamp(origin.x(), 0.0, std::max(0.0, room.width() - bounds().width())));
    origin.setY(std::clamp(origin.y(), 0.0, std::max(0.0, room.height() - bounds().height())));
    setFrameOrigin(origin);
    update();
    redrawCables();
}

} // namespace ostrel_oc_ctl
