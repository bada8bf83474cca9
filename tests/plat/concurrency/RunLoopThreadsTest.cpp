/*
 * Checks that a waiting run loop can be stopped from a second thread, and that each of two threads
 * gets a current loop of its own, with its own timers.
 */
#include "plat/RunLoop.h"

#include "plat/HostTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using ostrel_plat::HostTime;
using ostrel_plat::RunLoop;

TEST(RunLoopThreads, StopFromAnotherThreadWakesAWaitingRun) {
    RunLoop loop;
    std::atomic<bool> running{false};
    std::thread stopper([&] {
        while (!running.load()) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        loop.stop();
    });
    // The stopper spins until this flag is set and then sleeps 20 ms, so its stop normally lands
    // when runOnce is already waiting.
    running.store(true);
    const uint64_t start = HostTime::now();
    const RunLoop::RunResult result = loop.runOnce(30.0);
    const double ms = HostTime::toMilliseconds(HostTime::now() - start);
    stopper.join();
    EXPECT_EQ(result, RunLoop::RunResult::kStopped);
    EXPECT_LT(ms, 10000.0) << "the stop must cut the 30-second wait short";
}

TEST(RunLoopThreads, EachThreadHasItsOwnCurrentLoop) {
    RunLoop* mine = &RunLoop::current();
    RunLoop* theirs = nullptr;
    int theirTimerCalls = 0;
    std::thread other([&] {
        theirs = &RunLoop::current();
        RunLoop::current().addTimerAfter(0, 0, [&] { ++theirTimerCalls; });
        RunLoop::current().runOnce(0.005);
    });
    // The join comes before the checks because the other thread writes theirs and theirTimerCalls
    // as plain variables.
    other.join();
    EXPECT_NE(mine, theirs);
    EXPECT_EQ(theirTimerCalls, 1);
    EXPECT_EQ(mine->sourceCount(), 0u) << "the other thread's timer never lands in this loop";
}
