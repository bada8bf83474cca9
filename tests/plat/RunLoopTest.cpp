/*
 * Drives a RunLoop on the test's own thread with real loopback sockets, a pipe and timers, and
 * checks what runOnce reports. A run ends once a descriptor callback has been called, when a stop
 * was requested or when its time is up; a timer that fires meanwhile does not end it. Where
 * something should happen, tests often repeat short runs through runUntil; where nothing should
 * happen, they make some short runs and check that the counters stand still.
 */
#include "plat/RunLoop.h"

#include "plat/HostTime.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

using ostrel_plat::HostTime;
using ostrel_plat::RunLoop;
using RunResult = RunLoop::RunResult;

namespace {

// A UDP socket bound to an ephemeral port on 127.0.0.1, closed with the object.
class LoopbackSocket {
public:
    // Port 0 lets the kernel choose a free port, and getsockname reads the choice back into addr_
    // so that other sockets can send to it. Failures are not reported here; they leave fd_
    // negative or the port in addr_ at 0, which is what ok() looks at.
    LoopbackSocket() {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr_;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr_), &len);
    }
    ~LoopbackSocket() {
        if (fd_ >= 0) close(fd_);
    }
    int fd() const { return fd_; }
    bool ok() const { return fd_ >= 0 && addr_.sin_port != 0; }

    void sendTo(const LoopbackSocket& target, const std::string& text) const {
        sendto(fd_, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&target.addr_),
               sizeof target.addr_);
    }
    // MSG_DONTWAIT makes this return at once when nothing is queued. An empty string therefore
    // stands for no data, an error or an empty datagram alike, and a datagram longer than the
    // buffer is cut off.
    std::string receive() const {
        char buffer[2048];
        const ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    }

private:
    int fd_ = -1;
    sockaddr_in addr_{};
};

// start must be an earlier HostTime reading: the tick counts are unsigned, so a later one would
// wrap round to a huge duration.
double elapsedMs(uint64_t start) { return HostTime::toMilliseconds(HostTime::now() - start); }

// Runs the loop until pred holds or two seconds have passed (machines are shared: be generous).
template <typename Pred>
bool runUntil(RunLoop& loop, Pred pred) {
    const uint64_t start = HostTime::now();
    // The condition is tested before the first run, so one that already holds runs nothing. The 5
    // ms runs bring control back to the time limit even when no source is ready.
    while (!pred()) {
        if (elapsedMs(start) > 2000.0) return false;
        loop.runOnce(0.005);
    }
    return true;
}

}  // namespace

TEST(RunLoop, IdleRunWaitsForTheTimeOut) {
    RunLoop loop;
    for (int withSocket = 0; withSocket < 2; ++withSocket) {
        LoopbackSocket quiet;
        // The first round waits with no descriptor registered, the second with one that stays
        // quiet; both must last the full time.
        if (withSocket) loop.addFd(quiet.fd(), POLLIN, [](int, short) { FAIL() << "no data was sent"; });
        const uint64_t start = HostTime::now();
        EXPECT_EQ(loop.runOnce(0.005), RunResult::kTimedOut);
        const double ms = elapsedMs(start);
        EXPECT_GE(ms, 4.0) << "with socket: " << withSocket;
        EXPECT_LT(ms, 500.0) << "with socket: " << withSocket;
    }
}

TEST(RunLoop, DatagramIsHandledExactlyOnce) {
    RunLoop loop;
    LoopbackSocket server, client;
    ASSERT_TRUE(server.ok() && client.ok());
    std::vector<std::string> received;
    loop.addFd(server.fd(), POLLIN, [&](int fd, short revents) {
        EXPECT_EQ(fd, server.fd());
        EXPECT_TRUE(revents & POLLIN);
        received.push_back(server.receive());
    });
    client.sendTo(server, "/ping");

    const uint64_t start = HostTime::now();
    EXPECT_EQ(loop.runOnce(1.0), RunResult::kHandledSource);
    EXPECT_LT(elapsedMs(start), 500.0) << "the run must end as soon as the datagram is handled";
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], "/ping");

    // The callback has read the datagram, so the socket is no longer ready and this run can only
    // time out.
    EXPECT_EQ(loop.runOnce(0.005), RunResult::kTimedOut);
    EXPECT_EQ(received.size(), 1u);
}

TEST(RunLoop, OneDescriptorPerRunAndNoneStarves) {
    RunLoop loop;
    LoopbackSocket a, b, client;
    std::vector<char> order;
    // Callbacks that do not read: both sockets stay ready, so fairness decides who goes next.
    loop.addFd(a.fd(), POLLIN, [&](int, short) { order.push_back('a'); });
    loop.addFd(b.fd(), POLLIN, [&](int, short) { order.push_back('b'); });
    client.sendTo(a, "1");
    client.sendTo(b, "2");
    ASSERT_TRUE(runUntil(loop, [&] { return !order.empty(); }));
    EXPECT_EQ(order.size(), 1u) << "a run ends after the first source handled";
    ASSERT_TRUE(runUntil(loop, [&] { return order.size() >= 4; }));
    ASSERT_EQ(order.size(), 4u);
    // Each run adds one letter, so the calls must alternate: a, b, a, b or b, a, b, a. A loop that
    // began each run at the same descriptor would give one letter four times and leave the other
    // socket waiting.
    EXPECT_NE(order[0], order[1]);
    EXPECT_NE(order[1], order[2]);
    EXPECT_NE(order[2], order[3]);
}

TEST(RunLoop, OneShotTimerFiresOnceAndIsGone) {
    RunLoop loop;
    int fired = 0;
    const uint64_t due = HostTime::now() + HostTime::fromMilliseconds(10);
    uint64_t firedAt = 0;
    // A period of 0 makes the timer one-shot. An id of 0 would mean that the timer was refused.
    const RunLoop::SourceId id = loop.addTimer(due, 0, [&] {
        ++fired;
        firedAt = HostTime::now();
    });
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(runUntil(loop, [&] { return fired > 0; }));
    // A timer may be late but not early, so only the lower bound is checked.
    EXPECT_GE(firedAt, due);
    EXPECT_FALSE(loop.contains(id));
    for (int i = 0; i < 5; ++i) loop.runOnce(0.005);
    EXPECT_EQ(fired, 1);
}

TEST(RunLoop, TimerFiringDoesNotEndTheRun) {
    RunLoop loop;
    int fired = 0;
    loop.addTimerAfter(0.001, 0, [&] { ++fired; });
    const uint64_t start = HostTime::now();
    // The timer fires after about 1 ms of the 30 ms, and the run then goes on waiting for the rest
    // of its time.
    EXPECT_EQ(loop.runOnce(0.03), RunResult::kTimedOut);
    EXPECT_GE(elapsedMs(start), 25.0);
    EXPECT_EQ(fired, 1);
}

TEST(RunLoop, RepeatingTimerFiresRepeatedlyUntilRemoved) {
    RunLoop loop;
    int fired = 0;
    const RunLoop::SourceId id = loop.addTimerAfter(0.002, 0.002, [&] { ++fired; });
    ASSERT_TRUE(runUntil(loop, [&] { return fired >= 4; }));
    EXPECT_TRUE(loop.contains(id));
    EXPECT_TRUE(loop.remove(id));
    // The first removal took the id out, so a second one finds nothing and says so.
    EXPECT_FALSE(loop.remove(id));
    // One run can fire the timer more than once, so the count may already be above 4. What matters
    // is that it stays at this value.
    const int atRemoval = fired;
    for (int i = 0; i < 5; ++i) loop.runOnce(0.005);
    EXPECT_EQ(fired, atRemoval);
}

TEST(RunLoop, StalledRepeatingTimerSkipsMissedPeriods) {
    RunLoop loop;
    int fired = 0;
    // Due 100 periods ago: one call, not a burst of a hundred.
    loop.addTimer(HostTime::now() - HostTime::fromMilliseconds(100), HostTime::fromMilliseconds(1), [&] { ++fired; });
    // Even with a time limit of 0, a run still fires the timers that are due.
    loop.runOnce(0);
    EXPECT_EQ(fired, 1);
}

TEST(RunLoop, TimerCanBeMovedLater) {
    RunLoop loop;
    int fired = 0;
    const RunLoop::SourceId id = loop.addTimerAfter(0.001, 0, [&] { ++fired; });
    // Timers fire only inside a run, so the original 1 ms may pass before this line without a
    // call. The new time replaces the old one and the id stays valid, which lets the timer be
    // brought forward again below.
    ASSERT_TRUE(loop.setTimerFireTime(id, HostTime::now() + HostTime::fromSeconds(3600)));
    for (int i = 0; i < 3; ++i) loop.runOnce(0.005);
    EXPECT_EQ(fired, 0);
    ASSERT_TRUE(loop.setTimerFireTime(id, HostTime::now()));
    loop.runOnce(0.005);
    EXPECT_EQ(fired, 1);
}

TEST(RunLoop, SourcesRemovedInsideCallbacksAreNotCalledAgain) {
    RunLoop loop;
    LoopbackSocket server, client;

    // A descriptor source that removes itself without reading: the datagram stays queued, yet
    // the callback must not run again.
    int fdCalls = 0;
    // Declared before addFd and captured by reference, because the callback needs an id that
    // exists only once addFd has returned.
    RunLoop::SourceId fdId = 0;
    fdId = loop.addFd(server.fd(), POLLIN, [&](int, short) {
        ++fdCalls;
        EXPECT_TRUE(loop.remove(fdId));
    });
    client.sendTo(server, "x");
    EXPECT_EQ(loop.runOnce(1.0), RunResult::kHandledSource);
    EXPECT_EQ(loop.runOnce(0.005), RunResult::kTimedOut);
    EXPECT_EQ(fdCalls, 1);
    EXPECT_EQ(loop.sourceCount(), 0u);

    // Two timers due in the same pass: the first removes the second and itself (repeating).
    int firstCalls = 0, secondCalls = 0;
    RunLoop::SourceId first = 0, second = 0;
    const uint64_t now = HostTime::now();
    // This timer is due one tick before the second, so it is called first when both are overdue.
    // Removing itself during its own call must also cancel the next period, or firstCalls would go
    // on rising.
    first = loop.addTimer(now, HostTime::fromMilliseconds(1), [&] {
        ++firstCalls;
        loop.remove(second);
        loop.remove(first);
    });
    second = loop.addTimer(now + 1, 0, [&] { ++secondCalls; });
    for (int i = 0; i < 3; ++i) loop.runOnce(0.005);
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(secondCalls, 0);
    EXPECT_EQ(loop.sourceCount(), 0u);
}

TEST(RunLoop, SourcesAddedInsideCallbacksRunLater) {
    RunLoop loop;
    LoopbackSocket server, client;
    int timerCalls = 0, fdCalls = 0;
    loop.addTimerAfter(0, 0, [&] {
        ++timerCalls;
        loop.addFd(server.fd(), POLLIN, [&](int, short) {
            ++fdCalls;
            server.receive();
        });
        // A timer added from a timer callback is not fired in the same pass.
        loop.addTimerAfter(0, 0, [&] { ++timerCalls; });
        // Still 1, because a timer with no delay is not called from within addTimerAfter either.
        EXPECT_EQ(timerCalls, 1);
    });
    // Nothing watches the server socket yet. The datagram waits in its queue until the timer
    // callback registers the descriptor.
    client.sendTo(server, "y");
    // Both counts must be exact at the same moment. A timer called too often would take its count
    // past 2, and the wait would run out.
    ASSERT_TRUE(runUntil(loop, [&] { return fdCalls == 1 && timerCalls == 2; }));
}

TEST(RunLoop, DisabledDescriptorIsNotReported) {
    RunLoop loop;
    LoopbackSocket server, client;
    int calls = 0;
    const RunLoop::SourceId id = loop.addFd(server.fd(), POLLIN, [&](int, short) {
        ++calls;
        server.receive();
    });
    // An event mask of 0 silences the source but keeps it registered. The datagram sent meanwhile
    // stays queued and is reported as soon as POLLIN is asked for again.
    ASSERT_TRUE(loop.setFdEvents(id, 0));
    client.sendTo(server, "z");
    EXPECT_EQ(loop.runOnce(0.005), RunResult::kTimedOut);
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(loop.setFdEvents(id, POLLIN));
    EXPECT_EQ(loop.runOnce(1.0), RunResult::kHandledSource);
    EXPECT_EQ(calls, 1);
}

TEST(RunLoop, ClosedDescriptorIsReportedOnceAndDropped) {
    RunLoop loop;
    // Capturing opens a file: do it first, so it cannot take the number of the closed descriptor.
    testing::internal::CaptureStderr();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[1]);
    std::vector<short> seen;
    const RunLoop::SourceId id = loop.addFd(fds[0], POLLIN, [&](int, short revents) { seen.push_back(revents); });
    close(fds[0]);  // the owner forgot to remove the source first
    // The loop still holds a number that no longer names an open file. poll reports POLLNVAL for
    // it although only POLLIN was asked for, and the callback gets to see that flag before the
    // source is dropped.
    const RunResult result = loop.runOnce(1.0);
    const std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, RunResult::kHandledSource);
    EXPECT_NE(warning.find("not open"), std::string::npos);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0] & POLLNVAL);
    EXPECT_FALSE(loop.contains(id));
    const uint64_t start = HostTime::now();
    EXPECT_EQ(loop.runOnce(0.005), RunResult::kTimedOut);
    // With the dead descriptor still in the set, poll would return at once instead of waiting. The
    // full wait shows that it is gone.
    EXPECT_GE(elapsedMs(start), 4.0);
}

TEST(RunLoop, StopEndsTheRun) {
    RunLoop loop;
    loop.stop();  // before the run: the next run ends at once
    uint64_t start = HostTime::now();
    EXPECT_EQ(loop.runOnce(5.0), RunResult::kStopped);
    EXPECT_LT(elapsedMs(start), 500.0);

    loop.addTimerAfter(0.001, 0, [&] { loop.stop(); });  // from inside a callback
    start = HostTime::now();
    // A timer alone does not end a run, so without the stop this one would last the whole 5
    // seconds.
    EXPECT_EQ(loop.runOnce(5.0), RunResult::kStopped);
    EXPECT_LT(elapsedMs(start), 500.0);

    EXPECT_EQ(loop.runOnce(0.005), RunResult::kTimedOut);  // the request was used up
}

TEST(RunLoop, RejectsUnusableSources) {
    RunLoop loop;
    // Adding reports a refusal with the id 0, here for a negative descriptor and below for empty
    // callbacks.
    EXPECT_EQ(loop.addFd(-1, POLLIN, [](int, short) {}), 0u);
    EXPECT_EQ(loop.addFd(0, POLLIN, nullptr), 0u);
    EXPECT_EQ(loop.addTimerAfter(0, 0, nullptr), 0u);
    // Ids that were not handed out get false as their answer.
    EXPECT_FALSE(loop.remove(12345));
    EXPECT_FALSE(loop.setFdEvents(12345, POLLIN));
    EXPECT_FALSE(loop.setTimerFireTime(12345, 0));
    const RunLoop::SourceId timer = loop.addTimerAfter(10, 0, [] {});
    // The id is valid but belongs to a timer, so a call meant for descriptors must refuse it. The
    // count below shows that the refused sources left nothing behind.
    EXPECT_FALSE(loop.setFdEvents(timer, POLLIN));
    EXPECT_EQ(loop.sourceCount(), 1u);
}

TEST(RunLoop, CurrentIsTheSameObjectOnOneThread) {
    // Comparing addresses shows that both calls refer to one lasting object and not to a new loop
    // each time.
    EXPECT_EQ(&RunLoop::current(), &RunLoop::current());
}
