// Note sequencer timing on the real master clock, rendered offline (120 bpm, 48 kHz, control
// rate 8: 3000 control frames a beat, 750 a sixteenth step): the step grid at several buffer
// sizes, gate lengths, groove, repeats, random jumps, divisions, probability, hard sync, the
// ending of notes, panic, the MIDI-gated play mode and the humanize bank.

#include "module/sequencer/NoteSeqFixture.h"

#include "base/Integer.h"
#include "base/StandardEvents.h"
#include "event/ClockMessage.h"
#include "model/framework/ClockWatcher.h"
#include "module/sequencer/GateGenerator.h"
#include "node/LfoNode.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace ostrel_nseq_test {
namespace {

using N = NoteSequencer;

// A beat is 3000 control frames and a step a quarter of that. The value is whole, so the casts to
// uint64_t in the grid test lose nothing, while fractions such as 0.7 of a step stay exact enough
// for EXPECT_NEAR.
constexpr double kNseqStepFrames = 750.0;

// Sends the sequencer a bare command under its own entity id. The ending tests show that such a
// command may leave only a pending flag behind, so render a cycle before looking for its effect in
// `sent`.
void nseqSend(NoteSequencer* s, uint32_t code)
{
    s->handleEvent(ostrel_base::Command::create(s->MM(), s->getEntityId(), s->getEntityId(), code, 0), nullptr,
                   nullptr);
}

// The events of `s` from its first note-on on, with frames counted from that note-on, up to
// (not including) `frames` after it.
std::vector<NoteOut> nseqRelative(const TestNoteSeq* s, uint64_t frames)
{
    std::vector<NoteOut> out;
    const auto ons = s->noteOns();
    if (ons.empty())
        return out;
    const uint64_t first = ons[0].first;
    // Taken by value on purpose: the frame is rewritten below, and the fixture's record must stay
    // as it was.
    for (NoteOut n : s->sent) {
        const uint64_t f = std::get<0>(n);
        // The test for f < first has to come before the subtraction, because both are unsigned and
        // an earlier event would wrap round to a huge distance.
        if (f < first || f - first >= frames)
            continue;
        std::get<0>(n) = f - first;
        out.push_back(n);
    }
    return out;
}

// --- the grid ---

TEST_F(NoteSeqTest, SixteenthsFallOnTheGridAndTheSameNotesComeAtEveryBufferSize)
{
    std::map<uint32_t, std::vector<NoteOut>> lists;
    const uint32_t sizes[] = {64, 1024, 2048};
    for (uint32_t size : sizes) {
        // A fresh engine, clock and sequencer for each buffer size.
        TearDown();
        // Has to be set between TearDown and SetUp, so that the engine built next uses this size.
        bufferFrames = size;
        SetUp();
        TestNoteSeq* s = makeNoteSeq(0.5f);
        startPlaying();
        // The loop below reads note-ons 0 to 200, which is 201 of them; one more step makes sure
        // that the earlier notes have ended too.
        runFired(s, 202);
        const auto ons = s->noteOns();
        ASSERT_GE(ons.size(), 201u) << size;
        const uint64_t first = ons[0].first;
        for (uint32_t k = 0; k <= 200; ++k) {
            // Compared exactly, not with a tolerance: 750 is a whole number of frames, so any
            // drift over 200 steps or slip at a buffer edge shows. Step 17, for example, must
            // start 12750 frames after the first and play note 61.
            EXPECT_EQ(first + uint64_t(kNseqStepFrames) * k, ons[k].first) << size << " step " << k;
            EXPECT_EQ(float(60 + k % 16), ons[k].second) << size << " step " << k;
        }
        const auto lengths = s->noteLengths();
        ASSERT_GE(lengths.size(), 200u);
        for (uint32_t k = 0; k < 200; ++k)
            EXPECT_NEAR(375.0, double(lengths[k]), 1.0) << size << " note " << k;
        // The window is 150000 frames and leaves out its end, where note-on 200 falls. That gives
        // 200 note-ons and 200 note-offs, the 400 events expected next.
        lists[size] = nseqRelative(s, uint64_t(kNseqStepFrames * 200));
        EXPECT_EQ(400u, lists[size].size()) << size;
    }
    // Whole events are compared, so channel, note and velocity must agree as well as the frame.
    // Counting from the first note-on keeps a different starting frame from mattering.
    EXPECT_EQ(lists[2048], lists[64]);
    EXPECT_EQ(lists[2048], lists[1024]);
}

// --- gate lengths ---

TEST_F(NoteSeqTest, GateAdjustRowsGiveTheGateLengthsOfTheTable)
{
    // Up to 1 the adjust scales the gate: 0.5 x 0.5 gives 0.25. Above 1 it moves the gate towards
    // full: 0.25 at 1.5 goes half of the remaining 0.75 and gives 0.625, not 0.375. A gate of 0
    // stays 0 even at adjust 2.
    const struct {
        float gateLen, adjust;
        double stepsOfGate; // the gate length in steps (D = a quarter beat)
    } rows[] = {{1.0f, 1.0f, 1.05}, {0.5f, 2.0f, 1.05}, {0.5f, 0.5f, 0.25}, {0.5f, 1.0f, 0.5},
                {0.25f, 1.5f, 0.625}, {0.0f, 2.0f, 0.0}};
    std::vector<TestNoteSeq*> seqs;
    for (const auto& row : rows) {
        // A full gate is 1.0 as a fraction but 1.05 steps in the generator, so it reaches past the
        // start of the next step. The rows marked 1.05 are therefore turned back to 1.0 for this
        // check.
        EXPECT_FLOAT_EQ(float(row.stepsOfGate == 1.05 ? 1.0 : row.stepsOfGate), N::gateFraction(row.gateLen, row.adjust));
        seqs.push_back(makeNoteSeq(row.gateLen));
        seqs.back()->setFloatParam(N::kGateAdjust, row.adjust);
    }
    startPlaying();
    // Waiting for one sequencer is enough, since all of them run on the same clock.
    runFired(seqs[0], 3);
    // The generator holds its length in beats and a step is 0.25 beat, so the 1.05 row becomes
    // 0.2625.
    for (size_t i = 0; i < seqs.size(); ++i)
        EXPECT_NEAR(0.25 * rows[i].stepsOfGate, double(seqs[i]->getGateGen()->getGateLength()), 1e-6)
            << rows[i].gateLen << " x " << rows[i].adjust;
}

TEST_F(NoteSeqTest, AQuarterGateLastsAQuarterStepAndNoGateSendsNothing)
{
    TestNoteSeq* quarter = makeNoteSeq(0.5f, "quarter");
    quarter->setFloatParam(N::kGateAdjust, 0.5f);
    TestNoteSeq* none = makeNoteSeq(0.0f, "none");
    TestNoteSeq* full = makeNoteSeq(1.0f, "full");
    startPlaying();
    runFired(quarter, 9);
    const auto lengths = quarter->noteLengths();
    ASSERT_GE(lengths.size(), 8u);
    // Gate 0.5 at adjust 0.5 is 0.25 of 750, or 187.5 frames. No note can end on half a frame,
    // hence the tolerance of 1.
    for (uint32_t k = 0; k < 8; ++k)
        EXPECT_NEAR(187.5, double(lengths[k]), 1.0) << k;
    EXPECT_TRUE(none->sent.empty());
    // Steps go on firing at gate 0; only the notes are left out.
    EXPECT_GE(none->fired.size(), 8u);
    // A full gate is legato: each note ends only where the next one starts.
    const auto ons = full->noteOns();
    ASSERT_GE(ons.size(), 8u);
    for (uint32_t k = 0; k + 1 < 8; ++k) {
        uint32_t offsBetween = 0;
        // Both bounds are strict, so a note-off on the very frame of the next note-on is allowed.
        // Only a gap before that frame would break the legato.
        for (const NoteOut& n : full->sent)
            if (std::get<1>(n) == MidiEvent::kNoteOff && std::get<0>(n) > ons[k].first &&
                std::get<0>(n) < ons[k + 1].first)
                ++offsBetween;
        EXPECT_EQ(0u, offsBetween) << k;
    }
}

// --- step durations ---

TEST_F(NoteSeqTest, GrooveOnAStepMovesItsStartEarlier)
{
    TestNoteSeq* s = makeNoteSeq(0.5f);
    s->setIndexedFloatParam(N::kGroove, 2, 1.0f);
    startPlaying();
    runFired(s, 6);
    ASSERT_GE(s->fired.size(), 5u);
    const auto& f = s->fired;
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3, 4}), ostrel_seq_test::seqFirst(s->steps(), 5));
    // The groove on step 2 takes 0.3 of a step from step 1 and gives it to step 2. The spans are
    // 750, 525 and 975, which add up to 2250, so step 3 is back on the grid.
    EXPECT_NEAR(750.0, double(f[1].frame - f[0].frame), 1.0);
    EXPECT_NEAR(0.7 * 750.0, double(f[2].frame - f[1].frame), 1.0);
    EXPECT_NEAR(1.3 * 750.0, double(f[3].frame - f[2].frame), 1.0);
    EXPECT_NEAR(750.0, double(f[4].frame - f[3].frame), 1.0);
}

TEST_F(NoteSeqTest, OutOfRangeStepLenAndGrooveAreTimedWithinTheirRanges)
{
    // A damaged file or a stray controller: StepLen 0 (mode 1) and -5, Groove 7 and NaN.
    TestNoteSeq* s = makeNoteSeq(0.5f);
    s->setIndexedFloatParam(N::kStepLen, 1, 0.0f);
    s->setIndexedFloatParam(N::kStepLen, 2, -5.0f);
    s->setIndexedFloatParam(N::kGroove, 4, 7.0f);
    // NaN compares false with any bound, so limiting by comparison alone may let it through. Both
    // spans around step 6 must still be plain ones.
    s->setIndexedFloatParam(N::kGroove, 6, std::nanf(""));
    startPlaying();
    runFired(s, 9);
    ASSERT_GE(s->fired.size(), 8u);
    const auto& f = s->fired;
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}), ostrel_seq_test::seqFirst(s->steps(), 8));
    // StepLen below 1 counts as 1; Groove 7 as 1; NaN as 0.
    const double expected[] = {750, 750, 750, 0.7 * 750, 1.3 * 750, 750, 750};
    // The groove belongs to step 4 but shows in the span before it: index 3 is 525 frames and
    // index 4 is 975, together two plain steps.
    for (uint32_t k = 0; k < 7; ++k)
        EXPECT_NEAR(expected[k], double(f[k + 1].frame - f[k].frame), 1.0) << k;
}

// In this mode StepLen is an index and not a length: 7 selects 0.375 of a step (281.25 frames), 8
// a third (250 frames) and 16 four steps (3000 frames). Six fired steps are needed to measure five
// spans.
TEST_F(NoteSeqTest, StepLengthMode0ReadsTheMultiplesTable)
{
    TestNoteSeq* s = makeNoteSeq(0.5f);
    s->setIntParam(N::kStepLengthMode, 0);
    const float values[] = {12.0f, 7.0f, 8.0f, 16.0f, 0.0f};
    for (uint32_t i = 0; i < 5; ++i)
        s->setIndexedFloatParam(N::kStepLen, i, values[i]);
    startPlaying();
    runFired(s, 6);
    ASSERT_GE(s->fired.size(), 6u);
    const double multiples[] = {1.0, 0.375, 1.0 / 3.0, 4.0, 1.0};
    for (uint32_t k = 0; k < 5; ++k)
        EXPECT_NEAR(750.0 * multiples[k], double(s->fired[k + 1].frame - s->fired[k].frame), 1.0) << k;
}

// --- repeats, jumps, divisions, probability ---

TEST_F(NoteSeqTest, StepRepeatPlaysAStepThreeTimesThenMovesOn)
{
    TestNoteSeq* s = makeNoteSeq(0.5f);
    // The value counts all plays of the step, the first included, so 3 means two extra ones.
    s->setIndexedFloatParam(N::kStepRepeat, 1, 3.0f);
    startPlaying();
    runFired(s, 7);
    EXPECT_EQ((std::vector<int32_t>{0, 1, 1, 1, 2, 3, 4}), ostrel_seq_test::seqFirst(s->steps(), 7));
    // Each play is a step of its own, with its own note.
    const auto ons = s->noteOns();
    ASSERT_GE(ons.size(), 6u);
    for (uint32_t k = 1; k < 6; ++k)
        EXPECT_NEAR(750.0 * k, double(ons[k].first - ons[0].first), 1.0) << k;
}

TEST_F(NoteSeqTest, RandomJumpMakesTheStepAfterItRandom)
{
    TestNoteSeq* s = makeNoteSeq(0.5f);
    s->setIndexedFloatParam(N::kRandomJump, 3, 1.0f);
    startPlaying();
    runFired(s, 200);
    const auto steps = s->steps();
    std::set<int32_t> afterThree;
    uint32_t threes = 0;
    // Stops one short of the end because each step is judged by its successor. The step landed on
    // after a jump must itself be followed by the next in order, so a jump moves the position for
    // good and is not a single detour.
    for (size_t k = 0; k + 1 < steps.size(); ++k) {
        if (steps[k] == 3) {
            ++threes;
            afterThree.insert(steps[k + 1]);
        } else {
            EXPECT_EQ((steps[k] + 1) % 16, steps[k + 1]) << k;
        }
    }
    // The longest way back to step 3 starts at step 4 and takes 16 steps, so 200 steps hold at
    // least twelve visits. The bound is well below that.
    EXPECT_GE(threes, 5u);
    EXPECT_GE(afterThree.size(), 3u);
}

TEST_F(NoteSeqTest, DivideSplitsAStepIntoEvenGates)
{
    TestNoteSeq* s = makeNoteSeq(0.5f);
    for (uint32_t i = 0; i < 16; ++i)
        s->setIndexedFloatParam(N::kDivide, i, 4.0f);
    startPlaying();
    runFired(s, 3);
    const auto ons = s->noteOns();
    const auto lengths = s->noteLengths();
    ASSERT_GE(ons.size(), 8u);
    ASSERT_GE(s->fired.size(), 2u);
    // Within each step: four gates a quarter step apart, each an eighth of the step long.
    for (uint32_t k = 0; k < 8; ++k) {
        // k / 4 is the step and k % 4 the gate within it. For k = 6 that is the third gate of step
        // 1: 375 frames after the step fired, playing note 61.
        EXPECT_NEAR(187.5 * (k % 4), double(ons[k].first - s->fired[k / 4].frame), 1.0) << k;
        // Half of a 187.5 frame division. The gate length thus applies to each division and not to
        // the whole step.
        EXPECT_NEAR(93.75, double(lengths[k]), 1.5) << k;
        EXPECT_EQ(float(60 + k / 4), ons[k].second) << k;
    }
}

TEST_F(NoteSeqTest, ProbabilityDrawsFromTheModulesSeededGenerator)
{
    TestNoteSeq* a = makeNoteSeq(0.5f, "a");
    TestNoteSeq* b = makeNoteSeq(0.5f, "b");
    TestNoteSeq* never = makeNoteSeq(0.5f, "never");
    for (uint32_t i = 0; i < 16; ++i)
        for (TestNoteSeq* s : {a, b})
            s->setIndexedFloatParam(N::kProbability, i, 0.5f);
    for (uint32_t i = 0; i < 16; ++i)
        never->setIndexedFloatParam(N::kProbability, i, 0.0f);
    startPlaying();
    runFired(a, 64);
    ASSERT_GE(a->fired.size(), 64u);
    // Both modules have the same seed: the same steps sound.
    EXPECT_EQ(a->noteOns(), b->noteOns());
    // At probability 0.5 about 32 of 64 steps should sound. The bounds only rule out a draw that
    // is ignored or nearly constant.
    const size_t sounding = a->noteOns().size();
    EXPECT_GT(sounding, 16u);
    EXPECT_LT(sounding, 48u);
    EXPECT_TRUE(never->sent.empty());
}

TEST_F(NoteSeqTest, HardSyncRestartsAtEveryFourthBeatButNotAtBeatZero)
{
    TestNoteSeq* s = makeNoteSeq(0.5f);
    // Six steps: 1.5 beats, so beat 4 falls in the middle of a pass.
    s->setIntParam(N::kEndStep, 5);
    s->setIntParam(N::kHardSync, 4);
    // Beat 4 is step 16 and beat 8 step 32. Without the sync, play 16 would be step 4 (16 % 6),
    // and without the second sync play 32 would be step 4 as well, so the zeros below can only
    // come from restarts.
    startPlaying();
    runFired(s, 40);
    const auto steps = s->steps();
    ASSERT_GE(steps.size(), 40u);
    // Up to beat 4 the plain loop: 0..5, 0..5, 0..3.
    for (uint32_t k = 0; k < 16; ++k)
        EXPECT_EQ(int32_t(k % 6), steps[k]) << k;
    // Beat 4 and beat 8 start the pattern again, each once, on the grid.
    EXPECT_EQ(0, steps[16]);
    EXPECT_NEAR(750.0 * 16, double(s->fired[16].frame - s->fired[0].frame), 1.0);
    for (uint32_t k = 16; k < 32; ++k)
        EXPECT_EQ(int32_t((k - 16) % 6), steps[k]) << k;
    EXPECT_EQ(0, steps[32]) << "beat 8";
}

TEST_F(NoteSeqTest, ALocateMidStepKeepsTheNextStepOnTheGrid)
{
    TestNoteSeq* s = makeNoteSeq(0.5f);
    s->setIndexedFloatParam(N::kStepRepeat, 4, 2.0f);
    startPlaying();
    runFired(s, 3);
    // The transport jumps to beat 5.1: step 20 of the loop (step 4, which with its two plays
    // spans half a beat in the loop), 0.1 beat into it.
    clock->locateToBeat(5.1);
    // The clock and the sequencer each keep a position, so both are moved. Beat 5.1 is 1.1 beats
    // into the second pass; steps 0 to 3 take 1.0 of that, which leaves the timer at 0.1.
    s->locate(5.1);
    EXPECT_EQ(4, s->currStep());
    EXPECT_EQ(1u, s->getRetriggerPending());
    EXPECT_EQ(1, s->getRepeatsLeft());
    EXPECT_EQ(0u, s->getStepTimer()->getFired());
    EXPECT_NEAR(0.1, s->getStepTimer()->getTimerVal(), 1e-6);
    const uint64_t at = s->cycleBase;
    const size_t before = s->fired.size();
    // runFired takes the total number of fired steps, not a number of further ones, so the steps
    // from before the jump are added.
    runFired(s, before + 3);
    ASSERT_GE(s->fired.size(), before + 3);
    // The rest of step 4's span (0.4 beat), then steps 5 and 6 a step apart.
    EXPECT_EQ(5, s->fired[before].step);
    // Step 4 spans 0.5 beat, and 0.4 of it is left: 0.4 x 3000 = 1200 frames. The next entry in
    // `fired` is step 5, so the rest of step 4 passes without another start of its own.
    EXPECT_NEAR(1200.0, double(s->fired[before].frame - at), 1.0);
    EXPECT_EQ(6, s->fired[before + 1].step);
    EXPECT_NEAR(750.0, double(s->fired[before + 1].frame - s->fired[before].frame), 1.0);
}

// --- ending notes ---

class NoteSeqEndingTest : public NoteSeqTest {
protected:
    // A sequencer holding a note (full gate), the frame the next render starts at.
    TestNoteSeq* holding()
    {
        // With a shorter gate the note could already be over when runFired returns; a full gate
        // keeps one sounding at whatever frame the render stops.
        TestNoteSeq* s = makeNoteSeq(1.0f);
        startPlaying();
        runFired(s, 2);
        // EXPECT and not ASSERT, because a fatal gtest assertion returns without a value and does
        // not compile in a function that returns one.
        EXPECT_EQ(1u, s->getSoundingNotes()->size());
        return s;
    }
    // Note-offs of `s` at frame `frame`.
    static uint32_t offsAt(const TestNoteSeq* s, uint64_t frame)
    {
        uint32_t n = 0;
        for (const NoteOut& e : s->sent)
            if (std::get<1>(e) == MidiEvent::kNoteOff && std::get<0>(e) == frame)
                ++n;
        return n;
    }
};

TEST_F(NoteSeqEndingTest, StopResetMainMuteAndTrackEnableEndTheNoteAtFrameZeroOfTheNextRender)
{
    const struct {
        const char* what;
        void (*act)(NoteSequencer*);
    } cases[] = {
        {"clock stop", [](NoteSequencer* s) { nseqSend(s, N::kClockStopEvent); }},
        {"clock reset", [](NoteSequencer* s) { nseqSend(s, N::kClockResetEvent); }},
        {"main mute", [](NoteSequencer* s) { s->setIntParam(N::kMainMute, 1); }},
        {"track enabled", [](NoteSequencer* s) { s->setTrackEnabled(1); }},
        {"stop sounding notes", [](NoteSequencer* s) { s->stopSoundingNotes(); }},
    };
    std::vector<TestNoteSeq*> seqs;
    // One sequencer for each case, all on one clock, so that every action meets a held note at the
    // same moment and one render checks them all.
    for (size_t i = 0; i < std::size(cases); ++i)
        seqs.push_back(makeNoteSeq(1.0f));
    startPlaying();
    runFired(seqs[0], 2);
    for (size_t i = 0; i < seqs.size(); ++i) {
        ASSERT_EQ(1u, seqs[i]->getSoundingNotes()->size()) << cases[i].what;
        cases[i].act(seqs[i]);
        // The action itself sends nothing. It only marks the flush, and the next render carries it
        // out and clears the mark.
        EXPECT_EQ(1u, seqs[i]->getFlushPending()) << cases[i].what;
    }
    // Read before cycleAll, which moves cycleBase on to the following render.
    const uint64_t next = seqs[0]->cycleBase;
    std::vector<size_t> before;
    for (TestNoteSeq* s : seqs)
        before.push_back(s->sent.size());
    cycleAll();
    for (size_t i = 0; i < seqs.size(); ++i) {
        TestNoteSeq* s = seqs[i];
        EXPECT_EQ(1u, offsAt(s, next)) << cases[i].what;
        ASSERT_LT(before[i], s->sent.size()) << cases[i].what;
        // The note-off must also be the first new event, ahead of any note-on that the same render
        // may add.
        EXPECT_EQ(MidiEvent::kNoteOff, std::get<1>(s->sent[before[i]])) << cases[i].what;
        EXPECT_EQ(0u, s->getFlushPending()) << cases[i].what;
    }
}

TEST_F(NoteSeqEndingTest, ADeletedSequencerEndsItsNotesAtOnce)
{
    TestNoteSeq* s = holding();
    const float note = s->noteOns().back().second;
    MediaBuffer* out = s->out(ctx);
    ASSERT_EQ(nullptr, out->getFirstEvent(0));
    // A deleted sequencer gets no further render to flush in, so the note-off has to be in the
    // output buffer as soon as this call returns.
    s->willBeDeleted();
    MidiEvent* off = out->getFirstEvent(0);
    ASSERT_NE(nullptr, off);
    EXPECT_EQ(MidiEvent::kNoteOff, off->getType());
    EXPECT_EQ(note, off->getData1());
    EXPECT_EQ(nullptr, off->getNext());
    EXPECT_EQ(0u, s->getSoundingNotes()->size());
    // The event was written outside a render, so the test releases it itself.
    out->releaseMidiEvents();
}

TEST_F(NoteSeqEndingTest, PanicSendsAllNotesOffOnSixteenChannels)
{
    TestNoteSeq* s = holding();
    nseqSend(s, N::kPanicEvent);
    const uint64_t next = s->cycleBase;
    cycleAll();
    std::vector<uint32_t> channels;
    for (const NoteOut& e : s->sent)
        if (std::get<0>(e) == next && std::get<1>(e) == MidiEvent::kControlChange) {
            // Controller 123 with value 0 is MIDI's All Notes Off.
            EXPECT_EQ(123.0f, std::get<3>(e));
            EXPECT_EQ(0.0f, std::get<4>(e));
            channels.push_back(std::get<2>(e));
        }
    ASSERT_EQ(16u, channels.size());
    for (uint32_t c = 0; c < 16; ++c)
        EXPECT_EQ(c, channels[c]);
    EXPECT_EQ(0u, s->getPanicPending());
    // Once only.
    const size_t after = s->sent.size();
    cycleAll();
    for (size_t i = after; i < s->sent.size(); ++i)
        EXPECT_NE(MidiEvent::kControlChange, std::get<1>(s->sent[i]));
}

TEST_F(NoteSeqEndingTest, MidiGatedPlayModeStopsAndReleasesWithTheLastHeldNote)
{
    TestNoteSeq* s = makeNoteSeq(1.0f);
    s->setIntParam(N::kPlayMode, 8);
    MediaBuffer* in = midiInput(s);
    startPlaying();
    cycles(4);
    EXPECT_TRUE(s->sent.empty());
    EXPECT_EQ(0, s->getIntParam(N::kPlayStop));
    // Two keys down: the sequence plays.
    in->addMidiEvent(3, MidiEvent::createNoteOn(mm, 0, 48.0f, 0.8f));
    in->addMidiEvent(3, MidiEvent::createNoteOn(mm, 0, 50.0f, 0.8f));
    cycleAll();
    // Released after each render, so that the next one does not take the same key events again.
    in->releaseMidiEvents();
    EXPECT_EQ(1, s->getIntParam(N::kPlayStop));
    runFired(s, 3);
    EXPECT_EQ(1u, s->getSoundingNotes()->size());
    // One key up: it plays on.
    in->addMidiEvent(0, MidiEvent::createNoteOff(mm, 0, 48.0f, 0.0f));
    cycleAll();
    in->releaseMidiEvents();
    EXPECT_EQ(1, s->getIntParam(N::kPlayStop));
    // What counts is the number of keys still held, not the latest event: one release of two
    // leaves the sequence running.
    EXPECT_EQ(1u, s->getMidiInNotes()->getNumNotes());
    // The last key up: stopped, and the note ends in that frame (the gate falls) or at the
    // latest at the next render's frame 0 (the flush).
    in->addMidiEvent(5, MidiEvent::createNoteOff(mm, 0, 50.0f, 0.0f));
    const uint64_t keyUp = s->cycleBase + 5;
    const size_t before = s->sent.size();
    cycleAll();
    in->releaseMidiEvents();
    EXPECT_EQ(0, s->getIntParam(N::kPlayStop));
    const uint64_t next = s->cycleBase;
    cycleAll();
    uint32_t offs = 0;
    for (size_t i = before; i < s->sent.size(); ++i) {
        // Nothing but the one note-off may follow the key up, so a step that still started a note
        // in that render would fail here.
        EXPECT_EQ(MidiEvent::kNoteOff, std::get<1>(s->sent[i]));
        EXPECT_GE(std::get<0>(s->sent[i]), keyUp);
        EXPECT_LE(std::get<0>(s->sent[i]), next);
        ++offs;
    }
    EXPECT_EQ(1u, offs);
    EXPECT_EQ(0u, s->getSoundingNotes()->size());
    const size_t sent = s->sent.size();
    cycles(20);
    EXPECT_EQ(sent, s->sent.size());
}

TEST_F(NoteSeqEndingTest, MidiTriggerPlayStartsOnceAndToggleFlipsOnEveryKey)
{
    TestNoteSeq* play = makeNoteSeq(0.5f, "play");
    TestNoteSeq* toggle = makeNoteSeq(0.5f, "toggle");
    play->setIntParam(N::kPlayMode, 7);
    toggle->setIntParam(N::kPlayMode, 9);
    MediaBuffer* inPlay = midiInput(play);
    MediaBuffer* inToggle = midiInput(toggle);
    startPlaying();
    cycles(2);
    auto key = [&](bool down) {
        // Each buffer gets an event of its own, since events are chained through their own next
        // link and one cannot sit in two lists.
        for (MediaBuffer* in : {inPlay, inToggle})
            in->addMidiEvent(2, down ? MidiEvent::createNoteOn(mm, 0, 60.0f, 0.5f)
                                     : MidiEvent::createNoteOff(mm, 0, 60.0f, 0.0f));
        cycleAll();
        inPlay->releaseMidiEvents();
        inToggle->releaseMidiEvents();
    };
    // Each pair is play, then toggle, after one key event. Only key downs flip the toggle, so it
    // reads 1, 1, 0, 0, 1, while play stays at 1 from the first key on.
    const int32_t expected[][2] = {{1, 1}, {1, 1}, {1, 0}, {1, 0}, {1, 1}};
    const bool down[] = {true, false, true, false, true};
    for (uint32_t i = 0; i < 5; ++i) {
        key(down[i]);
        EXPECT_EQ(expected[i][0], play->getIntParam(N::kPlayStop)) << i;
        EXPECT_EQ(expected[i][1], toggle->getIntParam(N::kPlayStop)) << i;
    }
    runFired(play, 4);
    EXPECT_GE(play->noteOns().size(), 3u);
}

TEST_F(NoteSeqEndingTest, ARequestedStepSoundsUntilTheNextRequest)
{
    // With gate 0 the running pattern sends no notes, so whatever appears in `sent` comes from the
    // requests.
    TestNoteSeq* s = makeNoteSeq(0.0f);
    startPlaying();
    cycles(2);
    auto request = [&](int32_t step) {
        s->handleEvent(ostrel_base::StandardCommand::create(mm, s->getEntityId(), s->getEntityId(), N::kPlayStepEvent,
                                                            nullptr, ostrel_base::Integer::create(mm, step)),
                       nullptr, nullptr);
    };
    request(5);
    EXPECT_EQ(5, s->getRequestedStep());
    uint64_t next = s->cycleBase;
    cycleAll();
    ASSERT_EQ(1u, s->sent.size());
    EXPECT_EQ(NoteOut(next, MidiEvent::kNoteOn, 0, 65.0f, 0.5f), s->sent[0]);
    request(5); // the same step again: nothing
    cycleAll();
    EXPECT_EQ(1u, s->sent.size());
    nseqSend(s, N::kEndStepPlayEvent);
    next = s->cycleBase;
    cycleAll();
    ASSERT_EQ(2u, s->sent.size());
    // The note-off repeats the note and velocity of its note-on.
    EXPECT_EQ(NoteOut(next, MidiEvent::kNoteOff, 0, 65.0f, 0.5f), s->sent[1]);
    request(5); // after 5201 the same step acts again
    EXPECT_EQ(5, s->getRequestedStep());
}

// --- humanize ---

TEST_F(NoteSeqTest, HumanizeZeroLeavesTheBankAloneAndOneStaysInRangeAndRepeats)
{
    TestNoteSeq* idle = makeNoteSeq(0.5f, "idle");
    TestNoteSeq* a = makeNoteSeq(0.5f, "a");
    TestNoteSeq* b = makeNoteSeq(0.5f, "b");
    for (TestNoteSeq* s : {a, b})
        s->setFloatParam(N::kHumanize, 1.0f);
    ASSERT_NE(nullptr, idle->getHumanizeGraph());
    ASSERT_NE(nullptr, idle->getHumanizeBuffer());
    EXPECT_EQ(ctx->getNumCtlFrames(), idle->getHumanizeBuffer()->getNumFrames());
    const float idlePhase = idle->getHumanizeLfo()->getPhase();
    startPlaying();
    std::vector<float> va, vb;
    float lo = 1.0f, hi = -1.0f;
    for (uint32_t c = 0; c < 120; ++c) {
        cycleAll();
        // The buffer is filled anew in each render, so its samples are copied out before the next
        // cycle.
        const auto* ha = static_cast<const float*>(a->getHumanizeBuffer()->getView());
        const auto* hb = static_cast<const float*>(b->getHumanizeBuffer()->getView());
        for (uint32_t i = 0; i < ctx->getNumCtlFrames(); ++i) {
            va.push_back(ha[i]);
            vb.push_back(hb[i]);
            lo = std::min(lo, ha[i]);
            hi = std::max(hi, ha[i]);
        }
    }
    // 120 cycles of 256 control frames: about ten beats, so the slow LFOs move the sum well
    // away from any one value.
    EXPECT_EQ(idlePhase, idle->getHumanizeLfo()->getPhase());
    // The phase moves only where humanize is on; the idle module's LFO has not run at all.
    EXPECT_NE(idlePhase, a->getHumanizeLfo()->getPhase());
    EXPECT_GE(lo, -1.0f);
    EXPECT_LE(hi, 1.0f);
    EXPECT_GT(hi - lo, 0.5f);
    EXPECT_EQ(va, vb);
    // The timing follows it: with the same seed the same steps at the same frames.
    EXPECT_FALSE(a->fired.empty());
    ASSERT_EQ(a->fired.size(), b->fired.size());
    for (size_t k = 0; k < a->fired.size(); ++k)
        EXPECT_EQ(a->fired[k].frame, b->fired[k].frame) << k;
    // Humanized steps leave the plain grid now and then.
    uint32_t offGrid = 0;
    // Measured from step to step and with a tolerance of one frame, so that rounding is not
    // counted as humanizing.
    for (size_t k = 1; k < a->fired.size(); ++k)
        offGrid += std::fabs(double(a->fired[k].frame - a->fired[k - 1].frame) - 750.0) > 1.0 ? 1 : 0;
    EXPECT_GT(offGrid, 0u);
}

TEST_F(NoteSeqTest, ABufferSizeChangeGivesTheHumanizeBufferTheNewSize)
{
    TestNoteSeq* s = makeNoteSeq(0.5f);
    s->setFloatParam(N::kHumanize, 1.0f);
    EXPECT_EQ(256u, s->getHumanizeBuffer()->getNumFrames());
    setFrames(512);
    // The new size reaches the buffer through this call. With one control frame for every 8 audio
    // frames, 2048 gave 256 and 512 gives 64.
    s->reinitializeBuffers(ctx);
    ASSERT_NE(nullptr, s->getHumanizeBuffer());
    EXPECT_EQ(64u, s->getHumanizeBuffer()->getNumFrames());
    startPlaying();
    // Four cycles are now only 256 control frames, about a third of a step, so this checks that
    // the first step still fires.
    cycles(4);
    EXPECT_FALSE(s->fired.empty());
}

} // namespace
} // namespace ostrel_nseq_test
