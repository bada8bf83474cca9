/*
 * Keeps one overlay for a list and moves, shows or hides it as a drag passes over. Enter and move
 * events turn the pointer into a slot rectangle through the caller's target function and remember
 * it in dragRect_.
 */
#include "views/lists/ZVDropBarHolder.h"

#include <QDragMoveEvent>

namespace ostrel_views {

void ZVDropBarHolder::show(const QRectF& rect, const QString& label)
{
    ZVOverlay::showOver(host_, bar_, rect, label);
}

void ZVDropBarHolder::hide()
{
    if (bar_) bar_->hide();
}

void ZVDropBarHolder::showOrHide(const QRectF& rect)
{
    if (rect.width() != 0)
        show(rect);
    else
        hide();
}

void ZVDropBarHolder::dragEntered(QDragMoveEvent* event, bool accepted, const TargetRect& target)
{
    // A drag of another kind is refused at once: no bar, no drop.
    if (!accepted) {
        event->ignore();
        return;
    }
    // Enter shows the bar without comparing: hide() leaves dragRect_ as it was, so a drag that
    // comes back to the same slot would otherwise stay without its bar.
    dragRect_ = target(host_->pointFromQt(event->position()));
    showOrHide(dragRect_);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void ZVDropBarHolder::dragMoved(QDragMoveEvent* event, bool accepted, const TargetRect& target)
{
    if (!accepted) {
        event->ignore();
        return;
    }
    const QRectF rect = target(host_->pointFromQt(event->position()));
    if (rect != dragRect_) {
        dragRect_ = rect;
        showOrHide(rect);
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

bool ZVDropBarHolder::visible() const { return bar_ && !bar_->isHidden(); }

QRectF ZVDropBarHolder::frame() const { return bar_ ? bar_->frame() : QRectF(); }

} // namespace ostrel_views
