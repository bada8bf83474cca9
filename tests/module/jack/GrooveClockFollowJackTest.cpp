// The master clock following MIDI beat clock and time code on a real JACK server (dummy
// driver, 48 kHz): a JACK client of the test's own writes sync bytes at chosen frames into its
// MIDI output, the engine's input port takes them in (connected to that output, as the
// dispatcher connects it to every source), the engine's drain hands them to the master
// patchbay's port for that source, and the clock, whose "MIDI In" is connected to that port,
// follows them in JACK's process callback as the render cycle runs it. Every cycle the test
// keeps the clock's tempo, run state and Standard Clock values.
//
// The server freewheels while the bytes are written, so the writer and the engine run in
// every cycle, the writer first (its output feeds the engine's input); all timing is read from
// frames counted from the writer's first cycle, never from the wall clock.

#include "MidiJackRig.h"

#include "base/BaseFixture.h"
#include "base/Domain.h"
#include "engine/audio/AppEngine.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/Patchbay.h"
#include "model/framework/Port.h"
#include "module/midi/GrooveClock.h"
#include "plat/midi/JackClient.h"
#include "support/JackMidiWriter.h"
#include "support/JackServer.h"

#include <jack/jack.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using ostrel_base::Domain;
using namespace ostrel_model;
using ostrel_module::GrooveClock;
using ostrel_test::JackMidiWriter;
using ostrel_test::ScheduledMidi;

constexpr uint32_t kFollowControlRate = 8;
constexpr double kFollowRate = 48000.0;

// What the clock did in one cycle.
struct FollowCycleRecord {
    uint64_t frame = 0; // the cycle's first frame, from the writer's origin
    float tempo = 0.0f;
    uint32_t running = 0;
    uint32_t firstValue = 0; // index of the cycle's first Standard Clock value in `values`
};

// The render cycle's part for the clock, in the process callback: time and frames, the
// patchbay's cycle start, the input drain, the clock, the patchbay's cycle end.
struct FollowCycle {
    AppEngine* engine = nullptr;
    GrooveClock* clock = nullptr;
    JackMidiWriter* writer = nullptr;
    jack_client_t* jack = nullptr;
    bool bound = false;
    std::vector<FollowCycleRecord> records;
    std::vector<double> values;
    std::atomic<uint32_t> recorded{0};

    static void hook(void* context, uint32_t nframes, uint64_t cycleStartNs)
    {
        auto* self = static_cast<FollowCycle*>(context);
        RenderContext* ctx = self->engine->getRenderContext();
        Patchbay* patchbay = self->engine->getMasterPatchbay();
        if (!self->bound) {
            Domain::setCurrentDomain(self->engine);
            self->bound = true;
        }
        ctx->setCycleHostTime(cycleStartNs);
        ctx->setCycleFrames(nframes);
        patchbay->preRender(ctx);
        self->engine->drainMidiInput();
        GrooveClock* clock = self->clock;
        ctx->beginSession(clock->isRunning(), 120.0f, clock->getCurrentBeat(), 4);
        clock->render(ctx);
        patchbay->postRender(ctx);
        const int64_t origin = self->writer->getOrigin();
        const uint32_t n = self->recorded.load(std::memory_order_relaxed);
        const uint32_t ctlFrames = ctx->getNumCtlFrames();
        if (origin >= 0 && n < self->records.size() && self->values.size() >= (n + 1) * size_t(ctlFrames)) {
            FollowCycleRecord& r = self->records[n];
            r.frame = uint64_t(uint32_t(jack_last_frame_time(self->jack) - uint32_t(origin)));
            r.tempo = clock->getFloatParam(GrooveClock::kTempo);
            r.running = clock->isRunning();
            r.firstValue = n * ctlFrames;
            MediaBuffer* standard = clock->getPortBuffer(ctx, Port::kTypeClock, Port::kDirOutput, 1);
            const double* v = standard ? static_cast<const double*>(standard->getView()) : nullptr;
            for (uint32_t i = 0; v && i < ctlFrames; ++i)
                self->values[r.firstValue + i] = v[i];
            self->recorded.store(n + 1, std::memory_order_release);
        }
        self->engine->drainAutoreleasePool();
    }
};

// The engine, its MIDI client on the test's JACK server, the writer, and the master clock
// whose "MIDI In" reads the writer's port through the master patchbay.
class FollowRig {
public:
    explicit FollowRig(int32_t syncModeIn, int32_t smpteFormat = 3, int openTimeoutMs = 20000)
        : rig("ostrel-follow", openTimeoutMs)
    {
        if (!writer.open("ostrelsyncwriter" + std::to_string(getpid())) || !rig.setUp(writer.portName, false))
            return;
        period = rig.period;
        Domain::setCurrentDomain(rig.engine);
        clock = GrooveClock::create(rig.mm);
        rig.keep(clock);
        clock->setUpAsNewModule(GrooveClock::createModuleMeta(rig.mm), "Master Clock");
        clock->setMasterClock(1);
        clock->setEngineContext(rig.ctx);
        clock->preProdSetup(rig.ctx);
        clock->initProdData();
        rig.link(rig.fromSource, clock->getPortById(GrooveClock::kMidiInPort));
        auto set = [&](uint32_t id, int32_t v) {
            clock->setParamById(id, 0, ostrel_base::ParamValue::fromInt(v), 1, 0, 0);
        };
        set(GrooveClock::kSmpteFormat, smpteFormat);
        set(GrooveClock::kSyncModeIn, syncModeIn);
        set(GrooveClock::kSyncEnable, 1);
        cycle.engine = rig.engine;
        cycle.clock = clock;
        cycle.writer = &writer;
        cycle.jack = rig.jack->handle();
        rig.engine->drainAutoreleasePool();
        Domain::setCurrentDomain(nullptr);
        ready = clock->isFollowingSync();
    }
    ~FollowRig()
    {
        // A rig whose client did not open has no hook to take away.
        if (rig.jack)
            rig.jack->setProcessHook(nullptr, nullptr);
        writer.close();
    }

    // Writes `messages` (in frame order) and runs the cycles, freewheeling, until `frames`
    // frames after the writer's first cycle were rendered.
    void run(std::vector<ScheduledMidi> messages, uint64_t frames)
    {
        const uint32_t cycles = uint32_t(frames / period + 2);
        cycle.records.assign(cycles, FollowCycleRecord{});
        cycle.values.assign(size_t(cycles) * (period / kFollowControlRate), 0.0);
        writer.schedule(std::move(messages));
        writer.arm();
        const bool ran = rig.freewheel(
            &FollowCycle::hook, &cycle, [&] { return cycle.recorded.load(std::memory_order_acquire) >= cycles; },
            30000);
        EXPECT_TRUE(ran) << "JACK ran " << cycle.recorded.load() << " of " << cycles << " cycles";
        recorded = cycle.recorded.load(std::memory_order_acquire);
        // The clock keeps time by the frames it renders: every cycle from the origin on.
        for (uint32_t i = 1; i < recorded; ++i)
            if (cycle.records[i].frame != cycle.records[i - 1].frame + period) {
                ADD_FAILURE() << "the engine missed a cycle at frame " << cycle.records[i - 1].frame + period;
                break;
            }
    }

    // The record of the cycle holding `frame`.
    const FollowCycleRecord* at(uint64_t frame) const
    {
        for (uint32_t i = 0; i < recorded; ++i)
            if (cycle.records[i].frame <= frame && frame < cycle.records[i].frame + period)
                return &cycle.records[i];
        return nullptr;
    }
    // Standard Clock value at the end of control frame `ctl` (counted from the origin).
    double valueAt(uint64_t ctl) const
    {
        const FollowCycleRecord* r = at(ctl * kFollowControlRate);
        return r ? cycle.values[r->firstValue + (ctl * kFollowControlRate - r->frame) / kFollowControlRate] : NAN;
    }
    // Whether the Standard Clock never went back over cycles [from, to) (frames), locates
    // aside: a fall of more than `locate` beats is a locate and is allowed.
    void expectNeverBack(uint64_t from, uint64_t to, double locate = 1e9) const
    {
        double prev = -1.0;
        uint32_t backs = 0;
        for (uint32_t i = 0; i < recorded; ++i) {
            const FollowCycleRecord& r = cycle.records[i];
            if (r.frame < from || r.frame >= to)
                continue;
            for (uint32_t k = 0; k < period / kFollowControlRate; ++k) {
                const double v = cycle.values[r.firstValue + k];
                if (v < prev && prev - v < locate) {
                    if (++backs < 4)
                        ADD_FAILURE() << "position went back at frame " << r.frame + k * kFollowControlRate << ": "
                                      << prev << " -> " << v;
                }
                prev = v;
            }
        }
        EXPECT_EQ(0u, backs);
    }

    bool ready = false;
    uint32_t period = 0;
    uint32_t recorded = 0;
    GrooveClock* clock = nullptr;
    FollowCycle cycle;

private:
    JackMidiWriter writer{64};
    ostrel_test::MidiJackRig rig;
};

// A repeatable jitter in -amplitude..amplitude frames.
struct FollowJitter {
    uint64_t state = 0x2545F4914F6CDD1Dull;
    int64_t next(int64_t amplitude)
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return int64_t((state >> 33) % uint64_t(2 * amplitude + 1)) - amplitude;
    }
};

// Ticks at `bpm` from `from` up to `until`, each moved by up to +-`jitter` frames.
void followTicks(std::vector<ScheduledMidi>* out, uint64_t from, uint64_t until, double bpm, int64_t jitter,
                 FollowJitter* j)
{
    const double period = kFollowRate * 60.0 / (bpm * 24.0);
    for (uint64_t k = 0;; ++k) {
        const double exact = double(from) + double(k) * period;
        if (exact >= double(until))
            break;
        const int64_t f = int64_t(std::llround(exact)) + (jitter ? j->next(jitter) : 0);
        out->push_back({uint64_t(std::max<int64_t>(f, int64_t(from))), {0xF8}});
    }
}

class GrooveClockFollowJackTest : public ostrel_test::JackPeriodTest {
protected:
    void SetUp() override
    {
        startAtPeriod({"jackd", "jack_freewheel"});
    }
    ostrel_test::LogCapture logs;
};

TEST_P(GrooveClockFollowJackTest, JitteredBeatClockGivesItsTempoAndThePositionNeverGoesBack)
{
    FollowRig rig(0);
    ASSERT_TRUE(rig.ready);
    ASSERT_EQ(GetParam(), rig.period);
    // 100 bpm (a tick every 1200 frames), each tick up to 48 frames early or late.
    const uint64_t first = 2000, settled = first + 96000, end = first + 240000;
    FollowJitter j;
    std::vector<ScheduledMidi> messages = {{1000, {0xFA}}};
    followTicks(&messages, first, end, 100.0, 48, &j);
    rig.run(messages, end + 4096);
    ASSERT_TRUE(rig.clock->isRunning());
    const FollowCycleRecord* atSettled = rig.at(settled);
    ASSERT_NE(nullptr, atSettled);
    EXPECT_NEAR(100.0, atSettled->tempo, 0.5);
    float lowest = 1000.0f, highest = 0.0f;
    for (uint32_t i = 0; i < rig.recorded; ++i) {
        const FollowCycleRecord& r = rig.cycle.records[i];
        if (r.frame < settled || r.frame >= end)
            continue;
        lowest = std::min(lowest, r.tempo);
        highest = std::max(highest, r.tempo);
    }
    EXPECT_GE(lowest, 99.8f);
    EXPECT_LE(highest, 100.2f);
    rig.expectNeverBack(0, end + 4096);
    // Where the ticks say: tick k is due at first + 1200 k and is beat k / 24.
    for (uint64_t f : {first + 48000, first + 150000, end - 16})
        EXPECT_NEAR(double(f - first) / 1200.0 / 24.0, rig.valueAt(f / kFollowControlRate - 1), 0.01) << f;
}

TEST_P(GrooveClockFollowJackTest, AChangeFromHundredToHundredFortySettlesWithoutOvershoot)
{
    FollowRig rig(0);
    ASSERT_TRUE(rig.ready);
    const uint64_t first = 2000, change = first + 96000, end = change + 192000;
    FollowJitter j;
    std::vector<ScheduledMidi> messages = {{1000, {0xFA}}};
    followTicks(&messages, first, change, 100.0, 48, &j);
    followTicks(&messages, change, end, 140.0, 48, &j);
    rig.run(messages, end + 4096);
    float highest = 0.0f, worstSettled = 0.0f;
    for (uint32_t i = 0; i < rig.recorded; ++i) {
        const FollowCycleRecord& r = rig.cycle.records[i];
        if (r.frame >= end)
            continue;
        highest = std::max(highest, r.tempo);
        if (r.frame >= change + 96000)
            worstSettled = std::max(worstSettled, std::fabs(r.tempo - 140.0f));
    }
    EXPECT_LT(highest, 145.0f);
    EXPECT_LE(worstSettled, 0.5f) << "settled within 96,000 frames of the change";
    rig.expectNeverBack(0, end + 4096);
}

TEST_P(GrooveClockFollowJackTest, StartStopAndSongPositionToBarFive)
{
    FollowRig rig(0);
    ASSERT_TRUE(rig.ready);
    // 120 bpm (1000 frames a tick): start, two beats, stop, song position 64 sixteenths
    // (beat 16, bar 5 at 4 beats a bar), continue, one beat.
    std::vector<ScheduledMidi> messages = {{1000, {0xFA}}};
    FollowJitter j;
    followTicks(&messages, 5000, 5000 + 48 * 1000, 120.0, 0, &j);
    messages.push_back({53500, {0xFC}});
    messages.push_back({62000, {0xF2, 0x40, 0x00}});
    messages.push_back({70000, {0xFB}});
    followTicks(&messages, 71000, 71000 + 24 * 1000, 120.0, 0, &j);
    rig.run(messages, 100000);
    const FollowCycleRecord* beforeStart = rig.at(3000);
    const FollowCycleRecord* playing = rig.at(30000);
    const FollowCycleRecord* stopped = rig.at(58000);
    const FollowCycleRecord* located = rig.at(66000);
    const FollowCycleRecord* again = rig.at(80000);
    ASSERT_TRUE(beforeStart && playing && stopped && located && again);
    EXPECT_EQ(0u, beforeStart->running) << "start waits for its first tick";
    EXPECT_EQ(1u, playing->running);
    // Values are positions at the end of a control frame: the one before the tick's ends on it.
    EXPECT_NEAR(1.0, rig.valueAt((5000 + 24000) / kFollowControlRate - 1), 1e-9) << "tick 24 is beat 1";
    EXPECT_EQ(0u, stopped->running);
    EXPECT_NEAR(2.0, rig.valueAt(58000 / kFollowControlRate), 1.0 / 24.0);
    EXPECT_LE(rig.valueAt(58000 / kFollowControlRate), 2.0) << "never past the tick after the last";
    EXPECT_EQ(0u, located->running);
    EXPECT_EQ(16.0, rig.valueAt(66000 / kFollowControlRate));
    EXPECT_EQ(1u, again->running);
    EXPECT_NEAR(16.0 + 9.0 / 24.0, rig.valueAt(80000 / kFollowControlRate - 1), 1e-9);
    EXPECT_EQ(5, rig.clock->getIntParam(GrooveClock::kCurrBar));
    EXPECT_NEAR(17.0, rig.clock->getCurrentBeat(), 1e-9) << "held at the tick after the last";
    rig.expectNeverBack(0, 61000);
    rig.expectNeverBack(64000, 100000);
}

TEST_P(GrooveClockFollowJackTest, StoppedTimeCodeFreewheelsAQuarterSecondThenStops)
{
    FollowRig rig(1, 1); // time code at 25 fps
    ASSERT_TRUE(rig.ready);
    // Quarter frames of 00:00:04:00 onwards (8 beats at 120 bpm), one every 480 frames, for
    // two seconds; then nothing.
    std::vector<ScheduledMidi> messages;
    const uint32_t startFrame = 100;
    const uint64_t from = 3000;
    const uint32_t count = 200;
    for (uint32_t q = 0; q < count; ++q) {
        const uint32_t seqFrame = startFrame + (q / 8) * 2;
        const uint32_t ss = seqFrame / 25, ff = seqFrame % 25;
        const uint32_t v[8] = {ff & 0xF, ff >> 4, ss & 0xF, ss >> 4, 0, 0, 0, 1 << 1};
        messages.push_back({from + uint64_t(q) * 480, {0xF1, uint8_t((q % 8) << 4 | v[q % 8])}});
    }
    const uint64_t last = from + uint64_t(count - 1) * 480;
    rig.run(messages, last + 24000);
    const FollowCycleRecord* running = rig.at(last);
    ASSERT_NE(nullptr, running);
    EXPECT_EQ(1u, running->running);
    EXPECT_EQ(120.0f, running->tempo);
    // At frame f the time code reads 4 s + (f - from) / 48000 s.
    const uint64_t probe = from + 48000;
    EXPECT_NEAR((4.0 + 48000.0 / 48000.0) * 2.0, rig.valueAt(probe / kFollowControlRate), 0.005);
    // It moves on for 12,000 frames after the last quarter frame, then stands, then stops.
    uint64_t lastMove = 0;
    for (uint64_t ctl = last / kFollowControlRate; ctl < (last + 23000) / kFollowControlRate; ++ctl)
        if (rig.valueAt(ctl) != rig.valueAt(ctl - 1))
            lastMove = ctl * kFollowControlRate;
    EXPECT_NEAR(double(last + 12000), double(lastMove), 2.0 * kFollowControlRate);
    const FollowCycleRecord* after = rig.at(last + 12000 + rig.period);
    ASSERT_NE(nullptr, after);
    EXPECT_EQ(0u, after->running);
    const FollowCycleRecord* before = rig.at(last + 12000 - rig.period - 8);
    ASSERT_NE(nullptr, before);
    EXPECT_EQ(1u, before->running);
    EXPECT_FALSE(rig.clock->isRunning());
}

// A rig whose JACK client the server refuses (an overloaded server refuses one now and then;
// here no server is there at all) is not ready, and taking it down takes away no hook from a
// client it never had: the test then fails on its readiness instead of crashing.
TEST(GrooveClockFollowRigTest, ARigWithoutItsClientIsNotReadyAndEndsCleanly)
{
    const char* before = std::getenv("JACK_DEFAULT_SERVER");
    const std::string saved = before ? before : "";
    setenv("JACK_DEFAULT_SERVER", ("ostrel-none-" + std::to_string(getpid())).c_str(), 1);
    {
        FollowRig rig(1, 1, 100);
        EXPECT_FALSE(rig.ready);
        EXPECT_EQ(0u, rig.period);
    }
    if (before)
        setenv("JACK_DEFAULT_SERVER", saved.c_str(), 1);
    else
        unsetenv("JACK_DEFAULT_SERVER");
}

INSTANTIATE_TEST_SUITE_P(Periods, GrooveClockFollowJackTest, ::testing::Values(64u, 2048u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return "Period" + std::to_string(info.param);
                         });

} // namespace
