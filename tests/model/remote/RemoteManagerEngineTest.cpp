// A remote manager inside a real application engine: the master volume goes through the
// engine's own main-volume property (6105) and reaches its main bus, the transport follows
// the session's master clock and is refused while an external clock drives it, real-time
// automation recording arms the clock, and a thousand cycles of transport and volume commands
// make no heap call and take no blocking lock.

#include "engine/audio/EngineSessionFixture.h"
#include "model/remote/TestSurface.h"

#include "base/Float.h"
#include "base/ParamValue.h"
#include "model/framework/Module.h"
#include "module/midi/GrooveClock.h"
#include "support/AllocCounter.h"

#include <gtest/gtest.h>

namespace ostrel_engine_sess_test {
namespace {

using ostrel_base::ParamValue;
using ostrel_model::RemoteManagerBase;
using ostrel_module::GrooveClock;
using ostrel_remote_test::TestSurfaceManager;
using ostrel_remote_test::TestSurfaceSpec;

constexpr uint32_t kRunState = 150;
constexpr uint32_t kRtaArmed = 701;
constexpr uint32_t kExtSync = 422;

class RemoteManagerEngineTest : public EngineSessionTest {
protected:
    void SetUp() override
    {
        EngineSessionTest::SetUp();
        session = addSession("Song");
        bindEngine();
        clock = GrooveClock::create(engMm);
        clock->retain();
        clock->setUpAsNewModule(GrooveClock::createModuleMeta(engMm), "Master Clock");
        clock->setMasterClock(1);
        session->setMasterClock(clock);
        manager = TestSurfaceManager::make(engMm, TestSurfaceSpec::create(engMm));
        manager->retain();
        manager->addSession(session);
        engine->drainAutoreleasePool();
    }
    void TearDown() override
    {
        bindEngine();
        manager->shutdown();
        manager->release();
        session->setMasterClock(nullptr);
        clock->release();
        EngineSessionTest::TearDown();
    }
    // The commands the manager posted reach their targets in the engine.
    void settle()
    {
        bindEngine();
        engine->processInboundEvents();
        engine->drainAutoreleasePool();
    }
    float mainVolume() { return dynamic_cast<ostrel_base::Float*>(engine->getProperty(6105, nullptr))->getValue(); }

    Session* session = nullptr;
    GrooveClock* clock = nullptr;
    TestSurfaceManager* manager = nullptr;
};

TEST_F(RemoteManagerEngineTest, MasterVolumeGoesThroughTheEnginesMainVolume)
{
    struct Step {
        float value;
        uint32_t relative;
        float expected;
    };
    const Step steps[] = {{127.0f, 0, 110.0f}, {1.0f, 1, 110.0f}, {127.0f, 1, 109.5f}, {0.0f, 0, 0.0f},
                          {127.0f, 1, 0.0f},   {1.0f, 1, 0.5f}};
    for (const Step& s : steps) {
        manager->handleMainVolume(s.value, s.relative);
        EXPECT_FLOAT_EQ(s.expected, mainVolume()) << s.value << " " << s.relative;
        EXPECT_FLOAT_EQ(s.expected, engine->getMainVolume());
    }
    // The engine publishes each change to its subscribers.
    EXPECT_GE(listener->count(6105), 6u);
    auto* last = dynamic_cast<ostrel_base::Float*>(listener->last(6105));
    ASSERT_NE(nullptr, last);
    EXPECT_FLOAT_EQ(0.5f, last->getValue());
}

TEST_F(RemoteManagerEngineTest, TransportIsRefusedWhileAnExternalClockRunsIt)
{
    clock->setParamValue(kExtSync, ParamValue::fromInt(1));
    manager->toggleTransport();
    settle();
    EXPECT_EQ(0, clock->getParamById(kRunState).asInt()) << "started against the external clock";
    clock->setParamValue(kExtSync, ParamValue::fromInt(0));
    manager->toggleTransport();
    settle();
    EXPECT_NE(0, clock->getParamById(kRunState).asInt()) << "the transport did not start";
    EXPECT_EQ(1u, manager->isTransportRunning());
    manager->toggleTransport();
    settle();
    EXPECT_EQ(0, clock->getParamById(kRunState).asInt()) << "the transport did not stop";
}

TEST_F(RemoteManagerEngineTest, RealTimeRecordingStartsTheTransportAndArmsTheClock)
{
    manager->toggleRtaRecording();
    settle();
    EXPECT_NE(0, clock->getParamById(kRunState).asInt());
    EXPECT_EQ(1, clock->getParamById(kRtaArmed).asInt());
    manager->toggleRtaRecording();
    settle();
    EXPECT_EQ(0, clock->getParamById(kRtaArmed).asInt()) << "the second toggle leaves it armed";
}

TEST_F(RemoteManagerEngineTest, TransportAndVolumeCyclesMakeNoHeapCall)
{
    // Warm-up: the pools hold what one round makes.
    for (int i = 0; i < 4; ++i) {
        manager->toggleTransport();
        manager->handleMainVolume(float(i), 1);
        manager->serviceCycle(context);
        settle();
    }
    // The test's own listener keeps (retains) every publication: it lets go of them each
    // cycle, in vectors with room made beforehand, so its keeping grows no pool.
    listener->forget();
    for (auto* list : {&listener->values, &listener->args})
        list->reserve(16);
    listener->ids.reserve(16);
    ostrel_test::AllocCounter counter;
    for (int i = 0; i < 1000; ++i) {
        manager->toggleTransport();
        manager->handleMainVolume(float(i % 128), i % 2);
        manager->serviceCycle(context);
        settle();
        listener->forget();
    }
    const ostrel_test::AllocCounts counts = counter.counts();
    EXPECT_TRUE(counter.clean()) << counts.describe();
}

} // namespace
} // namespace ostrel_engine_sess_test
