// The engine core and its render cycle on the null device: the inbound throttle, the sizes
// negotiated from the device, refused control rates, the output channel map, the device
// change, the auto-save rules, and the render thread's hygiene.
#include "engine/audio/EngineFixture.h"

#include "base/BaseFixture.h"
#include "base/EntityRef.h"
#include "base/LogRing.h"
#include "base/StandardEvents.h"
#include "event/MidiEvent.h"
#include "event/OfflineCommand.h"
#include "event/PropertyCommand.h"
#include "model/session/Session.h"
#include "plat/audio/AlsaPcmDeviceLister.h"
#include "support/AllocCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace ostrel_engine_test {
namespace {

using ostrel_model::AppEngine;
using ostrel_model::Engine;

TEST(EngineTablesTest, ThrottleFollowsTheBufferSize)
{
    struct Case {
        uint32_t frames;
        uint32_t events;
    };
    for (const Case& c : {Case{64, 1}, Case{65, 3}, Case{128, 3}, Case{256, 7}, Case{512, 15}, Case{513, 10},
                          Case{4096, 10}})
        EXPECT_EQ(Engine::eventsPerCycleFor(c.frames), c.events) << c.frames;
}

TEST(EngineTablesTest, ControlBufferIsTheBufferOverTheRateRoundedUpToAtLeast64)
{
    struct Case {
        uint32_t frames;
        uint32_t rate;
        uint32_t ctl;
    };
    for (const Case& c : {Case{256, 8, 64}, Case{1024, 2, 512}, Case{40000, 1, 40000}, Case{1024, 8, 128}})
        EXPECT_EQ(Engine::ctlBufferSizeFor(c.frames, c.rate), c.ctl) << c.frames << "/" << c.rate;
}

TEST(EngineTablesTest, ControlRateMustDivideTheBufferAndNotExceedIt)
{
    EXPECT_FALSE(Engine::controlRateFits(6, 1024));
    EXPECT_FALSE(Engine::controlRateFits(32, 16));
    EXPECT_FALSE(Engine::controlRateFits(0, 256));
    EXPECT_TRUE(Engine::controlRateFits(8, 256));
    EXPECT_TRUE(Engine::controlRateFits(16, 16));
}

TEST(EngineTablesTest, OutputMapRoutesTheEnabledPairsElseIdentity)
{
    uint32_t inUse = 0;
    std::vector<bool> firstTwoOfFour = {true, true, false, false};
    EXPECT_EQ(AppEngine::buildOutputChannelMap(8, &firstTwoOfFour, &inUse),
              (std::vector<int32_t>{0, 1, 2, 3, -1, -1, -1, -1}));
    EXPECT_EQ(inUse, 4u);
    // An odd channel count takes the identity.
    EXPECT_EQ(AppEngine::buildOutputChannelMap(3, &firstTwoOfFour, &inUse), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(inUse, 3u);
    // More pairs than the device has: only outputs / 2 are looked at.
    std::vector<bool> six(6, true);
    EXPECT_EQ(AppEngine::buildOutputChannelMap(4, &six, &inUse), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(inUse, 4u);
    // A disabled pair before an enabled one leaves its channels silent.
    std::vector<bool> gap = {false, true};
    EXPECT_EQ(AppEngine::buildOutputChannelMap(4, &gap, &inUse), (std::vector<int32_t>{-1, -1, 2, 3}));
    EXPECT_EQ(inUse, 2u);
    // No patchbay set-up: identity.
    EXPECT_EQ(AppEngine::buildOutputChannelMap(2, nullptr, &inUse), (std::vector<int32_t>{0, 1}));
}

class EngineCoreTest : public ::testing::Test {
protected:
    ostrel_test::LogCapture logs;
};

TEST_F(EngineCoreTest, SetExternalPrefsRecomputesRatesAndThrottle)
{
    EngineHarness h({.frames = 256, .controlRate = 8, .setUp = false});
    struct Case {
        uint32_t frames;
        uint32_t rate;
        uint32_t ctl;
        uint32_t events;
    };
    for (const Case& c : {Case{256, 8, 64, 7}, Case{1024, 2, 512, 10}, Case{64, 1, 64, 1}, Case{512, 4, 128, 15}}) {
        h.engine->setControlRateForTest(c.rate);
        h.engine->setExternalPrefs(c.frames, 44100.0);
        EXPECT_EQ(h.engine->getAudioBuffSize(), c.frames);
        EXPECT_EQ(h.engine->getCtlBufferSize(), c.ctl);
        EXPECT_EQ(h.engine->getMaxEventsPerCycle(), c.events);
        EXPECT_DOUBLE_EQ(h.engine->getMsPerCtlSample(), c.rate * 1000.0 / 44100.0);
    }
}

TEST_F(EngineCoreTest, RefusedControlRateFallsBackTo8AndTellsTheUserOnce)
{
    EngineHarness h({.frames = 1024, .controlRate = 6, .setUp = false});
    struct Case {
        uint32_t rate;
        uint32_t frames;
        uint32_t ctl;
    };
    for (const Case& c : {Case{6, 1024, 128}, Case{32, 16, 64}}) {
        h.engine->setControlRateForTest(c.rate);
        h.engine->setExternalPrefs(c.frames, 48000.0);
        EXPECT_EQ(h.engine->getControlRate(), 8u) << c.rate;
        EXPECT_EQ(h.engine->getCtlBufferSize(), c.ctl) << c.rate;
    }
    h.engine->sendAllOutbound();
    h.pumpPeers();
    EXPECT_EQ(h.countAt(*h.ui, ostrel_base::Domain::kUserWarningEvent), 1u);
}

TEST_F(EngineCoreTest, NullDeviceOpensAtThePreferredSizeAndFeedsTheEndpoints)
{
    EngineHarness h({.frames = 256, .controlRate = 8});
    ASSERT_NE(h.engine->getUnit(), nullptr);
    EXPECT_EQ(h.engine->getUnit()->deviceId(), AppEngine::kNullDeviceId);
    EXPECT_EQ(h.engine->getAudioBuffSize(), 256u);
    EXPECT_EQ(h.engine->getCtlBufferSize(), 64u);
    EXPECT_EQ(h.engine->getNumExtOutputs(), 2u);
    EXPECT_EQ(h.engine->getOutputEndpoints()->size(), 2u);
    ostrel_model::RenderContext* ctx = h.engine->getRenderContext();
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->getAudioBuffSize(), 256u);
    EXPECT_EQ(ctx->getCtlBufferSize(), 64u);
    // Idempotent start and stop.
    EXPECT_TRUE(h.engine->startAudio());
    EXPECT_TRUE(h.engine->startAudio());
    h.engine->stopAudio();
    h.engine->stopAudio();
    EXPECT_FALSE(h.engine->isRunning());
}

TEST_F(EngineCoreTest, LargerBufferRebuildsFromTheNegotiatedSizeAndReportsTheContext)
{
    EngineHarness h({.frames = 256, .controlRate = 8});
    // The device runs at 1024 while the preference said 256: every size follows the device,
    // so all 128 control frames run and no overrun is reported.
    h.cycle(1024);
    EXPECT_EQ(h.engine->getAudioBuffSize(), 1024u);
    EXPECT_EQ(h.engine->getCtlBufferSize(), 128u);
    EXPECT_EQ(h.engine->getNumCtlFrames(), 128u);
    EXPECT_EQ(h.engine->getCtlOverruns(), 0u);
    EXPECT_EQ(h.engine->getMaxEventsPerCycle(), 10u);
    h.pumpPeers();
    EXPECT_EQ(h.countAt(*h.hub, Engine::kEvRenderContext), 1u);

    // 513 frames on a 512 capacity gives 1024; a shrinking buffer keeps the capacity.
    EngineHarness g({.frames = 512, .controlRate = 8});
    g.cycle(512);
    EXPECT_EQ(g.engine->getAudioBuffSize(), 512u);
    g.pumpPeers();
    EXPECT_EQ(g.countAt(*g.hub, Engine::kEvRenderContext), 0u);
    g.bind();
    g.cycle(513);
    EXPECT_EQ(g.engine->getAudioBuffSize(), 1024u);
    g.cycle(128);
    EXPECT_EQ(g.engine->getAudioBuffSize(), 1024u);
    EXPECT_EQ(g.engine->getNumCtlFrames(), 16u);
}

TEST_F(EngineCoreTest, OutputsAreZeroFilledEveryCycle)
{
    EngineHarness h({.frames = 256});
    h.out.assign(2 * 8192, 0.75f);
    h.cycle(256);
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t f = 0; f < 256; ++f)
            ASSERT_EQ(h.out[c * 8192 + f], 0.0f);
}

TEST_F(EngineCoreTest, RebuildWaitsWhileTheServiceStepRuns)
{
    EngineHarness h({.frames = 256});
    // The service step has announced itself: the rebuild does not happen (and nothing
    // blocks); the cycle that needed it stays silent and the next one does it.
    EXPECT_TRUE(h.engine->tryTakeMemoryLock());
    h.engine->releaseMemoryLock();
    h.engine->holdServiceForTest(1);
    EXPECT_FALSE(h.engine->tryTakeMemoryLock());
    EXPECT_EQ(h.engine->getMemoryLock(), 0u);
    h.cycle(512);
    EXPECT_EQ(h.engine->getAudioBuffSize(), 256u);
    h.engine->holdServiceForTest(0);
    h.cycle(512);
    EXPECT_EQ(h.engine->getAudioBuffSize(), 512u);
    // While a rebuild holds the lock the service step skips.
    ASSERT_TRUE(h.engine->tryTakeMemoryLock());
    h.engine->serviceStep();
    EXPECT_NE(logs.take().find("Engine.service, SKIP ON MEMORY LOCK"), std::string::npos);
    h.engine->releaseMemoryLock();
}

// The ALSA back-end through alsa-lib's "null" PCM: its own thread runs the cycle.
TEST_F(EngineCoreTest, AlsaNullPcmRunsTheCycleOnItsOwnThread)
{
    EngineHarness h({.frames = 256, .deviceId = ostrel_plat::AlsaPcmDeviceLister::kFirstId});
    ASSERT_NE(h.engine->getUnit(), nullptr);
    if (h.engine->getUnit()->deviceId() != ostrel_plat::AlsaPcmDeviceLister::kFirstId)
        GTEST_SKIP() << "alsa-lib's null PCM does not open here";
    ostrel_model::RenderContext* ctx = h.engine->getRenderContext();
    ostrel_base::LogRing ring(1024);
    h.engine->setLogRing(&ring);
    ASSERT_TRUE(h.engine->startAudio());
    bool ran = false;
    for (int i = 0; i < 500 && !ran; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ran = h.engine->getUnit()->counters().cycles > 20;
    }
    h.engine->stopAudio();
    h.bind();
    EXPECT_TRUE(ran);
    EXPECT_GT(ctx->getCycleCount(), 20u);
    h.engine->setLogRing(nullptr);
}

// --- auto-save ---

class EngineAutoSaveTest : public EngineCoreTest {
protected:
    ostrel_model::Session* addChangedSession(EngineHarness& h)
    {
        h.bind();
        auto* session = ostrel_model::Session::create(h.mm, nullptr);
        session->setChanged(1);
        h.engine->addEntityAutoId(session, 0, 4);
        h.engine->sessionList()->add(session);
        h.engine->markSessionReady(session);
        return session;
    }
    static constexpr float kInterval = Engine::kAutoSaveIntervalMs;
};

TEST_F(EngineAutoSaveTest, SavesOnceTheIntervalOfRenderedAudioPassedAndNotAgainWhileLocked)
{
    EngineHarness h({.frames = 256, .autoSaveMode = 1});
    addChangedSession(h);
    h.engine->setWallClock([] { return int64_t(1796000000); });
    // 256 frames at 48 kHz render 5.33 ms: just short of the interval nothing happens.
    h.engine->setAutoSaveElapsedMs(kInterval - 10.0f);
    h.cycle(256);
    h.pumpPeers();
    EXPECT_EQ(h.countAt(*h.hub, ostrel_event::OfflineCommand::kOlAutoSaveSession), 0u);
    h.cycle(256);
    h.cycle(256); // the command reaches the engine's offline protocol, which forwards it
    h.pumpPeers();
    EXPECT_EQ(h.countAt(*h.hub, ostrel_event::OfflineCommand::kOlAutoSaveSession), 1u);
    EXPECT_EQ(h.engine->getModelLock(), 1u);
    EXPECT_LT(h.engine->getAutoSaveElapsedMs(), 20.0f);
    const std::string saveLog = logs.take();
    EXPECT_NE(saveLog.find("AppEngine: DO AUTO SAVE"), std::string::npos);
    // The time of the save, formatted where the log is printed.
    EXPECT_NE(saveLog.find("Mon Nov 30 00:53:20 2026"), std::string::npos) << saveLog;
    // While the command is out the model stays locked: no second save.
    h.engine->setAutoSaveElapsedMs(kInterval + 1.0f);
    for (int i = 0; i < 5; ++i)
        h.cycle(256);
    h.pumpPeers();
    EXPECT_EQ(h.countAt(*h.hub, ostrel_event::OfflineCommand::kOlAutoSaveSession), 1u);
    EXPECT_GT(h.engine->getAutoSaveElapsedMs(), kInterval);
}

TEST_F(EngineAutoSaveTest, UnchangedSessionOrOtherModeNeverSavesAndTheTimeKeepsCounting)
{
    struct Case {
        uint32_t mode;
        bool changed;
    };
    for (const Case& c : {Case{1, false}, Case{0, true}, Case{3, true}}) {
        EngineHarness h({.frames = 256, .autoSaveMode = c.mode});
        addChangedSession(h)->setChanged(c.changed);
        h.engine->setAutoSaveElapsedMs(kInterval + 1.0f);
        for (int i = 0; i < 3; ++i)
            h.cycle(256);
        h.pumpPeers();
        EXPECT_EQ(h.countAt(*h.hub, ostrel_event::OfflineCommand::kOlAutoSaveSession), 0u) << c.mode;
        EXPECT_GT(h.engine->getAutoSaveElapsedMs(), kInterval + 1.0f);
    }
}

TEST_F(EngineAutoSaveTest, ModeTwoWaitsForTheTransportToStop)
{
    EngineHarness h({.frames = 256, .autoSaveMode = 2});
    addChangedSession(h);
    h.engine->setAutoSaveElapsedMs(kInterval + 1.0f);
    // The transport the previous cycle left running: no save this cycle.
    h.engine->getRenderContext()->setTransportState(1);
    h.cycle(256);
    EXPECT_GT(h.engine->getAutoSaveElapsedMs(), kInterval);
    // The session (no master clock) leaves the transport stopped: the next cycle saves.
    h.cycle(256);
    EXPECT_LT(h.engine->getAutoSaveElapsedMs(), 20.0f);
    h.cycle(256);
    h.pumpPeers();
    EXPECT_EQ(h.countAt(*h.hub, ostrel_event::OfflineCommand::kOlAutoSaveSession), 1u);
}

TEST_F(EngineAutoSaveTest, NoSessionNeverSaves)
{
    EngineHarness h({.frames = 256, .autoSaveMode = 1});
    h.engine->setAutoSaveElapsedMs(kInterval + 1.0f);
    h.cycle(256);
    h.pumpPeers();
    EXPECT_EQ(h.countAt(*h.hub, ostrel_event::OfflineCommand::kOlAutoSaveSession), 0u);
}

// --- offline commands ---

TEST_F(EngineCoreTest, OfflineCommandRoundTripLocksUntilItReturns)
{
    EngineHarness h({.frames = 256});
    auto* session = ostrel_model::Session::create(h.mm, nullptr);
    h.engine->addEntityAutoId(session, 0, 4);
    h.engine->sessionList()->add(session);
    // First arrival: locked, handed to the hub with the entity as its data.
    auto* ref = ostrel_base::EntityRef::create(h.mm, session->getEntityId());
    auto* oc = ostrel_event::OfflineCommand::create(h.mm, h.ui->domain->getEntityId(), h.engine->getEntityId(),
                                                    h.engine->getEntityId(), 1512, nullptr, ref);
    oc->setFlags(ostrel_event::OfflineCommand::kFlagReturnToSender);
    oc->retain();
    h.engine->handleEvent(oc, nullptr, nullptr);
    EXPECT_EQ(h.engine->getModelLock(), 1u);
    EXPECT_EQ(oc->getData(), session);
    EXPECT_EQ(oc->getTarget(), ostrel_model::CadmoDomain::kHubEid);
    // Back from the hub: unlocked and returned to the sender.
    oc->setDone(1);
    h.engine->handleEvent(oc, nullptr, nullptr);
    EXPECT_EQ(h.engine->getModelLock(), 0u);
    EXPECT_EQ(oc->getTarget(), h.ui->domain->getEntityId());
    oc->release();
    // An entity that no longer exists unlocks the model again.
    auto* gone = ostrel_event::OfflineCommand::create(h.mm, h.engine->getEntityId(), h.engine->getEntityId(),
                                                      h.engine->getEntityId(), 1512, nullptr,
                                                      ostrel_base::EntityRef::create(h.mm, {2, 0, 4, 77}));
    h.engine->handleEvent(gone, nullptr, nullptr);
    EXPECT_EQ(h.engine->getModelLock(), 0u);
    EXPECT_NE(logs.take().find("NO ENTITY"), std::string::npos);
}

// --- CPU load ---

TEST_F(EngineCoreTest, CpuLoadIsPublishedOnlyWhenItsWholePercentChangesAtMostTwiceASecond)
{
    EngineHarness h({.frames = 256});
    const uint64_t second = h.engine->getHostTicksPerMs() * 1000;
    uint64_t now = 10 * second;
    h.engine->setLastLoadTimeForTest(now);
    // One busy stretch of `load` over a 0.6 s period, then the figure.
    auto period = [&](double load) {
        const uint64_t t0 = now;
        const uint64_t busy = uint64_t(load * 0.6 * double(second));
        h.engine->measureLoad(t0 + (uint64_t(0.6 * double(second)) - busy), t0 + uint64_t(0.6 * double(second)));
        now = t0 + uint64_t(0.6 * double(second));
    };
    period(0.251);
    EXPECT_NEAR(h.engine->getLastLoad(), 0.251f, 0.0005f);
    period(0.259); // still 25 %: not published, the last figure stays
    EXPECT_NEAR(h.engine->getLastLoad(), 0.251f, 0.0005f);
    period(0.2605);
    EXPECT_NEAR(h.engine->getLastLoad(), 0.2605f, 0.0005f);
    // Less than half a second since the last figure: nothing is computed.
    h.engine->measureLoad(now, now + second / 4);
    EXPECT_NEAR(h.engine->getLastLoad(), 0.2605f, 0.0005f);
}

// --- learn ---

TEST_F(EngineCoreTest, MidiLearnWaitsForNoteOnOrControlChangeAndForItsModule)
{
    EngineHarness h({.frames = 256});
    ostrel_model::RenderContext* ctx = h.engine->getRenderContext();
    auto* request = ostrel_event::PropertyCommand::createLearnMidi(h.mm, h.ui->domain->getEntityId(),
                                                                   ostrel_base::EntityId{2, 0, 2, 99}, 150, 0);
    h.engine->setMidiLearnTarget(request);
    EXPECT_EQ(ctx->getMidiLearnTarget(), request);
    // A note-off is no learn message; a control change whose module is not there keeps the
    // request armed.
    h.engine->publishLocalEvent(ostrel_event::MidiEvent::createNoteOff(h.mm, 0, 60.0f, 0.0f));
    EXPECT_EQ(ctx->getMidiLearnTarget(), request);
    h.engine->publishLocalEvent(ostrel_event::MidiEvent::createNoteOn(h.mm, 0, 60.0f, 1.0f));
    EXPECT_EQ(ctx->getMidiLearnTarget(), request);
    // A request of another class is dropped at the next learn message.
    h.engine->setMidiLearnTarget(ostrel_base::EntityRef::create(h.mm, ostrel_base::EntityId{2, 0, 2, 99}));
    h.engine->publishLocalEvent(ostrel_event::MidiEvent::createNoteOn(h.mm, 0, 60.0f, 1.0f));
    EXPECT_EQ(ctx->getMidiLearnTarget(), nullptr);
}

// --- render-thread hygiene ---

// The render thread, after a warm-up, allocates nothing from the heap, takes no blocking lock
// and prints nothing: its log lines go to the ring.
TEST_F(EngineCoreTest, RenderCycleIsCleanAfterWarmUp)
{
    for (uint32_t frames : {64u, 256u, 1024u}) {
        EngineHarness h({.frames = frames});
        ostrel_base::LogRing ring(1024);
        h.engine->setLogRing(&ring);
        for (int i = 0; i < 50; ++i)
            h.cycle(frames);
        logs.take();
        {
            ostrel_test::AllocCounter counter;
            for (int i = 0; i < 1000; ++i)
                h.cycle(frames);
            EXPECT_TRUE(counter.clean()) << frames << ": " << counter.counts().describe();
        }
        EXPECT_EQ(logs.take(), "") << frames;
        h.engine->setLogRing(nullptr);
    }
}

// The same on the null device's own timer thread, the way the application runs it.
struct CountingCallback {
    static void run(void* context, const ostrel_plat::AudioIOUnit::Cycle& cycle)
    {
        auto* self = static_cast<CountingCallback*>(context);
        const ostrel_test::AllocCounts before = ostrel_test::AllocCounter::threadTotals();
        AppEngine::renderCallback(self->engine, cycle);
        const ostrel_test::AllocCounts spent = ostrel_test::AllocCounter::threadTotals() - before;
        const uint32_t n = self->cycles.fetch_add(1) + 1;
        if (n > kWarmUp && spent.total() != 0)
            self->dirtyCycles.fetch_add(1);
    }
    static constexpr uint32_t kWarmUp = 20;
    AppEngine* engine = nullptr;
    std::atomic<uint32_t> cycles{0};
    std::atomic<uint32_t> dirtyCycles{0};
};

bool waitUntilCycles(const CountingCallback& counting, uint32_t n)
{
    for (int i = 0; i < 1000 && counting.cycles.load() < n; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return counting.cycles.load() >= n;
}

TEST_F(EngineCoreTest, NullDeviceThreadRunsCleanCycles)
{
    EngineHarness h({.frames = 64});
    ostrel_base::LogRing ring(1024);
    h.engine->setLogRing(&ring);
    CountingCallback counting;
    counting.engine = h.engine;
    h.engine->getUnit()->setRenderCallback(&CountingCallback::run, &counting);
    logs.take();
    ASSERT_TRUE(h.engine->startAudio());
    // Meanwhile the interface sends events the engine handles in its cycles.
    for (int i = 0; i < 2000 && counting.cycles.load() < 300; ++i) {
        h.ui->bind();
        for (int e = 0; e < 15; ++e)
            h.ui->domain->sendEventToTarget(ostrel_base::StandardMessage::create(
                h.ui->mm, Engine::kEvReportRemoteManagers, h.ui->domain->getEntityId(), h.engine->getEntityId(),
                nullptr, nullptr));
        h.ui->cycle();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(waitUntilCycles(counting, 300));
    h.engine->stopAudio();
    h.ui->cycle();
    h.bind();
    EXPECT_GT(counting.cycles.load(), CountingCallback::kWarmUp);
    if (ostrel_test::AllocCounter::available()) {
        EXPECT_EQ(counting.dirtyCycles.load(), 0u);
    }
    // Only the set-up thread's own start and stop lines reach standard output.
    std::string text = logs.take();
    for (const char* own : {"ENG: startAudio\n", "ENG: stopAudio\n"})
        if (size_t at = text.find(own); at != std::string::npos)
            text.erase(text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1,
                       at + strlen(own) - (text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1));
    EXPECT_EQ(text, "");
    h.engine->setLogRing(nullptr);
}

} // namespace
} // namespace ostrel_engine_test
