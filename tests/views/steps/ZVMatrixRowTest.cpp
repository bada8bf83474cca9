/*
 * Checks a step grid that keeps one 32-bit set per step, with bit r standing for row r. Clicks and
 * drags enter in points counted from the bottom left, and each resulting change is read back
 * twice: as text lines in the recording delegate and as the stored bits. Values set by code take
 * the same storage path but leave the delegate's lines empty, so the tests can prepare a row first
 * and then compare the lines exactly. The last test renders a labelled grid and probes single
 * pixels for its colours.
 */
#include "base/NoteNames.h"
#include "views/steps/ZVMatrixRow.h"
#include "views/support/StepTestSupport.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QImage>

namespace ostrel_views {
namespace {

using ostrel_views_test::RecordingDelegate;
using ostrel_views_test::probe;
using ostrel_views_test::upAt;

// 16 steps of 32 points by 32 rows of 10 points.
struct MatrixFixture {
    // Declared before the row so that it is destroyed after it; the row holds a pointer to it.
    RecordingDelegate delegate;
    ZVMatrixRow row{QRectF(0, 0, 512, 320), nullptr};
    MatrixFixture()
    {
        // The 8 that follows the message name in the expected lines is this tag.
        row.setTag(8);
        row.setDelegate(&delegate);
        row.setNumColsNumRows(16, 32);
        row.recalcViewScalars();
    }
    // Aims at the middle of a cell so that rounding cannot tip a click into a neighbour: cell(5,
    // 3) is x 176, y 35.
    QPoint cell(int32_t step, int32_t r) const { return upAt(&row, step * 32 + 16, r * 10 + 5); }
};

// The first cell of a gesture decides for the whole drag: unlit means paint, lit means erase. A
// step that already has the wanted state is still reported when the drag enters it, with its
// unchanged bits.
TEST(ZVMatrixRow, ClicksAndDragsPaintOrEraseInTheSenseOfTheFirstCell)
{
    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, uint32_t>> before; // step, bits
        std::vector<std::pair<int32_t, int32_t>> path;    // step, row
        // Each line reads tag, step, the step's whole new bit set, then 0. Clicking row 3 on a
        // step holding 1 gives 1 + 8 = 9; on a step holding 9 it gives 1.
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a click on an unlit cell", {{5, 0b0001}}, {{5, 3}}, {"viewChangedIndexIntValue 8 5 9 0"}},
        {"a click on a lit cell", {{5, 0b1001}}, {{5, 3}}, {"viewChangedIndexIntValue 8 5 1 0"}},
        {"painting across steps",
         {{1, 0b100}},
         {{0, 2}, {1, 2}, {2, 2}},
         {"viewChangedIndexIntValue 8 0 4 0", "viewChangedIndexIntValue 8 1 4 0", "viewChangedIndexIntValue 8 2 4 0"}},
        {"erasing leaves unlit cells unlit",
         {{0, 0b1}, {2, 0b11}},
         {{0, 0}, {1, 0}, {2, 0}},
         {"viewChangedIndexIntValue 8 0 0 0", "viewChangedIndexIntValue 8 1 0 0", "viewChangedIndexIntValue 8 2 2 0"}},
        {"moving within a cell reports once", {}, {{4, 7}, {4, 7}, {4, 7}}, {"viewChangedIndexIntValue 8 4 128 0"}},
        {"the top row", {}, {{15, 31}}, {"viewChangedIndexIntValue 8 15 -2147483648 0"}},
    };
    for (const Case& c : cases) {
        MatrixFixture f;
        // This must add no line of its own, since the comparison below is exact.
        for (const auto& [step, bits] : c.before) f.row.setIntStepValueAt(bits, step);
        std::vector<QPoint> points;
        for (const auto& [step, r] : c.path) points.push_back(f.cell(step, r));
        ostrel_views_test::drag(&f.row, points);
        // The delegate's int carries the bit set's 32 bits (bit 31 reads negative).
        EXPECT_EQ(f.delegate.lines, c.lines) << c.what;
    }
    // The reports alone don't show that the row kept the value, so one click is also read back
    // from storage.
    MatrixFixture f;
    f.row.setIntStepValueAt(0b0001, 5);
    ostrel_views_test::click(&f.row, f.cell(5, 3));
    EXPECT_EQ(f.row.intStepValueAt(5), 9u);
}

TEST(ZVMatrixRow, ClicksOutsideTheGridAndAuditions)
{
    MatrixFixture f;
    // At the grid's top edge and beyond the steps: nothing.
    ostrel_views_test::click(&f.row, upAt(&f.row, 40, 320));
    EXPECT_TRUE(f.delegate.empty());
    // Shift-option auditions the step and changes no bit.
    ostrel_views_test::click(&f.row, f.cell(6, 2), Qt::LeftButton, Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_EQ(f.delegate.lines, (std::vector<std::string>{"playStep 6", "stopStepPlay"}));
    EXPECT_EQ(f.row.intStepValueAt(6), 0u);
    // Not mouseable: nothing.
    f.delegate.clear();
    f.row.setMouseable(0);
    ostrel_views_test::click(&f.row, f.cell(1, 1));
    EXPECT_TRUE(f.delegate.empty());
}

// Writing past the last column grows the row to the next multiple of 16 above the step, up to 512:
// step 20 gives 32 columns, step 128 gives 144. Steps 512 and -1 are refused, leave 16 columns and
// read back as 0.
TEST(ZVMatrixRow, GrowthAndBadSteps)
{
    struct Case {
        int32_t step;
        int32_t colsAfter;
        bool stored;
    };
    const Case cases[] = {{15, 16, true}, {16, 32, true}, {20, 32, true}, {31, 32, true},
                          {32, 48, true}, {48, 64, true}, {127, 128, true}, {128, 144, true},
                          {511, 512, true}, {512, 16, false}, {-1, 16, false}};
    for (const Case& c : cases) {
        MatrixFixture f;
        // Googletest allows one stdout capture at a time, so each pass has to end its capture
        // before the next begins.
        testing::internal::CaptureStdout();
        f.row.setIntStepValueAt(5, c.step);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(f.row.numCols(), c.colsAfter) << c.step;
        EXPECT_EQ(f.row.intStepValueAt(c.step), c.stored ? 5u : 0u) << c.step;
        if (c.step == 512) {
            EXPECT_NE(out.find("ZVSliderRow2.setStepValue, index too big: 512"), std::string::npos);
        }
    }
    MatrixFixture f;
    // Rows a 32-bit set cannot hold do not exist.
    f.row.setNumColsNumRows(16, 40);
    EXPECT_EQ(f.row.numRows(), 32);
    // Rows 32 and -1 have no bit in the set; both writes must be dropped and leave step 2 at 0.
    f.row.setIntStepValueColRow(2, 32, 1);
    f.row.setIntStepValueColRow(2, -1, 1);
    EXPECT_EQ(f.row.intStepValueAt(2), 0u);
    EXPECT_EQ(f.row.intStepValueAtColRow(2, 40), 0u);
    f.row.setIntStepValueAt(0b10000, 3);
    // The cell getter answers the masked bit, not 0 or 1: row 4 reads as 16.
    EXPECT_EQ(f.row.intStepValueAtColRow(3, 4), 16u);
    f.row.setIntStepValueColRow(3, 0, 1);
    // Setting one cell keeps the others: 16 + 1 = 17.
    EXPECT_EQ(f.row.intStepValueAt(3), 17u);
    // Pushed by tag: bits by step, reporting nothing.
    f.row.setIntValueIndexForTag(6, 9, 8);
    EXPECT_EQ(f.row.intStepValueAt(9), 6u);
    EXPECT_TRUE(f.delegate.empty());
}

TEST(ZVMatrixRow, ScreenshotNoteRowsWithLabels)
{
    ZVMatrixRow row(QRectF(0, 0, 512, 320), nullptr);
    row.setNumColsNumRows(16, 32);
    row.setLabelMode(1);
    const QColor blackKey(60, 40, 60);
    for (int32_t r = 0; r < 32; ++r) {
        row.setObjectValueIndexForTag(QString::fromStdString(ostrel_base::noteNameWithOctave(48 + r)), r, 0);
        if (ostrel_base::isBlackKey(48 + r)) row.setRowColor(QVariant(blackKey), r);
    }
    // Zone 0 to 11 with step 2 playing gives the three lit states probed below: step 1 active,
    // step 2 playing, step 12 outside the zone.
    row.setStartStep(0);
    row.setEndStep(11);
    row.setCurrStep(2);
    // 0x91 sets bits 0, 4 and 7. Step 7 stays 0 so that its column shows bare row colours, and 0xF
    // at step 12 lights row 3, probed at y 35.
    const uint32_t chords[16] = {0x91, 0x91, 0x91, 0, 0x4400, 0x4400, 0x10010, 0, 0x91, 0, 0x80080, 0, 0xF, 0, 0x1, 0};
    for (int32_t s = 0; s < 16; ++s) row.setIntStepValueAt(chords[s], s);
    const QImage shot = ostrel_views_test::saveShot(&row, "Steps/matrix-row-16x32-note-names");
    // Image rows count down from the top, so y is flipped: y 5 in 320 points is image row 314.
    auto at = [&](double x, double y) { return probe(shot, int(x), ostrel_views_test::logicalSize(shot).height() - 1 - int(y)); };
    // Row 1 (Db) has the black-key colour where no cell is lit; row 0 (C) the background.
    EXPECT_TRUE(ostrel_views_test::sameColor(at(7 * 32 + 16, 15), blackKey, 3));
    EXPECT_TRUE(ostrel_views_test::sameColor(at(7 * 32 + 16, 5), row.backgroundColor(), 3));
    // Lit cells: the playing step in the LED colour, an active step dimmer, outside the zone grey.
    EXPECT_TRUE(ostrel_views_test::sameColor(at(2 * 32 + 16, 5), row.ledColor(), 3));
    EXPECT_TRUE(ostrel_views_test::sameColor(at(1 * 32 + 16, 45), row.ledOffColor(), 3));
    EXPECT_TRUE(ostrel_views_test::sameColor(at(12 * 32 + 16, 35), row.ledGrayColor(), 3));
    // Labels at the left of every row: ink in the first 30 points of row 0.
    int inked = 0;
    // Step 0 has row 0 lit, so the label lies over a lit cell. A pixel counts as ink only if it is
    // far from both the background and the lit colour.
    for (int x = 0; x < 30; ++x)
        for (int y = 1; y < 10; ++y)
            if (!ostrel_views_test::sameColor(at(x, y), row.backgroundColor(), 40) &&
                !ostrel_views_test::sameColor(at(x, y), row.ledOffColor(), 40))
                ++inked;
    EXPECT_GT(inked, 3);
}

} // namespace
} // namespace ostrel_views
