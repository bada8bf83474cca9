// The generator's cell operations on a sequencer's step arrays (the framework's copies, which
// the note sequencers' transformations call), the cell-length draws and the evolve arming,
// on a plain sequencer with distinct step values.

#include "module/sequencer/SeqFixture.h"

#include "base/BaseFixture.h"
#include "base/ParamValueArray.h"

#include <gtest/gtest.h>

namespace ostrel_seq_test {
namespace {

class SeqCellTest : public SeqTest {
protected:
    void SetUp() override
    {
        SeqTest::SetUp();
        rec = makeRecorder("Cells", true);
        fillDistinct();
    }
    // Step k holds 100 + k.
    void fillDistinct()
    {
        for (int32_t k = 0; k < rec->seqSize(); ++k)
            rec->setIndexedFloatParam(Sequencer::kStepValue, uint32_t(k), float(100 + k));
    }
    // The step values as the source steps they came from (value - 100).
    std::vector<int32_t> sources()
    {
        std::vector<int32_t> out;
        for (int32_t k = 0; k < rec->seqSize(); ++k)
            out.push_back(int32_t(rec->getIndexedFloatParam(Sequencer::kStepValue, uint32_t(k))) - 100);
        return out;
    }
    ostrel_test::LogCapture logs;
    StepRecorder* rec = nullptr;
};

TEST_F(SeqCellTest, CopyStepsToLengthTilesAtAbsoluteSteps)
{
    struct Case {
        int32_t src, length, destLength;
        std::vector<int32_t> expected;
    };
    const std::vector<Case> cases = {
        // The cell 0-2 over 3-14; step 15 gets step 0.
        {0, 3, 16, {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0}},
        // The copies land from step `length` on, whatever the source, one step after another:
        // where a copy overlaps its source, the steps already copied are copied again.
        {4, 3, 10, {0, 1, 2, 4, 5, 6, 5, 6, 5, 5, 10, 11, 12, 13, 14, 15}},
        // A cell longer than the destination copies nothing.
        {0, 12, 8, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        // A destination past the last step stops at it.
        {0, 5, 40, {0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0}},
    };
    for (const Case& c : cases) {
        fillDistinct();
        rec->copyStepsToLength(c.src, c.length, c.destLength, Sequencer::kStepValue);
        EXPECT_EQ(sources(), c.expected) << c.src << " " << c.length << " " << c.destLength;
    }
}

TEST_F(SeqCellTest, ACellOfNoStepsIsAnErrorAndCopiesNothing)
{
    const std::vector<int32_t> before = sources();
    logs.take();
    rec->copyStepsToLength(0, 0, 16, Sequencer::kStepValue);
    rec->copyStepsToLength(0, -3, 16, Sequencer::kStepValue);
    rec->copyRandomCellsToLength(0, 0, 16, Sequencer::kStepValue);
    EXPECT_EQ(sources(), before);
    EXPECT_EQ(ostrel_test::occurrences(logs.take(), "copyStepsToLength EffLen is 0!"), 2u);
}

TEST_F(SeqCellTest, RandomCellsArePrefixesOfTheCellFromTheCellLengthOn)
{
    for (int32_t cell : {1, 3, 5}) {
        fillDistinct();
        rec->copyRandomCellsToLength(0, cell, 16, Sequencer::kStepValue);
        const std::vector<int32_t> s = sources();
        for (int32_t k = 0; k < cell; ++k)
            EXPECT_EQ(s[size_t(k)], k);
        // Every copied step continues a prefix of the cell: step value 0 starts a piece, and
        // each other value follows its predecessor.
        for (int32_t k = cell; k < 15; ++k) {
            EXPECT_LT(s[size_t(k)], cell) << "cell " << cell << " step " << k;
            if (s[size_t(k)] > 0) {
                EXPECT_EQ(s[size_t(k) - 1], s[size_t(k)] - 1) << "cell " << cell << " step " << k;
            }
        }
    }
}

TEST_F(SeqCellTest, RandomCellsForParamsCopyTheSamePiecesToEveryListedArray)
{
    for (int32_t k = 0; k < 16; ++k)
        rec->setIndexedIntParam(Sequencer::kStepSkipValue, uint32_t(k), k < 4 ? k % 2 : 0);
    ostrel_base::ParamValueArray* ids = ostrel_base::ParamValueArray::create(mm, 2);
    ids->addInt(int32_t(Sequencer::kStepValue));
    ids->addInt(int32_t(Sequencer::kStepSkipValue));
    rec->copyRandomCellsForParams(0, 4, 16, ids);
    const std::vector<int32_t> s = sources();
    for (int32_t k = 4; k < 15; ++k)
        EXPECT_EQ(rec->getIndexedIntParam(Sequencer::kStepSkipValue, uint32_t(k)), s[size_t(k)] % 2) << k;
}

TEST_F(SeqCellTest, CellLengthDrawsAreLimitedAndMadeOddOrEven)
{
    // r draws 0.75 of the span: lo 3 and hi 7 give 6.
    struct Case {
        int32_t lo, hi, range, parity, expected;
    };
    const std::vector<Case> cases = {
        {3, 7, 16, Sequencer::kCellAnyLength, 6},
        {3, 7, 16, Sequencer::kCellOddLength, 7},
        {3, 7, 16, Sequencer::kCellEvenLength, 6},
        // Limited to a range of 4, then made odd: 5, one more than the range.
        {3, 7, 4, Sequencer::kCellOddLength, 5},
        {3, 7, 0, Sequencer::kCellAnyLength, 0},
    };
    for (const Case& c : cases) {
        rec->initRandomNumberGeneratorWithSeed(1);
        // Find a seed whose first draw is 0.75 of the span or near it.
        float r = 0.0f;
        uint32_t seed = 1;
        for (; seed < 10000; ++seed) {
            rec->initRandomNumberGeneratorWithSeed(seed);
            r = rec->getRandomNumberGenerator()->nextFloat();
            if (r > 0.70f && r < 0.74f)
                break;
        }
        rec->initRandomNumberGeneratorWithSeed(seed);
        EXPECT_EQ(rec->drawCellLength(c.lo, c.hi, c.range, c.parity), c.expected)
            << c.lo << " " << c.hi << " " << c.range << " " << c.parity << " r " << r;
    }
    // A drawn 6 with hi 6 made odd passes hi: the length becomes lo.
    for (uint32_t seed = 1; seed < 10000; ++seed) {
        rec->initRandomNumberGeneratorWithSeed(seed);
        if (rec->getRandomNumberGenerator()->nextFloat() > 0.9f) {
            rec->initRandomNumberGeneratorWithSeed(seed);
            EXPECT_EQ(rec->drawCellLength(3, 6, 16, Sequencer::kCellOddLength), 3);
            break;
        }
    }
}

TEST_F(SeqCellTest, AnEvolveParameterEvolvesOncePerArming)
{
    // One evolve step on X that moves step 0 by one, so every pass shows.
    rec->addEvolveParam(0, ostrel_model::StandardModule::kTransSetAllIndexes, 100);
    int passes = 0;
    auto passesNow = [&] {
        const int32_t n = int32_t(ostrel_test::occurrences(logs.take(), "StdMod::performTransformation: 12002"));
        passes += n;
        return passes;
    };
    logs.take();
    EXPECT_TRUE(rec->isEvolveArmed(0));
    EXPECT_TRUE(rec->evolveFromParam(0, 2)); // two passes, once
    EXPECT_EQ(passesNow(), 2);
    EXPECT_FALSE(rec->isEvolveArmed(0));
    EXPECT_FALSE(rec->evolveFromParam(0, 3)); // not armed: nothing
    EXPECT_FALSE(rec->evolveFromParam(0, 2));
    EXPECT_EQ(passesNow(), 2);
    EXPECT_FALSE(rec->evolveFromParam(0, 0)); // armed again
    EXPECT_TRUE(rec->isEvolveArmed(0));
    EXPECT_TRUE(rec->isEvolveArmed(1));
    EXPECT_TRUE(rec->evolveFromParam(0, 3));
    EXPECT_EQ(passesNow(), 5);
    // Below 0 only logs, and leaves the arming alone.
    EXPECT_FALSE(rec->evolveFromParam(1, -4));
    EXPECT_NE(logs.take().find("StdMod.DEvolve, dim: 1 count: 4"), std::string::npos);
    EXPECT_TRUE(rec->isEvolveArmed(1));
    // A reset arms every dimension again.
    rec->seqReset();
    EXPECT_TRUE(rec->isEvolveArmed(0));
}

} // namespace
} // namespace ostrel_seq_test
