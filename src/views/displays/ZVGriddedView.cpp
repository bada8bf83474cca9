/*
 * Computes the grid rectangles from the bounds and the margin, and paints them on request. Margin
 * and size changes only mark the layout stale; layoutIfNeeded does the work later. drawGrid paints
 * whatever was last computed, so layoutIfNeeded has to run before it.
 */
#include "views/displays/ZVGriddedView.h"

#include "views/displays/ZVGridLines.h"

#include <QResizeEvent>

#include <cmath>

namespace ostrel_views {

ZVGriddedView::ZVGriddedView(QWidget* parent) : ZVView(parent) { ZVGriddedView::initialize(); }

ZVGriddedView::ZVGriddedView(const QRectF& frame, QWidget* parent) : ZVView(frame, parent)
{
    ZVGriddedView::initialize();
}

void ZVGriddedView::initialize()
{
    ZVView::initialize();
    margin_ = 7;
    setBackgroundColor(viewMgr().getColor(QStringLiteral("Gray1Clr")));
    setNeedsLayoutRecalc(true);
}

void ZVGriddedView::setMargin(float margin)
{
    margin_ = margin;
    setNeedsLayoutRecalc(true);
    update();
}

void ZVGriddedView::resizeEvent(QResizeEvent* event)
{
    ZVView::resizeEvent(event);
    if (bounds().size() != laidOutSize_) setNeedsLayoutRecalc(true);
}

void ZVGriddedView::layoutIfNeeded()
{
    if (needsLayoutRecalc()) recalcLayout();
}

void ZVGriddedView::recalcLayout()
{
    ZVView::recalcLayout();
    const QRectF b = bounds();
    laidOutSize_ = b.size();
    const float m = margin_;
    const float w = static_cast<float>(b.width()) - 2 * m, h = static_cast<float>(b.height()) - 2 * m;
    float x = m;
    for (size_t k = 0; k < 11; ++k) {
        // Only the drawn position is floored while x keeps its fraction, so rounding does not add
        // up: at width 200 and margin 7 the step is 18.6 and the lines start at 7, 25, 44.
        xGridRects_[k] = QRectF(std::floor(x), m, 1, h);
        x += 0.1f * w;
    }
    yGridRects_.fill(QRectF());
    for (size_t k = 0; k < 5; ++k) yGridRects_[k] = QRectF(m, std::floor(m + float(k) * 0.25f * h), w, 1);
}

void ZVGriddedView::drawGrid(QPainter& p, const QRectF& dirty)
{
    zvDrawGridLines(p, xGridRects_.data(), xGridRects_.size(), dirty, viewMgr());
    // The count is 5 rather than size() because the remaining entries are null rectangles.
    zvDrawGridLines(p, yGridRects_.data(), 5, dirty, viewMgr());
}

} // namespace ostrel_views
