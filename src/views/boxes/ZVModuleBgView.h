// ZVModuleBgView: the background of a module panel, and the drop target through which a module
// preset file or a MIDI file is dropped onto a module. It decides at entry how it handles a drag:
// a drag out of a preset well ("DragWellModPreset") or of non-local URLs is refused; a preset or
// file its controller says it can load (`moduleCanLoadPresetFile`, else `moduleCanLoadMidiFile`)
// is taken, under the overlay "Load Module Preset" or "Load MIDI File"; one it cannot load is
// passed on, enter to drop, to the drop target that holds the panel (the module scroll view).
// At the drop it asks its controller again and loads only what is still accepted. After every
// paint it tells its controller; a press on it in a routing box clears the port selection.
#pragma once

#include "views/ZVDragDestination.h"
#include "views/boxes/ZVModuleBoxes.h"

namespace ostrel_views {

class ZVOverlay;

class ZVModuleBgView : public ZVModuleBgBox, public ZVDragDestination {
    Q_OBJECT

public:
    // How the current drag is handled.
    enum DragKind : int32_t { kDragRefused = 0, kDragHandled = 1, kDragPassedOn = 4 };

    explicit ZVModuleBgView(QWidget* parent = nullptr);
    ZVModuleBgView(const QRectF& frame, QWidget* parent);
    void initialize() override;

    int32_t dragType() const { return dragType_; }
    // The drop target drags this panel cannot use go to: the one set, else the nearest enclosing
    // widget that is a drop target of the kit.
    ZVDragDestination* passTarget() const;
    void setPassTarget(ZVDragDestination* target) { passTarget_ = target; }

    // The drop highlight (created on first use, then only shown and hidden), above every other
    // child of the box.
    void showDragOverlayAt(const QRectF& rect, const QString& label);
    void hideDragOverlay();
    void showDragTargetRect(const QRectF& rect, const QString& label);
    void hideDragTargetRect() { hideDragOverlay(); }
    ZVOverlay* dragOverlay() const { return dragOverlay_; }

    Qt::DropAction draggingEntered(const ZVDraggingInfo& info) override;
    Qt::DropAction draggingUpdated(const ZVDraggingInfo& info) override;
    void draggingExited() override;
    bool prepareForDragOperation(const ZVDraggingInfo& info) override;
    bool performDragOperation(const ZVDraggingInfo& info) override;

protected:
    void drawRect(QPainter& p, const QRectF& dirty) override;
    void mouseDown(const ZVMouseEvent& event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The path a drag offers (the first preset path or the first file) and whether it is a
    // preset drag; false when the drag offers none a panel may load.
    bool offeredPath(const ZVDraggingInfo& info, QString* path, bool* presetDrag) const;

    int32_t dragType_ = kDragRefused;
    ZVOverlay* dragOverlay_ = nullptr;
    ZVDragDestination* passTarget_ = nullptr;
};

} // namespace ostrel_views
