#pragma once
// The period and phase of a stream of ticks that arrive with jitter (MIDI beat clock ticks,
// time code quarter frames): a least-squares line through the arrival times of the last
// kWindow ticks against their index. Its slope is the period, its value at the newest tick the
// time at which that tick was due without the jitter. Every tick of the window weighs the
// same, so one late or early tick moves the period by little (no figure ever comes from two
// ticks alone), and a change of tempo passes into the estimate over one window without
// overshooting the new value, as a line through a kink never leaves the range of its slopes.
//
// With uniform jitter of +-J time units on a period P, the period's relative error is about
// J / (P x kWindow^1.5) x 2: at 100 bpm (1200 frames a tick at 48 kHz) and +-48 frames about
// 0.02 %, 0.02 bpm.
//
// Times are in any unit that grows with time (the follower uses control frames). A tick that
// comes more than kGapPeriods periods after the one before, or whose index does not follow on,
// starts the window afresh: the stream was interrupted or jumped.
//
// Plain data, no allocation: safe on the render thread.

#include <cstdint>

namespace ostrel_module {

class TempoEstimator {
public:
    static constexpr uint32_t kWindow = 48;
    // The fewest ticks from which a period is estimated.
    static constexpr uint32_t kMinTicks = 3;
    static constexpr double kGapPeriods = 4.0;

    // Forgets every tick; the period estimated last stays as the prior.
    void reset() { count = 0; }
    // Tick `index` arrived at `time`.
    void addTick(int64_t index, double time);

    uint32_t getCount() const { return count; }
    bool hasPeriod() const { return count >= kMinTicks && slope > 0.0; }
    // The estimated period, or `prior` while fewer than kMinTicks ticks are known.
    double period(double prior) const { return hasPeriod() ? slope : prior; }
    // The fitted time of the newest tick (its own arrival time while no period is known).
    double newestTime() const { return fitted; }
    int64_t newestIndex() const { return count ? indexes[(head + kWindow - 1) % kWindow] : 0; }
    // The arrival time of the newest tick, as it came.
    double newestArrival() const { return count ? times[(head + kWindow - 1) % kWindow] : 0.0; }

private:
    void fit();

    int64_t indexes[kWindow] = {};
    double times[kWindow] = {};
    uint32_t head = 0; // where the next tick goes
    uint32_t count = 0;
    double slope = 0.0;
    double fitted = 0.0;
};

} // namespace ostrel_module
