// The chord row: its column lines by groups of four, no lines below two columns, values by tag
// ignored, and its cap of 128 columns.
#include "views/steps/ZVChordRow.h"

#include <gtest/gtest.h>

namespace {

using ostrel_views::ZVChordRow;

TEST(ZVChordRowTest, GridLinesAlternateByGroupsOfFour)
{
    ZVChordRow row(QRectF(0, 0, 768, 200));
    row.setFixedCellWidth(48);
    row.setDetail1Color(Qt::red);
    row.setDetail2Color(Qt::blue);
    row.setNumColsNumRows(1, 1);
    // A single column has no inner border, so nothing is left to draw.
    EXPECT_TRUE(row.gridLines().empty());
    row.setNumColsNumRows(16, 1);
    const auto lines = row.gridLines();
    ASSERT_EQ(lines.size(), 15u);
    for (int c = 1; c < 16; ++c) {
        // Lines stand between columns only, so entry 0 belongs to column 1 at x 48.
        const auto& [rect, color] = lines[size_t(c - 1)];
        EXPECT_EQ(rect, QRectF(48.0 * c, 1, 1, 200)) << c;
        // Columns 4 to 7 and 12 to 15 take the second colour, the others the first.
        const bool second = (c >= 4 && c <= 7) || c >= 12;
        EXPECT_EQ(color, second ? QColor(Qt::blue) : QColor(Qt::red)) << c;
    }
}

TEST(ZVChordRowTest, ValuesByTagAreIgnoredAndTheStepIsOnlyStored)
{
    ZVChordRow row(QRectF(0, 0, 768, 200));
    row.setNumColsNumRows(16, 1);
    row.setStartStepTag(5);
    row.setIntValueForTag(7, 5);
    row.setIntValueIndexForTag(1, 3, 5);
    row.setFloatValueIndexForTag(0.5f, 3, 5);
    // Still 0 although 7 was sent to tag 5, the very tag set as the start step's.
    EXPECT_EQ(row.startStep(), 0);
    EXPECT_EQ(row.skipValueAt(3), 0);
    row.setCurrStep(9);
    EXPECT_EQ(row.currStep(), 9);
}

TEST(ZVChordRowTest, AtMost128Columns)
{
    ZVChordRow row(QRectF(0, 0, 768, 200));
    row.setFixedCellWidth(48);
    const struct {
        // The rows share one ZVChordRow, so cuts is a running total: 256 and 512 are each cut to
        // 128 and raise it to 2, and 16 leaves it there.
        int32_t asked, shown, cuts;
    } cases[] = {{128, 128, 0}, {256, 128, 1}, {512, 128, 2}, {16, 16, 2}};
    for (const auto& c : cases) {
        row.setNumColsNumRows(c.asked, 1);
        EXPECT_EQ(row.numCols(), c.shown) << c.asked;
        EXPECT_EQ(row.columnsCut(), c.cuts) << c.asked;
    }
}

} // namespace
