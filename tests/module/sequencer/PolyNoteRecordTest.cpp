// PolyNote's recording of chords, with notes played into MIDI In from a port of the test's
// own: chord step entry under the cursor (the chord ends with its last key), and realtime
// recording of every note of a chord into the step that plays, the step before untied, the
// chord's release setting the gate. 64-frame buffers: 8 control frames a cycle, 750 a step.

#include "module/sequencer/PolyNoteFixture.h"

#include "model/framework/ChordTracker.h"
#include "model/framework/NoteTracker.h"

namespace ostrel_poly_test {
namespace {

class PolyRecordTest : public PolyNoteTest {
protected:
    PolyRecordTest() { bufferFrames = 64; }

    MidiEvent* on(float note, float velocity = 0.8f) { return MidiEvent::createNoteOn(mm, 0, note, velocity); }
    MidiEvent* off(float note) { return MidiEvent::createNoteOff(mm, 0, note, 0.0f); }

    void runToStep(PolyNote* p, int32_t step)
    {
        for (int i = 0; i < 4000 && p->currStep() != step; ++i)
            cycle();
    }
};

TEST_F(PolyRecordTest, StepEntryWritesTheChordWhenItsLastKeyIsReleased)
{
    PolyNote* p = makePoly(0.5f);
    MediaBuffer* in = midiSource(p);
    p->setIntParam(P::kUsePitchWheelForCursor, 0);
    p->setIntParam(P::kRecModWheelAsGate, 0);
    p->setIntParam(P::kRecMode, 0);
    p->setIntParam(P::kRecOn, 1);
    setNotes(p, 0, {1, 2, 3});

    // 60 and 64 down, 60 up, 67 down: nothing yet.
    in->addMidiEvent(1, on(60));
    in->addMidiEvent(1, on(64, 0.3f));
    cycle();
    in->addMidiEvent(2, off(60));
    cycle();
    in->addMidiEvent(0, on(67));
    cycle();
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), notesOf(p, 0));
    EXPECT_EQ(0, p->getIntParam(P::kCursor));
    // The last keys up: the step's set is the chord, the cursor moves once.
    in->addMidiEvent(3, off(64));
    in->addMidiEvent(3, off(67));
    cycle();
    EXPECT_EQ((std::vector<int32_t>{60, 64, 67}), notesOf(p, 0));
    EXPECT_EQ(1, p->getIntParam(P::kCursor));
    EXPECT_EQ(0.5f, p->getIndexedFloatParam(P::kVelocity, 0)) << "velocities are not recorded";
    EXPECT_EQ(0u, p->getCollectedNotes()->size());

    // One key struck and released in one frame is a chord of one; with the modulation wheel
    // as gate the step takes its value.
    p->setIntParam(P::kRecModWheelAsGate, 1);
    in->addMidiEvent(0, MidiEvent::createControlChange(mm, 0, 1, 0.25f));
    in->addMidiEvent(0, on(127));
    in->addMidiEvent(0, off(127));
    cycle();
    EXPECT_EQ((std::vector<int32_t>{127}), notesOf(p, 1));
    EXPECT_FLOAT_EQ(0.25f, p->getIndexedFloatParam(P::kGateLen, 1));
    EXPECT_EQ(2, p->getIntParam(P::kCursor));

    // A note number past 127 has no bit: the chord keeps the others.
    in->addMidiEvent(0, on(130));
    in->addMidiEvent(0, on(5));
    in->addMidiEvent(1, off(130));
    in->addMidiEvent(1, off(5));
    cycle();
    EXPECT_EQ((std::vector<int32_t>{5}), notesOf(p, 2));
    EXPECT_EQ(3, p->getIntParam(P::kCursor));

    // The pitch wheel moves the cursor when asked to; a release alone writes nothing.
    p->setIntParam(P::kUsePitchWheelForCursor, 1);
    in->addMidiEvent(0, MidiEvent::createPitchWheel(mm, 0, -0.5f));
    in->addMidiEvent(0, off(40));
    cycle();
    EXPECT_EQ(2, p->getIntParam(P::kCursor));
    EXPECT_EQ((std::vector<int32_t>{5}), notesOf(p, 2));
    EXPECT_TRUE(sent[p].empty()) << "step entry plays nothing with the clock stopped";
}

TEST_F(PolyRecordTest, RealtimeChordsGoIntoThePlayingStepWithoutCuttingItsChord)
{
    PolyNote* p = makePoly(0.9f, 1);
    MediaBuffer* in = midiSource(p);
    p->setIntParam(P::kRecMode, 1);
    p->setIntParam(P::kRecOn, 1);
    // The step keeps its velocity, so its 40 stays in the chord as it grows.
    p->setIntParam(P::kRecVelocity, 0);
    setNotes(p, 2, {40});
    p->setIndexedFloatParam(P::kGateLen, 1, 1.0f);
    start();

    runToStep(p, 2);
    cyclesN(4);
    const uint64_t at = base;
    in->addMidiEvent(0, on(60));
    in->addMidiEvent(0, on(64));
    in->addMidiEvent(0, on(67));
    cycle();
    EXPECT_EQ((std::vector<int32_t>{40, 60, 64, 67}), notesOf(p, 2));
    EXPECT_EQ(1.0f, p->getIndexedFloatParam(P::kGateLen, 2)) << "held";
    EXPECT_EQ(0.9f, p->getIndexedFloatParam(P::kGateLen, 1)) << "the step before untied once";
    EXPECT_EQ(1u, p->getFirstNoteFlag());
    // The played notes go out; the step's 40 is not ended by the recording.
    for (const NoteEv& e : notesBetween(p, at, base))
        EXPECT_FALSE(e.type == MidiEvent::kNoteOff && e.note == 40.0f);
    EXPECT_EQ(3u, p->getRecordNotes()->getNumNotes());

    // One key up: the chord still holds the step.
    cyclesN(20);
    in->addMidiEvent(0, off(64));
    cycle();
    EXPECT_EQ(1.0f, p->getIndexedFloatParam(P::kGateLen, 2));
    // The last keys up: the part of the step that has passed becomes its gate.
    cyclesN(20);
    in->addMidiEvent(0, off(60));
    in->addMidiEvent(0, off(67));
    cycle();
    const float gate = p->getIndexedFloatParam(P::kGateLen, 2);
    EXPECT_GT(gate, 0.1f);
    EXPECT_LT(gate, 1.0f);
    EXPECT_EQ(0u, p->getRecordNotes()->getNumNotes());

    // Early in a later step: a single note is added to what the step holds (set, not toggled).
    runToStep(p, 5);
    setNotes(p, 5, {62});
    in->addMidiEvent(0, on(62));
    in->addMidiEvent(0, on(200));
    cycle();
    EXPECT_EQ((std::vector<int32_t>{62}), notesOf(p, 5));
}

TEST_F(PolyRecordTest, AChordHeldOverTwoStepsTiesTheFirstAndItsReleaseEndsTheSecond)
{
    PolyNote* p = makePoly(0.5f, 1);
    MediaBuffer* in = midiSource(p);
    p->setIntParam(P::kRecMode, 1);
    p->setIntParam(P::kRecOn, 1);
    start();
    runToStep(p, 6);
    in->addMidiEvent(0, on(48));
    in->addMidiEvent(0, on(55));
    cycle();
    runToStep(p, 7);
    cyclesN(40); // 320 of 750 frames
    in->addMidiEvent(0, off(48));
    in->addMidiEvent(0, off(55));
    cycle();
    for (int32_t s : {6, 7})
        EXPECT_EQ((std::vector<int32_t>{48, 55}), notesOf(p, s)) << s;
    EXPECT_EQ(1.0f, p->getIndexedFloatParam(P::kGateLen, 6)) << "tied into step 7";
    EXPECT_NEAR(328.0 / 750.0, p->getIndexedFloatParam(P::kGateLen, 7), 16.0 / 750.0);
    EXPECT_TRUE(notesOf(p, 8).empty());
}

} // namespace
} // namespace ostrel_poly_test
