// ZVScroller: a slider that drives a QScrollArea instead of a value. The area's own bars are
// hidden; the thumb's length shows the visible share of the document and its position the
// scroll position (a vertical thumb at the top shows the document's top: the kit is y-up).
// Dragging the thumb scrolls the area; the scroller follows the area's scrolling and resizing,
// and wheel events over it go to the area.
#pragma once

#include "views/controls/ZVSlider.h"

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
    void setupForScrollView(QScrollArea* area);
    QScrollArea* scrollView() const { return scrollView_; }
    // Thumb size and position from the area.
    void updateForScrolledView(QScrollArea* area);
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

    QPointer<QScrollArea> scrollView_;
    QPointer<QWidget> document_;
    bool autoHide_ = false;
    bool reverseScrolling_ = false;
};

} // namespace ostrel_views
