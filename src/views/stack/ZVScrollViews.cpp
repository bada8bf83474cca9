#include "views/stack/ZVScrollViews.h"

#include <QCoreApplication>
#include <QWheelEvent>

namespace ostrel_views {

void ZVSequencerScrollView::wheelEvent(QWheelEvent* event)
{
    if (event->angleDelta().x() != 0 || event->pixelDelta().x() != 0) {
        QScrollArea::wheelEvent(event);
        return;
    }
    QWidget* parent = parentWidget();
    if (!parent) {
        event->ignore();
        return;
    }
    // Up and down belong to the view around: it gets the same wheel motion at the same place.
    QWheelEvent forwarded(parent->mapFromGlobal(event->globalPosition()), event->globalPosition(),
                          event->pixelDelta(), event->angleDelta(), event->buttons(), event->modifiers(),
                          event->phase(), event->inverted(), event->source());
    QCoreApplication::sendEvent(parent, &forwarded);
    event->accept();
}

void ZVGeneralScrollView::wheelEvent(QWheelEvent* event)
{
    if (!delegate_) {
        QScrollArea::wheelEvent(event);
        return;
    }
    delegate_->scrollWheel(event, tag_);
    event->accept();
}

} // namespace ostrel_views
