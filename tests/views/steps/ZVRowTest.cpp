/*
 * Checks the geometry, step state and tag handling of the row class, then the contextual menu
 * across several step views. Column count, frame width and the auto-resize and fixed-width
 * settings decide the cell width, which in turn decides hit testing and stripe positions. Start,
 * end and skip values together decide which steps are active. Menu tests install a scoped popper
 * that answers with a chosen action in place of a real popup, so a click runs straight through to
 * the delegate's recorded line.
 */
#include "views/ZVMenu.h"
#include "views/menu/ZVMenuPopper.h"
#include "views/steps/ZVKeyboard.h"
#include "views/steps/ZVMatrixRow.h"
#include "views/steps/ZVNoteView.h"
#include "views/steps/ZVRow.h"
#include "views/steps/ZVSliderRow2.h"
#include "views/steps/ZVStepLabelRow.h"
#include "views/support/StepTestSupport.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QColor>

#include <functional>
#include <memory>
#include <string>

namespace ostrel_views {
namespace {

using ostrel_views_test::RecordingDelegate;

// With auto resize a cell is 64 points wide below 16 steps, 32 at 16 and 24 above, unless a fixed
// width is set, and the frame widens to fit: 17 steps give 17 * 24 = 408. Without it the frame
// stays and the cell is the whole-point quotient: 300 / 16 gives 18.
TEST(ZVRow, CellWidthsByStepCountAndAutoResize)
{
    struct Case {
        int32_t steps;
        bool autoResize;
        // -1 means no fixed width. 0 is a real setting and gives cells of 0 points, as the end of
        // this test shows.
        float fixed;
        double frameWidth;
        float cellWidth;
        double widthAfter;
    };
    const Case cases[] = {
        {8, true, -1, 100, 64, 512},   {16, true, -1, 100, 32, 512},  {17, true, -1, 100, 24, 408},
        {64, true, -1, 100, 24, 1536}, {15, true, -1, 100, 64, 960},  {16, true, 20, 100, 20, 320},
        {16, true, -1, 1000, 32, 1000}, // never narrowed
        {16, false, -1, 300, 18, 300},  {64, false, -1, 300, 4, 300}, {5, false, -1, 101, 20, 101},
    };
    for (const Case& c : cases) {
        ZVRow row(QRectF(0, 0, c.frameWidth, 40), nullptr);
        // Both settings go in before the column count, whose call works out the cell width and the
        // frame.
        row.setAutoResize(c.autoResize);
        row.setFixedCellWidth(c.fixed);
        row.setNumColsNumRows(c.steps, 2);
        EXPECT_FLOAT_EQ(row.cellWidth(), c.cellWidth) << c.steps << " auto " << c.autoResize;
        EXPECT_DOUBLE_EQ(row.frame().width(), c.widthAfter) << c.steps << " auto " << c.autoResize;
        EXPECT_FLOAT_EQ(row.cellHeight(), 20);
        EXPECT_FLOAT_EQ(row.ctlHeight(), 40);
    }
    // A fresh row already counts as 16 columns, so its natural width is 16 * 32 = 512 although its
    // frame is only 100 wide.
    ZVRow row(QRectF(0, 0, 100, 40), nullptr);
    EXPECT_FLOAT_EQ(row.cellWidthForSeqOfSize(16), 32);
    EXPECT_FLOAT_EQ(row.naturalWidth(), 512);
    row.setFixedCellWidth(0);
    EXPECT_FLOAT_EQ(row.cellWidthForSeqOfSize(3), 0);
}

TEST(ZVRow, NarrowRowsHitNoColumn)
{
    // Fewer points than steps: cells of 0 points, no column anywhere and no division by zero.
    ZVRow row(QRectF(0, 0, 10, 20), nullptr);
    // Auto resize is on by default and would widen this row to 32 * 24 = 768 points; turning it
    // off first keeps 10 points for 32 steps, hence a cell width of 0.
    row.setAutoResize(false);
    row.setNumColsNumRows(32, 1);
    EXPECT_FLOAT_EQ(row.cellWidth(), 0);
    EXPECT_EQ(row.columnAt(0), -1);
    EXPECT_EQ(row.columnAt(5), -1);
    // A normal row: columns by truncation, -1 beyond the last.
    ZVRow wide(QRectF(0, 0, 100, 20), nullptr);
    // Auto resize takes this row from 100 to 512 points, so columns are 64 wide.
    wide.setNumColsNumRows(8, 1);
    EXPECT_EQ(wide.columnAt(63.9), 0);
    EXPECT_EQ(wide.columnAt(64), 1);
    EXPECT_EQ(wide.columnAt(511), 7);
    EXPECT_EQ(wide.columnAt(512), -1);
    // A quotient this large does not fit an int, and converting it would be undefined in C++, so
    // the range has to be tested before the conversion.
    EXPECT_EQ(wide.columnAt(1e300), -1);
}

// Skip flags survive growth, and columns that come into being start at 0. Shrinking to 8 discards
// the flags of steps 9 and 15: they do not return when the row grows back to 16, while step 1
// keeps its flag.
TEST(ZVRow, GrowingKeepsSkipFlagsAndClearsNewOnes)
{
    ZVRow row(QRectF(0, 0, 512, 20), nullptr);
    row.setNumColsNumRows(16, 1);
    for (int32_t s : {1, 9, 15}) row.setSkipValueAt(1, s);
    row.setNumColsNumRows(32, 1);
    EXPECT_EQ(row.skipValueAt(1), 1);
    EXPECT_EQ(row.skipValueAt(15), 1);
    for (int32_t s = 16; s < 32; ++s) EXPECT_EQ(row.skipValueAt(s), 0);
    row.setNumColsNumRows(8, 1);
    EXPECT_EQ(row.skipValueAt(9), 0); // outside the row
    row.setNumColsNumRows(16, 1);
    EXPECT_EQ(row.skipValueAt(1), 1);
    for (int32_t s = 8; s < 16; ++s) EXPECT_EQ(row.skipValueAt(s), 0) << s;
    // Bad steps: ignored by the setter, 0 when read.
    row.setSkipValueAt(1, -1);
    row.setSkipValueAt(1, 16);
    EXPECT_EQ(row.skipValueAt(-1), 0);
    EXPECT_EQ(row.skipValueAt(16), 0);
}

// Both ends of the zone belong to it. A start after the end wraps around: 12 to 3 covers steps 12
// to 15 and 0 to 3. A skipped step is inactive even inside the zone, and an end past the last
// column, such as 40, simply reaches the last step.
TEST(ZVRow, ActiveZones)
{
    struct Case {
        int32_t start, end;
        std::vector<int32_t> skipped;
        std::string active; // one character a step of 16
    };
    const Case cases[] = {
        {0, 15, {}, "1111111111111111"},  {2, 5, {}, "0011110000000000"},
        {12, 3, {}, "1111000000001111"},  {12, 3, {1, 13}, "1011000000001011"},
        {7, 7, {}, "0000000100000000"},   {7, 7, {7}, "0000000000000000"},
        {0, 40, {}, "1111111111111111"},  {14, 14, {}, "0000000000000010"},
    };
    for (const Case& c : cases) {
        ZVRow row(QRectF(0, 0, 512, 20), nullptr);
        row.setNumColsNumRows(16, 1);
        row.setStartStep(c.start);
        row.setEndStep(c.end);
        for (int32_t s : c.skipped) row.setSkipValueAt(1, s);
        std::string got;
        // One character per step lets a failure show the whole zone at once instead of a single
        // wrong step.
        for (int32_t s = 0; s < 16; ++s) got += row.stepInActiveZone(s) ? '1' : '0';
        EXPECT_EQ(got, c.active) << c.start << ".." << c.end;
    }
}

// Stripes must cover the row from 0 to 512 without gaps or overlaps, alternating two colours.
// Colour 0 takes its width in columns from the A table and colour 1 from the B table.
TEST(ZVRow, StripePatterns)
{
    ZVRow row(QRectF(0, 0, 512, 20), nullptr);
    row.recalcViewScalars();
    // Indexed by pattern: pattern 8 has A stripes of 3 columns and B stripes of 2.
    const int32_t widthA[] = {1, 2, 3, 4, 5, 2, 3, 4, 3, 4, 5};
    const int32_t widthB[] = {1, 2, 3, 4, 5, 3, 4, 5, 2, 3, 4};
    for (int32_t pattern = 0; pattern <= 10; ++pattern) {
        row.setStripePattern(pattern);
        const auto stripes = row.stripeRects();
        ASSERT_FALSE(stripes.empty());
        double x = 0;
        for (size_t i = 0; i < stripes.size(); ++i) {
            const auto& [r, colour] = stripes[i];
            EXPECT_EQ(colour, static_cast<int>(i % 2));
            EXPECT_DOUBLE_EQ(r.x(), x);
            // The row has 16 columns of 32 points, so a 3-column stripe is 96 points wide.
            const double full = (colour == 0 ? widthA[pattern] : widthB[pattern]) * 32.0;
            // Only the last stripe may be cut short, where the row ends inside it.
            if (i + 1 < stripes.size())
                EXPECT_DOUBLE_EQ(r.width(), full) << pattern;
            else
                EXPECT_LE(r.width(), full);
            x += r.width();
        }
        EXPECT_DOUBLE_EQ(x, 512) << pattern;
    }
    // Pattern 5: 2, 3, 2, 3, 2, 3 columns and a last column of A.
    row.setStripePattern(5);
    // Six full stripes use 15 of the 16 columns, which leaves one column of 32 points for the
    // seventh.
    const auto five = row.stripeRects();
    ASSERT_EQ(five.size(), 7u);
    EXPECT_DOUBLE_EQ(five[6].first.width(), 32);
    EXPECT_EQ(five[6].second, 0);
    // Any other pattern: 16 / 4 stripes of 100 points, the rest in the next colour.
    row.setStripePattern(11);
    const auto other = row.stripeRects();
    ASSERT_EQ(other.size(), 5u);
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(other[size_t(i)].first.width(), 100);
    EXPECT_DOUBLE_EQ(other[4].first.x(), 400);
    EXPECT_DOUBLE_EQ(other[4].first.width(), 112);
    // Stripe 4 is even, so it takes colour 0 again.
    EXPECT_EQ(other[4].second, 0);
    // A pattern without a table entry answers no widths, here for a negative number.
    EXPECT_FALSE(ZVRow::stripeWidths(-1).has_value());
}

// The derived colours keep the main hue: off has saturation 0.6 and value 0.5, while the marked
// and dark ones keep saturation 0.8 at values 0.4 and 0.2. Gray drops the saturation to 0.
TEST(ZVRow, LedColoursFollowTheMainColour)
{
    ZVRow row(QRectF(0, 0, 512, 20), nullptr);
    const QColor main = QColor::fromHsvF(0.5, 0.8, 1.0);
    row.setMainColor(main);
    EXPECT_EQ(row.ledColor(), main);
    // QColor stores its components as integers, so they are compared with a tolerance. The plain
    // hue difference works because 0.5 is far from the point where hue wraps from 1 to 0.
    auto near = [](const QColor& c, double h, double s, double v) {
        return std::abs(c.hsvHueF() - h) < 0.01 && std::abs(c.hsvSaturationF() - s) < 0.01 &&
               std::abs(c.valueF() - v) < 0.01;
    };
    EXPECT_TRUE(near(row.ledOffColor(), 0.5, 0.6, 0.5));
    EXPECT_TRUE(near(row.ledMrkColor(), 0.5, 0.8, 0.4));
    EXPECT_TRUE(near(row.ledDrkColor(), 0.5, 0.8, 0.2));
    EXPECT_NEAR(row.ledGrayColor().valueF(), 0.5, 0.01);
    EXPECT_EQ(row.ledGrayColor().hsvSaturationF(), 0);
}

// Each setting listens to its own tag, and a pushed value goes to the setting whose tag matches.
// Where several tags are equal, the first in the order takes the value and the rest stay as they
// were.
TEST(ZVRow, ValuesByTagInOrder)
{
    ZVRow row(QRectF(0, 0, 512, 20), nullptr);
    row.setNumColsNumRows(16, 1);
    row.setStartStepTag(11);
    row.setEndStepTag(12);
    row.setSkipStepTag(13);
    row.setCurrStepTag(14);
    row.setCursorTag(15);
    row.setStripePatternTag(16);
    row.setIntValueForTag(2, 11);
    row.setIntValueForTag(9, 12);
    row.setIntValueForTag(4, 14);
    row.setIntValueForTag(6, 15);
    row.setIntValueForTag(8, 16);
    // Skip flags are per step, so this push carries an index too: value 1, step 3, tag 13.
    row.setIntValueIndexForTag(1, 3, 13);
    row.setIntValueForTag(99, 77); // nobody's tag
    EXPECT_EQ(row.startStep(), 2);
    EXPECT_EQ(row.endStep(), 9);
    EXPECT_EQ(row.currStep(), 4);
    EXPECT_EQ(row.cursor(), 6);
    EXPECT_EQ(row.stripePattern(), 8);
    EXPECT_EQ(row.skipValueAt(3), 1);
    EXPECT_EQ(row.getNumTags(), 7);
    // Indices 1 to 6 list the tags in the order start, end, skip, current, cursor, stripe pattern;
    // past the last index the answer is 0.
    for (int32_t i = 1; i <= 6; ++i) EXPECT_EQ(row.getTagAtIndex(i), 10 + i);
    EXPECT_EQ(row.getTagAtIndex(7), 0);
    // Tags never set are 0: a value for tag 0 is a start step, the first in the order.
    ZVRow fresh(QRectF(0, 0, 512, 20), nullptr);
    fresh.setIntValueForTag(5, 0);
    EXPECT_EQ(fresh.startStep(), 5);
    // The cursor's tag is 0 as well, yet the start step has already taken the value.
    EXPECT_EQ(fresh.cursor(), 0);
}

TEST(ZVRow, ContextualChoiceReportsTheColumnUnderTheClick)
{
    RecordingDelegate delegate;
    ZVRow row(QRectF(0, 0, 512, 20), nullptr);
    row.setNumColsNumRows(16, 1);
    row.setTag(21);
    row.setDelegate(&delegate);
    auto menu = std::make_shared<ZVMenu>();
    menu->addItemWithTitle(QStringLiteral("Copy step"), 3);
    menu->addItemWithTitle(QStringLiteral("Paste step"), 4);
    menu->setMenuKey(QStringLiteral("stepCtx"));
    row.setContextualMenu(menu);
    // Stands in for the popup and picks the item with tag 4 at once. It has to be alive during the
    // click, or a real menu would be asked for.
    ZVScopedMenuPopper popper([](const ZVMenuPopup& popup) { return findMenuAction(popup.menu, 4); });
    // The fifth column: x from 128 to 160.
    ostrel_views_test::click(&row, ostrel_views_test::upAt(&row, 140, 10), Qt::RightButton);
    // 140 / 32 = 4.375, truncated to column 4.
    EXPECT_EQ(row.lastColNum(), 4);
    ASSERT_EQ(delegate.lines.size(), 1u);
    // The fields are the row's tag, the column, the menu's key and the chosen item's tag; the two
    // 4s are therefore different things.
    EXPECT_EQ(delegate.lines[0], "viewChangedContextualMenu 21 4 stepCtx 4");
    EXPECT_FALSE(row.ctxMenuOpen());
}

// The base opens the contextual menu on a right-button press and on a control-click: every step
// view shows it exactly once for either gesture, and its one choice is reported once (the rows
// with the column under the click, the step label row with the marker's tag).
TEST(ZVRow, ContextualClickOpensExactlyOneMenu)
{
    struct Case {
        const char* name;
        // A factory rather than a view, so that each gesture starts on a fresh one and no state
        // carries over from the previous click.
        std::function<std::unique_ptr<ZVView>()> make;
        std::string report;
    };
    const Case cases[] = {
        {"slider row", [] { return std::make_unique<ZVSliderRow2>(QRectF(0, 0, 512, 60)); },
         "viewChangedContextualMenu 21 4 stepCtx 4"},
        {"matrix row",
         [] {
             auto row = std::make_unique<ZVMatrixRow>(QRectF(0, 0, 512, 60));
             row->setNumColsNumRows(16, 4);
             return row;
         },
         "viewChangedContextualMenu 21 4 stepCtx 4"},
        {"note view", [] { return std::make_unique<ZVNoteView>(QRectF(0, 0, 512, 512)); },
         "viewChangedContextualMenu 21 4 stepCtx 4"},
        {"step label row",
         [] {
             auto row = std::make_unique<ZVStepLabelRow>(QRectF(0, 0, 512, 20));
             // The marker sits on step 4, the column under the click, so the report carries the
             // marker's tag 40 in place of the view's 21.
             row->setStartStepTag(40);
             row->setStartStep(4);
             return row;
         },
         "viewChangedContextualMenu 40 0 stepCtx 4"},
        {"keyboard", [] { return std::make_unique<ZVKeyboard>(QRectF(0, 0, 512, 60)); },
         "viewChangedContextualMenu 21 0 stepCtx 4"},
    };
    struct Gesture {
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
    };
    // Qt maps the Control key to MetaModifier on macOS, so the second entry is the control-click.
    const Gesture gestures[] = {{Qt::RightButton, Qt::NoModifier}, {Qt::LeftButton, Qt::MetaModifier}};
    for (const Case& c : cases) {
        for (const Gesture& g : gestures) {
            // Declared before the view so that it outlives it.
            RecordingDelegate delegate;
            std::unique_ptr<ZVView> view = c.make();
            view->setTag(21);
            view->setDelegate(&delegate);
            auto menu = std::make_shared<ZVMenu>();
            menu->addItemWithTitle(QStringLiteral("Copy step"), 3);
            menu->addItemWithTitle(QStringLiteral("Paste step"), 4);
            menu->setMenuKey(QStringLiteral("stepCtx"));
            view->setContextualMenu(menu);
            // Counted apart from the reports, because a second popup could open without adding a
            // second line.
            int popped = 0;
            ZVScopedMenuPopper popper([&](const ZVMenuPopup& popup) {
                ++popped;
                return findMenuAction(popup.menu, 4);
            });
            // The fifth column: x from 128 to 160.
            ostrel_views_test::click(view.get(), ostrel_views_test::upAt(view.get(), 140, 10), g.button, g.modifiers);
            EXPECT_EQ(popped, 1) << c.name << " button " << g.button;
            // Comparing the whole list also catches a control-click that is handled as an ordinary
            // left click as well, since an edit or a played note would add a line.
            EXPECT_EQ(delegate.lines, std::vector<std::string>{c.report}) << c.name << " button " << g.button;
            EXPECT_FALSE(view->ctxMenuOpen()) << c.name;
        }
    }
}

} // namespace
} // namespace ostrel_views
