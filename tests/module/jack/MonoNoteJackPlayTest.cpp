// MonoNote's legato, glide and recording on a real JACK server (dummy driver, 48 kHz, control
// rate 8): a master clock at 120 bpm drives a MonoNote whose MIDI Out reaches jack_midi_dump
// through a MidiOut and whose MIDI In comes from a JACK client of the test's own, which
// writes notes at chosen frames. Everything runs with the server freewheeling, and the frames
// are counted from the writer's first cycle once it freewheels (the origin): the rig renders
// nothing before it, and the clock starts in that cycle, so writer frame f lies f frames after
// the first step's start.

#include "MidiJackRig.h"

#include "base/Domain.h"
#include "engine/audio/AppEngine.h"
#include "model/device/RenderContext.h"
#include "model/framework/Patchbay.h"
#include "model/framework/Port.h"
#include "module/midi/GrooveClock.h"
#include "module/midi/MidiOut.h"
#include "module/sequencer/MonoNote.h"
#include "support/JackMidiDump.h"
#include "support/JackMidiWriter.h"
#include "support/JackServer.h"

#include <jack/jack.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using ostrel_base::Domain;
using ostrel_model::Patchbay;
using ostrel_model::Port;
using ostrel_model::RenderContext;
using ostrel_module::GrooveClock;
using ostrel_module::MonoNote;
using ostrel_test::DumpedMidi;
using M = MonoNote;

constexpr uint64_t kMonoPlayStep = 6000;    // a sixteenth at 120 bpm, 48 kHz
constexpr uint64_t kMonoPlayQuarter = 24000;

struct MonoPlayNote {
    uint64_t frame; // from the origin
    uint8_t status, note, velocity;
};

// Frames rendered past the last one a test looks at: the monitor receives the engine's MIDI
// some cycles after it is rendered, and what is still on its way when the server stops
// freewheeling never reaches it.
constexpr uint64_t kMonoPlayTail = 48000;

// The render cycle in the engine client's process callback: nothing until the writer has its
// origin (the writer runs first in every cycle, being upstream); from then on the patchbay,
// the input drain, the clock (started in the origin's cycle), the MonoNote and the MidiOut,
// and the counted cycle. `atCycle` runs before the modules render, with the counted cycle.
struct MonoPlayCycle {
    ostrel_model::AppEngine* engine = nullptr;
    jack_client_t* jack = nullptr;
    ostrel_test::JackMidiWriter* writer = nullptr;
    GrooveClock* clock = nullptr;
    std::vector<ostrel_model::StandardModule*> chain;
    std::function<void(uint32_t)> atCycle;
    std::atomic<uint32_t> cycles{0};
    bool missed = false;

    static void hook(void* context, uint32_t nframes, uint64_t cycleStartNs)
    {
        auto* self = static_cast<MonoPlayCycle*>(context);
        const int64_t origin = self->writer->getOrigin();
        if (origin < 0)
            return;
        const uint32_t n = self->cycles.load(std::memory_order_relaxed);
        const uint64_t frame = uint64_t(uint32_t(jack_last_frame_time(self->jack) - uint32_t(origin)));
        if (frame != uint64_t(n) * nframes)
            self->missed = true;
        Domain::setCurrentDomain(self->engine);
        RenderContext* ctx = self->engine->getRenderContext();
        Patchbay* patchbay = self->engine->getMasterPatchbay();
        ctx->setCycleHostTime(cycleStartNs);
        ctx->setCycleFrames(nframes);
        patchbay->preRender(ctx);
        self->engine->drainMidiInput();
        if (n == 0)
            self->clock->start();
        if (self->atCycle)
            self->atCycle(n);
        ctx->beginSession(self->clock->isRunning(), 120.0f, self->clock->getCurrentBeat(), 4);
        self->clock->render(ctx);
        ostrel_test::MidiJackRig::renderChain(ctx, self->chain);
        patchbay->postRender(ctx);
        self->engine->drainAutoreleasePool();
        self->cycles.fetch_add(1, std::memory_order_release);
    }
};

// A MonoNote of sixteenths (StepLen 1 in Step Length Mode 1) on the rig, its MIDI In fed by
// the writer, its MIDI Out read by the monitor.
class MonoPlayRig {
public:
    MonoPlayRig() : rig("ostrel-monoplay")
    {
        if (!writer.open("ostrelmonowriter") || !rig.setUp(writer.portName, true))
            return;
        period = rig.period;
        Domain::setCurrentDomain(rig.engine);
        clock = rig.add<GrooveClock>();
        clock->setMasterClock(1);
        clock->updateBeatsPerFrame();
        mono = rig.add<MonoNote>();
        auto* out = rig.add<ostrel_module::MidiOut>();
        mono->setIntParam(M::kStepLengthMode, 1);
        for (uint32_t i = 0; i < 16; ++i)
            mono->setIndexedFloatParam(M::kStepLen, i, 1.0f);
        rig.link(mono->getPortById(M::kClockInPortId), clock->getPort(Port::kTypeClock, Port::kDirOutput, 1));
        rig.link(mono->getPortById(M::kMidiInPortId), rig.fromSource);
        rig.link(mono->getPortById(M::kMidiOutPortId), out->getPortById(191));
        rig.link(out->getPortById(188), rig.toMonitor);
        rig.engine->drainAutoreleasePool();
        cycle.engine = rig.engine;
        cycle.jack = rig.jack->handle();
        cycle.writer = &writer;
        cycle.clock = clock;
        cycle.chain = {mono, out};
        ready = true;
    }
    ~MonoPlayRig()
    {
        rig.jack->setProcessHook(nullptr, nullptr);
        writer.close();
    }
    // Steps' values, for the test thread before the run and after it.
    void eachStep(const std::function<void(uint32_t)>& f)
    {
        for (uint32_t i = 0; i < 16; ++i)
            f(i);
    }

    // Plays `notes` and renders until `frames` frames from the origin (and a tail) were
    // rendered; answers what the monitor saw. Its frames lie a constant latency after the
    // rendered ones, so a test compares them with each other only.
    std::vector<DumpedMidi> run(std::vector<MonoPlayNote> notes, uint64_t frames)
    {
        Domain::setCurrentDomain(nullptr);
        const uint32_t needed = uint32_t((frames + kMonoPlayTail) / period + 1);
        std::vector<ostrel_test::ScheduledMidi> messages;
        for (const MonoPlayNote& n : notes)
            messages.push_back({n.frame, {n.status, n.note, n.velocity}});
        writer.schedule(std::move(messages));
        writer.arm();
        const bool ran = rig.freewheel(
            &MonoPlayCycle::hook, &cycle, [&] { return cycle.cycles.load(std::memory_order_acquire) >= needed; },
            60000);
        EXPECT_TRUE(ran) << "JACK ran " << cycle.cycles.load() << " of " << needed << " cycles";
        EXPECT_FALSE(cycle.missed) << "the engine missed a cycle";
        std::vector<DumpedMidi> dumped = rig.stopMonitor();
        Domain::setCurrentDomain(rig.engine);
        return dumped;
    }

    bool ready = false;
    uint32_t period = 0;
    MonoPlayCycle cycle;
    GrooveClock* clock = nullptr;
    MonoNote* mono = nullptr;

private:
    ostrel_test::JackMidiWriter writer{32};
    ostrel_test::MidiJackRig rig;
};

bool monoPlayIsOn(const DumpedMidi& d) { return d.bytes.size() == 3 && (d.bytes[0] & 0xF0) == 0x90 && d.bytes[2] > 0; }
bool monoPlayIsOff(const DumpedMidi& d)
{
    return d.bytes.size() == 3 && ((d.bytes[0] & 0xF0) == 0x80 || ((d.bytes[0] & 0xF0) == 0x90 && d.bytes[2] == 0));
}

class MonoNoteJackPlayTest : public ostrel_test::JackRigTest<::testing::Test> {
protected:
    void SetUp() override
    {
        startServer({"jackd", "jack_midi_dump", "jack_lsp", "jack_freewheel"});
    }
};

#define MONO_PLAY_RIG(rig)                                                                                         \
    MonoPlayRig rig;                                                                                               \
    ASSERT_TRUE(rig.ready)

TEST_F(MonoNoteJackPlayTest, LegatoStartsTheNextNoteBeforeTheOldNoteOffInOneFrame)
{
    MONO_PLAY_RIG(rig);
    rig.eachStep([&](uint32_t i) {
        rig.mono->setIndexedFloatParam(M::kGateLen, i, 1.0f);
        rig.mono->setIndexedFloatParam(M::kStepValue, i, float(i % 2 ? 3 : 0));
    });
    const std::vector<DumpedMidi> got = rig.run({}, 8 * kMonoPlayStep + 1000);
    std::vector<uint64_t> ons;
    uint32_t overlaps = 0;
    for (size_t k = 0; k < got.size(); ++k) {
        if (monoPlayIsOn(got[k]))
            ons.push_back(got[k].frame);
        if (!monoPlayIsOff(got[k]))
            continue;
        // The note-off follows the next note's note-on, in the same frame.
        ASSERT_GT(k, 0u);
        ASSERT_TRUE(monoPlayIsOn(got[k - 1])) << "note-off at " << got[k].frame;
        EXPECT_EQ(got[k - 1].frame, got[k].frame);
        EXPECT_NE(got[k - 1].bytes[1], got[k].bytes[1]);
        ++overlaps;
    }
    ASSERT_GE(ons.size(), 8u);
    EXPECT_GE(overlaps, 7u);
    for (size_t k = 0; k < 8; ++k)
        EXPECT_EQ(k * kMonoPlayStep, ons[k] - ons[0]) << k;
}

TEST_F(MonoNoteJackPlayTest, AGlideBendsLinearlyOverTheSecondHalfOfTheGate)
{
    MONO_PLAY_RIG(rig);
    rig.mono->setIntParam(M::kPitchGlideMode, 1);
    rig.mono->setIntParam(M::kMaxBendRange, 12);
    rig.eachStep([&](uint32_t i) {
        rig.mono->setIndexedFloatParam(M::kStepLen, i, 4.0f); // quarter notes
        rig.mono->setIndexedFloatParam(M::kGateLen, i, 0.9f);
        rig.mono->setIndexedFloatParam(M::kPitchGlide, i, 0.5f);
        rig.mono->setIndexedFloatParam(M::kStepValue, i, i % 2 ? 7.0f : 0.0f);
    });
    const std::vector<DumpedMidi> got = rig.run({}, 2 * kMonoPlayQuarter + 1000);
    std::vector<uint64_t> ons;
    for (const DumpedMidi& d : got)
        if (monoPlayIsOn(d))
            ons.push_back(d.frame);
    ASSERT_GE(ons.size(), 2u);
    const uint64_t s0 = ons[0];
    const uint64_t s1 = ons[1];
    EXPECT_EQ(kMonoPlayQuarter, s1 - s0);
    // The bend starts at 0.45 of the step (G - g x G) and reaches 7/12 of the range at 0.9.
    const double startFrame = 0.45 * double(kMonoPlayQuarter);
    const double span = 0.45 * double(kMonoPlayQuarter);
    const double full = 8191.0 * 7.0 / 12.0;
    std::vector<std::pair<uint64_t, int32_t>> wheel;
    bool centred = false;
    for (const DumpedMidi& d : got) {
        if (d.bytes.size() != 3 || (d.bytes[0] & 0xF0) != 0xE0)
            continue;
        const int32_t value = int32_t(d.bytes[1] + 128 * d.bytes[2]);
        if (d.frame > s0 && d.frame < s1)
            wheel.emplace_back(d.frame - s0, value);
        centred |= d.frame == s1 && value == 8192;
    }
    ASSERT_GE(wheel.size(), 5u);
    for (size_t k = 0; k < wheel.size(); ++k) {
        const auto [f, value] = wheel[k];
        EXPECT_GE(double(f), startFrame - 8.0) << k;
        EXPECT_LE(double(f), startFrame + span + 8.0) << k;
        // The linear value of the control frame the message goes out in.
        const double expected = 8192.0 + full * std::clamp((double(f) - startFrame) / span, 0.0, 1.0);
        EXPECT_NEAR(expected, double(value), 1.0) << "at frame " << f;
        if (k > 0) {
            EXPECT_GE(f - wheel[k - 1].first, 1440u) << "30 ms apart";
        }
    }
    EXPECT_GE(wheel.back().second, 8192 + int32_t(full) - int32_t(full * 1440.0 / span) - 2);
    EXPECT_TRUE(centred) << "back to the centre where the next step starts";
}

TEST_F(MonoNoteJackPlayTest, RealtimeRecordingWritesHeldNotesIntoTheStepsThatPlay)
{
    MONO_PLAY_RIG(rig);
    rig.mono->setIntParam(M::kRecMode, 1);
    rig.mono->setIntParam(M::kRecOn, 1);
    rig.eachStep([&](uint32_t i) { rig.mono->setIndexedFloatParam(M::kGateLen, i, 0.0f); });
    const uint64_t s = kMonoPlayStep;
    // Counted cycle in which RecOn goes off, a held note sounding.
    const uint32_t offCycle = uint32_t((11 * s + 2000) / rig.period);
    rig.cycle.atCycle = [&](uint32_t n) {
        if (n == offCycle)
            rig.mono->setIntParam(M::kRecOn, 0);
    };
    const std::vector<DumpedMidi> got = rig.run(
        {
            {2 * s + 300, 0x90, 67, 100},  // held from early in step 2 ...
            {4 * s + 1500, 0x80, 67, 0},   // ... to a quarter into step 4
            {7 * s + 4500, 0x90, 69, 100}, // less than half of step 7 left: step 8
            {8 * s + 3000, 0x80, 69, 0},
            {11 * s + 300, 0x90, 72, 100}, // still held when RecOn goes off
        },
        13 * s);
    for (uint32_t step : {2u, 3u, 4u})
        EXPECT_EQ(7.0f, rig.mono->getIndexedFloatParam(M::kStepValue, step)) << step;
    EXPECT_EQ(1.0f, rig.mono->getIndexedFloatParam(M::kGateLen, 2));
    EXPECT_EQ(1.0f, rig.mono->getIndexedFloatParam(M::kGateLen, 3));
    const float last = rig.mono->getIndexedFloatParam(M::kGateLen, 4);
    EXPECT_GE(last, 0.1f);
    EXPECT_NEAR(0.25f, last, 0.01f) << "the elapsed part of the step";
    EXPECT_EQ(0.0f, rig.mono->getIndexedFloatParam(M::kStepValue, 7)) << "the late note is not in step 7";
    EXPECT_EQ(9.0f, rig.mono->getIndexedFloatParam(M::kStepValue, 8));
    EXPECT_EQ(0, rig.mono->getIndexedIntParam(M::kMuteStep, 8));
    EXPECT_EQ(12.0f, rig.mono->getIndexedFloatParam(M::kStepValue, 11));

    // The played notes are heard at the control frames they arrived in; RecOn off ends the
    // held 72 at the last control frame of the render that follows.
    auto firstOn = [&](uint32_t note) {
        for (const DumpedMidi& d : got)
            if (monoPlayIsOn(d) && d.bytes[1] == note)
                return int64_t(d.frame);
        return int64_t(-1);
    };
    const int64_t on67 = firstOn(67), on69 = firstOn(69), on72 = firstOn(72);
    ASSERT_GE(on67, 0);
    ASSERT_GE(on69, 0);
    ASSERT_GE(on72, 0);
    // Each goes out at the start of the control frame its note-on arrived in.
    auto controlFrame = [](uint64_t f) {
        return f / ostrel_test::MidiJackRig::kControlRate * ostrel_test::MidiJackRig::kControlRate;
    };
    EXPECT_EQ(int64_t(controlFrame(7 * s + 4500) - controlFrame(2 * s + 300)), on69 - on67);
    EXPECT_EQ(int64_t(controlFrame(11 * s + 300) - controlFrame(2 * s + 300)), on72 - on67);
    // 72 went out at the control frame its note-on arrived in (frame 11 s + 296).
    const uint64_t rendered72 = controlFrame(11 * s + 300);
    const uint64_t offAt = uint64_t(offCycle) * rig.period + rig.period - ostrel_test::MidiJackRig::kControlRate;
    // (The step's own 72, sounding since step 11 recorded it, ends at frame 0 of that render.)
    bool queuedOff = false;
    for (const DumpedMidi& d : got)
        queuedOff |= monoPlayIsOff(d) && d.bytes[1] == 72 && d.frame == uint64_t(on72) + (offAt - rendered72);
    EXPECT_TRUE(queuedOff) << "a note-off of 72 at the last control frame of that render";
}

TEST_F(MonoNoteJackPlayTest, StepRecordingStoresPlayedNotesUnderTheCursor)
{
    MONO_PLAY_RIG(rig);
    rig.mono->setIntParam(M::kUsePitchWheelForCursor, 0);
    rig.mono->setIntParam(M::kRange, 0);
    rig.mono->setIntParam(M::kRecMode, 0);
    rig.mono->setIntParam(M::kRecOn, 1);
    ASSERT_EQ(0, rig.mono->getIntParam(M::kCursor));
    const std::vector<DumpedMidi> got = rig.run(
        {
            {1000, 0x90, 67, 100}, // over Base Note Number 60: 7
            {1500, 0x80, 67, 0},
            {3000, 0x90, 84, 100}, // two octaves up with Range 0: Range 1 and 24
            {3400, 0x80, 84, 0},
            {5000, 0x90, 62, 100}, // two in one frame: the second is stored
            {5000, 0x90, 65, 100},
            {5600, 0x80, 62, 0},
            {5600, 0x80, 65, 0},
        },
        8000);
    EXPECT_EQ(7.0f, rig.mono->getIndexedFloatParam(M::kStepValue, 0));
    EXPECT_EQ(24.0f, rig.mono->getIndexedFloatParam(M::kStepValue, 1));
    EXPECT_EQ(1, rig.mono->getIntParam(M::kRange));
    EXPECT_EQ(5.0f, rig.mono->getIndexedFloatParam(M::kStepValue, 2));
    EXPECT_EQ(3, rig.mono->getIntParam(M::kCursor)) << "one step on for each note";
    (void)got;
}

} // namespace
