// The sync clock across threads: a follower thread changes the clock and raises its
// notifications while the render thread takes the flags and reads the position, as a master
// clock's render does each cycle. Run under ThreadSanitizer with the concurrency tests.

#include "plat/SyncClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

using ostrel_plat::SyncClock;

struct SyncFlagsBase final : ostrel_plat::SyncTimeBase {
    uint64_t syncTimeNow() const override { return 48000; }
    double syncTicksPerSecond() const override { return 48000.0; }
};

TEST(SyncClockFlagsThreads, EveryNotificationIsTakenOnceAndOwnTimesNever)
{
    SyncFlagsBase base;
    SyncClock* clock = SyncClock::acquire(&base);
    ASSERT_NE(nullptr, clock);
    constexpr int kRounds = 20000;
    std::atomic<bool> done{false};
    std::atomic<int> raisedTimes{0};

    std::thread follower([&] {
        for (int i = 1; i <= kRounds; ++i) {
            // Positions of its own (suppressed) and from outside (notified), whole beats only.
            const bool own = (i % 3) == 0;
            clock->setSelfSetTime(own);
            clock->setCurrentBeat(double(i));
            clock->setSelfSetTime(false);
            if (!own)
                raisedTimes.fetch_add(1);
            if (i % 2)
                clock->notifyStarted();
            else
                clock->notifyStopped();
        }
        done.store(true);
    });

    int takenTimes = 0, starts = 0, stops = 0;
    double last = 0.0;
    bool fractional = false, backwards = false;
    auto renderCycle = [&] {
        takenTimes += clock->takeStartTimeSet() ? 1 : 0;
        starts += clock->takeStarted() ? 1 : 0;
        stops += clock->takeStopped() ? 1 : 0;
        const double beat = clock->currentBeat();
        fractional |= beat != std::floor(beat);
        backwards |= beat < last;
        last = beat;
    };
    while (!done.load())
        renderCycle();
    follower.join();
    renderCycle();

    EXPECT_FALSE(fractional) << "only whole beats were ever set";
    EXPECT_FALSE(backwards);
    EXPECT_EQ(double(kRounds), clock->currentBeat());
    // Flags coalesce (a cycle sees at most one of each), but never more than were raised and
    // never one for the owner's own times.
    EXPECT_GE(takenTimes, 1);
    EXPECT_LE(takenTimes, raisedTimes.load());
    EXPECT_GE(starts + stops, 1);
    EXPECT_FALSE(clock->takeStartTimeSet());
    SyncClock::release(clock);
}

TEST(SyncClockFlagsThreads, ClocksTakenFromThePoolOnManyThreadsAreDistinct)
{
    SyncFlagsBase base;
    constexpr int kThreads = 4;
    SyncClock* got[kThreads][8] = {};
    std::thread threads[kThreads];
    for (int t = 0; t < kThreads; ++t)
        threads[t] = std::thread([&, t] {
            for (int round = 0; round < 200; ++round) {
                for (auto& c : got[t])
                    c = SyncClock::acquire(&base);
                for (auto& c : got[t]) {
                    c->start();
                    SyncClock::release(c);
                }
            }
            for (auto& c : got[t])
                c = SyncClock::acquire(&base);
        });
    for (auto& th : threads)
        th.join();
    for (int a = 0; a < kThreads * 8; ++a)
        for (int b = a + 1; b < kThreads * 8; ++b)
            EXPECT_NE(got[a / 8][a % 8], got[b / 8][b % 8]);
    for (auto& row : got)
        for (SyncClock* c : row)
            SyncClock::release(c);
}

} // namespace
