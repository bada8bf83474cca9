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

} // namespace ostrel_bookkeeping_test
