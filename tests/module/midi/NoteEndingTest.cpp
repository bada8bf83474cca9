// Every note a MIDI processor lets out gets its note-off once, on the channel and pitch it went
// out on, whatever changes while the keys are held: filter settings, Bypass both ways, the note
// processor's input mute, the keyboard's octave, presets. The sink is read as a synthesizer
// reads it (a note-on of velocity 0 ends a note, controller 123 ends a channel); keys ch1
// 60 61 64 67 and ch2 72 are pressed, one change is made, the keys are released.

#include "module/midi/ProcFixture.h"

#include "module/midi/Keyboard.h"
#include "module/midi/MidiFilters.h"
#include "module/midi/NoteProcessor.h"
#include "module/midi/NoteQuantizers.h"
#include "support/AllocCounter.h"

#include <climits>
#include <functional>
#include <map>
#include <random>
#include <utility>

namespace ostrel_proc_test::noteending {
namespace {

using namespace ostrel_module;
using ostrel_model::StandardModule;

// What a synthesizer on the sink would still be sounding.
struct EndingSynth {
    // Note-ons not yet ended, by channel and pitch. An entry is erased when its count reaches 0,
    // so a key found here has at least one note sounding.
    std::map<std::pair<uint32_t, int32_t>, int32_t> sounding;
    // A stray is a note-off for a channel and pitch with nothing sounding. It is counted in offs
    // as well.
    uint32_t ons = 0, offs = 0, strays = 0;

    void play(const MidiEvent* e)
    {
        const auto key = std::make_pair(e->getChannel(), int32_t(e->getData1()));
        if (e->isNoteOn()) {
            ++ons;
            // The same pitch started twice on a channel needs two note-offs, so a module that
            // merges them into one leaves a count of 1 behind.
            ++sounding[key];
        } else if (e->isNoteOff()) {
            ++offs;
            auto it = sounding.find(key);
            if (it == sounding.end())
                ++strays;
            else if (--it->second == 0)
                sounding.erase(it);
        } else if (e->getType() == MidiEvent::kControlChange && int32_t(e->getData1()) == 123) {
            // Controller 123 silences every pitch of its own channel and leaves the other channels
            // sounding. The notes it ends are not added to offs.
            std::erase_if(sounding, [&](const auto& s) { return s.first.first == e->getChannel(); });
        }
    }
    uint32_t stuck() const
    {
        // Counts notes, not keys: a pitch started twice and another started once, none of them
        // ended, give 3.
        uint32_t n = 0;
        for (const auto& s : sounding)
            n += uint32_t(s.second);
        return n;
    }
};

// Channels count from 0 here, so {1, 72} is the key on ch2. The pitches lie on both sides of the
// limits used below: a minimum of 65 shuts out 60, 61 and 64 and keeps 67 and 72.
constexpr std::pair<uint32_t, float> kEndingKeys[] = {{0, 60}, {0, 61}, {0, 64}, {0, 67}, {1, 72}};

// Plays keys through one module and keeps a running account of what the sink would still sound.
// cycleFrames() sets the cycle length, step() renders one cycle and feeds its output to synth, and
// press() and release() are steps with the fixed keys. Because synth adds up over cycles, it has
// to be reset for each new module, and every cycle must go through step() or its events are
// missed.
class NoteEndingTest : public ProcTest {
protected:
    // 64 frames a cycle (8 control frames), or 2048 at control rate 32 (64 control frames).
    void cycleFrames(uint32_t frames)
    {
        const uint32_t rate = frames >= 2048 ? 32 : kProcControlRate;
        // A failed ASSERT leaves only this helper: ctlFrames keeps its old value and the calling
        // test goes on.
        ASSERT_TRUE(ctx->setupRates(48000.0, rate, frames, frames / rate));
        ctx->setCycleFrames(frames);
        ctlFrames = frames / rate;
    }
    void step(StandardModule* m, const std::vector<std::pair<uint32_t, MidiEvent*>>& input = {})
    {
        clearMidi();
        // Keeps an event inside a short cycle: with 8 control frames, frame 20 would land on frame
        // 7.
        for (const auto& [frame, event] : input)
            addMidi(std::min(frame, ctlFrames - 1), event);
        cycle({m});
        MediaBuffer* b = midiSink->getBuffer(ctx);
        // Events are played by frame and, within a frame, in list order. A note-off and a note-on
        // of the same pitch can share a frame, and their order decides whether the note-off is a
        // stray. A sink without a buffer adds nothing.
        for (uint32_t f = 0; b && f < ctlFrames; ++f)
            for (MidiEvent* e = b->getFirstEvent(f); e; e = e->getNext())
                synth.play(e);
    }
    void press(StandardModule* m)
    {
        std::vector<std::pair<uint32_t, MidiEvent*>> in;
        // All keys go down in the same frame. Frame 3, like frame 5 in release(), fits the short
        // cycle of 8 control frames.
        for (const auto& [ch, note] : kEndingKeys)
            in.emplace_back(3, on(ch, note, 0.6f));
        step(m, in);
    }
    void release(StandardModule* m)
    {
        std::vector<std::pair<uint32_t, MidiEvent*>> in;
        for (const auto& [ch, note] : kEndingKeys)
            in.emplace_back(5, off(ch, note));
        step(m, in);
        // An empty cycle after the releases, so that a note-off sent one cycle late is still heard
        // before the notes are counted.
        step(m);
    }
    // Keys pressed, one change, keys released, at both cycle lengths; the notes left sounding.
    void expectAllEnded(const char* what, const std::function<StandardModule*()>& makeOne,
                        const std::function<void(StandardModule*)>& before,
                        const std::function<void(StandardModule*)>& change, bool noStrays)
    {
        for (uint32_t frames : {64u, 2048u}) {
            SCOPED_TRACE(std::string(what) + " at " + std::to_string(frames) + " frames");
            cycleFrames(frames);
            // Each cycle length starts with a silent synth and a new module, so nothing left over
            // from the first pass can hide or cause a failure in the second.
            synth = {};
            StandardModule* m = makeOne();
            wireMidi(m);
            before(m);
            // One cycle without keys after the starting settings, so that the change below is the
            // only one made while notes are held.
            step(m);
            press(m);
            // Without this a module that sent nothing at all would pass, since nothing would be
            // left sounding.
            EXPECT_GT(synth.ons, 0u);
            step(m);
            change(m);
            // The module gets a full cycle between the change and the releases. If it ends its
            // notes here and then sends their note-offs again when the keys go up, the second ones
            // show as strays.
            step(m);
            release(m);
            EXPECT_EQ(0u, synth.stuck());
            if (noStrays) {
                EXPECT_EQ(0u, synth.strays) << synth.ons << " on, " << synth.offs << " off";
            }
            // The source and the sink are shared by all the modules of a test, so this module lets
            // go of them before the next one is wired.
            unlink(m->getPortById(191), midiSrc[0]);
            unlink(m->getPortById(188), midiSink);
        }
    }

    EndingSynth synth;
    uint32_t ctlFrames = kProcCtlFrames;
};

using Setter = std::function<void(StandardModule*)>;
Setter setInt(uint32_t id, int32_t v)
{
    // Captures by value: the setter is kept in a table of cases and runs long after the arguments
    // are gone.
    return [=](StandardModule* m) { m->setIntParam(id, v); };
}
Setter both(Setter a, Setter b)
{
    // Runs a first, then b. Nested calls build longer sequences in the order they are written.
    return [=](StandardModule* m) {
        a(m);
        b(m);
    };
}
// A preset beside the current one (of 0 and 1) takes these values; the change selects it.
int32_t otherPreset(StandardModule* m) { return m->getCurrPresetNum() == 1 ? 0 : 1; }
Setter presetWith(std::vector<std::pair<uint32_t, int32_t>> values)
{
    return [=](StandardModule* m) {
        // The order matters: the second preset must exist before it is written, and the copy comes
        // before the single values, which it could otherwise overwrite. The current preset stays
        // selected, so the values reach the module only when the change selects the other one.
        m->ensurePresetCount(2);
        m->copyAllParamsToAllPresets(1);
        for (const auto& [id, v] : values)
            m->setParamByIdForPreset(id, otherPreset(m), ostrel_base::ParamValue::fromInt(v));
    };
}
// The target is worked out at the time of the call, so calling this twice returns to the first
// preset.
void selectSecondPreset(StandardModule* m) { m->selectPreset(otherPreset(m)); }
const Setter kNothing = [](StandardModule*) {};

TEST_F(NoteEndingTest, FiltersEndEveryPassedNoteWhereItWent)
{
    using NF = NoteFilter;
    using MF = MidiFilter;
    const uint32_t in = MidiFilterBase::kChannelInParam, out = MidiFilterBase::kChannelOutParam;
    const uint32_t bypass = StandardModule::kBypassParamId;
    struct Case {
        const char* what;
        bool midiFilter;
        Setter before, change;
    } cases[] = {
        {"NoteFilter channel in", false, kNothing, setInt(in, 2)},
        {"NoteFilter channel out", false, kNothing, setInt(out, 3)},
        {"NoteFilter channel out back", false, setInt(out, 3), setInt(out, 0)},
        {"NoteFilter min note", false, kNothing, setInt(NF::kMinNoteParam, 65)},
        {"NoteFilter max note", false, kNothing, setInt(NF::kMaxNoteParam, 62)},
        {"NoteFilter bypass on with channel out", false, setInt(out, 3), setInt(bypass, 1)},
        {"NoteFilter bypass off with channel out", false, both(setInt(out, 3), setInt(bypass, 1)), setInt(bypass, 0)},
        {"NoteFilter preset", false, presetWith({{out, 5}, {NF::kMinNoteParam, 70}, {in, 2}}), selectSecondPreset},
        {"MidiFilter channel in", true, kNothing, setInt(in, 2)},
        {"MidiFilter channel out", true, kNothing, setInt(out, 3)},
        {"MidiFilter pass notes", true, kNothing, setInt(MF::kPassNotesParam, 0)},
        {"MidiFilter bypass on with channel out", true, setInt(out, 3), setInt(bypass, 1)},
        {"MidiFilter bypass off with channel out", true, both(setInt(out, 3), setInt(bypass, 1)), setInt(bypass, 0)},
        {"MidiFilter preset", true, presetWith({{out, 5}, {MF::kPassNotesParam, 0}}), selectSecondPreset},
    };
    // Strays are not checked for the filters, only notes left sounding. A note-off sent on the new
    // output channel instead of the one the note went out on would leave the old note stuck and
    // fail.
    for (const Case& c : cases)
        expectAllEnded(
            c.what,
            [&]() -> StandardModule* {
                if (c.midiFilter)
                    return make<MidiFilter>();
                return make<NoteFilter>();
            },
            c.before, c.change, false);
}

TEST_F(NoteEndingTest, NoteMappersEndTheirNotesWhenBypassOrMutesChange)
{
    const uint32_t bypass = StandardModule::kBypassParamId;
    using NP = NoteProcessor;
    // The offset of 12 keeps the pitches the processor makes apart from the keys they come from:
    // 60 moves to 72 on the same channel, while the key at 72 is on the other one. A note-off that
    // only repeated the key's pitch would miss the moved note.
    const Setter shifted = both(setInt(NP::kMuteInputParam, 0), [](StandardModule* m) {
        m->setFloatParam(NP::kPitchOffsetParam, 12.0f);
    });
    struct Case {
        const char* what;
        int kind; // 0 Kestrin, 1 scale, 2 drawn map, 3 note processor
        Setter before, change;
        // Rows that leave this out are held to the stricter rule: nothing stuck and no strays.
        bool straysAllowed = false;
    } cases[] = {
        {"KestScale bypass off", 0, setInt(bypass, 1), setInt(bypass, 0)},
        // Bypassed, the input's own note-offs pass as they come: the notes they name never
        // sounded, which a synthesizer ignores.
        {"KestScale bypass on", 0, kNothing, setInt(bypass, 1), true},
        {"NoteQuantizer bypass off", 1, both(setInt(NoteQuantizer::kQuantizeModeParam, 2), setInt(bypass, 1)),
         setInt(bypass, 0)},
        {"NoteQuantizer bypass on", 1, setInt(NoteQuantizer::kQuantizeModeParam, 2), setInt(bypass, 1), true},
        {"ProgQuantizer bypass off", 2, setInt(bypass, 1), setInt(bypass, 0)},
        {"ProgQuantizer mode change", 2, kNothing, setInt(NoteMapModule::kBaseNoteParam, 5)},
        {"NoteProcessor bypass off", 3, both(shifted, setInt(bypass, 1)), setInt(bypass, 0)},
        {"NoteProcessor bypass on", 3, shifted, setInt(bypass, 1)},
        {"NoteProcessor mute input on", 3, shifted, setInt(NP::kMuteInputParam, 1)},
        {"NoteProcessor mute input off", 3, both(shifted, setInt(NP::kMuteInputParam, 1)),
         setInt(NP::kMuteInputParam, 0)},
        {"NoteProcessor mute", 3, shifted, setInt(NP::kMuteParam, 1)},
        {"NoteProcessor bypass off while muted", 3, both(shifted, both(setInt(NP::kMuteParam, 1), setInt(bypass, 1))),
         setInt(bypass, 0)},
    };
    // The flag is turned round on the way in, since expectAllEnded() takes whether strays are
    // forbidden.
    for (const Case& c : cases)
        expectAllEnded(
            c.what,
            [&]() -> StandardModule* {
                switch (c.kind) {
                case 0: return make<KestScale>();
                case 1: return make<NoteQuantizer>();
                case 2: return make<ProgQuantizer>();
                default: return make<NoteProcessor>();
                }
            },
            c.before, c.change, !c.straysAllowed);
}

TEST_F(NoteEndingTest, KeyboardReleasesItsKeysAfterAnOctaveChange)
{
    const Setter octave4 = setInt(Keyboard::kBaseOctave, 4);
    struct Case {
        const char* what;
        Setter before, change;
    } cases[] = {
        {"Base Octave", kNothing, octave4},
        {"preset with another octave", presetWith({{Keyboard::kBaseOctave, 4}}), selectSecondPreset},
        {"Base Octave down", kNothing, setInt(Keyboard::kBaseOctave, 2)},
    };
    for (const Case& c : cases)
        expectAllEnded(c.what, [&] { return make<Keyboard>(); }, c.before, c.change, true);
    for (StandardModule* m : modules)
        if (auto* k = dynamic_cast<Keyboard*>(m)) {
            // The keyboard's own record must be empty too. The synth could be silent while a slot
            // still holds a note, which the sink alone would not show.
            EXPECT_EQ(0u, k->soundingCount());
        }
}

TEST_F(NoteEndingTest, ADrawnMapFromADamagedFileSendsNotesInRange)
{
    auto* q = make<ProgQuantizer>();
    wireMidi(q);
    for (uint32_t pc = 0; pc < 12; ++pc) {
        // The extreme integers stand for damaged map entries: the largest for rising notes, the
        // smallest for falling ones. All 12 pitch classes are filled, so whichever entry a note
        // picks is out of range.
        q->setIndexedParamByIdForPreset(NoteMapModule::kAscendingMapParam, pc, 0, ostrel_base::ParamValue::fromInt(INT_MAX));
        q->setIndexedParamByIdForPreset(NoteMapModule::kDescendingMapParam, pc, 0, ostrel_base::ParamValue::fromInt(INT_MIN));
    }
    q->setIntParam(NoteMapModule::kNoteMapModeParam, 1);
    std::vector<float> notes;
    // 40 follows 60 so that the second note falls and uses the descending map.
    for (float n : {60.0f, 40.0f}) {
        clearMidi();
        addMidi(0, on(0, n));
        addMidi(4, off(0, n));
        cycle({q});
        for (const auto& [frame, e] : sentEvents()) {
            EXPECT_GE(e->getData1(), 0.0f);
            EXPECT_LE(e->getData1(), 127.0f);
            notes.push_back(e->getData1());
        }
    }
    // A note-on and a note-off for each key: 60 gives 127 twice, 40 gives 0 twice. The note-off
    // must carry the same limited pitch as its note-on.
    EXPECT_EQ(std::vector<float>({127, 127, 0, 0}), notes);
}

// Random changes of the settings that move notes, with keys pressed and released between them.
TEST_F(NoteEndingTest, RandomChangesLeaveNothingSounding)
{
    using NP = NoteProcessor;
    const uint32_t bypass = StandardModule::kBypassParamId;
    struct Knob {
        // Both ends of the range are included.
        uint32_t id;
        int32_t lo, hi;
    };
    struct Kind {
        const char* what;
        std::function<StandardModule*()> makeOne;
        std::vector<Knob> knobs;
    };
    const std::vector<Kind> kinds = {
        {"KestScale", [&] { return make<KestScale>(); }, {{bypass, 0, 1}, {KestScale::kModeParam, 0, 3}}},
        {"NoteQuantizer",
         [&] { return make<NoteQuantizer>(); },
         {{bypass, 0, 1}, {NoteQuantizer::kQuantizeModeParam, 0, 14}, {NoteMapModule::kBaseNoteParam, 0, 11}}},
        {"ProgQuantizer",
         [&] { return make<ProgQuantizer>(); },
         {{bypass, 0, 1}, {NoteMapModule::kBaseNoteParam, 0, 11}, {NoteMapModule::kNoteMapModeParam, 0, 1}}},
        {"NoteProcessor",
         [&] { return make<NoteProcessor>(); },
         {{bypass, 0, 1}, {NP::kMuteParam, 0, 1}, {NP::kMuteInputParam, 0, 1}, {NP::kProbabilityParam, 0, 100}}},
        {"NoteFilter",
         [&] { return make<NoteFilter>(); },
         {{bypass, 0, 1},
          {MidiFilterBase::kChannelInParam, 0, 3},
          {MidiFilterBase::kChannelOutParam, 0, 3},
          {NoteFilter::kMinNoteParam, 55, 70},
          {NoteFilter::kMaxNoteParam, 55, 80}}},
        {"MidiFilter",
         [&] { return make<MidiFilter>(); },
         {{bypass, 0, 1},
          {MidiFilterBase::kChannelInParam, 0, 3},
          {MidiFilterBase::kChannelOutParam, 0, 3},
          {MidiFilter::kPassNotesParam, 0, 1}}},
        {"Keyboard",
         [&] { return make<Keyboard>(); },
         {{bypass, 0, 1}, {Keyboard::kBaseOctave, 2, 5}, {Keyboard::kMute, 0, 1}, {Keyboard::kMidiChannel, 1, 3}}},
    };
    for (const Kind& kind : kinds)
        for (uint32_t seed : {1u, 2u, 3u, 7u, 11u}) {
            SCOPED_TRACE(std::string(kind.what) + " seed " + std::to_string(seed));
            // The standard fixes this generator's output for a given seed, and the numbers are
            // reduced with % instead of a library distribution, so a failing seed gives the same
            // key and knob choices anywhere.
            std::mt19937 rng(seed);
            synth = {};
            StandardModule* m = kind.makeOne();
            wireMidi(m);
            m->setFloatParam(NP::kPitchRandomParam, 0.0f);
            if (kind.knobs.size() == 4 && std::string(kind.what) == "NoteProcessor")
                m->setFloatParam(NP::kPitchOffsetParam, 7.0f);
            // What the input has pressed so far. Flipping it makes note-ons and note-offs of a key
            // alternate, with at most one event per key in a cycle, so random frames cannot put
            // them out of order.
            bool held[std::size(kEndingKeys)] = {};
            for (uint32_t change = 0; change < 30; ++change) {
                std::vector<std::pair<uint32_t, MidiEvent*>> in;
                for (size_t k = 0; k < std::size(kEndingKeys); ++k)
                    if (rng() % 3 == 0) {
                        held[k] = !held[k];
                        const auto& [ch, note] = kEndingKeys[k];
                        in.emplace_back(rng() % ctlFrames, held[k] ? on(ch, note, 0.6f) : off(ch, note));
                    }
                step(m, in);
                const Knob& knob = kind.knobs[rng() % kind.knobs.size()];
                // For 55 to 70 this is 55 plus a remainder of 0 to 15, so both limits can come up.
                m->setIntParam(knob.id, knob.lo + int32_t(rng() % uint32_t(knob.hi - knob.lo + 1)));
                step(m);
            }
            std::vector<std::pair<uint32_t, MidiEvent*>> in;
            for (size_t k = 0; k < std::size(kEndingKeys); ++k)
                if (held[k])
                    in.emplace_back(2, off(kEndingKeys[k].first, kEndingKeys[k].second));
            step(m, in);
            // The keyboard's Mute and Bypass end its notes and keep the slots.
            m->setIntParam(bypass, 0);
            step(m);
            // Strays are not checked here, because Bypass switched at random may let through
            // note-offs for notes that never sounded.
            EXPECT_EQ(0u, synth.stuck()) << synth.ons << " on, " << synth.offs << " off";
            unlink(m->getPortById(191), midiSrc[0]);
            unlink(m->getPortById(188), midiSink);
        }
}

TEST_F(NoteEndingTest, NoteBookkeepingTakesNothingFromTheHeapInRender)
{
    const uint32_t bypass = StandardModule::kBypassParamId;
    std::vector<StandardModule*> all = {make<KestScale>(), make<NoteQuantizer>(), make<ProgQuantizer>(),
                                        make<NoteProcessor>(), make<NoteFilter>(), make<MidiFilter>()};
    // Index 3 is the note processor and follows the order of the list above.
    all[3]->setFloatParam(NoteProcessor::kPitchOffsetParam, 5.0f);
    all[3]->setIntParam(NoteProcessor::kMuteInputParam, 0);
    // Keeps log messages below error level out of the cycles being measured.
    disp.domain->setLogLevel(ostrel_base::kLogError);
    for (StandardModule* m : all) {
        SCOPED_TRACE(m->getTypeCode());
        link(m->getPortById(191), midiSrc[0]);
        for (uint32_t i = 0; i < 1000; ++i) {
            clearMidi();
            const auto& [ch, note] = kEndingKeys[i % std::size(kEndingKeys)];
            // Five cycles of note-ons, then five of note-offs, walking through the same keys: key
            // 2 goes down at cycle 2 and up at cycle 7.
            if (i % 10 < 5)
                addMidi(i % kProcCtlFrames, on(ch, note, 0.6f));
            else
                addMidi(i % kProcCtlFrames, off(ch, note));
            // Bypass flips every seventh cycle (on at 7, off at 14), out of step with the
            // ten-cycle key pattern, so it catches keys both held and released.
            if (i % 7 == 0)
                m->setIntParam(bypass, int32_t((i / 7) % 2));
            if (i % 11 == 0 && dynamic_cast<MidiFilterBase*>(m))
                m->setIntParam(MidiFilterBase::kChannelOutParam, int32_t(i % 3));
            // Pools are drained and refilled before the counter exists, so this upkeep is not
            // charged to the render cycle.
            disp.domain->drainAutoreleasePool();
            mm()->topUpPools();
            ostrel_test::AllocCounter counter;
            cycle({m});
            // The first ten cycles, one full round of presses and releases, may still allocate.
            if (i >= 10) {
                EXPECT_TRUE(counter.clean()) << i << ": " << counter.counts().describe();
            }
        }
        unlink(m->getPortById(191), midiSrc[0]);
    }
}

} // namespace
} // namespace ostrel_proc_test::noteending
