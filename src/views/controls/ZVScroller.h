// ZVScroller: a slider that drives a scroll area instead of a value. The area's own bars are
// hidden; the thumb's length shows the visible share of the document and its position the
// scroll position (a vertical thumb at the top shows the document's top: the kit is y-up).
// Dragging the thumb scrolls the area; the scroller follows the area's scrolling and resizing,
// and wheel events over it go to the area. The document is a QScrollArea's widget, or for any
// other area (an item view) what its hidden bars span: their range plus one page. One scroller
// may serve several areas in turn (a browser's trees): each setup detaches the previous one.
#pragma once

#include "views/controls/ZVSlider.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QScrollArea>

class QWheelEvent;

namespace ostrel_views {

class ZVScroller : public ZVSlider {
    Q_OBJECT

public:
    explicit ZVScroller(QWidget* parent = nullptr);
    ZVScroller(const QRectF& frame, QWidget* parent);
    ~ZVScroller() override;

    // Attaches the scroller (and detaches the previous area); disabled until the first update.
    void setupForScrollView(QAbstractScrollArea* area);
    QScrollArea* scrollView() const { return qobject_cast<QScrollArea*>(scrollView_.data()); }
    QAbstractScrollArea* scrolledArea() const { return scrollView_.data(); }
    // Thumb size and position from the area.
    void updateForScrolledView(QAbstractScrollArea* area);
    // Scrolls the document to a position 0..1.
    void scrollScrollView(float value);

    void setAutoHide(bool autoHide) { autoHide_ = autoHide; }
    bool autoHide() const { return autoHide_; }
    void setReverseScrolling(bool reverse) { reverseScrolling_ = reverse; }
    bool reverseScrolling() const { return reverseScrolling_; }

protected:
    void notifyFloatValueChanged(float value) override;
    void scrollWheel(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void detach();
    // The document's and the visible part's length along the scroller, in the area's pixels.
    void extentOf(QAbstractScrollArea* area, int& document, int& visible) const;

    QPointer<QAbstractScrollArea> scrollView_;
    QPointer<QWidget> document_;
    bool autoHide_ = false;
    bool reverseScrolling_ = false;
};

} // namespace ostrel_views
