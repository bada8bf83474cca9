/*
 * Turns a drag over the block into a stack import. Entry decides the answer and keeps it in
 * accepted_, updates repeat it, and the drop reads the path afresh from its own data and hands it
 * to the delegate. The overlay goes up when a drag is accepted and comes down on exit or drop. The
 * Qt handlers at the end pass their events to the shared routing functions.
 */
#include "views/stack/ZVStackBgBlock.h"

#include "views/ZCGlobals.h"
#include "views/decor/ZVOverlay.h"
#include "views/stack/ZVModuleScrollView.h"

#include <QMimeData>


namespace ostrel_views {

ZVStackBgBlock::ZVStackBgBlock(QWidget* parent) : ZVBlock(parent) { ZVStackBgBlock::initialize(); }

ZVStackBgBlock::ZVStackBgBlock(const QRectF& frame, QWidget* parent) : ZVBlock(frame, parent)
{
    ZVStackBgBlock::initialize();
}

void ZVStackBgBlock::initialize()
{
    ZVBlock::initialize();
    draggedObjectPath_.clear();
    dragTargetRectVisible_ = 0;
    if (dragOverlay_) dragOverlay_->hide();
    accepted_ = false;
    // Qt sends drag events only to widgets that accept drops.
    setAcceptDrops(true);
}

QRectF ZVStackBgBlock::contentDragRect() const { return QRectF(1, 1, width() - 1, height()); }

void ZVStackBgBlock::showDragOverlayAt(const QRectF& rect, const QString& caption)
{
    ZVOverlay::showOver(this, dragOverlay_, rect, caption);
}

void ZVStackBgBlock::hideDragOverlay()
{
    if (dragOverlay_) dragOverlay_->hide();
}

void ZVStackBgBlock::showDragTargetRect(const QRectF& rect)
{
    debug("ZVStackBgBlock show drag target rect\n");
    showDragOverlayAt(rect, QStringLiteral("Add Stack"));
    dragTargetRectVisible_ = 1;
    debug("ZVStackBgBlock drag target rect: %.1f %.1f %.1f %.1f\n", rect.x(), rect.y(), rect.width(), rect.height());
}

void ZVStackBgBlock::hideDragTargetRect() { hideDragOverlay(); }

namespace {

bool zvStackBlockFromWell(const ZVDraggingInfo& info)
{
    if (!zvDragHasType(info.data, ZCGlobals::shared().dragWellModPreset)) return false;
    return true;
}

// The first dragged file when every dragged name is a local file and the first is a stack
// library file.
QString zvStackBlockFile(const ZVDraggingInfo& info)
{
    bool allLocal = true;
    const QStringList files = zvDraggedFiles(info.data, &allLocal);
    // Only the first name's ending counts: a.zstk with b.txt gives a.zstk, b.txt with a.zstk gives
    // an empty string. One name that is not a local file refuses them all.
    if (!allLocal || files.isEmpty() || !zvIsStackFile(files.first())) return QString();
    return files.first();
}

} // namespace

Qt::DropAction ZVStackBgBlock::draggingEntered(const ZVDraggingInfo& info)
{
    debug("ZVStackBgBlock drag entered\n");
    // Cleared before the early return below, so that a refused drag can't inherit the answer of
    // the one before.
    accepted_ = false;
    if (zvStackBlockFromWell(info)) return Qt::IgnoreAction;
    // The block's own type is tried before files, so a drag carrying both is accepted whatever its
    // files are.
    if (!pasteboardDataType().isEmpty() && zvDragHasType(info.data, pasteboardDataType())) {
        draggedObjectPath_ = QString::fromLatin1(zvDragData(info.data, pasteboardDataType()));
        accepted_ = true;
    } else if (info.data && info.data->hasUrls()) {
        accepted_ = !zvStackBlockFile(info).isEmpty();
    }
    if (!accepted_) return Qt::IgnoreAction;
    showDragTargetRect(contentDragRect());
    return Qt::CopyAction;
}

Qt::DropAction ZVStackBgBlock::draggingUpdated(const ZVDraggingInfo& info)
{
    debug("ZVStackBgBlock drag updated\n");
    if (zvStackBlockFromWell(info)) return Qt::IgnoreAction;
    // The files are not read again while the drag hovers; the answer from entry stands.
    return accepted_ ? Qt::CopyAction : Qt::IgnoreAction;
}

void ZVStackBgBlock::draggingExited()
{
    debug("ZVStackBgBlock drag exited\n");
    hideDragTargetRect();
}

bool ZVStackBgBlock::performDragOperation(const ZVDraggingInfo& info)
{
    debug("ZVStackBgBlock perform drag operation\n");
    bool taken = false;
    if (accepted_ && !zvDragHasType(info.data, ZCGlobals::shared().dragWellModPreset)) {
        // A drag accepted for the block's own type alone has no stack file: the path is empty and
        // the drop returns false.
        const QString path = zvStackBlockFile(info);
        if (!path.isEmpty()) {
            if (delegate()) delegate()->importStackWithPath(path, -1);
            // The result says that a stack file was dropped, not that its import succeeded.
            taken = true;
        }
    }
    hideDragTargetRect();
    return taken;
}

void ZVStackBgBlock::dragEnterEvent(QDragEnterEvent* event) { zvRouteDragEnter(*this, this, event); }

void ZVStackBgBlock::dragMoveEvent(QDragMoveEvent* event) { zvRouteDragMove(*this, this, event); }

void ZVStackBgBlock::dragLeaveEvent(QDragLeaveEvent* event) { zvRouteDragLeave(*this, event); }

void ZVStackBgBlock::dropEvent(QDropEvent* event) { zvRouteDrop(*this, this, event); }

} // namespace ostrel_views
