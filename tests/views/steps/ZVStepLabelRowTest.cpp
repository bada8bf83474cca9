/*
 * Checks the row of step numbers that carries the start and end markers of the active zone. A
 * press picks the marker in that cell, moves carry it from step to step with a message for each
 * new one, and the release sends one closing message if it moved. Messages carry the tag of the
 * marker and not of the row, so the fixture gives start tag 40 and end tag 41. Right clicks follow
 * the same choice of marker, and the last test reads the drawing from pixels.
 */
#include "views/ZVMenu.h"
#include "views/menu/ZVMenuPopper.h"
#include "views/steps/ZVStepLabelRow.h"
#include "views/support/StepTestSupport.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QImage>

namespace ostrel_views {
namespace {

using ostrel_views_test::RecordingDelegate;
using ostrel_views_test::probe;
using ostrel_views_test::upAt;

// A row of 16 cells, each 32 wide, with its delegate declared first so that it outlives the row
// pointing to it. The first step given to dragSteps is the press, which decides the marker; the
// remaining ones are moves.
struct StepLabelFixture {
    RecordingDelegate delegate;
    ZVStepLabelRow row{QRectF(0, 0, 512, 20), nullptr};
    StepLabelFixture()
    {
        row.setDelegate(&delegate);
        row.setStartStepTag(40);
        row.setEndStepTag(41);
        row.recalcViewScalars();
    }
    // A drag through the centres of the given steps.
    void dragSteps(const std::vector<int32_t>& steps)
    {
        std::vector<QPoint> points;
        for (int32_t s : steps) points.push_back(upAt(&row, s * 32 + 16, 8));
        ostrel_views_test::drag(&row, points);
    }
};

// Interim moves arrive as viewIsChanging and the result as viewChangedIndexIntValue, so a listener
// can tell a passing position from a final one. When both markers share a step, the press takes
// the end marker. A drag that returns to its first step still sends the closing message, because
// the listener was told of the steps between.
TEST(ZVStepLabelRow, MarkerDragsReportEachNewStepAndTheFinalOne)
{
    struct Case {
        const char* what;
        int32_t start, end;
        std::vector<int32_t> path;
        std::vector<std::string> lines;
        int32_t startAfter, endAfter;
    };
    const Case cases[] = {
        {"end from 15 to 11",
         0,
         15,
         {15, 14, 13, 12, 11},
         {"viewIsChanging 41 0 14 0", "viewIsChanging 41 0 13 0", "viewIsChanging 41 0 12 0",
          "viewIsChanging 41 0 11 0", "viewChangedIndexIntValue 41 0 11 0"},
         0,
         11},
        {"skipping steps", 0, 15, {15, 12, 11}, {"viewIsChanging 41 0 12 0", "viewIsChanging 41 0 11 0",
                                                 "viewChangedIndexIntValue 41 0 11 0"}, 0, 11},
        {"start across the end", 2, 5, {2, 4, 7}, {"viewIsChanging 40 0 4 0", "viewIsChanging 40 0 7 0",
                                                   "viewChangedIndexIntValue 40 0 7 0"}, 7, 5},
        {"one step moves the end", 4, 4, {4, 6}, {"viewIsChanging 41 0 6 0", "viewChangedIndexIntValue 41 0 6 0"}, 4, 6},
        {"a click that moves nothing", 0, 15, {15}, {}, 0, 15},
        {"back where it started", 0, 15, {15, 14, 15}, {"viewIsChanging 41 0 14 0", "viewIsChanging 41 0 15 0",
                                                         "viewChangedIndexIntValue 41 0 15 0"}, 0, 15},
        {"no marker under the click", 0, 15, {7, 8, 9}, {}, 0, 15},
    };
    for (const Case& c : cases) {
        StepLabelFixture f;
        f.row.setStartStep(c.start);
        f.row.setEndStep(c.end);
        f.dragSteps(c.path);
        EXPECT_EQ(f.delegate.lines, c.lines) << c.what;
        EXPECT_EQ(f.row.startStep(), c.startAfter) << c.what;
        EXPECT_EQ(f.row.endStep(), c.endAfter) << c.what;
    }
    // Crossed markers make the zone wrap.
    StepLabelFixture f;
    f.row.setStartStep(2);
    f.row.setEndStep(5);
    // The start marker moves to 9 and passes the end marker at 5. The zone then runs from 9 to the
    // last step and on from 0 to 5, so 12 and 3 are inside and 7 is not.
    f.dragSteps({2, 9});
    EXPECT_EQ(f.row.stepInActiveZone(12), 1);
    EXPECT_EQ(f.row.stepInActiveZone(3), 1);
    EXPECT_EQ(f.row.stepInActiveZone(7), 0);
    // Positions beyond the row during a drag are ignored.
    f.delegate.clear();
    // The press lands on the end marker, so the silence comes from the positions outside the row
    // being dropped and not from a missed marker.
    ostrel_views_test::drag(&f.row, {upAt(&f.row, 5 * 32 + 16, 8), upAt(&f.row, -100, 8), upAt(&f.row, 700, 8)});
    EXPECT_TRUE(f.delegate.empty());
}

// 17 cells in 100 points are under 6 points wide and get the small box and arrow, while cells of
// 32 points get the larger ones. The end marker starts out on the last step, 15 × 32 = 480.
TEST(ZVStepLabelRow, BoxSizesByCellWidthAndIgnoredValues)
{
    ZVStepLabelRow narrow(QRectF(0, 0, 100, 20), nullptr);
    narrow.setNumColsNumRows(17, 1);
    EXPECT_FLOAT_EQ(narrow.boxWidth(), 10);
    EXPECT_FLOAT_EQ(narrow.arrowWidth(), 3);
    StepLabelFixture f;
    EXPECT_FLOAT_EQ(f.row.boxWidth(), 14);
    EXPECT_FLOAT_EQ(f.row.arrowWidth(), 5);
    EXPECT_FLOAT_EQ(f.row.boxHeight(), 12);
    EXPECT_EQ(f.row.endStepRect(), QRectF(480, 0, 32, 12));
    // Per-step values, skip flags included, are not the label row's.
    f.row.setSkipStepTag(42);
    // The skip tag is known to the row, yet a value pushed for a single step is dropped; the push
    // for tag 40, which has no step index, does move the start marker.
    f.row.setIntValueIndexForTag(1, 3, 42);
    EXPECT_EQ(f.row.skipValueAt(3), 0);
    f.row.setIntValueForTag(6, 40);
    EXPECT_EQ(f.row.startStep(), 6);
    EXPECT_EQ(f.row.styleScope(), 14);
}

// The popper stands in for a user who picks the item with tag 2, so no real menu has to be
// answered. The recorded line holds the marker's tag, the menu's key and the chosen item's tag,
// which lets one shared menu serve both markers.
TEST(ZVStepLabelRow, ContextualChoiceOnAMarkerCarriesItsTag)
{
    StepLabelFixture f;
    f.row.setStartStep(3);
    auto menu = std::make_shared<ZVMenu>();
    menu->addItemWithTitle(QStringLiteral("Reset"), 2);
    menu->setMenuKey(QStringLiteral("markerCtx"));
    f.row.setContextualMenu(menu);
    int popped = 0;
    // The callback counts in a variable declared before the popper, so the variable is still there
    // for as long as the popper can be called.
    ZVScopedMenuPopper popper([&](const ZVMenuPopup& popup) {
        ++popped;
        return findMenuAction(popup.menu, 2);
    });
    ostrel_views_test::click(&f.row, upAt(&f.row, 3 * 32 + 10, 8), Qt::RightButton);
    ostrel_views_test::click(&f.row, upAt(&f.row, 15 * 32 + 10, 8), Qt::RightButton);
    // No marker there: no menu.
    ostrel_views_test::click(&f.row, upAt(&f.row, 8 * 32 + 10, 8), Qt::RightButton);
    EXPECT_EQ(popped, 2);
    EXPECT_EQ(f.delegate.lines, (std::vector<std::string>{"viewChangedContextualMenu 40 0 markerCtx 2",
                                                          "viewChangedContextualMenu 41 0 markerCtx 2"}));
    // A marker whose tag is 0 reports nothing.
    f.delegate.clear();
    f.row.setEndStepTag(0);
    ostrel_views_test::click(&f.row, upAt(&f.row, 15 * 32 + 10, 8), Qt::RightButton);
    EXPECT_TRUE(f.delegate.empty());
    // Even when nothing is reported, the open flag must be cleared again, or the row would go on
    // as if its menu were showing.
    EXPECT_FALSE(f.row.ctxMenuOpen());
}

// With start 10 beyond end 4 both markers must still be drawn in full. Point 344 is 24 into the
// cell of step 10, right of its box, and 135 is 7 into the cell of step 4, left of its box.
TEST(ZVStepLabelRow, ScreenshotCrossedMarkersAndCursor)
{
    ZVStepLabelRow row(QRectF(0, 0, 512, 20), nullptr);
    row.setBackgroundColor(QColor(40, 40, 40));
    row.setStartStep(10);
    row.setEndStep(4);
    row.setCursor(7);
    row.setShowCursor(1);
    row.setMainColor(QColor(0, 160, 255));
    const QImage shot = ostrel_views_test::saveShot(&row, "Steps/step-label-row-crossed-markers");
    // Turns a y-up height into an image row, so y 0 is the bottom line of the picture.
    auto at = [&](int x, int y) { return probe(shot, x, ostrel_views_test::logicalSize(shot).height() - 1 - y); };
    // The start marker's arrow right of its box in green, the end marker's left of its box in red.
    EXPECT_TRUE(ostrel_views_test::sameColor(at(344, 8), row.startStepColor(), 10));
    EXPECT_TRUE(ostrel_views_test::sameColor(at(135, 8), row.endStepColor(), 10));
    EXPECT_TRUE(ostrel_views_test::sameColor(at(341, 3), row.startStepColor(), 10));
    // The cursor bar under step 7: x from trunc(7.2 × 32) + 5 = 235, 9 wide, 2 high.
    EXPECT_TRUE(ostrel_views_test::sameColor(at(236, 0), QColor(0, 160, 255), 3));
    EXPECT_TRUE(ostrel_views_test::sameColor(at(250, 0), QColor(40, 40, 40), 3));
    // Every step has its number: ink in each cell away from the markers.
    for (int32_t step : {0, 1, 7, 12, 15}) {
        int inked = 0;
        for (int x = step * 32; x < step * 32 + 32; ++x)
            for (int y = 2; y < 18; ++y)
                if (!ostrel_views_test::sameColor(at(x, y), QColor(40, 40, 40), 30)) ++inked;
        EXPECT_GT(inked, 4) << step;
    }
}

} // namespace
} // namespace ostrel_views
