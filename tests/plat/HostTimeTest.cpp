/*
 * Checks that HostTime counts CLOCK_MONOTONIC in nanosecond ticks and that its conversions agree
 * with each other. Two tests read the running clock and so compare against bounds; the other two
 * use fixed numbers, first ordinary durations and then ones a uint64_t cannot represent.
 */
#include "plat/HostTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <time.h>

using ostrel_plat::HostTime;

TEST(HostTime, FollowsTheMonotonicClock) {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t before = static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
    // Taken between two direct readings, the host time has bounds that hold however long the
    // thread is held up.
    const uint64_t host = HostTime::now();
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t after = static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
    EXPECT_GE(HostTime::toNanoseconds(host), before);
    EXPECT_LE(HostTime::toNanoseconds(host), after);
}

TEST(HostTime, AdvancesWithRealTimeAndNeverGoesBack) {
    uint64_t last = HostTime::now();
    for (int i = 0; i < 10000; ++i) {
        const uint64_t t = HostTime::now();
        // Equal readings are fine, since two calls can fall on the same tick; only a step back
        // fails.
        ASSERT_GE(t, last);
        last = t;
    }
    const uint64_t start = HostTime::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double elapsedMs = HostTime::toMilliseconds(HostTime::now() - start);
    // One millisecond of slack below the 20 ms sleep, and a wide upper bound for a busy machine.
    EXPECT_GE(elapsedMs, 19.0);
    EXPECT_LT(elapsedMs, 5000.0);
}

TEST(HostTime, ConvertsBetweenTicksAndUnits) {
    // One tick is one nanosecond; callers derive ticks per millisecond from the frequency.
    static_assert(HostTime::frequency() * 0.001 == 1e6);
    static_assert(HostTime::toNanoseconds(HostTime::fromNanoseconds(123456789)) == 123456789);

    struct Case {
        double seconds;
        uint64_t ticks;
    };
    const Case cases[] = {
        {0.0, 0}, {1.0, 1000000000ull}, {0.005, 5000000ull}, {1.5, 1500000000ull}, {3600.0, 3600000000000ull},
    };
    for (const Case& c : cases) {
        // For example 0.005 s and 5.0 ms must both give exactly 5000000 ticks.
        EXPECT_EQ(HostTime::fromSeconds(c.seconds), c.ticks) << c.seconds;
        EXPECT_EQ(HostTime::fromMilliseconds(c.seconds * 1000.0), c.ticks) << c.seconds;
        EXPECT_DOUBLE_EQ(HostTime::toSeconds(c.ticks), c.seconds);
        EXPECT_DOUBLE_EQ(HostTime::toMilliseconds(c.ticks), c.seconds * 1000.0);
    }
}

TEST(HostTime, OutOfRangeDurationsAreClamped) {
    EXPECT_EQ(HostTime::fromSeconds(-1.0), 0u);
    EXPECT_EQ(HostTime::fromSeconds(std::nan("")), 0u);
    EXPECT_EQ(HostTime::fromMilliseconds(-0.5), 0u);
    // Casting a double beyond the integer's range is undefined in C++, so the limit has to be
    // applied before the cast.
    EXPECT_EQ(HostTime::fromSeconds(1e30), UINT64_MAX);
    EXPECT_EQ(HostTime::fromSeconds(INFINITY), UINT64_MAX);
}
