// Step editing with a seeded generator: shifts and invert (four steps a render), doubling with
// its two refusals, the random step-edit commands, range modes, randomize, the sequence size
// (the module's own definition, never the type's), the common rows themselves, loading, and
// the performance controller's calls.

#include "module/sequencer/SeqFixture.h"

#include "base/BaseFixture.h"
#include "base/Command.h"
#include "model/device/RemoteManager.h"
#include "model/framework/ParamMeta.h"

#include <cmath>
#include <iterator>
#include <map>

namespace ostrel_seq_test {
namespace {

using S = Sequencer;
using ostrel_model::ParamMeta;

// Both ends are included and the steps are read upwards without wrapping, so a wrapped range has
// to be read in two calls.
std::vector<float> seqEditValues(Sequencer* s, int32_t from, int32_t to)
{
    std::vector<float> out;
    for (int32_t i = from; i <= to; ++i)
        out.push_back(s->getIndexedFloatParam(S::kStepValue, uint32_t(i)));
    return out;
}

// Steps that are not listed keep the values they had.
void seqEditFill(Sequencer* s, std::initializer_list<std::pair<int32_t, float>> values)
{
    for (const auto& [step, v] : values)
        s->setIndexedFloatParam(S::kStepValue, uint32_t(step), v);
}

// The command goes straight into handleEvent with no queue between. Skip and select edits can be
// read as soon as this returns, while shifts and inverts are only requested and need render cycles
// to finish.
void seqEditSend(Sequencer* s, uint32_t code)
{
    auto* e = ostrel_base::Command::create(s->MM(), s->getEntityId(), s->getEntityId(), code, 0);
    s->handleEvent(e, nullptr, nullptr);
}

// --- the common rows ---

TEST_F(SeqTest, CommonRowsComeInOrderAtTheirRecordedPositions)
{
    // The index in `ids` is the expected position: 109 is row 0, 198 is row 1 and 16 is row 5.
    // Inserting a common row moves every later one, so this list has to follow in the same order.
    ModuleMeta* m = recorderMeta;
    const uint32_t ids[] = {109, 198, 186, 14,  15,  16,  20,  17,  150, 130, 19,  166, 167, 217, 550,
                            168, 165, 143, 142, 28,  185, 140, 141, 489, 497, 498, 515, 330, 370, 410,
                            411, 412, 501, 424, 5002, 5003, 702, 766, 21, 22,  203, 500, 566, 767};
    // The recorder type has no rows beyond the common ones, so its count must equal the length of
    // the list.
    ASSERT_EQ(sizeof ids / sizeof ids[0], m->getParamCount());
    for (uint32_t i = 0; i < m->getParamCount(); ++i) {
        EXPECT_EQ(ids[i], m->getParamMetaAt(i)->getParamId()) << i;
        // The position the sequencer reports and the offset in the definition have to agree,
        // because commonInt reads by the one what the parameter setters write by the other.
        EXPECT_EQ(int32_t(i), S::commonParamPosition(ids[i])) << ids[i];
        EXPECT_EQ(m->getOffsetForParamId(ids[i]), S::commonParamPosition(ids[i])) << ids[i];
    }
    // 31 is not in the list above; an unknown id gives -1 instead of some other row.
    EXPECT_EQ(-1, S::commonParamPosition(31));
    struct Row {
        uint32_t id, flags, arraySize;
        float min, max, dflt;
        const char* key;
    };
    // Integer and float rows share one table: integer bounds are converted to float before the
    // comparison, and values of this size convert exactly. A null key means that the key name is
    // not checked.
    const Row rows[] = {
        {198, 0x100108, 0, 16, 512, 16, "SeqSize"}, {16, 0x104, 0, 0, 127, 0, "SeqLength"},
        {20, 0x1010c, 0, 0, 4, 0, "Direction"},     {150, 0x8800c, 0, 0, 1, 0, "Play/Stop"},
        {217, 0xc, 0, 0.1f, 9999, 25, nullptr},     {550, 0xc, 0, 1, 400, 4, nullptr},
        {165, 0x10, 0, 0, 1000, 0.25f, nullptr},    {143, 0x810c, 0, 0, 1, 0, nullptr},
        {142, 0xc0, 1, 1, 0, 0, nullptr},           {140, 0x8104, 0, 0, 1, 1, nullptr},
        {515, 0x100008, 0, 0, 10, 3, nullptr},      {370, 0x80000, 0, 1, 4, 1, nullptr},
        {21, 0x1004c, 16, -1000, 1000, 0, nullptr}, {22, 0x4c, 16, 0, 1, 0, nullptr},
        {203, 0x4c, 16, 0, 1, 0, nullptr},          {767, 0x8008, 0, 0, 0, 4, nullptr},
        {5003, 0x2000c, 0, 0, 1, 0, nullptr},       {19, 0x10c, 0, 0, 18, 6, nullptr},
    };
    for (const Row& r : rows) {
        ParamMeta* p = m->getParamMetaById(r.id);
        ASSERT_NE(nullptr, p) << r.id;
        EXPECT_EQ(r.flags, p->getFlags()) << r.id;
        EXPECT_EQ(r.arraySize, p->getArraySize()) << r.id;
        const bool isFloat = p->getValueType() == ParamMeta::kValueFloat;
        EXPECT_EQ(r.min, isFloat ? p->getMinFloat() : float(p->getMinInt())) << r.id;
        EXPECT_EQ(r.max, isFloat ? p->getMaxFloat() : float(p->getMaxInt())) << r.id;
        EXPECT_EQ(r.dflt, isFloat ? p->getDefaultFloat() : float(p->getDefaultInt())) << r.id;
        if (r.key) {
            EXPECT_STREQ(r.key, p->getKeyName()->getChars()) << r.id;
        }
    }
    EXPECT_EQ(ParamMeta::kValuePortRef, m->getParamMetaById(28)->getValueType());
    EXPECT_EQ(100, m->getParamMetaById(21)->getRandomizePercent());
    EXPECT_EQ(1u, makeRecorder()->isSequencer());
}

// What a render reads of a common row is the current preset's value at the row's place in the
// definition: Bypass before the block, rows through to the last, and another preset's values
// once that preset is selected. An id outside the block reads 0.
TEST_F(SeqTest, CommonIntsAreReadFromTheCurrentPresetAtTheirRows)
{
    StepRecorder* s = makeRecorder();
    ModuleMeta* meta = s->getModuleMeta();
    const uint32_t ids[] = {S::kBypassParamId, S::kRecOn, S::kMidiTranspose, S::kLoopMode, S::kInputMode};
    // The second preset has to exist before it can be selected and written.
    s->ensurePresetCount(2);
    ASSERT_EQ(2u, s->getNumPresets());
    for (int32_t preset : {0, 1}) {
        s->selectPreset(preset);
        // Preset 0 gets 1 to 5 and preset 1 gets 101 to 105. All ten differ and none is 0, so a
        // read from a wrong row, a wrong preset or an unknown id cannot pass by chance.
        for (size_t k = 0; k < std::size(ids); ++k)
            s->setIntParamByOffset(meta->getOffsetForParamId(ids[k]), int32_t(100 * preset) + int32_t(k) + 1);
    }
    // Preset 1 is still selected from the writing loop; going to 0 and back shows that the values
    // follow the selection in both directions.
    for (int32_t preset : {1, 0, 1}) {
        s->selectPreset(preset);
        for (size_t k = 0; k < std::size(ids); ++k)
            EXPECT_EQ(int32_t(100 * preset) + int32_t(k) + 1, s->commonInt(ids[k])) << preset << " " << ids[k];
        EXPECT_EQ(0, s->commonInt(31));
        EXPECT_EQ(0, s->commonInt(9999));
    }
}

// --- shift and invert ---

TEST_F(SeqTest, ShiftsRotateTheRangeInOneRenderCycle)
{
    StepRecorder* r = makeRecorder();
    const float a = 0.1f, b = 0.2f, c = 0.3f, d = 0.4f;
    set(r, S::kEndStep, 3);
    // Step 4 lies outside the range 0 to 3 and must keep its 0.9.
    seqEditFill(r, {{0, a}, {1, b}, {2, c}, {3, d}, {4, 0.9f}});
    set(r, S::kShiftLeft, 1);
    set(r, S::kShiftLeft, 0);
    // Rotating n steps takes n - 1 moves and one restore of the value that was set aside. For four
    // steps that is 3 + 1 = 4 operations, just what one render performs.
    cycleAll();
    EXPECT_EQ((std::vector<float>{b, c, d, a, 0.9f}), seqEditValues(r, 0, 4));
    seqEditSend(r, S::kShiftRight);
    cycleAll();
    EXPECT_EQ((std::vector<float>{a, b, c, d}), seqEditValues(r, 0, 3));
    seqEditSend(r, S::kShiftRight);
    cycleAll();
    EXPECT_EQ((std::vector<float>{d, a, b, c}), seqEditValues(r, 0, 3));

    // A wrapping range rotates across the sequence's end.
    set(r, S::kStartStep, 14);
    set(r, S::kEndStep, 1);
    // The range is played as 14, 15, 0, 1. Shifting left gives 14 the value of 15, 15 that of 0, 0
    // that of 1, and 1 the old value of 14.
    seqEditFill(r, {{14, a}, {15, b}, {0, c}, {1, d}});
    seqEditSend(r, S::kShiftLeft);
    cycleAll();
    EXPECT_EQ((std::vector<float>{b, c}), seqEditValues(r, 14, 15));
    EXPECT_EQ((std::vector<float>{d, a}), seqEditValues(r, 0, 1));
    seqEditSend(r, S::kShiftRight);
    cycleAll();
    EXPECT_EQ((std::vector<float>{a, b}), seqEditValues(r, 14, 15));
    EXPECT_EQ((std::vector<float>{c, d}), seqEditValues(r, 0, 1));
}

TEST_F(SeqTest, ALongShiftTakesFourStepsARenderAndRefusesASecondRequest)
{
    StepRecorder* r = makeRecorder();
    // Each value is its own step number, so after the shift a step tells where its content came
    // from.
    for (int32_t i = 0; i < 16; ++i)
        r->setIndexedFloatParam(S::kStepValue, uint32_t(i), float(i));
    r->startShiftLeft();
    r->startShiftRight(); // ignored while the first is pending
    EXPECT_EQ(S::kShiftLeftPlain, r->getShiftOp()[0]);
    uint32_t renders = 0;
    // The limit of ten turns a shift that never finishes into a failed count instead of an endless
    // loop.
    while (r->getShiftOp()[0] != S::kShiftNone && renders < 10) {
        cycleAll();
        ++renders;
    }
    EXPECT_EQ(4u, renders); // 15 moves and the restore
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_EQ(float((i + 1) % 16), r->getIndexedFloatParam(S::kStepValue, uint32_t(i))) << i;
    // A range of one step has nothing to rotate.
    set(r, S::kEndStep, 0);
    // The request itself is turned down, so the operation reads as none without any render.
    r->startShiftLeft();
    EXPECT_EQ(S::kShiftNone, r->getShiftOp()[0]);
}

TEST_F(SeqTest, InvertMirrorsValuesAroundTheMiddleOfTheRange)
{
    // A value v becomes min + max - v. With bounds that add up to 0, 5 turns into -5; with 0 and
    // 1, 0.25 turns into 0.75.
    StepRecorder* r = makeRecorder("range", true);
    seqEditFill(r, {{0, 5.0f}, {15, -2.0f}});
    seqEditSend(r, 5161);
    // Sixteen steps at four a render need four cycles.
    cycles(4);
    EXPECT_FLOAT_EQ(-5.0f, r->getIndexedFloatParam(S::kStepValue, 0));
    EXPECT_FLOAT_EQ(2.0f, r->getIndexedFloatParam(S::kStepValue, 15));
    setF(r, S::kValueMin, 0.0f);
    setF(r, S::kValueMax, 1.0f);
    seqEditFill(r, {{3, 0.25f}});
    // The direct call does the same work as the command sent above, and it uses the bounds as they
    // are now.
    r->startInvertValues();
    cycles(4);
    EXPECT_FLOAT_EQ(0.75f, r->getIndexedFloatParam(S::kStepValue, 3));
}

// --- double and size ---

TEST_F(SeqTest, DoubleCopiesTheRangeAndGrowsTheSequence)
{
    StepRecorder* r = makeRecorder();
    // The added 0.5 keeps step 0 from being 0, so a copied step cannot be confused with a newly
    // added empty one.
    for (int32_t i = 0; i < 16; ++i)
        r->setIndexedFloatParam(S::kStepValue, uint32_t(i), float(i) + 0.5f);
    r->setIndexedIntParam(S::kStepSkipValue, 3, 1);
    set(r, S::kDoubleSeq, 1);
    set(r, S::kDoubleSeq, 0);
    // No render lies between the parameter write and this check: doubling is complete when the
    // write returns, unlike a shift.
    EXPECT_EQ(32, r->getIntParam(S::kSeqSize));
    EXPECT_EQ(31, r->getIntParam(S::kEndStep));
    for (int32_t i = 16; i < 32; ++i)
        EXPECT_EQ(float(i - 16) + 0.5f, r->getIndexedFloatParam(S::kStepValue, uint32_t(i))) << i;
    // The skip flag travels with its step: 3 + 16 = 19.
    EXPECT_EQ(1, r->getIndexedIntParam(S::kStepSkipValue, 19));

    // Steps 2 to 5 are four long, so the copy goes to 6 to 9 and the end moves from 5 to 9. That
    // still fits in 16 steps, so the size stays.
    StepRecorder* small = makeRecorder("small");
    set(small, S::kStartStep, 2);
    set(small, S::kEndStep, 5);
    seqEditFill(small, {{2, 1.0f}, {3, 2.0f}, {4, 3.0f}, {5, 4.0f}});
    small->doubleSeq();
    EXPECT_EQ(9, small->getIntParam(S::kEndStep));
    EXPECT_EQ(16, small->getIntParam(S::kSeqSize));
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4}), seqEditValues(small, 6, 9));

    // The largest range that can be doubled: 64 steps become 128, and step 63 is copied to 63 + 64
    // = 127.
    StepRecorder* big = makeRecorder("big");
    set(big, S::kSeqSize, 64);
    set(big, S::kEndStep, 63);
    big->setIndexedFloatParam(S::kStepValue, 63, 7.0f);
    big->doubleSeq();
    EXPECT_EQ(127, big->getIntParam(S::kEndStep));
    EXPECT_EQ(128, big->getIntParam(S::kSeqSize));
    EXPECT_EQ(7.0f, big->getIndexedFloatParam(S::kStepValue, 127));
}

TEST_F(SeqTest, DoubleRefusesWrappingAndTooLongRanges)
{
    ostrel_test::LogCapture logs;
    StepRecorder* r = makeRecorder();
    set(r, S::kSeqSize, 128);
    set(r, S::kEndStep, 64);
    // Clears what the setup logged, so the next text comes from doubleSeq alone.
    logs.take();
    // The range 0 to 64 holds 65 steps; doubled that is 130, over the limit of 128. A refusal
    // leaves both the end step and the size untouched.
    r->doubleSeq();
    EXPECT_TRUE(ostrel_test::contains(logs.take(), "Cannot double this sequence, it would be too long!"));
    EXPECT_EQ(64, r->getIntParam(S::kEndStep));
    EXPECT_EQ(128, r->getIntParam(S::kSeqSize));
    set(r, S::kStartStep, 70);
    // The start is now 70 and the end 64, so the range wraps, and the refusal names that reason
    // instead of the length.
    r->doubleSeq();
    EXPECT_TRUE(ostrel_test::contains(logs.take(), "Cannot double a sequence where start > end!"));
    EXPECT_EQ(64, r->getIntParam(S::kEndStep));
}

TEST_F(SeqTest, SizeChangesResizeTheModulesOwnDefinitionOnly)
{
    StepRecorder* r = makeRecorder("range", true);
    // A second module of the same type, there to show that resizing the first one does not reach
    // it.
    StepRecorder* other = makeRecorder("other", true);
    ModuleMeta* typeMeta = r->getBaseModuleMeta();
    setF(r, S::kValueMin, 1.0f); // 0.0 is outside [1, 5]: new steps take the minimum
    setF(r, S::kValueMax, 5.0f);
    // Marks the last old step, so that growth which repeated the final entry would show up in
    // steps 16 to 31.
    r->setIndexedIntParam(S::kStepSelect, 15, 1);
    set(r, S::kSeqSize, 32);
    // The module gets a definition of its own through the size change, and getModuleMeta then
    // returns that one instead of the type's.
    ASSERT_NE(nullptr, r->getCustomModuleMeta());
    EXPECT_NE(typeMeta, r->getModuleMeta());
    for (uint32_t id : {S::kStepValue, S::kStepSkipValue, S::kStepSelect}) {
        EXPECT_EQ(32u, r->getModuleMeta()->getParamMetaById(id)->getArraySize()) << id;
        EXPECT_EQ(16u, typeMeta->getParamMetaById(id)->getArraySize()) << id;
        EXPECT_EQ(16u, other->getModuleMeta()->getParamMetaById(id)->getArraySize()) << id;
    }
    for (uint32_t s = 16; s < 32; ++s) {
        EXPECT_EQ(1.0f, r->getIndexedFloatParam(S::kStepValue, s)) << s;
        EXPECT_EQ(0, r->getIndexedIntParam(S::kStepSkipValue, s)) << s;
        EXPECT_EQ(0, r->getIndexedIntParam(S::kStepSelect, s)) << s;
    }
    EXPECT_EQ(15, r->getIntParam(S::kEndStep));
    // Randomize now covers the 32 values of the module's own definition.
    EXPECT_EQ(typeMeta->getRandomizableParamList()->getCount() + 2 * 16,
              r->getModuleMeta()->getRandomizableParamList()->getCount());
    set(r, S::kEndStep, 31);
    set(r, S::kStartStep, 20);
    set(r, S::kSeqSize, 16);
    // Shrinking to 16 treats the two bounds differently: the end step 31 is cut to the last step,
    // 15, while the start step 20 goes back to 0.
    EXPECT_EQ(15, r->getIntParam(S::kEndStep));
    EXPECT_EQ(0, r->getIntParam(S::kStartStep));
    EXPECT_EQ(16u, r->getModuleMeta()->getParamMetaById(S::kStepValue)->getArraySize());
    // Subclasses hear of each change; a value that leaves the size as it was is none.
    set(r, S::kSeqSize, 16);
    // Each pair is the old and the new size. Three size writes were made in this test, and the
    // last one, 16 onto 16, must not appear.
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{16, 32}, {32, 16}}), r->sizeChanges);
    // Only the first SeqSize entries are reported to the interface.
    ostrel_test::LogCapture logs;
    r->setAllIndexesChanged(S::kStepValue);
    EXPECT_TRUE(ostrel_test::contains(logs.take(), "limit to index: 16"));
}

TEST_F(SeqTest, GrowingForAStepTakesWholePagesUpTo128AndRefusesWhatCannotFit)
{
    // The new size is the step's page of sixteen, completed: step 95 is in the sixth page, so 6 *
    // 16 = 96, and step 16 needs 32. Growth ends at 128, but a sequence already at 256 or 512
    // accepts the steps it has. A negative step is refused.
    StepRecorder* r = makeRecorder("grow", true);
    const struct {
        int32_t size, step;
        bool fits;
        int32_t after;
    } cases[] = {
        {16, 5, true, 16},   {16, 16, true, 32},   {16, 63, true, 64},    {16, 95, true, 96},
        {16, 127, true, 128}, {16, 128, false, 16}, {96, 500, false, 96},  {128, 128, false, 128},
        {16, -1, false, 16}, {256, 200, true, 256}, {512, 511, true, 512},
    };
    // One module goes through all the cases, so each sets its own starting size first and checks
    // that it took.
    for (const auto& c : cases) {
        set(r, S::kSeqSize, c.size);
        ASSERT_EQ(c.size, r->getIntParam(S::kSeqSize));
        EXPECT_EQ(c.fits, r->growSeqSizeFor(c.step)) << c.size << " for " << c.step;
        // A refused step leaves the size as it was, and the array in the module's definition must
        // match the size in either case.
        EXPECT_EQ(c.after, r->getIntParam(S::kSeqSize)) << c.size << " for " << c.step;
        EXPECT_EQ(uint32_t(c.after), r->getModuleMeta()->getParamMetaById(S::kStepValue)->getArraySize());
    }
}

// --- random step edits ---

TEST_F(SeqTest, SkipOneNeverSkipsTheRangeEndsOrTheStepBeforeTheEnd)
{
    // With the range 0 to 7, steps 0 and 7 are its ends and 6 is the step before the end, which
    // leaves 1 to 5 to choose from.
    StepRecorder* r = makeRecorder();
    set(r, S::kEndStep, 7);
    std::map<int32_t, int> hits;
    for (int k = 0; k < 400; ++k) {
        seqEditSend(r, 5050);
        int32_t skipped = -1, count = 0;
        for (int32_t s = 0; s < 16; ++s)
            if (r->getIndexedIntParam(S::kStepSkipValue, uint32_t(s)) == 1) {
                skipped = s;
                ++count;
            }
        // Holds only because the flags are cleared at the end of each round; otherwise skips would
        // pile up.
        ASSERT_EQ(1, count);
        ++hits[skipped];
        seqEditSend(r, 5060); // unskip all
    }
    for (const auto& [step, n] : hits)
        EXPECT_TRUE(step >= 1 && step <= 5) << step;
    // Together with the bounds above, five different steps mean that each of 1 to 5 was picked at
    // least once.
    EXPECT_EQ(5u, hits.size());
    // A wrapping range offers neither end either.
    set(r, S::kStartStep, 12);
    set(r, S::kEndStep, 3);
    int32_t out[S::kMaxSeqSize];
    // Collects the steps whose skip flag is 0. The list comes back in ascending step order, not in
    // playing order from step 12.
    const uint32_t n = r->collectMatching(S::kStepSkipValue, 0, out, S::kMaxSeqSize);
    std::vector<int32_t> got(out, out + n);
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 11, 13, 14, 15}), got);
}

TEST_F(SeqTest, SelectMostLeavesAQuarterOfTheUnselectedSteps)
{
    StepRecorder* r = makeRecorder();
    uint32_t draws = 0, left = 0;
    // Each round adds 15 draws, so the loop ends after 267 rounds with 4005.
    while (draws < 4000) {
        // Clearing the selection first makes each round a fresh draw over all the steps.
        seqEditSend(r, 5110); // unselect all
        seqEditSend(r, 5103);
        for (int32_t s = 0; s < 15; ++s) { // the range without its end step
            ++draws;
            if (r->getIndexedIntParam(S::kStepSelect, uint32_t(s)) == 0)
                ++left;
        }
        // The end step is left out of the draw and must never be selected.
        EXPECT_EQ(0, r->getIndexedIntParam(S::kStepSelect, 15));
    }
    // The number left unselected is treated as binomial. For 4005 draws the mean is about 1001 and
    // sigma about 27, so the count may be off by about 82.
    const double p = 0.25, n = double(draws);
    const double sigma = std::sqrt(n * p * (1.0 - p));
    EXPECT_NEAR(n * p, double(left), 3.0 * sigma);
}

TEST_F(SeqTest, SelectionAndSkipFillsCoverTheirSteps)
{
    StepRecorder* r = makeRecorder();
    set(r, S::kStartStep, 2);
    set(r, S::kEndStep, 5);
    // The end step, 5, is not touched either, which leaves steps 3 and 4 skipped.
    seqEditSend(r, 5005); // skip all: 2 .. 4, and the start is undone at once
    std::vector<int32_t> skips;
    for (int32_t s = 0; s < 8; ++s)
        skips.push_back(r->getIndexedIntParam(S::kStepSkipValue, uint32_t(s)));
    EXPECT_EQ((std::vector<int32_t>{0, 0, 0, 1, 1, 0, 0, 0}), skips);
    seqEditSend(r, 5055); // invert
    EXPECT_EQ(0, r->getIndexedIntParam(S::kStepSkipValue, 3));
    // Selecting covers the whole sequence of sixteen, not just the range 2 to 5.
    seqEditSend(r, 5008);
    for (int32_t s = 0; s < 16; ++s)
        EXPECT_EQ(1, r->getIndexedIntParam(S::kStepSelect, uint32_t(s)));
    // Sent while every step is selected, this command must leave none selected, again outside the
    // range too.
    seqEditSend(r, 5105);
    for (int32_t s = 0; s < 16; ++s)
        EXPECT_EQ(0, r->getIndexedIntParam(S::kStepSelect, uint32_t(s)));
}

TEST_F(SeqTest, RangeModesSetTheBoundsAndClampTheSteps)
{
    StepRecorder* r = makeRecorder("range", true);
    seqEditFill(r, {{0, -30.0f}, {1, 0.5f}, {2, 30.0f}});
    // An unknown mode gives the bounds -12 and 12 but does not clamp, so -30 and 30 survive. A
    // known mode clamps, as the next call shows.
    r->applyRangeMode(999, S::kValueMin, S::kValueMax, S::kStepValue);
    EXPECT_FLOAT_EQ(-12.0f, r->getFloatParam(S::kValueMin));
    EXPECT_EQ((std::vector<float>{-30.0f, 0.5f, 30.0f}), seqEditValues(r, 0, 2));
    // Mode 5 is 0 to 1: -30 is raised to 0, 30 is lowered to 1, and 0.5 is inside and stays.
    r->applyRangeMode(5, S::kValueMin, S::kValueMax, S::kStepValue);
    EXPECT_FLOAT_EQ(0.0f, r->getFloatParam(S::kValueMin));
    EXPECT_FLOAT_EQ(1.0f, r->getFloatParam(S::kValueMax));
    EXPECT_EQ((std::vector<float>{0.0f, 0.5f, 1.0f}), seqEditValues(r, 0, 2));
    const struct {
        int32_t mode;
        float lo, hi;
    } modes[] = {{1, -24, 24}, {2, -48, 48}, {3, 1, 16}, {4, -1, 1}, {6, 1, 4}, {7, 1, 8},
                 {8, 1, 32},   {9, 1, 64},   {10, 0, 127}, {0, -12, 12}, {11, -12, 12}};
    for (const auto& m : modes) {
        // The mode numbers are in no order of size, so the expected bounds have to be looked up in
        // the table row by row.
        r->applyRangeMode(m.mode, S::kValueMin, S::kValueMax, S::kStepValue);
        EXPECT_FLOAT_EQ(m.lo, r->getFloatParam(S::kValueMin)) << m.mode;
        EXPECT_FLOAT_EQ(m.hi, r->getFloatParam(S::kValueMax)) << m.mode;
    }
}

TEST_F(SeqTest, RandomValuesFollowTheirRules)
{
    StepRecorder* r = makeRecorder("range", true);
    ostrel_base::RandomNumber* g = r->getRandomNumberGenerator();
    // The maps are sorted by key, so the first and last entries are the smallest and largest
    // values drawn.
    std::map<int32_t, int> ends, starts, divs;
    int skips = 0;
    for (int k = 0; k < 600; ++k) {
        ++ends[r->randomParamValue(S::kEndStep, 0, g).getInt()];
        ++starts[r->randomParamValue(S::kStartStep, 0, g).getInt()];
        ++divs[r->randomParamValue(S::kClockDiv, 0, g).getInt()];
        skips += r->randomParamValue(S::kStepSkipValue, 4, g).getInt();
        const float v = r->randomParamValue(S::kStepValue, 2, g).getFloat();
        ASSERT_TRUE(v >= -12.0f && v <= 12.0f) << v;
        // Drawing a step value also stores it in the step; the return value and the parameter must
        // be the same number.
        EXPECT_EQ(v, r->getIndexedFloatParam(S::kStepValue, 2));
    }
    // Ends are drawn from 8 to 14 and starts from 0 to 7, so a random start never lies past a
    // random end and the range never wraps. The checks want both extremes to turn up within the
    // 600 draws.
    EXPECT_EQ(8, ends.begin()->first);
    EXPECT_EQ(14, ends.rbegin()->first);
    EXPECT_EQ(0, starts.begin()->first);
    EXPECT_EQ(7, starts.rbegin()->first);
    EXPECT_EQ(2, divs.begin()->first);
    EXPECT_EQ(15, divs.rbegin()->first);
    // A step is skipped about 15 times in 100. The tolerance allows from 60 to 120 skips in 600
    // draws.
    EXPECT_NEAR(0.15, skips / 600.0, 0.05);

    std::vector<int> digits(10, 0);
    // The weights add up to 153, so 15300 draws give 100 for each unit of weight: about 300 for
    // digit 0 and 4000 for digit 5.
    const int draws = 15300;
    for (int k = 0; k < draws; ++k)
        ++digits[size_t(r->randomWeightedDigit())];
    const int weights[] = {3, 3, 7, 15, 30, 40, 30, 15, 7, 3};
    for (int d = 0; d < 10; ++d) {
        const double p = weights[d] / 153.0;
        // Four sigma plus one: about 70 either way for digit 0 and about 218 for digit 5.
        EXPECT_NEAR(draws * p, digits[size_t(d)], 4.0 * std::sqrt(draws * p * (1 - p)) + 1) << d;
    }
}

TEST_F(SeqTest, RandomizeChangesOnlyRandomizableValues)
{
    StepRecorder* r = makeRecorder("range", true);
    set(r, S::kRndMode, 4); // everything randomizable
    set(r, S::kRandomize, 1);
    // The steps start at 0 and count as changed when they are not 0 afterwards. A draw can come
    // out as 0, which is why 14 of 16 are enough.
    int changed = 0;
    for (uint32_t s = 0; s < 16; ++s)
        changed += r->getIndexedFloatParam(S::kStepValue, s) != 0.0f ? 1 : 0;
    EXPECT_GE(changed, 14);
    // This row is not randomizable, so it must keep its 0 even in the mode that takes in
    // everything else.
    EXPECT_EQ(0, r->getIntParam(S::kHardSync));
}

// --- the performance controller ---

// The performance controller as the sequencers see it: it switches the current sequencer's
// Input Mode, sets its input-record state and hands it played notes.
class SeqPerfRemoteManager : public ostrel_model::RemoteManager {
public:
    // The overrides down to getControllerSpec only return fixed values or do nothing, so the
    // object can exist without a device. The tests use just the forwarding calls below them.
    uint32_t getPageSize() override { return 8; }
    uint32_t getButtonPageSize() override { return 8; }
    uint32_t isKnobSurface() override { return 0; }
    uint32_t isGridSurface() override { return 0; }
    uint32_t acceptsUpdates() override { return 0; }
    ostrel_base::String* getSpecName() override { return nullptr; }
    void pageChanged(uint32_t) override {}
    void sectionChanged(uint32_t) override {}
    void updateKnob(uint32_t, const ParamValue&, uint32_t, float) override {}
    void serviceCycle(RenderContext*) override {}
    void shutdown() override {}
    uint32_t isEnabled() override { return 1; }
    ostrel_model::ControllerSpecInterface* getControllerSpec() override { return nullptr; }

    // Goes through the parameter, so the sequencer's own handling of a mode change runs, which
    // also switches RecOn. The other three call the sequencer directly.
    void setInputMode(Sequencer* seq, int32_t mode) { seq->setIntParam(Sequencer::kInputMode, mode); }
    void setInputRecState(Sequencer* seq, uint32_t state) { seq->setInputRecState(state); }
    void addRealtimeRecEvent(Sequencer* seq, Object* event) { seq->addRealtimeRecEvent(event); }
    void addStepRecEvent(Sequencer* seq, Object* event) { seq->addStepRecEvent(event); }
};

TEST_F(SeqTest, ThePerformanceControllerRecordsIntoTheSequencer)
{
    StepRecorder* r = makeRecorder();
    SeqPerfRemoteManager* perf = Object::construct<SeqPerfRemoteManager>(mm);
    perf->initAutoreleased();
    perf->setInputMode(r, 1);
    EXPECT_EQ(1, r->getIntParam(S::kRecOn));
    perf->setInputRecState(r, 3);
    EXPECT_EQ(3u, r->getInputRecState());
    // The events are passed as plain objects, so strings are enough here. One realtime and two
    // step events give the two lists different lengths, and a mix-up would show.
    perf->addRealtimeRecEvent(r, ostrel_base::String::create(mm, "note"));
    perf->addStepRecEvent(r, ostrel_base::String::create(mm, "step"));
    perf->addStepRecEvent(r, ostrel_base::String::create(mm, "step"));
    EXPECT_EQ(1u, r->getRtRecEvents()->size());
    EXPECT_EQ(2u, r->getStepRecEvents()->size());
    // RecOn clears the realtime events (and moves the cursor to the start).
    set(r, S::kRecOn, 1);
    // RecOn was already 1 from the mode change, so writing the same value again still has to clear
    // the list.
    EXPECT_EQ(0u, r->getRtRecEvents()->size());
    perf->setInputMode(r, 0);
    // Leaving the input mode puts the record state back from 3 to 0 and switches RecOn off with
    // it.
    EXPECT_EQ(0u, r->getInputRecState());
    EXPECT_EQ(0, r->getIntParam(S::kRecOn));
}

} // namespace
} // namespace ostrel_seq_test
