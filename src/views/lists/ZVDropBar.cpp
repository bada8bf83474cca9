/*
 * Marks a drop target during a drag with a translucent framed bar laid over the host view. The
 * holder creates the bar on first use and then reuses it, moving it to the rectangle that the
 * caller's target function returns for the pointer. A rectangle of zero width means no target and
 * hides the bar.
 */
#include "views/lists/ZVDropBar.h"

#include <QDragMoveEvent>
#include <QPainter>

namespace ostrel_views {

ZVDropBar::ZVDropBar(const QRectF& frame, QWidget* parent) : ZVView(frame, parent)
{
    ZVDropBar::initialize();
    // Lets mouse events through to the view beneath, which the bar covers.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ZVDropBar::initialize()
{
    ZVView::initialize();
    setDrawBorder(false);
    setViewStyle(0);
    setFocusPolicy(Qt::NoFocus);
}

void ZVDropBar::drawRect(QPainter& p, const QRectF& /*dirty*/)
{
    const QRectF b = bounds();
    p.fillRect(b, QColor(0, 0, 0, 128));
    const QColor orange(255, 128, 0);
    setDrawingColor(p, orange);
    frameRect(p, b);
    frameRect(p, b.adjusted(1, 1, -1, -1));
    if (label().isEmpty()) return;
    const bool big = b.height() > 40;
    const ZVFontAttrs& attrs =
        viewMgr().getFontAttrs(big ? QStringLiteral("ZVDragRectBigFont") : QStringLiteral("ZVDragRectSmallFont"));
    drawString(p, label(), QPointF(b.x() + 5, b.y() + (big ? 5 : 0)), attrs);
}

void ZVDropBarHolder::show(const QRectF& rect, const QString& label)
{
    if (!bar_) bar_ = new ZVDropBar(host_->bounds(), host_);
    bar_->setFrame(rect);
    bar_->setLabel(label);
    // Repeated at each show, as siblings added since could lie above the bar.
    bar_->raise();
    bar_->show();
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
    // Shown without comparing to the last rectangle: hide leaves dragRect_ as it was, so a new
    // drag over the same spot would otherwise get no bar.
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
    // Moves within one target leave the bar alone; the event is still accepted below, even when no
    // target is found.
    if (rect != dragRect_) {
        dragRect_ = rect;
        showOrHide(rect);
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

// Tells whether the bar itself is hidden, not whether the host is on screen.
bool ZVDropBarHolder::visible() const { return bar_ && !bar_->isHidden(); }

QRectF ZVDropBarHolder::frame() const { return bar_ ? bar_->frame() : QRectF(); }

} // namespace ostrel_views
