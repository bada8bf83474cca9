// MonoNote's recording, with notes played into MIDI In from a port of the test's own: step
// recording under the cursor (clock stopped or running), realtime recording into the steps
// that play while a note is held, the note-offs queued when recording ends, and the
// performance controller's way in (Input Mode, its record state and its notes). 64-frame
// buffers: 8 control frames a cycle, 750 a sixteenth step.

#include "module/sequencer/MonoNoteFixture.h"

#include "model/framework/ChordTracker.h"

namespace ostrel_mono_test {
namespace {

class MonoRecordTest : public MonoNoteTest {
protected:
    MonoRecordTest() { bufferFrames = 64; }

    MidiEvent* on(float note, float velocity = 0.8f) { return MidiEvent::createNoteOn(mm, 0, note, velocity); }
    MidiEvent* off(float note) { return MidiEvent::createNoteOff(mm, 0, note, 0.0f); }

    // Cycles until `m` moved to `step`.
    void runToStep(MonoNote* m, int32_t step)
    {
        for (int i = 0; i < 4000 && m->currStep() != step; ++i)
            cycle();
    }

    // Realtime recording on, note 66 held down in step 1 and recorded there.
    void holdRecordedNote(MonoNote* m, MediaBuffer* in)
    {
        m->setIntParam(M::kRecMode, 1);
        m->setIntParam(M::kRecOn, 1);
        start();
        runToStep(m, 1);
        in->addMidiEvent(0, on(66));
        cycle();
        ASSERT_EQ(1u, m->getRecordNotes()->getNumNotes());
    }
};

TEST_F(MonoRecordTest, StepRecordingStoresTheIntervalAndMovesTheCursor)
{
    MonoNote* m = makeMono(0.0f);
    MediaBuffer* in = midiSource(m);
    m->setIntParam(M::kUsePitchWheelForCursor, 0);
    m->setIntParam(M::kRecMode, 0);
    m->setIntParam(M::kRecOn, 1);
    ASSERT_EQ(0, m->getIntParam(M::kCursor));

    in->addMidiEvent(3, on(67, 0.75f));
    cycle();
    EXPECT_EQ(7.0f, m->getIndexedFloatParam(M::kStepValue, 0));
    EXPECT_FLOAT_EQ(0.75f, m->getIndexedFloatParam(M::kVelocity, 0));
    EXPECT_EQ(0.5f, m->getIndexedFloatParam(M::kGateLen, 0)) << "the modulation wheel's value as gate";
    EXPECT_EQ(1, m->getIntParam(M::kCursor));

    // Beyond the range: Range widens first, then the interval is kept.
    in->addMidiEvent(0, on(84));
    cycle();
    EXPECT_EQ(1, m->getIntParam(M::kRange));
    EXPECT_EQ(24.0f, m->getIndexedFloatParam(M::kStepValue, 1));
    EXPECT_EQ(2, m->getIntParam(M::kCursor));

    // Two note-ons in one frame: the second is stored.
    in->addMidiEvent(5, on(64));
    in->addMidiEvent(5, on(65));
    cycle();
    EXPECT_EQ(5.0f, m->getIndexedFloatParam(M::kStepValue, 2));
    EXPECT_EQ(3, m->getIntParam(M::kCursor));

    // Range already widened: a note beyond it is stored at the bound.
    in->addMidiEvent(0, on(100));
    cycle();
    EXPECT_EQ(24.0f, m->getIndexedFloatParam(M::kStepValue, 3));
    EXPECT_EQ(1, m->getIntParam(M::kRange));

    // A pitch-wheel push moves the cursor only when asked to.
    in->addMidiEvent(0, MidiEvent::createPitchWheel(mm, 0, 0.5f));
    cycle();
    EXPECT_EQ(4, m->getIntParam(M::kCursor));
    in->addMidiEvent(0, MidiEvent::createPitchWheel(mm, 0, 0.0f));
    cycle();
    m->setIntParam(M::kUsePitchWheelForCursor, 1);
    in->addMidiEvent(0, MidiEvent::createPitchWheel(mm, 0, 0.5f));
    cycle();
    EXPECT_EQ(5, m->getIntParam(M::kCursor));
    EXPECT_EQ(0.0f, m->getIndexedFloatParam(M::kStepValue, 4));
    EXPECT_TRUE(sent[m].empty()) << "step recording plays nothing with the clock stopped";
}

TEST_F(MonoRecordTest, StepRecordingRunsWhileTheSequencePlays)
{
    MonoNote* m = makeMono(0.0f);
    MediaBuffer* in = midiSource(m);
    m->setIntParam(M::kRecMode, 0);
    m->setIntParam(M::kRecOn, 1);
    m->setIntParam(M::kRecVelocity, 0);
    start();
    runToStep(m, 3);
    in->addMidiEvent(2, on(55, 0.2f));
    cycle();
    EXPECT_EQ(-5.0f, m->getIndexedFloatParam(M::kStepValue, 0)) << "the cursor's step, not the playing one";
    EXPECT_EQ(0.5f, m->getIndexedFloatParam(M::kVelocity, 0)) << "RecVelocity off";
    EXPECT_EQ(1, m->getIntParam(M::kCursor));
}

TEST_F(MonoRecordTest, RealtimeNotesGoIntoTheCurrentOrTheNextStep)
{
    MonoNote* m = makeMono(0.0f);
    MediaBuffer* in = midiSource(m);
    m->setIntParam(M::kRecMode, 1);
    m->setIntParam(M::kRecOn, 1);
    start();

    // Early in step 2: written at once, the played note goes out.
    runToStep(m, 2);
    in->addMidiEvent(0, on(64));
    cycle();
    EXPECT_EQ(4.0f, m->getIndexedFloatParam(M::kStepValue, 2));
    EXPECT_EQ(1.0f, m->getIndexedFloatParam(M::kGateLen, 2));
    EXPECT_EQ(0, m->getIndexedIntParam(M::kMuteStep, 2));
    ASSERT_FALSE(ofType(m, MidiEvent::kNoteOn).empty());
    EXPECT_EQ(64.0f, std::get<3>(ofType(m, MidiEvent::kNoteOn)[0]));
    in->addMidiEvent(0, off(64));
    cycle();

    // Late in step 4 (less than half left): nothing now, step 5 when it starts.
    runToStep(m, 4);
    cyclesN(60);
    ASSERT_EQ(4, m->currStep());
    m->setIndexedIntParam(M::kMuteStep, 5, 1);
    m->setIndexedFloatParam(M::kGateLen, 4, 1.0f);
    in->addMidiEvent(0, on(69));
    cycle();
    EXPECT_EQ(0.0f, m->getIndexedFloatParam(M::kStepValue, 4));
    EXPECT_EQ(0.0f, m->getIndexedFloatParam(M::kStepValue, 5));
    runToStep(m, 5);
    EXPECT_EQ(9.0f, m->getIndexedFloatParam(M::kStepValue, 5));
    EXPECT_EQ(0, m->getIndexedIntParam(M::kMuteStep, 5)) << "a recorded step is unmuted";
    EXPECT_EQ(0.9f, m->getIndexedFloatParam(M::kGateLen, 4)) << "the step before no longer ties into it";
    EXPECT_EQ(0.0f, m->getIndexedFloatParam(M::kStepValue, 4));
}

TEST_F(MonoRecordTest, ANoteHeldOverThreeStepsTiesTheFirstTwoAndEndsInTheThird)
{
    MonoNote* m = makeMono(0.0f);
    MediaBuffer* in = midiSource(m);
    m->setIntParam(M::kRecMode, 1);
    m->setIntParam(M::kRecOn, 1);
    m->setIndexedFloatParam(M::kGateLen, 11, 1.0f);
    start();
    runToStep(m, 8);
    in->addMidiEvent(0, on(60 + 3));
    cycle();
    runToStep(m, 10);
    cyclesN(40); // 320 of 750 frames
    in->addMidiEvent(0, off(63));
    cycle();
    for (uint32_t s : {8u, 9u, 10u})
        EXPECT_EQ(3.0f, m->getIndexedFloatParam(M::kStepValue, s)) << s;
    EXPECT_EQ(1.0f, m->getIndexedFloatParam(M::kGateLen, 8));
    EXPECT_EQ(1.0f, m->getIndexedFloatParam(M::kGateLen, 9));
    EXPECT_NEAR(328.0 / 750.0, m->getIndexedFloatParam(M::kGateLen, 10), 16.0 / 750.0);
    EXPECT_EQ(1.0f, m->getIndexedFloatParam(M::kGateLen, 11)) << "untouched";
    EXPECT_EQ(0u, m->getRecordNotes()->getNumNotes());

    // A very short hold still leaves a gate of 0.1.
    runToStep(m, 12);
    in->addMidiEvent(0, on(61));
    cycle();
    in->addMidiEvent(0, off(61));
    cycle();
    EXPECT_EQ(0.1f, m->getIndexedFloatParam(M::kGateLen, 12));
}

TEST_F(MonoRecordTest, RecOnOffQueuesTheHeldNotesOffForTheLastFrameOfTheNextRender)
{
    MonoNote* m = makeMono(0.0f);
    MediaBuffer* in = midiSource(m);
    holdRecordedNote(m, in);
    if (HasFatalFailure())
        return;
    m->setIntParam(M::kRecOn, 0);
    EXPECT_EQ(0u, m->getRecordNotes()->getNumNotes());
    const size_t before = ofType(m, MidiEvent::kNoteOff).size();
    const uint64_t at = base;
    cycle();
    const auto offs = ofType(m, MidiEvent::kNoteOff);
    ASSERT_GT(offs.size(), before);
    bool played = false;
    for (size_t k = before; k < offs.size(); ++k)
        played |= std::get<3>(offs[k]) == 66.0f && std::get<0>(offs[k]) == at + ctx->getNumCtlFrames() - 1;
    EXPECT_TRUE(played);
}

// Recording turned off while a recorded note is held and the recorded step sounds it: the
// note ends once (the queued note-off of the held key; the flush of the sounding notes leaves
// it out), and the key's later release sends nothing more.
TEST_F(MonoRecordTest, RecOnOffMidNoteEndsTheNoteOnce)
{
    MonoNote* m = makeMono(0.0f);
    MediaBuffer* in = midiSource(m);
    holdRecordedNote(m, in);
    if (HasFatalFailure())
        return;
    const size_t before = sent.at(m).size();
    m->setIntParam(M::kRecOn, 0);
    cyclesN(4);
    in->addMidiEvent(0, off(66));
    cycle();
    runToStep(m, 3);
    size_t offs = 0;
    for (size_t k = before; k < sent.at(m).size(); ++k) {
        const auto& e = sent.at(m)[k];
        const bool off = std::get<1>(e) == MidiEvent::kNoteOff ||
                         (std::get<1>(e) == MidiEvent::kNoteOn && std::get<4>(e) == 0.0f);
        offs += off && std::get<3>(e) == 66.0f ? 1 : 0;
    }
    EXPECT_EQ(1u, offs);
}

TEST_F(MonoRecordTest, ThePerformanceControllerSelectsTheModeAndFeedsNotes)
{
    MonoNote* m = makeMono(0.0f);
    // What the performance controller does to the current sequencer.
    m->setIntParam(M::kInputMode, M::kInputRealtime);
    EXPECT_EQ(1, m->getIntParam(M::kRecOn));
    EXPECT_EQ(1, m->getIntParam(M::kRecMode));
    start();
    runToStep(m, 6);
    m->addRealtimeRecEvent(on(58));
    cycle();
    EXPECT_EQ(-2.0f, m->getIndexedFloatParam(M::kStepValue, 6));
    m->addRealtimeRecEvent(off(58));
    cycle();

    // Its erase state clears each step as it starts.
    m->setIndexedFloatParam(M::kStepValue, 8, 5.0f);
    m->setIndexedFloatParam(M::kGateLen, 8, 0.5f);
    m->setInputRecState(1);
    runToStep(m, 8);
    EXPECT_EQ(0.0f, m->getIndexedFloatParam(M::kStepValue, 8));
    EXPECT_EQ(0.0f, m->getIndexedFloatParam(M::kGateLen, 8));
    m->setInputRecState(0);

    m->setIntParam(M::kInputMode, M::kInputStep);
    EXPECT_EQ(0, m->getIntParam(M::kRecMode));
    EXPECT_EQ(1, m->getIntParam(M::kRecOn));
    const int32_t cursor = m->getIntParam(M::kCursor);
    m->addStepRecEvent(on(72));
    cycle();
    EXPECT_EQ(12.0f, m->getIndexedFloatParam(M::kStepValue, uint32_t(cursor)));
    EXPECT_EQ(cursor + 1, m->getIntParam(M::kCursor));
}

} // namespace
} // namespace ostrel_mono_test
