/*
 * Decides per drag whether a module panel loads the dropped item, refuses it or leaves it to an
 * enclosing drop target. draggingEntered makes the choice and stores it in dragType_, which the
 * later drag methods read instead of judging the drag afresh. A drag taken here shows the overlay
 * until it leaves or drops; one passed on has its later calls forwarded to passTarget(). The drop
 * resolves the path again through offeredPath and asks the delegate once more before loading.
 * Painting and mouse presses are reported to the same delegate.
 */
#include "views/boxes/ZVModuleBgView.h"

#include "views/ZCGlobals.h"
#include "views/decor/ZVOverlay.h"
#include "views/routing/ZVPortSocket.h"

#include <QDragEnterEvent>
#include <QMimeData>

#include <typeinfo>

namespace ostrel_views {

ZVModuleBgView::ZVModuleBgView(QWidget* parent) : ZVModuleBgBox(parent) { ZVModuleBgView::initialize(); }

ZVModuleBgView::ZVModuleBgView(const QRectF& frame, QWidget* parent) : ZVModuleBgBox(frame, parent)
{
    ZVModuleBgView::initialize();
}

void ZVModuleBgView::initialize()
{
    // The base part comes first, so that the drag state below is set on a box that already has its
    // colours.
    ZVModuleBgBox::initialize();
    dragType_ = kDragRefused;
    // The overlay is kept and only hidden, so a later initialize does not need a new one. On the
    // first run the pointer is still null.
    if (dragOverlay_) dragOverlay_->hide();
    // Qt delivers no drag events to a widget until it accepts drops.
    setAcceptDrops(true);
}

ZVDragDestination* ZVModuleBgView::passTarget() const
{
    if (passTarget_) return passTarget_;
    // The search starts at the parent, so the panel can never pass a drag to itself. It runs at
    // each call, so a panel moved to another parent finds its new target without being told.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* target = dynamic_cast<ZVDragDestination*>(w)) return target;
    return nullptr;
}

void ZVModuleBgView::showDragOverlayAt(const QRectF& rect, const QString& label)
{
    ZVOverlay::showOver(this, dragOverlay_, rect, label);
}

void ZVModuleBgView::hideDragOverlay()
{
    if (dragOverlay_) dragOverlay_->hide();
}

void ZVModuleBgView::showDragTargetRect(const QRectF& rect, const QString& label)
{
    debug("ZVModuleBgView, drag target rect: %f %f %f %f\n", rect.x(), rect.y(), rect.width(), rect.height());
    showDragOverlayAt(rect, label);
}

// A preset property wins over files: when both are present the files are not looked at. Only the
// first entry counts, so dragging a.mid and b.mid together offers a.mid alone. presetDrag is set
// even when the result is false.
bool ZVModuleBgView::offeredPath(const ZVDraggingInfo& info, QString* path, bool* presetDrag) const
{
    const ZCGlobals& g = ZCGlobals::shared();
    if (zvDragHasType(info.data, g.modulePreset)) {
        const QStringList paths = zvDragPropertyList(info.data, g.modulePreset);
        *presetDrag = true;
        *path = paths.isEmpty() ? QString() : paths.first();
        return !path->isEmpty();
    }
    *presetDrag = false;
    bool allLocal = true;
    const QStringList files = zvDraggedFiles(info.data, &allLocal);
    // One non-local entry rejects the whole file drag, even if the first file is local.
    if (!allLocal || files.isEmpty()) return false;
    *path = files.first();
    return true;
}

Qt::DropAction ZVModuleBgView::draggingEntered(const ZVDraggingInfo& info)
{
    const ZCGlobals& g = ZCGlobals::shared();
    // Start from refused, so that the early returns below cannot leave the previous drag's state
    // behind.
    dragType_ = kDragRefused;
    // A preset dragged out of a module's own well never lands on a module.
    if (zvDragHasType(info.data, g.dragWellModPreset)) return Qt::IgnoreAction;
    const bool presetType = zvDragHasType(info.data, g.modulePreset);
    bool allLocal = true;
    const bool fileType = !zvDraggedFiles(info.data, &allLocal).isEmpty();
    // A drag with a preset property is exempt, since its path comes from that property and not
    // from the URLs.
    if (!allLocal && !presetType) return Qt::IgnoreAction;
    if (!presetType && !fileType) return Qt::IgnoreAction;

    QString path;
    bool presetDrag = false;
    ZVViewDelegate* d = delegate();
    // With no delegate, or a preset property without a usable path, the drag is not refused but
    // falls through to the enclosing target.
    if (offeredPath(info, &path, &presetDrag) && d) {
        if (d->moduleCanLoadPresetFile(path, this)) {
            showDragTargetRect(bounds(), QStringLiteral("Load Module Preset"));
            dragType_ = kDragHandled;
            return Qt::LinkAction;
        }
        // A preset drag is never tried as MIDI; only a plain file gets this second question.
        if (!presetDrag && d->moduleCanLoadMidiFile(path, this)) {
            showDragTargetRect(bounds(), QStringLiteral("Load MIDI File"));
            dragType_ = kDragHandled;
            return Qt::LinkAction;
        }
    }
    // Recorded before the next target answers and kept even if it ignores the drag, so its update,
    // exit and drop calls still reach it.
    dragType_ = kDragPassedOn;
    ZVDragDestination* next = passTarget();
    return next ? next->draggingEntered(info) : Qt::IgnoreAction;
}

Qt::DropAction ZVModuleBgView::draggingUpdated(const ZVDraggingInfo& info)
{
    // Only the stored decision is used here; the delegate is not asked on every move.
    if (dragType_ == kDragPassedOn) {
        ZVDragDestination* next = passTarget();
        return next ? next->draggingUpdated(info) : Qt::IgnoreAction;
    }
    // A refused drag stays refused while it moves.
    return dragType_ == kDragHandled ? Qt::LinkAction : Qt::IgnoreAction;
}

void ZVModuleBgView::draggingExited()
{
    // Entry puts up no overlay for a passed-on drag, so there is nothing to hide here.
    if (dragType_ == kDragPassedOn) {
        if (ZVDragDestination* next = passTarget()) next->draggingExited();
        return;
    }
    hideDragTargetRect();
}

bool ZVModuleBgView::prepareForDragOperation(const ZVDraggingInfo& info)
{
    if (dragType_ == kDragPassedOn) {
        ZVDragDestination* next = passTarget();
        return next && next->prepareForDragOperation(info);
    }
    // True even for a refused drag: performDragOperation does the checking and clears the overlay.
    return true;
}

bool ZVModuleBgView::performDragOperation(const ZVDraggingInfo& info)
{
    if (dragType_ == kDragPassedOn) {
        ZVDragDestination* next = passTarget();
        return next && next->performDragOperation(info);
    }
    debug("ZVModuleBgView, performDragOperation, drag type: %d\n", dragType_);
    // The drag is over whatever happens now: a refused drop gets no leave after it.
    hideDragTargetRect();
    const ZCGlobals& g = ZCGlobals::shared();
    ZVViewDelegate* d = delegate();
    // The stored decision alone is not enough, because the delegate may have gone since entry, and
    // the well type is tested again on the dropped data.
    if (dragType_ != kDragHandled || !d || zvDragHasType(info.data, g.dragWellModPreset)) return false;
    QString path;
    bool presetDrag = false;
    if (!offeredPath(info, &path, &presetDrag)) return false;
    // Asked again: the controller may no longer take what it took at entry.
    if (d->moduleCanLoadPresetFile(path, this)) {
        // True means that the path was handed to the delegate; whether the load itself succeeded
        // is not reported back.
        d->loadPresetFile(path, this);
        return true;
    }
    if (!presetDrag && d->moduleCanLoadMidiFile(path, this)) {
        d->loadMidiFile(path, this);
        return true;
    }
    return false;
}

void ZVModuleBgView::drawRect(QPainter& p, const QRectF& dirty)
{
    ZVModuleBgBox::drawRect(p, dirty);
    // Must follow the base painting, so that the delegate hears of it only once background and
    // edge are drawn.
    if (delegate()) delegate()->moduleBackgroundDrawn(this);
}

void ZVModuleBgView::mouseDown(const ZVMouseEvent&)
{
    ZVViewDelegate* d = delegate();
    // typeid of a dereferenced null pointer would throw, hence the test for a delegate first.
    debug("ZVModuleBgView, mouseDown, delegate: %s\n", d ? typeid(*d).name() : "none");
    // The controller of a module box in the routing view owns the box's sockets: a click on the
    // box's empty background clears the port selection there.
    if (d && dynamic_cast<ZVPortSocketOwner*>(d)) d->deselectAllPortViews();
}

// The four Qt handlers hold no drag logic of their own; they feed the dragging methods above
// through the routing helpers.
void ZVModuleBgView::dragEnterEvent(QDragEnterEvent* event) { zvRouteDragEnter(*this, this, event); }

void ZVModuleBgView::dragMoveEvent(QDragMoveEvent* event) { zvRouteDragMove(*this, this, event); }

void ZVModuleBgView::dragLeaveEvent(QDragLeaveEvent* event) { zvRouteDragLeave(*this, event); }

void ZVModuleBgView::dropEvent(QDropEvent* event) { zvRouteDrop(*this, this, event); }

} // namespace ostrel_views
