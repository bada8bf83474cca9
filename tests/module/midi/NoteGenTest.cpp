// The note generator in manual cycles: gates against the last gate, the note formula with its
// clamps and the scale quantizer, legato order, velocity, sub-notes, mute, the stop and panic
// messages, and slots emptied as their note-offs go out (no note-off is sent twice).

#include "module/midi/ProcFixture.h"

#include "base/Command.h"
#include "model/framework/ScaleHelpers.h"
#include "module/midi/NoteGen.h"

#include <algorithm>

namespace ostrel_proc_test::note_gen {
namespace {

using ostrel_module::NoteGen;
using NG = NoteGen;
using V = std::vector<std::string>;

class NoteGenTest : public ProcTest {
protected:
    void SetUp() override
    {
        ProcTest::SetUp();
        g = make<NoteGen>();
        for (uint32_t k = 0; k < 5; ++k) {
            link(g->getPortById(portIds[k]), cvSrc[k]);
            fillCv(k, 0.0f);
        }
        link(g->getPortById(NG::kMidiOutPort), midiSink);
        g->setIntParam(NG::kLegatoParam, 0);
    }
    // A cycle with the gate high on [from, to) and the interval and velocity inputs steady.
    V run(uint32_t from, uint32_t to, float interval = 0.0f, float velocity = 0.0f)
    {
        for (uint32_t i = 0; i < kProcCtlFrames; ++i)
            cv(1)[i] = i >= from && i < to ? 1.0f : 0.0f;
        fillCv(0, interval);
        fillCv(2, velocity);
        cycle({g});
        return sent();
    }
    void message(uint32_t type)
    {
        g->handleEvent(ostrel_base::Command::create(mm(), g->getEntityId(), g->getEntityId(), type, 0), nullptr,
                       nullptr);
    }
    static constexpr uint32_t portIds[5] = {NG::kIntervalPort, NG::kGatePort, NG::kVelocityPort,
                                            NG::kSub1OffsetPort, NG::kSub2OffsetPort};
    NoteGen* g = nullptr;
};

TEST_F(NoteGenTest, GatesAgainstTheLastGateAndTheNoteFormula)
{
    // Rises and falls within one frame pair: one note, ended one frame later.
    EXPECT_EQ(V({"10:on/0/60/0.75", "11:off/0/60/0.75"}), run(10, 11));
    // High to the end of the cycle and on into the next: no new note there.
    EXPECT_EQ(V({"60:on/0/60/0.75"}), run(60, 64));
    EXPECT_EQ(V({"5:off/0/60/0.75"}), run(0, 5));
    struct Case {
        float interval;
        float note;
    };
    const Case cases[] = {{0.4f, 60}, {-70, 0}, {80, 127}, {2.5f, 63}, {-0.5f, 59}};
    for (const Case& c : cases) {
        std::ostringstream on, off;
        on << "0:on/0/" << c.note << "/0.75";
        off << "1:off/0/" << c.note << "/0.75";
        EXPECT_EQ(V({on.str(), off.str()}), run(0, 1, c.interval)) << c.interval;
    }
    // Base Note Number follows Base Note and Base Octave.
    g->setIntParam(NG::kBaseOctaveParam, 3);
    g->setIntParam(NG::kBaseNoteParam, 2);
    EXPECT_EQ(38, g->getIntParam(NG::kBaseNoteNumberParam));
    // A scale rooted at Base Note.
    g->setIntParam(NG::kQuantizeModeParam, 1);
    const float want = ostrel_model::ScaleHelpers::quantizeNoteToScale(1, 2, 38 + 1);
    std::ostringstream on;
    on << "0:on/0/" << want << "/0.75";
    EXPECT_EQ(on.str(), run(0, 1, 1.0f).at(0));
}

TEST_F(NoteGenTest, VelocityMuteAndTrackEnabled)
{
    g->setFloatParam(NG::kVelScaleParam, -1.0f);
    EXPECT_EQ(V({"0:on/0/60/0.25", "1:off/0/60/0.25"}), run(0, 1, 0, 0.5f));
    EXPECT_EQ(V{}, run(0, 1, 0, 0.75f)) << "velocity 0 plays nothing";
    g->setFloatParam(NG::kVelScaleParam, 1.0f);
    EXPECT_EQ(V({"0:on/0/60/1", "1:off/0/60/1"}), run(0, 1, 0, 0.5f)) << "clamped to 1";
    g->setIntParam(NG::kMuteParam, 1);
    EXPECT_EQ(V{}, run(0, 1));
    g->setIntParam(NG::kMuteParam, 0);
    g->setTrackEnabled(1);
    EXPECT_EQ(V{}, run(0, 1));
}

TEST_F(NoteGenTest, LegatoStartsTheNewNoteBeforeEndingTheOld)
{
    g->setIntParam(NG::kLegatoParam, 1);
    for (uint32_t i = 0; i < kProcCtlFrames; ++i)
        cv(1)[i] = 1.0f;
    fillCv(0, 0.0f);
    for (uint32_t i = 20; i < kProcCtlFrames; ++i)
        cv(0)[i] = 7.0f;
    cycle({g});
    EXPECT_EQ(V({"0:on/0/60/0.75", "20:on/0/67/0.75", "20:off/0/60/0.75"}), sent());
    fillCv(0, 7.0f);
    cycle({g});
    EXPECT_EQ(V{}, sent()) << "the same pitch again sends nothing";
    // The falling gate ends the held note once; a later fall sends nothing more.
    EXPECT_EQ(V({"0:off/0/67/0.75"}), run(64, 64, 7.0f));
    EXPECT_EQ(V({"3:on/0/67/0.75", "4:off/0/67/0.75"}), run(3, 4, 7.0f));
    EXPECT_EQ(V{}, run(64, 64, 7.0f));
    EXPECT_EQ(nullptr, g->getHeld(0));
}

TEST_F(NoteGenTest, SubNotesOnTheirChannels)
{
    g->setIntParam(NG::kSub1MuteParam, 0);
    g->setIntParam(NG::kSub1OffsetParam, 7);
    g->setIntParam(NG::kSub2MuteParam, 0);
    g->setIntParam(NG::kSub2OffsetParam, -12);
    g->setIntParam(NG::kSub2ChannelParam, 4);
    fillCv(4, 0.4f); // Sub 2 Offset input: rounded with the rest
    for (uint32_t i = 0; i < kProcCtlFrames; ++i)
        cv(1)[i] = i == 2 ? 1.0f : 0.0f;
    fillCv(0, 0.0f);
    fillCv(2, 0.0f);
    cycle({g});
    EXPECT_EQ(V({"2:on/0/60/0.75", "2:on/0/67/0.75", "2:on/3/48/0.75", "3:off/0/60/0.75", "3:off/0/67/0.75",
                 "3:off/3/48/0.75"}),
              sent());
}

TEST_F(NoteGenTest, StopEndsHeldNotesAtFrameZeroAndPanicSendsSixteenAllNotesOff)
{
    EXPECT_EQ(V({"60:on/0/60/0.75"}), run(60, 64));
    message(NG::kClockStop);
    EXPECT_EQ(V({"0:off/0/60/0.75"}), run(0, kProcCtlFrames));
    EXPECT_EQ(V{}, run(0, 2)) << "the gate stayed high; nothing more to end";

    EXPECT_EQ(V({"5:on/0/60/0.75"}), run(5, 64));
    message(NG::kTransportPanic);
    // The gate stays high into this cycle and falls at frame 10: the panic ended the held
    // note, so the fall has no note-off to repeat.
    const V got = run(0, 10);
    ASSERT_EQ(16u, got.size());
    for (uint32_t ch = 0; ch < 16; ++ch)
        EXPECT_EQ("0:cc/" + std::to_string(ch) + "/123/0", got[ch]);
    EXPECT_EQ(nullptr, g->getHeld(0));
}

TEST_F(NoteGenTest, ResetAndTheTrackFlagEndHeldNotes)
{
    EXPECT_EQ(V({"60:on/0/60/0.75"}), run(60, 64));
    g->reset();
    EXPECT_EQ(V({"0:off/0/60/0.75", "0:on/0/60/0.75"}), run(0, 64)) << "the gate counts as risen again";
    g->setTrackEnabled(1);
    EXPECT_EQ(V({"0:off/0/60/0.75"}), run(0, 64));
    EXPECT_EQ(V{}, run(0, 10));
}

TEST_F(NoteGenTest, BypassEndsHeldNotesOnceAndPlaysNothing)
{
    run(60, 64);
    g->setIntParam(ostrel_model::StandardModule::kBypassParamId, 1);
    EXPECT_EQ(V({"0:off/0/60/0.75"}), run(0, 10));
    EXPECT_EQ(V{}, run(0, 10));
    g->setIntParam(ostrel_model::StandardModule::kBypassParamId, 0);
    EXPECT_EQ(V({"3:on/0/60/0.75", "10:off/0/60/0.75"}), run(3, 10));
}

} // namespace
} // namespace ostrel_proc_test::note_gen
