// The MIDI switch in manual cycles: the Prog Range formulas, the trigger edge in every mode,
// the clocked change every Beat Length beats, and the note-offs of the notes forwarded from the
// old input in the frame of a switch (or at frame 0 after a change from outside), before the
// new input's events; the old input's events of that frame are not forwarded.

#include "module/midi/ProcFixture.h"

#include "base/Command.h"
#include "model/framework/NoteTracker.h"
#include "module/midi/MidiSwitch.h"

#include <cmath>

namespace ostrel_proc_test::midi_switch {
namespace {

using ostrel_module::MidiSwitch;
using SW = MidiSwitch;
using V = std::vector<std::string>;

TEST(MidiSwitchCvTest, ProgRangeFormulas)
{
    struct Case {
        int32_t range;
        float cv;
        int32_t sel;
    };
    const Case cases[] = {
        {0, -1.0f, 0}, {0, -0.2f, 1}, {0, 0.0f, 2},  {0, 0.5f, 3},  {0, 1.0f, 3}, {0, -5.0f, 0}, {0, 7.0f, 3},
        {1, 0.1f, 0},  {1, 0.3f, 1},  {1, 0.6f, 2},  {1, 0.8f, 3},  {1, 1.0f, 3}, {1, -1.0f, 0},
        {2, 1.0f, 0},  {2, 2.5f, 1},  {2, 3.0f, 2},  {2, 4.0f, 3},  {2, 0.0f, 0}, {2, 9.0f, 3},
        {0, NAN, 2},   {1, NAN, 0},   {2, NAN, 0},   {1, INFINITY, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.sel, MidiSwitch::selectionForCv(c.range, c.cv)) << c.range << " " << c.cv;
}

class SwitchTest : public ProcTest {
protected:
    void SetUp() override
    {
        ProcTest::SetUp();
        sw = make<MidiSwitch>();
        for (uint32_t k = 0; k < 4; ++k)
            link(sw->getPortById(SW::kMidiInAPort + k), midiSrc[k]);
        link(sw->getPortById(SW::kMidiOutPort), midiSink);
        link(sw->getPortById(SW::kTrigInPort), cvSrc[0]);
        link(sw->getPortById(SW::kCvProgInPort), cvSrc[1]);
        link(sw->getPortById(SW::kClockInPort), clockSrc);
        fillCv(0, 0);
        fillCv(1, 0);
        for (uint32_t i = 0; i < kProcCtlFrames; ++i)
            clock()[i] = -1.0;
    }
    // Every input plays a note-on of its own number (60 + input) at frame 0 and a
    // controller at frame 40 of each cycle.
    V runAll()
    {
        clearMidi();
        for (uint32_t k = 0; k < 4; ++k) {
            addMidi(0, on(k, 60.0f + float(k)), k);
            addMidi(40, cc(k, 1, 0.5f), k);
        }
        cycle({sw});
        return sent();
    }
    int32_t sel() { return sw->getIntParam(SW::kSwitchValueParam); }
    MidiSwitch* sw = nullptr;
};

TEST_F(SwitchTest, ManualTriggerEdgesAdvanceAndWrap)
{
    sw->setIntParam(SW::kSwitchModeParam, SW::kManual);
    sw->setIntParam(SW::kSwitchValueParam, 0);
    EXPECT_EQ(V({"0:on/0/60/0.5", "40:cc/0/1/0.5"}), runAll());
    // Trig rises at frame 20 and stays high: one advance, in that frame, A's note ended there.
    for (uint32_t i = 20; i < kProcCtlFrames; ++i)
        cv(0)[i] = 1.0f;
    // A's note of the last cycle and of this one end in the frame of the switch.
    EXPECT_EQ(V({"0:on/0/60/0.5", "20:off/0/60/0.5", "20:off/0/60/0.5", "40:cc/1/1/0.5"}), runAll());
    EXPECT_EQ(1, sel());
    fillCv(0, 1.0f);
    runAll();
    EXPECT_EQ(1, sel()) << "staying high does not advance again";
    // Three more edges: C, D, then A again.
    for (int32_t want : {2, 3, 0}) {
        fillCv(0, 0.0f);
        runAll();
        cv(0)[5] = 1.0f;
        runAll();
        EXPECT_EQ(want, sel());
    }
    EXPECT_FALSE(sw->isFlushPending());
}

TEST_F(SwitchTest, SequencedFollowsTheCvAndBypassIsNotRead)
{
    sw->setIntParam(SW::kSwitchModeParam, SW::kSequenced);
    sw->setIntParam(SW::kProgRangeParam, 1);
    sw->setIntParam(ostrel_model::StandardModule::kBypassParamId, 1);
    runAll(); // the flush of the value set above
    fillCv(1, 0.3f);
    for (uint32_t i = 30; i < kProcCtlFrames; ++i)
        cv(1)[i] = 0.6f;
    // B from frame 0 (A was selected: its notes from the last cycle end first), C from 30.
    EXPECT_EQ(V({"0:off/0/60/0.5", "0:on/1/61/0.5", "30:off/1/61/0.5", "40:cc/2/1/0.5"}), runAll());
    EXPECT_EQ(2, sel());
}

TEST_F(SwitchTest, AChangeFromOutsideFlushesAtFrameZeroOfTheNextCycle)
{
    sw->setIntParam(SW::kSwitchModeParam, SW::kManual);
    runAll();
    runAll(); // A's note 60 twice
    EXPECT_EQ(2u, sw->getNoteTracker()->recordCount());
    sw->setIntParam(SW::kSwitchValueParam, 2);
    EXPECT_TRUE(sw->isFlushPending());
    EXPECT_EQ(V({"0:off/0/60/0.5", "0:off/0/60/0.5", "0:on/2/62/0.5", "40:cc/2/1/0.5"}), runAll());
    EXPECT_EQ(1u, sw->getNoteTracker()->recordCount());
}

TEST_F(SwitchTest, ClockedSwitchesEveryBeatLengthBeatsAndResetReturnsToA)
{
    sw->setIntParam(SW::kSwitchModeParam, SW::kClocked);
    sw->setIntParam(SW::kBeatLengthParam, 4);
    sw->setIntParam(SW::kSwitchValueParam, 0);
    runAll();
    // A beat every 16 frames, half a beat in: beat b + 1 starts at frame 8 + 16 b of the run.
    std::vector<int32_t> seen;
    std::vector<V> outs;
    double beat = 0.5;
    for (int c = 0; c < 5; ++c) {
        for (uint32_t i = 0; i < kProcCtlFrames; ++i, beat += 1.0 / 16.0)
            clock()[i] = beat;
        outs.push_back(runAll());
        seen.push_back(sel());
    }
    // The first update is a start, not a beat; beats 1 to 4 of the first cycle make the
    // first switch, in frame 56, and every four beats after it another.
    EXPECT_EQ(std::vector<int32_t>({1, 2, 3, 0, 1}), seen);
    // Before the switch the old input plays; A's notes of two cycles end in frame 56, and the
    // new input's events follow from there.
    EXPECT_EQ(V({"0:on/0/60/0.5", "40:cc/0/1/0.5", "56:off/0/60/0.5", "56:off/0/60/0.5"}), outs[0]);
    EXPECT_EQ(V({"0:on/1/61/0.5", "40:cc/1/1/0.5", "56:off/1/61/0.5"}), outs[1]);
    EXPECT_EQ(V({"0:on/3/63/0.5", "40:cc/3/1/0.5", "56:off/3/63/0.5"}), outs[3]);
    EXPECT_EQ(0u, sw->getBeatCount());

    // A reset (7008) goes back to A with a flush at the next cycle's frame 0.
    for (uint32_t i = 0; i < kProcCtlFrames; ++i)
        clock()[i] = -1.0;
    sw->setIntParam(SW::kSwitchValueParam, 2);
    runAll();
    auto* reset = ostrel_base::Command::create(mm(), sw->getEntityId(), sw->getEntityId(), SW::kClockWasReset, 0);
    sw->handleEvent(reset, nullptr, nullptr);
    EXPECT_EQ(0, sel());
    EXPECT_TRUE(sw->isFlushPending());
    EXPECT_EQ(V({"0:off/2/62/0.5", "0:on/0/60/0.5", "40:cc/0/1/0.5"}), runAll());
}

} // namespace
} // namespace ostrel_proc_test::midi_switch
