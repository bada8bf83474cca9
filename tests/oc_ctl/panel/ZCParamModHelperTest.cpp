// The helper of the panels that drive another module's parameter, on the real start-up: the
// MonoNote's panel found in the stack by module number, its parameter menu handed to the
// driving panel's parameter menu button, and the index, minimum and maximum boxes set from
// "Gate Adjust" (a plain float, 0 to 2) and "GateLen" (a value per step).
#include "oc_ctl/panel/ModulePanelFixture.h"

#include "model/framework/ParamMeta.h"
#include "oc_ctl/panel/ZCParamModHelper.h"
#include "views/ZVMenu.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVNumberBox.h"

#include <gtest/gtest.h>

#include <memory>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_oc_ctl::ZCParamModHelper;
using ostrel_views::ZVMenuButton;
using ostrel_views::ZVNumberBox;

constexpr int32_t kHelperGateLen = 238;
constexpr int32_t kHelperGateAdjust = int32_t(kGateAdjustParam);

class ParamModHelperTest : public ModulePanelFixture {
protected:
    void SetUp() override
    {
        ModulePanelFixture::SetUp();
        if (HasFatalFailure()) return;
        // The driving panel (here the stack's input) and the MonoNote's panel, both in the column.
        owner = addFixedPanel(groupIn, "Ostl_GroupIn");
        target = addMonoPanel(false);
        auto modules = std::make_shared<ostrel_views::ZVMenu>();
        modules->addItemWithTitle(QStringLiteral("None"), 0);
        modules->addItemWithTitle(QStringLiteral("Mono 1"), int32_t(mono.id));
        moduleMenu.setZVMenu(modules);
        moduleMenu.selectItemWithTag(0);
        indexBox.setIntValue(5);
        minBox.setFloatValue(-7.0f);
        maxBox.setFloatValue(7.0f);
    }
    void target31(bool setMinAndMax = true)
    {
        helper->updateViewsForModuleId(int32_t(mono.id), &moduleMenu, &paramMenu);
        helper->updateViewsForParamId(kHelperGateAdjust, 0, &moduleMenu, &paramMenu, &indexBox, &minBox, &maxBox,
                                      setMinAndMax);
    }

    TestModulePanel* owner = nullptr;
    TestModulePanel* target = nullptr;
    std::unique_ptr<ZCParamModHelper> helper;
    ZVMenuButton moduleMenu;
    ZVMenuButton paramMenu;
    ZVNumberBox indexBox;
    ZVNumberBox minBox;
    ZVNumberBox maxBox;
};

TEST_F(ParamModHelperTest, PlainFloatTargetHidesTheIndexAndSetsTheRange)
{
    helper = std::make_unique<ZCParamModHelper>(owner);
    EXPECT_EQ(stack.get(), helper->stackCtlr());
    EXPECT_EQ(target, helper->moduleCtlrForModuleId(int32_t(mono.id)));
    EXPECT_EQ(nullptr, helper->moduleCtlrForModuleId(9999));
    EXPECT_EQ(nullptr, helper->moduleCtlrForModuleId(0));

    target31();
    EXPECT_EQ(int32_t(mono.id), moduleMenu.selectedItemTag());
    ASSERT_NE(nullptr, paramMenu.getZVMenu());
    EXPECT_EQ(target->getParamMenu(), paramMenu.getZVMenu());
    EXPECT_EQ(kHelperGateAdjust, paramMenu.selectedItemTag());
    EXPECT_TRUE(indexBox.isHidden());
    EXPECT_EQ(1, indexBox.intValue());
    EXPECT_EQ(1.0f, indexBox.maxValue());
    EXPECT_EQ(0.0f, minBox.floatValue());
    EXPECT_EQ(2.0f, maxBox.floatValue());
    for (ZVNumberBox* box : {&minBox, &maxBox}) {
        EXPECT_EQ(0.0f, box->minValue());
        EXPECT_EQ(2.0f, box->maxValue());
    }
}

TEST_F(ParamModHelperTest, IndexedTargetShowsTheIndexUpToItsValueCount)
{
    helper = std::make_unique<ZCParamModHelper>(owner);
    ostrel_model::ParamMeta* gateLen = target->paramMetaForParamId(kHelperGateLen);
    ASSERT_NE(nullptr, gateLen);
    ASSERT_GT(gateLen->getArraySize(), 1u);
    indexBox.setHidden(true);
    helper->updateViewsForModuleId(int32_t(mono.id), &moduleMenu, &paramMenu);
    helper->updateViewsForParamId(kHelperGateLen, 3, &moduleMenu, &paramMenu, &indexBox, &minBox, &maxBox);
    EXPECT_FALSE(indexBox.isHidden());
    // As many values as the target panel offers (its sequence's steps), not the stored array.
    const int32_t offered = target->getNumIndexedValuesForParamId(kHelperGateLen);
    ASSERT_GT(offered, 1);
    EXPECT_EQ(float(offered), indexBox.maxValue());
    EXPECT_EQ(5, indexBox.intValue()); // the chosen index stays
    EXPECT_EQ(kHelperGateLen, paramMenu.selectedItemTag());
}

TEST_F(ParamModHelperTest, WithoutSettingValuesOnlyTheRangesFollowAndUnknownTargetsChangeNothing)
{
    helper = std::make_unique<ZCParamModHelper>(owner);
    target31(false);
    EXPECT_EQ(-7.0f, minBox.floatValue());
    EXPECT_EQ(7.0f, maxBox.floatValue());
    EXPECT_EQ(2.0f, minBox.maxValue());

    // A module that is not in the stack: the menus keep what they show.
    ostrel_views::ZVMenu* before = paramMenu.getZVMenu();
    helper->updateViewsForModuleId(4321, &moduleMenu, &paramMenu);
    EXPECT_EQ(int32_t(mono.id), moduleMenu.selectedItemTag());
    EXPECT_EQ(before, paramMenu.getZVMenu());
    // A parameter the target does not define: nothing moves.
    helper->updateViewsForParamId(9999, 0, &moduleMenu, &paramMenu, &indexBox, &minBox, &maxBox);
    EXPECT_EQ(kHelperGateAdjust, paramMenu.selectedItemTag());
    EXPECT_EQ(-7.0f, minBox.floatValue());
    // No module chosen in the module menu: nothing either.
    moduleMenu.selectItemWithTag(0);
    helper->updateViewsForParamId(kHelperGateLen, 0, &moduleMenu, &paramMenu, &indexBox, &minBox, &maxBox);
    EXPECT_EQ(kHelperGateAdjust, paramMenu.selectedItemTag());
}

} // namespace
} // namespace ostrel_oc_ctl_test
