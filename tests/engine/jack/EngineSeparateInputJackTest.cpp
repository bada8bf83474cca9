// Input from a device other than the output device: the engine renders on the null device while
// a JACK server (dummy driver, two capture ports) is its input device. A tone from jack_metro
// connected to the engine's JACK input reaches the engine's input endpoint through the input
// ring; when the input server goes away the engine goes on, its input silent.
#include "engine/audio/EngineFixture.h"

#include "base/BaseFixture.h"
#include "model/device/AudioEndpoint.h"
#include "plat/audio/JackAudioDeviceLister.h"
#include "support/JackServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

namespace ostrel_engine_test {
namespace {

using ostrel_model::AppEngine;
using ostrel_model::AudioEndpoint;
using ostrel_test::JackServer;
using ostrel_test::PeerProcess;
using ostrel_test::waitUntil;

class EngineSeparateInputJackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!ostrel_test::haveProgram("jackd") || !ostrel_test::haveProgram("jack_metro"))
            OSTREL_JACK_UNAVAILABLE("jackd or jack_metro is not installed (Debian package jackd2)");
        if (!server.start(&why, {"-C", "2", "-P", "2"}))
            OSTREL_JACK_UNAVAILABLE(why);
        EngineSettings s;
        s.deviceId = AppEngine::kNullDeviceId;
        s.inputDeviceId = ostrel_plat::JackAudioDevice::kDeviceId;
        s.pointJackNowhere = false;
        harness = std::make_unique<EngineHarness>(s);
    }
    void TearDown() override { harness.reset(); }

    // The loudest sample the engine's first input endpoint saw in the last cycle; read with
    // the device stopped, so the render thread is not writing it.
    float lastInputPeak()
    {
        auto* endpoint = dynamic_cast<AudioEndpoint*>(harness->engine->getInputEndpoints()->get(0));
        if (!endpoint || !endpoint->getBuffer() || !endpoint->getBuffer()->mData)
            return -1.0f;
        const auto* samples = static_cast<const float*>(endpoint->getBuffer()->mData);
        float peak = 0.0f;
        for (uint32_t i = 0; i < endpoint->getBuffer()->mDataByteSize / sizeof(float); ++i)
            peak = std::max(peak, std::fabs(samples[i]));
        return peak;
    }

    ostrel_test::LogCapture logs;
    JackServer server;
    std::string why;
    std::unique_ptr<EngineHarness> harness;
};

TEST_F(EngineSeparateInputJackTest, AToneOnTheInputDeviceReachesTheEngineRenderingOnAnother)
{
    AppEngine* engine = harness->engine;
    ASSERT_NE(engine->getInputUnit(), nullptr) << logs.take();
    EXPECT_EQ(engine->getUnit()->deviceId(), AppEngine::kNullDeviceId);
    EXPECT_EQ(engine->getNumExtInputs(), 2u);

    PeerProcess tone;
    ASSERT_TRUE(tone.startJackClient({"jack_metro", "-n", "tone", "-b", "60", "-f", "440", "-A", "0.5", "-D", "950"}, [] {
        return ostrel_test::runJackPeer({"jack_lsp", "tone"}).output.find("tone:") != std::string::npos;
    }));
    const std::string tonePort = [] {
        const std::string out = ostrel_test::runJackPeer({"jack_lsp", "tone"}).output;
        return out.substr(0, out.find('\n'));
    }();
    ASSERT_EQ(ostrel_test::runJackPeer({"jack_connect", tonePort, "ostrel:audio_in_1"}).exitStatus, 0);

    // The tone swells and fades once a second: a few short runs find it sounding.
    float peak = 0.0f;
    for (int attempt = 0; attempt < 20 && peak < 0.1f; ++attempt) {
        // A run of a few cycles (the input's own count: on a loaded machine they take longer).
        const uint64_t before = engine->getInputUnit()->counters().cycles;
        ASSERT_TRUE(engine->startAudio());
        ASSERT_TRUE(ostrel_test::waitUntil([&] { return engine->getInputUnit()->counters().cycles >= before + 10; }));
        engine->stopAudio();
        peak = lastInputPeak();
    }
    EXPECT_GT(peak, 0.1f);
    EXPECT_LE(peak, 0.51f);
    EXPECT_GT(engine->getInputUnit()->counters().cycles, 0u);
    tone.stop();
}

TEST_F(EngineSeparateInputJackTest, WhenTheInputDeviceGoesAwayTheEngineGoesOnWithSilentInput)
{
    AppEngine* engine = harness->engine;
    ASSERT_NE(engine->getInputUnit(), nullptr);
    ASSERT_TRUE(engine->startAudio());
    const uint64_t before = engine->getUnit()->counters().cycles;
    server.stop();
    ASSERT_TRUE(waitUntil(
        [&] {
            engine->serviceStep();
            return engine->getInputUnit() == nullptr;
        },
        10000));
    EXPECT_NE(logs.take().find("the audio input device went away"), std::string::npos);
    // The output device was never touched: its cycles go on.
    EXPECT_TRUE(waitUntil([&] { return engine->getUnit()->counters().cycles > before + 10; }));
    engine->stopAudio();
    EXPECT_EQ(lastInputPeak(), 0.0f);
}

} // namespace
} // namespace ostrel_engine_test
