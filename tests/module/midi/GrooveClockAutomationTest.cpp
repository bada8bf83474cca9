// Automation recorded and played on the real clock: the engine hands the clock's "Standard
// Clock" buffer to the render context, a module's moves are recorded against it, and after a
// locate back the moves play at the beats they were made.

#include "module/midi/ClockFixture.h"

#include "model/framework/Port.h"
#include "model/framework/Preset.h"
#include "model/framework/TestModuleType.h"

#include <cmath>

namespace ostrel_clock_test {
namespace {

namespace tp = ostrel_model_test::tp;
using ostrel_model_test::TestModule;

class ClockAutomationTest : public ClockTest {
protected:
    void SetUp() override
    {
        ClockTest::SetUp();
        engine->registerModuleMeta(ostrel_model_test::makeTestModuleMeta(mm));
        module = TestModule::make(mm, engine->lookupModuleMetaByRef(ostrel_base::String::create(mm,
                                                                                           ostrel_model_test::kTestModuleRef)));
        module->retain();
        module->setEngineContext(ctx);
        module->preProdSetup(ctx);
        // What the engine does at the start of every cycle.
        ostrel_model::Port* standard = clock->getPort(ostrel_model::EngineContext::kMediaClock, 1, 0);
        ASSERT_NE(nullptr, standard);
        ctx->setRtaClockBuffer(standard->getBuffer(ctx));
        engine->rtaContext = ctx;
        // The preference defaults: takes start on a beat and last four beats.
        ctx->setRtaQuantizeMode(RenderContext::kDefaultRtaQuantizeMode);
        ctx->setRtaAutoRecordLength(RenderContext::kDefaultRtaAutoRecordLength);
    }
    void TearDown() override
    {
        ostrel_base::Domain::setCurrentDomain(engine);
        module->release();
        ClockTest::TearDown();
    }
    // One cycle: the clock renders (and with it the automation step), then the module.
    void step()
    {
        ctx->setCycleFrames(cycleFrames);
        ctx->beginSession(clock->isRunning(), 120.0f, clock->getCurrentBeat(), 4);
        clock->render(ctx);
        module->preRender(ctx);
        ++engine->cycle;
        engine->drainAutoreleasePool();
    }
    void runTo(double beat)
    {
        for (int guard = 0; clock->getCurrentBeat() < beat && guard < 100000; ++guard)
            step();
    }
    TestModule* module = nullptr;
};

TEST_F(ClockAutomationTest, RecordedMovesPlayBackAtTheirBeats)
{
    clock->start();
    clock->setIntParam(GrooveClock::kRtaRecord, 1);
    runTo(0.5);
    runTo(1.2); // the take starts on the next beat
    ASSERT_EQ(RenderContext::kRtaRecording, ctx->getRtaRecState());
    const double start = ctx->getRtaStartBeat();
    struct Move {
        double at;
        float value;
    } moves[] = {{1.5, 0.2f}, {2.5, 0.6f}, {3.5, -0.4f}};
    for (const Move& m : moves) {
        runTo(start + m.at);
        module->setParamById(tp::kLevel, 0, ostrel_base::ParamValue::fromFloat(m.value), 1, 1,
                             ostrel_model::StandardModule::kFromController);
    }
    runTo(start + 4.5); // the take stops itself after four beats
    ASSERT_NE(RenderContext::kRtaRecording, ctx->getRtaRecState());
    EXPECT_EQ(0, clock->getIntParam(GrooveClock::kRtaRecord));
    ASSERT_TRUE(module->getCurrPreset()->hasRtaTrack(tp::kLevel, 0));

    module->setFloatParam(tp::kLevel, 0.9f);
    clock->locateToBeat(start);
    for (const Move& m : moves) {
        runTo(start + m.at + 0.1);
        EXPECT_FLOAT_EQ(m.value, module->getFloatParam(tp::kLevel)) << "at " << m.at;
    }
}

} // namespace
} // namespace ostrel_clock_test
