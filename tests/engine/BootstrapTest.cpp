// The shared start-up with stand-ins for the subsystems still to come: an engine domain of id 2
// and an echo AU helper; MIDI skipped.

#include "engine/dispatcher/DispatcherCoreFixture.h"

#include "base/BaseFixture.h"
#include "base/Command.h"
#include "base/DomainConnection.h"
#include "engine/audio/AudioUnitHelper.h"
#include "engine/Bootstrap.h"
#include "model/device/RenderContext.h"
#include "plat/UserDefaults.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace ostrel_engine_test {
namespace {

using namespace ostrel_base;
using ostrel_model::AuHelperMain;
using ostrel_model::Bootstrap;
using ostrel_model::BootstrapHooks;
using ostrel_model::CadmoDomain;
using ostrel_model::Dispatcher;
using ostrel_model::joinDispatcherThread;
using ostrel_model::runningDispatcher;
using ostrel_model::StartDispatcherThread;
using ostrel_model::stopDispatcherThread;

// Answers each request with its reply code and remembers what it was asked.
class EchoHelper : public AuHelperMain {
public:
    using AuHelperMain::AuHelperMain;
    void handleEvent(Event* event) override
    {
        // The type is noted before the base class handles the event, so the record doesn't depend
        // on what that handling does to it.
        seen.push_back(event->getType());
        AuHelperMain::handleEvent(event);
    }
    std::vector<uint32_t> seen;
};

// What the interface domain's own entity received.
struct InterfaceLog {
    std::vector<Delivered> events;
    // `context` must be the InterfaceLog that was registered with the handler, because it is cast
    // back unchecked. The fields are copied out so that the log holds no pointer to the event, and
    // the two result slots are left as they were.
    static void record(Domain*, Event* event, uint64_t*, uint64_t*, void* context)
    {
        Delivered r;
        r.type = event->getType();
        // An event that is not a Command is still logged, with its type alone; value and source
        // keep what Delivered starts with.
        if (auto* c = dynamic_cast<Command*>(event)) {
            r.value = int64_t(c->getValue());
            r.source = c->getSource();
        }
        static_cast<InterfaceLog*>(context)->events.push_back(r);
    }
};

// Supplies Bootstrap with hooks that build a PeerDomain as the engine, and keeps raw pointers to
// what they made so that a test can drive and inspect it. The engine has no thread of its own
// here: it moves when pumpUntil cycles it on the test's thread.
class BootstrapTest : public ::testing::Test {
protected:
    // The lambdas capture the fixture, so it has to outlive the Bootstrap they are given to. A
    // Bootstrap local to the test body meets that.
    BootstrapHooks hooks()
    {
        BootstrapHooks h;
        h.createEngine = [this]() -> CadmoDomain* {
            engineMM = newManager(1u << 20);
            engine = PeerDomain::make(engineMM, 2);
            return engine;
        };
        h.makeEngineContext = [](Dispatcher& d, CadmoDomain& e) -> ostrel_model::EngineContext* {
            return ostrel_model::RenderContext::create(d.getMemoryManager(), &e);
        };
        h.destroyEngine = [this](CadmoDomain* e) {
            // The engine is made current for its own draining and destruction, then the current
            // domain is cleared so that it doesn't point at a destroyed object.
            Domain::setCurrentDomain(e);
            e->drainAutoreleasePool();
            e->destroy();
            Domain::setCurrentDomain(nullptr);
            engine = nullptr;
        };
        // Has to run after destroyEngine, since the engine was made from this manager.
        h.destroyEngineMemory = [this] {
            engineMM->destroy();
            engineMM = nullptr;
        };
        h.makeAuHelperMain = [this](AtomicQueue* requests, AtomicQueue* replies) {
            auto helper = std::make_unique<EchoHelper>(requests, replies);
            // The raw pointer is taken before ownership moves to the caller, so `echo` may be read
            // just while that owner keeps the helper alive.
            echo = helper.get();
            return std::unique_ptr<AuHelperMain>(std::move(helper));
        };
        return h;
    }
    // Inbound events come first, so answers they produce can leave in the same round. The engine
    // must not be null, and it stays the current domain afterwards.
    void cycleEngine()
    {
        Domain::setCurrentDomain(engine);
        engine->processInboundEvents();
        engine->drainAutoreleasePool();
        engine->sendAllOutbound();
        engine->sendAllBackdoor();
    }
    // Pumps the main thread and the engine until `done` or a generous limit.
    bool pumpUntil(Bootstrap& b, const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The condition is tested before the deadline, so one that already holds returns true
        // without any pumping.
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            // Null when no createEngine hook was given or once destroyEngine has run; the main
            // thread is still pumped then.
            if (engine)
                cycleEngine();
            b.pumpMain();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    ostrel_test::ScopedHome home;
    ostrel_test::LogCapture logs;
    MemoryManager* engineMM = nullptr;
    PeerDomain* engine = nullptr;
    EchoHelper* echo = nullptr;
};

// The "LogLevel" preference that shows every routine line (the default shows info and above).
void showEveryLine() { ostrel_plat::UserDefaults::standard().setInt("LogLevel", 2); }

TEST_F(BootstrapTest, BringsUpTheDispatcherAndTheFirstCycleAnswersTheEnginesState)
{
    ostrel_model::BootstrapOptions options;
    options.skipMidi = true;
    showEveryLine();
    Bootstrap boot(hooks(), options);
    ASSERT_TRUE(boot.start());
    Dispatcher* d = boot.getDispatcher();
    EXPECT_EQ(runningDispatcher(), d);
    EXPECT_EQ(d->getAppEngine(), engine);
    ASSERT_NE(d->getConnection(2), nullptr);
    ASSERT_NE(d->getConnection(9), nullptr);
    ASSERT_NE(boot.getInterface()->getConnection(2), nullptr);
    ASSERT_NE(d->getEngineContext(), nullptr);
    EXPECT_FLOAT_EQ(d->getEngineContext()->getSampleRamLimitMB(), 2048.0f);
    EXPECT_NE(boot.getInterfacePatchbaySpec(), nullptr);
    EXPECT_NE(boot.getInterfaceAudioInputs(), nullptr);
    EXPECT_NE(d->getObjectMeta(ostrel_base::fourCC("stdc")), nullptr);

    // `received` grows inside cycleEngine, on this same thread, so the first entry can be read as
    // soon as the wait ends.
    ASSERT_TRUE(pumpUntil(boot, [&] { return !engine->received->empty(); }));
    EXPECT_EQ((*engine->received)[0].type, 7544u);
    EXPECT_EQ((*engine->received)[0].source, (EntityId{1, 0, 1, 1}));

    boot.shutdown();
    EXPECT_EQ(runningDispatcher(), nullptr);
    EXPECT_EQ(boot.getDispatcher(), nullptr);
    EXPECT_EQ(engine, nullptr);
    // Taken after shutdown so that the stop and destroy lines are in the text too.
    const std::string text = logs.take();
    // The dispatcher's own start lines follow the preference once it is read.
    const char* order[] = {"Reading Audio Units...",
                           "MIDI is skipped by option",
                           "step \"setupEngineMidi\" is not built yet",
                           "StartDispatcherThread, disp:",
                           "step \"startAudio\" is not built yet",
                           "Dispatcher: stop thread",
                           "quit dispatch",
                           "Ostl : destroy dispatcher",
                           "Dispatcher.deInit"};
    // Each search starts where the previous line was found. If one is found at offset 120, a
    // following line that occurs just at offset 80 gives npos and fails the test.
    size_t at = 0;
    for (const char* line : order) {
        const size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line;
        at = found;
    }
}

TEST_F(BootstrapTest, ShutdownRequestTravelsThroughTheHelperAndDoneReachesTheInterface)
{
    ostrel_model::BootstrapOptions options;
    options.skipMidi = true;
    Bootstrap boot(hooks(), options);
    ASSERT_TRUE(boot.start());
    InterfaceLog ui;
    // Installed before the request is sent, so the answer cannot arrive unrecorded.
    boot.getInterface()->setEventHandler(&InterfaceLog::record, &ui);

    // The command is allocated from the engine's manager and sent in its name, so the engine has
    // to be the current domain; pumpUntil's engine cycles then send out what is queued.
    Domain::setCurrentDomain(engine);
    engine->sendEventToTarget(Command::create(engineMM, EntityId{2, 0, 1, 1}, EntityId{1, 0, 1, 1}, 8502, 0));
    ASSERT_TRUE(pumpUntil(boot, [&] { return !ui.events.empty(); }));
    ASSERT_EQ(ui.events.size(), 1u);
    EXPECT_EQ(ui.events[0].type, 8503u);
    EXPECT_EQ(ui.events[0].value, 0);
    EXPECT_EQ(ui.events[0].source, (EntityId{1, 0, 1, 1}));
    ASSERT_NE(echo, nullptr);
    // Comparing the whole vector also shows that the helper was asked nothing else.
    EXPECT_EQ(echo->seen, std::vector<uint32_t>{8502});
    EXPECT_FALSE(echo->isServing());
    boot.shutdown();
}

TEST_F(BootstrapTest, WithoutAnyHookItRunsAndShutsDown)
{
    ostrel_model::BootstrapOptions options;
    options.skipMidi = true;
    showEveryLine();
    {
        Bootstrap boot({}, options);
        ASSERT_TRUE(boot.start());
        EXPECT_EQ(boot.getEngine(), nullptr);
        // With no engine to cycle, the wait just pumps the main thread while the dispatcher counts
        // its own cycles.
        ASSERT_TRUE(pumpUntil(boot, [&] { return boot.getDispatcher()->getCycleCount() >= 2; }));
        // The destructor shuts down.
    }
    // Checked outside the inner block, once the destructor has run without an explicit shutdown
    // call.
    EXPECT_EQ(runningDispatcher(), nullptr);
    const std::string text = logs.take();
    EXPECT_NE(text.find("step \"createEngine\" is not built yet"), std::string::npos);
    EXPECT_NE(text.find("no engine, so no engine state to report"), std::string::npos);
    EXPECT_NE(text.find("quit dispatch"), std::string::npos);
}

} // namespace
} // namespace ostrel_engine_test
