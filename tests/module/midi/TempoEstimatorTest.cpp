// The tick estimator on its own: exact ticks give their period and phase, jittered ones a
// period within a fraction of a percent, a change of period passes into the estimate within
// one window without overshooting, and an interrupted or jumping stream starts afresh.

#include "module/midi/TempoEstimator.h"

#include <gtest/gtest.h>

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
    };
    // After ticks 0..9 every 100 units (the newest at 900).
    const Case cases[] = {
        {"the next tick", 10, 1000.0, false},
        {"late but within the gap", 10, 1250.0, false},
        {"after a pause", 10, 1301.0, true},
        {"an index skipped", 12, 1000.0, true},
        {"an index repeated", 9, 1000.0, true},
        {"back in time", 10, 800.0, true},
    };
    for (const Case& c : cases) {
        TempoEstimator e;
        for (int64_t i = 0; i < 10; ++i)
            e.addTick(i, double(i) * 100.0);
        e.addTick(c.index, c.time);
        EXPECT_EQ(c.restarts ? 1u : 11u, e.getCount()) << c.what;
        // The period found before stays as what the next estimate starts from.
        EXPECT_NEAR(c.restarts ? 100.0 : e.period(0.0), e.period(100.0), 1e-9) << c.what;
    }
    TempoEstimator same;
    for (int64_t i = 0; i < 5; ++i)
        same.addTick(i, 42.0);
    EXPECT_FALSE(same.hasPeriod()) << "ticks all at one instant have no period";
    same.addTick(5, std::nan(""));
    EXPECT_EQ(5u, same.getCount()) << "a time that is not a number is not a tick";
}

} // namespace
