// The standard menus against an independent listing of them (StandardMenusTable.txt beside this
// file, every item written out): every key in order, reference numbers, sizes, and each item's
// title and tag in display order; the tags the modules and the binding layer rely on; and the
// registration through the view manager's addMenu.

#include "views/ZVMenu.h"
#include "views/ZVViewManager.h"
#include "views/menu/ZVStandardMenus.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QString>

#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace ostrel_views;

namespace {

// One menu of the listing; items keeps the order of the file's lines, which the tests take as the
// display order.
struct StdMenusGolden {
    std::string key;
    int refNum = 0;
    int width = 0;
    std::vector<std::pair<int, std::string>> items;  // tag, title
};

// Reads the listing line by line. A menu line opens a new entry, and each item line after it goes
// to the entry opened last, so an item line before the first menu line is dropped.
std::vector<StdMenusGolden> stdMenusLoadGolden()
{
    // Cutting the source path at its last slash leaves the folder, so the listing is found
    // wherever the test is started from.
    const std::string here = ostrel_test::sourcePath(__FILE__);
    std::ifstream file(here.substr(0, here.rfind('/')) + "/StandardMenusTable.txt");
    std::vector<StdMenusGolden> menus;
    std::string line;
    size_t expected = 0;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields;
        std::stringstream in(line);
        std::string field;
        while (std::getline(in, field, '\t'))
            fields.push_back(field);
        // A menu line has five tab-separated fields: the word menu, key, reference number, width
        // and item count. An item line such as "15", tab, "16" has only two and takes the other
        // branch.
        if (fields.size() == 5 && fields[0] == "menu") {
            // The next menu line closes the previous menu: it must have collected as many items as
            // it announced. The message reads menus.back() only when the check fails, which cannot
            // happen while menus is empty.
            EXPECT_TRUE(menus.empty() || menus.back().items.size() == expected) << menus.back().key;
            menus.push_back({fields[1], std::stoi(fields[2]), std::stoi(fields[3]), {}});
            expected = size_t(std::stoul(fields[4]));
        } else if (!menus.empty()) {
            // A title may begin with a blank, so split at the first tab only.
            const size_t tab = line.find('\t');
            // The tag is the text before the tab and may be negative: "-1", tab, "Omni" gives the
            // pair -1 and "Omni". std::stoi throws if no number stands there.
            menus.back().items.emplace_back(std::stoi(line.substr(0, tab)), line.substr(tab + 1));
        }
    }
    return menus;
}

// Builds every standard menu through the registration entry, in the order it hands them over.
std::vector<std::pair<QString, std::shared_ptr<ZVMenu>>> stdMenusRegistered()
{
    std::vector<std::pair<QString, std::shared_ptr<ZVMenu>>> out;
    // The callback receives a shared pointer and moves it into out, so the menus stay alive after
    // the registration returns.
    registerStandardMenus([&out](std::shared_ptr<ZVMenu> menu, const QString& key) {
        out.emplace_back(key, std::move(menu));
    });
    return out;
}

TEST(StandardMenus, EveryMenuMatchesTheListingInOrder)
{
    const std::vector<StdMenusGolden> golden = stdMenusLoadGolden();
    // A listing that could not be opened yields an empty vector and stops here. The loop below
    // indexes both vectors with one i, so both sizes must be settled first.
    ASSERT_EQ(golden.size(), 130u);
    const auto built = stdMenusRegistered();
    ASSERT_EQ(built.size(), golden.size());
    std::set<QString> keys;
    for (size_t i = 0; i < golden.size(); ++i) {
        const StdMenusGolden& g = golden[i];
        const auto& [key, menu] = built[i];
        SCOPED_TRACE(g.key);
        EXPECT_EQ(key.toStdString(), g.key);
        // insert reports false in second when the key is already in the set.
        EXPECT_TRUE(keys.insert(key).second) << "key twice";
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->refNum(), g.refNum);
        // The listing gives only the width; the height is 16 for every standard menu.
        EXPECT_EQ(menu->size(), QSizeF(g.width, 16));
        EXPECT_EQ(menu->selectedItemIndex(), 0);
        // Must stop the test on a mismatch, because j indexes g.items as well as the menu.
        ASSERT_EQ(menu->numItems(), int32_t(g.items.size()));
        for (int32_t j = 0; j < menu->numItems(); ++j) {
            EXPECT_EQ(menu->tagAtIndex(j), g.items[size_t(j)].first) << "item " << j;
            EXPECT_EQ(menu->itemAtIndex(j)->title().toStdString(), g.items[size_t(j)].second) << "item " << j;
            EXPECT_EQ(menu->itemAtIndex(j)->subMenu(), nullptr);
        }
    }
}

TEST(StandardMenus, TheTagsTheModulesRelyOn)
{
    std::map<QString, std::shared_ptr<ZVMenu>> menus;
    // From here menus are looked up by key instead of position. Lookups use at(), which throws on
    // an unknown key and so fails the test instead of adding an empty entry.
    for (auto& [key, menu] : stdMenusRegistered())
        menus[key] = menu;
    auto titleOf = [&](const char* key, int32_t tag) -> QString {
        ZVMenuItem* item = menus.at(key)->itemWithTag(tag);
        return item ? item->title() : QString("<none>");
    };

    const ZVMenu& clock = *menus.at("ClockDiv");
    ASSERT_EQ(clock.numItems(), 19);
    // Here tag and position agree for all 19 items, 0 to 18.
    for (int32_t i = 0; i < 19; ++i)
        EXPECT_EQ(clock.tagAtIndex(i), i);
    EXPECT_EQ(titleOf("SeqLen", 0), "Auto");
    EXPECT_EQ(titleOf("SeqLen", 1), "1 Step");
    EXPECT_EQ(titleOf("SeqScale", 999), "Custom");
    // "1,16" is shown after "1,8" but keeps tag 3; selecting 3 shows it.
    ZVMenu& scale = *menus.at("SeqScale");
    EXPECT_EQ(scale.tagAtIndex(7), 3);
    ASSERT_TRUE(scale.selectItemWithTag(3));
    EXPECT_EQ(scale.selectedItemTitle(), "1,16");
    EXPECT_EQ(titleOf("PlayCount", 0), "-");
    EXPECT_EQ(menus.at("PlayCount")->tagAtIndex(32), 32);
    // Unlike in PlayCount, positions and tags differ: position 31 carries tag 32, and position 32
    // carries -1, the "inf" item. Code must look items up by tag, not by row.
    EXPECT_EQ(menus.at("PlayLoop")->tagAtIndex(31), 32);
    EXPECT_EQ(menus.at("PlayLoop")->tagAtIndex(32), -1);
    EXPECT_EQ(titleOf("PlayLoop", -1), "inf");
    EXPECT_EQ(titleOf("MuteGroupMenu", -1), "None");
    EXPECT_EQ(titleOf("ChannelOmni", -1), "Omni");
    // The tag is one less than the number shown: tag 15 reads "16".
    EXPECT_EQ(titleOf("ChannelOmni", 15), "16");
    EXPECT_EQ(titleOf("ArrangeMode", 2), "<none>");
    EXPECT_EQ(titleOf("DelayLengthUnit", 20), "Milliseconds");
    // The tag runs one ahead of the position here: row 19 carries 20.
    EXPECT_EQ(menus.at("DelayLengthUnit")->tagAtIndex(19), 20);
    EXPECT_EQ(titleOf("EvolvePeriod", 8), "Every 8 Beats");
    // The two bar tags checked start from 100 for one bar, so 115 is 115 - 100 + 1 = 16 bars,
    // while the beat tag 8 is the count itself.
    EXPECT_EQ(titleOf("EvolvePeriod", 100), "Every Bar");
    EXPECT_EQ(titleOf("EvolvePeriod", 115), "Every 16 Bars");
    EXPECT_EQ(titleOf("ZEvovCacheSize", 5120), "5 GB");
    EXPECT_EQ(titleOf("M24to24", 24), "+24");
    EXPECT_EQ(titleOf("M24to24", -24), "-24");
    // The same tag as in M24to24 above, but shown without a plus sign.
    EXPECT_EQ(titleOf("PitchOffset", 24), "24");
    EXPECT_EQ(titleOf("pitchOct", 0), "-2");
    EXPECT_EQ(titleOf("GrvRangeMode", 0), " [0, 1]");
    // The detail menus: same titles, different tags; the handler tells them apart by key.
    EXPECT_EQ(titleOf("ParamDetailMenu", 5), "Add Modulation ...");
    EXPECT_EQ(titleOf("ParamDetailProMenu", 3), "Add Modulation ...");
    EXPECT_EQ(titleOf("ParamDetailMenu", 6), "Copy Value to All Presets");
    EXPECT_EQ(titleOf("ParamDetailProMenu", 4), "Copy Value to All Presets");
    EXPECT_EQ(titleOf("ParamDetailProMenu", 5), "Style Editor");
}

TEST(StandardMenus, SeparatorsAndAmpersandsShowAsMeant)
{
    std::map<QString, std::shared_ptr<ZVMenu>> menus;
    for (auto& [key, menu] : stdMenusRegistered())
        menus[key] = menu;
    QMenu* details = menus.at("ModDetailMenu")->getQMenu();
    const QList<QAction*> actions = details->actions();
    // Separators take up positions too, so the eight actions include the three checked next, and
    // the last item sits at position 7 with tag 14.
    ASSERT_EQ(actions.size(), 8);
    for (int i : {2, 4, 6})
        EXPECT_TRUE(actions[i]->isSeparator()) << i;
    EXPECT_EQ(actions[7]->data().toInt(), 14);
    QMenu* arp = menus.at("midiArpMode")->getQMenu();
    // QAction reads a single ampersand as a mnemonic marker, so the built text doubles it to show
    // one.
    EXPECT_EQ(arp->actions()[6]->text(), "Chord, Sort&&Trim");
}

TEST(StandardMenus, RegisteredWithTheViewManagerByKey)
{
    // The manager is a process-wide instance, so the menus may already be registered when this
    // test starts.
    ZVViewManager& manager = ZVViewManager::instance();
    // The manager registers the standard menus while it loads; a registry filled here (when the
    // manager does not) holds the same menus.
    if (!manager.getMenu("ClockDiv"))
        createStandardMenuModels(manager);
    // Walks the specs the menus are made from, so a spec whose menu did not reach the registry
    // shows up as null under its key.
    for (const ZVStandardMenuSpec& spec : standardMenuSpecs()) {
        ZVMenu* menu = manager.getMenu(spec.key);
        ASSERT_NE(menu, nullptr) << spec.key.toStdString();
        EXPECT_EQ(menu->menuKey(), spec.key);
        EXPECT_EQ(menu->numItems(), int32_t(spec.items.size()));
    }
    // An unknown key gives null, which callers have to check for.
    EXPECT_EQ(manager.getMenu("NoSuchMenu"), nullptr);
    EXPECT_EQ(manager.getMenu("ClockDiv")->tagAtIndex(18), 18);
}

} // namespace
