// The render thread's hygiene with a session playing: on the null device's own timer thread,
// an engine rendering 8 stacks of node graphs, modulation, MIDI in and out, meters and
// recording, while the test thread feeds MIDI and parameter commands and plays dispatcher
// and interface, makes no heap call, takes no blocking lock and prints nothing.
#include "engine/audio/RenderThreadProbe.h"

#include "base/BaseFixture.h"

#include <gtest/gtest.h>

namespace ostrel_hygiene {
namespace {

constexpr uint32_t kWarmUp = 300;
constexpr uint32_t kWindow = 1000;

TEST(EngineHygieneTest, SessionCyclesOnTheNullDeviceThreadAllocateNothingLockNothingPrintNothing)
{
    ostrel_test::LogCapture logs; // set-up and tear-down lines; the window prints to standard output
    HygieneRig rig({.frames = 256});
    ASSERT_NE(rig.engine->getUnit(), nullptr);
    ASSERT_EQ(rig.engine->getUnit()->deviceId(), AppEngine::kNullDeviceId);
    rig.buildHygieneSession();
    ASSERT_TRUE(rig.engine->isSessionReady(rig.session)) << rig.logText();

    CycleWatch watch(rig.engine);
    const WindowResult r = runWindow(rig, watch, kWarmUp, kWindow);
    ASSERT_TRUE(r.finished) << "the device ran " << watch.cyclesRun() << " cycles";
    if (ostrel_test::AllocCounter::available()) {
        EXPECT_EQ(r.counts.total(), 0u) << r.dirtyCycles << " of " << kWindow << " cycles: " << r.counts.describe();
    }
    EXPECT_EQ(r.printed.size(), 0u) << r.printed.substr(0, 400);
    expectEveryPathRan(rig, r);
}

} // namespace
} // namespace ostrel_hygiene
