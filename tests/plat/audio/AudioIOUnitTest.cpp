// The audio units without a JACK server: the null device's timer unit and ALSA's "null" PCM,
// opened through the installed device lister as the engine opens them.

#include "plat/HostTime.h"
#include "plat/audio/AlsaPcmAudioUnit.h"
#include "plat/audio/AudioIOUnit.h"
#include "plat/audio/NullAudioUnit.h"
#include "plat/audio/SystemAudioDevices.h"
#include "support/AllocCounter.h"
#include "support/JackServer.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using ostrel_plat::AlsaPcmAudioUnit;
using ostrel_plat::AlsaPcmDeviceLister;
using ostrel_plat::AudioDeviceLister;
using ostrel_plat::AudioIOUnit;
using ostrel_plat::HostTime;
using ostrel_plat::NullAudioDevice;
using ostrel_plat::NullAudioUnit;
using ostrel_plat::SystemAudioDevices;
using ostrel_test::AllocCounter;
using ostrel_test::AllocCounts;
using ostrel_test::waitUntil;

constexpr uint32_t kNullId = NullAudioDevice::kDeviceId;
constexpr uint32_t kNullPcmId = AlsaPcmDeviceLister::kFirstId;

// What the callback saw, written on the I/O thread into fixed storage (no allocation there).
struct CycleLog {
    static constexpr uint32_t kMax = 64;
    struct Entry {
        uint32_t frames = 0;
        uint32_t unitFrames = 0; // bufferFrames() as the callback saw it
        uint64_t hostTime = 0;
        uint64_t calledAt = 0;
        uint64_t timeBase = 0; // the unit as a sync clock's time base
        bool inputSilent = false;
        bool outputZeroed = false;
        AllocCounts sinceLastCycle; // the unit's own work between two callbacks
    };
    std::array<Entry, kMax> entries{};
    std::atomic<uint32_t> count{0};
    std::atomic<uint64_t> calls{0};
    AudioIOUnit* unit = nullptr;
    AllocCounts lastTotals;
    bool haveTotals = false;

    static void callback(void* context, const AudioIOUnit::Cycle& cycle)
    {
        auto* self = static_cast<CycleLog*>(context);
        const AllocCounts totals = AllocCounter::threadTotals();
        self->calls.fetch_add(1);
        const uint32_t n = self->count.load();
        if (n < kMax) {
            Entry& e = self->entries[n];
            e.frames = cycle.frames;
            e.unitFrames = self->unit ? self->unit->bufferFrames() : 0;
            e.hostTime = cycle.hostTime;
            e.calledAt = HostTime::now();
            e.timeBase = self->unit ? self->unit->syncTimeNow() : 0;
            e.inputSilent = true;
            for (uint32_t c = 0; c < cycle.numInputs; ++c)
                for (uint32_t f = 0; f < cycle.frames; ++f)
                    e.inputSilent = e.inputSilent && cycle.inputs[c][f] == 0.0f;
            e.outputZeroed = true;
            for (uint32_t c = 0; c < cycle.numOutputs; ++c)
                for (uint32_t f = 0; f < cycle.frames; ++f)
                    e.outputZeroed = e.outputZeroed && cycle.outputs[c][f] == 0.0f;
            if (self->haveTotals)
                e.sinceLastCycle = totals - self->lastTotals;
            self->count.store(n + 1);
        }
        // Leave something behind: the next cycle must get its outputs zeroed again.
        for (uint32_t c = 0; c < cycle.numOutputs; ++c)
            for (uint32_t f = 0; f < cycle.frames; ++f)
                cycle.outputs[c][f] = 0.5f;
        self->lastTotals = AllocCounter::threadTotals();
        self->haveTotals = true;
    }
};

// Installs a lister of this machine's devices with libjack pointed at a server nobody runs.
class AudioIOUnitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* old = std::getenv("JACK_DEFAULT_SERVER"))
            saved = old;
        const std::string none = "ostrel-none-" + std::to_string(getpid());
        setenv("JACK_DEFAULT_SERVER", none.c_str(), 1);
        previous = AudioDeviceLister::install(&devices);
    }
    void TearDown() override
    {
        AudioDeviceLister::install(previous);
        if (saved.empty())
            unsetenv("JACK_DEFAULT_SERVER");
        else
            setenv("JACK_DEFAULT_SERVER", saved.c_str(), 1);
    }

    static AudioIOUnit::Request request(uint32_t frames, double rate)
    {
        AudioIOUnit::Request r;
        r.bufferFrames = frames;
        r.sampleRate = rate;
        return r;
    }

    // Runs the unit until the log is full.
    static void runFull(AudioIOUnit& unit, CycleLog& log)
    {
        log.unit = &unit;
        unit.setRenderCallback(&CycleLog::callback, &log);
        ASSERT_TRUE(unit.start());
        ASSERT_TRUE(waitUntil([&] { return log.count.load() == CycleLog::kMax; }, 20000));
        unit.stop();
    }

    SystemAudioDevices devices;
    AudioDeviceLister* previous = nullptr;
    std::string saved;
};

TEST_F(AudioIOUnitTest, NullDeviceNegotiatesWhatItTakesAndKeepsItsOwnOtherwise)
{
    struct Case {
        uint32_t frames;
        double rate;
        uint32_t wantFrames;
        uint32_t wantRate;
    };
    const Case cases[] = {
        {256, 48000.0, 256, 48000},
        {0, 0.0, 256, 48000},        // nothing asked: what the device has now
        {4096, 96000.0, 4096, 96000},
        {8, 12345.0, 4096, 96000},   // refused size and rate: the device's stay
    };
    for (const Case& c : cases) {
        std::string why;
        std::unique_ptr<AudioIOUnit> unit = AudioIOUnit::open(kNullId, request(c.frames, c.rate), &why);
        ASSERT_NE(unit, nullptr) << why;
        EXPECT_EQ(unit->deviceId(), kNullId);
        EXPECT_EQ(unit->bufferFrames(), c.wantFrames) << c.frames;
        EXPECT_EQ(unit->sampleRate(), c.wantRate) << c.rate;
        EXPECT_EQ(unit->numInputs(), 2u);
        EXPECT_EQ(unit->numOutputs(), 2u);
    }
    AudioIOUnit::Request noInput = request(256, 48000.0);
    noInput.input = false;
    EXPECT_EQ(AudioIOUnit::open(kNullId, noInput)->numInputs(), 0u);
}

TEST_F(AudioIOUnitTest, UnknownDeviceOrNoListerOpensNothing)
{
    std::string why;
    EXPECT_EQ(AudioIOUnit::open(999, request(256, 48000.0), &why), nullptr);
    EXPECT_NE(why.find("999"), std::string::npos) << why;
    EXPECT_EQ(AudioIOUnit::open(1, request(256, 48000.0), &why), nullptr) << "no JACK server runs";
    AudioDeviceLister::install(nullptr);
    EXPECT_EQ(AudioIOUnit::open(kNullId, request(256, 48000.0), &why), nullptr);
    EXPECT_NE(why.find("lister"), std::string::npos) << why;
}

// The timer runs at the device's cadence: every stamp is the start plus the frames rendered so
// far at the unit's rate, and no cycle runs before its stamp (wake-ups at absolute times).
TEST_F(AudioIOUnitTest, NullUnitRunsCyclesAtItsCadenceWithSilentInput)
{
    std::unique_ptr<AudioIOUnit> unit = AudioIOUnit::open(kNullId, request(256, 48000.0));
    ASSERT_NE(unit, nullptr);
    CycleLog log;
    runFull(*unit, log);

    const uint64_t first = log.entries[0].hostTime;
    const bool realigned = unit->counters().lateCycles > 0;
    for (uint32_t k = 0; k < CycleLog::kMax; ++k) {
        const CycleLog::Entry& e = log.entries[k];
        EXPECT_EQ(e.frames, 256u) << k;
        // The frames rendered before the cycle: its first frame in the device's count.
        EXPECT_EQ(uint64_t(k) * 256, e.timeBase) << k;
        EXPECT_TRUE(e.inputSilent) << k;
        EXPECT_TRUE(e.outputZeroed) << k;
        EXPECT_GE(e.calledAt, e.hostTime) << "cycle " << k << " ran before its time";
        if (!realigned) {
            EXPECT_EQ(e.hostTime - first, NullAudioUnit::framesToNs(uint64_t(k) * 256, 48000)) << k;
        }
        if (k > 0) {
            EXPECT_TRUE(!AllocCounter::available() || e.sinceLastCycle.total() == 0)
                << "cycle " << k << ": " << e.sinceLastCycle.describe();
        }
    }
    EXPECT_GE(unit->counters().cycles, uint64_t(CycleLog::kMax));
    EXPECT_EQ(unit->counters().cycles * 256, unit->framesRendered());
    EXPECT_EQ(48000.0, unit->syncTicksPerSecond());
}

TEST(NullAudioUnitClock, FramesToNanosecondsIsExactOverLongRuns)
{
    EXPECT_EQ(NullAudioUnit::framesToNs(48000, 48000), 1000000000u);
    EXPECT_EQ(NullAudioUnit::framesToNs(256, 48000), 5333333u);
    EXPECT_EQ(NullAudioUnit::framesToNs(3 * 256, 48000), 16000000u); // no rounding drift
    EXPECT_EQ(NullAudioUnit::framesToNs(44100ull * 86400 * 30, 44100), 86400ull * 30 * 1000000000ull);
    EXPECT_EQ(NullAudioUnit::framesToNs(100, 0), 0u);
}

TEST_F(AudioIOUnitTest, StartAndStopAreIdempotentAndStopEndsTheCycles)
{
    std::unique_ptr<AudioIOUnit> unit = AudioIOUnit::open(kNullId, request(64, 48000.0));
    ASSERT_NE(unit, nullptr);
    CycleLog log;
    unit->setRenderCallback(&CycleLog::callback, &log);
    unit->stop(); // before any start
    EXPECT_FALSE(unit->isRunning());
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(unit->start());
        ASSERT_TRUE(unit->start());
        EXPECT_TRUE(unit->isRunning());
        const uint64_t before = log.calls.load();
        ASSERT_TRUE(waitUntil([&] { return log.calls.load() > before + 3; }));
        unit->stop();
        unit->stop();
        EXPECT_FALSE(unit->isRunning());
        const uint64_t after = log.calls.load();
        // 64 frames at 48 kHz: 20 periods pass in this pause.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(log.calls.load(), after) << "a cycle ran after stop returned";
        EXPECT_EQ(unit->counters().cycles, after);
    }
}

TEST_F(AudioIOUnitTest, AfterTheCallbackIsSwappedTheOldOneIsNeverCalled)
{
    std::unique_ptr<AudioIOUnit> unit = AudioIOUnit::open(kNullId, request(32, 96000.0));
    ASSERT_NE(unit, nullptr);
    struct Counter {
        std::atomic<uint32_t> calls{0};
        static void callback(void* c, const AudioIOUnit::Cycle&) { static_cast<Counter*>(c)->calls.fetch_add(1); }
    };
    ASSERT_TRUE(unit->start());
    for (int round = 0; round < 20; ++round) {
        Counter first, second;
        unit->setRenderCallback(&Counter::callback, &first);
        ASSERT_TRUE(waitUntil([&] { return first.calls.load() > 0; }));
        unit->setRenderCallback(&Counter::callback, &second);
        const uint32_t after = first.calls.load();
        ASSERT_TRUE(waitUntil([&] { return second.calls.load() > 1; }));
        EXPECT_EQ(after, first.calls.load()) << "round " << round;
    }
    unit->setRenderCallback(nullptr, nullptr);
    unit->stop();
}

TEST_F(AudioIOUnitTest, AlsaNullPcmRunsCyclesOfThePeriodSize)
{
    std::string why;
    std::unique_ptr<AudioIOUnit> unit = AudioIOUnit::open(kNullPcmId, request(256, 48000.0), &why);
    ASSERT_NE(unit, nullptr) << why;
    auto* alsa = dynamic_cast<AlsaPcmAudioUnit*>(unit.get());
    ASSERT_NE(alsa, nullptr);
    EXPECT_EQ(alsa->pcmName(), "null");
    EXPECT_EQ(alsa->playbackFormat(), SND_PCM_FORMAT_FLOAT);
    EXPECT_EQ(unit->numOutputs(), 2u);
    EXPECT_EQ(unit->numInputs(), 2u) << "capture and playback on the one device";
    EXPECT_EQ(unit->sampleRate(), 48000u);
    const uint32_t period = unit->bufferFrames();
    EXPECT_EQ(period, 256u);

    CycleLog log;
    const uint64_t started = HostTime::now();
    runFull(*unit, log);
    for (uint32_t k = 0; k < CycleLog::kMax; ++k) {
        const CycleLog::Entry& e = log.entries[k];
        EXPECT_EQ(e.frames, period) << k;
        // The plug-in has no clock: the unit paces it, so no cycle runs ahead of real time.
        EXPECT_GE(e.calledAt - started, NullAudioUnit::framesToNs(uint64_t(k) * period, 48000)) << k;
        EXPECT_TRUE(e.outputZeroed) << k;
        // alsa-lib locks a plug-in PCM's own mutex inside every transfer; only this thread
        // uses the PCM while the unit runs, so it is never contended. Heap calls are the fault.
        if (k > 0) {
            EXPECT_TRUE(!AllocCounter::available() || e.sinceLastCycle.heap() + e.sinceLastCycle.mlock == 0)
                << "cycle " << k << ": " << e.sinceLastCycle.describe();
        }
    }
    EXPECT_EQ(unit->counters().ioErrors, 0u);
    EXPECT_FALSE(unit->isDeviceGone());

    // It starts again after a stop.
    const uint64_t before = log.calls.load();
    ASSERT_TRUE(unit->start());
    ASSERT_TRUE(waitUntil([&] { return log.calls.load() > before + 2; }));
    unit->stop();
}

// The conversions the unit uses for PCMs that take no float samples.
TEST(AlsaPcmSampleConversion, IntegerFormatsClipRoundAndRoundTrip)
{
    struct Case {
        float in;
        int16_t s16;
        int32_t s32;
        int16_t s16Negated;
    };
    const Case cases[] = {
        {0.0f, 0, 0, 0},
        {0.5f, 16384, 1073741824, -16384},
        {-1.0f, -32768, INT32_MIN, 32767},
        {1.0f, 32767, INT32_MAX, -32768}, // full scale saturates, never wraps to negative
        {2.5f, 32767, INT32_MAX, -32768},
        {-7.0f, -32768, INT32_MIN, 32767},
        {NAN, 0, 0, 0},
    };
    constexpr uint32_t kFrames = std::size(cases);
    // Two channels: the second carries the negated signal, to catch interleaving mistakes.
    std::array<float, kFrames> left{}, right{};
    for (uint32_t f = 0; f < kFrames; ++f) {
        left[f] = cases[f].in;
        right[f] = -cases[f].in;
    }
    const float* planar[] = {left.data(), right.data()};
    std::array<int16_t, 2 * kFrames> s16{};
    std::array<int32_t, 2 * kFrames> s32{};
    AlsaPcmAudioUnit::toInterleaved(SND_PCM_FORMAT_S16, planar, 2, kFrames, reinterpret_cast<uint8_t*>(s16.data()));
    AlsaPcmAudioUnit::toInterleaved(SND_PCM_FORMAT_S32, planar, 2, kFrames, reinterpret_cast<uint8_t*>(s32.data()));
    for (uint32_t f = 0; f < kFrames; ++f) {
        EXPECT_EQ(s16[2 * f], cases[f].s16) << cases[f].in;
        EXPECT_EQ(s32[2 * f], cases[f].s32) << cases[f].in;
        EXPECT_EQ(s16[2 * f + 1], cases[f].s16Negated) << cases[f].in;
    }

    std::array<float, kFrames> backLeft{}, backRight{};
    float* back[] = {backLeft.data(), backRight.data()};
    AlsaPcmAudioUnit::toPlanar(SND_PCM_FORMAT_S16, reinterpret_cast<const uint8_t*>(s16.data()), 2, kFrames, back);
    EXPECT_EQ(backLeft[1], 0.5f);
    EXPECT_EQ(backRight[1], -0.5f);
    EXPECT_EQ(backLeft[2], -1.0f);
    AlsaPcmAudioUnit::toPlanar(SND_PCM_FORMAT_S32, reinterpret_cast<const uint8_t*>(s32.data()), 2, kFrames, back);
    EXPECT_EQ(backLeft[1], 0.5f);
    EXPECT_EQ(backRight[1], -0.5f);
    EXPECT_NEAR(backLeft[3], 1.0f, 1e-6f);

    std::array<float, 2 * kFrames> floats{};
    AlsaPcmAudioUnit::toInterleaved(SND_PCM_FORMAT_FLOAT, planar, 2, kFrames, reinterpret_cast<uint8_t*>(floats.data()));
    EXPECT_EQ(floats[2 * 4], 2.5f) << "float passes unclipped";
    EXPECT_EQ(floats[2 * 4 + 1], -2.5f);
}

} // namespace
