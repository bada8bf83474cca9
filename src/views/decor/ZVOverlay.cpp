#include "views/decor/ZVOverlay.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace ostrel_views {

namespace {

void zvOverlayPassThrough(QWidget* w)
{
    w->setFocusPolicy(Qt::NoFocus);
    // The highlight lies over a drop target: clicks and drags belong to the target below.
    w->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    w->setAcceptDrops(false);
}

} // namespace

ZVOverlay::ZVOverlay(QWidget* parent) : ZVView(parent) { ZVOverlay::initialize(); }

ZVOverlay::ZVOverlay(const QRectF& frame, QWidget* parent) : ZVView(frame, parent) { ZVOverlay::initialize(); }

void ZVOverlay::initialize()
{
    ZVView::initialize();
    setDrawBorder(false);
    setViewStyle(0);
    zvOverlayPassThrough(this);
}

QString ZVOverlay::captionFontKey() const
{
    return height() > 40 ? QStringLiteral("ZVDragRectBigFont") : QStringLiteral("ZVDragRectSmallFont");
}

QPointF ZVOverlay::captionOrigin() const
{
    if (height() > 40) return QPointF(5, 5);
    // A small overlay is an insertion band: it straddles the gap between two panels, and its
    // lower part lies over the top of the panel below, where that module's name is. The caption
    // sits at the top, just inside the frame, over the lower edge of the panel above, so it
    // never covers the name; a band lower than one line keeps it at the bottom edge.
    const QFontMetricsF metrics(viewMgr().getFontAttrs(captionFontKey()).font);
    return QPointF(5, std::max(0.0, height() - 2.0 - metrics.height()));
}

void ZVOverlay::showOver(QWidget* target, ZVOverlay*& overlay, const QRectF& rect, const QString& caption)
{
    if (!overlay) overlay = new ZVOverlay(QRectF(QPointF(0, 0), QSizeF(target->size())), target);
    overlay->setFrame(rect);
    overlay->setLabel(caption);
    overlay->raise();
    overlay->show();
}

void ZVOverlay::drawRect(QPainter& p, const QRectF& /*dirty*/)
{
    const QRectF b = bounds();
    p.fillRect(b, QColor(0, 0, 0, 128));
    const QColor orange(255, 128, 0);
    setDrawingColor(p, orange);
    frameRect(p, b);
    frameRect(p, b.adjusted(1, 1, -1, -1));
    if (label().isEmpty()) return;
    drawString(p, label(), captionOrigin(), viewMgr().getFontAttrs(captionFontKey()));
}

ZVWiper::ZVWiper(QWidget* parent) : ZVView(parent) { ZVWiper::initialize(); }

ZVWiper::ZVWiper(const QRectF& frame, QWidget* parent) : ZVView(frame, parent) { ZVWiper::initialize(); }

void ZVWiper::initialize()
{
    ZVView::initialize();
    setDrawBorder(false);
    setViewStyle(0);
    zvOverlayPassThrough(this);
}

void ZVWiper::drawRect(QPainter& p, const QRectF& /*dirty*/)
{
    setDrawingColor(p, QColor(Qt::white));
    frameRect(p, bounds());
}

} // namespace ostrel_views
