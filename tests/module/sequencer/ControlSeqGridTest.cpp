// The control sequencer's pad-grid edit page against a recording grid manager: the bar and
// keyboard layouts and the fine-adjust page against grids drawn by hand, the rows of values,
// presses on both layouts (the Range widening of the keyboard), fine adjust from the held
// pad to the fine column's 1/64 steps, the playing step's column, and an empty range, which
// draws and takes presses without dividing by its width.

#include "module/sequencer/SeqFixture.h"

#include "base/String.h"
#include "model/framework/ModuleRemoteInfo.h"
#include "module/sequencer/ControlSeq.h"
#include "support/FakeGridManager.h"
#include "support/GridGolden.h"
#include "support/TestEnv.h"

#include <cmath>

namespace ostrel_seq_test {
namespace {

using ostrel_grid_test::FakeGridManager;
using ostrel_grid_test::GridPads;
using ostrel_module::ControlSeq;
using Kind = FakeGridManager::Kind;
using C = ControlSeq;

// Every test drives the sequencer through one FakeGridManager and reads back what it was told to
// draw. Pads are addressed as row and column from 0, row 0 being the top.
class CtlSeqGridTest : public SeqTest {
protected:
    void SetUp() override
    {
        SeqTest::SetUp();
        grid = FakeGridManager::make(mm);
        // The fixture holds its own reference from here to TearDown, so the grid outlives whatever
        // the modules do with it.
        grid->retain();
        golden = ostrel_grid_test::readGridGolden(ostrel_test::sourcePath("tests/data/grid/controlseq_pages.txt"));
    }
    void TearDown() override
    {
        // Each module is detached while the grid still exists. The release comes after, and the
        // base class then takes down the modules themselves.
        for (ostrel_model::StandardModule* m : modules)
            m->setRemoteManagerActive(grid, 0);
        grid->release();
        SeqTest::TearDown();
    }
    // A shown control sequencer of `range`, steps 0 to 7 set to `values`.
    ControlSeq* shown(int32_t range, std::initializer_list<float> values = {})
    {
        ModuleMeta* meta = engine->lookupModuleMetaByRef(ostrel_base::String::create(mm, C::kRefStr));
        // The range goes in before the values, because a change of range pulls stored steps into
        // the new bounds. Steps without a listed value keep their default of 0, and the module is
        // put on the grid last.
        ControlSeq* c = setUp(ControlSeq::create(mm), meta, "Ctl");
        set(c, C::kRange, range);
        set(c, C::kClockDiv, 12);
        int32_t step = 0;
        for (float v : values)
            put(c, step++, v);
        grid->show(c);
        return c;
    }
    // A custom range lo..hi.
    void customRange(ControlSeq* c, float lo, float hi)
    {
        set(c, C::kRange, C::kCustomRange);
        // The minimum goes in first, so for 3..3 it stands at 3 above the default maximum of 1
        // until the next line; the sequencer has to accept that passing state.
        setF(c, C::kCustomMinValue, lo);
        setF(c, C::kCustomMaxValue, hi);
    }
    float value(ControlSeq* c, int32_t step) { return c->getIndexedFloatParam(C::kStepValue, uint32_t(step)); }
    void put(ControlSeq* c, int32_t step, float v) { c->setIndexedFloatParam(C::kStepValue, uint32_t(step), v); }
    std::vector<uint32_t> column(const GridPads& pads, uint32_t c)
    {
        // Pads are stored row by row, eight to a row, so column 6 is read from indices 6, 14, 22
        // and so on to 62.
        std::vector<uint32_t> v;
        for (uint32_t r = 0; r < 8; ++r)
            v.push_back(pads[r * 8 + c]);
        return v;
    }
    void expectPage(const char* name, const GridPads& drawn)
    {
        // The name is asserted first because at() throws on a missing key. The pages are then
        // compared in their printed form, which makes a mismatch readable as two grids.
        ASSERT_TRUE(golden.count(name)) << name;
        EXPECT_EQ(ostrel_grid_test::showGrid(golden.at(name)), ostrel_grid_test::showGrid(drawn)) << name;
    }

    FakeGridManager* grid = nullptr;
    std::map<std::string, GridPads> golden;
};

// --- whole pages ---

TEST_F(CtlSeqGridTest, BarKeyboardAndControlsPagesMatchTheirHandDrawnGrids)
{
    // The four pages are "ranged", "controls" and "pitched", drawn in this test, and "fine", drawn
    // in the next one. The count catches a page lost or added in the hand-drawn file.
    ASSERT_EQ(4u, golden.size());
    ControlSeq* ranged = shown(4, {1.0f, 0.6f, 0.25f, 0.1f, 0.0f, -0.1f, -0.75f, -1.0f});
    const float kept[8] = {1.0f, 0.6f, 0.25f, 0.1f, 0.0f, -0.1f, -0.75f, -1.0f};
    // Confirms that the range took the values unrounded and unclamped, so that a wrong page below
    // is the fault of the drawing and not of the stored steps.
    for (int32_t s = 0; s < 8; ++s)
        ASSERT_FLOAT_EQ(kept[s], value(ranged, s));
    expectPage("ranged", grid->redraw());
    ranged->setPage(grid, C::kPageControls);
    expectPage("controls", grid->redraw());
    // The first sequencer leaves the grid before the second is shown, so only one module draws at
    // a time.
    ranged->setRemoteManagerActive(grid, 0);

    ControlSeq* pitched = shown(0, {0, 4, 11, 12, -8, 7, -12, 1});
    // On the keyboard layout the remote info's pad part holds the chosen octave, and a module just
    // shown starts at the default one.
    EXPECT_EQ(C::kDefaultGridOctave, pitched->getModuleRemoteInfo(grid)->getLpadPart());
    expectPage("pitched", grid->redraw());
}

TEST_F(CtlSeqGridTest, HoldingABarPadOpensTheFineAdjustPage)
{
    ControlSeq* c = shown(4);
    customRange(c, 0.0f, 8.0f);
    // With 0..8 a row is worth 1.0: rows 0 to 3 stand for 8, 7, 6 and 5, rows 4 to 7 for 3, 2, 1
    // and 0. So 7.0 lights row 1, the pad pressed next.
    put(c, 2, 7.0f);
    grid->clearCalls();
    // The pad held is the lit one: the press changes nothing, the hold starts fine adjust.
    EXPECT_EQ(1u, grid->press(1, 2));
    EXPECT_FLOAT_EQ(7.0f, value(c, 2));
    // The two advances bracket the hold time: 299 leaves the page alone and one more, 300 in all,
    // opens fine adjust.
    grid->advance(299);
    EXPECT_EQ(0u, grid->fineAdjust);
    grid->advance(1);
    ASSERT_EQ(1u, grid->fineAdjust);
    EXPECT_EQ(1u, grid->redrawRequests);
    expectPage("fine", grid->redraw());
    // The fine column lies four columns from the held one, on whichever side has room: 2 gives 6
    // here, while 6 gives 2 and 1 gives 5 in later tests.
    EXPECT_EQ(6, grid->fineColumn);

    // The fine column's row 3 inside the band of row 1 (7.0 down in eighths of the range's
    // 1/8): 7.0 - 3 x 0.125.
    EXPECT_EQ(0u, grid->press(3, 6));
    grid->lift(3, 6);
    EXPECT_FLOAT_EQ(6.625f, value(c, 2));
    const auto sent = grid->callsOf(Kind::Column);
    // Counted since clearCalls, so this also shows that the first press and the hold sent no
    // column of their own.
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ((std::vector<uint32_t>{12, 12, 12, 15, 12, 12, 12, 12}), sent.back().colours);
    // A full redraw has to agree with the single column sent after the press, or the lit pad would
    // jump at the next redraw.
    EXPECT_EQ((std::vector<uint32_t>{12, 12, 12, 15, 12, 12, 12, 12}), column(grid->redraw(), 6));

    // A new step leaves the page alone; a press elsewhere ends fine adjust.
    grid->advance(100);
    grid->clearCalls();
    grid->newStep(1, 2);
    EXPECT_TRUE(grid->calls.empty());
    grid->press(5, 0);
    EXPECT_EQ(0u, grid->fineAdjust);
}

TEST_F(CtlSeqGridTest, FineAdjustOnTheRightLeadsLeftAndStepsUpInLowerBands)
{
    ControlSeq* c = shown(4);
    customRange(c, 0.0f, 8.0f);
    put(c, 6, 1.0f); // row 6 (min + incr)
    // The pressed pad already stands for 1.0, so the hold starts fine adjust from that value.
    grid->press(6, 6);
    grid->advance(300);
    ASSERT_EQ(1u, grid->fineAdjust);
    const GridPads pads = grid->redraw();
    EXPECT_EQ(2, grid->fineColumn);
    // The lead fans out from held row 6 towards the fine column: one row either side gives 5 to 7,
    // three either side gives 3 to 7 once cut at the edge, and the last column is full.
    EXPECT_EQ((std::vector<uint32_t>{12, 12, 12, 12, 12, 62, 62, 62}), column(pads, 5));
    EXPECT_EQ((std::vector<uint32_t>{12, 12, 12, 62, 62, 62, 62, 62}), column(pads, 4));
    EXPECT_EQ(std::vector<uint32_t>(8, 62u), column(pads, 3));
    EXPECT_EQ((std::vector<uint32_t>{12, 12, 12, 12, 12, 12, 63, 12}), column(pads, 6));
    // In a lower band the row's own value sits at the bottom of the fine column, so 1.0 lights row
    // 7 and higher rows mean larger values.
    EXPECT_EQ((std::vector<uint32_t>{12, 12, 12, 12, 12, 12, 12, 15}), column(pads, 2));
    for (uint32_t other : {0u, 1u, 7u})
        EXPECT_EQ(std::vector<uint32_t>(8, 12u), column(pads, other));
    // Lower bands step up from the row's value: row 5 is two 1/64 steps above 1.0.
    grid->press(5, 2);
    EXPECT_FLOAT_EQ(1.25f, value(c, 6));
    // The last column sent is the one that counts here, since calls are not cleared between the
    // hold and this press.
    EXPECT_EQ(15u, grid->callsOf(Kind::Column).back().colours[5]);
    EXPECT_EQ((std::vector<uint32_t>{12, 12, 12, 12, 12, 15, 12, 12}), column(grid->redraw(), 2));
}

TEST_F(CtlSeqGridTest, FineAdjustOnlyOnRangedEditPages)
{
    ControlSeq* c = shown(0);
    // Two separate answers: the module supports fine adjust at all, yet it is not available while
    // a keyboard range such as 0 is chosen.
    EXPECT_EQ(1u, c->gr_UsesFineAdjust(grid));
    EXPECT_EQ(0u, c->gr_FineAdjustAvailable(grid));
    set(c, C::kRange, 3);
    EXPECT_EQ(1u, c->gr_FineAdjustAvailable(grid));
    c->setPage(grid, C::kPageControls);
    EXPECT_EQ(0u, c->gr_FineAdjustAvailable(grid));
    c->setPage(grid, C::kPageEdit);
    set(c, C::kRange, 2);
    grid->press(3, 3);
    // 400 is well past the 300 that opens the page on a bar layout, so time is not what keeps it
    // shut for range 2.
    grid->advance(400);
    EXPECT_EQ(0u, grid->fineAdjust);
}

// --- rows and presses ---

TEST_F(CtlSeqGridTest, RowsOfValues)
{
    ControlSeq* c = shown(4);
    // The upper half counts rows down from the maximum, the lower half up from the minimum, each
    // rounded to the nearest 0.25. So 0.1 is 3.6 below the top and gives row 4, while -0.1 is 3.6
    // above the bottom and gives 7 - 4 = 3. Values outside the range give -1 or 8.
    const std::pair<float, int32_t> rows[] = {{0.1f, 4},  {-0.1f, 3}, {0.6f, 2},  {-1.0f, 7}, {1.1f, 0}, {1.2f, -1},
                                              {1.0f, 0},  {0.75f, 1}, {0.5f, 2},  {0.25f, 3}, {-0.25f, 4},
                                              {-0.5f, 5}, {-0.75f, 6}, {0.0f, 3}, {-1.2f, 8}};
    for (const auto& [v, row] : rows)
        EXPECT_EQ(row, c->rowForVal(v, -1.0f, 1.0f)) << v;
    // Going the other way, no row stands for the middle: row 3 is 1 - 3 x 0.25 and row 4 is -1 + 3
    // x 0.25. Each row's value must map back to that same row.
    const float values[8] = {1.0f, 0.75f, 0.5f, 0.25f, -0.25f, -0.5f, -0.75f, -1.0f};
    for (int32_t r = 0; r < 8; ++r) {
        EXPECT_FLOAT_EQ(values[r], c->minMaxPV(r, -1.0f, 1.0f)) << r;
        EXPECT_EQ(r, c->rowForVal(values[r], -1.0f, 1.0f)) << r;
    }
    // Nothing to divide by: no row, and no number that is none.
    EXPECT_EQ(-1, c->rowForVal(2.0f, 2.0f, 2.0f));
    EXPECT_EQ(-1, c->rowForVal(std::nanf(""), -1.0f, 1.0f));
    // Converting a float too large for the integer type is undefined in C++, so huge values must
    // still come out on the proper side of the grid, above for positive and below for negative.
    EXPECT_LT(c->rowForVal(1.0e30f, -1.0f, 1.0f), 0);
    EXPECT_GT(c->rowForVal(-1.0e30f, -1.0f, 1.0f), 7);
}

TEST_F(CtlSeqGridTest, BarPresses)
{
    ControlSeq* c = shown(4);
    // A press takes the row's value, except that pressing a middle row which already holds the
    // step sends it to 0: 0.25 on row 3 and -0.25 on row 4. At the end row, 1.0 on row 0 stays
    // 1.0. A result of 0 lights both middle pads.
    const struct {
        float before;
        uint32_t row;
        float after;
        uint32_t colour, style;
        bool middlePads;
    } cases[] = {
        {0.0f, 3, 0.0f, 29, 0, true},     {0.0f, 4, -0.25f, 63, 1, false}, {0.25f, 3, 0.0f, 29, 0, true},
        {0.25f, 5, -0.5f, 63, 1, false},  {-0.25f, 4, 0.0f, 29, 0, true},  {1.0f, 0, 1.0f, 63, 1, false},
        {0.5f, 7, -1.0f, 63, 1, false},
    };
    for (const auto& k : cases) {
        put(c, 1, k.before);
        grid->clearCalls();
        // The press answers 1 when the grid is to light the pressed pad in the colour and style
        // given back. Where the module sends the whole column itself, as on the keyboard, it
        // answers 0.
        EXPECT_EQ(1u, grid->press(k.row, 1));
        EXPECT_EQ(k.colour, grid->lastColour) << k.before << " row " << k.row;
        EXPECT_EQ(k.style, grid->lastStyle) << k.before << " row " << k.row;
        grid->lift(k.row, 1);
        EXPECT_FLOAT_EQ(k.after, value(c, 1)) << k.before << " row " << k.row;
        if (k.middlePads) {
            EXPECT_EQ(29u, grid->pad(3, 1));
            EXPECT_EQ(29u, grid->pad(4, 1));
        }
    }
    // A press past the sequence grows it.
    c->getModuleRemoteInfo(grid)->setSectionIndex(3);
    // Section 3 starts at step 24, so column 7 is step 31, past the default 16 steps.
    grid->tap(0, 7);
    EXPECT_EQ(32, c->seqSize());
    EXPECT_FLOAT_EQ(1.0f, value(c, 31));
}

TEST_F(CtlSeqGridTest, KeyboardPressesSetIntervalsAndWidenTheRange)
{
    ControlSeq* c = shown(0);
    // The interval is 12 x (octave - 5) plus the row's degree, so octave 8 with row 4 gives 36 + 5
    // = 41. Range 1 still holds 24, but 35 and 41 need range 2.
    const struct {
        uint32_t octave, row;
        float interval;
        int32_t range;
    } cases[] = {{5, 1, 11, 0}, {7, 7, 24, 1}, {8, 4, 41, 2}, {7, 1, 35, 2}};
    for (const auto& k : cases) {
        set(c, C::kRange, 0);
        // The top row picks the octave, column 0 being octave 1.
        grid->tap(0, k.octave - 1);
        EXPECT_EQ(k.octave, c->getModuleRemoteInfo(grid)->getLpadPart());
        grid->clearCalls();
        EXPECT_EQ(0u, grid->tap(k.row, 3));
        EXPECT_FLOAT_EQ(k.interval, value(c, 3)) << k.octave << " " << k.row;
        EXPECT_EQ(k.range, c->getIntParam(C::kRange)) << k.octave << " " << k.row;
        const auto sent = grid->callsOf(Kind::Column);
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(3u, sent[0].column);
        EXPECT_EQ(60u, sent[0].colours[k.row]) << k.octave << " " << k.row;
    }
    // The octave row asks for a whole redraw.
    grid->clearCalls();
    grid->tap(0, 2);
    EXPECT_EQ(1u, grid->redrawRequests);
}

TEST_F(CtlSeqGridTest, KeyboardColumns)
{
    ControlSeq* c = shown(0);
    // The row follows the note within its octave and the colour tells which octave: 60 for 0 to
    // 11, 29 for the one above, 13 for the one below. So -8 is degree 4 and shares row 5 with 4
    // and 16.
    const struct {
        float v;
        uint32_t row, colour;
    } cases[] = {{0, 7, 60}, {4, 5, 60}, {16, 5, 29}, {-8, 5, 13}, {1, 6, 60}, {-1, 1, 13}, {12, 7, 29}};
    for (const auto& k : cases) {
        put(c, 0, k.v);
        uint32_t out[8];
        c->gr_PitchedColumnColors(grid, 0, out, 0, 8, 0);
        std::vector<uint32_t> want(8, 12u);
        want[0] = 63;
        want[k.row] = k.colour;
        EXPECT_EQ(want, std::vector<uint32_t>(out, out + 8)) << k.v;
    }
    // A step below -48 (written behind the range's back, as a damaged file would) has no
    // degree: no pad, and nothing written past the column.
    uint32_t out[9];
    // The ninth entry is a guard behind the eight the call may fill; it must still read 99
    // afterwards.
    out[8] = 99;
    c->setIndexedFloatParamByOffset(Sequencer::commonParamPosition(C::kStepValue), 0, -49.0f);
    // Makes sure the value really was stored out of range, since a clamped one would leave the
    // case below untested.
    ASSERT_FLOAT_EQ(-49.0f, value(c, 0));
    c->gr_PitchedColumnColors(grid, 0, out, 4, 8, 1);
    EXPECT_EQ((std::vector<uint32_t>{60, 62, 62, 62, 62, 62, 62, 62, 99}), std::vector<uint32_t>(out, out + 9));
}

// --- new steps ---

TEST_F(CtlSeqGridTest, ThePlayingStepsColumnIsYellow)
{
    ControlSeq* c = shown(4, {0.5f, 0.0f, -1.0f});
    grid->clearCalls();
    grid->newStep(0, 1);
    auto sent = grid->callsOf(Kind::Column);
    // A new step sends two columns, first the step left behind in its normal colours and then the
    // one now playing.
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ((std::vector<uint32_t>{12, 12, 63, 12, 12, 12, 12, 12}), sent[0].colours);
    EXPECT_EQ((std::vector<uint32_t>{62, 62, 62, 29, 29, 62, 62, 62}), sent[1].colours);
    grid->clearCalls();
    grid->newStep(1, 2);
    sent = grid->callsOf(Kind::Column);
    ASSERT_EQ(2u, sent.size());
    // Step 2's own pad, row 7 for -1.0, takes the playing colour as well, so the column is
    // uniform, unlike step 1, whose zero keeps its middle pair at 29.
    EXPECT_EQ(std::vector<uint32_t>(8, 62u), sent[1].colours);
    // Off the section: nothing.
    grid->clearCalls();
    grid->newStep(12, 13);
    EXPECT_TRUE(grid->calls.empty());
    (void)c;
}

// --- an empty range ---

TEST_F(CtlSeqGridTest, AnEmptyRangeDrawsTheMiddleAndPressesSetItsValue)
{
    ControlSeq* c = shown(4);
    customRange(c, 3.0f, 3.0f);
    // Both bounds must have arrived at 3, or the width would not be zero and the rest would prove
    // nothing.
    ASSERT_FLOAT_EQ(3.0f, c->getFloatParam(C::kSeqMinValue));
    ASSERT_FLOAT_EQ(3.0f, c->getFloatParam(C::kSeqMaxValue));
    const GridPads pads = grid->redraw();
    for (uint32_t col = 0; col < 8; ++col)
        EXPECT_EQ((std::vector<uint32_t>{12, 12, 12, 29, 29, 12, 12, 12}), column(pads, col)) << col;
    for (uint32_t row = 0; row < 8; ++row) {
        grid->clearCalls();
        EXPECT_EQ(0u, grid->tap(row, 2));
        EXPECT_FLOAT_EQ(3.0f, value(c, 2));
        ASSERT_EQ(1u, grid->callsOf(Kind::Column).size());
        EXPECT_EQ((std::vector<uint32_t>{12, 12, 12, 29, 29, 12, 12, 12}), grid->callsOf(Kind::Column)[0].colours);
    }
    // Fine adjust over it: a dark fine column, and presses set the one value.
    grid->press(3, 1);
    grid->advance(300);
    ASSERT_EQ(1u, grid->fineAdjust);
    // Column 1 was held, so the fine column is 5.
    EXPECT_EQ(std::vector<uint32_t>(8, 12u), column(grid->redraw(), 5));
    grid->press(6, 5);
    EXPECT_FLOAT_EQ(3.0f, value(c, 1));
    EXPECT_FALSE(std::isnan(value(c, 1)));
    // Starts at a value the call would not return, so the 0 checked below must have been written
    // by it.
    uint32_t symmetric = 9;
    EXPECT_FLOAT_EQ(0.0f, c->normalizedStepValue(1, &symmetric));
    EXPECT_EQ(0u, symmetric);
}

// --- the record and the controls page ---

TEST_F(CtlSeqGridTest, ControlsPageOffersInvertButNoGenerate)
{
    ControlSeq* c = shown(4);
    c->setPage(grid, C::kPageControls);
    for (uint32_t col = 0; col < 4; ++col) {
        grid->press(3, col);
        // Checked while the pad is still down, so that a value set on the press and cleared on the
        // lift would be noticed.
        EXPECT_EQ(0, c->getIntParam(Sequencer::kGenerate));
        grid->lift(3, col);
    }
    put(c, 0, 0.5f);
    grid->clearCalls();
    grid->press(3, 7);
    // The invert pad shows 15 while held and goes back to 62 on the lift.
    EXPECT_EQ(15u, grid->pad(3, 7));
    grid->lift(3, 7);
    EXPECT_EQ(62u, grid->pad(3, 7));
}

} // namespace
} // namespace ostrel_seq_test
