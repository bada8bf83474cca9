/*
 * Makes the module stack a drop target and leaves the decisions about the stack to a delegate.
 * event() steers Qt's drag events to the four handlers, which pass them with this view to the
 * zvRoute functions. draggingEntered has to come first in a drag: it sorts the data into
 * dragType_, and the update, exit and drop steps act on that value. The delegate supplies the
 * rectangle to highlight and receives the insertion, move or refusal, while a file that is no
 * module goes to the drag parent view if there is one.
 */
#include "views/stack/ZVModuleScrollView.h"

#include "views/ZCGlobals.h"
#include "views/ZVEntityId.h"
#include "views/ZVViewManager.h"
#include "views/decor/ZVOverlay.h"

#include <QFileInfo>
#include <QMimeData>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QPalette>
#include <QScrollBar>
#include <QWheelEvent>


namespace ostrel_views {

// Goes by the name alone, in any letter case: "bass.zmod" matches, "bass.zmod.bak" does not, since
// only the part after the last dot counts.
bool zvIsModuleFile(const QString& path) { return QFileInfo(path).suffix().toUpper() == QLatin1String("ZMOD"); }

bool zvIsStackFile(const QString& path) { return QFileInfo(path).suffix().toUpper() == QLatin1String("ZSTK"); }

ZVModuleScrollView::ZVModuleScrollView(QWidget* parent) : QScrollArea(parent)
{
    QPalette pal = palette();
    // With saturation 0 the hue has no effect: this is a dark grey of 10 percent brightness.
    pal.setColor(QPalette::Window, QColor::fromHsvF(0.5f, 0.0f, 0.1f, 1.0f));
    setPalette(pal);
    setBackgroundRole(QPalette::Window);
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The scroll view itself takes the drags (the viewport does not), so their points are the
    // scroll view's.
    setAcceptDrops(true);
    viewport()->setAcceptDrops(false);
}

ZVModuleScrollView::~ZVModuleScrollView() { delegate_ = nullptr; }

// Differs from the constructor in the vertical bar, which goes from shown when needed to always
// off.
void ZVModuleScrollView::awakeFromNib()
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// A viewport of 300 by 500 gives (1, 1, 299, 500). showDragTargetRect compares against this
// rectangle to recognise a move aimed at the content as a whole.
QRectF ZVModuleScrollView::contentDragRect() const
{
    const QSize content = viewport()->size();
    return QRectF(1, 1, content.width() - 1, content.height());
}

void ZVModuleScrollView::showDragOverlayAt(const QRectF& rect, const QString& caption)
{
    // Above the viewport and the panels in it.
    ZVOverlay::showOver(this, dragOverlay_, rect, caption);
}

void ZVModuleScrollView::hideDragOverlay()
{
    // The overlay is kept for the next drag and only hidden; it may still be null if no drag has
    // shown it.
    if (dragOverlay_) dragOverlay_->hide();
}

void ZVModuleScrollView::showDragTargetRect(const QRectF& rect)
{
    dragTargetRectVisible_ = 1;
    ZVViewManager::instance().debug("ZVModuleScrollView showDragTargetRect: %.1f %.1f %.1f %.1f\n", rect.x(),
                                    rect.y(), rect.width(), rect.height());
    if (dragType_ == kNothing) return;
    // The comparison is exact: a move goes without an overlay only when the delegate returns
    // precisely contentDragRect().
    if (dragType_ == kMove && rect == contentDragRect()) return;
    // The height picks the caption: 40 or less reads as a gap between modules, 41 as free space to
    // add to.
    showDragOverlayAt(rect, rect.height() <= 40 ? QStringLiteral("Insert Module") : QStringLiteral("Add Module"));
}

void ZVModuleScrollView::hideDragTargetRect() { hideDragOverlay(); }

// ---- drop target ----

QRectF ZVModuleScrollView::targetRectFor(const ZVDraggingInfo& info)
{
    if (!delegate_) return QRectF();
    // The delegate gets the pointer in scroll view coordinates, along with dragType_ and
    // modRefStr_, so both must be set before this is called.
    return delegate_->dragTargetRectForPoint(mapFromGlobal(info.globalPosition), static_cast<int32_t>(dragType_),
                                             modRefStr_);
}

uint32_t ZVModuleScrollView::dropFlags(const ZVDraggingInfo& info) const
{
    // performDragOperation asks with the drop's own info, so Alt counts as it is at the release,
    // not as it was during the drag.
    return (info.modifiers & Qt::AltModifier) ? kInsertFlagOption : 0;
}

// Sorts the drag by the first type that matches: prototype, then module reference, then files. A
// drag offering both a prototype and files is therefore a prototype. Data from the preset drag
// well is turned away before any of these.
Qt::DropAction ZVModuleScrollView::draggingEntered(const ZVDraggingInfo& info)
{
    const ZCGlobals& g = ZCGlobals::shared();
    modRefStr_.clear();
    // Cleared before the first return, so a refused drag cannot go on under the type of the one
    // before it.
    dragType_ = kNothing;
    if (zvDragHasType(info.data, g.dragWellModPreset)) return Qt::IgnoreAction;
    if (zvDragHasType(info.data, g.moduleProto)) {
        dragType_ = kPrototype;
        modRefStr_ = QString::fromLatin1(zvDragData(info.data, g.moduleProto));
    } else if (zvDragHasType(info.data, g.moduleRef)) {
        // Any program may offer the type: a reference too short to hold an entity id is refused
        // here, before anything reads it.
        if (!zvEntityIdDataFits(zvDragData(info.data, g.moduleRef))) return Qt::IgnoreAction;
        dragType_ = kMove;
    } else if (info.data && info.data->hasUrls()) {
        bool allLocal = true;
        const QStringList files = zvDraggedFiles(info.data, &allLocal);
        if (!allLocal || files.isEmpty()) return Qt::IgnoreAction;
        // The first file decides for the whole drag; the others only have to be local.
        if (zvIsModuleFile(files.first())) {
            dragType_ = kModuleFile;
            // A module file can carry a preset reference beside it. Its first entry is kept in
            // modRefStr_ and handed over with the path at the drop.
            if (zvDragHasType(info.data, g.modulePresetRef)) {
                const QStringList refs = zvDragPropertyList(info.data, g.modulePresetRef);
                if (!refs.isEmpty()) modRefStr_ = refs.first();
            }
        } else if (dragParentView_) {
            // Set before the parent is asked, so that every later step of this drag is forwarded
            // as well, whatever the parent answers here.
            dragType_ = kPassedOn;
            return dragParentView_->draggingEntered(info);
        } else {
            // Taken only to be refused in words: a drop that silently does nothing leaves the
            // musician guessing. No place is highlighted.
            dragType_ = kRefusedFile;
            return Qt::CopyAction;
        }
    } else {
        return Qt::IgnoreAction;
    }
    // Remembered so that draggingUpdated can tell whether the target has changed.
    dragRect_ = targetRectFor(info);
    showDragTargetRect(dragRect_);
    return Qt::CopyAction;
}

Qt::DropAction ZVModuleScrollView::draggingUpdated(const ZVDraggingInfo& info)
{
    if (dragType_ == kPassedOn) return dragParentView_ ? dragParentView_->draggingUpdated(info) : Qt::IgnoreAction;
    if (dragType_ == kNothing || zvDragHasType(info.data, ZCGlobals::shared().dragWellModPreset))
        return Qt::IgnoreAction;
    if (dragType_ == kRefusedFile) return Qt::CopyAction;
    const QRectF rect = targetRectFor(info);
    // Pointer moves within the same target end here and leave the overlay untouched.
    if (rect == dragRect_) return Qt::CopyAction;
    dragRect_ = rect;
    // Hidden first because showDragTargetRect may return without showing anything, for a move over
    // the whole content, and the old highlight would then stay up.
    hideDragTargetRect();
    showDragTargetRect(rect);
    return Qt::CopyAction;
}

void ZVModuleScrollView::draggingExited()
{
    // A forwarded drag showed no overlay here, so only the parent has something to take down.
    if (dragType_ == kPassedOn) {
        if (dragParentView_) dragParentView_->draggingExited();
        return;
    }
    hideDragTargetRect();
}

bool ZVModuleScrollView::prepareForDragOperation(const ZVDraggingInfo& info)
{
    if (dragType_ == kPassedOn) return dragParentView_ && dragParentView_->prepareForDragOperation(info);
    // Lets through more than can be dropped: a type without a case in performDragOperation comes
    // back from there as false.
    return !zvDragHasType(info.data, ZCGlobals::shared().dragWellModPreset);
}

// Reads the dropped data afresh instead of relying on what was seen on entry; only the type and a
// file's preset reference are carried over. The result says whether the data was usable, with or
// without a delegate to act on it.
bool ZVModuleScrollView::performDragOperation(const ZVDraggingInfo& info)
{
    if (dragType_ == kPassedOn) return dragParentView_ && dragParentView_->performDragOperation(info);
    const ZCGlobals& g = ZCGlobals::shared();
    const uint32_t flags = dropFlags(info);
    bool taken = false;
    switch (dragType_) {
    case kPrototype: {
        const QString ref = QString::fromLatin1(zvDragData(info.data, g.moduleProto));
        if (delegate_) delegate_->insertModuleWithRef(ref, moduleInsertOffset_, flags, {});
        // Put back to -1 so that the place used for this insertion does not carry over to the next
        // drop.
        moduleInsertOffset_ = -1;
        taken = true;
        break;
    }
    case kMove: {
        // Read again from what is dropped: short or oversized data moves nothing.
        const std::optional<ostrel_base::EntityId> eid = zvEntityIdFromData(zvDragData(info.data, g.moduleRef));
        if (!eid) break;
        if (delegate_) delegate_->moveModuleWithEid(*eid, moduleInsertOffset_);
        taken = true;
        break;
    }
    case kModuleFile: {
        bool allLocal = true;
        const QStringList files = zvDraggedFiles(info.data, &allLocal);
        // Checked again because the list is read anew: with no files, a remote one or another kind
        // in front, nothing is inserted and the drop reports false.
        if (!allLocal || files.isEmpty() || !zvIsModuleFile(files.first())) break;
        if (delegate_) delegate_->insertModuleWithPath(files.first(), modRefStr_, moduleInsertOffset_, flags, {});
        moduleInsertOffset_ = -1;
        taken = true;
        break;
    }
    case kRefusedFile: {
        bool allLocal = true;
        const QStringList files = zvDraggedFiles(info.data, &allLocal);
        if (!allLocal || files.isEmpty()) break;
        if (delegate_) delegate_->refuseDroppedFile(files.first());
        // Counts as taken although nothing is inserted, since the delegate has been given the file
        // to refuse.
        taken = true;
        break;
    }
    default: break;
    }
    // Reached from every case, also those that broke off early, so the highlight does not outlive
    // the drop. Forwarded drops have returned above.
    hideDragTargetRect();
    return taken;
}

// QAbstractScrollArea::event ignores drag events, as it expects them through the viewport. Here
// the scroll view accepts the drops itself, so without this switch the four handlers would not
// run.
bool ZVModuleScrollView::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter: dragEnterEvent(static_cast<QDragEnterEvent*>(event)); return true;
    case QEvent::DragMove: dragMoveEvent(static_cast<QDragMoveEvent*>(event)); return true;
    case QEvent::DragLeave: dragLeaveEvent(static_cast<QDragLeaveEvent*>(event)); return true;
    case QEvent::Drop: dropEvent(static_cast<QDropEvent*>(event)); return true;
    default: return QScrollArea::event(event);
    }
}

void ZVModuleScrollView::dragEnterEvent(QDragEnterEvent* event) { zvRouteDragEnter(*this, this, event); }

void ZVModuleScrollView::dragMoveEvent(QDragMoveEvent* event) { zvRouteDragMove(*this, this, event); }

void ZVModuleScrollView::dragLeaveEvent(QDragLeaveEvent* event) { zvRouteDragLeave(*this, event); }

void ZVModuleScrollView::dropEvent(QDropEvent* event) { zvRouteDrop(*this, this, event); }

void ZVModuleScrollView::wheelEvent(QWheelEvent* event)
{
    // The stack controller scrolls the rack as a whole: the view never scrolls by the wheel.
    if (delegate_) delegate_->scrollWheel(event, 0);
    // Accepted even without a delegate, so the wheel event does not travel on to a parent widget
    // and scroll that.
    event->accept();
}

} // namespace ostrel_views
