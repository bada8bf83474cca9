// The menu model: lookups by tag, title and object value through submenus with and without the
// lookup maps, the maps after the items change (refilled port and preset menus), selection and
// its edge cases with the lines they print.

#include "views/ZVMenu.h"
#include "views/ZVViewManager.h"

#include <gtest/gtest.h>

#include <QIcon>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

using ostrel_views::ZVMenu;
using ostrel_views::ZVMenuItem;
using ostrel_views::ZVViewManager;

namespace {

// A port reference as a private menu carries it: equal when it names the same port.
struct MenuModelPortRef {
    int moduleId = 0;
    int portId = 0;
    bool operator==(const MenuModelPortRef& o) const { return moduleId == o.moduleId && portId == o.portId; }
};

// What a line prints as at the interface's log level: nothing at or above the threshold.
std::string menuModelLine(int32_t below, const std::string& line)
{
    return ZVViewManager::instance().logLevel() < below ? line : std::string();
}

std::string menuModelErr(const std::string& text) { return menuModelLine(6, "ERR " + text + "\n"); }
std::string menuModelWarn(const std::string& text) { return menuModelLine(5, "WRN " + text + "\n"); }
std::string menuModelDebug(const std::string& text) { return menuModelLine(3, "    " + text + "\n"); }

// Starts capturing standard output, with the view manager made first: its creation prints a
// line of its own.
void menuModelCapture()
{
    ZVViewManager::instance();
    testing::internal::CaptureStdout();
}

std::string menuModelPtr(const void* p)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%p", p);
    return buf;
}

// A tree: "Alpha" 1, "Beta" 2, "Ports" 3 opening {"In A" 10, "Beta" 2, "Deep" 11 opening {"Leaf" 20}},
// "Gamma" 4. Tag 2 and the title "Beta" occur at the top and in the submenu.
struct MenuModelTree {
    std::shared_ptr<ZVMenu> menu = std::make_shared<ZVMenu>(7, QSizeF(80, 16));
    std::shared_ptr<ZVMenu> ports = std::make_shared<ZVMenu>();
    std::shared_ptr<ZVMenu> deep = std::make_shared<ZVMenu>();
    ZVMenuItem *alpha, *beta, *portsItem, *inA, *subBeta, *deepItem, *leaf, *gamma;

    MenuModelTree()
    {
        leaf = deep->addItemWithTitle("Leaf", 20);
        inA = ports->addItemWithTitle("In A", 10);
        subBeta = ports->addItemWithTitle("Beta", 2);
        deepItem = ports->addItemWithTitle("Deep", 11);
        deepItem->setSubMenu(deep);
        alpha = menu->addItemWithTitle("Alpha", 1);
        beta = menu->addItemWithTitle("Beta", 2);
        portsItem = menu->addItemWithTitle("Ports", 3);
        portsItem->setSubMenu(ports);
        gamma = menu->addItemWithTitle("Gamma", 4);
    }
};

TEST(MenuModel, NewMenuStartsEmptyWithItsIdentityAndLook)
{
    ZVMenu sized(51, QSizeF(45, 16));
    EXPECT_EQ(sized.refNum(), 51);
    EXPECT_EQ(sized.size(), QSizeF(45, 16));
    EXPECT_TRUE(sized.menuKey().isEmpty());
    EXPECT_EQ(sized.menuMode(), 0);
    EXPECT_EQ(sized.numItems(), 0);
    EXPECT_EQ(sized.selectedItemIndex(), 0);
    EXPECT_NEAR(sized.backgroundColor().valueF(), 0.95, 1e-3);
    EXPECT_NEAR(sized.textColor().valueF(), 0.1, 1e-3);
    EXPECT_NEAR(sized.selectionColor().hsvHueF() * 360, 221, 0.5);

    // A menu made with a reference number only has no size and works like any other.
    ZVMenu bare(3);
    EXPECT_EQ(bare.size(), QSizeF(0, 0));
    bare.addItemWithTitle("One", 1);
    bare.addItemWithTitle("Two");
    EXPECT_EQ(bare.numItems(), 2);
    EXPECT_EQ(bare.tagAtIndex(1), 0);
    EXPECT_TRUE(bare.selectItemWithTag(0));
    EXPECT_EQ(bare.selectedItemTitle(), "Two");
    EXPECT_EQ(bare.itemAtIndex(0)->superMenu(), &bare);
}

TEST(MenuModel, LookupsWithoutMapsStayAtTheTopLevel)
{
    MenuModelTree t;
    EXPECT_FALSE(t.menu->hasTagMap());
    EXPECT_EQ(t.menu->itemWithTag(2), t.beta);
    EXPECT_EQ(t.menu->itemWithTag(3), t.portsItem);
    EXPECT_EQ(t.menu->itemWithTag(10), nullptr);  // only inside the submenu
    EXPECT_EQ(t.menu->itemWithTitle("Beta"), t.beta);
    EXPECT_EQ(t.menu->itemWithTitle("In A"), nullptr);
    EXPECT_EQ(t.menu->itemWithTitle("beta"), nullptr);  // titles match exactly
    EXPECT_FALSE(t.menu->hasTagMap());
    EXPECT_EQ(t.ports->parentMenu(), t.menu.get());
    EXPECT_EQ(t.deep->parentMenu(), t.ports.get());
}

TEST(MenuModel, MapsReachIntoSubmenusAndTheLastItemOfATagWins)
{
    MenuModelTree t;
    t.menu->buildIndexingMaps();
    ASSERT_TRUE(t.menu->hasTagMap());
    ASSERT_TRUE(t.menu->hasTitleMap());
    EXPECT_EQ(t.menu->itemWithTag(10), t.inA);
    EXPECT_EQ(t.menu->itemWithTag(20), t.leaf);
    EXPECT_EQ(t.menu->itemWithTag(2), t.subBeta);  // stored after the top-level "Beta"
    EXPECT_EQ(t.menu->itemWithTag(99), nullptr);
    // itemWithTitle never uses the map.
    EXPECT_EQ(t.menu->itemWithTitle("Leaf"), nullptr);

    // Two items of one tag: the first without the map, the last with it.
    ZVMenu twins;
    ZVMenuItem* first = twins.addItemWithTitle("First", 0);
    ZVMenuItem* second = twins.addItemWithTitle("Second", 0);
    EXPECT_EQ(twins.itemWithTag(0), first);
    twins.buildIndexingMaps();
    EXPECT_EQ(twins.itemWithTag(0), second);
}

TEST(MenuModel, SelectingATagOfASubmenuSelectsThePathToIt)
{
    for (bool maps : {false, true}) {
        SCOPED_TRACE(maps ? "with maps" : "without maps");
        MenuModelTree t;
        if (maps)
            t.menu->buildIndexingMaps();
        ASSERT_TRUE(t.menu->selectItemWithTag(20));
        EXPECT_EQ(t.menu->selectedItemIndex(), 2);  // "Ports"
        EXPECT_EQ(t.ports->selectedItemIndex(), 2);  // "Deep"
        EXPECT_EQ(t.deep->selectedItemIndex(), 0);
        EXPECT_EQ(t.menu->selectedItem(), t.leaf);
        EXPECT_EQ(t.menu->selectedItemTag(), 20);
        EXPECT_EQ(t.menu->selectedItemTitle(), "Leaf");

        ASSERT_TRUE(t.menu->selectItemWithTag(10));
        EXPECT_EQ(t.menu->selectedItem(), t.inA);

        // Tag 2 is "Beta" at the top without the map, the submenu's "Beta" with it.
        ASSERT_TRUE(t.menu->selectItemWithTag(2));
        EXPECT_EQ(t.menu->selectedItem(), maps ? t.subBeta : t.beta);

        // An item that opens a submenu is never selected itself, and an unknown tag changes nothing.
        const int32_t before = t.menu->selectedItemIndex();
        EXPECT_FALSE(t.menu->selectItemWithTag(3));
        EXPECT_FALSE(t.menu->selectItemWithTag(12345));
        EXPECT_EQ(t.menu->selectedItemIndex(), before);
    }
}

TEST(MenuModel, SelectingByItemAndTitle)
{
    MenuModelTree t;
    EXPECT_TRUE(t.menu->selectItem(t.leaf));
    EXPECT_EQ(t.menu->selectedItem(), t.leaf);
    EXPECT_TRUE(t.menu->selectItem(t.gamma));
    EXPECT_EQ(t.menu->selectedItemIndex(), 3);
    EXPECT_FALSE(t.menu->selectItem(t.portsItem));
    ZVMenu other;
    ZVMenuItem* stranger = other.addItemWithTitle("Alpha", 1);
    EXPECT_FALSE(t.menu->selectItem(stranger));
    EXPECT_FALSE(t.menu->selectItem(nullptr));
    EXPECT_EQ(t.menu->selectedItemIndex(), 3);

    // Titles are found anywhere in the tree through the map it builds, with its debug line.
    EXPECT_FALSE(t.menu->hasTitleMap());
    menuModelCapture();
    EXPECT_TRUE(t.menu->selectItemWithTitle("Leaf"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              menuModelDebug("ZVMenu.selectItemWithTitle: Leaf item: " + menuModelPtr(t.leaf)));
    EXPECT_TRUE(t.menu->hasTitleMap());
    EXPECT_TRUE(t.menu->hasTagMap());
    EXPECT_EQ(t.menu->selectedItem(), t.leaf);
    EXPECT_FALSE(t.menu->selectItemWithTitle("Nothing"));
    EXPECT_EQ(t.menu->selectedItem(), t.leaf);

    // selectSelf goes through the item's own menu by tag.
    EXPECT_TRUE(t.inA->selectSelf());
    EXPECT_EQ(t.ports->selectedItem(), t.inA);
    ZVMenuItem loose("Loose", 5);
    EXPECT_FALSE(loose.selectSelf());
}

TEST(MenuModel, SelectingByObjectValue)
{
    ZVMenu menu;
    menu.addItemWithTitle("No value", 0);
    menu.addItemWithTitle("Number", 1)->setObjectValue(QVariant(7));
    menu.addItemWithTitle("Text", 2)->setObjectValue(QVariant(QString("7")));
    menu.addItemWithTitle("Port", 3)->setObjectValue(QVariant::fromValue(MenuModelPortRef{4, 2}));
    auto sub = std::make_shared<ZVMenu>();
    sub->addItemWithTitle("Hidden", 9)->setObjectValue(QVariant(QString("hidden")));
    menu.addItemWithTitle("Sub", 4)->setSubMenu(sub);

    menuModelCapture();
    EXPECT_TRUE(menu.selectItemWithObjectValue(QVariant(QString("7"))));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              menuModelDebug("ZVMenu selectItemWithObjectValue") +
                  menuModelDebug("ZVMenu selectItemWithObjectValue, string obj at: 2"));
    EXPECT_EQ(menu.selectedItemIndex(), 2);

    menuModelCapture();
    EXPECT_TRUE(menu.selectItemWithObjectValue(QVariant::fromValue(MenuModelPortRef{4, 2})));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              menuModelDebug("ZVMenu selectItemWithObjectValue") +
                  menuModelDebug("ZVMenu selectItemWithObjectValue, item at: 3"));
    EXPECT_EQ(menu.selectedItemIndex(), 3);

    EXPECT_TRUE(menu.selectItemWithObjectValue(QVariant(7)));
    EXPECT_EQ(menu.selectedItemIndex(), 1);
    // Misses keep the selection: another port, a null value (never the items without one), and
    // a value that only a submenu holds (object values are looked up at the top level).
    EXPECT_FALSE(menu.selectItemWithObjectValue(QVariant::fromValue(MenuModelPortRef{4, 3})));
    EXPECT_FALSE(menu.selectItemWithObjectValue(QVariant()));
    EXPECT_FALSE(menu.selectItemWithObjectValue(QVariant(QString("hidden"))));
    EXPECT_EQ(menu.selectedItemIndex(), 1);
}

TEST(MenuModel, BadIndexesKeepTheSelectionAndSayWhy)
{
    ZVMenu menu;
    // A new menu's selection is index 0 even before it has an item: no item, a warning line.
    menuModelCapture();
    EXPECT_EQ(menu.selectedItem(), nullptr);
    EXPECT_EQ(menu.selectedItemTag(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              menuModelWarn("ZVMenu: bad setSelItem: 0 itemCount: 0 self: " + menuModelPtr(&menu)) +
                  menuModelWarn("ZVMenu: bad setSelItem: 0 itemCount: 0 self: " + menuModelPtr(&menu)));

    menu.addItemWithTitle("A", 5);
    menu.addItemWithTitle("B", 6);
    menu.selectItemAtIndex(1);
    for (int32_t bad : {2, -1, -7, 1000}) {
        menuModelCapture();
        menu.selectItemAtIndex(bad);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), menuModelErr("ZVMenu: bad setSelItem: " + std::to_string(bad)));
        EXPECT_EQ(menu.selectedItemIndex(), 1);
    }
    EXPECT_EQ(menu.itemAtIndex(2), nullptr);
    EXPECT_EQ(menu.itemAtIndex(-1), nullptr);
    EXPECT_EQ(menu.tagAtIndex(2), -1);
    EXPECT_EQ(menu.tagAtIndex(-1), -1);
    EXPECT_EQ(menu.tagAtIndex(0), 5);

    menuModelCapture();
    menu.removeAllItems();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), menuModelDebug("ZVMenu removeAllItems"));
    EXPECT_EQ(menu.selectedItemIndex(), -1);
    menuModelCapture();
    EXPECT_EQ(menu.selectedItem(), nullptr);  // no selection: silent
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(menu.selectedItemTag(), 0);
    EXPECT_TRUE(menu.selectedItemTitle().isNull());
}

TEST(MenuModel, ARefilledMenuNeverAnswersItsOldItems)
{
    // A port menu: indexed, then emptied and refilled with the same tags under new titles.
    ZVMenu menu;
    menu.addItemWithTitle("Port 1", 1);
    menu.addItemWithTitle("Port 2", 2);
    menu.buildIndexingMaps();
    ASSERT_TRUE(menu.selectItemWithTag(2));

    menu.removeAllItems();
    EXPECT_FALSE(menu.hasTagMap());
    EXPECT_FALSE(menu.selectItemWithTag(2));  // empty: nothing to find
    ZVMenuItem* fresh1 = menu.addItemWithTitle("Synth In", 1);
    ZVMenuItem* fresh2 = menu.addItemWithTitle("Drum In", 2);
    ASSERT_TRUE(menu.selectItemWithTag(2));
    EXPECT_EQ(menu.selectedItemIndex(), 1);
    EXPECT_EQ(menu.selectedItem(), fresh2);
    EXPECT_EQ(menu.selectedItemTitle(), "Drum In");
    EXPECT_EQ(menu.itemWithTag(1), fresh1);
    EXPECT_TRUE(menu.hasTagMap());  // rebuilt on use
    EXPECT_FALSE(menu.selectItemWithTitle("Port 1"));
    EXPECT_TRUE(menu.selectItemWithTitle("Synth In"));
    EXPECT_EQ(menu.selectedItemIndex(), 0);
}

TEST(MenuModel, EveryChangeOfTheItemsDropsTheMaps)
{
    MenuModelTree t;
    t.menu->buildIndexingMaps();
    // A change deep in the tree drops the maps of every menu above it.
    t.deep->buildIndexingMaps();
    ZVMenuItem* late = t.deep->addItemWithTitle("Late", 30);
    EXPECT_FALSE(t.menu->hasTagMap());
    EXPECT_FALSE(t.deep->hasTagMap());
    EXPECT_EQ(t.menu->itemWithTag(30), late);
    EXPECT_TRUE(t.menu->selectItemWithTitle("Late"));
    EXPECT_EQ(t.menu->selectedItem(), late);

    // A new tag and a new title.
    t.inA->setTag(15);
    EXPECT_EQ(t.menu->itemWithTag(10), nullptr);
    EXPECT_EQ(t.menu->itemWithTag(15), t.inA);
    t.inA->setTitle("In B");
    EXPECT_FALSE(t.menu->selectItemWithTitle("In A"));
    EXPECT_TRUE(t.menu->selectItemWithTitle("In B"));
    EXPECT_EQ(t.menu->selectedItem(), t.inA);

    // A submenu replaced: its items are no longer found through the parent, the new ones are.
    auto replacement = std::make_shared<ZVMenu>();
    ZVMenuItem* other = replacement->addItemWithTitle("Other", 40);
    t.portsItem->setSubMenu(replacement);
    EXPECT_EQ(replacement->parentMenu(), t.menu.get());
    EXPECT_EQ(t.ports->parentMenu(), nullptr);
    EXPECT_EQ(t.menu->itemWithTag(15), nullptr);
    EXPECT_EQ(t.menu->itemWithTag(40), other);

    // Sorting reorders which of two equal tags comes last.
    ZVMenu twins;
    ZVMenuItem* zed = twins.addItemWithTitle("zed", 1);
    ZVMenuItem* able = twins.addItemWithTitle("Able", 1);
    twins.buildTagToItemMap();
    EXPECT_EQ(twins.itemWithTag(1), able);
    twins.sortItemsByTitle();
    EXPECT_EQ(twins.itemAtIndex(0), able);
    EXPECT_EQ(twins.itemWithTag(1), zed);
}

TEST(MenuModel, SortingIsCaseInsensitiveAndKeepsEqualTitlesInOrder)
{
    ZVMenu menu;
    for (const char* title : {"delta", "Alpha", "charlie", "Bravo", "alpha"})
        menu.addItemWithTitle(title, menu.numItems());
    menu.sortItemsByTitle();
    QStringList titles;
    for (int32_t i = 0; i < menu.numItems(); ++i)
        titles << menu.itemAtIndex(i)->title();
    EXPECT_EQ(titles, QStringList({"Alpha", "alpha", "Bravo", "charlie", "delta"}));
    EXPECT_EQ(menu.itemAtIndex(0)->compareItemTitles(*menu.itemAtIndex(1)), 0);
    EXPECT_LT(menu.itemAtIndex(2)->compareItemTitles(*menu.itemAtIndex(3)), 0);
}

TEST(MenuModel, ItemChangesMarkTheItemAndItsMenu)
{
    ZVMenu menu;
    ZVMenuItem* item = menu.addItemWithTitle("A", 1);
    EXPECT_TRUE(item->changed());
    EXPECT_TRUE(item->enabled());
    EXPECT_FALSE(menu.itemChanged());
    struct Change {
        const char* name;
        std::function<void()> apply;
    } const changes[] = {
        {"title", [&] { item->setTitle("B"); }},
        {"colour", [&] { item->setTitleColor(Qt::red); }},
        {"submenu", [&] { item->setSubMenu(std::make_shared<ZVMenu>()); }},
        {"icon", [&] { item->setIcon(QIcon()); }},
        {"enabled", [&] { item->setEnabled(false); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        item->setChanged(false);
        menu.setItemChanged(false);
        change.apply();
        EXPECT_TRUE(item->changed());
        EXPECT_TRUE(menu.itemChanged());
    }
    // Tags and object values are not what the platform menu shows of an item.
    item->setChanged(false);
    menu.setItemChanged(false);
    item->setTag(3);
    item->setObjectValue(QVariant(1));
    EXPECT_FALSE(item->changed());
    EXPECT_FALSE(menu.itemChanged());
}

} // namespace
