// Every note-on a sequencer sends gets exactly one note-off, on the channel and pitch it went
// out on, whatever changes while it sounds: the output is read the way a synthesizer reads it
// (NoteLedger), at a short and a long buffer.

#include "module/sequencer/ChordSeqFixture.h"
#include "module/sequencer/NoteLedger.h"
#include "module/sequencer/PolyNoteFixture.h"

#include "base/Command.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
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
