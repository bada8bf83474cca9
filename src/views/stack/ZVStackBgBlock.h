// ZVStackBgBlock: the rack's "Add Stack" drop target, a block on which a stack library file
// (.zstk, any case) is dropped to import it as a new stack. Drags carrying the block's own
// pasteboard data type are highlighted too but import nothing; drags out of a preset drag well
// and every other file are refused at entry.
#pragma once

#include "views/ZVDragDestination.h"
#include "views/decor/ZVBlock.h"

namespace ostrel_views {

class ZVOverlay;

class ZVStackBgBlock : public ZVBlock, public ZVDragDestination {
    Q_OBJECT

public:
    explicit ZVStackBgBlock(QWidget* parent = nullptr);
    ZVStackBgBlock(const QRectF& frame, QWidget* parent);

    void initialize() override;

    // (1, 1, bounds width − 1, bounds height).
    QRectF contentDragRect() const;
    void showDragOverlayAt(const QRectF& rect, const QString& caption);
    void hideDragOverlay();
    void showDragTargetRect(const QRectF& rect);
    void hideDragTargetRect();

    const QString& draggedObjectPath() const { return draggedObjectPath_; }
    uint32_t dragTargetRectVisible() const { return dragTargetRectVisible_; }
    ZVOverlay* dragOverlay() const { return dragOverlay_; }

    Qt::DropAction draggingEntered(const ZVDraggingInfo& info) override;
    Qt::DropAction draggingUpdated(const ZVDraggingInfo& info) override;
    void draggingExited() override;
    bool performDragOperation(const ZVDraggingInfo& info) override;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QString draggedObjectPath_;
    uint32_t dragTargetRectVisible_ = 0;
    ZVOverlay* dragOverlay_ = nullptr;
    // The answer of the drag under way, decided at entry.
    bool accepted_ = false;
};

} // namespace ostrel_views
