// The drum sequencer's recording, with notes played into MIDI In from a port of the test's own:
// step entry (one hit a drum track at the cursor when the last key of a chord is released, the
// cursor on the pitch wheel), with the clock stopped or running, and realtime recording into
// the playing step or, late in a step, the next one. 64-frame buffers: 8 control frames a
// cycle, 750 a sixteenth step.

#include "module/sequencer/DrumSeqFixture.h"

namespace ostrel_drum_test {
namespace {

class DrumRecordTest : public DrumSeqTest {
protected:
    DrumRecordTest() { bufferFrames = 64; }

    MidiEvent* on(float note, float velocity = 0.8f, uint32_t channel = 0)
    {
        return MidiEvent::createNoteOn(mm, channel, note, velocity);
    }
    MidiEvent* off(float note) { return MidiEvent::createNoteOff(mm, 0, note, 0.0f); }

    // Tracks 0 to 3 play 36, 38, 42 and 38 (two tracks share the snare); track 8 plays 46.
    DrumSeq* makeKit()
    {
        DrumSeq* d = makeDrum(0.5f);
        setTrack(d, 0, 36);
        setTrack(d, 1, 38);
        setTrack(d, 2, 42);
        setTrack(d, 3, 38);
        setTrack(d, 8, 46);
        return d;
    }
    std::vector<float> column(DrumSeq* d, uint32_t step)
    {
        std::vector<float> v;
        for (uint32_t t = 0; t < 16; ++t)
            v.push_back(value(d, t, step));
        return v;
    }
    static std::vector<float> hits(std::initializer_list<std::pair<uint32_t, float>> list)
    {
        std::vector<float> v(16, 0.0f);
        for (const auto& [t, x] : list)
            v[t] = x;
        return v;
    }
    void runToStep(DrumSeq* d, int32_t step)
    {
        for (int i = 0; i < 4000 && d->currStep() != step; ++i)
            cycle();
    }
};

TEST_F(DrumRecordTest, AChordIsEnteredAtTheCursorWhenItsLastKeyIsReleased)
{
    DrumSeq* d = makeKit();
    MediaBuffer* in = midiSource(d);
    d->setIntParam(D::kRecModWheelAsGate, 0);
    d->setIntParam(D::kRecMode, 0);
    d->setIntParam(D::kRecOn, 1);
    d->setIntParam(D::kCursor, 3);

    in->addMidiEvent(1, on(36));
    in->addMidiEvent(1, on(42));
    cycle();
    in->addMidiEvent(4, on(38));
    cycle();
    in->addMidiEvent(0, off(36));
    cycle();
    in->addMidiEvent(2, off(42));
    cycle();
    EXPECT_EQ(hits({}), column(d, 3)) << "nothing while a key is held";
    EXPECT_EQ(3, d->getIntParam(D::kCursor));
    in->addMidiEvent(7, off(38));
    cycle();
    // The snare goes to the first of its two tracks only; track 9 does not play.
    EXPECT_EQ(hits({{0, 1.0f}, {1, 1.0f}, {2, 1.0f}}), column(d, 3));
    EXPECT_EQ(4, d->getIntParam(D::kCursor)) << "the cursor moves once for the chord";
    EXPECT_TRUE(sent[d].empty()) << "step entry plays nothing with the clock stopped";

    // Events made as each cycle plays them (a cycle empties the autorelease pool).
    enum Kind { kOn, kOff, kWheel };
    struct Ev {
        Kind kind;
        float v;
    };
    struct Case {
        const char* what;
        std::vector<Ev> events; // one cycle each, at frame 0
        int32_t wheelMovesCursor;
        std::vector<float> want; // at the cursor before the case
        int32_t cursorMove;
    };
    const Case cases[] = {
        {"a note of no track: nothing written, the cursor moves on", {{kOn, 50}, {kOff, 50}}, 1, hits({}), 1},
        {"track 9's note: it does not play", {{kOn, 46}, {kOff, 46}}, 1, hits({}), 1},
        {"a press and release in one frame", {{kOn, 42}, {kOff, 42}}, 1, hits({{2, 1.0f}}), 1},
        {"the pitch wheel up moves the cursor", {{kWheel, 0.6f}, {kWheel, 0.0f}}, 1, hits({}), 1},
        {"the pitch wheel down moves it back", {{kWheel, -0.6f}, {kWheel, 0.0f}}, 1, hits({}), -1},
        {"the wheel ignored when not asked", {{kWheel, 0.6f}, {kWheel, 0.0f}}, 0, hits({}), 0},
    };
    for (const Case& c : cases) {
        d->setIntParam(D::kUsePitchWheelForCursor, c.wheelMovesCursor);
        const int32_t cursor = d->getIntParam(D::kCursor);
        for (const Ev& e : c.events) {
            in->addMidiEvent(0, e.kind == kOn    ? on(e.v)
                                : e.kind == kOff ? off(e.v)
                                                 : MidiEvent::createPitchWheel(mm, 0, e.v));
            cycle();
        }
        EXPECT_EQ(c.want, column(d, uint32_t(cursor))) << c.what;
        EXPECT_EQ(cursor + c.cursorMove, d->getIntParam(D::kCursor)) << c.what;
    }
}

TEST_F(DrumRecordTest, TheModulationWheelGivesTheEnteredVelocityWhenAsked)
{
    DrumSeq* d = makeKit();
    MediaBuffer* in = midiSource(d);
    d->setIntParam(D::kRecMode, 0);
    d->setIntParam(D::kRecOn, 1);
    ASSERT_EQ(1, d->getIntParam(D::kRecModWheelAsGate));
    in->addMidiEvent(0, on(36, 0.3f));
    in->addMidiEvent(1, off(36));
    cycle();
    EXPECT_EQ(0.5f, value(d, 0, 0)) << "half until the wheel moves";
    in->addMidiEvent(0, MidiEvent::createControlChange(mm, 0, 1, 0.25f));
    in->addMidiEvent(2, on(38, 0.9f));
    in->addMidiEvent(3, off(38));
    cycle();
    EXPECT_FLOAT_EQ(0.25f, value(d, 1, 1));
    EXPECT_EQ(2, d->getIntParam(D::kCursor));
}

TEST_F(DrumRecordTest, StepEntryRunsWhileTheSequencePlays)
{
    DrumSeq* d = makeKit();
    MediaBuffer* in = midiSource(d);
    d->setIntParam(D::kRecModWheelAsGate, 0);
    d->setIntParam(D::kRecMode, 0);
    d->setIntParam(D::kRecOn, 1);
    d->setIntParam(D::kCursor, 9);
    start();
    runToStep(d, 2);
    in->addMidiEvent(3, on(42));
    cycle();
    in->addMidiEvent(3, off(42));
    cycle();
    EXPECT_EQ(1.0f, value(d, 2, 9)) << "at the cursor, not at the playing step";
    EXPECT_EQ(0.0f, value(d, 2, 2));
    EXPECT_EQ(10, d->getIntParam(D::kCursor));
}

TEST_F(DrumRecordTest, RealtimeRecordingWritesThePlayingStepOrLateInAStepTheNext)
{
    DrumSeq* d = makeKit();
    MediaBuffer* in = midiSource(d);
    d->setIntParam(D::kRecMode, 1);
    d->setIntParam(D::kRecOn, 1);
    start();
    runToStep(d, 2);
    // Early in step 2: written there, heard at once.
    in->addMidiEvent(2, on(38, 0.7f));
    cycle();
    const uint64_t early = base - 8 + 2;
    EXPECT_EQ(hits({{1, 0.7f}, {3, 0.7f}}), column(d, 2)) << "both tracks of the snare";
    auto ons = ofType(d, MidiEvent::kNoteOn);
    ASSERT_EQ(1u, ons.size());
    EXPECT_EQ(DrumOut(early, MidiEvent::kNoteOn, 0, 38.0f, 0.7f), ons[0]);
    in->addMidiEvent(5, off(38));
    cycle();
    auto offs = ofType(d, MidiEvent::kNoteOff);
    ASSERT_EQ(1u, offs.size()) << "the release is heard";
    EXPECT_EQ(base - 8 + 5, std::get<0>(offs[0]));

    // Past the middle of step 2: the hit lands on step 3 and is heard when step 3 plays.
    cyclesN(55);
    ASSERT_EQ(2, d->currStep());
    in->addMidiEvent(0, on(36, 0.9f));
    cycle();
    EXPECT_EQ(0.0f, value(d, 0, 2));
    EXPECT_FLOAT_EQ(0.9f, value(d, 0, 3));
    EXPECT_EQ(1u, ofType(d, MidiEvent::kNoteOn).size()) << "not echoed";
    runToStep(d, 3);
    cycle();
    ons = ofType(d, MidiEvent::kNoteOn);
    ASSERT_EQ(2u, ons.size()) << "step 3 plays the recorded kick";
    EXPECT_EQ(36.0f, std::get<3>(ons[1]));
    EXPECT_FLOAT_EQ(0.9f, std::get<4>(ons[1]));
}

} // namespace
} // namespace ostrel_drum_test
