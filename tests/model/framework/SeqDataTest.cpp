// The step data a sequencer hands its panel (sequence, steps, events) and the scored clock
// division options of the MIDI-file import.

#include "base/BaseFixture.h"
#include "support/StreamRoundTrip.h"

#include "base/ArrayList.h"
#include "event/EventLayer.h"
#include "event/SeqEvent.h"
#include "model/device/ModelRows.h"
#include "model/framework/ClockDivOption.h"
#include "model/framework/SeqData.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace ostrel_base;
using namespace ostrel_model;
using ostrel_event::SeqEvent;

// Checks step sequences through their own calls: events go in by step number and come back as a
// count for a step or as a type with three arguments. Before each test the fixture registers the
// class rows for events and sequence data, and its note helper makes events whose first argument
// tells them apart. The same sequences are then cloned and sent through the binary and text stream
// forms to see what survives. The last test orders clock division options, once by direct
// comparison and once by sorting a list.
class SeqDataTest : public ostrel_test::StreamTest<ostrel_test::BaseTest> {
protected:
    void SetUp() override
    {
        ostrel_test::addClassRows(dom.domain, {baseClassRows(), ostrel_event::seqEventRows(), seqDataRows()});
    }
    SeqEvent* note(float n) { return SeqEvent::create(mm(), SeqEvent::kNoteType, n, 0.5f, 0.5f); }
};

TEST_F(SeqDataTest, NewSequenceHasSixteenEmptySteps)
{
    SeqData* seq = SeqData::create(mm());
    ASSERT_EQ(16u, seq->numSteps());
    for (uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(0u, seq->numEventsAtStep(i));
        EXPECT_EQ(0.25f, seq->beatLengthForStep(i));
    }
}

TEST_F(SeqDataTest, EventPastTheEndMakesItsStepAndLeavesAHole)
{
    SeqData* seq = SeqData::create(mm());
    seq->addEvent(note(60.0f), 20);
    seq->addEvent(note(64.0f), 20);
    seq->addEvent(note(48.0f), 3);
    // Steps count from 0, so an event at step 20 makes the list 21 long.
    EXPECT_EQ(21u, seq->numSteps());
    EXPECT_EQ(2u, seq->numEventsAtStep(20));
    EXPECT_EQ(1u, seq->numEventsAtStep(3));
    // Steps 16 to 19 lie between the sixteen initial steps and the new step 20, and asking for
    // their count must work although nothing was put there.
    for (uint32_t i = 16; i < 20; ++i)
        EXPECT_EQ(0u, seq->numEventsAtStep(i)) << i;
    EXPECT_EQ(0u, seq->numEventsAtStep(1000)) << "past the list";

    auto* copy = SeqData::cast(seq->clone());
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(21u, copy->numSteps());
    EXPECT_EQ(2u, copy->numEventsAtStep(20));
    uint32_t type = 0;
    float a1 = 0, a2 = 0, a3 = 0;
    // Event 1 is the second note added at step 20, so 64 rather than 60 shows that the clone keeps
    // the order of events.
    copy->getEventInfo(20, 1, &type, &a1, &a2, &a3);
    EXPECT_EQ(4001u, type);
    EXPECT_EQ(64.0f, a1);
    EXPECT_EQ(0.5f, a2);
    EXPECT_EQ(0.5f, a3);
    // The holes stay holes in the clone: asking for a step there makes one only on request.
    for (uint32_t i = 16; i < 20; ++i)
        EXPECT_EQ(0u, copy->numEventsAtStep(i));
    seq->addEvent(note(70.0f), 20);
    EXPECT_EQ(2u, copy->numEventsAtStep(20)) << "the clone shares no step";
}

TEST_F(SeqDataTest, MissingEventAnswersTypeZeroAndLeavesArguments)
{
    SeqData* seq = SeqData::create(mm());
    seq->addEvent(note(60.0f), 2);
    struct Case {
        uint32_t step, event;
    };
    // The three ways an event can be missing: step 2 holds one event, so index 1 is past its end;
    // step 5 exists but is empty; step 40 is past the list.
    for (const Case& c : {Case{2, 1}, Case{5, 0}, Case{40, 0}}) {
        SCOPED_TRACE(c.step);
        // Start values that no correct answer produces, so an argument left alone can be told from
        // one that was written.
        uint32_t type = 99;
        float a1 = 7.0f, a2 = 7.0f, a3 = 7.0f;
        seq->getEventInfo(c.step, c.event, &type, &a1, &a2, &a3);
        EXPECT_EQ(0u, type);
        EXPECT_EQ(7.0f, a1);
        EXPECT_EQ(7.0f, a3);
    }
}

TEST_F(SeqDataTest, NewStepAtReplacesTheStep)
{
    SeqData* seq = SeqData::create(mm());
    seq->addEvent(note(60.0f), 4);
    StepData* fresh = seq->newStepAt(4);
    EXPECT_EQ(fresh, seq->getStep(4));
    EXPECT_EQ(0u, seq->numEventsAtStep(4));
    EXPECT_EQ(nullptr, fresh->getEvent(0));
}

TEST_F(SeqDataTest, StreamRecordsCarryNoStepsInEitherForm)
{
    SeqData* seq = SeqData::create(mm());
    seq->addEvent(note(60.0f), 20);
    const ostrel_test::Bytes bytes = writeBinary(seq);
    ostrel_test::expectRootRecord(seq, bytes, SeqData::kTypeCode, {8});
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        Object* back = binary ? readBinary(bytes) : readText(writeText(seq), SeqData::kTypeCode);
        auto* read = dynamic_cast<SeqData*>(back);
        ASSERT_NE(nullptr, read);
        // An upper bound, because the reader may deliver the sixteen initial steps or fewer; only
        // the added step must be gone.
        EXPECT_LE(read->numSteps(), 16u) << "the stored step 20 is not read";
        EXPECT_EQ(0u, read->numEventsAtStep(20));
        back->release();
    }
    StepData* step = StepData::create(mm());
    step->addEvent(note(1.0f));
    ostrel_test::expectRootRecord(step, writeBinary(step), StepData::kTypeCode, {8});
}

TEST_F(SeqDataTest, ClockDivOptionsSortFewestBelowThenSmallestDeviation)
{
    struct Case {
        const char* name;
        uint32_t belowA;
        float devA;
        uint32_t belowB;
        float devB;
        int32_t expect; // a.compareTo(b)
    };
    const float nan = std::nanf("");
    // Read as signed, 0xFFFFFFFF would be -1 and sort before 1. Comparisons with not-a-number are
    // false both ways, so neither option counts as smaller.
    const Case cases[] = {
        {"fewer below wins", 2, 0.1f, 0, 0.3f, 1},
        {"counts compare unsigned", 0xFFFFFFFFu, 0.0f, 1, 0.0f, 1},
        {"smaller deviation wins a tie", 1, 0.1f, 1, 0.3f, -1},
        {"equal", 3, 0.2f, 3, 0.2f, 0},
        {"not a number is equal", 1, nan, 1, 0.3f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClockDivOption* a = ClockDivOption::create(mm(), 6, c.belowA, c.devA);
        ClockDivOption* b = ClockDivOption::create(mm(), 4, c.belowB, c.devB);
        EXPECT_EQ(c.expect, a->compareTo(b));
        // Swapping the two sides must flip the sign, or the sort would depend on which option it
        // asks first.
        EXPECT_EQ(-c.expect, b->compareTo(a));
        ArrayList* list = ArrayList::create(mm(), 2);
        list->add(a);
        list->add(b);
        list->sort();
        // Option a has division 6 and b has 4. Only a positive result puts b first; a tie keeps a
        // in front, as it was added first.
        EXPECT_EQ(c.expect > 0 ? 4u : 6u, ClockDivOption::cast(list->get(0))->getClockDiv());
    }
}

} // namespace
