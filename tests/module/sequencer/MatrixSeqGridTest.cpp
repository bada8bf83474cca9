// The matrix sequencer's pad-grid edit page against a recording grid manager: both parts of a
// fixed pattern against grids drawn by hand, presses toggling a row on a step through the
// integer setter, the part selectors and buttons, the playing step's column and the module's
// own page state.

#include "module/sequencer/MatrixSeqFixture.h"

#include "model/framework/ModuleRemoteInfo.h"
#include "support/FakeGridManager.h"
#include "support/GridGolden.h"
#include "support/TestEnv.h"

#include <vector>

namespace ostrel_matrix_test {
namespace {

using ostrel_grid_test::FakeGridManager;
using Kind = FakeGridManager::Kind;

// A pad's row picks the bit by 7 - row + 6 * part, for rows 2 to 7: pad row 7 is bit 0 in part 0
// and bit 6 in part 1, pad row 2 is bit 5 or bit 11. The column plus 8 times the section index is
// the step.
class MatrixGridTest : public MatrixSeqTest {
protected:
    MatrixGridTest() { bufferFrames = 64; }
    void SetUp() override
    {
        MatrixSeqTest::SetUp();
        grid = FakeGridManager::make(mm);
        grid->retain();
    }
    // The grid is deactivated while it still holds the fixture's reference; only then is that
    // reference dropped and the base fixture torn down.
    void TearDown() override
    {
        if (shownMatrix)
            shownMatrix->setRemoteManagerActive(grid, 0);
        grid->release();
        MatrixSeqTest::TearDown();
    }
    // The masks sit on the edges of the layout: bits 5 and 6 lie either side of the part split, 11
    // is the top row, step 4 has every row, step 5 none, and bit 15 of step 6 lies above the
    // twelve rows.
    MatrixSeq* shown()
    {
        MatrixSeq* m = makeMatrix();
        const uint32_t masks[8] = {1u << 0, 1u << 5, 1u << 6, 1u << 11, 0xfff, 0, 1u << 15, (1u << 1) | (1u << 10)};
        for (uint32_t s = 0; s < 8; ++s)
            mask(m, s, masks[s]);
        grid->show(m);
        m->setPage(grid, X::kPageEdit);
        m->pageChanged(grid);
        shownMatrix = m;
        return m;
    }
    ostrel_model::ModuleRemoteInfo* record(MatrixSeq* m) { return m->getModuleRemoteInfo(grid); }
    uint32_t maskAt(MatrixSeq* m, uint32_t s) { return uint32_t(m->getIndexedIntParam(X::kPitchBitMap, s)); }

    FakeGridManager* grid = nullptr;
    // Stays null in a test that never calls shown(), which TearDown checks; no reference is taken.
    MatrixSeq* shownMatrix = nullptr;
};

TEST_F(MatrixGridTest, BothPartsOfAFixedPatternMatchTheirHandDrawnGrids)
{
    MatrixSeq* m = shown();
    const auto golden =
        ostrel_grid_test::readGridGolden(ostrel_test::sourcePath("tests/data/grid/matrixseq_pages.txt"));
    ASSERT_EQ(2u, golden.size());
    EXPECT_EQ(ostrel_grid_test::showGrid(golden.at("part0")), ostrel_grid_test::showGrid(grid->redraw()));
    record(m)->setLpadPart(1);
    EXPECT_EQ(ostrel_grid_test::showGrid(golden.at("part1")), ostrel_grid_test::showGrid(grid->redraw()));
    // The module's own page state draws part 0 of the first section, whatever the manager shows.
    std::array<uint32_t, 64> own;
    own.fill(0);
    // The manager's record is still on part 1 here, so a match with part0 can't come from that
    // record.
    m->lpadUpdateFullEditPage(own.data(), 8, 8);
    EXPECT_EQ(ostrel_grid_test::showGrid(golden.at("part0")), ostrel_grid_test::showGrid(own));
    EXPECT_EQ(0u, m->getOwnPageState()[0]);
    EXPECT_EQ(0u, m->getOwnPageState()[1]);
}

TEST_F(MatrixGridTest, APressTogglesThePadsRowOnItsStepAndSendsTheColumn)
{
    MatrixSeq* m = shown();
    const struct {
        uint32_t part, row, column, step, bit;
    } cases[] = {{0, 7, 0, 0, 0}, {0, 2, 5, 5, 5}, {1, 2, 3, 3, 11}, {1, 7, 6, 6, 6}, {1, 3, 0, 0, 10}};
    for (const auto& k : cases) {
        record(m)->setLpadPart(k.part);
        // Read afresh for each case, since step 0 comes up twice: the first case clears its bit 0,
        // the last sets its bit 10.
        const uint32_t before = maskAt(m, k.step);
        grid->clearCalls();
        EXPECT_EQ(0u, grid->tap(k.row, k.column));
        EXPECT_EQ(before ^ (1u << k.bit), maskAt(m, k.step)) << k.row << "," << k.column;
        const auto sent = grid->callsOf(Kind::Column);
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(k.column, sent[0].column);
        // Colour 12 is an unset pad and 60 a set one, so a bit that was set before the press must
        // now show 12.
        EXPECT_EQ((before & (1u << k.bit)) ? 12u : 60u, sent[0].colours[k.row]);
    }
    // Row 1, releases and pads off the grid do nothing; the second section's steps are 8 on.
    record(m)->setLpadPart(0);
    grid->clearCalls();
    uint32_t colour = 0, style = 0;
    // By the row formula row 1 would give 7 - 1 = bit 6, a valid row that part 1 shows, so the
    // press has to be refused by its pad row. Step 4 starts full, so a stray toggle would show as
    // a missing bit.
    EXPECT_EQ(0u, grid->tap(1, 4));
    EXPECT_EQ(0u, m->gr_HandleGridPress(grid, 7, 4, 0, &colour, &style));
    EXPECT_EQ(0u, m->gr_HandleGridPress(grid, 8, 4, 1, &colour, &style));
    EXPECT_EQ(0xfffu, maskAt(m, 4));
    EXPECT_TRUE(grid->callsOf(Kind::Column).empty());
    record(m)->setSectionIndex(1);
    grid->tap(7, 2);
    EXPECT_EQ(1u, maskAt(m, 10));
}

TEST_F(MatrixGridTest, RowZeroAndThePartButtonsPickThePart)
{
    MatrixSeq* m = shown();
    uint32_t a = 0, b = 0;
    // The first colour belongs to the decrement button and the second to the increment; 60 marks a
    // direction that can still move, 12 one at its end.
    EXPECT_EQ(1u, m->gr_GetPartColors(grid, &a, &b));
    EXPECT_EQ(12u, a);
    EXPECT_EQ(60u, b);
    grid->clearCalls();
    grid->tap(0, 1);
    EXPECT_EQ(1u, record(m)->getLpadPart());
    EXPECT_EQ(1u, grid->redrawRequests);
    grid->tap(0, 5);
    EXPECT_EQ(1u, record(m)->getLpadPart()) << "columns 2 to 7 of row 0 pick nothing";
    EXPECT_EQ(1u, grid->redrawRequests);
    // At the last part the call answers 0 and leaves the part alone, yet still fills in both
    // colours.
    EXPECT_EQ(0u, m->incrPart(grid, &a, &b));
    EXPECT_EQ(60u, a);
    EXPECT_EQ(12u, b);
    EXPECT_EQ(1u, m->decrPart(grid, &a, &b));
    EXPECT_EQ(0u, record(m)->getLpadPart());
    EXPECT_EQ(12u, a);
    EXPECT_EQ(60u, b);
    EXPECT_EQ(0u, m->decrPart(grid, &a, &b));
    EXPECT_EQ(1u, m->incrPart(grid, &a, &b));
    EXPECT_EQ(1u, record(m)->getLpadPart());
    // Off the edit page both buttons are dark.
    m->setPage(grid, X::kPageGate);
    m->pageChanged(grid);
    m->gr_GetPartColors(grid, &a, &b);
    EXPECT_EQ(12u, a);
    EXPECT_EQ(12u, b);
}

TEST_F(MatrixGridTest, ANewStepRedrawsTheOldColumnPlainAndTheNewOneHighlighted)
{
    shown();
    grid->clearCalls();
    // The arguments are the old step, then the new one. Step 4 is full, so its six row pads return
    // to 60; step 5 is empty, so 62 is the highlight on unset pads. Rows 0 and 1 stay 12 in both
    // columns.
    grid->newStep(4, 5);
    const auto sent = grid->callsOf(Kind::Column);
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(4u, sent[0].column);
    EXPECT_EQ((std::vector<uint32_t>{12, 12, 60, 60, 60, 60, 60, 60}), sent[0].colours);
    EXPECT_EQ(5u, sent[1].column);
    EXPECT_EQ((std::vector<uint32_t>{12, 12, 62, 62, 62, 62, 62, 62}), sent[1].colours);
    // Steps of another section are not drawn.
    grid->clearCalls();
    grid->newStep(8, 9);
    EXPECT_TRUE(grid->calls.empty());
}

} // namespace
} // namespace ostrel_matrix_test
