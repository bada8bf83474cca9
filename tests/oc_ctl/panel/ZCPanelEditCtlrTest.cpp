// The custom panel's edit window on the booted interface: its layout loaded by name, five
// placeholder rows of 24 points titled "control" (none for any other list), row 0 selected,
// the stack colour behind the list, shown and hidden; with a picture of it.
#include "oc_ctl/support/BootedInterface.h"

#include "oc_ctl/layouts/ZCLayouts.h"
#include "oc_ctl/panel/ZCPanelEditCtlr.h"
#include "views/ZVViewManager.h"
#include "views/lists/ZVListItem.h"
#include "views/lists/ZVListView.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_oc_ctl::ZCPanelEditCtlr;
using ostrel_views_test::probe;
using ostrel_views_test::sameColor;

class PanelEditCtlrTest : public BootedInterface {};

TEST_F(PanelEditCtlrTest, ListsFiveControlRowsWithTheFirstSelected)
{
    EXPECT_TRUE(ostrel_oc_ctl::ZCLayouts::hasLayout(QStringLiteral("PanelEditProto")));
    auto edit = std::make_unique<ZCPanelEditCtlr>(main.get());
    ostrel_views::ZVListView* list = edit->listView();
    ASSERT_NE(nullptr, list);
    ASSERT_NE(nullptr, edit->window());
    EXPECT_EQ(5, edit->numRowsForListView(list));
    ostrel_views::ZVListView other(QRectF(0, 0, 100, 100), nullptr);
    EXPECT_EQ(0, edit->numRowsForListView(&other));
    EXPECT_EQ(nullptr, edit->listItemForRow(0, &other));
    EXPECT_EQ(nullptr, edit->listItemForRow(5, list));
    ASSERT_EQ(5, list->numberOfListItems());
    for (int32_t row = 0; row < 5; ++row) {
        ostrel_views::ZVListItem* item = list->listItemAtIndex(row);
        ASSERT_NE(nullptr, item) << row;
        EXPECT_EQ(QStringLiteral("control"), item->title());
        EXPECT_EQ(24, item->height());
        EXPECT_EQ(24.0f, edit->heightForRow(row, list));
    }
    EXPECT_EQ(list->listItemAtIndex(0), list->selectedItem());
    // A row is made as wide as the list (which then fits it beside its scroller).
    std::unique_ptr<ostrel_views::ZVView> made(edit->listItemForRow(2, list));
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(list->width(), made->width());
    EXPECT_EQ(24, made->height());
    // Choosing another row or changing a value does nothing to the list.
    edit->itemSelectedInListView(list->listItemAtIndex(3), list);
    edit->viewChangedIntValue(1, 1);
    EXPECT_EQ(5, list->numberOfListItems());

    edit->show();
    pumpFor(5);
    EXPECT_TRUE(edit->window()->isVisible());
    const QImage shot = ostrel_views_test::saveShot(edit->window(), QStringLiteral("PanelEdit/list"));
    const QColor stack = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("z3StackMod"));
    // The margin around the list shows the window's colour; the rows differ from it.
    EXPECT_TRUE(sameColor(probe(shot, 3, 3), stack, 6)) << probe(shot, 3, 3).name().toStdString();
    edit->hide();
    pumpFor(2);
    EXPECT_FALSE(edit->window()->isVisible());
}

} // namespace
} // namespace ostrel_oc_ctl_test
