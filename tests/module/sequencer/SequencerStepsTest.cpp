// The step machine on the real master clock: directions over plain and wrapping ranges with
// skips, auto reset, the one-shot pass, every step skipped, rates, hard sync, locate, and the
// parameter reactions that keep step indexes inside the sequence.

#include "module/sequencer/SeqFixture.h"

#include "base/BaseFixture.h"
#include "base/BinaryObjectInputStream.h"
#include "base/BinaryObjectOutputStream.h"
#include "event/ParamChangeCommand.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/Preset.h"

#include <functional>

#include <cmath>
#include <limits>

namespace ostrel_seq_test {
namespace {

using S = Sequencer;

// 1/16 beat per step: a few steps per 2048-frame cycle.
void seqStepsFast(ostrel_model::StandardModule* m) { m->setIntParam(S::kClockDiv, 3); }

// One row of the direction table. The skips are step indexes, and the length of expected also
// decides how many steps the test waits for.
struct SeqDirCase {
    const char* name;
    int32_t direction, start, end;
    std::vector<int32_t> skips;
    std::vector<int32_t> expected;
};

// The sequencers are all made and set up first and then play together on one clock. Each is
// checked against the first steps of its own row, so the rows don't depend on how many steps fall
// in one cycle.
TEST_F(SeqTest, EachDirectionWalksPlainAndWrappingRangesAroundSkips)
{
    const SeqDirCase cases[] = {
        {"forward with skips", 0, 0, 15, {3, 4}, {0, 1, 2, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 5}},
        {"forward wrapping", 0, 12, 3, {}, {12, 13, 14, 15, 0, 1, 2, 3, 12, 13}},
        {"forward wrapping, 0 skipped", 0, 12, 3, {0}, {12, 13, 14, 15, 1, 2, 3, 12}},
        {"backward", 1, 0, 15, {14}, {15, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 13}},
        {"backward wrapping", 1, 12, 3, {}, {3, 2, 1, 0, 15, 14, 13, 12, 3, 2}},
        {"ping-pong", 2, 0, 3, {}, {0, 1, 2, 3, 2, 1, 0, 1, 2, 3, 2}},
        {"ping-pong, ends twice", 3, 0, 3, {}, {0, 1, 2, 3, 3, 2, 1, 0, 0, 1, 2}},
        {"ping-pong wrapping", 2, 14, 1, {}, {14, 15, 0, 1, 0, 15, 14, 15}},
    };
    for (const SeqDirCase& c : cases) {
        SCOPED_TRACE(c.name);
        StepRecorder* r = makeRecorder(c.name);
        seqStepsFast(r);
        set(r, S::kDirection, c.direction);
        set(r, S::kStartStep, c.start);
        set(r, S::kEndStep, c.end);
        // The skips go in after the range is set, because a skip on a range end is refused. In the
        // row that skips 0 in the range 12 to 3, step 0 would still be the start step if this came
        // earlier, and the skip would be lost.
        for (int32_t s : c.skips)
            r->setIndexedIntParam(S::kStepSkipValue, uint32_t(s), 1);
        // The reset comes after direction, range and skips, so the first step is chosen from all
        // of them: 15 for the plain backward row, 3 for the backward wrapping one.
        r->seqReset();
    }
    startPlaying();
    for (const SeqDirCase& c : cases) {
        // The row's position in the array picks its module, so c has to stay a reference into
        // cases and the recorders have to be made in row order.
        auto* r = static_cast<StepRecorder*>(modules[size_t(&c - cases)]);
        runSteps(r, c.expected.size());
        std::vector<int32_t> got = r->steps();
        // Cuts off the steps played beyond the row's length. If too few were played, this pads
        // with 0; no row ends in 0, so a short run still fails the comparison.
        got.resize(c.expected.size());
        EXPECT_EQ(c.expected, got) << c.name;
    }
}

TEST_F(SeqTest, RandomDirectionStaysInTheRangeAndOffSkippedSteps)
{
    // The range 13 to 2 wraps and holds six steps. With 15 skipped, five can be drawn, so an even
    // draw over 300 steps gives each about 60, and the lower bound of 20 leaves wide room for
    // chance.
    StepRecorder* r = makeRecorder();
    seqStepsFast(r);
    set(r, S::kDirection, 4);
    set(r, S::kStartStep, 13);
    set(r, S::kEndStep, 2);
    // Step 15 can be skipped only once the end has moved away from it to 2, since the end of the
    // range can't be skipped.
    r->setIndexedIntParam(S::kStepSkipValue, 15, 1);
    r->seqReset();
    startPlaying();
    runSteps(r, 300);
    std::vector<int> seen(16, 0);
    for (int32_t s : r->steps()) {
        // This has to come before the count below: a step outside 0 to 15 ends the test here
        // instead of indexing past the sixteen counters.
        ASSERT_TRUE((s >= 13 && s <= 14) || (s >= 0 && s <= 2)) << s;
        ++seen[size_t(s)];
    }
    for (int32_t s : {13, 14, 0, 1, 2})
        EXPECT_GT(seen[size_t(s)], 20) << s;
}

TEST_F(SeqTest, AutoResetStartsAgainAfterItsStepCountBothWays)
{
    // The range stays at 0 to 15, so the restart after five steps comes from the step count and
    // not from reaching an end: forward plays 0 to 4, backward 15 down to 11.
    StepRecorder* fwd = makeRecorder("fwd");
    StepRecorder* back = makeRecorder("back");
    for (StepRecorder* r : {fwd, back}) {
        seqStepsFast(r);
        set(r, S::kAutoResetSteps, 5);
    }
    set(back, S::kDirection, 1);
    // Only the direction of this one changed, so it is reset to begin at the end step, 15, rather
    // than at 0.
    back->seqReset();
    startPlaying();
    runSteps(fwd, 12);
    runSteps(back, 12);
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1}),
              seqFirst(fwd->steps(), 12));
    EXPECT_EQ((std::vector<int32_t>{15, 14, 13, 12, 11, 15, 14, 13, 12, 11, 15, 14}),
              seqFirst(back->steps(), 12));
}

TEST_F(SeqTest, LoopModeZeroStopsAfterTheLastStepOfOnePass)
{
    StepRecorder* r = makeRecorder();
    seqStepsFast(r);
    set(r, S::kLoopMode, 0);
    startPlaying();
    // Asks for 17 steps although one pass has 16. A step played after the last one would then be
    // recorded and break the exact comparison below.
    runSteps(r, 17, 60);
    std::vector<int32_t> expected;
    for (int32_t s = 0; s < 16; ++s)
        expected.push_back(s);
    EXPECT_EQ(expected, r->steps());
    EXPECT_EQ(0, r->getIntParam(S::kPlayStop));
    EXPECT_EQ(0u, r->getPlaying());
    EXPECT_EQ(std::vector<uint32_t>{1}, r->stops);
    // The master clock runs on: only this sequencer stopped.
    EXPECT_EQ(1u, clock->isRunning());
}

TEST_F(SeqTest, EveryStepSkippedGivesTheStartStepAndLogsTheError)
{
    ostrel_test::LogCapture logs;
    StepRecorder* r = makeRecorder();
    set(r, S::kStartStep, 2);
    set(r, S::kEndStep, 9);
    // Written past the hook that unskips the range's ends: a file can hold such a pattern.
    for (uint32_t s = 0; s < 16; ++s)
        r->setParamById(S::kStepSkipValue, s, ParamValue::fromInt(1), 0, 0, 0);
    // Throws away whatever the setup logged, so that the count below covers just the one call that
    // follows.
    logs.take();
    // With no step left to go to, the walk from 5 gives the start step, 2. The backward walk and
    // the random draw fall back to the same step, so a caller gets a valid index in each case.
    EXPECT_EQ(2, r->seqBasicNextStep(false, 5));
    EXPECT_EQ(1u, ostrel_test::occurrences(logs.take(), "ERROR in seqBasicNextStep"));
    EXPECT_EQ(2, r->seqBasicNextStep(true, 5));
    set(r, S::kDirection, 4);
    EXPECT_EQ(2, r->randomNextStep());
    // Skipped steps add nothing to the loop length, so it is zero here, and code that divides by
    // it has to allow for that.
    EXPECT_EQ(0.0, r->getLoopLengthBeats());
}

TEST_F(SeqTest, StepsOutsideTheRangeMoveByTheSameArithmetic)
{
    StepRecorder* r = makeRecorder();
    set(r, S::kStartStep, 2);
    set(r, S::kEndStep, 5);
    // In the plain range 2 to 5, going forward from 9 is already past the end and gives the start.
    // Going backward just steps down to 8, which is still outside the range.
    EXPECT_EQ(2, r->seqBasicNextStep(false, 9));
    EXPECT_EQ(8, r->seqBasicNextStep(true, 9));
    set(r, S::kStartStep, 12);
    set(r, S::kEndStep, 3);
    // In the range 12 to 3, steps 4 to 11 are the gap. From 7, inside the gap, forward gives the
    // start, 12, and backward gives the end, 3. Steps 15 and 0 are neighbours in both directions.
    const struct {
        bool back;
        int32_t from, to;
    } cases[] = {{false, 15, 0}, {false, 3, 12}, {true, 12, 3}, {true, 0, 15}, {false, 7, 12}, {true, 7, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(c.to, r->seqBasicNextStep(c.back, c.from)) << c.from << (c.back ? " back" : " fwd");
}

// --- the successor table ---

// Every step of the sequence (and one past each end) both ways, from the table and read afresh.
void expectCachedWalkMatches(Sequencer* s, const char* when)
{
    const int32_t size = s->seqSize();
    // The indexes -1 and size lie outside the sequence, and the table has to answer for them as
    // the fresh walk does. A failed assertion here leaves only this helper; the calling test goes
    // on.
    for (int32_t step = -1; step <= size; ++step)
        for (bool back : {false, true})
            ASSERT_EQ(s->seqBasicNextStepUncached(back, step), s->seqBasicNextStep(back, step))
                << when << ": from " << step << (back ? " back" : " fwd");
}

// Fills the table: every successor asked once.
void walkAll(Sequencer* s)
{
    // The results are dropped on purpose. The calls are made so that a later change meets a table
    // that already holds answers, since an empty table could not show a stale one.
    for (int32_t step = 0; step < s->seqSize(); ++step)
        for (bool back : {false, true})
            s->seqBasicNextStep(back, step);
}

// A preset read back from the stream form of `from`.
ostrel_model::Preset* presetReadBack(MemoryManager* mm, ostrel_model::Preset* from)
{
    auto* out = ostrel_base::BinaryObjectOutputStream::create(mm, 1 << 20);
    out->writeObject(from);
    // Copies only the part of the buffer that was written, up to the stream's index.
    std::vector<uint8_t> bytes(out->getBuffer(), out->getBuffer() + out->getIndex());
    auto* in = ostrel_base::BinaryObjectInputStream::create(mm, bytes.data(), uint32_t(bytes.size()), 0);
    ostrel_model::Preset* back = nullptr;
    // Reads until the stream gives null and keeps the last preset found, passing over objects of
    // other classes. Without a preset the result is null, which the caller asserts against.
    while (Object* o = in->readObject())
        if (auto* p = dynamic_cast<ostrel_model::Preset*>(o))
            back = p;
    if (back)
        back->fileWasLoaded(from->getModuleMeta());
    return back;
}

// Each row changes the sequence through a different write path after the table has been filled. A
// path that leaves old successors behind shows up as a difference between the cached walk and the
// one read afresh.
TEST_F(SeqTest, TheSuccessorTableFollowsEveryKindOfWrite)
{
    using ostrel_event::ParamChangeCommand;
    auto skip = [](Sequencer* s, uint32_t step, int32_t v) { s->setIndexedIntParam(S::kStepSkipValue, step, v); };
    auto command = [this](Sequencer* s, uint32_t id, uint32_t index, int32_t v, int32_t prev) {
        ParamChangeCommand* c = ParamChangeCommand::create(mm, s->getEntityId(), s->getEntityId(), id, index,
                                                           ParamValue::fromInt(v), 0);
        // The undo row later asks this command for its undo, which needs the value from before the
        // change.
        c->setPrevValue(ParamValue::fromInt(prev));
        return c;
    };
    const struct {
        const char* name;
        std::function<void(Sequencer*)> change;
    } cases[] = {
        {"a step skipped", [&](Sequencer* s) { skip(s, 6, 1); }},
        {"a step unskipped", [&](Sequencer* s) { skip(s, 3, 0); }},
        {"a skip stored by offset",
         [](Sequencer* s) { s->setIndexedIntParamByOffset(S::commonParamPosition(S::kStepSkipValue), 8, 1); }},
        {"the start moved", [](Sequencer* s) { s->setIntParam(S::kStartStep, 5); }},
        {"the range made to wrap",
         [](Sequencer* s) {
             // Start 20 is valid because the sequence has 32 steps. The range is 20 to 31 until
             // the next line moves the end to 2, and then it runs 20 to 31 and on through 0 to 2.
             s->setIntParam(S::kStartStep, 20);
             s->setIntParam(S::kEndStep, 2);
         }},
        {"the end stored by offset",
         [](Sequencer* s) { s->setIntParamByOffset(S::commonParamPosition(S::kEndStep), 9); }},
        {"the size grown", [](Sequencer* s) { s->setIntParam(S::kSeqSize, 64); }},
        {"the size shrunk", [](Sequencer* s) { s->setIntParam(S::kSeqSize, 16); }},
        {"another row written", [](Sequencer* s) { s->setIntParam(S::kDirection, 1); }},
        {"another preset selected", [](Sequencer* s) { s->selectPreset(1); }},
        {"a skip undone",
         [&](Sequencer* s) {
             // Step 10 is not skipped in the setup, hence the previous value 0. The table is
             // checked and filled again between the command and its undo, so the undo too has
             // stale answers to clear.
             ParamChangeCommand* c = command(s, S::kStepSkipValue, 10, 1, 0);
             s->handleEvent(c, nullptr, nullptr);
             expectCachedWalkMatches(s, "before the undo");
             walkAll(s);
             s->handleEvent(c->getUndoCommand(), nullptr, nullptr);
         }},
        {"the snapshot restored",
         [&](Sequencer* s) {
             // The snapshot is taken before the changes, and the table is then filled from the
             // changed values. Restoring puts the values back underneath it, so the table has to
             // be dropped at that point as well.
             s->getCurrPreset()->snapshotValues();
             skip(s, 12, 1);
             s->setIntParam(S::kStartStep, 4);
             walkAll(s);
             s->getCurrPreset()->restoreSnapshot();
         }},
        {"a preset read from a stream copied in",
         [&](Sequencer* s) {
             // Preset 1 has other skips than the current one, so copying its reread form in really
             // changes successors.
             ostrel_model::Preset* other = presetReadBack(mm, s->getPreset(1));
             ASSERT_NE(nullptr, other);
             s->getCurrPreset()->copyFrom(other);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh sequencer for each row, so that no row sees the writes of another.
        GateSeq* g = makeGateSeq(c.name);
        // The size has to grow before the end moves: in a 16-step sequence an end of 31 would be
        // brought back to 15.
        g->setIntParam(S::kSeqSize, 32);
        g->setIntParam(S::kEndStep, 31);
        for (uint32_t s : {1u, 3u, 4u, 5u, 17u, 30u})
            skip(g, s, 1);
        // Preset 1 walks other steps.
        g->ensurePresetCount(2);
        // These go straight into preset 1 while the first preset stays current. Step 2 is played
        // in the first preset and skipped here, so selecting preset 1 has to change the successor
        // of step 1.
        for (uint32_t s : {2u, 7u, 9u})
            g->setIndexedParamByIdForPreset(S::kStepSkipValue, s, 1, ParamValue::fromInt(1));
        walkAll(g);
        expectCachedWalkMatches(g, "before");
        c.change(g);
        expectCachedWalkMatches(g, "after");
        // Asks for every successor once more, so the last comparison covers the answers stored
        // after the change.
        walkAll(g);
        expectCachedWalkMatches(g, "walked again");
    }
}

// --- rates ---

TEST_F(SeqTest, BeatsPerStepFollowTheRateModes)
{
    StepRecorder* r = makeRecorder();
    // Mode 0 reads the clock division table, with 1 beat for an index outside it. Mode 1 is
    // numerator over denominator: 3 / 2 gives 1.5. Mode 2 is a percentage of a beat, held at 0.01
    // or more, so 0.1 percent gives 0.01. In mode 3, speed 16 gives 4 / 16 = 0.25. A zero
    // denominator and the unknown mode 7 both give a quarter beat.
    const struct {
        int32_t mode, clockDiv, nmr, dnr;
        float percent, speed, expected;
    } cases[] = {
        {0, 18, 1, 1, 25, 4, 16.0f},          {0, 0, 1, 1, 25, 4, 0.015625f},     {0, 5, 1, 1, 25, 4, 1.0f / 6.0f},
        {0, 19, 1, 1, 25, 4, 1.0f},           {0, -1, 1, 1, 25, 4, 1.0f},         {1, 6, 3, 2, 25, 4, 1.5f},
        {2, 6, 1, 1, 0.1f, 4, 0.01f},         {2, 6, 1, 1, 50, 4, 0.5f},          {3, 6, 1, 1, 25, 16, 0.25f},
        {7, 6, 1, 1, 25, 4, 0.25f},           {1, 6, 1, 0, 25, 4, 0.25f},         {2, 6, 1, 1, 0.0f, 4, 0.01f},
        {1, 6, 1, 16, 25, 4, 0.0625f},        {3, 6, 1, 1, 25, 400, 0.01f},
    };
    for (const auto& c : cases) {
        set(r, S::kRateMode, c.mode);
        set(r, S::kClockDiv, c.clockDiv);
        set(r, S::kRateNmr, c.nmr);
        set(r, S::kRateDnr, c.dnr);
        setF(r, S::kClockDivPercent, c.percent);
        setF(r, S::kSpeed, c.speed);
        // Writing the rate parameters marks the rate as changed; updateBeatsPerStep then works out
        // the new step length and clears the mark.
        EXPECT_EQ(1u, r->getRateChanged());
        r->updateBeatsPerStep();
        EXPECT_EQ(0u, r->getRateChanged());
        EXPECT_FLOAT_EQ(c.expected, r->getFloatParam(S::kBeatsPerStep)) << c.mode << " " << c.clockDiv;
    }
    // Never below a thousandth of a beat.
    set(r, S::kRateMode, 1);
    set(r, S::kRateNmr, 0);
    r->updateBeatsPerStep();
    EXPECT_FLOAT_EQ(0.001f, r->getFloatParam(S::kBeatsPerStep));
}

TEST_F(SeqTest, ClockDivTableIsStoredAsFloats)
{
    // Compared exactly and not within a tolerance, so the thirds and sixths have to be the nearest
    // single-precision values, such as 0.16666667f for 1/6.
    const float expected[] = {0.015625f,   0.020833334f, 0.03125f, 0.0625f, 0.125f, 0.16666667f, 0.25f,
                              0.33333334f, 0.375f,       0.5f,     0.6666667f, 0.75f, 1.0f,     1.3333334f,
                              1.5f,        2.0f,         4.0f,     8.0f,       16.0f};
    for (int32_t i = 0; i < 19; ++i)
        EXPECT_EQ(expected[i], S::beatsPerStepForClockDiv(i)) << i;
    // The table has 19 entries, 0 to 18. Index 19 is the first one past it and gives one beat, as
    // any large index should.
    EXPECT_EQ(1.0f, S::beatsPerStepForClockDiv(19));
    EXPECT_EQ(1.0f, S::beatsPerStepForClockDiv(1000));
}

TEST_F(SeqTest, HardSyncResetsOnWholeMultiplesButNotAtBeatZero)
{
    StepRecorder* r = makeRecorder();
    set(r, S::kClockDiv, 9); // half a beat: the range alone would loop every 8 beats
    set(r, S::kHardSync, 4);
    startPlaying();
    // Counted from here so that resets made during setup or start don't matter. The three expected
    // below are those at beats 4, 8 and 12, with none at beat 0.
    const int before = r->resets;
    while (clock->getCurrentBeat() < 13.0)
        cycleAll();
    // Step 0 plays at 0, 4, 8 and 12 beats: the reset cuts the eight-beat pass in half.
    std::vector<double> zeros;
    // The small amount added before rounding down keeps a step that fires a hair before its beat,
    // say at 3.9999999, from being counted as beat 3.
    for (const FiredStep& f : r->fired)
        if (f.step == 0)
            zeros.push_back(std::floor(f.beat + 1e-6));
    EXPECT_EQ((std::vector<double>{0.0, 4.0, 8.0, 12.0}), zeros);
    EXPECT_EQ(3, r->resets - before);
    // Between resets the steps run on.
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 0}),
              seqFirst(r->steps(), 9));
}

// --- locate ---

TEST_F(SeqTest, LocateFindsTheStepAndItsOffset)
{
    StepRecorder* r = makeRecorder();
    // The step length has to be worked out before locating. It is a quarter beat here, so beat 1.0
    // is exactly the start of step 4, and that same step is also the next to play.
    r->updateBeatsPerStep();
    r->locate(1.0);
    EXPECT_EQ(4, r->getIntParam(S::kCurrStep));
    EXPECT_EQ(4, r->getNextStep());
    ASSERT_EQ(1u, r->located.size());
    EXPECT_EQ(1u, r->located[0].atStepStart);
    EXPECT_FLOAT_EQ(0.0f, r->located[0].offset);
    EXPECT_FLOAT_EQ(0.25f, r->located[0].stepLength);

    // Part-way into a step: the step after plays next.
    r->locate(1.3);
    // Steps 0 to 4 fill 1.25 beats, so beat 1.3 lies 0.05 into step 5.
    EXPECT_EQ(5, r->getIntParam(S::kCurrStep));
    EXPECT_EQ(0u, r->located.back().atStepStart);
    EXPECT_NEAR(0.05, r->located.back().offset, 1e-6);
    EXPECT_EQ(6, r->getNextStep());

    // Positions wrap at the loop length (16 steps of a quarter beat).
    r->locate(4.5);
    // The loop is 4 beats long, so 4.5 becomes 0.5, the start of step 2.
    EXPECT_EQ(2, r->getIntParam(S::kCurrStep));

    // With hard sync the loop is its period.
    set(r, S::kHardSync, 4);
    set(r, S::kClockDiv, 9);
    r->updateBeatsPerStep();
    // Sixteen half-beat steps would last 8 beats, but hard sync makes the loop 4. Beat 9 therefore
    // becomes 1, which is the start of step 2.
    r->locate(9.0);
    EXPECT_EQ(2, r->getIntParam(S::kCurrStep));
    EXPECT_DOUBLE_EQ(4.0, r->getLoopLengthBeats());
}

TEST_F(SeqTest, LoopLengthCountsTheRangeByDirection)
{
    StepRecorder* r = makeRecorder();
    r->updateBeatsPerStep();
    set(r, S::kStartStep, 2);
    set(r, S::kEndStep, 5);
    r->setIndexedIntParam(S::kStepSkipValue, 3, 1);
    // With step 3 skipped, the range 2 to 5 plays three steps of a quarter beat, 0.75 in all.
    // Ping-pong plays 2, 4, 5, 4, which is 1.0; with the ends played twice it is 2, 4, 5, 5, 4, 2,
    // which is 1.5. Direction 5 is unknown and has no length.
    const double expected[] = {0.75, 0.75, 1.0, 1.5, 0.75, 0.0};
    for (int32_t dir = 0; dir <= 5; ++dir) {
        set(r, S::kDirection, dir);
        EXPECT_DOUBLE_EQ(expected[dir], r->getLoopLengthBeats()) << dir;
    }
    set(r, S::kDirection, 0);
    set(r, S::kStartStep, 14);
    set(r, S::kEndStep, 1);
    // The wrapping range plays 14, 15, 0 and 1, four quarter beats. Step 3 is still skipped but
    // now lies outside the range.
    EXPECT_DOUBLE_EQ(1.0, r->getLoopLengthBeats());
}

TEST_F(SeqTest, LocateWithoutALoopOrPastAZeroLengthStepEnds)
{
    StepRecorder* r = makeRecorder();
    r->updateBeatsPerStep();
    // No loop length (an unknown direction): position 0, no NaN.
    set(r, S::kDirection, 9);
    // Wrapping 3.7 by a loop length of zero would give NaN, so this case has to be caught before
    // the remainder is taken.
    r->locate(3.7);
    EXPECT_EQ(0, r->getIntParam(S::kCurrStep));
    EXPECT_FALSE(std::isnan(r->located.back().offset));
    // Every step skipped: the loop has no length either.
    set(r, S::kDirection, 0);
    for (uint32_t s = 0; s < 16; ++s)
        r->setParamById(S::kStepSkipValue, s, ParamValue::fromInt(1), 0, 0, 0);
    r->locate(2.0);
    EXPECT_FALSE(std::isnan(r->located.back().offset));
    for (uint32_t s = 0; s < 16; ++s)
        r->setParamById(S::kStepSkipValue, s, ParamValue::fromInt(0), 0, 0, 0);
    // A later step of no length (a subclass's step lengths) ends the walk there instead of
    // walking forever; hard sync keeps the loop four beats long.
    set(r, S::kHardSync, 4);
    // Step 0 takes the first quarter beat of the 1.0 asked for. Step 1 then has no length, so the
    // walk stops there with the rest of the beat unused.
    r->lengths.assign(16, 0.25);
    r->lengths[1] = 0.0;
    r->locate(1.0);
    EXPECT_EQ(1, r->getIntParam(S::kCurrStep));
    // The start step itself without length: no walk at all.
    r->lengths[0] = 0.0;
    r->locate(3.0);
    EXPECT_EQ(0, r->getIntParam(S::kCurrStep));
    EXPECT_FALSE(std::isnan(r->located.back().offset));
    // Takes the test's own step lengths away again before the last two cases.
    r->lengths.clear();
    // NaN and negative beats go to the start.
    r->locate(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(0, r->getIntParam(S::kCurrStep));
    r->locate(-3.0);
    EXPECT_EQ(0, r->getIntParam(S::kCurrStep));
    // A negative beat lands on step 0 but is not reported as being at that step's start, unlike an
    // exact hit such as beat 1.0.
    EXPECT_EQ(0u, r->located.back().atStepStart);
}

TEST_F(SeqTest, ClockLocateEventMovesTheSequencer)
{
    StepRecorder* r = makeRecorder();
    r->updateBeatsPerStep();
    auto* msg = ostrel_event::ClockMessage::create(mm, clock->getEntityId(), r->getEntityId(), S::kClockLocateEvent);
    // With steps of a quarter beat, 2.5 beats is the start of step 10.
    msg->setPosition(2.5);
    r->handleEvent(msg, nullptr, nullptr);
    EXPECT_EQ(10, r->getIntParam(S::kCurrStep));
}

// --- parameter reactions ---

TEST_F(SeqTest, StepIndexesOutsideTheSequenceAreBroughtIn)
{
    StepRecorder* r = makeRecorder();
    // A current step or an end outside 0 to 15 becomes the last step, whether too high or too low;
    // a start outside becomes 0. The size rows come last because in a 512-step sequence the
    // indexes 16 and 20 would be valid.
    const struct {
        uint32_t id;
        int32_t value, expected;
    } cases[] = {{S::kCurrStep, 16, 15}, {S::kCurrStep, -3, 15}, {S::kStartStep, 20, 0}, {S::kStartStep, -1, 0},
                 {S::kEndStep, 16, 15},  {S::kEndStep, -7, 15},  {S::kSeqSize, 9, 16},   {S::kSeqSize, 100000, 512}};
    for (const auto& c : cases) {
        set(r, c.id, c.value);
        EXPECT_EQ(c.expected, r->getIntParam(c.id)) << c.id << " " << c.value;
    }
    set(r, S::kCurrStep, 7);
    // Writing the current step also moves the next step, so playing goes on from the written one.
    EXPECT_EQ(7, r->getNextStep());
    // Cursor moves treat an index outside the sequence as the start.
    set(r, S::kSeqSize, 16);
    set(r, S::kStartStep, 2);
    // Written past the parameter's reaction so that -4 really is stored. The move then counts from
    // the start step, 2, and gives 3.
    r->setParamById(S::kCursor, 0, ParamValue::fromInt(-4), 0, 0, 0);
    r->incrementCursor();
    EXPECT_EQ(3, r->getIntParam(S::kCursor));
}

TEST_F(SeqTest, RangeEndsCannotBeSkippedAndANewStartIsUnskipped)
{
    StepRecorder* r = makeRecorder();
    set(r, S::kEndStep, 7);
    // Steps 0 and 7 are the ends of the range, so their skips don't hold, while step 4 inside the
    // range keeps its own.
    r->setIndexedIntParam(S::kStepSkipValue, 0, 1);
    r->setIndexedIntParam(S::kStepSkipValue, 7, 1);
    r->setIndexedIntParam(S::kStepSkipValue, 4, 1);
    EXPECT_EQ(0, r->getIndexedIntParam(S::kStepSkipValue, 0));
    EXPECT_EQ(0, r->getIndexedIntParam(S::kStepSkipValue, 7));
    EXPECT_EQ(1, r->getIndexedIntParam(S::kStepSkipValue, 4));
    set(r, S::kStartStep, 4);
    // Step 4 was skipped while it lay inside the range; becoming the start takes the skip off, so
    // the range keeps a first step to play.
    EXPECT_EQ(0, r->getIndexedIntParam(S::kStepSkipValue, 4));
}

TEST_F(SeqTest, CursorWalksTheWholeSequenceInAWrappingRange)
{
    StepRecorder* r = makeRecorder();
    set(r, S::kStartStep, 12);
    set(r, S::kEndStep, 3);
    // In a wrapping range the cursor ignores the range ends: from the end step, 3, it goes on to
    // 4, and it turns round only between 15 and 0.
    const struct {
        bool inc;
        int32_t from, to;
    } cases[] = {{true, 15, 0}, {true, 3, 4}, {false, 0, 15}, {false, 13, 12}};
    // Each move is a press and a release. Only the write of 1 may move the cursor; if the 0 moved
    // it too, it would end one step too far.
    for (const auto& c : cases) {
        set(r, S::kCursor, c.from);
        set(r, c.inc ? S::kIncrementCursor : S::kDecrementCursor, 1);
        set(r, c.inc ? S::kIncrementCursor : S::kDecrementCursor, 0);
        EXPECT_EQ(c.to, r->getIntParam(S::kCursor)) << c.from;
    }
    set(r, S::kStartStep, 2);
    set(r, S::kEndStep, 5);
    set(r, S::kCursor, 5);
    // In a plain range the cursor turns round at the ends, so 5 goes to 2 and back to 5.
    r->incrementCursor();
    EXPECT_EQ(2, r->getIntParam(S::kCursor));
    r->decrementCursor();
    EXPECT_EQ(5, r->getIntParam(S::kCursor));
}

TEST_F(SeqTest, InputModeSwitchesRecordingAndNormalisedRangeEndsRound)
{
    StepRecorder* r = makeRecorder();
    set(r, S::kInputMode, 2);
    EXPECT_EQ(0, r->getIntParam(S::kRecMode));
    EXPECT_EQ(1, r->getIntParam(S::kRecOn));
    set(r, S::kInputMode, 1);
    EXPECT_EQ(1, r->getIntParam(S::kRecMode));
    EXPECT_EQ(1, r->getIntParam(S::kRecOn));
    // Any value other than zero will do here; it shows that switching the input mode to 0 clears
    // the state.
    r->setInputRecState(7);
    set(r, S::kInputMode, 0);
    EXPECT_EQ(0, r->getIntParam(S::kRecOn));
    EXPECT_EQ(0u, r->getInputRecState());

    // The normalised value is scaled by the last index, 15, so 0.5 gives 7.5 and rounds up to 8,
    // and 0.2 gives 3.
    r->setParamFromNormalized(S::kEndStep, 0, 0.5f);
    EXPECT_EQ(8, r->getIntParam(S::kEndStep)); // round(15 x 0.5)
    r->setParamFromNormalized(S::kStartStep, 0, 0.2f);
    EXPECT_EQ(3, r->getIntParam(S::kStartStep));
    // The total over the whole test, matching the two normalised writes. It changes if one of the
    // plain writes above starts to reach the host.
    EXPECT_EQ(2, host.changes);
}

} // namespace
} // namespace ostrel_seq_test
