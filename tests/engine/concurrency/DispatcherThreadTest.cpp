// The dispatcher's own thread: events posted from other threads' domains onto the pending list,
// stopping before the first cycle and with events pending, and starting again after a join.

#include "engine/dispatcher/DispatcherCoreFixture.h"

#include "base/ArrayList.h"
#include "base/BaseFixture.h"
#include "base/Command.h"
#include "base/Integer.h"
#include "base/StandardEvents.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace ostrel_engine_test {
namespace {

using namespace ostrel_base;
using ostrel_model::Dispatcher;
using ostrel_model::joinDispatcherThread;
using ostrel_model::runningDispatcher;
using ostrel_model::StartDispatcherThread;
using ostrel_model::stopDispatcherThread;

constexpr uint32_t kPostedType = 4400;

// What the dispatcher's thread handled, in order (its thread writes; read after the join).
struct Handled {
    std::vector<std::pair<uint16_t, uint64_t>> events; // poster domain, value
    // The only member another thread may read while the dispatcher runs: the test polls this count
    // and leaves the vector alone until the join.
    std::atomic<uint32_t> count{0};

    static void record(Domain*, Event* event, uint64_t*, uint64_t*, void* context)
    {
        auto* self = static_cast<Handled*>(context);
        // Only commands of type 4400 are recorded with their poster and value. Any other event the
        // dispatcher handles raises the count alone, so the count can exceed the size of the
        // vector.
        if (auto* c = dynamic_cast<Command*>(event); c && c->getType() == kPostedType)
            self->events.emplace_back(c->getSource().domain, c->getValue());
        self->count.fetch_add(1, std::memory_order_release);
    }
};

// Polls about once a millisecond and returns false once the limit has passed. The condition is
// tested before the clock, so one that already holds returns without a sleep. It runs on the
// calling thread, which lets a caller do work in it between polls.
bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class DispatcherThreadTest : public ::testing::Test {
protected:
    void SetUp() override { dut.d->setEventHandler(&Handled::record, &handled); }
    // Runs even when an ASSERT has left the test early, and before the members are destroyed, so
    // the thread is gone before the handler's context and the dispatcher are.
    void TearDown() override
    {
        stopDispatcherThread();
        joinDispatcherThread();
    }
    // A command of the dispatcher's own domain, made on this thread before the thread runs.
    Command* ownEvent(uint64_t value)
    {
        return Command::create(dut.mm, EntityId{1, 0, 1, 1}, EntityId{1, 0, 1, 1}, kPostedType, value);
    }

    ostrel_test::LogCapture logs;
    DispatcherUnderTest dut;
    Handled handled;
};

TEST_F(DispatcherThreadTest, EventsPostedFromThreeThreadsAreHandledOnceInOrderPerPoster)
{
    constexpr uint32_t kPosters = 3;
    constexpr uint64_t kEach = 200;
    std::vector<std::unique_ptr<Peer>> peers;
    for (uint32_t i = 0; i < kPosters; ++i)
        peers.push_back(std::make_unique<Peer>(20 + i, dut.d));
    ASSERT_EQ(StartDispatcherThread(dut.d), 0);
    EXPECT_EQ(runningDispatcher(), dut.d);

    std::vector<std::thread> posters;
    for (uint32_t i = 0; i < kPosters; ++i)
        posters.emplace_back([&, i] {
            Peer& peer = *peers[i];
            peer.bind();
            for (uint64_t n = 0; n < kEach; ++n) {
                Command* c = Command::create(peer.mm, EntityId{uint16_t(20 + i), 0, 1, 1}, EntityId{1, 0, 1, 1},
                                             kPostedType, n);
                // The pool holds the reference that create gave, so without this retain the drain
                // below would free the command before it is posted.
                c->retain();
                peer.domain->drainAutoreleasePool(); // the retained reference is the only one left
                dut.d->handOverPendingEvent(c);
                // Spread the posts over about as many cycles, with bursts now and then.
                if (n % 7 != 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(2500));
            }
        });
    for (std::thread& t : posters)
        t.join();
    // The target is 3 * 200 = 600 handled events. Stopping earlier could leave some of them on the
    // pending list.
    ASSERT_TRUE(waitFor([&] { return handled.count.load(std::memory_order_acquire) >= kPosters * kEach; }));
    stopDispatcherThread();
    joinDispatcherThread();
    EXPECT_EQ(runningDispatcher(), nullptr);

    ASSERT_EQ(handled.events.size(), kPosters * kEach);
    // The value expected next from each poster. An event (21, 5) must find next[1] at 5 and sets
    // it to 6; a repeat or a gap fails the comparison.
    std::vector<uint64_t> next(kPosters, 0);
    for (const auto& [domain, value] : handled.events) {
        // These two bounds must end the test on failure, because domain - 20 is used as an index
        // into next.
        ASSERT_GE(domain, 20);
        ASSERT_LT(domain, 20 + kPosters);
        EXPECT_EQ(value, next[domain - 20]) << "poster " << domain;
        next[domain - 20] = value + 1;
    }
    for (uint32_t i = 0; i < kPosters; ++i)
        EXPECT_EQ(next[i], kEach);
    EXPECT_EQ(dut.d->getPendingListForTest()->size(), 0u);
    // The blocks of the handled events went home; the posters take them back.
    for (auto& peer : peers) {
        peer->bind();
        peer->domain->drainAutoreleasePool();
    }
}

TEST_F(DispatcherThreadTest, StopBeforeTheFirstCycleRunsOnlyTheEndOfThreadSteps)
{
    ASSERT_EQ(ostrel_model::startDispatcherThreadStopped(dut.d), 0);
    joinDispatcherThread();
    EXPECT_EQ(dut.d->getCycleCount(), 0u);
    EXPECT_EQ(runningDispatcher(), nullptr);
    const std::string text = logs.take();
    const size_t quit = text.find("quit dispatch");
    const size_t lock = text.find("quit lock: 0");
    const size_t destroy = text.find("Ostl : destroy dispatcher");
    const size_t osc = text.find("Dispatcher.shutdownAllOscServers");
    // A missing line has to fail here: npos is the largest size_t, so an absent last line would
    // still pass the order checks below.
    ASSERT_NE(quit, std::string::npos);
    ASSERT_NE(lock, std::string::npos);
    ASSERT_NE(destroy, std::string::npos);
    ASSERT_NE(osc, std::string::npos);
    EXPECT_LT(quit, lock);
    EXPECT_LT(lock, destroy);
    EXPECT_LT(destroy, osc);
}

TEST_F(DispatcherThreadTest, StopWithAThousandEventsPendingLosesAndLeaksNothing)
{
    dut.bind();
    for (uint64_t n = 0; n < 1000; ++n)
        dut.d->addPendingEvent(ownEvent(n));
    // Empties the pool on the thread that filled it; from here the pending list alone keeps the
    // 1000 events.
    dut.d->drainAutoreleasePool();
    // This thread gives up the dispatcher's domain before the dispatcher's own thread starts to
    // use it.
    Domain::setCurrentDomain(nullptr);
    ASSERT_EQ(StartDispatcherThread(dut.d), 0);
    // The stop follows the start at once, so how many events get handled varies from run to run.
    // Only the sum below is fixed: 300 handled, for example, leaves 700 on the list.
    stopDispatcherThread();
    joinDispatcherThread();
    // Handled by a cycle that ran, or still on the list, which the dispatcher releases.
    EXPECT_EQ(handled.events.size() + dut.d->getPendingListForTest()->size(), 1000u);
    // Whatever was handled must be the front of the list, in the order added: with 300 handled,
    // the values 0 to 299.
    for (size_t i = 0; i < handled.events.size(); ++i)
        EXPECT_EQ(handled.events[i].second, i);
}

TEST_F(DispatcherThreadTest, StartsAgainAfterAJoinAndRefusesASecondThread)
{
    for (int round = 0; round < 3; ++round) {
        const uint64_t before = dut.d->getCycleCount();
        ASSERT_EQ(StartDispatcherThread(dut.d), 0);
        EXPECT_EQ(runningDispatcher(), dut.d);
        EXPECT_NE(StartDispatcherThread(dut.d), 0);
        // The cycle count carries on across restarts, so it is compared with its value before this
        // start. Two more cycles show that the new thread really runs.
        ASSERT_TRUE(waitFor([&] { return dut.d->getCycleCount() >= before + 2; }));
        EXPECT_EQ(stopDispatcherThread(), 0);
        joinDispatcherThread();
        EXPECT_EQ(runningDispatcher(), nullptr);
    }
    joinDispatcherThread(); // nothing to join: returns at once
    const std::string text = logs.take();
    size_t quits = 0;
    // Each search resumes one character past the last hit. Three hits for three rounds mean that
    // the refused starts logged no end of their own.
    for (size_t at = text.find("quit dispatch"); at != std::string::npos; at = text.find("quit dispatch", at + 1))
        ++quits;
    EXPECT_EQ(quits, 3u);
    EXPECT_NE(text.find("a dispatcher thread is still running or not joined"), std::string::npos);
}

TEST_F(DispatcherThreadTest, PendingEventFromTheEnginesDomainIsAnsweredWhileRunning)
{
    Peer engine(2);
    dut.bind();
    dut.d->connectAsPrimaryToDomain(engine.domain, 1, 1);
    dut.d->drainAutoreleasePool(); // the connection's queues leave the pool before the thread runs
    engine.bind();
    StandardCommand* report = StandardCommand::create(engine.mm, EntityId{2, 0, 1, 1}, EntityId{1, 0, 1, 1}, 8505,
                                                      nullptr, Integer::create(engine.mm, 3));
    // No retain comes first here, unlike with handOverPendingEvent: the list must keep a reference
    // of its own, since the engine's pool is drained next.
    dut.d->addPendingEvent(report);
    engine.domain->drainAutoreleasePool();
    Domain::setCurrentDomain(nullptr);
    ASSERT_EQ(StartDispatcherThread(dut.d), 0);
    ASSERT_TRUE(waitFor([&] {
        // The engine's side has no thread, so each poll runs one of its cycles; the reply is
        // looked for after that.
        engine.cycle();
        return !engine.received().empty();
    }));
    stopDispatcherThread();
    joinDispatcherThread();
    EXPECT_EQ(engine.received()[0].type, 7544u);
    // With the dispatcher's thread joined, this thread can take its domain again to undo the
    // connection made above.
    dut.bind();
    dut.d->disconnectAsPrimaryToDomain(engine.domain);
}

} // namespace
} // namespace ostrel_engine_test
