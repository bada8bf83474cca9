/*
 * Keeps control values in a ring and draws them as vertical segments, one a pixel column.
 * addDataPoint only stores and flags; animate turns the flag into a repaint request, and drawRect
 * recomputes the segment ends and clears the flag, so many values in one tick cost one paint.
 * recalcLayout sizes ring and segment array from the same column count, and updateGraphPoints
 * relies on that match.
 */
#include "views/displays/ZVWaveform.h"

#include <QPainter>
#include <QResizeEvent>

#include <cmath>
#include <cstdio>

namespace ostrel_views {

ZVWaveform::ZVWaveform(QWidget* parent) : ZVGriddedView(parent) { ZVWaveform::initialize(); }

ZVWaveform::ZVWaveform(const QRectF& frame, QWidget* parent) : ZVGriddedView(frame, parent)
{
    ZVWaveform::initialize();
}

void ZVWaveform::initialize()
{
    ZVGriddedView::initialize();
    margin_ = 7;
    minValue_ = -1;
    maxValue_ = 1;
    updated_ = false;
    dataPoints_.clear();
    graphPoints_.clear();
    startIndex_ = endIndex_ = 0;
    // Comes last because the layout is derived from the margin set above.
    recalcLayout();
}

void ZVWaveform::resizeEvent(QResizeEvent* event)
{
    ZVGriddedView::resizeEvent(event);
    // Laid out at once: values pushed after the resize belong to the new ring. A resize event of
    // the size laid out already keeps the ring.
    if (needsLayoutRecalc()) recalcLayout();
}

// Rebuilds the segments and empties the ring. A width of 100 with a margin of 7 gives 86 columns,
// so 172 points, with x from 7.5 to 92.5; the half centres a one-pixel line on its column. The
// even point of each pair stays on the middle line, and only the odd one moves later.
void ZVWaveform::recalcLayout()
{
    ZVGriddedView::recalcLayout();
    const QRectF b = bounds();
    const float m = margin_, W = static_cast<float>(b.width()), H = static_cast<float>(b.height());
    minX_ = static_cast<float>(b.x()) + m;
    minY_ = static_cast<float>(b.y()) + m;
    maxX_ = W - m;
    maxY_ = H - m;
    xRange_ = W - 2 * m;
    yRange_ = H / 2 - m;
    baseY_ = H / 2;
    waveMinPixel_ = m;
    waveMaxPixel_ = xRange_ + m;
    const int32_t columns = xRange_ > 0 ? static_cast<int32_t>(std::ceil(xRange_)) : 0;
    graphPoints_.assign(size_t(2 * columns), QPointF());
    for (int32_t i = 0; i < columns; ++i)
        graphPoints_[size_t(2 * i)] = graphPoints_[size_t(2 * i + 1)] = QPointF(m + float(i) + 0.5f, baseY_);
    viewMgr().debug("ZVWaveform recalcLayout xRange: %f", double(xRange_));
    viewMgr().debug("ZVWaveform recalc layout maxPoints: %d buffer: %p", columns,
                    static_cast<const void*>(graphPoints_.data()));
    // A view too narrow for any column keeps no ring: what is pushed into it is ignored.
    if (columns == 0) dataPoints_.clear();
    setupDataPoints(columns);
}

void ZVWaveform::setupDataPoints(int32_t count)
{
    viewMgr().debug("ZVWaveform.setupDataPoints: %d", count);
    if (count <= 0) return;
    dataPoints_.assign(size_t(count), 0.0f);
    startIndex_ = endIndex_ = 0;
}

// Writes after the newest entry and pushes the oldest on when the ring is full. With four slots
// the first three values go to slots 1, 2 and 3; the fourth lands in slot 0, which is the start,
// so the start moves to 1. From then on the start is the slot after the end.
void ZVWaveform::addDataPoint(QPointF point)
{
    const auto n = static_cast<int32_t>(dataPoints_.size());
    if (n <= 0) return;
    int32_t i = endIndex_ + 1;
    if (i >= n) i = 0;
    dataPoints_[size_t(i)] = static_cast<float>(point.y());
    if (i == startIndex_) {
        startIndex_ = i + 1;
        if (startIndex_ >= n) startIndex_ = 0;
    }
    endIndex_ = i;
    updated_ = true;
}

void ZVWaveform::setMinValue(float value)
{
    // Segment ends already computed used the old limits, so the flag must be set or the next paint
    // would reuse them.
    minValue_ = value;
    updated_ = true;
    update();
}

void ZVWaveform::setMaxValue(float value)
{
    maxValue_ = value;
    updated_ = true;
    update();
}

void ZVWaveform::setMinValueMaxValue(float minValue, float maxValue)
{
    minValue_ = minValue;
    maxValue_ = maxValue;
    updated_ = true;
    update();
}

void ZVWaveform::animate()
{
    if (updated_) update();
}

float ZVWaveform::yValueForDataPointAt(int32_t index) const
{
    if (index < 0 || index >= numDataPoints()) return baseY_;
    const float v = dataPoints_[size_t(index)];
    const float range = maxValue_ - minValue_;
    // Without a range, or for NaN, the bar stays on the middle line.
    if (!(range != 0) || std::isnan(v)) return baseY_;
    // Linear from the value range to the inner height. With an inner area of 7..107 and limits
    // -1..1, 0.5 gives 100 * 1.5 / 2 + 7 = 82, and 3 gives 207, which is limited to 107.
    const float y = (maxY_ - minY_) * (v - minValue_) / range + minY_;
    return limitFloatValue(y, minY_, maxY_);
}

// Returns the whole ring, including zeros in slots not yet written.
std::vector<float> ZVWaveform::valuesInOrder() const
{
    std::vector<float> out;
    const auto n = static_cast<int32_t>(dataPoints_.size());
    out.reserve(size_t(n));
    for (int32_t k = 0; k < n; ++k) out.push_back(dataPoints_[size_t((startIndex_ + k) % n)]);
    return out;
}

void ZVWaveform::updateGraphPoints()
{
    const auto n = static_cast<int32_t>(dataPoints_.size());
    const auto total = static_cast<int32_t>(graphPoints_.size());
    int32_t k = 0;
    // Two passes unroll the ring: from the start to the end of the storage, then from slot 0 up to
    // the start. k counts columns across both, so the oldest value goes to the leftmost.
    for (int32_t di = startIndex_; di < n; ++di, ++k) {
        const int32_t gi = 2 * k + 1;
        // Reached when setupDataPoints was given more values than there are columns: with 86
        // columns, the 87th value would need point 173 of 172.
        if (gi >= total) {
            std::printf("ERR ZVWaveform updateGraphPoints (A), bad gi: %d di: %d tot: %d\n", gi, di, total);
            return;
        }
        graphPoints_[size_t(gi)].setY(yValueForDataPointAt(di));
    }
    for (int32_t di = 0; di < startIndex_; ++di, ++k) {
        const int32_t gi = 2 * k + 1;
        if (gi >= total) {
            std::printf("ERR ZVWaveform updateGraphPoints (B), bad gi: %d di: %d tot: %d\n", gi, di, total);
            return;
        }
        graphPoints_[size_t(gi)].setY(yValueForDataPointAt(di));
    }
}

void ZVWaveform::drawWaveform(QPainter& p) const
{
    if (graphPoints_.empty()) return;
    p.setPen(QPen(QColor(255, 0, 0), 1.0));
    p.drawLines(graphPoints_.data(), static_cast<int>(graphPoints_.size() / 2));
}

void ZVWaveform::drawRect(QPainter& p, const QRectF& dirty)
{
    // The layout must come first, since it replaces the ring and the segments used below.
    layoutIfNeeded();
    if (updated_) updateGraphPoints();
    updated_ = false;
    const QRectF b = bounds();
    // Covers the full bounds whatever the dirty area, as the opaque paint attribute requires.
    p.fillRect(b, backgroundColor());
    drawBorder(p, dirty);
    drawGrid(p, dirty);
    drawWaveform(p);
}

void ZVWaveform::mouseDown(const ZVMouseEvent& event)
{
    update();
    ZVGriddedView::mouseDown(event);
}

} // namespace ostrel_views
