// The module panel on the model-only interface: the parameter menu's three rules, a menu asked
// before the definitions arrive, and the plain commands of the module menu as the module
// receives them.
#include "oc_ctl/panel/BindingPanelFixture.h"
#include "oc_ctl/panel/ModulePanelFixture.h"

#include "base/ArrayList.h"
#include "base/String.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZMUndoItem.h"
#include "oc_ctl/windows/ZCStackCtlr.h"
#include "views/controls/ZVButton.h"
#include "views/ZVMenu.h"
#include "views/ZVMenuItem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_model::ParamMeta;
using ostrel_oc_ctl::ZCModuleCtlr;
using ostrel_views::ZVMenu;

// Builds module panels and a group, rack and stack by hand and checks what they answer before and
// after the parameter definitions are there. The menu tests feed made-up definition lists to the
// menu builder and compare titles, tags and submenu sizes. The panel tests follow one order: ask
// too early, install the metadata, set up the bindings, run a cycle, ask again. Commands are
// judged by the event types left in `events`, so that list is cleared before the calls under test.
// The last test goes up the chain from panel to stack to group to rack.
class ModuleMenuTest : public BindingPanelFixture {
protected:
    // `listed` parameters with the flag for the menu, then `unlisted` without; every one of the
    // first `grouped` listed ones in group "G<k>" by blocks of `perGroup`.
    ostrel_base::ArrayList* definitions(int listed, int unlisted, int grouped = 0, int perGroup = 1)
    {
        ostrel_base::MemoryManager* mm = main->memoryManagerPtr();
        auto* list = ostrel_base::ArrayList::create(mm, uint32_t(listed + unlisted));
        for (int i = 0; i < listed + unlisted; ++i) {
            const std::string name = "P" + std::to_string(i);
            // The id is 1000 plus the position, so a menu item's tag tells which definition it
            // stands for: tag 1050 is definition 50.
            auto* meta = param(mm, name.c_str(), uint32_t(1000 + i), ParamMeta::kValueFloat, 0,
                               i < listed ? ParamMeta::kFlagMappable : 0);
            // Integer division makes the blocks: with six grouped and two per group, positions 0
            // and 1 get G0, 2 and 3 get G1, 4 and 5 get G2.
            if (i < grouped) meta->setMenuGroup(("G" + std::to_string(i / perGroup)).c_str());
            list->add(meta);
        }
        return list;
    }
    static std::vector<std::pair<QString, int32_t>> items(const ZVMenu* menu)
    {
        std::vector<std::pair<QString, int32_t>> out;
        // The null test sits in the loop condition, so a missing menu gives an empty list.
        // Submenus are not entered; they show up only as their parent item.
        for (int32_t i = 0; menu && i < menu->numItems(); ++i)
            out.emplace_back(menu->itemAtIndex(i)->title(), menu->itemAtIndex(i)->tag());
        return out;
    }
};

TEST_F(ModuleMenuTest, ParameterMenuRules)
{
    struct Case {
        const char* what;
        int listed, unlisted, grouped, perGroup;
        // Left empty, this marks a case that expects a flat menu, and `subCounts` is then not
        // read.
        std::vector<std::pair<QString, int32_t>> top;
        std::vector<int> subCounts; // items in each submenu, in order
    };
    // Blocks cut the whole definition list by position, and unlisted parameters take up positions
    // without giving items. With 110 listed of 120, the third block covers positions 100 to 119
    // but holds only 100 to 109, hence 10. With 53 listed of 120, the blocks hold 50, 3 and 0, and
    // the empty third one still gets its submenu. The last title runs to 149 although the list
    // ends at 119.
    const std::vector<Case> cases = {
        {"110 listed of 120, no group: three blocks of fifty", 110, 10, 0, 1,
         {{"None", 0}, {"0 - 49", -1}, {"50 - 99", -2}, {"100 - 149", -3}}, {50, 50, 10}},
        {"groups but 51 ungrouped, at most 100 in all: flat", 53, 0, 2, 1, {}, {}},
        {"groups but 51 ungrouped, 120 in all: blocks", 53, 67, 2, 1,
         {{"None", 0}, {"0 - 49", -1}, {"50 - 99", -2}, {"100 - 149", -3}}, {50, 3, 0}},
        {"only grouped parameters: one submenu per group", 6, 2, 6, 2,
         {{"None", 0}, {"G0", -1}, {"G1", -2}, {"G2", -3}}, {2, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto menu = ZCModuleCtlr::buildParamMenu(definitions(c.listed, c.unlisted, c.grouped, c.perGroup));
        ASSERT_NE(menu, nullptr);
        const auto top = items(menu.get());
        if (c.top.empty()) {
            // A flat menu has "None" plus one item for each listed parameter: 53 listed give 54
            // items, the last with tag 1052.
            ASSERT_EQ(int(top.size()), 1 + c.listed);
            EXPECT_EQ(top[0], std::make_pair(QStringLiteral("None"), 0));
            EXPECT_EQ(top[1], std::make_pair(QStringLiteral("P0"), 1000));
            EXPECT_EQ(top.back().second, 1000 + c.listed - 1);
            continue;
        }
        EXPECT_EQ(top, c.top);
        for (size_t k = 0; k < c.subCounts.size(); ++k) {
            // Index 0 is "None", so submenu k hangs on item k + 1.
            const ZVMenu* sub = menu->itemAtIndex(int32_t(k + 1))->subMenu();
            ASSERT_NE(sub, nullptr);
            EXPECT_EQ(sub->numItems(), c.subCounts[k]) << "submenu " << k;
        }
    }
    // Blocks list by position: the second block starts with parameter 50.
    auto blocks = ZCModuleCtlr::buildParamMenu(definitions(110, 10));
    // Item 1 is the block 0 - 49, so item 2 is the second block.
    EXPECT_EQ(blocks->itemAtIndex(2)->subMenu()->itemAtIndex(0)->tag(), 1050);
    EXPECT_EQ(ZCModuleCtlr::buildParamMenu(nullptr), nullptr);
}

class MenuPanel : public ZCModuleCtlr {
public:
    using ZCModuleCtlr::ZCModuleCtlr;
};

// The first request must come before the metadata is installed: it shows that an empty answer is
// not cached, while the later pair of requests shows that a real menu is.
TEST_F(ModuleMenuTest, MenuWaitsForTheDefinitionsAndCommandsReachTheModule)
{
    registerTestPanelLayouts();
    MenuPanel panel(QStringLiteral("Test Mod"), QStringLiteral("Tester"), QString::fromLatin1(kTestRef), module,
                    QStringLiteral("TestModuleBody"), QString(), group.get());
    EXPECT_EQ(panel.getParamMenu(), nullptr) << "no definitions yet";
    main->setModuleMeta(testMeta(), QString::fromLatin1(kTestRef));
    panel.setupBindings();
    cycle();
    ZVMenu* menu = panel.getParamMenu();
    ASSERT_NE(menu, nullptr) << "a menu asked too early is not kept";
    EXPECT_EQ(items(menu).size(), 4u) << "None and the three listed parameters";
    EXPECT_EQ(panel.getParamMenu(), menu) << "built once";

    // Setting up the panel may leave events of its own; clearing here ties the types compared
    // below to the commands that follow.
    clear();
    // Six menu items and two direct calls end in five event types, so at least three of these
    // calls leave nothing in the compared list. That covers item numbers the panel sends nothing
    // for.
    for (int32_t item : {3, 4, 11, 99, 2, 6})
        panel.runModuleMenuItem(item);
    panel.copyParamsAndRoutingsToAllPresets();
    panel.printConnections();
    cycle();
    std::vector<uint32_t> types;
    for (ostrel_base::Event* e : events)
        if (e->getType() != 3003) types.push_back(e->getType());
    // The comparison is exact, so an extra event, a missing one or a changed order fails it.
    EXPECT_EQ(types, (std::vector<uint32_t>{2010, 2013, 2016, 2014, 1707}));
}

// A panel that shows at most `shown` rows of an indexed parameter, as sequencer panels do.
class RowsPanel : public ZCModuleCtlr {
public:
    using ZCModuleCtlr::ZCModuleCtlr;
    // Taking the smaller count means `shown` can only shorten the base class's list, never
    // lengthen it.
    uint32_t numIndexedItemsToDisplayForParamMeta(ParamMeta* meta) override
    {
        return std::min(shown, ZCModuleCtlr::numIndexedItemsToDisplayForParamMeta(meta));
    }
    // The default is so large that the base class's count decides until a test lowers it.
    uint32_t shown = 1u << 30;
};

TEST_F(ModuleMenuTest, MappingRowsWaitForTheDefinitions)
{
    registerTestPanelLayouts();
    RowsPanel panel(QStringLiteral("Test Mod"), QStringLiteral("Tester"), QString::fromLatin1(kTestRef), module,
                    QStringLiteral("TestModuleBody"), QString(), group.get());
    EXPECT_TRUE(panel.paramMapInfoList().empty()) << "no definitions yet";
    main->setModuleMeta(testMeta(), QString::fromLatin1(kTestRef));
    panel.setupBindings();
    cycle();
    // The expected row counts are worked out from the metadata, so the test still holds when
    // parameters are added to it. A plain parameter gives one row and an indexed one a row per
    // value: one plain and one with eight values would give nine.
    size_t plain = 0, indexedValues = 0, indexed = 0;
    for (uint32_t i = 0; i < panel.paramMetaList()->size(); ++i) {
        auto* meta = static_cast<ParamMeta*>(panel.paramMetaList()->get(i));
        if (!(meta->getFlags() & ParamMeta::kFlagMappable)) continue;
        if (meta->getArraySize() == 0) ++plain;
        // A plain parameter has array size 0 and adds nothing here, so no branch is needed.
        indexedValues += meta->getArraySize();
        indexed += meta->getArraySize() ? 1 : 0;
    }
    EXPECT_EQ(panel.paramMapInfoList().size(), plain + indexedValues) << "rows asked too early are not kept";

    // A panel that shows no value of its indexed parameters lists none of them.
    panel.shown = 0;
    // A change of `shown` alone does not rebuild the rows; the reload makes the panel ask for the
    // counts again.
    panel.forceReloadMappingData();
    EXPECT_EQ(panel.paramMapInfoList().size(), plain);
    panel.shown = 2;
    panel.forceReloadMappingData();
    // This sum needs two or more values in each mappable indexed parameter, since the override
    // takes the smaller of 2 and the real count.
    EXPECT_EQ(panel.paramMapInfoList().size(), plain + 2 * indexed);
}

TEST_F(ModuleMenuTest, GroupNamesPresetsAndPassesUndoEntriesToTheRack)
{
    ostrel_oc_ctl::ZCRackCtlr rack(main.get());
    rack.setParent(main.get());
    ostrel_oc_ctl::ZCGroupCtlr groupCtlr(main.get(), &rack, QStringLiteral("Drums"));
    groupCtlr.setNameForPreset(2, QStringLiteral("Verse"));
    EXPECT_EQ(groupCtlr.nameForPreset(2), QStringLiteral("Verse"));
    // A preset that was given no name answers with a fixed text instead of an empty one.
    EXPECT_EQ(groupCtlr.nameForPreset(7), QStringLiteral("Unknown"));
    // The entry is registered on the group but read back from the rack, which shows that the group
    // hands it upward with text and number unchanged.
    groupCtlr.registerUndoableCommandWithDesc(ostrel_base::String::create(main->memoryManagerPtr(), "Set Level"), 12,
                                              nullptr);
    ASSERT_EQ(rack.numberOfUndoItems(), 1);
    EXPECT_EQ(rack.undoItemAtIndex(0)->description(), QStringLiteral("Set Level"));
    EXPECT_EQ(rack.undoItemAtIndex(0)->refNum(), 12);

    // A panel below the group names it in its undo descriptions and settings title.
    registerTestPanelLayouts();
    ostrel_oc_ctl::ZCStackCtlr stackCtlr(main.get(), &groupCtlr);
    // The stack takes over ownership of the panel; the returned pointer is only for use while the
    // stack still holds it.
    auto* panel = stackCtlr.insertModuleCtlr(
        std::make_unique<MenuPanel>(QStringLiteral("Kick"), QStringLiteral("Tester"), QString::fromLatin1(kTestRef),
                                    module, QStringLiteral("TestModuleBody"), QString(), &stackCtlr),
        -1, true);
    EXPECT_EQ(panel->groupName(), QStringLiteral("Drums"));
    EXPECT_FALSE(panel->bodyVisible()) << "inserted minimised";
    EXPECT_EQ(panel->minimizeBtn()->intValue(), 0);
    EXPECT_EQ(stackCtlr.getModuleCtlrForModId(module), panel);
}

} // namespace
} // namespace ostrel_oc_ctl_test
