// The note processor and the note cloud in manual cycles: the pitch and velocity formulas,
// the probability and its three draws per passing note, the input passed beside or muted,
// seeding, and the notes held when Mute or Bypass goes on ended with the notes that were sent.

#include "module/midi/ProcFixture.h"

#include "base/RandomNumber.h"
#include "model/framework/NoteTracker.h"
#include "module/midi/NoteProcessor.h"

#include <algorithm>

namespace ostrel_proc_test::note_processor {
namespace {

using ostrel_module::NoteCloud;
using ostrel_module::NoteProcessor;
using NP = NoteProcessor;
using V = std::vector<std::string>;

class NoteProcTest : public ProcTest {
protected:
    void SetUp() override
    {
        ProcTest::SetUp();
        np = make<NoteProcessor>();
        wireMidi(np);
    }
    V run(std::initializer_list<std::pair<uint32_t, MidiEvent*>> in)
    {
        clearMidi();
        for (const auto& [frame, e] : in)
            addMidi(frame, e);
        cycle({np});
        return sent();
    }
    NoteProcessor* np = nullptr;
};

TEST_F(NoteProcTest, DefaultsPassEveryNoteAsARecordedCopy)
{
    EXPECT_EQ(V({"0:on/0/64/0.5", "0:cc/0/7/0.5", "3:off/0/64/0"}),
              run({{0, on(0, 64)}, {0, cc(0, 7, 0.5f)}, {3, off(0, 64)}}));
    EXPECT_EQ(0u, np->getNoteTracker()->recordCount());
}

TEST_F(NoteProcTest, PitchAndVelocityFormulasAndClamps)
{
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, float>> params; // float parameters
        float inNote, inVel;
        V want; // note-on, then its note-off
    };
    const Case cases[] = {
        {"PitchScale -1 about 60", {{NP::kPitchScaleParam, -1}}, 64, 0.5f, {"0:on/0/56/0.5", "1:off/0/56/0"}},
        {"PitchOffset 100 clamps", {{NP::kPitchOffsetParam, 100}}, 60, 0.5f, {"0:on/0/127/0.5", "1:off/0/127/0"}},
        {"velocity scaled about its centre",
         {{NP::kVelocityScaleParam, 2}, {NP::kVelocityCenterParam, 0.25f}},
         60, 0.5f, {"0:on/0/60/0.75", "1:off/0/60/0"}},
        {"velocity 0 sends and records nothing",
         {{NP::kVelocityScaleParam, 0}, {NP::kVelocityCenterParam, 0}},
         60, 0.5f, {}},
        {"velocity offset saturates", {{NP::kVelocityOffsetParam, 3}}, 60, 0.5f, {"0:on/0/60/1", "1:off/0/60/0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        np->setFloatParam(NP::kPitchScaleParam, 1);
        np->setFloatParam(NP::kPitchOffsetParam, 0);
        np->setFloatParam(NP::kVelocityScaleParam, 1);
        np->setFloatParam(NP::kVelocityCenterParam, 0.5f);
        np->setFloatParam(NP::kVelocityOffsetParam, 0);
        for (const auto& [id, value] : c.params)
            np->setFloatParam(id, value);
        V got = run({{0, on(0, c.inNote, c.inVel)}});
        const V more = run({{1, off(0, c.inNote)}});
        got.insert(got.end(), more.begin(), more.end());
        EXPECT_EQ(c.want, got);
        EXPECT_EQ(0u, np->getNoteTracker()->recordCount());
    }
}

TEST_F(NoteProcTest, InputPassedBesideTheProcessedNotesWithMuteInputOff)
{
    np->setIntParam(NP::kMuteInputParam, 0);
    // Unchanged: only the input's copy goes out, once, and nothing is recorded.
    EXPECT_EQ(V({"0:on/0/60/0.5"}), run({{0, on(0, 60)}}));
    EXPECT_EQ(0u, np->getNoteTracker()->recordCount());
    EXPECT_EQ(V({"1:off/0/60/0"}), run({{1, off(0, 60)}}));
    // An octave up: both notes, and both note-offs, the mapped one first.
    np->setFloatParam(NP::kPitchOffsetParam, 12);
    EXPECT_EQ(V({"0:on/0/72/0.5", "0:on/0/60/0.5"}), run({{0, on(0, 60)}}));
    EXPECT_EQ(V({"2:off/0/72/0", "2:off/0/60/0"}), run({{2, off(0, 60)}}));
}

TEST_F(NoteProcTest, ProbabilityZeroDropsNotesAndTheirNoteOffsButNotTheRest)
{
    np->setIntParam(NP::kProbabilityParam, 0);
    EXPECT_EQ(V({"1:cc/0/1/1"}), run({{0, on(0, 60)}, {1, cc(0, 1, 1.0f)}, {2, off(0, 60)}}));
}

TEST_F(NoteProcTest, TheSameSeedGivesTheSameOutputAndSettingItRestartsTheSequence)
{
    np->setIntParam(NP::kProbabilityParam, 50);
    np->setFloatParam(NP::kPitchRandomParam, 12);
    np->setFloatParam(NP::kVelocityRandomParam, 0.4f);
    auto play = [&] {
        V all;
        for (int i = 0; i < 4; ++i) {
            V got = run({{0, on(0, 60)}, {1, on(0, 62)}, {2, off(0, 60)}, {3, off(0, 62)}});
            all.insert(all.end(), got.begin(), got.end());
        }
        return all;
    };
    np->setIntParam(NP::kSeedParam, 1234);
    const V first = play();
    np->setIntParam(NP::kSeedParam, 1234); // the same value again restarts it
    EXPECT_EQ(first, play());
    np->setIntParam(NP::kSeedParam, 99);
    EXPECT_NE(first, play());
    // One draw for a dropped note, three for a passed one, in the order r0, r1, r2.
    ostrel_base::RandomNumber* ref = ostrel_base::RandomNumber::create(mm());
    ref->setSeed(7);
    np->setIntParam(NP::kSeedParam, 7);
    np->setIntParam(NP::kProbabilityParam, 100);
    np->setFloatParam(NP::kVelocityRandomParam, 0);
    const V got = run({{0, on(0, 60)}});
    ref->nextFloat();
    const double r1 = ref->nextFloat();
    const float want = float(60.0 + r1 * 2.0 * 12.0 - 12.0);
    ASSERT_EQ(1u, got.size());
    EXPECT_FLOAT_EQ(want, sentEvents().at(0).second->getData1());
    // A module read from a stream is seeded from its Seed.
    auto* back = dynamic_cast<NoteProcessor*>(readBinary(writeBinary(np)));
    ASSERT_NE(nullptr, back);
    back->fileWasLoaded(mm());
    ref->setSeed(7);
    EXPECT_EQ(ref->nextFloat(), back->getGenerator()->nextFloat());
}

TEST_F(NoteProcTest, MuteOrBypassEndsTheNotesSentAtFrameZero)
{
    np->setFloatParam(NP::kPitchOffsetParam, 5);
    np->setIntParam(NP::kMuteInputParam, 0);
    run({{0, on(0, 60)}});
    // Mute: the mapped note and the passed input note end; nothing else goes out.
    np->setIntParam(NP::kMuteParam, 1);
    V got = run({{4, on(0, 70)}, {5, cc(0, 1, 0.5f)}});
    std::sort(got.begin(), got.end());
    EXPECT_EQ(V({"0:off/0/60/0.5", "0:off/0/65/0.5"}), got);
    EXPECT_EQ(V{}, run({{1, off(0, 60)}}));
    // Bypass: the mapped note ends; the input's own note-off will pass unchanged.
    np->setIntParam(NP::kMuteParam, 0);
    run({{0, on(0, 62)}});
    np->setIntParam(ostrel_model::StandardModule::kBypassParamId, 1);
    EXPECT_EQ(V({"0:off/0/67/0.5", "3:off/0/62/0"}), run({{3, off(0, 62)}}));
    EXPECT_EQ(0u, np->getNoteTracker()->recordCount());
    EXPECT_EQ(0u, np->getPassTracker()->recordCount());
}

TEST_F(ProcTest, NoteCloudSendsNothingWithOrWithoutBypass)
{
    NoteCloud* c = make<NoteCloud>();
    wireMidi(c);
    for (int32_t bypass : {0, 1}) {
        c->setIntParam(ostrel_model::StandardModule::kBypassParamId, bypass);
        clearMidi();
        addMidi(0, on(0, 60));
        addMidi(1, cc(0, 1, 0.5f));
        cycle({c});
        EXPECT_TRUE(sent().empty()) << bypass;
    }
    auto* back = readBinary(writeBinary(c));
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(ostrel_base::fourCC("mcld"), back->getTypeCode());
}

} // namespace
} // namespace ostrel_proc_test::note_processor
