/*
 * Paints a rectangle in the treatment that viewStyle() selects and, for the neon variant, strokes
 * a cached rounded outline on top. Changes of frame or size only mark that outline stale; drawRect
 * rebuilds it when it is next needed, so a block with its neon off never pays for the path.
 */
#include "views/decor/ZVBlock.h"

#include "views/ZVPathArc.h"

#include <QPainter>
#include <QResizeEvent>

namespace ostrel_views {

ZVBlock::ZVBlock(QWidget* parent) : ZVView(parent) { ZVBlock::initialize(); }

ZVBlock::ZVBlock(const QRectF& frame, QWidget* parent) : ZVView(frame, parent) { ZVBlock::initialize(); }

void ZVBlock::initialize()
{
    ZVView::initialize();
    setDrawBorder(false);
    setViewStyle(0);
    setFocusPolicy(Qt::NoFocus);
}

void ZVBlock::setupStyles()
{
    ZVView::setupStyles();
    applyStyleKeys({1, 3, 4, 5, 9, 11, 10, 13, 12, 15, 14});
}

void ZVBlock::drawRect(QPainter& p, const QRectF& dirty)
{
    const QRectF b = bounds();
    // The fill comes before the border in the styles that have both, or it would cover the border.
    // Borders get the full bounds instead of the dirty area, and style 3 makes no background call.
    switch (viewStyle()) {
    case 0: drawBackground(p, dirty); break;
    case 1: drawEmbossBackground(p, b, backgroundColor()); break;
    case 2:
        drawBackground(p, dirty);
        drawInsetBlockBorder(p, b);
        break;
    case 3: drawInsetEdgeBorder(p, b); break;
    case 4:
        drawBackground(p, b.adjusted(1, 1, -1, -1));
        drawPillowEmboss10Border(p, b);
        break;
    case 5:
        drawBackground(p, dirty);
        drawVertBarrelBorder(p, b);
        break;
    case 6:
        drawBackground(p, dirty);
        drawHorizBarrelBorder(p, b);
        break;
    case 7:
        drawBackground(p, dirty);
        drawTightStripe17Background(p, b);
        break;
    default:
        drawBackground(p, dirty);
        ZVView::drawBorder(p, dirty);
        break;
    }
}

// ---- neon block ----

ZVNeonBlock::ZVNeonBlock(QWidget* parent) : ZVBlock(parent) { ZVNeonBlock::initialize(); }

ZVNeonBlock::ZVNeonBlock(const QRectF& frame, QWidget* parent) : ZVBlock(frame, parent)
{
    ZVNeonBlock::initialize();
}

void ZVNeonBlock::initialize()
{
    // The ZVBlock constructor has already run this once, so the base set-up happens twice during
    // construction and must stay repeatable.
    ZVBlock::initialize();
    neonPath_.reset();
    needsNewPath_ = true;
    drawNeon_ = false;
    enableNeon_ = false;
    margin_ = 7.0f;
    setCornerRadius(8.0f);
}

void ZVNeonBlock::setFrame(const QRectF& frame)
{
    needsNewPath_ = true;
    ZVBlock::setFrame(frame);
}

void ZVNeonBlock::resizeEvent(QResizeEvent* event)
{
    // A size given some other way than setFrame (a parent's layout) changes the outline too.
    // Qt repeats the pending resize of a hidden widget at every grab: only a new size counts.
    if (event->size() != pathSize_) needsNewPath_ = true;
    ZVBlock::resizeEvent(event);
}

void ZVNeonBlock::buildNeonPath()
{
    const double W = width(), H = height(), m = margin_, r = cornerRadius();
    QPainterPath path;
    // Runs up the left side and round through the other three, each call taking a corner and the
    // point one radius past it. For 100 by 40 with margin 7 and radius 8 it starts at (7, 15), and
    // the first corner is (7, 33) with (15, 33) after it.
    path.moveTo(m, m + r);
    zvDrawingArcThrough(path, QPointF(m, H - m), QPointF(m + r, H - m), r);
    zvDrawingArcThrough(path, QPointF(W - m, H - m), QPointF(W - m, H - (m + r)), r);
    zvDrawingArcThrough(path, QPointF(W - m, m), QPointF(W - (m + r), m), r);
    zvDrawingArcThrough(path, QPointF(m, m), QPointF(m, m + r), r);
    path.closeSubpath();
    neonPath_ = path;
    needsNewPath_ = false;
    // resizeEvent compares against this size to tell a real change from a repeated event.
    pathSize_ = size();
    ++neonPathBuilds_;
}

void ZVNeonBlock::drawRect(QPainter& p, const QRectF& dirty)
{
    ZVBlock::drawRect(p, dirty);
    if (!drawNeon_ || !enableNeon_) return;
    if (needsNewPath_ || !neonPath_) buildNeonPath();
    p.save();
    // drawPath also fills with the current brush, which would paint over the block.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(mainColor(), 1.2));
    p.drawPath(*neonPath_);
    p.restore();
}

void ZVNeonBlock::mouseDown(const ZVMouseEvent& event)
{
    // The value is always 0, so only the tag tells the delegate which block was pressed.
    if (delegate()) delegate()->viewChangedIntValue(tag(), 0);
    ZVBlock::mouseDown(event);
}

} // namespace ostrel_views
