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

void ZVScroller::setupForScrollView(QAbstractScrollArea* area)
{
    detach();
    scrollView_ = area;
    setViewEnabled(false);
    if (!area) return;
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (auto* plain = qobject_cast<QScrollArea*>(area)) document_ = plain->widget();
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

void ZVScroller::extentOf(QAbstractScrollArea* area, int& document, int& visible) const
{
    document = visible = 0;
    if (!area) return;
    const bool horizontal = orientation() == 1;
    if (auto* plain = qobject_cast<QScrollArea*>(area)) {
        const QWidget* doc = plain->widget();
        if (!doc) return;
        document = horizontal ? doc->width() : doc->height();
        visible = horizontal ? area->viewport()->width() : area->viewport()->height();
        return;
    }
    const QScrollBar* bar = horizontal ? area->horizontalScrollBar() : area->verticalScrollBar();
    visible = horizontal ? area->viewport()->width() : area->viewport()->height();
    const int range = bar->maximum() - bar->minimum();
    document = range > 0 ? range + visible : visible;
}

void ZVScroller::updateForScrolledView(QAbstractScrollArea* area)
{
    if (!area) return;
    int document = 0, visible = 0;
    extentOf(area, document, visible);
    float position = 0;
    float ratio = 1;
    const int range = document - visible;
    if (document > 0 && orientation() == 1) {
        // The horizontal bar counts from the left, as the kit does.
        const QScrollBar* bar = area->horizontalScrollBar();
        position = range > 0 ? float(bar->value() - bar->minimum()) / float(range) : 0.0f;
        ratio = float(visible) / float(document);
    } else if (document > 0) {
        // The bar counts from the top; the kit's position from the bottom of the document.
        const QScrollBar* bar = area->verticalScrollBar();
        position = range > 0 ? float(range - (bar->value() - bar->minimum())) / float(range) : 0.0f;
        ratio = float(visible) / float(document);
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
    if (!scrollView_) return;
    int document = 0, visible = 0;
    extentOf(scrollView_, document, visible);
    if (document <= 0) return;
    const int range = document - visible;
    if (orientation() == 1) {
        const int x = static_cast<int>(std::trunc(float(range) * value));
        QScrollBar* bar = scrollView_->horizontalScrollBar();
        bar->setValue(bar->minimum() + x);
    } else {
        int y = static_cast<int>(std::trunc(value * float(range)));
        if (reverseScrolling_) y = range - y;
        // y is the visible part's bottom, from the document's bottom.
        QScrollBar* bar = scrollView_->verticalScrollBar();
        bar->setValue(bar->minimum() + range - y);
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
