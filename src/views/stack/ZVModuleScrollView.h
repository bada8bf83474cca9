// ZVModuleScrollView: the scroll view that shows a stack's modules as a column of panels, and the
// drop target through which modules enter and move in the stack: a module prototype from the
// module browser is inserted, a module dragged by its name label (its entity id's 16-byte form)
// is moved, a module file (.zmod, any case) is inserted from that file. How a drag is handled is
// decided when it enters; while it hovers, the delegate (the stack controller) answers where the
// module would land, and a captioned overlay ("Insert Module" up to 40 points high, "Add Module"
// above) lies over that place. File drags of other kinds go to the drag parent view; drags out of
// a preset drag well are refused. The wheel always goes to the delegate.
//
// Rectangles are in the scroll view's own y-up coordinates (origin bottom-left, as the kit's);
// the point handed to the delegate is the pointer's, measured from the top (Qt's y). Main thread
// only.
#pragma once

#include "views/ZVDragDestination.h"
#include "views/ZVViewDelegate.h"

#include <QRectF>
#include <QScrollArea>
#include <QString>

#include <cstdint>

namespace ostrel_views {

class ZVOverlay;

class ZVModuleScrollView : public QScrollArea, public ZVDragDestination {
    Q_OBJECT

public:
    // The kinds of drag, decided at entry.
    // kRefusedFile: a local file no view of the stack takes; its drop is answered in words.
    enum DragKind : uint32_t { kNothing = 0, kPrototype = 1, kMove = 2, kModuleFile = 3, kPassedOn = 4, kRefusedFile = 5 };
    static constexpr uint32_t kInsertFlagOption = 0x80000;

    explicit ZVModuleScrollView(QWidget* parent = nullptr);
    ~ZVModuleScrollView() override;

    // As a scroll view loaded from a layout: no border and no scroll bars.
    void awakeFromNib();

    ZVViewDelegate* delegate() const { return delegate_; }
    void setDelegate(ZVViewDelegate* delegate) { delegate_ = delegate; }
    ZVDragDestination* dragParentView() const { return dragParentView_; }
    void setDragParentView(ZVDragDestination* view) { dragParentView_ = view; }
    // Where a dropped module goes; −1 for none. The stack controller sets it while it answers
    // dragTargetRectForPoint; an insertion resets it, a move keeps it.
    int32_t moduleInsertOffset() const { return moduleInsertOffset_; }
    void setModuleInsertOffset(int32_t offset) { moduleInsertOffset_ = offset; }

    // (1, 1, content width − 1, content height): the whole visible content.
    QRectF contentDragRect() const;
    void showDragOverlayAt(const QRectF& rect, const QString& caption);
    void hideDragOverlay();
    // Shows the overlay over a drop rectangle, captioned by its height; nothing for a refused
    // drag, nor for a move onto the whole content (the module stays where it is).
    void showDragTargetRect(const QRectF& rect);
    void hideDragTargetRect();

    uint32_t dragType() const { return dragType_; }
    const QString& modRefStr() const { return modRefStr_; }
    const QRectF& dragRect() const { return dragRect_; }
    uint32_t dragTargetRectVisible() const { return dragTargetRectVisible_; }
    // None before the first highlight.
    ZVOverlay* dragOverlay() const { return dragOverlay_; }

    // ---- drop target ----
    Qt::DropAction draggingEntered(const ZVDraggingInfo& info) override;
    Qt::DropAction draggingUpdated(const ZVDraggingInfo& info) override;
    void draggingExited() override;
    bool prepareForDragOperation(const ZVDraggingInfo& info) override;
    bool performDragOperation(const ZVDraggingInfo& info) override;

protected:
    // Qt's scroll areas leave drag events sent to themselves unhandled (they take them through
    // the viewport): this one handles them itself.
    bool event(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QRectF targetRectFor(const ZVDraggingInfo& info);
    uint32_t dropFlags(const ZVDraggingInfo& info) const;

    ZVViewDelegate* delegate_ = nullptr;
    int32_t moduleInsertOffset_ = -1;
    QRectF dragRect_;
    uint32_t dragType_ = kNothing;
    uint32_t dragTargetRectVisible_ = 0;
    QString modRefStr_;
    ZVDragDestination* dragParentView_ = nullptr;
    ZVOverlay* dragOverlay_ = nullptr;
};

// Whether a path names a module file (.zmod) or a stack library file (.zstk), any case.
bool zvIsModuleFile(const QString& path);
bool zvIsStackFile(const QString& path);

} // namespace ostrel_views
