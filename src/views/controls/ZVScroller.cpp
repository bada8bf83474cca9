#include "views/controls/ZVScroller.h"

#include <QApplication>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace ostrel_views {

ZVScroller::ZVScroller(QWidget* parent) : ZVSlider(parent) {}

ZVScroller::ZVScroller(const QRectF& frame, QWidget* parent) : ZVSlider(frame, parent) {}

ZVScroller::~ZVScroller() { detach(); }

void ZVScroller::detach()
{
    if (scrollView_) {
        scrollView_->removeEventFilter(this);
        scrollView_->verticalScrollBar()->disconnect(this);
        scrollView_->horizontalScrollBar()->disconnect(this);
    }
    if (document_) document_->removeEventFilter(this);
    scrollView_ = nullptr;
    document_ = nullptr;
}

void ZVScroller::setupForScrollView(QScrollArea* area)
{
    detach();
    scrollView_ = area;
    setViewEnabled(false);
    if (!area) return;
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    document_ = area->widget();
    area->installEventFilter(this);
    if (document_) document_->installEventFilter(this);
    // The bars stay the area's model of the scroll position even while hidden: their changes
    // (scrolling by code, a new document size) move the thumb.
    auto follow = [this] {
        if (scrollView_) updateForScrolledView(scrollView_);
    };
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, follow);
    connect(area->verticalScrollBar(), &QScrollBar::rangeChanged, this, follow);
    connect(area->horizontalScrollBar(), &QScrollBar::valueChanged, this, follow);
    connect(area->horizontalScrollBar(), &QScrollBar::rangeChanged, this, follow);
}

bool ZVScroller::eventFilter(QObject* watched, QEvent* event)
{
    // The type is asked first: the area and its document send events while they are being
    // destroyed, when the area is no longer a QScrollArea and scrollView_ (whose QPointer casts
    // to one) may not be read. No resize comes then.
    if (event->type() == QEvent::Resize && (watched == document_ || watched == scrollView_) && scrollView_)
        updateForScrolledView(scrollView_);
    return ZVSlider::eventFilter(watched, event);
}

void ZVScroller::updateForScrolledView(QScrollArea* area)
{
    if (!area) return;
    const QWidget* doc = area->widget();
    const QSize content = area->viewport()->size();
    float position = 0;
    float ratio = 1;
    if (doc && orientation() == 1) {
        const int range = doc->width() - content.width();
        // The horizontal bar counts from the left, as the kit does.
        position = range > 0 ? float(area->horizontalScrollBar()->value()) / float(range) : 0.0f;
        ratio = doc->width() > 0 ? float(content.width()) / float(doc->width()) : 1.0f;
    } else if (doc) {
        const int range = doc->height() - content.height();
        // The bar counts from the top; the kit's position from the bottom of the document.
        position = range > 0 ? float(range - area->verticalScrollBar()->value()) / float(range) : 0.0f;
        ratio = doc->height() > 0 ? float(content.height()) / float(doc->height()) : 1.0f;
    }
    if (ratio > 0.99f) ratio = 1;
    if (ratio < 1) {
        if (!viewEnabled()) {
            show();
            setViewEnabled(true);
            update();
        }
        setThumbRatio(ratio);
    } else {
        setViewEnabled(false);
        if (autoHide_) hide();
        update();
    }
    // During a drag the thumb leads and the area follows it.
    if (viewEnabled() && !dragging()) rawSetFloatValue(reverseScrolling_ ? 1 - position : position);
}

void ZVScroller::scrollScrollView(float value)
{
    if (!scrollView_ || !scrollView_->widget()) return;
    const QWidget* doc = scrollView_->widget();
    const QSize content = scrollView_->viewport()->size();
    if (orientation() == 1) {
        const int x = static_cast<int>(std::trunc(float(doc->width() - content.width()) * value));
        scrollView_->horizontalScrollBar()->setValue(x);
    } else {
        const int range = doc->height() - content.height();
        int y = static_cast<int>(std::trunc(value * float(range)));
        if (reverseScrolling_) y = range - y;
        // y is the visible part's bottom, from the document's bottom.
        scrollView_->verticalScrollBar()->setValue(range - y);
    }
}

void ZVScroller::notifyFloatValueChanged(float value) { scrollScrollView(value); }

void ZVScroller::scrollWheel(QWheelEvent* event)
{
    if (scrollView_)
        QApplication::sendEvent(scrollView_->viewport(), event);
    else
        ZVSlider::scrollWheel(event);
}

} // namespace ostrel_views
