// The modulation sequencer panel on the real start-up, beside the MonoNote's panel: choosing the
// MonoNote's "Gate Adjust" as target sends 120 and 121, hides the index box and shows the target's
// range; a new module list keeps the target; the session's notice has the module re-read it.
#include "oc_ctl/panel/seq/CtlSeqPanelFixture.h"

#include "base/Event.h"
#include "model/viewspec/ParamBinding.h"
#include "oc_ctl/panel/seq/ZCModulationSeqCtlr.h"
#include "views/ZVMenu.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/decor/ZVLabel.h"
#include "views/steps/ZVSliderRow2.h"
#include "views/stack/ZVModuleScrollView.h"
#include "views/support/ViewTestSupport.h"

#include <gtest/gtest.h>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_oc_ctl::ZCModulationSeqCtlr;

// Puts a modulation sequencer panel beside a MonoNote panel, makes choices in its menus and polls
// until the module's parameters and the panel's views agree. addModPanel comes first, as it also
// fills monoPanel, whose parameter menu the panel is expected to take over. A choice runs in two
// stages: the target module must be set and its parameter menu in place before a parameter can be
// picked from it. moduleList builds the module menu with module ids as item tags, so a selected
// tag is the value sent as parameter 120.
class ModulationSeqCtlrTest : public CtlSeqPanelFixture {
protected:
    ZCModulationSeqCtlr* addModPanel()
    {
        monoPanel = addMonoPanel(false);
        return addPanel<ZCModulationSeqCtlr>("Ostl_ModSeq", "ModSeq");
    }
    // Tag 0 is the "None" entry. The extra item makes three entries out of two, which lets a test
    // tell a replaced list from the old one.
    std::shared_ptr<ostrel_views::ZVMenu> moduleList(bool withExtra)
    {
        auto menu = std::make_shared<ostrel_views::ZVMenu>();
        menu->addItemWithTitle(QStringLiteral("None"), 0);
        menu->addItemWithTitle(QStringLiteral("Mono 1"), int32_t(mono.id));
        if (withExtra) menu->addItemWithTitle(QStringLiteral("Other"), 4000);
        return menu;
    }
    TestModulePanel* monoPanel = nullptr;
};

TEST_F(ModulationSeqCtlrTest, TargetingGateAdjust)
{
    ZCModulationSeqCtlr* panel = addModPanel();
    EXPECT_EQ(panel->moduleSettingsDirName(), QStringLiteral("ModulationSeq"));
    EXPECT_EQ(panel->customRangeMinNumBox(), nullptr) << "only the control panel's detail has it";
    // The extra bindings follow the control panel's, in order.
    const int32_t first = panel->module1Menu()->tag();
    // Pairs of parameter id and index, read at consecutive tags from the first module menu's tag
    // on: the third pair, 123, belongs to tag first + 2.
    const std::pair<int32_t, int32_t> expected[] = {{120, 0}, {121, 0}, {123, 0}, {381, 0}, {65, -1}};
    for (int32_t i = 0; i < 5; ++i) {
        auto* binding = dynamic_cast<ostrel_model::ParamBinding*>(panel->bindingForTag(first + i));
        ASSERT_NE(binding, nullptr) << i;
        EXPECT_EQ(int32_t(binding->getParamId()), expected[i].first);
        EXPECT_EQ(binding->getIndex(), expected[i].second);
    }
    // The cast gives null both for a tag without a binding and for a binding of another kind, so
    // the one assertion covers both.
    auto* value = dynamic_cast<ostrel_model::ParamBinding*>(panel->bindingForTag(panel->value1Label()->tag()));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->getParamId(), 271u);
    panel->groupModListMenuUpdated(moduleList(false));

    // The choice, as the menus send it.
    panel->module1Menu()->selectItemWithTag(int32_t(mono.id));
    // Selecting in code sets what the menu shows; this call tells the panel of the change, and the
    // tag says which control it came from.
    panel->viewChangedIndexIntValue(panel->module1Menu()->tag(), 0, int32_t(mono.id), 0);
    ASSERT_TRUE(pumpUntil([&] { return moduleInt(120) == int32_t(mono.id); })) << logs.take();
    // Compares the menu objects themselves: the panel shows the very menu of the MonoNote's panel.
    // The parameter is picked after this wait because its item lives in that menu.
    ASSERT_TRUE(pumpUntil([&] { return panel->param1Menu()->getZVMenu() == monoPanel->getParamMenu(); }))
        << logs.take();
    panel->param1Menu()->selectItemWithTag(int32_t(kGateAdjustParam));
    panel->viewChangedIndexIntValue(panel->param1Menu()->tag(), 0, int32_t(kGateAdjustParam), 0);
    ASSERT_TRUE(pumpUntil([&] { return moduleInt(121) == int32_t(kGateAdjustParam); })) << logs.take();
    ASSERT_TRUE(pumpUntil([&] { return panel->paramIndex1NBox()->isHidden(); })) << logs.take();
    EXPECT_EQ(panel->minValue1NBox()->floatValue(), 0.0f);
    EXPECT_EQ(panel->maxValue1NBox()->floatValue(), 2.0f);
    EXPECT_EQ(panel->paramIndex1NBox()->intValue(), 1);
    EXPECT_EQ(panel->param1Menu()->selectedItemTag(), int32_t(kGateAdjustParam));
    // The steps now span the target's range.
    ASSERT_TRUE(pumpUntil([&] { return panel->controlRow()->maxValue() == 2.0f; })) << logs.take();
    EXPECT_EQ(panel->controlRow()->minValue(), 0.0f);

    // A new module list keeps the target.
    panel->groupModListMenuUpdated(moduleList(true));
    // The selection is carried over by tag although the list now has three items: None, Mono 1 and
    // Other.
    EXPECT_EQ(panel->module1Menu()->selectedItemTag(), int32_t(mono.id));
    EXPECT_EQ(panel->module1Menu()->getZVMenu()->numItems(), 3);
    EXPECT_EQ(panel->maxValue1NBox()->floatValue(), 2.0f);

    // A project added: the module is told to read its target again.
    logs.take();
    auto* done = ostrel_base::create<ostrel_base::Event>(uiMemory());
    done->setType(ZCModulationSeqCtlr::kEventAddSessionDone);
    panel->handleEvent(done);
    // There is no condition to wait for, since the expected id was there before the event; a fixed
    // time lets any late change come through.
    pumpFor(5);
    EXPECT_EQ(moduleInt(120), int32_t(mono.id)) << "the target stays";
}

TEST_F(ModulationSeqCtlrTest, PictureWithItsTargetChosen)
{
    ZCModulationSeqCtlr* panel = addModPanel();
    panel->groupModListMenuUpdated(moduleList(false));
    panel->module1Menu()->selectItemWithTag(int32_t(mono.id));
    panel->viewChangedIndexIntValue(panel->module1Menu()->tag(), 0, int32_t(mono.id), 0);
    ASSERT_TRUE(pumpUntil([&] { return panel->param1Menu()->getZVMenu() == monoPanel->getParamMenu(); }))
        << logs.take();
    panel->param1Menu()->selectItemWithTag(int32_t(kGateAdjustParam));
    panel->viewChangedIndexIntValue(panel->param1Menu()->tag(), 0, int32_t(kGateAdjustParam), 0);
    ASSERT_TRUE(pumpUntil([&] { return panel->paramIndex1NBox()->isHidden(); })) << logs.take();
    panel->setDetailVisible(1);
    QWidget* column = stack->stackBox();
    // The column gets its size and is shown before the stack lays out its modules, so the picture
    // is taken of a laid-out view.
    column->resize(692, 900);
    column->show();
    stack->layoutModules(0);
    pumpFor(5);
    const QImage shot = ostrel_views_test::saveShot(panel->detailView(), QStringLiteral("ModSeq/targetChosen"));
    // The target block stands out from the detail view's ground.
    auto* block = panel->detailView()->findChild<QWidget*>(QStringLiteral("pmodBlock"));
    // A point 4 pixels inside the block's right edge at half its height, in the detail view's
    // coordinates. The ground is probed in the same column at y 2, near the top.
    const QPoint at = block->mapTo(panel->detailView(), QPoint(block->width() - 4, block->height() / 2));
    const QPoint ground = QPoint(at.x(), 2);
    EXPECT_FALSE(ostrel_views_test::sameColor(ostrel_views_test::probe(shot, at), ostrel_views_test::probe(shot, ground), 6))
        << ostrel_views_test::probe(shot, at).name().toStdString();
    column->hide();
}

} // namespace
} // namespace ostrel_oc_ctl_test
