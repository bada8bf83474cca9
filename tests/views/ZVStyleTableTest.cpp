/*
 * Checks how style values are keyed, looked up along a chain of tables and taken over by views. A
 * value is stored under a style, a scope and an area; a table that has no answer falls back to
 * scope 0 and then to its parent, but never to another area. Views start from their own table or,
 * without one, from the table their delegate supplies, and copy what they find into their fields
 * in setupStyles(). A change to a table therefore shows in a view only after setupStyles() has run
 * again.
 */
#include "views/ZVStyleTable.h"

#include <gtest/gtest.h>

namespace ostrel_views {
namespace {

TEST(ZVStyleTable, AttributeKeysAndColourKeys)
{
    // The key is area * 10000 + scope * 100 + style: area 1, scope 6, style 5 gives 10605.
    EXPECT_EQ(ZVStyleTable::attributeKeyForStyle(5, 6, 1), 10605);
    EXPECT_EQ(ZVStyleTable::attributeKeyForStyle(15, 0, 2), 20015);
    // The last two digits decide, so 101 and 10605 count as styles 1 and 5, while 100 counts as 0.
    // The pairs 0 and 1, and 8 and 9, mark the edges of the colour range.
    for (int32_t key : {1, 8, 101, 10605}) EXPECT_TRUE(ZVStyleTable::styleKeyIsColor(key)) << key;
    for (int32_t key : {0, 9, 15, 100}) EXPECT_FALSE(ZVStyleTable::styleKeyIsColor(key)) << key;
}

} // namespace
} // namespace ostrel_views

#include "views/ZCController.h"
#include "views/ZVViewManager.h"
#include "views/support/RecordingDelegate.h"
#include "views/support/StyledTestViews.h"

namespace ostrel_views {
namespace {

using ostrel_views_test::ButtonStyledView;
using ostrel_views_test::KnobStyledView;
using ostrel_views_test::RecordingDelegate;

TEST(ZVStyleTable, LookupChainOwnScopeZeroParentRoot)
{
    auto root = std::make_shared<ZVStyleTable>();
    auto panel = std::make_shared<ZVStyleTable>();
    auto own = std::make_shared<ZVStyleTable>();
    panel->setParent(root);
    own->setParent(panel);
    // The arguments are value, style, scope and area. Each entry holds a different number, so the
    // result tells which one answered.
    root->setAttribute(int32_t{1}, 9, 0, 1);
    panel->setAttribute(int32_t{2}, 9, 0, 1);
    panel->setAttribute(int32_t{3}, 9, 6, 1);
    own->setAttribute(int32_t{4}, 10, 0, 1);

    EXPECT_EQ(zvStyleInt(own->getAttribute(10, 6, 1)), 4);  // own table, scope 0 fallback
    EXPECT_EQ(zvStyleInt(own->getAttribute(9, 6, 1)), 3);   // parent, exact scope
    EXPECT_EQ(zvStyleInt(own->getAttribute(9, 2, 1)), 2);   // parent, scope 0
    EXPECT_EQ(zvStyleInt(root->getAttribute(9, 2, 1)), 1);  // root
    own->setAttribute(int32_t{5}, 9, 6, 1);
    EXPECT_EQ(zvStyleInt(own->getAttribute(9, 6, 1)), 5);
    // The area is never widened.
    EXPECT_FALSE(own->getAttribute(9, 6, 2).has_value());
    EXPECT_FALSE(own->getAttribute(9, 6, 0).has_value());
    // Without the parents only the exact entry answers.
    EXPECT_FALSE(own->getAttribute(10, 6, 1, false).has_value());
    // Passing false also turns off the fallback to scope 0: the panel has style 9 for scopes 0 and
    // 6, but not for 2.
    EXPECT_FALSE(panel->getAttribute(9, 2, 1, false).has_value());
    EXPECT_TRUE(panel->getAttribute(9, 6, 1, false).has_value());
    // Clearing removes only the table's own entry, so the parent's 3 is visible again.
    own->clearAttribute(9, 6, 1);
    EXPECT_EQ(zvStyleInt(own->getAttribute(9, 6, 1)), 3);
    EXPECT_FALSE(std::make_shared<ZVStyleTable>()->getAttribute(1, 0, 1).has_value());
}

TEST(ZVStyleTable, CloneCopiesEntriesNotTheParent)
{
    auto parent = std::make_shared<ZVStyleTable>();
    parent->setAttribute(QColor(Qt::red), 1, 0, 1);
    ZVStyleTable table;
    table.setParent(parent);
    table.setAttribute(int32_t{2}, 9, 4, 1);
    auto copy = table.clone();
    EXPECT_EQ(copy->parent(), nullptr);
    EXPECT_EQ(zvStyleInt(copy->getAttribute(9, 4, 1)), 2);
    EXPECT_FALSE(copy->getAttribute(1, 4, 1).has_value());
    // The original still finds the red of its parent, through scope 0, so the miss in the copy
    // comes from the parent not being cloned.
    EXPECT_TRUE(table.getAttribute(1, 4, 1).has_value());
    // Writing to the copy must leave the original at 2; the two share no entries.
    copy->setAttribute(int32_t{7}, 9, 4, 1);
    EXPECT_EQ(zvStyleInt(table.getAttribute(9, 4, 1)), 2);
}

TEST(ZVStyleTable, ViewsTakeTheirLookFromTheChain)
{
    ZVViewManager& mgr = ZVViewManager::instance();
    ZCController panel;
    KnobStyledView bodyKnob, headerKnob;
    ButtonStyledView bodyButton, headerButton;
    for (ZVView* v : std::initializer_list<ZVView*>{&bodyKnob, &headerKnob, &bodyButton, &headerButton})
        v->setDelegate(&panel);
    headerKnob.setStyleArea(2);
    headerButton.setStyleArea(2);

    // Only the root: the knob's main colour "SelClr", border "Gray0Clr".
    bodyKnob.setupStyles();
    EXPECT_EQ(bodyKnob.mainColor(), mgr.getColor("SelClr"));
    EXPECT_EQ(bodyKnob.borderColor(), mgr.getColor("Gray0Clr"));
    // A header button: radius 5, no background style (the header has none).
    headerButton.setBackgroundStyle(1);
    headerButton.setupStyles();
    EXPECT_FLOAT_EQ(headerButton.cornerRadius(), 5.0f);
    EXPECT_EQ(headerButton.backgroundStyle(), 0u);
    EXPECT_FALSE(headerButton.textColor() == QColor());

    // A knob-scope border colour for the body in the panel's table.
    panel.getStyleTableForceCreate()->setAttribute(QColor(Qt::magenta), kZVStyleBorder, 6, kZVAreaBody);
    // Only the body knob matches both scope 6 and the body area. The body button differs in scope
    // and the header knob in area, so both keep the root's colour.
    for (ZVView* v : std::initializer_list<ZVView*>{&bodyKnob, &headerKnob, &bodyButton, &headerButton}) v->setupStyles();
    EXPECT_EQ(bodyKnob.borderColor(), QColor(Qt::magenta));
    EXPECT_EQ(bodyButton.borderColor(), mgr.getColor("Gray0Clr"));
    EXPECT_EQ(headerKnob.borderColor(), mgr.getColor("Gray0Clr"));

    // The view's own table comes first; without one, the delegate is asked.
    RecordingDelegate delegate;
    KnobStyledView alone;
    alone.setDelegate(&delegate);
    EXPECT_EQ(alone.styleTable(), nullptr);
    EXPECT_EQ(delegate.lines, std::vector<std::string>{"styleTable"});
    alone.setupStyles();  // nothing in the chain: empty colour roles
    EXPECT_FALSE(alone.mainColor().isValid());
    auto mine = std::make_shared<ZVStyleTable>();
    // Stored for scope 0, so the knob finds it through the fallback from its own scope.
    mine->setAttribute(QColor(Qt::cyan), kZVStylePrimary, 0, kZVAreaBody);
    alone.setStyleTable(mine);
    // Emptied so that the check below can show that the delegate is not asked once the view has
    // its own table.
    delegate.clear();
    alone.setupStyles();
    EXPECT_EQ(alone.mainColor(), QColor(Qt::cyan));
    EXPECT_TRUE(delegate.empty());
    EXPECT_EQ(alone.styleTableNoSearch(), mine);
}

TEST(ZVStyleTable, SetupStylesDropsTheBorderPathAndAppliesCorners)
{
    ZCController panel;
    ButtonStyledView button(QRectF(0, 0, 40, 20), nullptr);
    button.setDelegate(&panel);
    // Builds a path first; otherwise hasBorderPath() would be false below without setupStyles()
    // having dropped anything. A path kept from before would still have the old corners and
    // radius.
    button.buildBorderPath();
    auto table = panel.getStyleTableForceCreate();
    table->setAttribute(int32_t{1}, kZVStyleTopRightCorner, 2, kZVAreaBody);
    table->setAttribute(int32_t{2}, kZVStyleTopLeftCorner, 2, kZVAreaBody);
    table->setAttribute(int32_t{12}, kZVStyleCornerRadius, 2, kZVAreaBody);
    table->setAttribute(int32_t{3}, kZVStyleBackgroundStyle, 2, kZVAreaBody);
    button.setupStyles();
    EXPECT_FALSE(button.hasBorderPath());
    EXPECT_EQ(button.topRightCornerStyle(), 1);
    EXPECT_EQ(button.topLeftCornerStyle(), 2);
    EXPECT_FLOAT_EQ(button.cornerRadius(), 12.0f);
    EXPECT_EQ(button.backgroundStyle(), 3u);
    EXPECT_FALSE(button.isOpaque());
}

} // namespace
} // namespace ostrel_views
