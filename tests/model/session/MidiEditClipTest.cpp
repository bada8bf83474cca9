// The step clip of the grid sequencer's panel and its steps: the steps a new clip holds,
// adding, finding and deleting notes within and outside the clip, prints, and the stream
// forms of steps (registered) and of the clip (not registered: read here through a row of
// the test's own).

#include "base/BaseFixture.h"
#include "support/StreamRoundTrip.h"

#include "base/ArrayList.h"
#include "base/ClassRow.h"
#include "base/ParamValueArray.h"
#include "event/EventLayer.h"
#include "event/MidiEvent.h"
#include "event/MidiSeqEvent.h"
#include "model/device/ModelRows.h"
#include "model/session/ClipStep.h"
#include "model/session/MidiEditClip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ostrel_base;
using namespace ostrel_model;
using ostrel_event::MidiEvent;
using ostrel_event::MidiSeqEvent;

namespace {

// A table of one row, handed over below with a count of 1. It needs static storage because the
// list of rows refers to it and does not hold the row itself.
constexpr ClassRow kEditClipRow[] = {streamableRow<MidiEditClip>(1000, "MidiEditClip")};

// Each test starts with a clip of 16 steps of length 210, made and retained in the constructor and
// released in the destructor.
class MidiEditClipTest : public ostrel_test::StreamTest<ostrel_test::BaseTest> {
protected:
    MidiEditClipTest()
    {
        // The reader finds a class by its registered row, so the rows for events, steps and the
        // clip have to be in place before a test reads a stream.
        ostrel_test::addClassRows(dom.domain, {baseClassRows(), ostrel_event::midiEventRows(), groupPresetRows(),
                                               ClassRowList{kEditClipRow, 1}});
        clip = MidiEditClip::create(mm(), 16, 210.0);
        clip->retain();
    }
    ~MidiEditClipTest() override
    {
        clip->release();
        // Clears away the objects that the test left in the pool while the domain still exists.
        dom.drain();
    }
    // A sequencer note as the grid panel makes them.
    MidiEvent* seqNote(float note) { return MidiSeqEvent::create(mm(), 0, 0, note, 0.5f); }
    // The note numbers held by a step, in order.
    std::vector<int> notes(ClipStep* step)
    {
        std::vector<int> out;
        // The cast cuts off the fraction, so a note made with 60.7 is listed as 60, the same
        // number under which the clip finds it.
        for (uint32_t i = 0; i < step->size(); ++i)
            out.push_back(int(static_cast<MidiEvent*>(step->get(i))->getData1()));
        return out;
    }

    MidiEditClip* clip = nullptr;
};

TEST_F(MidiEditClipTest, NewClipHoldsOneEmptyStepPerStep)
{
    EXPECT_EQ(clip->getMediaType(), 1u);
    EXPECT_EQ(clip->getCapacity(), 16u);
    EXPECT_EQ(clip->getNumSteps(), 16u);
    EXPECT_EQ(clip->getBeatLocList()->getCount(), 0u);
    EXPECT_EQ(Clip::cast(clip), clip);
    for (int32_t i = 0; i < 16; ++i) {
        ClipStep* step = clip->getStep(i);
        ASSERT_NE(step, nullptr);
        EXPECT_EQ(step->getTypeCode(), ClipStep::kTypeCode);
        EXPECT_EQ(step->getTime(), 210.0);
        EXPECT_EQ(step->getCapacity(), MidiEditClip::kStepCapacity);
        EXPECT_EQ(step->size(), 0u);
        // Step 0 has no step before it. Comparing neighbours shows that the clip does not put one
        // shared step in several places.
        if (i > 0) {
            EXPECT_NE(step, clip->getStep(i - 1));
        }
    }
    // For 16 steps the valid numbers run from 0 to 15. The number is signed, so -1 has to be
    // refused too.
    for (int32_t outside : {16, 17, -1})
        EXPECT_EQ(clip->getStep(outside), nullptr) << outside;
    // A clip without steps is allowed.
    EXPECT_EQ(MidiEditClip::create(mm(), 0, 840.0)->getNumSteps(), 0u);
}

TEST_F(MidiEditClipTest, NotesAreAddedFoundAndDeletedPerStep)
{
    // The fraction tests the search: 60.7 must be found as 60 and not as 61.
    MidiEvent* note = seqNote(60.7f);
    EXPECT_TRUE(clip->addMidiEvent(note, 3));
    // The step keeps a copy of its own.
    MidiEvent* stored = clip->findNoteAtStep(3, 60);
    ASSERT_NE(stored, nullptr);
    EXPECT_NE(stored, note);
    EXPECT_EQ(stored->getType(), MidiEvent::kSeqNote);
    EXPECT_EQ(clip->findNoteAtStep(3, 61), nullptr);
    EXPECT_EQ(clip->findNoteAtStep(2, 60), nullptr);

    // Other event types are never taken for notes; a second 60 stands behind the first.
    clip->addMidiEvent(MidiEvent::createNoteOn(mm(), 0, 64.0f, 0.5f), 3);
    clip->addMidiEvent(seqNote(60.0f), 3);
    EXPECT_EQ(clip->findNoteAtStep(3, 64), nullptr);
    EXPECT_EQ(notes(clip->getStep(3)), (std::vector<int>{60, 64, 60}));
    // Removes the first match and no more: 60, 64, 60 becomes 64, 60. Each note of the same number
    // needs a call of its own.
    clip->deleteNoteAtStep(3, 60);
    EXPECT_EQ(notes(clip->getStep(3)), (std::vector<int>{64, 60}));
    // The search now answers the later note, which has moved up to place 1.
    EXPECT_EQ(clip->findNoteAtStep(3, 60), clip->getStep(3)->get(1));
    clip->deleteNoteAtStep(3, 64); // not a sequencer note: stays
    clip->deleteNoteAtStep(3, 60);
    EXPECT_EQ(notes(clip->getStep(3)), (std::vector<int>{64}));
}

// Adding reports a bad step number by its result and in the log. Finding answers null and deleting
// does nothing, so callers may pass such a number to either.
TEST_F(MidiEditClipTest, StepsOutsideTheClipChangeNothing)
{
    for (int32_t outside : {16, 1000, -1}) {
        SCOPED_TRACE(outside);
        logs.take();
        EXPECT_FALSE(clip->addMidiEvent(seqNote(60.0f), outside));
        EXPECT_NE(logs.take().find("MidiEditClip: attempt to add midi event at invalid step: " +
                                   std::to_string(outside)),
                  std::string::npos);
        EXPECT_EQ(clip->findNoteAtStep(outside, 60), nullptr);
        clip->deleteNoteAtStep(outside, 60);
    }
    // Looks at all steps, because a wrong number could have landed in a neighbouring step instead
    // of being refused.
    for (uint32_t i = 0; i < clip->getNumSteps(); ++i)
        EXPECT_EQ(clip->getStep(int32_t(i))->size(), 0u);
}

TEST_F(MidiEditClipTest, StepTimes)
{
    ClipStep* step = ClipStep::create(mm(), 4, 420.0);
    EXPECT_EQ(step->getTime(), 420.0);
    // The default is 840, whatever length the step was made with.
    step->setDefaultTime();
    EXPECT_EQ(step->getTime(), 840.0);
    step->setTime(105.5);
    EXPECT_EQ(step->getTime(), 105.5);
}

TEST_F(MidiEditClipTest, Prints)
{
    // The fraction is there for the print, which cuts it off: 420.7 appears as 420.
    MidiEditClip* small = MidiEditClip::create(mm(), 2, 420.7);
    small->addMidiEvent(MidiEvent::createNoteOn(mm(), 0, 62.0f, 0.5f), 1);
    logs.take();
    small->print();
    const std::string text = logs.take();
    EXPECT_NE(text.find("MidiEditClip, this: "), std::string::npos) << text;
    // Spaces and blank lines are part of the check, so a change in the print format has to be made
    // here as well.
    const std::string steps = " numSteps:  2\n [  0] : ClipStep, len: 420 #items: 0\n\n\n"
                              " [  1] : ClipStep, len: 420 #items: 1\n";
    EXPECT_NE(text.find(steps), std::string::npos) << text;
    EXPECT_NE(text.find("NOTE ON 62"), std::string::npos) << text;
    EXPECT_NE(text.find("]\n    \n\n"), std::string::npos) << text;
}

// --- stream forms ---

TEST_F(MidiEditClipTest, StepRoundTripsInBothForms)
{
    ClipStep* step = ClipStep::create(mm(), 4, 420.0);
    // Plain events of the sequencer note type are enough, because findNoteEvent goes by the event
    // type.
    step->add(MidiEvent::create(mm(), MidiEvent::kSeqNote, 0, 60.0f, 0.5f));
    step->add(MidiEvent::create(mm(), MidiEvent::kSeqNote, 0, 67.0f, 0.25f));
    const ostrel_test::Bytes bytes = writeBinary(step);
    // With two events the middle part takes 8 + 4 + 2 * 4 = 20 bytes, so each further event in the
    // step adds 4.
    ostrel_test::expectRootRecord(step, bytes, ClipStep::kTypeCode, {8, 8 + 4 + 2 * 4, ClipStep::kSegmentSize});
    EXPECT_EQ(step->totalStreamSize(), bytes.size());
    Object* binary = readBinary(bytes);
    Object* text = readText(writeText(step), ClipStep::kTypeCode);
    for (Object* obj : {binary, text}) {
        ClipStep* back = ClipStep::cast(obj);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->getTime(), 420.0);
        EXPECT_EQ(notes(back), (std::vector<int>{60, 67}));
        EXPECT_NE(back->findNoteEvent(67), nullptr);
        // The test owns what the readers return and releases both objects.
        obj->release();
    }
}

TEST_F(MidiEditClipTest, StepWrittenWithoutItsLengthReadsAsZero)
{
    ClipStep* step = ClipStep::create(mm(), 4, 420.0);
    step->add(MidiEvent::create(mm(), MidiEvent::kSeqNote, 0, 60.0f, 0.5f));
    // Cuts the step's own length out of the binary form. The reader then has to give 0 and not the
    // 840 of setDefaultTime, and must not lose the note.
    const ostrel_test::Bytes older =
        ostrel_test::cutLastRecord(writeBinary(step), step->streamSize(), ClipStep::kSegmentSize, 8);
    Object* read = readBinary(older);
    ClipStep* back = ClipStep::cast(read);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getTime(), 0.0);
    EXPECT_EQ(notes(back), (std::vector<int>{60}));
    read->release();
}

TEST_F(MidiEditClipTest, ClipKeepsItsStepsThroughAStream)
{
    // The notes stand in the first and the last step, so a shift by one during reading would lose
    // one of them or put it in the wrong place.
    clip->addMidiEvent(MidiEvent::create(mm(), MidiEvent::kSeqNote, 0, 48.0f, 0.5f), 0);
    clip->addMidiEvent(MidiEvent::create(mm(), MidiEvent::kSeqNote, 0, 55.0f, 0.5f), 15);
    clip->setLengthBeats(4.0f);
    const ostrel_test::Bytes bytes = writeBinary(clip);
    ostrel_test::expectRootRecord(clip, bytes, MidiEditClip::kTypeCode, {8, Clip::kSegmentSize, 8});
    Object* binary = readBinary(bytes);
    Object* text = readText(writeText(clip), MidiEditClip::kTypeCode);
    for (Object* obj : {binary, text}) {
        MidiEditClip* back = MidiEditClip::cast(obj);
        ASSERT_NE(back, nullptr);
        // Steps carry no locations: the read clip is not taken for a damaged one.
        ASSERT_EQ(back->getNumSteps(), 16u);
        // A step without notes has to keep its length as well.
        EXPECT_EQ(back->getStep(7)->getTime(), 210.0);
        EXPECT_NE(back->findNoteAtStep(0, 48), nullptr);
        EXPECT_NE(back->findNoteAtStep(15, 55), nullptr);
        EXPECT_EQ(back->findNoteAtStep(1, 48), nullptr);
        EXPECT_FLOAT_EQ(back->getLengthBeats(), 4.0f);
        obj->release();
    }
}

// The group's rows must hold the step and must not hold the clip, which is why the fixture above
// brings a row of its own.
TEST(ClipStepRowTest, StepsAreRegisteredAndTheEditClipIsNot)
{
    const ClassRowList rows = groupPresetRows();
    const ClassRow* stepRow = nullptr;
    for (size_t i = 0; i < rows.count; ++i) {
        EXPECT_NE(rows.rows[i].typeCode, MidiEditClip::kTypeCode);
        if (rows.rows[i].typeCode == fourCC("clst"))
            stepRow = &rows.rows[i];
    }
    // Stops the test if the row was not found, since the checks below read through the pointer.
    ASSERT_NE(stepRow, nullptr);
    EXPECT_STREQ(stepRow->className, "ClipStep");
    EXPECT_STREQ(stepRow->shortTag, "ClipStep");
    EXPECT_NE(stepRow->factory, nullptr);
}

} // namespace
