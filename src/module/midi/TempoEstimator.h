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
// comes more than kGapPeriods periods after the one before, whose index goes back or repeats,
// or whose index skips ahead to somewhere its time does not fit, starts the window afresh: the
// stream was interrupted or jumped.
//
// One fault of a stream that goes on is absorbed, as refitting a line from three ticks would
// throw the period by far more than the fault itself does. Once a period is known, every tick
// takes its place on the line by its time: a tick that comes two periods after the one before
// lands two places on (the one between was lost), a tick that comes with the one before (held
// up with it and handed on in one go) adds nothing to the line. A skipped index is the same
// lost tick when its time fits. The places taken against the ticks counted stay within
// kMaxMissed either way over the window; a stream that keeps coming at twice or half the
// period it had is a new tempo, not lost or bunched ticks, and starts the window afresh.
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
    // The most ticks the window may have lost, or have had bunched, before it starts afresh.
    static constexpr int64_t kMaxMissed = 3;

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
    // The index of the newest tick, as it came (a bunched tick's too).
    int64_t newestIndex() const { return count ? lastIndex : 0; }
    // How many places the newest tick moved the line on: its index's step for a tick in turn
    // (1 for one that started the window), more when ticks before it were lost, 0 for a tick
    // bunched with the one before. A follower that counts ticks learns the lost ones from it.
    int64_t newestAdvance() const { return advance; }
    // The arrival time of the newest tick, as it came.
    double newestArrival() const { return count ? times[(head + kWindow - 1) % kWindow] : 0.0; }

private:
    void fit();
    // Whether the window, with its newest tick counted as `index`, took more places or fewer
    // than ticks came by over kMaxMissed.
    bool missesTooMany(int64_t index) const;

    int64_t places[kWindow] = {};  // where on the line each tick of the window is
    int64_t indexes[kWindow] = {}; // the index each came with
    int64_t lastIndex = 0;
    int64_t advance = 1;
    double times[kWindow] = {};
    uint32_t head = 0; // where the next tick goes
    uint32_t count = 0;
    double slope = 0.0;
    double fitted = 0.0;
};

} // namespace ostrel_module
