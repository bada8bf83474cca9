// The engine with a session on a real JACK server (dummy driver, 48 kHz, 256 frames, two
// capture and eight playback ports):
// - the render thread's hygiene inside JACK's process callback, as on the null device;
// - what the main mix bus plays reaches the engine's first two JACK outputs: a sine of known
//   frequency and level, recorded from those ports by jack_rec and measured by sox.
#include "engine/audio/RenderThreadProbe.h"

#include "base/BaseFixture.h"
#include "support/JackServer.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace ostrel_hygiene {
namespace {

using ostrel_test::runPeer;

constexpr uint32_t kJackDeviceId = 1;

class EngineHygieneJackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!ostrel_test::haveProgram("jackd"))
            OSTREL_JACK_UNAVAILABLE("jackd is not installed (Debian package jackd2)");
        if (!server.start(&why, {"-C", "2", "-P", "8"}))
            OSTREL_JACK_UNAVAILABLE(why);
    }
    static RigOptions onJack() { return {.frames = 256, .deviceId = kJackDeviceId, .pointJackNowhere = false}; }

    ostrel_test::LogCapture logs; // set-up and tear-down lines; the window prints to standard output
    ostrel_test::JackServer server;
    std::string why;
};

TEST_F(EngineHygieneJackTest, SessionCyclesInTheProcessCallbackAllocateNothingLockNothingPrintNothing)
{
    HygieneRig rig(onJack());
    ASSERT_NE(rig.engine->getUnit(), nullptr);
    ASSERT_EQ(rig.engine->getUnit()->deviceId(), kJackDeviceId) << "the engine did not open the JACK server";
    rig.buildHygieneSession();
    ASSERT_TRUE(rig.engine->isSessionReady(rig.session)) << rig.logText();

    CycleWatch watch(rig.engine);
    const WindowResult r = runWindow(rig, watch, 300, 1000);
    ASSERT_TRUE(r.finished) << "JACK ran " << watch.cyclesRun() << " cycles";
    if (ostrel_test::AllocCounter::available()) {
        EXPECT_EQ(r.counts.total(), 0u) << r.dirtyCycles << " of 1000 cycles: " << r.counts.describe();
    }
    EXPECT_EQ(r.printed.size(), 0u) << r.printed.substr(0, 400);
    expectEveryPathRan(rig, r);
}

// --- the main output, recorded ---

// The JACK port of ours whose name ends in `suffix` (a server port never does).
std::string ownPort(const std::string& suffix)
{
    std::istringstream lines(ostrel_test::runJackPeer({"jack_lsp"}).output);
    for (std::string line; std::getline(lines, line);)
        if (line.size() > suffix.size() && line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0 &&
            line.rfind("system:", 0) != 0)
            return line;
    return "";
}

// The number after `label` in sox's stat report; NaN when the report has no such line.
double statValue(const std::string& report, const std::string& label)
{
    const size_t at = report.find(label);
    return at == std::string::npos ? std::nan("") : std::strtod(report.c_str() + at + label.size(), nullptr);
}

// sox's stat report of `file`, of one channel (1 or 2) or of both (0), of the whole file or
// of `length` seconds from `start`.
std::string soxStat(const std::string& file, int channel, double start = 0.0, double length = 0.0)
{
    std::vector<std::string> command = {"sox", file, "-n"};
    if (channel > 0)
        command.insert(command.end(), {"remix", std::to_string(channel)});
    if (length > 0.0)
        command.insert(command.end(), {"trim", std::to_string(start), std::to_string(length)});
    command.push_back("stat");
    return runPeer(command).output;
}

// The frequency sox hears in the channel: the median of its rough estimates over twenty
// twentieths of a second. One lost JACK period (the dummy driver runs without real-time
// priority here, and the machine may be busy) throws the estimate of the block it falls in;
// the median stands on the rest.
double medianFrequency(const std::string& file, int channel)
{
    std::vector<double> estimates;
    for (int b = 0; b < 20; ++b)
        estimates.push_back(statValue(soxStat(file, channel, 0.05 * b, 0.05), "Rough   frequency:"));
    std::sort(estimates.begin(), estimates.end());
    return 0.5 * (estimates[9] + estimates[10]);
}

// Runs the engine for about `ms` milliseconds while the test thread plays dispatcher and
// interface.
void runFor(HygieneRig& rig, int ms)
{
    for (int i = 0; i < ms / 2; ++i) {
        rig.engine->serviceStep();
        rig.peersTurn();
        rig.drainLogs();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

TEST_F(EngineHygieneJackTest, MainMixSinePlaysAtItsLevelOnTheFirstTwoOutputs)
{
    for (const char* tool : {"jack_rec", "soxi", "sox"})
        if (!ostrel_test::haveProgram(tool))
            OSTREL_JACK_UNAVAILABLE(std::string(tool) + " is not installed (jack_rec: package jackd2; sox, soxi: package sox)");
    constexpr double kHz = 440.0;
    constexpr double kDb = -6.0;
    const double peak = std::pow(10.0, kDb / 20.0);

    HygieneRig rig(onJack());
    ASSERT_EQ(rig.engine->getUnit()->deviceId(), kJackDeviceId) << "the engine did not open the JACK server";
    rig.buildToneSession(float(kHz), float(kDb));
    // The preview player (the sample synth, silent without a sample) is wired to the main bus
    // from the engine's start; beside it only the tone feeds the main mix.
    const uint32_t preview = rig.engine->getPreviewModule() ? 1u : 0u;
    ASSERT_EQ(rig.mainBusInput()->getNumConnections(), 1u + preview) << "only the tone feeds the main mix";
    ASSERT_TRUE(rig.engine->startAudio());
    runFor(rig, 500); // the tone's volume, the bus gain and the output level have glided in
    const std::string left = ownPort(":audio_out_1");
    const std::string right = ownPort(":audio_out_2");
    ASSERT_FALSE(left.empty() || right.empty()) << ostrel_test::runJackPeer({"jack_lsp"}).output;

    ostrel_test::TempDir dir;
    const std::string wav = dir.file("main.wav");
    const ostrel_test::PeerResult rec = ostrel_test::runJackPeer({"jack_rec", "-f", wav, "-d", "1", left, right}, 15000);
    rig.engine->stopAudio();
    ASSERT_EQ(rec.exitStatus, 0) << rec.output;

    EXPECT_EQ(runPeer({"soxi", "-r", wav}).output, "48000\n");
    EXPECT_EQ(runPeer({"soxi", "-c", wav}).output, "2\n");
    const double seconds = std::strtod(runPeer({"soxi", "-D", wav}).output.c_str(), nullptr);
    EXPECT_NEAR(seconds, 1.0, 0.1);
    // Both channels carry the sine: its peak, its RMS (peak / sqrt 2), its frequency.
    for (int channel : {1, 2}) {
        SCOPED_TRACE(channel);
        const std::string report = soxStat(wav, channel);
        EXPECT_NEAR(statValue(report, "Maximum amplitude:"), peak, 0.02 * peak) << report;
        EXPECT_NEAR(statValue(report, "RMS     amplitude:"), peak / std::sqrt(2.0), 0.02 * peak) << report;
        EXPECT_NEAR(medianFrequency(wav, channel), kHz, 5.0) << report;
    }
    const std::string both = soxStat(wav, 0);
    EXPECT_NEAR(statValue(both, "RMS     amplitude:"), peak / std::sqrt(2.0), 0.02 * peak) << both;
}

} // namespace
} // namespace ostrel_hygiene
