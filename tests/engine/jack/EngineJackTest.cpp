// The engine on a real JACK server (dummy driver, two capture and eight playback ports): the
// render cycle runs as JACK's process callback with JACK's size and rate, a buffer-size change
// made with jack_bufsize mid-run rebuilds between cycles and reaches the dispatcher, and a
// server that goes away moves the engine to the null device with one warning, and one that
// comes back takes it back.
#include "engine/audio/EngineFixture.h"

#include "base/BaseFixture.h"
#include "support/JackServer.h"

#include <gtest/gtest.h>

#include <thread>

namespace ostrel_engine_test {
namespace {

using ostrel_model::AppEngine;
using ostrel_model::Engine;
using ostrel_test::JackServer;
using ostrel_test::waitUntil;

class EngineJackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!ostrel_test::haveProgram("jackd"))
            OSTREL_JACK_UNAVAILABLE("jackd is not installed (Debian package jackd2)");
    }
    // Two capture and eight playback ports; more driver options after those.
    bool startServer(std::vector<std::string> extra = {})
    {
        std::vector<std::string> options = {"-C", "2", "-P", "8"};
        options.insert(options.end(), extra.begin(), extra.end());
        return server.start(&why, options);
    }
    // Lets the engine run while the test thread stands in for the dispatcher (its service
    // step) and the peers take what the engine sent.
    bool runUntil(EngineHarness& h, const std::function<bool()>& done, int timeoutMs = 10000)
    {
        return waitUntil(
            [&] {
                h.engine->serviceStep();
                h.pumpPeers();
                return done();
            },
            timeoutMs);
    }
    ostrel_test::LogCapture logs;
    JackServer server;
    std::string why;
};

TEST_F(EngineJackTest, RendersInTheProcessCallbackAtJacksSizeAndFollowsABufferSizeChange)
{
    if (!startServer())
        OSTREL_JACK_UNAVAILABLE(why);
    EngineSettings s;
    s.frames = 1024; // the preference; JACK's own 256 wins
    s.deviceId = 1;
    s.pointJackNowhere = false;
    EngineHarness h(s);
    ASSERT_NE(h.engine->getUnit(), nullptr);
    ASSERT_EQ(h.engine->getUnit()->deviceId(), 1u);
    EXPECT_EQ(h.engine->getNumExtOutputs(), 8u);
    EXPECT_EQ(h.engine->getNumExtInputs(), 2u);
    EXPECT_EQ(h.engine->getAudioBuffSize(), 256u);
    EXPECT_EQ(h.engine->getCtlBufferSize(), 64u);
    EXPECT_DOUBLE_EQ(h.engine->getAudioSampleRate(), 48000.0);
    EXPECT_EQ(h.engine->getOutputChannelMap(), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(h.engine->getOutputEndpoints()->size(), 8u);
    ostrel_model::RenderContext* ctx = h.engine->getRenderContext();
    ASSERT_TRUE(h.engine->startAudio());
    ASSERT_TRUE(runUntil(h, [&] { return ctx->getCycleCount() > 20; }));
    EXPECT_EQ(h.engine->getNumCtlFrames(), 32u);

    ostrel_test::PeerResult r = ostrel_test::runJackPeer({"jack_bufsize", "512"});
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    ASSERT_TRUE(runUntil(h, [&] { return h.countAt(*h.hub, Engine::kEvRenderContext) >= 1; }));
    EXPECT_EQ(h.engine->getAudioBuffSize(), 512u);
    EXPECT_EQ(h.engine->getCtlBufferSize(), 64u);
    ASSERT_TRUE(runUntil(h, [&] { return h.engine->getNumCtlFrames() == 64u; }));
    EXPECT_EQ(h.engine->getCtlOverruns(), 0u);
    h.engine->stopAudio();
}

// The preference says 256 frames, the server runs at 1024: the control buffer follows the
// server, so every one of the 128 control frames of a cycle runs.
TEST_F(EngineJackTest, ControlBufferFollowsTheServersSizeNotThePreference)
{
    if (!startServer({"-p", "1024"}))
        OSTREL_JACK_UNAVAILABLE(why);
    EngineSettings s;
    s.frames = 256;
    s.deviceId = 1;
    s.pointJackNowhere = false;
    EngineHarness h(s);
    ASSERT_NE(h.engine->getUnit(), nullptr);
    ASSERT_EQ(h.engine->getUnit()->deviceId(), 1u);
    if (h.engine->getUnit()->bufferFrames() != 1024)
        OSTREL_JACK_UNAVAILABLE("the dummy driver did not take -p 1024");
    EXPECT_EQ(h.engine->getAudioBuffSize(), 1024u);
    EXPECT_EQ(h.engine->getCtlBufferSize(), 128u);
    ostrel_model::RenderContext* ctx = h.engine->getRenderContext();
    ASSERT_TRUE(h.engine->startAudio());
    ASSERT_TRUE(runUntil(h, [&] { return ctx->getCycleCount() > 10; }));
    h.engine->stopAudio();
    EXPECT_EQ(h.engine->getNumCtlFrames(), 128u);
    EXPECT_EQ(h.engine->getCtlOverruns(), 0u);
}

TEST_F(EngineJackTest, ServerThatGoesAwayMovesTheEngineToTheNullDeviceWithOneWarning)
{
    if (!startServer())
        OSTREL_JACK_UNAVAILABLE(why);
    EngineSettings s;
    s.frames = 256;
    s.deviceId = 1;
    s.pointJackNowhere = false;
    EngineHarness h(s);
    ASSERT_NE(h.engine->getUnit(), nullptr);
    ASSERT_EQ(h.engine->getUnit()->deviceId(), 1u);
    ostrel_model::RenderContext* ctx = h.engine->getRenderContext();
    ASSERT_TRUE(h.engine->startAudio());
    ASSERT_TRUE(runUntil(h, [&] { return ctx->getCycleCount() > 10; }));
    server.stop();
    ASSERT_TRUE(runUntil(h, [&] { return h.engine->getUnit()->deviceId() == AppEngine::kNullDeviceId; }));
    EXPECT_TRUE(h.engine->isRunning());
    const uint64_t before = ctx->getCycleCount();
    ASSERT_TRUE(runUntil(h, [&] { return ctx->getCycleCount() > before + 10; }));
    ASSERT_TRUE(runUntil(h, [&] { return h.countAt(*h.ui, ostrel_base::Domain::kUserWarningEvent) >= 1; }));
    // More cycles, no second warning.
    const uint64_t later = ctx->getCycleCount();
    ASSERT_TRUE(runUntil(h, [&] { return ctx->getCycleCount() > later + 20; }));
    EXPECT_EQ(h.countAt(*h.ui, ostrel_base::Domain::kUserWarningEvent), 1u);
    h.engine->stopAudio();
}

// The server comes back under its name while nothing else of the application asks for it (no
// MIDI on JACK, no change of the MIDI set-up reaches the engine): the engine's service step
// asks for the device again by itself, and its ports come back under the client name the
// application's device lister gives, not a name of the audio unit's own.
TEST_F(EngineJackTest, AServerThatComesBackTakesTheEngineBackUnderTheApplicationsClientName)
{
    if (!startServer())
        OSTREL_JACK_UNAVAILABLE(why);
    EngineSettings s;
    s.frames = 256;
    s.deviceId = 1;
    s.pointJackNowhere = false;
    s.jackClientName = "ostrelback" + std::to_string(getpid());
    EngineHarness h(s);
    ASSERT_NE(h.engine->getUnit(), nullptr);
    ASSERT_EQ(h.engine->getUnit()->deviceId(), 1u);
    ostrel_model::RenderContext* ctx = h.engine->getRenderContext();
    ASSERT_TRUE(h.engine->startAudio());
    ASSERT_TRUE(runUntil(h, [&] { return ctx->getCycleCount() > 10; }));

    // A server's end and start take their time on a loaded machine: the steps wait up to 20 s.
    constexpr int kServerStepMs = 20000;
    server.kill();
    ASSERT_TRUE(runUntil(
        h, [&] { return h.engine->getUnit()->deviceId() == AppEngine::kNullDeviceId; }, kServerStepMs))
        << logs.take();
    ASSERT_TRUE(server.startAgain(&why)) << why;
    ASSERT_TRUE(runUntil(h, [&] { return h.engine->getUnit()->deviceId() == 1u; }, kServerStepMs)) << logs.take();
    EXPECT_TRUE(h.engine->isRunning());
    const std::string ports = ostrel_test::runJackPeer({"jack_lsp"}).output;
    EXPECT_NE(ports.find(s.jackClientName + ":audio_out_1"), std::string::npos) << ports;
    EXPECT_EQ(ports.find("ostrel:audio_out_1"), std::string::npos) << ports;
    // The render cycle runs in the new server's callback again.
    const uint64_t back = ctx->getCycleCount();
    EXPECT_TRUE(runUntil(h, [&] { return ctx->getCycleCount() > back + 10; }, kServerStepMs));
    h.engine->stopAudio();
}

} // namespace
} // namespace ostrel_engine_test
