// Every note-on a sequencer sends gets exactly one note-off, on the channel and pitch it went
// out on, whatever changes while it sounds: the output is read the way a synthesizer reads it
// (NoteLedger), at a short and a long buffer.

#include "module/sequencer/ChordSeqFixture.h"
#include "module/sequencer/NoteLedger.h"
#include "module/sequencer/PolyNoteFixture.h"
#include "module/sequencer/DrumSeq.h"

#include "base/Command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <vector>
#include <string>

namespace ostrel_bookkeeping_test {

using ostrel_seq_test::ledgerOf;
using ostrel_seq_test::NoteLedger;
using P = ostrel_module::PolyNote;
using ostrel_event::MidiEvent;
using ostrel_module::MonoNote;

// The engine's word to its subscribers that the transport stopped.
void bookkeepingClockStopped(ostrel_module::NoteSequencer* s)
{
    s->handleEvent(ostrel_base::Command::create(s->MM(), s->getEntityId(), s->getEntityId(),
                                                ostrel_module::NoteSequencer::kClockStopEvent, 0),
                   nullptr, nullptr);
}

class PitchSetBookkeepingTest : public ostrel_poly_test::PolyNoteTest, public testing::WithParamInterface<uint32_t> {
protected:
    PitchSetBookkeepingTest() { bufferFrames = GetParam(); }

    // Plays steps 0 and 1 (each with the given set) tied, for a few rounds, then stops the
    // transport; returns what a synthesizer would make of the output.
    template <class T>
    NoteLedger playFolded(std::initializer_list<int32_t> a, std::initializer_list<int32_t> b)
    {
        T* p = makePoly<T>(1.0f, 1);
        setNotes(p, 0, a);
        setNotes(p, 1, b);
        p->setIntParam(P::kQuantizeMode, 1);
        p->setIntParam(P::kEndStep, 1);
        start();
        runTo(base + 5 * ostrel_poly_test::kPolyStepFrames + 100);
        clock->stop();
        bookkeepingClockStopped(p);
        cyclesN(3);
        return ledgerOf(sent.at(p));
    }
};

// C major folds 61 onto a neighbour: that pitch must still sound once and end once, also when
// the tied next step keeps it.
TEST_P(PitchSetBookkeepingTest, AScaleFoldingTwoNotesOntoOnePitchLeavesNothingSounding)
{
    struct Case {
        const char* name;
        std::initializer_list<int32_t> a, b;
    };
    const Case cases[] = {
        {"fold, then the pitch kept", {60, 61, 62}, {60, 62, 65}},
        {"kept, then folded", {60, 62, 65}, {60, 61, 62}},
        {"fold on both steps", {60, 61, 62}, {59, 60, 61}},
    };
    for (const Case& c : cases) {
        for (bool grid : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (grid ? " GridSeq" : " PolyNote"));
            const NoteLedger l = grid ? playFolded<ostrel_module::GridSeq>(c.a, c.b)
                                      : playFolded<ostrel_module::PolyNote>(c.a, c.b);
            EXPECT_TRUE(l.clean()) << l.report();
            EXPECT_EQ(1, l.maxCopies) << l.report();
            modules.back()->setGroup(nullptr);
            cycle();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Buffers, PitchSetBookkeepingTest, testing::Values(64u, 2048u));

// MonoNote and ChordSeq through starts and stops of the transport.
class RunStateBookkeepingTest : public ostrel_chord_test::ChordSeqTest, public testing::WithParamInterface<uint32_t> {
protected:
    static constexpr uint64_t kBeatFrames = 4 * ostrel_mono_test::kMonoStepFrames;

    RunStateBookkeepingTest() { bufferFrames = GetParam(); }

    // Sixteenth steps with GateLen 0.9 and StepValue = step, so a MonoNote's note tells its step.
    MonoNote* makeKind(bool chord)
    {
        MonoNote* m = chord ? static_cast<MonoNote*>(makeChord(0.9f)) : makeMono(0.9f);
        for (uint32_t i = 0; i < 16; ++i)
            m->setIndexedFloatParam(MonoNote::kStepValue, i, float(i));
        return m;
    }
    void stopTransport(MonoNote* m)
    {
        clock->stop();
        bookkeepingClockStopped(m);
        cyclesN(3);
    }
    // The steps of the MonoNote's note-ons from control frame `from` on.
    std::vector<int32_t> monoStepsFrom(MonoNote* m, uint64_t from)
    {
        std::vector<int32_t> v;
        for (const auto& e : sent.at(m))
            if (std::get<0>(e) >= from && std::get<1>(e) == MidiEvent::kNoteOn && std::get<4>(e) > 0.0f)
                v.push_back(int32_t(std::get<3>(e)) - m->getBaseNoteNumber());
        return v;
    }
};

// Bypass taken off while the transport runs makes the sequencer wait for the next bar; a stop
// and a start before that bar start it with the transport, and the bar line that follows
// must not send it back to step 0 (nor leave its note sounding).
TEST_P(RunStateBookkeepingTest, AStopAndStartCancelAStartWaitingForTheBar)
{
    for (bool chord : {false, true}) {
        SCOPED_TRACE(chord ? "ChordSeq" : "MonoNote");
        MonoNote* m = makeKind(chord);
        m->setIntParam(MonoNote::kBypassParamId, 1);
        start();
        runTo(base + kBeatFrames + kBeatFrames / 2);
        m->setIntParam(MonoNote::kBypassParamId, 0);
        runTo(base + kBeatFrames);
        EXPECT_TRUE(monoStepsFrom(m, 0).empty()) << "waits for the bar";
        stopTransport(m);
        const uint64_t restart = base;
        clock->start();
        runTo(base + 8 * kBeatFrames);
        const std::vector<int32_t> steps = monoStepsFrom(m, restart);
        ASSERT_GE(steps.size(), 16u);
        for (size_t k = 1; !chord && k < steps.size(); ++k)
            if ((steps[k - 1] + 1) % 16 != steps[k]) {
                ADD_FAILURE() << "step " << steps[k] << " after " << steps[k - 1] << " at note " << k;
                break;
            }
        stopTransport(m);
        const NoteLedger l = ledgerOf(sent.at(m));
        EXPECT_TRUE(l.clean()) << l.report();
        m->setGroup(nullptr);
        cycle();
    }
}

// Play pressed while the transport runs waits for the bar; a stop before it is a stop: the
// transport is not started again and the sequencer does not play.
TEST_P(RunStateBookkeepingTest, AStopWhileWaitingForTheBarStops)
{
    for (bool chord : {false, true}) {
        SCOPED_TRACE(chord ? "ChordSeq" : "MonoNote");
        MonoNote* m = makeKind(chord);
        m->setIntParam(MonoNote::kBypassParamId, 1);
        start();
        runTo(base + kBeatFrames / 2);
        m->setIntParam(MonoNote::kBypassParamId, 0);
        m->setIntParam(MonoNote::kPlayStop, 1);
        runTo(base + kBeatFrames);
        ASSERT_EQ(0u, m->getPlaying());
        stopTransport(m);
        cyclesN(4);
        EXPECT_EQ(0, clock->isRunning());
        EXPECT_EQ(0u, m->getPlaying());
        EXPECT_EQ(0, m->getIntParam(MonoNote::kPlayStop));
        EXPECT_TRUE(monoStepsFrom(m, 0).empty());
        // The next start of the transport starts it, from the first step.
        const uint64_t restart = base;
        clock->start();
        runTo(base + 2 * kBeatFrames);
        const std::vector<int32_t> steps = monoStepsFrom(m, restart);
        ASSERT_FALSE(steps.empty());
        if (!chord) {
            EXPECT_EQ(0, steps[0]);
        }
        stopTransport(m);
        const NoteLedger l = ledgerOf(sent.at(m));
        EXPECT_TRUE(l.clean()) << l.report();
        m->setGroup(nullptr);
        cycle();
    }
}

INSTANTIATE_TEST_SUITE_P(Buffers, RunStateBookkeepingTest, testing::Values(64u, 2048u));

} // namespace ostrel_bookkeeping_test

namespace ostrel_bookkeeping_test {

// A run of random changes (settings, steps, Bypass, mute, transport stops and starts) over
// 40 steps of each note sequencer kind, ending with the transport stopped: nothing may be
// left sounding and no pitch may sound twice, whatever changed while notes sounded.
class RandomChangesBookkeepingTest : public ostrel_chord_test::ChordSeqTest,
                                     public testing::WithParamInterface<uint32_t> {
protected:
    RandomChangesBookkeepingTest() { bufferFrames = GetParam(); }

    enum Kind { kMono, kPoly, kGrid, kChord, kDrum };

    ostrel_module::NoteSequencer* makeKind(Kind kind, const std::string& name)
    {
        using ostrel_module::DrumSeq;
        using ostrel_module::NoteSequencer;
        auto byRef = [&](const char* ref) { return engine->lookupModuleMetaByRef(ostrel_base::String::create(mm, ref)); };
        NoteSequencer* s = nullptr;
        switch (kind) {
        case kMono: s = makeMono(0.5f, name.c_str()); break;
        case kPoly: s = setUp(ostrel_module::PolyNote::create(mm), byRef(ostrel_module::PolyNote::kRefStr), name.c_str()); break;
        case kGrid: s = setUp(ostrel_module::GridSeq::create(mm), byRef(ostrel_module::GridSeq::kRefStr), name.c_str()); break;
        case kChord: s = makeChord(0.5f); break;
        case kDrum: s = setUp(DrumSeq::create(mm), byRef(DrumSeq::kRefStr), name.c_str()); break;
        }
        auto* m = dynamic_cast<MonoNote*>(s);
        if (m && kind != kMono && kind != kChord)
            sent[m];
        s->setIntParam(NoteSequencer::kStepLengthMode, 1);
        for (uint32_t i = 0; i < 16; ++i) {
            s->setIndexedFloatParam(NoteSequencer::kStepLen, i, 1.0f);
            s->setIndexedFloatParam(NoteSequencer::kGateLen, i, 0.5f);
        }
        return s;
    }

    // What `s` sent so far (the MonoNote family records through the fixture; a DrumSeq's
    // output is taken after each cycle here).
    void cycleKind(ostrel_module::NoteSequencer* s, std::vector<ostrel_seq_test::SeqMidiOut>& drumOut)
    {
        if (auto* d = dynamic_cast<ostrel_module::DrumSeq*>(s)) {
            cycleAll();
            MediaBuffer* out = d->getPortById(ostrel_module::DrumSeq::kMidiOutPortId)->getBuffer(ctx);
            for (uint32_t f = 0; f < ctx->getNumCtlFrames(); ++f)
                for (MidiEvent* e = out->getFirstEvent(f); e; e = e->getNext())
                    drumOut.emplace_back(base + f, e->getType(), e->getChannel(), e->getData1(), e->getData2());
            out->releaseMidiEvents();
            base += ctx->getNumCtlFrames();
        } else {
            cycle();
        }
    }

    NoteLedger runChanges(Kind kind, uint32_t seed)
    {
        using ostrel_module::DrumSeq;
        using ostrel_module::NoteSequencer;
        using ostrel_module::PitchSetSeq;
        std::mt19937 rng(seed);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        NoteSequencer* s = makeKind(kind, "Rnd" + std::to_string(seed));
        std::vector<ostrel_seq_test::SeqMidiOut> drumOut;
        auto setStepNotes = [&](int32_t step) {
            if (auto* p = dynamic_cast<PitchSetSeq*>(s)) {
                uint32_t words[4] = {0, 0, 0, 0};
                for (int k = pick(0, 4); k > 0; --k) {
                    const int n = pick(55, 72);
                    words[n / 32] |= 1u << (n % 32);
                }
                for (uint32_t k = 0; k < 4; ++k)
                    p->setIndexedIntParam(PitchSetSeq::kPitchBitMap1 + k, uint32_t(step), int32_t(words[k]));
            } else if (auto* d = dynamic_cast<DrumSeq*>(s)) {
                for (uint32_t t = 0; t < 4; ++t)
                    d->setIndexedFloatParam(DrumSeq::trackParamId(t), uint32_t(step), pick(0, 1) ? 0.7f : 0.0f);
            } else {
                s->setIndexedFloatParam(NoteSequencer::kStepValue, uint32_t(step), float(pick(-12, 12)));
            }
        };
        for (int32_t step = 0; step < 16; ++step)
            setStepNotes(step);
        if (auto* d = dynamic_cast<DrumSeq*>(s))
            for (uint32_t t = 0; t < 4; ++t) {
                d->setIndexedIntParam(DrumSeq::kKey, t, int32_t(t));
                d->setIndexedIntParam(DrumSeq::kOctave, t, 3);
            }
        const bool notes = dynamic_cast<DrumSeq*>(s) == nullptr;
        cycleKind(s, drumOut);
        clock->start();
        bool running = true;
        // 40 steps of 750 control frames; a change every 1000 frames.
        const uint64_t end = base + 40 * ostrel_mono_test::kMonoStepFrames;
        for (int change = 0; change < 30 && base < end; ++change) {
            const uint64_t next = base + 1000;
            while (base < next)
                cycleKind(s, drumOut);
            const int32_t step = pick(0, 15);
            switch (pick(0, 11)) {
            case 0:
                if (notes)
                    s->setIntParam(MonoNote::kLegatoMode, pick(0, 1));
                break;
            case 1:
                if (notes)
                    s->setIntParam(MonoNote::kQuantizeMode, pick(0, 3));
                break;
            case 2:
                if (notes)
                    s->setIntParam(MonoNote::kMidiChannel, pick(1, 4));
                else
                    s->setIndexedIntParam(DrumSeq::kMidiTrackCh, uint32_t(pick(0, 3)), pick(1, 4));
                break;
            case 3: {
                const float gates[4] = {0.0f, 0.3f, 0.9f, 1.0f};
                s->setIndexedFloatParam(NoteSequencer::kGateLen, uint32_t(step), gates[pick(0, 3)]);
                break;
            }
            case 4: setStepNotes(step); break;
            case 5:
                if (notes)
                    s->setIntParam(NoteSequencer::kOctave, pick(3, 6));
                else
                    s->setIndexedIntParam(DrumSeq::kOctave, uint32_t(pick(0, 3)), pick(2, 5));
                break;
            case 6: s->setIntParam(ostrel_model::StandardModule::kBypassParamId, pick(0, 1)); break;
            case 7: s->setIntParam(NoteSequencer::kMainMute, pick(0, 1)); break;
            case 8: s->setIntParam(NoteSequencer::kEndStep, pick(1, 15)); break;
            case 9:
                if (running) {
                    clock->stop();
                    bookkeepingClockStopped(s);
                } else {
                    clock->start();
                }
                running = !running;
                break;
            case 10: s->setIndexedFloatParam(NoteSequencer::kVelocity, uint32_t(step), float(pick(1, 10)) / 10.0f); break;
            default: s->setIntParam(NoteSequencer::kKey, pick(0, 11)); break;
            }
        }
        // Then four more steps of play before the final stop.
        s->setIntParam(ostrel_model::StandardModule::kBypassParamId, 0);
        s->setIntParam(NoteSequencer::kMainMute, 0);
        if (!running)
            clock->start();
        const uint64_t last = std::max(base, end) + 4 * ostrel_mono_test::kMonoStepFrames;
        while (base < last)
            cycleKind(s, drumOut);
        clock->stop();
        bookkeepingClockStopped(s);
        for (int i = 0; i < 3; ++i)
            cycleKind(s, drumOut);
        NoteLedger l = notes ? ledgerOf(sent.at(dynamic_cast<MonoNote*>(s))) : ledgerOf(drumOut);
        s->setGroup(nullptr);
        cycleKind(s, drumOut);
        return l;
    }
};

TEST_P(RandomChangesBookkeepingTest, ThirtyRandomChangesLeaveNothingSounding)
{
    const struct {
        Kind kind;
        const char* name;
    } kinds[] = {{kMono, "MonoNote"}, {kPoly, "PolyNote"}, {kGrid, "GridSeq"}, {kChord, "ChordSeq"}, {kDrum, "DrumSeq"}};
    for (const auto& k : kinds)
        for (uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
            SCOPED_TRACE(std::string(k.name) + " seed " + std::to_string(seed));
            const NoteLedger l = runChanges(k.kind, seed);
            EXPECT_GE(l.noteOns, 1) << "the run played";
            EXPECT_EQ(0, l.soundingCount()) << l.report();
            EXPECT_EQ(0, l.strayOffs) << l.report();
        }
}

INSTANTIATE_TEST_SUITE_P(Buffers, RandomChangesBookkeepingTest, testing::Values(64u, 2048u));

} // namespace ostrel_bookkeeping_test
