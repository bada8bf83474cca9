// ZVMixChannelScrollView: the mixer's horizontally scrolling row of channel strips and the drop
// target of strip drags. A strip is dragged by its name label, carrying "CadmoGroupRef": eight
// bytes in host order, the stack's group id and the strip's index in the row (both unsigned
// 32-bit). While a strip drag hovers, the delegate (the mixer) answers where it would land and
// sets the insert offset; a four-point marker (the kit's overlay) lies over that gap. The drop
// hands the delegate the dragged index, the insert offset and the group id; the delegate decides
// whether the move is legal. Anything else is refused.
//
// Points given to the delegate are in the document view's y-up coordinates. Main thread only.
#pragma once

#include "views/ZVDragDestination.h"

#include <QByteArray>
#include <QRectF>
#include <QScrollArea>

#include <cstdint>
#include <optional>

namespace ostrel_views {
class ZVOverlay;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

// What the scroll view asks of the mixer.
class ZVMixChannelScrollDelegate {
public:
    virtual ~ZVMixChannelScrollDelegate() = default;
    // The marker rectangle for a point of the document view (y-up); sets the insert offset.
    virtual QRectF dragTargetRectForPoint(QPointF point, int32_t dragType) = 0;
    // Whether the move was sent.
    virtual bool moveGroupChannelFrom(int32_t from, int32_t to, uint32_t groupId) = 0;
};

class ZVMixChannelScrollView : public QScrollArea, public ostrel_views::ZVDragDestination {
    Q_OBJECT

public:
    enum DragType : int32_t { kNoDrag = 0, kGroupStripDrag = 2 };
    struct StripRef {
        uint32_t groupId = 0;
        uint32_t index = 0;
    };
    static constexpr int kStripRefSize = 8;

    explicit ZVMixChannelScrollView(QWidget* parent = nullptr);
    ~ZVMixChannelScrollView() override;

    // As loaded from the layout: a border, the horizontal scroller on, the vertical off.
    void awakeFromNib();

    void setDelegate(ZVMixChannelScrollDelegate* delegate) { delegate_ = delegate; }
    ZVMixChannelScrollDelegate* delegate() const { return delegate_; }
    int32_t itemInsertOffset() const { return itemInsertOffset_; }
    void setItemInsertOffset(int32_t offset) { itemInsertOffset_ = offset; }
    int32_t dragType() const { return dragType_; }
    const QRectF& dragRect() const { return dragRect_; }
    ostrel_views::ZVOverlay* dragOverlay() const { return dragOverlay_; }
    bool dragOverlayShown() const;

    // (1, 1, content width - 1, content height).
    QRectF contentDragRect() const;
    void showDragTargetRect(const QRectF& rect);
    void hideDragTargetRect() { hideDragOverlay(); }
    void hideDragOverlay();

    // The drag data of a strip, and its reading: none for data of another length.
    static QByteArray stripRefData(uint32_t groupId, uint32_t index);
    static std::optional<StripRef> readStripRef(const QByteArray& data);

    // ---- drop target ----
    Qt::DropAction draggingEntered(const ostrel_views::ZVDraggingInfo& info) override;
    Qt::DropAction draggingUpdated(const ostrel_views::ZVDraggingInfo& info) override;
    void draggingExited() override;
    bool prepareForDragOperation(const ostrel_views::ZVDraggingInfo& info) override;
    bool performDragOperation(const ostrel_views::ZVDraggingInfo& info) override;

protected:
    bool event(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QRectF targetRectFor(const ostrel_views::ZVDraggingInfo& info);
    // A rectangle of the document view (y-up) in the scroll view's own y-up coordinates.
    QRectF documentToOwn(const QRectF& rect) const;

    ZVMixChannelScrollDelegate* delegate_ = nullptr;
    int32_t itemInsertOffset_ = -1;
    QRectF dragRect_;
    int32_t dragType_ = kNoDrag;
    ostrel_views::ZVOverlay* dragOverlay_ = nullptr;
};

} // namespace ostrel_oc_ctl
