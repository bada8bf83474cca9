/*
 * Drives a segmented button through synthetic clicks and direct setter calls, then checks the
 * lines a recording delegate collected, the selected value and the drawn pixels. Clicks are given
 * in Qt widget points, while segment layout, end paths and frames count y upwards, so the tests
 * convert with height minus y. A selected value exists in two forms: the one clients push and
 * receive, which includes the value offset, and the zero-based one that intValue() returns.
 */
#include "views/controls/ZVMultiButton.h"

#include "views/support/PaintRecorder.h"
#include "views/support/RecordingDelegate.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrel_views {
namespace {

using ostrel_views_test::RecordingDelegate;
using ostrel_views_test::probe;

// Labels run from first to last inclusive, so 0 to count - 1 gives count segments, and a last
// below first adds none.
void multiButtonFill(ZVMultiButton& b, int first, int last)
{
    for (int v = first; v <= last; ++v) b.addItem(QString::number(v));
}

TEST(ZVMultiButton, SegmentsReportTheirValues)
{
    struct Case {
        int32_t ordering, offset, count;
        int x;
        std::string report;
    };
    // With ordering 0 the value is offset plus segment index: x 85 falls in the fifth of nine
    // segments, giving -4 + 4 = 0. With ordering 1 the index is counted from the other end: x 5
    // with offset 10 and three segments gives 10 + 2 - 0 = 12.
    const Case cases[] = {
        {0, -4, 9, 5, "viewChangedIntValue 1 -4"},  {0, -4, 9, 175, "viewChangedIntValue 1 4"},
        {0, -4, 9, 85, "viewChangedIntValue 1 0"},  {1, 0, 3, 5, "viewChangedIntValue 1 2"},
        {1, 0, 3, 90, "viewChangedIntValue 1 1"},   {1, 0, 3, 175, "viewChangedIntValue 1 0"},
        {1, 10, 3, 5, "viewChangedIntValue 1 12"},
    };
    for (const Case& c : cases) {
        ZVMultiButton b(QRectF(0, 0, 180, 18), nullptr);
        RecordingDelegate d;
        b.setDelegate(&d);
        b.setTag(1);
        multiButtonFill(b, 0, c.count - 1);
        // Ordering and offset are set before valueOfSegment() is asked for the starting value,
        // because both decide which value a segment stands for.
        b.setOrdering(c.ordering);
        b.setValueOffset(c.offset);
        // Start on a segment the click does not hit.
        b.setIntValue(b.valueOfSegment(c.x < 90 ? c.count - 1 : 0));
        ostrel_views_test::click(&b, QPoint(c.x, 9));
        // Comparing the whole list also proves that the setIntValue() call before the click
        // reported nothing.
        EXPECT_EQ(d.lines, std::vector<std::string>{c.report}) << c.x << " ordering " << c.ordering;
    }
}

TEST(ZVMultiButton, PushedValuesSelectSegmentsWithoutReports)
{
    ZVMultiButton b(QRectF(0, 0, 180, 18), nullptr);
    RecordingDelegate d;
    b.setDelegate(&d);
    multiButtonFill(b, -4, 4);
    b.setValueOffset(-4);
    b.setIntValue(2);
    // The pushed 2 is stored less the offset: 2 - (-4) = 6, the index of the label "2" among -4 to
    // 4.
    EXPECT_EQ(b.intValue(), 6);
    EXPECT_EQ(b.stringValueForIntValue(2), QStringLiteral("2"));
    EXPECT_EQ(b.stringValueForIntValue(-4), QStringLiteral("-4"));
    b.setIntValue(-1);
    // Unlike intValue(), the previous value comes back with the offset included, so it is 2 and
    // not 6.
    EXPECT_EQ(b.prevIntValue(), 2);
    // Outside the segments: none is highlighted, no text.
    b.setIntValue(5);
    // 5 - (-4) = 9 is one past the last index, 8. The value is kept as pushed and not clamped, so
    // lookup and drawing must both cope with an index that has no segment.
    EXPECT_EQ(b.intValue(), 9);
    EXPECT_TRUE(b.stringValueForIntValue(5).isNull());
    EXPECT_TRUE(b.stringValueForIntValue(-5).isNull());
    ostrel_views_test::grabImage(&b);
    EXPECT_TRUE(d.empty());
    EXPECT_EQ(b.undoFlags(), 9);
    EXPECT_EQ(b.styleScope(), 5);
}

TEST(ZVMultiButton, AColumnCountsFromTheTop)
{
    ZVMultiButton b(QRectF(0, 0, 30, 80), nullptr);
    RecordingDelegate d;
    b.setDelegate(&d);
    multiButtonFill(b, 0, 3);
    b.setIntValue(1);
    // Subtracting from the height turns an upward y into a Qt y: 70 is near the top and selects
    // item 0, 5 is near the bottom and selects item 3. Starting from 1 makes both clicks real
    // changes.
    ostrel_views_test::click(&b, QPoint(15, 80 - 70));
    ostrel_views_test::click(&b, QPoint(15, 80 - 5));
    EXPECT_EQ(d.lines, (std::vector<std::string>{"viewChangedIntValue 0 0", "viewChangedIntValue 0 3"}));
}

TEST(ZVMultiButton, SelectedSegmentOptionAndDisabledClicksChangeNothing)
{
    ZVMultiButton b(QRectF(0, 0, 90, 18), nullptr);
    RecordingDelegate d;
    b.setDelegate(&d);
    b.setTag(3);
    multiButtonFill(b, 0, 2);
    // Segment 0 is already selected, so this click must leave no line; the single line expected
    // below comes from the Alt-click, which asks for the default value instead of selecting the
    // segment under it.
    ostrel_views_test::click(&b, QPoint(10, 9));
    ostrel_views_test::click(&b, QPoint(50, 9), Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(d.lines, std::vector<std::string>{"setDefaultValueForView 3"});
    EXPECT_EQ(b.intValue(), 0);
    d.clear();
    b.setViewEnabled(false);
    ostrel_views_test::click(&b, QPoint(50, 9));
    EXPECT_TRUE(d.empty());
    EXPECT_EQ(b.intValue(), 0);
}

TEST(ZVMultiButton, WithoutSegmentsItDrawsAndSelectsNothing)
{
    ZVMultiButton b(QRectF(0, 0, 90, 18), nullptr);
    RecordingDelegate d;
    b.setDelegate(&d);
    // With no segments the width is not divided by their number: the result is the full 90 less 4.
    EXPECT_FLOAT_EQ(b.buttonWidth(), 86);
    EXPECT_EQ(b.segmentAt(QPointF(10, 9)), -1);
    ostrel_views_test::click(&b, QPoint(10, 9));
    EXPECT_TRUE(d.empty());
    EXPECT_TRUE(b.stringValueForIntValue(0).isNull());
    const QImage shot = ostrel_views_test::grabImage(&b);
    EXPECT_EQ(ostrel_views_test::logicalSize(shot), QSize(90, 18));
}

TEST(ZVMultiButton, EndPathsFollowTheCurvedCorners)
{
    ZVMultiButton row(QRectF(0, 0, 90, 18), nullptr);
    multiButtonFill(row, 0, 2);
    row.setTopLeftCornerStyle(1);
    row.setBottomLeftCornerStyle(1);
    // The paths are built from the segments and corner styles in force at the time of the call, so
    // it comes after both are set. Curving the two left corners of a row yields a left path alone.
    row.buildEndPaths();
    EXPECT_TRUE(row.leftEndPath().has_value());
    EXPECT_FALSE(row.rightEndPath().has_value());
    EXPECT_FALSE(row.topEndPath().has_value());
    ZVMultiButton column(QRectF(0, 0, 30, 80), nullptr);
    multiButtonFill(column, 0, 3);
    column.setTopLeftCornerStyle(1);
    column.setTopRightCornerStyle(1);
    column.buildEndPaths();
    EXPECT_TRUE(column.topEndPath().has_value());
    EXPECT_FALSE(column.bottomEndPath().has_value());
    EXPECT_FALSE(column.leftEndPath().has_value());
    // The top end covers the top segment's area but not the rounded-off corner.
    const QRectF area = column.topEndPath()->boundingRect();
    // In upward coordinates the rectangle's top() is its smaller y, which here is the lower edge
    // of the top segment.
    EXPECT_NEAR(area.top(), 80 - column.buttonHeight(), 0.01);
    EXPECT_TRUE(column.topEndPath()->contains(QPointF(15, 70)));
    EXPECT_FALSE(column.topEndPath()->contains(QPointF(1.5, 79.5)));
}

TEST(ZVMultiButton, PicturesWithCurvedEndsAndDisabled)
{
    // The sheet is declared before its child buttons, so they are destroyed first and detach
    // themselves; in the other order the parent would try to delete objects that live on the
    // stack.
    QWidget sheet;
    sheet.resize(200, 60);
    sheet.setAutoFillBackground(true);
    ZVMultiButton first(QRectF(5, 35, 90, 18), &sheet), last(QRectF(105, 35, 90, 18), &sheet),
        embossed(QRectF(5, 8, 90, 18), &sheet), disabled(QRectF(105, 8, 90, 18), &sheet);
    for (ZVMultiButton* b : {&first, &last, &embossed, &disabled}) multiButtonFill(*b, 1, 3);
    for (ZVMultiButton* b : {&first, &last, &disabled}) {
        b->setViewStyle(0);
        b->setAllCornerStyles(1);
        b->setCornerRadius(6);
    }
    // Values are indexes here, not labels: 2 selects the third segment, labelled "3", which is why
    // the probe near the right end finds the main colour.
    last.setIntValue(2);
    embossed.setIntValue(1);
    disabled.setIntValue(1);
    disabled.setViewEnabled(false);
    const QImage shot = ostrel_views_test::saveShot(&sheet, QStringLiteral("MultiButton/curved-ends-embossed-disabled"));
    const QColor main = first.mainColor(), grey5 = ZVViewManager::instance().getColor(QStringLiteral("Gray5Clr"));
    // The first segment's curved end is filled inside, and its rounded corner is not.
    EXPECT_TRUE(ostrel_views_test::sameColor(probe(shot, 5 + 7, 60 - 35 - 9), main, 6));
    EXPECT_FALSE(ostrel_views_test::sameColor(probe(shot, 5, 60 - 35 - 18), main, 30));
    EXPECT_TRUE(ostrel_views_test::sameColor(probe(shot, 105 + 85, 60 - 35 - 9), main, 6));
    EXPECT_FALSE(ostrel_views_test::sameColor(probe(shot, 105 + 89, 60 - 35 - 18), main, 30));
    // Disabled: the selected segment (second, x 31..61) in "Gray5Clr".
    EXPECT_TRUE(ostrel_views_test::sameColor(probe(shot, 105 + 35, 60 - 8 - 12), grey5, 6));
}

} // namespace
} // namespace ostrel_views
