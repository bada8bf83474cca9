// MIDI through a MIDI Input and a MIDI Output module on a real JACK server (dummy driver, 48
// kHz, 64- and 2048-frame periods): jack_midiseq plays notes at chosen frames, the engine's
// input port takes them into the master patchbay's source port, the two modules pass them on
// in JACK's process callback as the render cycle runs them, the master patchbay's destination
// port sends them, and jack_midi_dump (absolute frame times) shows where each one landed:
// every note at the first frame of its control frame, in its own cycle. Muting the input
// module while a note sounds ends it at frame 0 of the next cycle, and nothing passes after.
// The server freewheels while the notes play, so every client runs in every cycle however
// busy the machine is; timing is read from the frames only.

#include "MidiJackRig.h"

#include "base/BaseFixture.h"
#include "base/Domain.h"
#include "engine/audio/AppEngine.h"
#include "model/device/RenderContext.h"
#include "model/framework/NoteTracker.h"
#include "model/framework/Patchbay.h"
#include "model/framework/Port.h"
#include "module/midi/MidiIn.h"
#include "module/midi/MidiOut.h"
#include "support/JackServer.h"

#include <atomic>
#include <map>
#include <string>
#include <vector>

namespace {

using ostrel_base::Domain;
using namespace ostrel_model;
using ostrel_module::MidiIn;
using ostrel_module::MidiOut;
using ostrel_module::MidiThruModule;

constexpr uint32_t kControlRate = 8;

using Dumped = ostrel_test::DumpedMidi;

// The render cycle's MIDI part as the engine runs it, in the process callback: the cycle's
// time and frames, the patchbay's cycle start, the input drain, the two modules in stack
// order, the patchbay's cycle end (which sends the destination port's frames). A mute asked
// for takes effect at the start of the cycle after the one in which the input module first
// held a note, as a command delivered at the start of that cycle would.
struct Cycle {
    AppEngine* engine = nullptr;
    MidiIn* in = nullptr;
    MidiOut* out = nullptr;
    bool bound = false;
    bool muteAfterFirstNote = false;
    bool muteNext = false;
    std::atomic<bool> muted{false};
    std::atomic<uint32_t> cycles{0};
    // Set once the server freewheels: before that the dummy driver keeps real time, and on a
    // loaded machine the monitor can be late for a cycle and miss what was sent in it.
    std::atomic<bool> freewheeling{false};

    static void hook(void* context, uint32_t nframes, uint64_t cycleStartNs)
    {
        auto* self = static_cast<Cycle*>(context);
        if (!self->freewheeling.load(std::memory_order_acquire))
            return;
        RenderContext* ctx = self->engine->getRenderContext();
        Patchbay* patchbay = self->engine->getMasterPatchbay();
        if (!self->bound) {
            // What the input port took in before the cycles began waits in the ring with
            // older times: it is let go here, as the engine lets go of it when it starts.
            Domain::setCurrentDomain(self->engine);
            self->bound = true;
            ctx->setCycleHostTime(cycleStartNs);
            ctx->setCycleFrames(nframes);
            patchbay->preRender(ctx);
            self->engine->drainMidiInput();
            patchbay->preRender(ctx);
            self->engine->drainAutoreleasePool();
            return;
        }
        if (self->muteNext && !self->muted.load()) {
            self->in->setIntParam(MidiThruModule::kMuteParam, 1);
            self->muted.store(true);
        }
        ctx->setCycleHostTime(cycleStartNs);
        ctx->setCycleFrames(nframes);
        patchbay->preRender(ctx);
        self->engine->drainMidiInput();
        for (MidiThruModule* m : {static_cast<MidiThruModule*>(self->in), static_cast<MidiThruModule*>(self->out)})
            m->preRender(ctx);
        for (MidiThruModule* m : {static_cast<MidiThruModule*>(self->in), static_cast<MidiThruModule*>(self->out)}) {
            m->render(ctx);
            m->postRender(ctx);
        }
        patchbay->postRender(ctx);
        if (self->muteAfterFirstNote && self->in->getNoteTracker()->count() > 0)
            self->muteNext = true;
        self->engine->drainAutoreleasePool();
        self->cycles.fetch_add(1, std::memory_order_release);
    }
};

using ostrel_test::SeqNote;

// The shared rig with jack_midiseq as the source and the monitor as the destination, and the
// two modules wired source -> MIDI In -> MIDI Out -> destination.
class ThruRig {
public:
    ThruRig(uint32_t loopFrames, const std::vector<SeqNote>& notes) : rig("ostrel-thru")
    {
        const std::string source = rig.startSequencer(loopFrames, notes);
        if (source.empty() || !rig.setUp(source, true))
            return;
        period = rig.period;
        cycle.engine = rig.engine;
        cycle.in = rig.add<MidiIn>();
        cycle.out = rig.add<MidiOut>();
        rig.link(cycle.in->getPortById(MidiThruModule::kMidiInPort), rig.fromSource);
        rig.link(cycle.in->getPortById(MidiThruModule::kMidiOutPort), cycle.out->getPortById(MidiThruModule::kMidiInPort));
        rig.link(cycle.out->getPortById(MidiThruModule::kMidiOutPort), rig.toMonitor);
        ready = true;
    }

    // Runs the cycles until at least `frames` more frames have passed and returns what the
    // monitor printed.
    std::vector<Dumped> run(uint32_t frames)
    {
        const uint32_t needed = frames / period + 1;
        const bool ran = rig.freewheel(
            &Cycle::hook, &cycle, [&] { return cycle.cycles.load(std::memory_order_acquire) >= needed; }, 20000,
            [&] { cycle.freewheeling.store(true, std::memory_order_release); });
        EXPECT_TRUE(ran) << "JACK ran " << cycle.cycles.load() << " of " << needed << " cycles";
        return rig.stopMonitor();
    }

    bool ready = false;
    uint32_t period = 0;
    Cycle cycle;

private:
    ostrel_test::MidiJackRig rig;
};

class MidiThruJackTest : public ostrel_test::JackPeriodTest {
protected:
    void SetUp() override
    {
        startAtPeriod({"jackd", "jack_midiseq", "jack_midi_dump", "jack_lsp", "jack_freewheel"});
    }
    ostrel_test::LogCapture logs;
};

TEST_P(MidiThruJackTest, NotesKeepTheirControlFrameThroughMidiInAndMidiOut)
{
    const uint32_t period = GetParam();
    // Frame offsets within a cycle: control-frame starts, ends and middles, the first and the
    // last frame. Each note in a cycle of its own, two cycles apart, one frame long.
    const std::vector<uint32_t> offsets = {0, 7, 8, 17, period / 2 + 3, period - 9, period - 1};
    std::vector<SeqNote> notes;
    for (uint32_t i = 0; i < offsets.size(); ++i)
        notes.push_back({i * 2 * period + offsets[i], 40 + i, 1});
    const uint32_t loop = uint32_t(offsets.size()) * 2 * period;
    ThruRig rig(loop, notes);
    ASSERT_TRUE(rig.ready);
    if (rig.period != period)
        OSTREL_JACK_UNAVAILABLE("the dummy driver runs " + std::to_string(rig.period) + " frames, not " + std::to_string(period));

    const std::vector<Dumped> dumped = rig.run(2 * loop + period);
    std::map<uint32_t, std::vector<uint64_t>> onFrames; // note -> frames within their cycles
    for (const Dumped& d : dumped)
        if (d.bytes.size() == 3 && (d.bytes[0] & 0xF0) == 0x90 && d.bytes[2] > 0)
            onFrames[d.bytes[1]].push_back(d.frame % period);
    for (uint32_t i = 0; i < offsets.size(); ++i) {
        SCOPED_TRACE("offset " + std::to_string(offsets[i]));
        const std::vector<uint64_t>& seen = onFrames[40 + i];
        ASSERT_FALSE(seen.empty()) << "the note never arrived";
        for (uint64_t frame : seen)
            EXPECT_EQ(offsets[i] / kControlRate * kControlRate, frame);
    }
    // Each note once per pass of the loop over the cycles that ran: nothing is sent twice.
    const uint64_t passes = uint64_t(rig.cycle.cycles.load()) * period / loop + 1;
    for (const auto& [note, frames] : onFrames)
        EXPECT_LE(frames.size(), passes) << note;
}

TEST_P(MidiThruJackTest, MutingTheInputMidNoteEndsItAtFrameZeroOfTheNextCycle)
{
    const uint32_t period = GetParam();
    // One long note from frame 20 of a cycle, in a loop of 10 cycles: the mute comes in the
    // cycle after the note-on passed, and the later passes of the loop must not get through.
    const uint32_t loop = 10 * period;
    ThruRig rig(loop, {{4 * period + 20, 60, 3 * period}});
    ASSERT_TRUE(rig.ready);
    if (rig.period != period)
        OSTREL_JACK_UNAVAILABLE("the dummy driver runs " + std::to_string(rig.period) + " frames, not " + std::to_string(period));
    rig.cycle.muteAfterFirstNote = true;

    std::vector<Dumped> dumped = rig.run(3 * loop);
    ASSERT_TRUE(rig.cycle.muted.load());
    // The cycles may have started while the note sounded: its note-off then came through first.
    while (!dumped.empty() && dumped.front().bytes.size() == 3 && (dumped.front().bytes[0] & 0xF0) == 0x80)
        dumped.erase(dumped.begin());
    ASSERT_EQ(2u, dumped.size()) << "one note-on, the note-off the mute sends, nothing after";
    const Dumped& on = dumped[0];
    const Dumped& off = dumped[1];
    EXPECT_EQ((std::vector<uint32_t>{0x90, 60, 0x40}), on.bytes);
    EXPECT_EQ(20u / kControlRate * kControlRate, on.frame % period);
    ASSERT_EQ(3u, off.bytes.size());
    EXPECT_EQ(0x80u, off.bytes[0]);
    EXPECT_EQ(60u, off.bytes[1]);
    EXPECT_EQ((on.frame / period + 1) * period, off.frame) << "frame 0 of the cycle after the note-on's";
}

INSTANTIATE_TEST_SUITE_P(Periods, MidiThruJackTest, ::testing::Values(64u, 2048u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return "Period" + std::to_string(info.param);
                         });

} // namespace
