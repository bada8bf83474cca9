/*
 * Checks how a controller finds, creates, saves and restores style tables, and how its views take
 * their colours from them. A lookup starts at the controller's own table and climbs through its
 * parent controllers to the table of the view manager, a process-wide instance that ends each
 * chain. Views reach the chain through their delegate and are found by tag once registered. Saved
 * styles are maps from attribute keys to four colour parts, grouped by view tag, with 0 for the
 * controller itself. The fixed key lists, style areas and the model link are covered as well.
 */
#include "views/ZCController.h"

#include "views/ZVViewManager.h"
#include "views/support/StyledTestViews.h"

#include <gtest/gtest.h>

namespace ostrel_views {
namespace {

using ostrel_views_test::ButtonStyledView;
using ostrel_views_test::KnobStyledView;

TEST(ZCController, StyleTableChain)
{
    ZVViewManager& mgr = ZVViewManager::instance();
    ZCController top;
    ZCController child(&top);
    // Neither controller has a table yet, so the search ends at the manager's. This must be
    // checked before the forced creation below.
    EXPECT_EQ(child.styleTable(), mgr.styleTable());
    EXPECT_EQ(top.state(), 1);
    auto forced = child.getStyleTableForceCreate();
    ASSERT_TRUE(forced);
    // A second call returns the table made by the first.
    EXPECT_EQ(child.getStyleTableForceCreate(), forced);
    // Forcing the child's table forced the parent's, whose parent is the root.
    ASSERT_TRUE(top.styleTableNoSearch());
    EXPECT_EQ(forced->parent(), top.styleTableNoSearch());
    EXPECT_EQ(top.styleTableNoSearch()->parent(), mgr.styleTable());
    // Tag 0 means the controller's own table.
    EXPECT_EQ(child.styleTableForTag(0), forced);
    EXPECT_EQ(child.styleTable(), forced);

    // Created without a table of its own, so its search stops one level up, at the table top
    // received when child's was forced.
    ZCController lone(&top);
    EXPECT_EQ(lone.styleTable(), top.styleTableNoSearch());
}

TEST(ZCController, SetStyleTableReappliesTheViews)
{
    ZCController panel;
    KnobStyledView knob;
    knob.setTag(4);
    knob.setDelegate(&panel);
    panel.registerView(&knob);
    auto table = std::make_shared<ZVStyleTable>();
    table->setAttribute(QColor(Qt::green), kZVStylePrimary, 6, kZVAreaBody);
    // Setting the table does two things, checked next: it links the parentless table under the
    // manager's, and it makes the registered knob take the new colour without a further call.
    panel.setStyleTable(table);
    EXPECT_EQ(table->parent(), ZVViewManager::instance().styleTable());
    EXPECT_EQ(knob.mainColor(), QColor(Qt::green));
    EXPECT_EQ(panel.viewForTag(4), &knob);
    panel.unregisterView(&knob);
    EXPECT_EQ(panel.viewForTag(4), nullptr);
}

TEST(ZCController, KeyLists)
{
    EXPECT_EQ(ZCController::colorStyleKeys(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(ZCController::enumStyleKeys(), (std::vector<int32_t>{9, 11, 10, 13, 12, 15, 14}));
    const std::vector<int32_t> scopes = ZCController::allStyleEditorScopeKeys();
    ASSERT_EQ(scopes.size(), 24u);
    EXPECT_EQ(scopes.front(), 0);
    // The scopes run from 0 to 20 and then go on at 22, so index and scope agree only up to 20,
    // and the 24th entry is 24.
    EXPECT_EQ(scopes[20], 20);
    EXPECT_EQ(scopes[21], 22);
    EXPECT_EQ(scopes.back(), 24);
    ZCController c;
    EXPECT_EQ(c.styleEditorAreaKeys(), std::vector<int32_t>{0});
}

TEST(ZCController, SavedFormKeepsOnlyColours)
{
    ZCController panel;
    ZVStyleTable table;
    table.setAttribute(QColor::fromRgbF(1.0f, 0.5f, 0.25f, 0.75f), kZVStyleBorder, 6, 1);
    // An integer attribute, which the saved form leaves out: the map ends up with the colour
    // alone.
    table.setAttribute(int32_t{2}, kZVStyleBorderStyle, 6, 1);
    testing::internal::CaptureStdout();
    const ZCController::StyleHashmap map = panel.hashmapFromStyleTable(table);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(map.size(), 1u);
    // The key packs area, state and style as decimal digits: 1 * 10000 + 6 * 100 + 5 = 10605, with
    // 5 for the border style.
    const auto& rgba = map.at(10605);
    EXPECT_NEAR(rgba[0], 1.0f, 1e-3);
    EXPECT_NEAR(rgba[1], 0.5f, 1e-2);
    EXPECT_NEAR(rgba[2], 0.25f, 1e-2);
    EXPECT_NEAR(rgba[3], 0.75f, 1e-2);
    // A debug line: printed only below log level 3.
    const bool logged = out.find("ZCCtlr, hashmapFromStyleTable, unexpected NSObject subclass!") != std::string::npos;
    // Compared in both directions, because the log level belongs to the shared manager and is not
    // set here.
    EXPECT_EQ(logged, ZVViewManager::instance().logLevel() < 3);

    // Read back: only colour keys make entries.
    ZCController::StyleHashmap saved = map;
    // Its last digits give style 9, which KeyLists finds among the enum styles.
    saved[10609] = {1, 1, 1, 1};  // not a colour key
    const ZVStyleTablePtr back = ZCController::styleTableFromHashmap(saved);
    EXPECT_EQ(back->attributes().size(), 1u);
    EXPECT_NEAR(zvStyleColor(back->getAttribute(5, 6, 1)).greenF(), 0.5f, 1e-2);
}

TEST(ZCController, TablesFromTheSavedMapGoToTheirViews)
{
    // Declared before the knob so that it is destroyed after it, and the knob's delegate outlives
    // the knob.
    ZCController panel;
    KnobStyledView knob;
    knob.setTag(7);
    knob.setDelegate(&panel);
    panel.registerView(&knob);
    ZCController::StylePropertyMap map;
    map[0][ZVStyleTable::attributeKeyForStyle(kZVStyleBorder, 6, 1)] = {0, 0, 1, 1};
    map[7][ZVStyleTable::attributeKeyForStyle(kZVStylePrimary, 6, 1)] = {1, 0, 0, 1};
    map[99][ZVStyleTable::attributeKeyForStyle(kZVStylePrimary, 0, 1)] = {0, 1, 0, 1};  // no such view
    panel.setupStyleTablesFromHashMap(map);
    EXPECT_EQ(knob.mainColor(), QColor(255, 0, 0));
    EXPECT_EQ(knob.borderColor(), QColor(0, 0, 255));  // through the panel's table
    ASSERT_TRUE(knob.styleTableNoSearch());
    EXPECT_EQ(knob.styleTableNoSearch()->parent(), panel.styleTableNoSearch());
    const ZCController::StylePropertyMap all = panel.allStylesAsPropertyMap();
    // Only 0 and 7 come back; the entry for tag 99 found no view and left nothing behind.
    EXPECT_EQ(all.size(), 2u);
    EXPECT_EQ(all.at(7), map.at(7));
    EXPECT_EQ(all.at(0), map.at(0));
}

TEST(ZCController, AreasAndStylesOverAViewTree)
{
    ZCController panel;
    QWidget header;
    // Puts the knob one level deeper than the button, so both calls on the header have to reach
    // nested views too.
    auto* box = new QWidget(&header);
    auto* knob = new KnobStyledView(box);
    auto* button = new ButtonStyledView(&header);
    knob->setDelegate(&panel);
    button->setDelegate(&panel);
    ZCController::setAreaForSubviews(2, {&header});
    EXPECT_EQ(knob->styleArea(), 2);
    EXPECT_EQ(button->styleArea(), 2);
    panel.getStyleTableForceCreate()->setAttribute(QColor(Qt::yellow), kZVStylePrimary, 0, 2);
    // The attribute went straight into the table, so the views are told to read their colours
    // again.
    ZCController::updateSubViewsForNewStyle({&header});
    EXPECT_EQ(knob->mainColor(), QColor(Qt::yellow));
    EXPECT_EQ(button->mainColor(), QColor(Qt::yellow));
}

TEST(ZCController, ModelLink)
{
    ZCController c;
    // Four different numbers, so two swapped arguments would show.
    c.setModelLink(9, 1, 3, 1204);
    EXPECT_EQ(c.modelLink().domain, 9);
    EXPECT_EQ(c.modelLink().scope, 1);
    EXPECT_EQ(c.modelLink().type, 3);
    EXPECT_EQ(c.modelLink().id, 1204);
}

} // namespace
} // namespace ostrel_views
