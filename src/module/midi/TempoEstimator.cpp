#include "module/midi/TempoEstimator.h"

#include <cmath>

namespace ostrel_module {

void TempoEstimator::addTick(int64_t index, double time)
{
    if (!std::isfinite(time))
        return;
    if (count) {
        const uint32_t last = (head + kWindow - 1) % kWindow;
        const bool follows = index == indexes[last] + 1;
        const bool backwards = time < times[last];
        const bool gap = hasPeriod() && time - times[last] > kGapPeriods * slope;
        if (!follows || backwards || gap)
            count = 0;
    }
    indexes[head] = index;
    times[head] = time;
    head = (head + 1) % kWindow;
    if (count < kWindow)
        ++count;
    fit();
}

void TempoEstimator::fit()
{
    const uint32_t newest = (head + kWindow - 1) % kWindow;
    fitted = times[newest];
    if (count < kMinTicks)
        return;
    // Relative to the newest tick, so the sums stay small however long the stream runs.
    const int64_t i0 = indexes[newest];
    const double t0 = times[newest];
    double sx = 0.0, sy = 0.0;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t at = (newest + kWindow - k) % kWindow;
        sx += double(indexes[at] - i0);
        sy += times[at] - t0;
    }
    const double n = double(count);
    const double mx = sx / n, my = sy / n;
    double sxx = 0.0, sxy = 0.0;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t at = (newest + kWindow - k) % kWindow;
        const double dx = double(indexes[at] - i0) - mx;
        sxx += dx * dx;
        sxy += dx * (times[at] - t0 - my);
    }
    if (!(sxx > 0.0))
        return;
    const double s = sxy / sxx;
    if (!(s > 0.0))
        return; // ticks all in one instant: keep the period estimated before
    slope = s;
    fitted = t0 + my + s * (0.0 - mx);
}

} // namespace ostrel_module
