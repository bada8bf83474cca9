// The tick estimator on its own: exact ticks give their period and phase, jittered ones a
// period within a fraction of a percent, a change of period passes into the estimate within
// one window without overshooting, and an interrupted or jumping stream starts afresh.

#include "module/midi/TempoEstimator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

using ostrel_module::TempoEstimator;

// A repeatable jitter in -amplitude..amplitude.
struct EstimatorJitter {
    uint64_t state = 0x9E3779B97F4A7C15ull;
    double next(double amplitude)
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const double unit = double(state >> 11) / double(1ull << 53);
        return (unit * 2.0 - 1.0) * amplitude;
    }
};

TEST(TempoEstimator, ExactTicksGiveTheirPeriodAndPhase)
{
    struct Case {
        double period, start;
    };
    for (const Case& c : {Case{150.0, 0.0}, Case{107.142857, 12345.5}, Case{7.5, 1e9}, Case{1500.0, 3.0}}) {
        TempoEstimator e;
        EXPECT_DOUBLE_EQ(99.0, e.period(99.0)) << "no ticks: the prior";
        for (int64_t i = 0; i < 100; ++i) {
            e.addTick(i, c.start + double(i) * c.period);
            if (i < 2) {
                EXPECT_FALSE(e.hasPeriod()) << "never from two ticks alone";
            }
        }
        ASSERT_TRUE(e.hasPeriod());
        EXPECT_NEAR(c.period, e.period(0.0), c.period * 1e-9) << c.period;
        EXPECT_NEAR(c.start + 99.0 * c.period, e.newestTime(), c.period * 1e-6) << c.period;
        EXPECT_EQ(99, e.newestIndex());
        EXPECT_EQ(TempoEstimator::kWindow, e.getCount());
    }
}

TEST(TempoEstimator, JitterMovesThePeriodByLittle)
{
    // 100 bpm at 48 kHz and control rate 8: 150 control frames a tick, jitter +-6 (48 frames).
    const double period = 150.0;
    TempoEstimator e;
    EstimatorJitter j;
    double worst = 0.0, worstPhase = 0.0;
    for (int64_t i = 0; i < 4000; ++i) {
        const double exact = double(i) * period;
        e.addTick(i, std::round(exact + j.next(6.0)));
        if (i >= int64_t(TempoEstimator::kWindow)) {
            worst = std::max(worst, std::fabs(e.period(0.0) - period) / period);
            worstPhase = std::max(worstPhase, std::fabs(e.newestTime() - exact));
        }
    }
    EXPECT_LT(worst, 0.0015) << "0.15 % is 0.15 bpm at 100 bpm";
    EXPECT_LT(worstPhase, 5.0) << "the fitted tick stays near where it was due";
}

TEST(TempoEstimator, AChangeOfPeriodPassesWithinAWindowWithoutOvershoot)
{
    // 100 bpm to 140 bpm: 150 to 107.14 control frames a tick.
    const double slow = 150.0, fast = 150.0 * 100.0 / 140.0;
    TempoEstimator e;
    double t = 0.0;
    int64_t i = 0;
    for (; i < 100; ++i, t += slow)
        e.addTick(i, t);
    double lowest = slow;
    for (uint32_t k = 0; k < TempoEstimator::kWindow; ++k, ++i, t += fast) {
        e.addTick(i, t);
        EXPECT_GE(e.period(0.0), fast - 1e-9) << "never faster than the new tempo, tick " << k;
        EXPECT_LE(e.period(0.0), lowest + 1e-9) << "moves one way only, tick " << k;
        lowest = e.period(0.0);
    }
    EXPECT_NEAR(fast, e.period(0.0), 1e-9) << "one window after the change";
}

TEST(TempoEstimator, AnInterruptedOrJumpingStreamStartsAfresh)
{
    struct Case {
        const char* what;
        int64_t index;
        double time;
        bool restarts;
        uint32_t count; // ticks in the window after it (when it does not restart)
    };
    // After ticks 0..9 every 100 units (the newest at 900).
    const Case cases[] = {
        {"the next tick", 10, 1000.0, false, 11},
        {"late but within the gap", 10, 1250.0, false, 11},
        {"after a pause", 10, 1301.0, true, 1},
        {"an index skipped", 12, 1000.0, true, 1},
        {"an index repeated", 9, 1000.0, true, 1},
        {"back in time", 10, 800.0, true, 1},
        // Faults of a stream that goes on: counted, and the window kept.
        {"a tick missed", 10, 1100.0, false, 11},
        {"an index skipped where its tick was due", 11, 1100.0, false, 11},
        {"a tick bunched with the one before", 10, 900.0, false, 10},
    };
    for (const Case& c : cases) {
        TempoEstimator e;
        for (int64_t i = 0; i < 10; ++i)
            e.addTick(i, double(i) * 100.0);
        e.addTick(c.index, c.time);
        EXPECT_EQ(c.count, e.getCount()) << c.what;
        EXPECT_EQ(c.index, e.newestIndex()) << c.what;
        // The period found before stays as what the next estimate starts from; a lost or
        // bunched tick leaves the line where it was.
        if (c.restarts || c.index != 10 || c.time != 1250.0) {
            EXPECT_NEAR(100.0, e.period(100.0), 1e-9) << c.what;
        }
    }
    TempoEstimator same;
    for (int64_t i = 0; i < 5; ++i)
        same.addTick(i, 42.0);
    EXPECT_FALSE(same.hasPeriod()) << "ticks all at one instant have no period";
    same.addTick(5, std::nan(""));
    EXPECT_EQ(5u, same.getCount()) << "a time that is not a number is not a tick";
}

// A beat clock at 24 ticks a beat as the follower hands it on: one index after another for every
// tick that comes, at the control frame (6000 a second) it came in.
struct BeatClockRun {
    enum Fault { kNone, kDropped, kBunched, kIndexSkipped };
    static constexpr double kFramesPerSecond = 6000.0;

    static double framesPerTick(double bpm) { return kFramesPerSecond * 60.0 / (bpm * 24.0); }
    static double bpmOf(double period) { return kFramesPerSecond * 60.0 / (period * 24.0); }
};

TEST(TempoEstimator, OneFaultOfTheClockMovesTheTempoByLittle)
{
    struct Case {
        const char* what;
        double jitterMs;
        BeatClockRun::Fault fault;
        int64_t faultAt; // the tick the fault hits
        double tolerance; // bpm, at every tick once the first window is full
    };
    constexpr int64_t kTicks = 400;
    const Case cases[] = {
        {"steady", 0.0, BeatClockRun::kNone, 0, 1e-6},
        {"jitter of 1 ms", 1.0, BeatClockRun::kNone, 0, 0.08},
        {"a dropped tick", 0.0, BeatClockRun::kDropped, 200, 0.5},
        {"a dropped tick, jitter", 1.0, BeatClockRun::kDropped, 200, 0.5},
        {"three ticks in one frame", 0.0, BeatClockRun::kBunched, 200, 0.5},
        {"three ticks in one frame, jitter", 1.0, BeatClockRun::kBunched, 200, 0.5},
        {"a skipped index", 1.0, BeatClockRun::kIndexSkipped, 200, 0.5},
        {"a dropped tick and a bunch", 1.0, BeatClockRun::kDropped, 100, 0.5},
        // The stream ends right after the fault (the device stopped): what is left is the
        // tempo from before it.
        {"a dropped tick as the last", 1.0, BeatClockRun::kDropped, kTicks - 2, 0.08},
        {"a bunch as the last", 1.0, BeatClockRun::kBunched, kTicks - 3, 0.08},
    };
    const double period = BeatClockRun::framesPerTick(100.0);
    for (const Case& c : cases) {
        TempoEstimator e;
        EstimatorJitter j;
        const double jitter = c.jitterMs * BeatClockRun::kFramesPerSecond / 1000.0;
        const bool alsoBunch = c.fault == BeatClockRun::kDropped && c.faultAt == 100;
        int64_t index = 0;
        double worst = 0.0;
        for (int64_t tick = 0; tick < kTicks; ++tick) {
            const double at = std::round(double(tick) * period + j.next(jitter));
            if (c.fault == BeatClockRun::kDropped && tick == c.faultAt)
                continue;
            if (c.fault == BeatClockRun::kIndexSkipped && tick == c.faultAt) {
                ++index;
                continue;
            }
            const bool bunch = (c.fault == BeatClockRun::kBunched && tick == c.faultAt) ||
                               (alsoBunch && tick == 300);
            if (bunch) {
                // This tick and the next wait for the one after them: all three in one frame.
                const double third = std::round(double(tick + 2) * period + j.next(jitter));
                for (int k = 0; k < 3; ++k)
                    e.addTick(index++, third);
                tick += 2;
            } else {
                e.addTick(index++, at);
            }
            if (tick >= int64_t(TempoEstimator::kWindow))
                worst = std::max(worst, std::fabs(BeatClockRun::bpmOf(e.period(0.0)) - 100.0));
        }
        EXPECT_LE(worst, c.tolerance) << c.what;
        EXPECT_NEAR(100.0, BeatClockRun::bpmOf(e.period(0.0)), c.tolerance) << c.what;
    }
}

TEST(TempoEstimator, ARealChangeOfTempoIsFollowedWithinAWindow)
{
    struct Case {
        double from, to, jitterMs, tolerance;
    };
    for (const Case& c : {Case{100.0, 120.0, 0.0, 1e-6}, Case{100.0, 120.0, 1.0, 0.12},
                          Case{100.0, 50.0, 0.0, 1e-6}, Case{100.0, 200.0, 0.0, 1e-6},
                          Case{100.0, 50.0, 1.0, 0.05}, Case{100.0, 200.0, 1.0, 0.5}}) {
        TempoEstimator e;
        EstimatorJitter j;
        const double jitter = c.jitterMs * BeatClockRun::kFramesPerSecond / 1000.0;
        double t = 0.0;
        int64_t i = 0;
        for (; i < 200; ++i, t += BeatClockRun::framesPerTick(c.from))
            e.addTick(i, std::round(t + j.next(jitter)));
        // The first tick at the new tempo comes one new period after the last at the old.
        t += BeatClockRun::framesPerTick(c.to) - BeatClockRun::framesPerTick(c.from);
        const double lo = std::min(c.from, c.to) - c.tolerance;
        const double hi = std::max(c.from, c.to) + c.tolerance;
        // As the follower does: the last period known while a fresh window has none.
        double prior = e.period(0.0);
        for (uint32_t k = 0; k < 2 * TempoEstimator::kWindow; ++k, ++i, t += BeatClockRun::framesPerTick(c.to)) {
            e.addTick(i, std::round(t + j.next(jitter)));
            prior = e.period(prior);
            const double bpm = BeatClockRun::bpmOf(prior);
            if (c.jitterMs == 0.0) {
                // Between the two tempos all the way (a window started afresh from a few
                // jittered ticks may stray outside for a while).
                EXPECT_GE(bpm, lo) << c.from << " to " << c.to << ", tick " << k;
                EXPECT_LE(bpm, hi) << c.from << " to " << c.to << ", tick " << k;
            }
            if (k >= TempoEstimator::kWindow) {
                EXPECT_NEAR(c.to, bpm, c.tolerance) << c.from << " to " << c.to << ", tick " << k;
            }
        }
    }
}

} // namespace

TEST(TempoEstimator, EachTickSaysHowFarItMovedTheLine)
{
    // 150 frames a tick; after 20 ticks in turn, one lost, a late one with two bunched behind
    // it, one after a stall, and one whose index skips two with its time.
    TempoEstimator e;
    int64_t i = 0;
    double t = 0.0;
    for (; i < 20; ++i, t += 150.0) {
        e.addTick(i, t);
        EXPECT_EQ(1, e.newestAdvance()) << i;
    }
    struct Step {
        int64_t index;
        double time;
        int64_t advance;
    };
    const double last = t - 150.0;
    const Step steps[] = {
        {20, last + 300.0, 2},   // tick 20 lost: this one stands where 21 is due
        {21, last + 750.0, 3},   // due at +450, held up until +750 ...
        {22, last + 750.0, 0},   // ... with two more
        {23, last + 750.0, 0},   //
        {24, last + 900.0, 1},   // in turn again
        {26, last + 1200.0, 2},  // an index two on, in its time
        {27, last + 3000.0, 1},  // after a stall the window starts afresh
    };
    for (const Step& s : steps) {
        e.addTick(s.index, s.time);
        EXPECT_EQ(s.advance, e.newestAdvance()) << s.index;
    }
    EXPECT_EQ(1u, e.getCount());
}
