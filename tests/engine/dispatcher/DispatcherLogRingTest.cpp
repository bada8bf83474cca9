// The engine's log lines through a ring that the dispatcher's cycle prints: the engine's
// thread writes nothing itself, the lines appear when the dispatcher cycles, in order.

#include "engine/dispatcher/DispatcherCoreFixture.h"

#include "base/BaseFixture.h"
#include "base/LogRing.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>

using namespace ostrel_base;
using namespace ostrel_engine_test;

namespace {

// Lets a peer domain with id 2 log into a LogRing and checks what the dispatcher prints from it.
// The first two tests give the ring to the engine domain with setLogRing, register it with
// addLogRing, log two lines from a short-lived thread and read standard output through the
// fixture's capture. The last test exercises the dispatcher's table of rings alone, without
// logging. Clock times are replaced by T, so the first test can search for whole lines, prefix
// included.
std::string withoutClock(const std::string& text)
{
    static const std::regex hms(R"(\d\d:\d\d:\d\d)");
    return std::regex_replace(text, hms, "T");
}

class DispatcherLogRingTest : public ::testing::Test {
protected:
    ostrel_test::LogCapture logs;
    DispatcherUnderTest dut;
    ostrel_model::Dispatcher* d = dut.d;
    LogRing ring;
};

// Logs on a thread of its own bound to the engine domain, as the render thread would.
void logOnEngineThread(Peer& engine, const char* first, const char* second)
{
    // The thread is joined before the helper returns, so the captured references stay valid and
    // both lines have been logged when the caller looks.
    std::thread render([&] {
        engine.bind();
        engine.domain->logInfo("%s\n", first);
        // The first line goes through the domain object, this one through the thread's current
        // domain, so both routes have to end in the ring.
        logInCurrentDomain(kLogError, "%s\n", second);
        Domain::setCurrentDomain(nullptr);
    });
    render.join();
}

} // namespace

TEST_F(DispatcherLogRingTest, EngineLinesAppearOnlyWhenTheDispatcherCycles)
{
    Peer engine(2);
    engine.domain->setLogRing(&ring);
    dut.bind();
    ASSERT_TRUE(d->addLogRing(&ring));
    // Empties the capture, so that the check for "" below sees nothing printed during set-up.
    logs.take();

    logOnEngineThread(engine, "Engine.render, one", "Engine.render, two");
    EXPECT_EQ(logs.take(), "") << "the engine's thread wrote to standard output";

    d->runCycle();
    const std::string printed = withoutClock(logs.take());
    // The number in brackets is the id given to Peer, padded to three places, not the id of the
    // dispatcher that prints the line.
    const size_t one = printed.find("[  2] T INFO Engine.render, one\n");
    const size_t two = printed.find("[  2] T ERR  Engine.render, two\n");
    ASSERT_NE(one, std::string::npos) << printed;
    ASSERT_NE(two, std::string::npos) << printed;
    EXPECT_LT(one, two);

    d->runCycle();
    EXPECT_EQ(logs.take().find("[  2]"), std::string::npos) << "printed twice";

    dut.bind();
    EXPECT_TRUE(d->removeLogRing(&ring));
    engine.domain->setLogRing(nullptr);
}

TEST_F(DispatcherLogRingTest, RemovingARingPrintsWhatItStillHolds)
{
    Peer engine(2);
    engine.domain->setLogRing(&ring);
    dut.bind();
    ASSERT_TRUE(d->addLogRing(&ring));
    logOnEngineThread(engine, "Engine.stop, last", "Engine.stop, very last");
    // Taken before the removal and with no runCycle in between, so whatever is captured next was
    // printed by removeLogRing itself.
    logs.take();
    dut.bind();
    EXPECT_TRUE(d->removeLogRing(&ring));
    const std::string printed = logs.take();
    EXPECT_NE(printed.find("Engine.stop, last"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Engine.stop, very last"), std::string::npos) << printed;

    // Gone from the cycle: later lines wait in the ring.
    logOnEngineThread(engine, "Engine.after, one", "Engine.after, two");
    d->runCycle();
    EXPECT_EQ(logs.take().find("Engine.after"), std::string::npos);
    engine.domain->setLogRing(nullptr);
}

TEST_F(DispatcherLogRingTest, TheRingTableRefusesNullDuplicatesUnknownAndOverflow)
{
    std::vector<std::unique_ptr<LogRing>> more;
    EXPECT_FALSE(d->addLogRing(nullptr));
    EXPECT_TRUE(d->addLogRing(&ring));
    EXPECT_FALSE(d->addLogRing(&ring));
    // Starts at 1 because the fixture's ring already holds a place: kMaxLogRings - 1 more fill the
    // table.
    for (uint32_t i = 1; i < ostrel_model::Dispatcher::kMaxLogRings; ++i) {
        more.push_back(std::make_unique<LogRing>(2));
        EXPECT_TRUE(d->addLogRing(more.back().get()));
    }
    LogRing extra(2);
    EXPECT_FALSE(d->addLogRing(&extra));
    EXPECT_FALSE(d->removeLogRing(&extra));
    EXPECT_TRUE(d->removeLogRing(&ring));
    EXPECT_TRUE(d->addLogRing(&extra)); // the freed place is used again
    // The rings in the vector die at the end of the test, before the fixture's dispatcher, so they
    // are taken out of its table first.
    for (auto& r : more)
        EXPECT_TRUE(d->removeLogRing(r.get()));
    EXPECT_TRUE(d->removeLogRing(&extra));
}
