// The master clock following a MIDI device, cycle by cycle on the test thread: a direct port
// reading a device is connected to the clock's "MIDI In", and the test hands it the sync
// messages of each cycle as the engine's input drain would. Reception set-up and its status,
// disabling (and the tempo it resets), the transport of the beat clock and of time code, the
// followed tempo, frames that never go back, bypass and the run-state switch while following.

#include "module/midi/ClockFixture.h"

#include "base/BaseFixture.h"
#include "base/String.h"
#include "model/device/MidiEndpoint.h"
#include "model/framework/MidiDirectPort.h"
#include "model/framework/PortKey.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ostrel_clock_test {
namespace {

using ostrel_base::ParamValue;
using ostrel_model::MidiDirectPort;
using ostrel_model::MidiEndpoint;
using ostrel_model::Port;
using G = GrooveClock;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kFollowCycle = 256; // audio frames a cycle: 32 control frames

class FollowTest : public ClockTest {
protected:
    void SetUp() override
    {
        ClockTest::SetUp();
        engine->setLogLevel(ostrel_base::kLogTrace);
        endpoint = MidiEndpoint::create(mm);
        endpoint->retain();
        endpoint->setupForPort(ostrel_base::String::create(mm, "Sync Source"), "source:out",
                               MidiEndpoint::kDirInput);
        endpoint->setEndpointRef(7);
        direct = makeDirectPort(endpoint);
        engine->drainAutoreleasePool();
    }
    void TearDown() override
    {
        ostrel_base::Domain::setCurrentDomain(engine);
        disconnectAll();
        for (Port* p : ports)
            p->release();
        endpoint->release();
        ClockTest::TearDown();
    }

    MidiDirectPort* makeDirectPort(MidiEndpoint* ep)
    {
        MidiDirectPort* p = MidiDirectPort::create(
            mm, ostrel_model::PortKey::make(Port::kTypeMidi, Port::kDirOutput, uint32_t(ports.size()), -1), nullptr,
            nullptr, ctx);
        p->retain();
        p->setMidiInputEndpoint(ep);
        ports.push_back(p);
        return p;
    }
    void connect(Port* source)
    {
        Port* in = clock->getPortById(G::kMidiInPort);
        source->addConnection(in);
        in->addConnection(source);
    }
    void disconnectAll()
    {
        Port* in = clock->getPortById(G::kMidiInPort);
        while (in && in->getNumConnections()) {
            Port* other = in->getConnection(0);
            other->removeConnection(in);
            in->removeConnection(other);
        }
    }
    void setInt(uint32_t id, int32_t v) { clock->setParamById(id, 0, ParamValue::fromInt(v), 1, 0, 0); }
    // Beat clock (0) or time code (1) from the direct port.
    void follow(int32_t mode)
    {
        connect(direct);
        setInt(G::kSyncModeIn, mode);
        setInt(G::kSyncEnable, 1);
        ASSERT_EQ(1u, clock->isFollowingSync());
    }

    // Sync bytes at audio frames counted from the first cycle run by runFor.
    void at(uint64_t frame, const Bytes& bytes) { schedule.emplace(frame, bytes); }

    // Runs cycles of kFollowCycle frames until `frames` more have passed, handing the clock
    // the bytes scheduled in each, and keeps every Standard Clock value (one per control frame).
    void runFor(uint64_t frames)
    {
        const uint64_t end = now + frames;
        while (now < end) {
            for (auto it = schedule.lower_bound(now); it != schedule.end() && it->first < now + kFollowCycle; ++it)
                ostrel_module::MidiSyncDecoder::scan(
                    it->second.data(), uint32_t(it->second.size()), uint32_t((it->first - now) / kControlRate),
                    [&](const ostrel_model::MidiSyncMessage& m) { direct->addSyncMessage(m); });
            cycle();
            direct->releaseMidiEvents(ctx);
            const double* standard = clockOut(1);
            for (uint32_t i = 0; i < kFollowCycle / kControlRate; ++i)
                positions.push_back(standard[i]);
            running.push_back(clock->isRunning());
            tempos.push_back(tempo());
            now += kFollowCycle;
        }
    }
    // Ticks every `period` audio frames from `from`, `count` of them.
    void ticks(uint64_t from, double period, uint32_t count)
    {
        for (uint32_t k = 0; k < count; ++k)
            at(from + uint64_t(std::llround(double(k) * period)), {0xF8});
    }
    float tempo() { return clock->getFloatParam(G::kTempo); }
    double beatsPerCtlFrame(double bpm) { return bpm / 60.0 / (kRate / kControlRate); }

    MidiEndpoint* endpoint = nullptr;
    MidiDirectPort* direct = nullptr;
    std::vector<Port*> ports;
    std::multimap<uint64_t, Bytes> schedule;
    uint64_t now = 0;
    std::vector<double> positions;
    std::vector<uint32_t> running;
    std::vector<float> tempos; // the stored tempo after each cycle
};

// --- reception ---

TEST_F(FollowTest, ReceptionIsSetUpOnlyFromADeviceAndSaysWhatItFollows)
{
    struct Case {
        const char* what;
        int32_t enable, mode;
        int source; // 0 none, 1 the direct port, 2 a port of another module, 3 no endpoint, 4 ref 0
        bool master;
        int32_t status;
        const char* line;
    };
    const Case cases[] = {
        {"beat clock", 1, 0, 1, true, 1, "GC, set CAClock sync source"},
        {"time code", 1, 1, 1, true, 2, "GC, set CAClock sync source"},
        {"mode 2 receives nothing", 1, 2, 1, true, 0, "GrooveClock.disableMidiSyncReception"},
        {"mode 3 receives nothing", 1, 3, 1, true, 0, "GrooveClock.disableMidiSyncReception"},
        {"disabled", 0, 0, 1, true, 0, "GrooveClock.disableMidiSyncReception"},
        {"nothing connected", 1, 0, 0, true, 0, "no conn ports!"},
        {"not a device", 1, 0, 2, true, 0, "no midi direct port"},
        {"a device port without endpoint", 1, 0, 3, true, 0, "no midi endpoint"},
        {"an endpoint without reference", 1, 0, 4, true, 0, "no endpoint ref"},
        {"not the master", 1, 0, 1, false, 0, "no CA Clock available"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ostrel_test::LogCapture logs;
        disconnectAll();
        setInt(G::kSyncEnable, 0);
        clock->setMasterClock(c.master ? 1 : 0);
        GrooveClock* other = nullptr;
        switch (c.source) {
        case 1: connect(direct); break;
        case 2:
            other = makeClock(0);
            extra.push_back(other);
            connect(other->getPortById(G::kSyncOut1Port));
            break;
        case 3: connect(makeDirectPort(nullptr)); break;
        case 4: {
            MidiEndpoint* bare = MidiEndpoint::create(mm);
            connect(makeDirectPort(bare));
            break;
        }
        default: break;
        }
        setInt(G::kSyncModeIn, c.mode);
        setInt(G::kSyncEnable, c.enable);
        EXPECT_EQ(c.status, clock->getIntParam(G::kExtSyncStatus));
        EXPECT_EQ(c.status != 0 ? 1u : 0u, clock->isFollowingSync());
        EXPECT_TRUE(ostrel_test::contains(logs.take(), c.line));
    }
    clock->setMasterClock(1);
}

TEST_F(FollowTest, TheNewestConnectionIsTheSourceAndARemovedOneEndsReception)
{
    follow(0);
    MidiEndpoint* second = MidiEndpoint::create(mm);
    second->setEndpointRef(9);
    MidiDirectPort* newer = makeDirectPort(second);
    connect(newer);
    ASSERT_EQ(1u, clock->isFollowingSync());
    // Ticks on the first port are not followed any more; those on the newer one are.
    at(0, {0xFA});
    for (uint32_t k = 0; k < 4; ++k)
        at(1000 + 1000 * k, {0xF8});
    runFor(1024);
    EXPECT_FALSE(clock->isRunning());
    ostrel_model::MidiSyncMessage start;
    start.length = 1;
    start.bytes[0] = 0xFA;
    newer->addSyncMessage(start);
    start.bytes[0] = 0xF8;
    newer->addSyncMessage(start);
    cycle();
    newer->releaseMidiEvents(ctx);
    EXPECT_TRUE(clock->isRunning());
    disconnectAll();
    EXPECT_EQ(0u, clock->isFollowingSync());
    EXPECT_EQ(0, clock->getIntParam(G::kExtSyncStatus));
}

TEST_F(FollowTest, DisablingResetsATempoOutsideOneToFiveHundred)
{
    struct Case {
        double ctlFramesPerTick;
        float kept; // the tempo after disabling
    };
    // 15000 / period bpm at 48 kHz and control rate 8.
    for (const Case& c : {Case{150.0, 100.0f}, Case{20.0, 120.0f}, Case{16000.0, 120.0f}, Case{32.0, 468.75f}}) {
        SCOPED_TRACE(c.ctlFramesPerTick);
        disconnectAll();
        setInt(G::kSyncEnable, 0);
        clock->stop();
        schedule.clear();
        positions.clear();
        follow(0);
        at(now, {0xFA});
        ticks(now + 8, c.ctlFramesPerTick * kControlRate, 6);
        runFor(uint64_t(c.ctlFramesPerTick * kControlRate * 6) + kFollowCycle);
        ASSERT_TRUE(clock->isRunning());
        EXPECT_NEAR(15000.0 / c.ctlFramesPerTick, tempo(), 0.05) << "the followed tempo";
        setInt(G::kSyncEnable, 0);
        EXPECT_NEAR(c.kept, tempo(), 0.05);
        EXPECT_NEAR(beatsPerCtlFrame(c.kept), clock->getBeatsPerFrame(), 1e-7) << "the clock runs on at it";
    }
}

// --- the beat clock ---

TEST_F(FollowTest, BeatClockStartsOnTheFirstTickStopsAndLocatesToTheSongPosition)
{
    follow(0);
    // 120 bpm: a tick every 1000 frames. Start, 48 ticks (two beats), stop, song position 64
    // sixteenths (bar 5), continue, ticks again.
    at(300, {0xFA});
    ticks(1000, 1000.0, 48);
    at(48500, {0xFC});
    at(50000, {0xF2, 0x40, 0x00});
    at(60000, {0xFB});
    ticks(61000, 1000.0, 24);
    runFor(768);
    EXPECT_FALSE(clock->isRunning()) << "start waits for its first tick";
    runFor(1024);
    EXPECT_TRUE(clock->isRunning());
    ASSERT_EQ(1u, engine->ofType(G::kClockStart).size());
    // The first position played is the first tick's: 0 until its control frame ends.
    const uint32_t tickFrame = 1000 / kControlRate;
    EXPECT_EQ(0.0, positions[tickFrame - 1]);
    EXPECT_NEAR(1.0 / 24.0 / 125.0, positions[tickFrame], 1e-9);
    runFor(48000);
    EXPECT_FALSE(clock->isRunning());
    ASSERT_EQ(1u, engine->ofType(G::kClockStop).size());
    EXPECT_NEAR(2.0, clock->getCurrentBeat(), 1.0 / 24.0 + 1e-9) << "stopped where the ticks were";
    EXPECT_LE(clock->getCurrentBeat(), 48.0 / 24.0 + 1e-12) << "never past the tick after the last";
    engine->got.clear();
    runFor(10000);
    EXPECT_EQ(16.0, clock->getCurrentBeat());
    EXPECT_EQ(5, clock->getIntParam(G::kCurrBar));
    EXPECT_EQ(1, clock->getIntParam(G::kCurrBeat));
    EXPECT_EQ(1u, engine->ofType(G::kClockLocate).size());
    EXPECT_TRUE(engine->ofType(G::kClockStart).empty());
    runFor(2000);
    EXPECT_TRUE(clock->isRunning()) << "continued at the tick after FB";
    runFor(23500);
    EXPECT_NEAR(17.0, clock->getCurrentBeat(), 1.0 / 24.0);
    EXPECT_GE(clock->getCurrentBeat(), 16.0 + 23.0 / 24.0);
}

TEST_F(FollowTest, FramesAdvanceAtTheFollowedTempoAndNeverGoBack)
{
    // The clock stands at 120 bpm; the device plays 100 (a tick every 1200 frames), with one
    // tick 400 frames late and the one after it on time again.
    ASSERT_EQ(120.0f, tempo());
    follow(0);
    at(0, {0xFA});
    for (uint32_t k = 0; k < 200; ++k)
        at(64 + 1200 * k + (k == 100 ? 400 : 0), {0xF8});
    runFor(200 * 1200);
    EXPECT_NEAR(100.0, tempo(), 0.01);
    const double d = beatsPerCtlFrame(100.0);
    EXPECT_NEAR(d, clock->getBeatsPerFrame(), d * 1e-6) << "beats per frame follow the stored tempo";
    uint32_t atFollowedRate = 0, held = 0;
    for (size_t i = 1; i < positions.size(); ++i) {
        const double step = positions[i] - positions[i - 1];
        ASSERT_GE(step, 0.0) << "control frame " << i;
        if (std::fabs(step - d) < d * 1e-3)
            ++atFollowedRate;
        else if (step == 0.0)
            ++held;
    }
    // After the first few ticks every frame moves at 100 bpm, except those that wait for the
    // late tick (never at the 120 the clock stood at).
    EXPECT_GT(atFollowedRate, positions.size() * 9 / 10);
    EXPECT_GT(held, 0u) << "the late tick made the clock wait";
    EXPECT_LT(held, 400u / kControlRate + 60u);
    // The ticks place the beats: tick 24k starts beat k.
    const uint32_t beat5 = (64 + 1200 * 120) / kControlRate;
    EXPECT_NEAR(5.0, positions[beat5], 2.0 / 24.0 / 150.0);
}

TEST_F(FollowTest, WhileFollowingTheRunStateSwitchAndResetOnStopDoNothing)
{
    follow(0);
    clock->setResetOnStop(1);
    at(0, {0xFA});
    ticks(500, 1000.0, 30);
    at(31000, {0xFC});
    runFor(20000);
    ASSERT_TRUE(clock->isRunning());
    setInt(G::kClockRunState, 0);
    EXPECT_TRUE(clock->isRunning()) << "the device decides";
    runFor(14000);
    EXPECT_FALSE(clock->isRunning());
    EXPECT_GT(clock->getCurrentBeat(), 1.0) << "no reset on a stop the device sent";
    EXPECT_TRUE(engine->ofType(G::kClockWasReset).empty());
    setInt(G::kClockRunState, 1);
    EXPECT_FALSE(clock->isRunning());
}

TEST_F(FollowTest, TicksDuringBypassAreCountedAndTheClockCatchesUp)
{
    follow(0);
    at(0, {0xFA});
    ticks(500, 500.0, 400); // 240 bpm
    runFor(24000);          // two beats
    clock->setIntParam(G::kBypassParamId, 1);
    runFor(48000); // four beats bypassed
    EXPECT_NEAR(2.0, clock->getCurrentBeat(), 0.1) << "bypassed: the position stands";
    clock->setIntParam(G::kBypassParamId, 0);
    engine->got.clear();
    runFor(1024);
    EXPECT_NEAR(6.0, clock->getCurrentBeat(), 0.1) << "where the device is";
    runFor(1024);
    EXPECT_EQ(1u, engine->ofType(G::kClockLocate).size()) << "followers hear of the jump";
}

TEST_F(FollowTest, ALostTickOrABunchOfTicksNeitherThrowsTheTempoNorMovesThePosition)
{
    // 100 bpm: a tick every 1200 frames (150 control frames), tick k due at 64 + 1200 k.
    struct Case {
        const char* what;
        std::map<uint32_t, int64_t> moved; // tick -> frames it comes late, or kLostTick
    };
    constexpr int64_t kLostTick = INT64_MIN;
    const Case cases[] = {
        {"tick 100 lost", {{100, kLostTick}}},
        {"ticks 100 and 101 held up until 102", {{100, 2400}, {101, 1200}}},
        {"ticks 101 and 102 sent early with 100", {{101, -1200}, {102, -2400}}},
        {"one lost, then a bunch of three", {{60, kLostTick}, {100, 2400}, {101, 1200}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        disconnectAll();
        setInt(G::kSyncEnable, 0);
        clock->stop();
        schedule.clear();
        positions.clear();
        tempos.clear();
        const uint64_t origin = now;
        follow(0);
        at(origin, {0xFA});
        for (uint32_t k = 0; k < 200; ++k) {
            const auto it = c.moved.find(k);
            if (it != c.moved.end() && it->second == kLostTick)
                continue;
            const int64_t late = it != c.moved.end() ? it->second : 0;
            at(uint64_t(int64_t(origin + 64 + 1200 * k) + late), {0xF8});
        }
        runFor(200 * 1200);
        ASSERT_TRUE(clock->isRunning());
        // Once the first beat is known the stored tempo holds at 100.
        for (size_t i = 1200 * 24 / kFollowCycle; i < tempos.size(); ++i)
            ASSERT_NEAR(100.0, tempos[i], 0.05) << "cycle " << i;
        // Tick 24 b starts beat b: the position runs on the device's line after the fault.
        for (uint32_t b : {3u, 5u, 6u, 7u}) {
            const uint32_t frame = (64 + 1200 * 24 * b) / kControlRate;
            EXPECT_NEAR(double(b), positions[frame], 2.0 / 24.0 / 150.0) << "beat " << b;
        }
    }
}

TEST_F(FollowTest, AnOutsideStopAfterADisturbanceKeepsTheTempoFromBeforeIt)
{
    // 100 bpm for 60 ticks, then the device stalls for eight ticks' time and sends three
    // ticks 1000 frames apart (a guess of 120 from three ticks), then Stop.
    follow(0);
    at(0, {0xFA});
    ticks(64, 1200.0, 60);
    const uint64_t resumed = 64 + 1200 * 67;
    ticks(resumed, 1000.0, 3);
    at(resumed + 3000, {0xFC});
    runFor(resumed - 600);
    EXPECT_NEAR(100.0, tempo(), 0.01);
    runFor(resumed + 2600 - now);
    ASSERT_TRUE(clock->isRunning());
    EXPECT_GT(std::fabs(tempo() - 100.0f), 1.0f) << "the guess from the three ticks drives the clock meanwhile";
    runFor(1024);
    ASSERT_FALSE(clock->isRunning());
    EXPECT_NEAR(100.0, tempo(), 0.01) << "stopped at the tempo from before the stall";
    const double d = beatsPerCtlFrame(100.0);
    EXPECT_NEAR(d, clock->getBeatsPerFrame(), d * 1e-4) << "and runs on at it";
}

// --- time code ---

TEST_F(FollowTest, TimeCodeLocatesStartsRunsAtTheClocksTempoAndFreewheels)
{
    setInt(G::kSmpteFormat, 1);
    follow(1);
    EXPECT_EQ(2, clock->getIntParam(G::kExtSyncStatus));
    // From 00:00:02:00 (2 s: 4 beats at 120 bpm), 400 quarter frames (4 s), one every 480
    // frames.
    const uint32_t frameTen = 50;
    for (uint32_t q = 0; q < 400; ++q) {
        const uint32_t frame = frameTen + q / 4, piece = q % 8;
        const uint32_t seqFrame = frame - (q % 8) / 4;
        const uint32_t ss = seqFrame / 25, ff = seqFrame % 25;
        const uint32_t v[8] = {ff & 0xF, ff >> 4, ss & 0xF, ss >> 4, 0, 0, 0, 1 << 1};
        at(1000 + uint64_t(q) * 480, {0xF1, uint8_t(piece << 4 | v[piece])});
    }
    runFor(4096);
    EXPECT_FALSE(clock->isRunning()) << "eight quarter frames before the time is known";
    runFor(2048);
    ASSERT_TRUE(clock->isRunning());
    ASSERT_EQ(1u, engine->ofType(G::kClockLocate).size());
    // Quarter frame 7 names frame 50 + 7/4: 2.07 s, 4.14 beats.
    EXPECT_NEAR((50.0 + 7.0 / 4.0) / 25.0 * 2.0, engine->ofType(G::kClockLocate)[0].position, 1e-9);
    runFor(190000 - now);
    // At audio frame f the time code reads 2 s + (f - 1000) / 48000 s.
    const double expected = (2.0 + (double(now) - 1000.0) / 48000.0) * 2.0;
    EXPECT_NEAR(expected, clock->getCurrentBeat(), 0.01);
    EXPECT_EQ(120.0f, tempo()) << "time code leaves the tempo alone";
    // The last quarter frame came at 1000 + 399 x 480; 12,000 frames later the clock stops.
    const uint64_t last = 1000 + 399 * 480;
    runFor(last + 12000 + 2 * kFollowCycle - now);
    EXPECT_FALSE(clock->isRunning());
    ASSERT_EQ(1u, engine->ofType(G::kClockStop).size());
    size_t lastMove = 0;
    for (size_t i = 1; i < positions.size(); ++i)
        if (positions[i] != positions[i - 1])
            lastMove = i;
    EXPECT_NEAR(double(last + 12000) / kControlRate, double(lastMove), 2.0) << "moved until the freewheel ended";
}

TEST_F(FollowTest, ALowerTempoUnderTimeCodeLocatesBackInsteadOfStanding)
{
    setInt(G::kSmpteFormat, 1);
    follow(1);
    // 00:00:02:00 onwards at 25 fps for four seconds.
    for (uint32_t q = 0; q < 400; ++q) {
        const uint32_t seqFrame = 50 + (q / 8) * 2, piece = q % 8;
        const uint32_t ss = seqFrame / 25, ff = seqFrame % 25;
        const uint32_t v[8] = {ff & 0xF, ff >> 4, ss & 0xF, ss >> 4, 0, 0, 0, 1 << 1};
        at(1000 + uint64_t(q) * 480, {0xF1, uint8_t(piece << 4 | v[piece])});
    }
    runFor(96000);
    ASSERT_TRUE(clock->isRunning());
    const double seconds = 2.0 + (double(now) - 1000.0) / 48000.0;
    EXPECT_NEAR(seconds * 2.0, clock->getCurrentBeat(), 0.01);
    clock->setParamById(G::kTempo, 0, ParamValue::fromFloat(60.0f), 1, 0, 0);
    engine->got.clear();
    runFor(2048);
    EXPECT_NEAR(2.0 + (double(now) - 1000.0) / 48000.0, clock->getCurrentBeat(), 0.01) << "a beat a second now";
    EXPECT_EQ(1u, engine->ofType(G::kClockLocate).size());
}

} // namespace
} // namespace ostrel_clock_test
