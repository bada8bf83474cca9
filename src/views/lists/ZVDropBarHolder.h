// ZVDropBarHolder: the insertion bar the reorderable lists (item picker, list view, tab strip)
// lay over the place a dragged row or tab would land, the kit's drop overlay (translucent black,
// a two-point orange frame, an optional caption; it takes no input, so the drag events go to the
// list below it). A list makes it on the first drag that needs it and hides it when the drag
// leaves or lands.
#pragma once

#include "views/ZVView.h"
#include "views/decor/ZVOverlay.h"

#include <functional>

class QDragMoveEvent;

namespace ostrel_views {

// The bar of one list: made on first use, then moved, raised and shown, or hidden. `host` is the
// list view; the bar is its child, so its frame is in the host's y-up coordinates.
class ZVDropBarHolder {
public:
    // The bar of the slot under a point of the host (y-up); a zero rectangle where a drop would
    // move nothing or has no place.
    using TargetRect = std::function<QRectF(QPointF)>;

    explicit ZVDropBarHolder(ZVView* host) : host_(host) {}
    void show(const QRectF& rect, const QString& label = QString());
    void hide();
    // A drag entering or moving over the host: refused unless `accepted` (the host's own type);
    // otherwise taken as a copy, with the bar of the slot under the pointer shown (on a move,
    // only when it changed) or hidden for a zero rectangle.
    void dragEntered(QDragMoveEvent* event, bool accepted, const TargetRect& target);
    void dragMoved(QDragMoveEvent* event, bool accepted, const TargetRect& target);
    // The bar of the last enter or move.
    const QRectF& dragRect() const { return dragRect_; }
    // Whether the bar exists and is shown (for the tests).
    bool visible() const;
    QRectF frame() const;

private:
    void showOrHide(const QRectF& rect);

    ZVView* host_;
    ZVOverlay* bar_ = nullptr;
    QRectF dragRect_;
};

} // namespace ostrel_views
