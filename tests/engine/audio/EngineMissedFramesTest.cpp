// Frames the audio device played without a cycle (an xrun, which a JACK server reports as a
// jump of its frame time) move the cycle's sample time on by as much, so that what follows the
// sample time (the looper's record heads) passes them instead of drifting behind the clock.

#include "engine/audio/EngineFixture.h"

#include "plat/audio/AudioIOUnit.h"

#include <gtest/gtest.h>

#include <vector>

namespace ostrel_engine_test {
namespace {

TEST(EngineMissedFramesTest, FramesTheDevicePlayedWithoutACycleMoveTheSampleTimeOn)
{
    EngineHarness h({.frames = 256});
    std::vector<float> out(2 * 256, 0.0f);
    float* ptrs[2] = {out.data(), out.data() + 256};
    uint64_t host = 1;
    const auto run = [&](uint32_t missed) {
        ostrel_plat::AudioIOUnit::Cycle cycle;
        cycle.frames = 256;
        cycle.numOutputs = 2;
        cycle.outputs = ptrs;
        cycle.hostTime = ++host * 1000000ull;
        cycle.missedFrames = missed;
        ostrel_model::AppEngine::renderCallback(h.engine, cycle);
        return h.engine->getRenderContext()->getSampleTime();
    };
    const double t0 = run(0);
    EXPECT_EQ(run(0), t0 + 256.0);
    EXPECT_EQ(run(512), t0 + 2 * 256.0 + 512.0) << "two cycles the device played without us";
    EXPECT_EQ(run(0), t0 + 3 * 256.0 + 512.0) << "the clock stays moved on";
    EXPECT_TRUE(h.engine->getRenderContext()->getTimeStampFlags() & ostrel_model::AudioTimeStamp::kSampleTimeValid);
}

} // namespace
} // namespace ostrel_engine_test
