// A note sequencer's generate and evolve operations, seeded: the gate and velocity mutations,
// the cell codes through performTransformation, the codes offered to the evolve lists, and the
// Evolve X, Y and Z parameters with their arming.

#include "module/sequencer/NoteSeqFileFixture.h"

#include "base/ParamValueArray.h"
#include "base/RandomNumber.h"

#include <algorithm>
#include <cmath>

namespace ostrel_noteseq_file_test {
namespace {

using ostrel_base::ParamValueArray;
using ostrel_model::StandardModule;

// Each test gets its own sequencer whose step values equal their step numbers, so a copied step
// value names the step it came from.
class NoteSeqEvolveTest : public NoteSeqFileTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because makeNoteSeq builds from the fileMeta that it
        // creates.
        NoteSeqFileTest::SetUp();
        s = makeNoteSeq();
        for (int32_t k = 0; k < 16; ++k) {
            s->setIndexedFloatParam(Sequencer::kStepValue, uint32_t(k), float(k));
            s->setIndexedFloatParam(NoteSequencer::kGateLen, uint32_t(k), 0.5f);
            s->setIndexedFloatParam(NoteSequencer::kVelocity, uint32_t(k), 0.5f);
        }
        // One odd gate and one odd velocity break up the flat 0.5 rows. Without them a swap, or a
        // gate copied from the wrong step, would leave no trace.
        s->setIndexedFloatParam(NoteSequencer::kGateLen, 3, 0.2f);
        s->setIndexedFloatParam(NoteSequencer::kVelocity, 7, 0.8f);
    }
    // Reads the whole sequence, so the result has seqSize() entries; comparing it with a 16-value
    // list also checks that the size is still 16.
    std::vector<float> row(uint32_t id)
    {
        std::vector<float> out;
        for (int32_t k = 0; k < s->seqSize(); ++k)
            out.push_back(stepF(s, id, k));
        return out;
    }
    // Builds the argument list of a transformation. The order counts: the row codes take parameter
    // ids, the cell-length codes take lo and then hi.
    ParamValueArray* ints(std::initializer_list<int32_t> values)
    {
        ParamValueArray* a = ParamValueArray::create(mm, uint32_t(values.size()));
        for (int32_t v : values)
            a->addInt(v);
        return a;
    }
    FileNoteSeq* s = nullptr;
};

// Runs each code under 40 seeds and checks what kind of change it makes, not which step it picks,
// so the test does not depend on the generator's exact draws.
TEST_F(NoteSeqEvolveTest, GateAndVelocityMutationsTouchOnlyTheirRow)
{
    struct Case {
        uint32_t code;
        uint32_t row, other;
    };
    // The thousands digit goes with the row that may change, 2 for gates and 3 for velocities. The
    // remainder picks the check below: 2003 % 1000 = 3 expects an offset of 0.3, while 2201 gives
    // 201 and 3004 gives 4, which both reach the last branch.
    const std::vector<Case> cases = {
        {2001, NoteSequencer::kGateLen, NoteSequencer::kVelocity},
        {2002, NoteSequencer::kGateLen, NoteSequencer::kVelocity},
        {2003, NoteSequencer::kGateLen, NoteSequencer::kVelocity},
        {2201, NoteSequencer::kGateLen, NoteSequencer::kVelocity},
        {3001, NoteSequencer::kVelocity, NoteSequencer::kGateLen},
        {3002, NoteSequencer::kVelocity, NoteSequencer::kGateLen},
        {3003, NoteSequencer::kVelocity, NoteSequencer::kGateLen},
        {3004, NoteSequencer::kVelocity, NoteSequencer::kGateLen},
    };
    for (const Case& c : cases) {
        for (uint32_t seed = 1; seed <= 40; ++seed) {
            s->initRandomNumberGeneratorWithSeed(seed);
            // Taken afresh for each seed, because the rows are not restored between seeds and the
            // mutations of one code pile up.
            const std::vector<float> before = row(c.row);
            const std::vector<float> otherBefore = row(c.other);
            s->performTransformation(c.code, nullptr);
            const std::vector<float> after = row(c.row);
            EXPECT_EQ(row(c.other), otherBefore) << c.code;
            std::vector<size_t> changed;
            for (size_t k = 0; k < after.size(); ++k)
                if (after[k] != before[k])
                    changed.push_back(k);
            const uint32_t kind = c.code % 1000;
            if (kind == 1) {
                // A swap: the same values, at most two places changed.
                std::vector<float> a = before, b = after;
                std::sort(a.begin(), a.end());
                std::sort(b.begin(), b.end());
                EXPECT_EQ(a, b) << c.code;
                // Fewer than two changes are fine: swapping two steps that hold equal values, such
                // as two gates of 0.5, changes nothing.
                EXPECT_LE(changed.size(), 2u);
            } else if (kind == 2 || kind == 3) {
                const float offset = kind == 2 ? 0.1f : 0.3f;
                // This has to be an ASSERT, since the next line reads changed[0]. The absolute
                // difference there accepts a move up or down.
                ASSERT_EQ(changed.size(), 1u) << c.code << " seed " << seed;
                EXPECT_NEAR(std::fabs(after[changed[0]] - before[changed[0]]), offset, 1e-5f) << c.code;
            } else {
                // No change is allowed here, because a step that an earlier seed already raised to
                // 1.0 can be picked again. The search for a 1.0 still holds in that case.
                ASSERT_LE(changed.size(), 1u);
                EXPECT_NE(std::find(after.begin(), after.end(), 1.0f), after.end()) << c.code;
            }
        }
        // Back to the fixture's rows for the next code.
        for (int32_t k = 0; k < 16; ++k) {
            // The same values as in SetUp, including the odd gate at step 3 and the odd velocity
            // at step 7; the two places must be kept in agreement.
            s->setIndexedFloatParam(NoteSequencer::kGateLen, uint32_t(k), k == 3 ? 0.2f : 0.5f);
            s->setIndexedFloatParam(NoteSequencer::kVelocity, uint32_t(k), k == 7 ? 0.8f : 0.5f);
        }
    }
}

TEST_F(NoteSeqEvolveTest, RepeatCellTilesTheRangeAndStepFifteenGetsStepZero)
{
    s->setGenCellLength(3);
    s->performTransformation(StandardModule::kTransRepeatCell, ints({int32_t(Sequencer::kStepValue)}));
    // Step k holds k % 3, so the cell 0, 1, 2 fits five times into steps 0 to 14 and step 15 gets
    // 0.
    const std::vector<float> expected = {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0};
    EXPECT_EQ(row(Sequencer::kStepValue), expected);
    // A range that wraps at step 0 never writes past the last step.
    for (int32_t k = 0; k < 16; ++k)
        s->setIndexedFloatParam(Sequencer::kStepValue, uint32_t(k), float(k));
    // Index 16 lies one past the 16 steps in use, so the 99 there is a marker that a copy running
    // too far would overwrite.
    s->setIndexedFloatParam(Sequencer::kStepValue, 16, 99.0f);
    set(s, Sequencer::kStartStep, 12);
    set(s, Sequencer::kEndStep, 0);
    s->performTransformation(StandardModule::kTransRepeatCell, ints({int32_t(Sequencer::kStepValue)}));
    EXPECT_FLOAT_EQ(stepF(s, Sequencer::kStepValue, 16), 99.0f);
    // Step 15 was refilled with 15 above, so reading 0 proves that the second run did write up to
    // the last step.
    EXPECT_FLOAT_EQ(stepF(s, Sequencer::kStepValue, 15), 0.0f);
}

TEST_F(NoteSeqEvolveTest, CellLengthCodesDrawWithinTheRangeAndMakeOddOrEven)
{
    // A first draw of about 0.72: lo 3 + round(0.72 x 4) = 6.
    const uint32_t seed = seedWithFirstDraw(0.70f, 0.74f);
    struct Case {
        uint32_t code;
        int32_t lo, hi, end;
        uint32_t expected;
    };
    // With the draw of 6, odd gives 7 and even keeps 6. With the end at 4 the plain code stops at
    // 4, while the odd one goes to 5: the limit is applied before the parity, so the result may be
    // one more than the limit.
    const std::vector<Case> cases = {
        {StandardModule::kTransCellLength, 3, 7, 15, 6},
        {StandardModule::kTransCellLengthOdd, 3, 7, 15, 7},
        {StandardModule::kTransCellLengthEven, 3, 7, 15, 6},
        // A range of length 4 limits the 6, which is made odd: 5.
        {StandardModule::kTransCellLengthOdd, 3, 7, 4, 5},
        {StandardModule::kTransCellLength, 3, 7, 4, 4},
    };
    for (const Case& c : cases) {
        set(s, Sequencer::kEndStep, c.end);
        // Seeding again before each case makes every draw the first one of the same seed, so the
        // cases do not depend on their order.
        s->initRandomNumberGeneratorWithSeed(seed);
        s->performTransformation(c.code, ints({c.lo, c.hi}));
        EXPECT_EQ(s->getGenCellLength(), c.expected) << c.code << " " << c.lo << " " << c.hi << " " << c.end;
    }
    // Lo 3, hi 6 and a draw near the top: 6, made odd, passes hi and the length becomes lo.
    set(s, Sequencer::kEndStep, 15);
    // Any draw in this span rounds to the top: 3 + round(0.9 x 3) = 6. Odd makes it 7, which is
    // above hi, and the result falls back to 3.
    s->initRandomNumberGeneratorWithSeed(seedWithFirstDraw(0.9f, 1.0f));
    s->performTransformation(StandardModule::kTransCellLengthOdd, ints({3, 6}));
    EXPECT_EQ(s->getGenCellLength(), 3u);
}

TEST_F(NoteSeqEvolveTest, ParamCellAndRandomCellsFillTheCellThenCopyItsPieces)
{
    s->setGenCellLength(4);
    // The four steps of the cell may take new velocities, so they are not checked; steps 4 to 15
    // must still hold the values from SetUp.
    s->performTransformation(StandardModule::kTransParamCell, ints({int32_t(NoteSequencer::kVelocity)}));
    const std::vector<float> v = row(NoteSequencer::kVelocity);
    for (int32_t k = 4; k < 16; ++k)
        EXPECT_FLOAT_EQ(v[size_t(k)], k == 7 ? 0.8f : 0.5f) << k;
    // Copies of pieces of the cell, for every listed row alike.
    s->performTransformation(StandardModule::kTransRandomCells,
                             ints({int32_t(Sequencer::kStepValue), int32_t(NoteSequencer::kGateLen)}));
    const std::vector<float> values = row(Sequencer::kStepValue);
    for (int32_t k = 4; k < 15; ++k) {
        // The step value doubles as the source step's number. If step 9 now holds 3, its gate must
        // equal the gate of step 3, the 0.2 that differs from its neighbours; this shows that both
        // rows were copied from the same places.
        const float src = values[size_t(k)];
        EXPECT_LT(src, 4.0f) << k;
        EXPECT_FLOAT_EQ(stepF(s, NoteSequencer::kGateLen, k), stepF(s, NoteSequencer::kGateLen, int32_t(src))) << k;
    }
    // A range that does not run forward does nothing.
    const std::vector<float> kept = row(Sequencer::kStepValue);
    set(s, Sequencer::kStartStep, 9);
    set(s, Sequencer::kEndStep, 9);
    s->performTransformation(StandardModule::kTransRandomCells, ints({int32_t(Sequencer::kStepValue)}));
    EXPECT_EQ(row(Sequencer::kStepValue), kept);
}

TEST_F(NoteSeqEvolveTest, TheOfferedCodesAreTheSixMutations)
{
    // Room for 8 leaves space beyond the six expected codes, so an extra one would show up in the
    // comparison.
    ParamValueArray* codes = ParamValueArray::create(mm, 8);
    s->addSupportedEvoTrans(codes);
    std::vector<int32_t> got;
    for (uint32_t i = 0; i < codes->getCount(); ++i)
        got.push_back(codes->getValue(i).asInt());
    // The vectors are compared in order as well as in content. Codes 2201 and 3004 can be
    // performed, as the first test shows, but are not offered here.
    EXPECT_EQ(got, (std::vector<int32_t>{2001, 2002, 2003, 3001, 3002, 3003}));
}

TEST_F(NoteSeqEvolveTest, EvolveXSetToTwoEvolvesTwiceOnceUntilItWasZero)
{
    // One step on X that the framework logs each time it runs.
    s->addEvolveParam(0, StandardModule::kTransSetParam, 100);
    // Taking the log also empties it, so each call counts the passes since the previous take and
    // not a running total.
    auto passes = [&] {
        return ostrel_test::occurrences(logs.take(), "StdMod::performTransformation: 12001");
    };
    logs.take();
    // The first value above 0 runs that many passes and uses up the arming. The 3 that follows
    // therefore does nothing, until a 0 arms X again and the next 3 runs three passes.
    s->setIntParam(NoteSequencer::kEvolveX, 2);
    EXPECT_EQ(passes(), 2u);
    s->setIntParam(NoteSequencer::kEvolveX, 3);
    EXPECT_EQ(passes(), 0u);
    s->setIntParam(NoteSequencer::kEvolveX, 0);
    s->setIntParam(NoteSequencer::kEvolveX, 3);
    EXPECT_EQ(passes(), 3u);
    // Y is armed on its own; below 0 only logs.
    s->setIntParam(NoteSequencer::kEvolveY, -2);
    // The count is logged without its sign, so -2 appears as 2. Dimension 1 is Y.
    EXPECT_NE(logs.take().find("StdMod.DEvolve, dim: 1 count: 2"), std::string::npos);
    // A negative value does not use up the arming, so a later positive one could still evolve Y.
    EXPECT_TRUE(s->isEvolveArmed(1));
}

} // namespace
} // namespace ostrel_noteseq_file_test
