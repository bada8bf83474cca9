/*
 * Turns a strip dragged over the mixer row into a move request for the delegate. Qt's drag events
 * enter at event() and go through the kit's routing helpers to the dragging handlers. While a
 * strip hovers, the delegate is asked for the landing rectangle and leaves the insert offset in
 * this view; the drop reads that offset back, so it depends on the last hover. The drag type set
 * on entry decides whether later hovers are answered.
 */
#include "oc_ctl/editors/mixer/ZVMixChannelScrollView.h"

#include "views/ZCGlobals.h"
#include "views/ZVViewManager.h"
#include "views/decor/ZVOverlay.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

#include <cstring>

namespace ostrel_oc_ctl {

ZVMixChannelScrollView::ZVMixChannelScrollView(QWidget* parent) : QScrollArea(parent)
{
    // No horizontal bar until awakeFromNib switches it to as-needed.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The scroll view itself takes the drags (not its viewport), so their points are its own.
    setAcceptDrops(true);
    viewport()->setAcceptDrops(false);
}

ZVMixChannelScrollView::~ZVMixChannelScrollView() { delegate_ = nullptr; }

void ZVMixChannelScrollView::awakeFromNib()
{
    setFrameShape(QFrame::Box);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The strips are as tall as the row; a window too short for them scrolls them.
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

QRectF ZVMixChannelScrollView::contentDragRect() const
{
    // For a viewport of 400 by 200 this is (1, 1, 399, 200). showDragTargetRect takes exactly this
    // rectangle as "no gap to mark".
    const QSize content = viewport()->size();
    return QRectF(1, 1, content.width() - 1, content.height());
}

bool ZVMixChannelScrollView::dragOverlayShown() const { return dragOverlay_ && dragOverlay_->isVisible(); }

QByteArray ZVMixChannelScrollView::stripRefData(uint32_t groupId, uint32_t index)
{
    QByteArray data(kStripRefSize, '\0');
    // Group id at byte 0, index at byte 4; readStripRef has to use the same offsets.
    std::memcpy(data.data(), &groupId, 4);
    std::memcpy(data.data() + 4, &index, 4);
    return data;
}

std::optional<ZVMixChannelScrollView::StripRef> ZVMixChannelScrollView::readStripRef(const QByteArray& data)
{
    // Any program may offer the type: data of another size is not a strip's.
    if (data.size() != kStripRefSize) return std::nullopt;
    StripRef ref;
    std::memcpy(&ref.groupId, data.constData(), 4);
    std::memcpy(&ref.index, data.constData() + 4, 4);
    return ref;
}

QRectF ZVMixChannelScrollView::documentToOwn(const QRectF& rect) const
{
    QWidget* doc = widget();
    if (!doc) return rect;
    // Flip to y-down, map, flip back. In a document 300 high, a rectangle at y 10 and 50 high has
    // its top at 300 - 10 - 50 = 240; if that maps to 240 in a view 320 high, the result is y 320
    // - 240 - 50 = 30.
    const QPointF topLeft(rect.x(), doc->height() - rect.y() - rect.height());
    const QPointF own = QPointF(doc->mapTo(this, topLeft.toPoint()));
    return QRectF(own.x(), height() - own.y() - rect.height(), rect.width(), rect.height());
}

void ZVMixChannelScrollView::showDragTargetRect(const QRectF& rect)
{
    ostrel_views::ZVViewManager::instance().debug("ZVMixChannelScrollView, showDragTargetRect: %f %f %f %f\n",
                                                   rect.x(), rect.y(), rect.width(), rect.height());
    if (dragType_ == kNoDrag) return;
    if (rect == contentDragRect()) return;
    ostrel_views::ZVOverlay::showOver(this, dragOverlay_, documentToOwn(rect), QString());
}

void ZVMixChannelScrollView::hideDragOverlay()
{
    if (dragOverlay_) dragOverlay_->hide();
}

QRectF ZVMixChannelScrollView::targetRectFor(const ostrel_views::ZVDraggingInfo& info)
{
    // Without a delegate or a document a 1 by 1 rectangle stands in, and the insert offset stays
    // as it was.
    if (!delegate_ || !widget()) return QRectF(0, 0, 1, 1);
    // Document coordinates, y measured from the document's bottom.
    const QPointF inDoc = widget()->mapFromGlobal(info.globalPosition);
    return delegate_->dragTargetRectForPoint(QPointF(inDoc.x(), widget()->height() - inDoc.y()), dragType_);
}

Qt::DropAction ZVMixChannelScrollView::draggingEntered(const ostrel_views::ZVDraggingInfo& info)
{
    const QString& type = ostrel_views::ZCGlobals::shared().groupRef;
    // An exit leaves this set, so it is decided anew on entry.
    dragType_ = ostrel_views::zvDragHasType(info.data, type) ? kGroupStripDrag : kNoDrag;
    if (dragType_ == kNoDrag) return Qt::IgnoreAction;
    dragRect_ = targetRectFor(info);
    showDragTargetRect(dragRect_);
    return Qt::CopyAction;
}

Qt::DropAction ZVMixChannelScrollView::draggingUpdated(const ostrel_views::ZVDraggingInfo& info)
{
    if (dragType_ == kNoDrag) return Qt::IgnoreAction;
    const QRectF rect = targetRectFor(info);
    if (rect != dragRect_) {
        dragRect_ = rect;
        // Hide first: showDragTargetRect may return without drawing, which would leave the marker
        // over the old gap.
        hideDragTargetRect();
        showDragTargetRect(rect);
    }
    return Qt::CopyAction;
}

void ZVMixChannelScrollView::draggingExited() { hideDragTargetRect(); }

bool ZVMixChannelScrollView::prepareForDragOperation(const ostrel_views::ZVDraggingInfo& /*info*/) { return true; }

bool ZVMixChannelScrollView::performDragOperation(const ostrel_views::ZVDraggingInfo& info)
{
    // The marker goes before the checks, so that a refused drop does not leave it up either.
    hideDragTargetRect();
    const QString& type = ostrel_views::ZCGlobals::shared().groupRef;
    if (!ostrel_views::zvDragHasType(info.data, type)) return false;
    const std::optional<StripRef> ref = readStripRef(ostrel_views::zvDragData(info.data, type));
    if (!ref) return false;
    if (delegate_) delegate_->moveGroupChannelFrom(int32_t(ref->index), itemInsertOffset_, ref->groupId);
    return true;
}

bool ZVMixChannelScrollView::event(QEvent* event)
{
    // QAbstractScrollArea passes over drag events sent to itself, as it expects them at its
    // viewport. They are dispatched here by hand, or the handlers below would not run.
    switch (event->type()) {
    case QEvent::DragEnter: dragEnterEvent(static_cast<QDragEnterEvent*>(event)); return true;
    case QEvent::DragMove: dragMoveEvent(static_cast<QDragMoveEvent*>(event)); return true;
    case QEvent::DragLeave: dragLeaveEvent(static_cast<QDragLeaveEvent*>(event)); return true;
    case QEvent::Drop: dropEvent(static_cast<QDropEvent*>(event)); return true;
    default: return QScrollArea::event(event);
    }
}

void ZVMixChannelScrollView::dragEnterEvent(QDragEnterEvent* event) { ostrel_views::zvRouteDragEnter(*this, this, event); }

void ZVMixChannelScrollView::dragMoveEvent(QDragMoveEvent* event) { ostrel_views::zvRouteDragMove(*this, this, event); }

void ZVMixChannelScrollView::dragLeaveEvent(QDragLeaveEvent* event) { ostrel_views::zvRouteDragLeave(*this, event); }

void ZVMixChannelScrollView::dropEvent(QDropEvent* event) { ostrel_views::zvRouteDrop(*this, this, event); }

} // namespace ostrel_oc_ctl
