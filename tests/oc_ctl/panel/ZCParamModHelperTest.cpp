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

// The range boxes by the target parameter's kind: floats with two decimals, integers with none
// and, when shown counting from one (flag 0x100), one higher; the values only when asked; a
// kind that is no number leaves the boxes alone.
TEST_F(ParamModHelperTest, RangeBoxesFollowTheParameterKind)
{
    helper = std::make_unique<ZCParamModHelper>(owner);
    struct Case {
        const char* what;
        uint32_t kind;
        uint32_t flags;
        float min, max;
        bool set;
        int32_t precision;
        float lowLimit, highLimit, lowValue, highValue;
    };
    constexpr uint32_t kFloat = ostrel_model::ParamMeta::kValueFloat;
    constexpr uint32_t kInt = ostrel_model::ParamMeta::kValueInt;
    constexpr uint32_t kPort = ostrel_model::ParamMeta::kValuePortRef;
    const Case cases[] = {
        {"float", kFloat, 0, -3.5f, 7.25f, true, 2, -3.5f, 7.25f, -3.5f, 7.25f},
        {"integer", kInt, 0, 0.0f, 15.0f, true, 0, 0.0f, 15.0f, 0.0f, 15.0f},
        {"integer from one", kInt, 0x100, 0.0f, 15.0f, true, 0, 1.0f, 16.0f, 1.0f, 16.0f},
        {"integer from one, values kept", kInt, 0x100, 0.0f, 15.0f, false, 0, 1.0f, 16.0f, -7.0f, 7.0f},
        {"integer cut toward zero", kInt, 0, -2.5f, 9.75f, true, 0, -2.5f, 9.75f, -2.0f, 9.0f},
        {"port reference", kPort, 0, 0.0f, 15.0f, true, 3, -99.0f, 99.0f, -7.0f, 7.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZVNumberBox low;
        ZVNumberBox high;
        for (ZVNumberBox* box : {&low, &high}) {
            box->setMode(2);
            box->setPrecision(3);
            box->setMinValue(-99.0f);
            box->setMaxValue(99.0f);
        }
        low.setFloatValue(-7.0f);
        high.setFloatValue(7.0f);
        ostrel_model::ParamMeta* meta = ostrel_model::ParamMeta::create(uiMemory());
        meta->setValueType(c.kind);
        meta->setFlags(c.flags);
        helper->updateNumBoxesForParamMeta(meta, c.min, c.max, &low, &high, c.set);
        for (ZVNumberBox* box : {&low, &high}) {
            EXPECT_EQ(c.precision, box->precision());
            EXPECT_EQ(c.lowLimit, box->minValue());
            EXPECT_EQ(c.highLimit, box->maxValue());
        }
        EXPECT_EQ(c.lowValue, low.floatValue());
        EXPECT_EQ(c.highValue, high.floatValue());
    }
}

TEST_F(ParamModHelperTest, NoneResetsTheRangeAndAMissingModuleIsLogged)
{
    helper = std::make_unique<ZCParamModHelper>(owner);
    target31();
    minBox.setMode(1);
    maxBox.setMode(1);
    helper->updateViewsForParamId(0, 0, &moduleMenu, &paramMenu, &indexBox, &minBox, &maxBox);
    EXPECT_EQ(0, paramMenu.selectedItemTag());
    EXPECT_EQ(QStringLiteral("None"), paramMenu.selectedItemTitle());
    for (ZVNumberBox* box : {&minBox, &maxBox}) EXPECT_EQ(2, box->mode());
    EXPECT_EQ(0.0f, minBox.floatValue());
    EXPECT_EQ(1.0f, maxBox.floatValue());

    logs.take();
    moduleMenu.selectItemWithTag(0);
    helper->updateViewsForParamId(kHelperGateAdjust, 0, &moduleMenu, &paramMenu, &indexBox, &minBox, &maxBox);
    moduleMenu.selectItemWithTag(int32_t(mono.id));
    helper->updateViewsForParamId(9999, 0, &moduleMenu, &paramMenu, &indexBox, &minBox, &maxBox);
    const std::string log = logs.take();
    EXPECT_NE(log.find("paramId menu set, but no legal module! paramId: 31"), std::string::npos) << log;
    EXPECT_NE(log.find("paramId menu set, paramId: 9999, no paramMeta!"), std::string::npos) << log;
}

} // namespace
} // namespace ostrel_oc_ctl_test
