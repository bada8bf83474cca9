// MIDI to CV in manual cycles: held values written every frame, the gate as a count of notes,
// the controller modes and the first matching output, the channel, the activity lights and
// their timers, and the transport's reset and panic.

#include "module/midi/ProcFixture.h"

#include "base/Command.h"
#include "module/midi/MidiToCtl.h"

namespace ostrel_proc_test::midi_to_ctl {
namespace {

using ostrel_module::MidiToCtl;
using M = MidiToCtl;

// Feeds one converter MIDI events at chosen frames and reads its control outputs back frame by
// frame. Each run() drops the previous events, places the new ones and renders one cycle, so a
// value still there after an empty run was held by the module itself. out() sees only the cycle
// just rendered. The module keeps notes, channel and timers between runs, so the steps inside a
// test depend on their order.
class MidiToCtlTest : public ProcTest {
protected:
    void SetUp() override
    {
        ProcTest::SetUp();
        m = make<MidiToCtl>();
        link(m->getPortById(M::kMidiInPort), midiSrc[0]);
    }
    float out(uint32_t k, uint32_t frame)
    {
        MediaBuffer* b = m->getPortBuffer(ctx, Port::kTypeCv, Port::kDirOutput, k);
        // -99 lies outside the values expected here, so an output without a buffer fails the check
        // instead of passing as 0.
        return b ? b->getSamples()[frame] : -99.0f;
    }
    void run(std::initializer_list<std::pair<uint32_t, MidiEvent*>> in)
    {
        clearMidi();
        for (const auto& [frame, e] : in)
            addMidi(frame, e);
        cycle({m});
    }
    MidiToCtl* m = nullptr;
};

TEST_F(MidiToCtlTest, OverlappingNotesCountInTheGateAndVelocityDropsAtAnyNoteOff)
{
    run({});
    EXPECT_EQ(60.0f, out(M::kNoteOut, 0));
    EXPECT_EQ(0.5f, out(M::kVelocityOut, 63));
    // On channel 0 the gate goes 1, 2, 1, 0 at frames 10, 20, 30 and 50. The note-off at 50 names
    // a pitch never started on this channel and still lowers the count: pitches are not matched.
    run({{10, on(0, 64, 0.8f)}, {20, on(0, 67, 0.6f)}, {30, off(0, 64)}, {40, on(1, 50)}, {50, off(0, 50)}});
    EXPECT_EQ(0.0f, out(M::kGateOut, 9));
    EXPECT_EQ(1.0f, out(M::kGateOut, 10));
    EXPECT_EQ(0.8f, out(M::kVelocityOut, 10));
    EXPECT_EQ(2.0f, out(M::kGateOut, 20));
    EXPECT_EQ(67.0f, out(M::kNoteOut, 25));
    EXPECT_EQ(1.0f, out(M::kGateOut, 30));
    EXPECT_EQ(0.0f, out(M::kVelocityOut, 30)) << "although a note is still held";
    EXPECT_EQ(67.0f, out(M::kNoteOut, 45)) << "another channel is ignored";
    EXPECT_EQ(0.0f, out(M::kGateOut, 50));
    EXPECT_EQ(0.0f, m->getFloatParam(M::kNoteLedParam));
    // A note-off without a note-on leaves the gate at 0.
    run({{0, off(0, 70)}});
    EXPECT_EQ(0.0f, out(M::kGateOut, 63));
    // Channel 3 is the fourth channel.
    m->setIntParam(M::kChannelParam, 3);
    run({{5, on(3, 40)}, {6, on(2, 41)}});
    EXPECT_EQ(40.0f, out(M::kNoteOut, 63));
    EXPECT_EQ(1.0f, out(M::kGateOut, 63));
    EXPECT_EQ(1.0f, m->getFloatParam(M::kNoteLedParam));
    // Reset and panic clear gate and velocity, not the note.
    m->handleEvent(ostrel_base::Command::create(mm(), m->getEntityId(), m->getEntityId(), M::kClockReset, 0), nullptr,
                   nullptr);
    // Read before another cycle runs, so the handler itself must have cleared the state.
    EXPECT_EQ(0.0f, m->getGate());
    EXPECT_EQ(0.0f, m->getVelocity());
    EXPECT_EQ(0.0f, m->getFloatParam(M::kNoteLedParam));
    run({});
    EXPECT_EQ(40.0f, out(M::kNoteOut, 0));
    run({{0, on(3, 45, 0.9f)}});
    m->handleEvent(ostrel_base::Command::create(mm(), m->getEntityId(), m->getEntityId(), M::kTransportPanic, 0),
                   nullptr, nullptr);
    EXPECT_EQ(0.0f, m->getGate());
    EXPECT_EQ(0.0f, m->getVelocity());
    EXPECT_EQ(0.0f, m->getFloatParam(M::kNoteLedParam));
    run({});
    EXPECT_EQ(45.0f, out(M::kNoteOut, 0));
    EXPECT_EQ(0.0f, out(M::kGateOut, 0));
}

TEST_F(MidiToCtlTest, ControllerModesAndTheFirstMatchingOutput)
{
    EXPECT_EQ(0.3f, M::ccValue(0, 0.3f, 0.9f));
    EXPECT_EQ(1.0f, M::ccValue(1, 1.0f, 0.995f));
    EXPECT_EQ(1.0f, M::ccValue(1, 1.0f, 1.0f));
    // 63/127 is about 0.496 and 64/127 about 0.504: mode 1 steps 0.01 down below the middle and up
    // above it, starting from the third argument. Mode 2 reverses the directions. Results stop at
    // 0 and 1.
    EXPECT_FLOAT_EQ(0.49f, M::ccValue(1, 63.0f / 127, 0.5f));
    EXPECT_FLOAT_EQ(0.51f, M::ccValue(1, 64.0f / 127, 0.5f));
    EXPECT_FLOAT_EQ(0.49f, M::ccValue(2, 64.0f / 127, 0.5f));
    EXPECT_FLOAT_EQ(0.51f, M::ccValue(2, 0.5f, 0.5f));
    EXPECT_EQ(0.0f, M::ccValue(2, 1.0f, 0.0f));

    for (uint32_t k = 0; k < 4; ++k)
        m->setIndexedIntParam(M::kCcNumParam, k, int32_t(10 + k));
    m->setIndexedIntParam(M::kCcNumParam, 2, 11); // C shares B's controller
    m->setIndexedIntParam(M::kCcModeParam, 3, 1);
    // D is in mode 1, so each 1.0 adds one step: 0.01 at frame 8, 0.02 at frame 9. Controller 99
    // belongs to no output.
    run({{4, cc(0, 11, 0.25f)}, {8, cc(0, 13, 1.0f)}, {9, cc(0, 13, 1.0f)}, {12, cc(0, 99, 1.0f)}});
    EXPECT_EQ(0.0f, out(M::kCcAOut + 1, 3));
    EXPECT_EQ(0.25f, out(M::kCcAOut + 1, 4));
    EXPECT_EQ(0.0f, out(M::kCcAOut + 2, 63)) << "only the first match follows";
    EXPECT_FLOAT_EQ(0.01f, out(M::kCcAOut + 3, 8));
    EXPECT_FLOAT_EQ(0.02f, out(M::kCcAOut + 3, 9));
    EXPECT_EQ(1.0f, m->getIndexedFloatParam(M::kCcLedParam, 1));
    EXPECT_EQ(0.0f, m->getIndexedFloatParam(M::kCcLedParam, 2));
    EXPECT_EQ(1.0f, m->getFloatParam(M::kCcAnyLedParam));
}

TEST_F(MidiToCtlTest, LightsGoDarkWhenTheirTimersRunOut)
{
    // 64 frames of 1/6 ms: each cycle takes 10.67 ms off a timer of 100 ms.
    run({{0, MidiEvent::createPitchWheel(mm(), 0, -0.5f)}, {1, MidiEvent::createChannelPressure(mm(), 0, 0.7f)}});
    EXPECT_EQ(-0.5f, out(M::kBendOut, 1));
    EXPECT_EQ(0.7f, out(M::kPressureOut, 1));
    EXPECT_EQ(1.0f, m->getFloatParam(M::kBendLedParam));
    const float step = float(kProcCtlFrames) * float(ctx->getMsPerCtlSample());
    EXPECT_FLOAT_EQ(100.0f - step, m->getTimer(1));
    // The cycle that brought the events is the first. Nine cycles take off 96 ms and leave 4; the
    // tenth runs the timer out, and it stops at 0 instead of going negative.
    int cycles = 1;
    while (m->getFloatParam(M::kBendLedParam) != 0.0f && cycles < 20) {
        run({});
        ++cycles;
    }
    EXPECT_EQ(10, cycles);
    EXPECT_EQ(0.0f, m->getFloatParam(M::kPressureLedParam));
    EXPECT_EQ(0.0f, m->getTimer(1));
    EXPECT_EQ(-0.5f, out(M::kBendOut, 63)) << "the value is held";
}

} // namespace
} // namespace ostrel_proc_test::midi_to_ctl
