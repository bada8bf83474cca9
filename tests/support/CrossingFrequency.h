#pragma once
// Pitch by rising zero crossings, for the tests that judge what the system plays by ear.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace ostrel_test {

// The pitch of `samples` at `rate` by rising zero crossings, from sample `skip` on (past an
// attack); intervals far from the median (a dropped period of the dummy server) are left out.
// 0 with fewer than three crossings.
inline double crossingFrequency(const std::vector<float>& samples, double rate, size_t skip)
{
    std::vector<double> crossings;
    for (size_t i = std::max<size_t>(skip, 1); i < samples.size(); ++i)
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
            crossings.push_back(double(i - 1) + double(-samples[i - 1]) / double(samples[i] - samples[i - 1]));
    std::vector<double> intervals;
    for (size_t i = 1; i < crossings.size(); ++i)
        intervals.push_back(crossings[i] - crossings[i - 1]);
    if (intervals.size() < 3)
        return 0.0;
    std::vector<double> sorted = intervals;
    std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
    const double median = sorted[sorted.size() / 2];
    double sum = 0.0;
    size_t kept = 0;
    for (double d : intervals)
        if (std::fabs(d - median) <= 0.02 * median) {
            sum += d;
            ++kept;
        }
    return kept ? rate * double(kept) / sum : 0.0;
}

} // namespace ostrel_test
