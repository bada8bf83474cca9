#include "module/midi/TempoEstimator.h"

#include <cmath>

namespace ostrel_module {

void TempoEstimator::addTick(int64_t index, double time)
{
    advance = 1;
    if (!std::isfinite(time))
        return;
    bool fresh = count == 0;
    int64_t place = index;
    if (count) {
        const uint32_t last = (head + kWindow - 1) % kWindow;
        const int64_t step = index - lastIndex;
        const double since = time - times[last];
        if (step <= 0 || since < 0.0) {
            fresh = true;
        } else if (!hasPeriod()) {
            // Nothing to judge the time by yet.
            fresh = step != 1;
            place = places[last] + 1;
        } else if (since > kGapPeriods * slope) {
            fresh = true;
        } else {
            const int64_t due = int64_t(std::llround(since / slope));
            if (step > 1 && due != step) {
                fresh = true; // the index jumped
            } else if (due == 0) {
                // Bunched with the tick before: counted, but its time says nothing.
                lastIndex = index;
                if (!missesTooMany(index)) {
                    advance = 0;
                    return;
                }
                fresh = true;
            } else {
                place = places[last] + due;
            }
        }
    }
    if (fresh) {
        count = 0;
        place = index;
    } else if (count) {
        advance = place - places[(head + kWindow - 1) % kWindow];
    }
    places[head] = place;
    indexes[head] = index;
    times[head] = time;
    head = (head + 1) % kWindow;
    if (count < kWindow)
        ++count;
    lastIndex = index;
    if (missesTooMany(index)) {
        // Not one fault but a stream that changed: the newest tick starts the window.
        places[(head + kWindow - 1) % kWindow] = index;
        count = 1;
        advance = 1;
    }
    fit();
}

bool TempoEstimator::missesTooMany(int64_t index) const
{
    if (count == 0)
        return false;
    const uint32_t oldest = (head + kWindow - count) % kWindow;
    const uint32_t newest = (head + kWindow - 1) % kWindow;
    const int64_t taken = places[newest] - places[oldest];
    const int64_t came = index - indexes[oldest];
    return taken - came > kMaxMissed || came - taken > kMaxMissed;
}

void TempoEstimator::fit()
{
    const uint32_t newest = (head + kWindow - 1) % kWindow;
    fitted = times[newest];
    if (count < kMinTicks)
        return;
    // Relative to the newest tick, so the sums stay small however long the stream runs.
    const int64_t i0 = places[newest];
    const double t0 = times[newest];
    double sx = 0.0, sy = 0.0;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t at = (newest + kWindow - k) % kWindow;
        sx += double(places[at] - i0);
        sy += times[at] - t0;
    }
    const double n = double(count);
    const double mx = sx / n, my = sy / n;
    double sxx = 0.0, sxy = 0.0;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t at = (newest + kWindow - k) % kWindow;
        const double dx = double(places[at] - i0) - mx;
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
