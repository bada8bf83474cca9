// The keyboard module in manual cycles: slots filled and emptied by input notes, hold and
// mono, octave changes, mute and panic, the sounding list kept to the notes that sound, and
// the pad keyboard of a grid controller (layout colours, presses at frame 0).

#include "module/midi/ProcFixture.h"

#include "base/Command.h"
#include "module/midi/Keyboard.h"
#include "support/FakeGridManager.h"

#include <array>

namespace ostrel_proc_test::keyboard {
namespace {

using ostrel_module::Keyboard;
using V = std::vector<std::string>;

class KeyboardTest : public ProcTest {
protected:
    void SetUp() override
    {
        ProcTest::SetUp();
        k = make<Keyboard>();
        wireMidi(k);
    }
    // One cycle with these input events at their frames.
    V run(std::initializer_list<std::pair<uint32_t, MidiEvent*>> input = {})
    {
        clearMidi();
        for (const auto& [frame, event] : input)
            addMidi(frame, event);
        cycle({k});
        return sent();
    }
    void message(uint32_t type)
    {
        k->handleEvent(ostrel_base::Command::create(mm(), k->getEntityId(), k->getEntityId(), type, 0), nullptr,
                       nullptr);
    }
    std::vector<int32_t> slots()
    {
        std::vector<int32_t> out;
        for (uint32_t s = 0; s < Keyboard::kSlots; ++s)
            if (k->slotOffset(s) >= 0)
                out.push_back(k->slotOffset(s));
        return out;
    }
    Keyboard* k = nullptr;
};

TEST_F(KeyboardTest, InputNotesFillAndEmptySlotsAndSoundAtFrameZero)
{
    // Nothing is sent until the slots change.
    EXPECT_EQ(V{}, run());
    EXPECT_EQ(V({"0:on/0/60/0.5"}), run({{9, on(0, 60, 0.5f)}}));
    EXPECT_EQ(std::vector<int32_t>({24}), slots());
    EXPECT_FLOAT_EQ(0.5f, k->getIndexedFloatParam(Keyboard::kNoteVelocity, 0));
    EXPECT_EQ(V{}, run());
    EXPECT_EQ(V({"0:off/0/60/0.5"}), run({{20, off(0, 60)}}));
    EXPECT_EQ(std::vector<int32_t>{}, slots());
    // Outside the five octaves above Base Octave 3: nothing changes.
    for (float note : {35.0f, 36.0f + 61.0f, 120.0f})
        EXPECT_EQ(V{}, run({{0, on(0, note)}})) << note;
    EXPECT_EQ(std::vector<int32_t>{}, slots());
    // The output channel is Midi Channel's, whatever the input's.
    k->setIntParam(Keyboard::kMidiChannel, 5);
    EXPECT_EQ(V({"0:on/4/62/0.5"}), run({{3, on(9, 62, 0.5f)}}));
}

TEST_F(KeyboardTest, HoldLatchesAndASecondPressReleases)
{
    k->setIntParam(Keyboard::kHold, 1);
    EXPECT_EQ(V({"0:on/0/60/0.5"}), run({{0, on(0, 60, 0.5f)}, {10, off(0, 60)}}));
    EXPECT_EQ(V({"0:on/0/64/0.5"}), run({{0, on(0, 64, 0.5f)}}));
    EXPECT_EQ(V({"0:off/0/60/0.5"}), run({{0, on(0, 60, 0.5f)}}));
    // Hold off empties every slot and ends every note.
    k->setIntParam(Keyboard::kHold, 0);
    EXPECT_EQ(V({"0:off/0/64/0.5"}), run());
    EXPECT_EQ(std::vector<int32_t>{}, slots());
}

TEST_F(KeyboardTest, MonoEndsTheOldNoteBeforeTheNewOne)
{
    k->setIntParam(Keyboard::kMode, 0);
    run({{0, on(0, 60, 0.5f)}});
    EXPECT_EQ(V({"0:off/0/60/0.5", "0:on/0/64/0.5"}), run({{30, on(0, 64, 0.5f)}}));
    EXPECT_EQ(std::vector<int32_t>({28}), slots());
}

TEST_F(KeyboardTest, OctaveChangeMovesTheHeldSlotsInOneCycle)
{
    run({{0, on(0, 60, 0.5f)}, {0, on(0, 67, 0.5f)}});
    k->setIntParam(Keyboard::kBaseOctave, 4);
    EXPECT_EQ(V({"0:off/0/67/0.5", "0:off/0/60/0.5", "0:on/0/72/0.5", "0:on/0/79/0.5"}), run());
}

TEST_F(KeyboardTest, MuteEndsEverythingAndPanicReachesAllChannelsEvenMuted)
{
    run({{0, on(0, 60, 0.5f)}});
    k->setIntParam(Keyboard::kMute, 1);
    EXPECT_EQ(V({"0:off/0/60/0.5"}), run());
    message(Keyboard::kTransportPanic);
    EXPECT_EQ(1u, k->isPanicPending());
    V want;
    for (uint32_t ch = 0; ch < 16; ++ch)
        want.push_back("0:cc/" + std::to_string(ch) + "/123/0");
    EXPECT_EQ(want, run());
    EXPECT_EQ(V{}, run());
    // The slots keep their notes; unmuting sounds them again.
    EXPECT_EQ(std::vector<int32_t>({24}), slots());
    k->setIntParam(Keyboard::kMute, 0);
    EXPECT_EQ(V({"0:on/0/60/0.5"}), run());
    // Clock stop and the transport's reset end at the module: nothing changes.
    message(Keyboard::kClockStop);
    message(Keyboard::kTransportReset);
    EXPECT_EQ(V{}, run());
    EXPECT_EQ(std::vector<int32_t>({24}), slots());
}

// Played notes leave the sounding list when they end: ten thousand notes later it holds no
// more than the 24 slots can sound.
TEST_F(KeyboardTest, TheSoundingListKeepsOnlyNotesThatSound)
{
    for (uint32_t i = 0; i < 10000; ++i) {
        const float note = float(36 + i % 61);
        run({{0, on(0, note, 0.5f)}, {0, on(0, float(36 + (i * 7) % 61), 0.5f)}, {5, off(0, note)}});
        ASSERT_LE(k->soundingCount(), Keyboard::kSlots) << i;
    }
    k->setIntParam(Keyboard::kClear, 1);
    run();
    EXPECT_EQ(0u, k->soundingCount());
}

TEST_F(KeyboardTest, PadKeyboardDrawsTheLayoutAndPlaysAtFrameZero)
{
    auto* grid = ostrel_grid_test::FakeGridManager::make(mm());
    grid->retain();
    grid->show(k);
    // Two rows an octave: black keys (28) above white keys (62); the top C at row 1, column 7.
    const std::array<uint32_t, 64>& pads = grid->redraw();
    const uint32_t blackRow[8] = {12, 28, 28, 12, 28, 28, 28, 12};
    for (uint32_t r = 0; r < 8; ++r)
        for (uint32_t c = 0; c < 8; ++c) {
            uint32_t want = (r & 1) ? (c < 7 ? 62u : 12u) : blackRow[c];
            if (r == 1 && c == 7)
                want = 62;
            EXPECT_EQ(want, pads[r * 8 + c]) << r << "," << c;
        }
    // Pitch wheel and poly pressure are asked for on arrival.
    k->gr_RackNavTo(grid);
    const auto forwards = grid->callsOf(ostrel_grid_test::FakeGridManager::Kind::ForwardMidi);
    ASSERT_EQ(2u, forwards.size());
    EXPECT_EQ(MidiEvent::kPitchWheel, forwards[0].column);
    EXPECT_EQ(MidiEvent::kPolyPressure, forwards[1].column);
    EXPECT_EQ(1u, k->gr_AcceptsRemoteMidi(grid));
    uint32_t buttons[8] = {};
    k->getPageButtonColors(grid, buttons, 8);
    EXPECT_EQ(60u, buttons[0]);
    EXPECT_EQ(12u, buttons[7]);

    struct Case {
        uint32_t row, column;
        int note; // -1: no key
    };
    const Case cases[] = {{3, 0, 60}, {2, 1, 61}, {1, 7, 84}, {1, 6, 83}, {0, 1, 73},
                          {7, 0, 36}, {6, 6, 46}, {3, 7, -1}, {2, 3, -1}, {0, 0, -1}};
    for (const Case& c : cases) {
        grid->clearCalls();
        EXPECT_EQ(0u, grid->press(c.row, c.column));
        const V played = run();
        if (c.note < 0) {
            EXPECT_EQ(V{}, played) << c.row << "," << c.column;
            EXPECT_TRUE(grid->callsOf(ostrel_grid_test::FakeGridManager::Kind::Pad).empty());
            continue;
        }
        EXPECT_EQ(V({"0:on/0/" + std::to_string(c.note) + "/0.75"}), played) << c.row << "," << c.column;
        EXPECT_EQ(Keyboard::kPressedPadColour, grid->pad(c.row, c.column));
        grid->lift(c.row, c.column);
        EXPECT_EQ(V({"0:off/0/" + std::to_string(c.note) + "/0.75"}), run());
        EXPECT_EQ(ostrel_model::StandardModule::gr_keyColor(c.column, c.row), grid->pad(c.row, c.column));
    }
    // Other forwarded messages go straight out at frame 0.
    k->gr_HandleRemoteMidiEvent(grid, MidiEvent::createPitchWheel(mm(), 2, 0.25f));
    const V out = run();
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ(0u, k->padListCount());
    k->setRemoteManagerActive(grid, 0);
    grid->release();
}

} // namespace
} // namespace ostrel_proc_test::keyboard
