// The module panel on the real start-up: header rules per module kind, minimise and expand,
// the detail view, the module menu through the scripted popper, rename and comment through the
// scripted detail dialog, a panel removed while its dialog is open, and the screenshots.
#include "oc_ctl/panel/ModulePanelFixture.h"
#include "oc_ctl/windows/DialogScript.h"
#include "event/ModelEditedMessage.h"

#include "base/HashMap.h"
#include "base/Integer.h"
#include "views/ZCGlobals.h"
#include "views/ZVEntityId.h"
#include "views/ZVViewManager.h"
#include "views/controls/ZVMenuButton.h"
#include "views/decor/ZVBevel.h"
#include "views/decor/ZVLabel.h"
#include "views/decor/ZVOverlay.h"
#include "views/menu/ZVMenuPopper.h"
#include "views/stack/ZVModuleScrollView.h"
#include "views/support/ViewTestSupport.h"
#include "views/wells/ZVDragWells.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>

#include <gtest/gtest.h>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_oc_ctl::ZCModuleCtlr;

// Drives module panels in a stack against a running model and checks both ends of each change.
// Clicks and setter calls change the panel at once and reach the module later, so the tests look
// at the panel directly but wait with `pumpUntil` for the module. In the other direction `deliver`
// hands a module report to the panel, whose state is checked straight afterwards. Counters for
// layouts, scrolls, renames and edits show that a repeated or unusable message causes no further
// work. Dialogs and menus are answered by scripts installed before the call that opens them.
class ModuleCtlrTest : public ModulePanelFixture {};

// Keeps a panel reference that can still be asked after the panel is destroyed; its pointer then
// reads null, where a raw pointer would dangle.
struct ZCPanelRefHolder {
    ostrel_oc_ctl::ZCPanelRef ref;
};

// Compares three sorts of panel: an ordinary module, a fixed module without a header, and a fixed
// module shown as a routing box, whose header is kept but stripped of its controls.
TEST_F(ModuleCtlrTest, HeaderRulesPerModuleKind)
{
    TestModulePanel* panel = addMonoPanel();
    ASSERT_NE(panel->headerView(), nullptr);
    // Bindings count up from 1, while the header's own controls have negative tags, so a subclass
    // can add bindings without meeting them.
    EXPECT_EQ(panel->bypassBtn()->tag(), 1) << "the bypass button is the first binding";
    ASSERT_NE(panel->knob, nullptr);
    EXPECT_EQ(panel->knob->tag(), 2) << "a subclass's bindings start at 2";
    EXPECT_EQ(panel->minimizeBtn()->tag(), -1);
    EXPECT_EQ(panel->moduleDetailMenu()->tag(), -2);
    EXPECT_EQ(panel->modNameLbl()->label(), panel->moduleName()) << "the module's own name";
    EXPECT_EQ(panel->modTitleLbl()->label(), QStringLiteral("MonoNote"));
    EXPECT_EQ(panel->commentLbl()->label(), QStringLiteral("..."));
    EXPECT_EQ(panel->moveLbl()->pasteboardDataType(), QStringLiteral("CadmoModuleRef"));
    EXPECT_TRUE(panel->moveLbl()->allowsDragging());
    EXPECT_EQ(panel->showDetailBtn()->tag(), -5);
    EXPECT_TRUE(panel->modNameLbl()->editable());
    EXPECT_EQ(panel->headerView()->styleArea(), 2);
    EXPECT_TRUE(panel->canInsertModuleBefore());
    EXPECT_TRUE(panel->canInsertModuleAfter());
    EXPECT_EQ(panel->desc(), QStringLiteral("Module : ") + panel->moduleName());

    TestModulePanel* in = addFixedPanel(groupIn, ostrel_module::GroupIn::kRefStr);
    TestModulePanel* out = addFixedPanel(groupOut, ostrel_module::GroupOut::kRefStr);
    EXPECT_EQ(in->headerView(), nullptr) << "a fixed module's panel has no header";
    EXPECT_EQ(out->headerView(), nullptr);
    EXPECT_TRUE(in->isFixedModule());
    // The group's input allows nothing before it and its output nothing after it, so other modules
    // stay between the two.
    EXPECT_FALSE(in->canInsertModuleBefore());
    EXPECT_TRUE(in->canInsertModuleAfter());
    EXPECT_TRUE(out->canInsertModuleBefore());
    EXPECT_FALSE(out->canInsertModuleAfter());

    // The same module and reference as `in`; only the last argument differs, and it alone brings
    // the header back.
    TestModulePanel* box = addFixedPanel(groupIn, ostrel_module::GroupIn::kRefStr, true);
    ASSERT_NE(box->headerView(), nullptr) << "a routing box of a fixed module keeps its header";
    EXPECT_TRUE(box->moduleDetailMenu()->isHidden());
    EXPECT_TRUE(box->bypassBtn()->isHidden());
    EXPECT_TRUE(box->moveLbl()->isHidden());
    EXPECT_FALSE(box->modNameLbl()->editable());
    EXPECT_FALSE(box->commentLbl()->editable());

    // The box argument does not help a placeholder: it stays without a header.
    TestModulePanel* placeholderPanel = addFixedPanel(placeholder, "Ostl_Placeholder", true);
    EXPECT_EQ(placeholderPanel->headerView(), nullptr);

    // The move handle drags the module's id.
    const QByteArray data = panel->getPasteboardDataForViewWithTag(ZCModuleCtlr::kTagMove);
    // Decoding the dragged bytes again proves the round trip; bytes that cannot be decoded would
    // give an empty optional and fail the comparison.
    EXPECT_EQ(ostrel_views::zvEntityIdFromData(data), std::optional<ostrel_base::EntityId>(mono));
    EXPECT_FALSE(panel->dragImageForViewWithTag(ZCModuleCtlr::kTagMove).isNull());
}

TEST_F(ModuleCtlrTest, MinimiseAndExpandFollowTheModule)
{
    TestModulePanel* panel = addMonoPanel();
    ostrel_model::StandardModule* module = standard(mono);
    ASSERT_NE(module, nullptr);
    const float full = panel->totalVisibleHeight();
    // Later checks count from here: the first click makes +1, the module's echo adds nothing, the
    // second click makes +2, a minimise reported from outside +3, and expanding the whole stack
    // +4.
    const int layouts = stack->layoutCount();
    ostrel_views_test::click(panel->minimizeBtn(), QPoint(8, 8));
    EXPECT_FALSE(panel->bodyVisible());
    EXPECT_EQ(panel->minimizeBtn()->intValue(), 0);
    EXPECT_EQ(stack->layoutCount(), layouts + 1);
    EXPECT_EQ(stack->scrollCount(), 1);
    EXPECT_LT(panel->totalVisibleHeight(), full);
    // Only the header is left; an expanded panel shows two views, and three with its detail view.
    EXPECT_EQ(panel->visibleSubViews().size(), 1);
    // The panel changed at once, but the module gets the value later. Waiting here lets the change
    // settle before the report of the same state is delivered.
    ASSERT_TRUE(pumpUntil([&] { return module->getMinimized() == 1; })) << logs.take();

    // The module's own report of the same state lays nothing out.
    deliver(panel, ZCModuleCtlr::kPropMinimized, ostrel_base::Integer::create(uiMemory(), 1));
    EXPECT_EQ(stack->layoutCount(), layouts + 1);
    // A value of the wrong class is ignored.
    deliver(panel, ZCModuleCtlr::kPropMinimized, ostrel_base::String::create(uiMemory(), "0"));
    // The text "0" would expand the panel if it were read as a number, so a body that stays hidden
    // shows the message was dropped.
    EXPECT_FALSE(panel->bodyVisible());

    ostrel_views_test::click(panel->minimizeBtn(), QPoint(8, 8));
    EXPECT_TRUE(panel->bodyVisible());
    ASSERT_TRUE(pumpUntil([&] { return module->getMinimized() == 0; })) << logs.take();

    // The module minimised from elsewhere: the panel follows, with a layout.
    deliver(panel, ZCModuleCtlr::kPropMinimized, ostrel_base::Integer::create(uiMemory(), 1));
    EXPECT_FALSE(panel->bodyVisible());
    EXPECT_EQ(stack->layoutCount(), layouts + 3);

    // Expand all and collapse all: the property set, one layout for the stack.
    stack->expandViews();
    EXPECT_TRUE(panel->bodyVisible());
    EXPECT_EQ(stack->layoutCount(), layouts + 4);
    ASSERT_TRUE(pumpUntil([&] { return module->getMinimized() == 0; }));
    stack->collapseViews();
    EXPECT_FALSE(panel->bodyVisible());
    ASSERT_TRUE(pumpUntil([&] { return module->getMinimized() == 1; }));
}

// One panel is built with a detail layout and one without, to show that the setter as well as the
// button depends on it.
TEST_F(ModuleCtlrTest, DetailViewShowsOnlyWithADetailLayout)
{
    TestModulePanel* panel = addMonoPanel();
    EXPECT_EQ(panel->visibleSubViews().size(), 2);
    ostrel_views_test::click(panel->showDetailBtn(), QPoint(8, 8));
    EXPECT_TRUE(panel->detailVisible());
    EXPECT_EQ(panel->visibleSubViews().size(), 3);
    // The drop area grows with the panel, so it takes in the detail view once that is open.
    EXPECT_EQ(panel->dragTargetRectFull().height(), panel->totalVisibleHeight());

    TestModulePanel* plain = addMonoPanel(false);
    EXPECT_EQ(plain->showDetailBtn(), nullptr) << "no detail button works without a detail view";
    // The request is ignored when there is no detail view, so the flag cannot claim a view that
    // does not exist.
    plain->setDetailVisible(1);
    EXPECT_FALSE(plain->detailVisible());
    EXPECT_EQ(plain->visibleSubViews().size(), 2);
}

TEST_F(ModuleCtlrTest, ModuleMenuItemsThroughThePopper)
{
    TestModulePanel* panel = addMonoPanel();
    ostrel_model::StandardModule* module = standard(mono);
    int32_t chosen = 0;
    // The popper holds `chosen` by reference and looks the item up by tag at the moment a menu
    // opens. It has to stay in scope for as long as the test clicks the menu button.
    ostrel_views::ZVScopedMenuPopper popper(
        [&](const ostrel_views::ZVMenuPopup& popup) { return ostrel_views::findMenuAction(popup.menu, chosen); });
    auto choose = [&](int32_t tag) {
        // The tag must be set before the click, because the popper answers while the click is
        // being handled.
        chosen = tag;
        ostrel_views_test::click(panel->moduleDetailMenu(), QPoint(4, 4));
    };

    // 11: every value back to its default.
    panel->setFloatParam(1.7f, kGateAdjustParam, 0);
    // The limit 1.6 lies between the value set, 1.7, and the default. Without this first wait, the
    // one after the reset could pass at once on a knob that had never moved.
    ASSERT_TRUE(pumpUntil([&] { return panel->knob->floatValue() > 1.6f; })) << logs.take();
    choose(11);
    ASSERT_TRUE(pumpUntil([&] { return panel->knob->floatValue() < 1.6f; })) << logs.take();

    // 14: the mapping hook.
    choose(14);
    EXPECT_EQ(panel->mappingRequests, 1);

    // 0: the detail dialog; 1: the group's confirmation, cancelled, then accepted.
    DialogScript script(QStringLiteral("cancelButton"));
    // The script counts each dialog it answers, and its answer stays "cancelButton" until it is
    // replaced below. The cancelled confirmation must therefore leave the module count at 1.
    choose(0);
    ASSERT_EQ(script.count(), 1);
    EXPECT_EQ(script.seen()[0].panel, QStringLiteral("moduleDetailPanel"));
    choose(1);
    ASSERT_EQ(script.count(), 2);
    EXPECT_EQ(script.seen()[1].panel, QStringLiteral("confirmationPanel"));
    EXPECT_EQ(stack->numModuleCtlrs(), 1);
    script.setAnswers({QStringLiteral("okButton")});
    // Taken while the panel is alive, as `panel` itself must not be touched once the loop has run.
    const ZCPanelRefHolder ref{panel->panelRef()};
    choose(1);
    EXPECT_EQ(stack->numModuleCtlrs(), 1) << "the panel waits for the group's report of the deletion";
    // The report, as the group publishes it: the panel leaves the column at once and is
    // destroyed once the interface is back in its loop.
    stack->handleEvent(ostrel_event::ModelEditedMessage::create(uiMemory(), 1204, 0, ostrel_base::EntityId{},
                                                                ostrel_base::EntityId{}, panel->moduleEid(), nullptr,
                                                                nullptr));
    EXPECT_EQ(stack->numModuleCtlrs(), 0) << "the panel left the stack";
    // Leaving the stack and being destroyed are two steps. A panel may be removed from inside its
    // own menu command or dialog, so code further up the call chain can still be using it.
    EXPECT_NE(ref.ref.get(), nullptr);
    // Running the loop carries out the delayed destruction; from here on `panel` dangles.
    QCoreApplication::processEvents();
    EXPECT_EQ(ref.ref.get(), nullptr);
    (void)module;
}

TEST_F(ModuleCtlrTest, RenameAndCommentThroughTheDetailDialog)
{
    TestModulePanel* panel = addMonoPanel();
    ostrel_model::StandardModule* module = standard(mono);
    DialogScript script;
    // Runs while the dialog is open, before its answer is given. The fields are found by object
    // name, and a renamed field would give a null pointer here.
    script.whileOpen = [](QDialog* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("nameField"))->setText(QStringLiteral("Lead"));
        dialog->findChild<QLineEdit*>(QStringLiteral("commentField"))->setText(QStringLiteral("bright"));
    };
    // A double click on the name label opens the dialog.
    panel->editViewItem(panel->modNameLbl());
    ASSERT_EQ(script.count(), 1);
    EXPECT_EQ(panel->moduleName(), QStringLiteral("Lead"));
    EXPECT_EQ(panel->modNameLbl()->label(), QStringLiteral("Lead"));
    EXPECT_EQ(panel->moduleComment(), QStringLiteral("bright"));
    // Name and comment count as one edit each, while the stack hears only of the rename.
    EXPECT_EQ(panel->edits, 2);
    EXPECT_EQ(stack->renameCount(), 1);
    // Both texts are awaited together because they reach the module separately. The null checks
    // cover the time before the module has a name or comment.
    ASSERT_TRUE(pumpUntil([&] {
        return module->getName() && QString::fromUtf8(module->getName()->getChars()) == QStringLiteral("Lead") &&
               module->getComment() && QString::fromUtf8(module->getComment()->getChars()) == QStringLiteral("bright");
    })) << logs.take();

    // The same texts again: nothing sent, nothing edited.
    panel->editViewItem(panel->commentLbl());
    // The dialog did open again, and the script typed the same two texts. The unchanged counters
    // below therefore come from comparing the texts, not from a dialog that never appeared.
    EXPECT_EQ(script.count(), 2);
    EXPECT_EQ(panel->edits, 2);
    EXPECT_EQ(stack->renameCount(), 1);
    // The title label is not editable: no dialog.
    panel->editViewItem(panel->modTitleLbl());
    EXPECT_EQ(script.count(), 2);

    // The module's comment and name of the wrong class.
    deliver(panel, ZCModuleCtlr::kPropComment, ostrel_base::String::create(uiMemory(), "from module"));
    EXPECT_EQ(panel->moduleComment(), QStringLiteral("from module"));
    deliver(panel, ZCModuleCtlr::kPropComment, ostrel_base::Integer::create(uiMemory(), 3));
    // An Integer is not taken as text, and the comment delivered before it stays.
    EXPECT_EQ(panel->moduleComment(), QStringLiteral("from module"));
}

// The panel is taken out of the stack while its own `editModuleDetail` call is still waiting for
// the dialog, so that call must notice the loss before it uses the answer.
TEST_F(ModuleCtlrTest, PanelRemovedWhileItsDialogIsOpen)
{
    TestModulePanel* panel = addMonoPanel();
    DialogScript script;
    script.whileOpen = [&](QDialog* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("nameField"))->setText(QStringLiteral("Gone"));
        // The interface keeps running: the stack removes the panel meanwhile.
        stack->removeModuleCtlr(panel);
        // Running the loop inside the dialog gives the delayed destruction its chance before the
        // dialog returns.
        pumpFor(3);
    };
    // After this call `panel` may be gone, so the checks below ask only the script and the stack.
    panel->editModuleDetail();
    EXPECT_EQ(script.count(), 1);
    EXPECT_EQ(stack->numModuleCtlrs(), 0);
    // The typed name "Gone" would have counted as a rename if the answer had still been applied.
    EXPECT_EQ(stack->renameCount(), 0) << "the answer went nowhere";
}

TEST_F(ModuleCtlrTest, BadModuleMessagesKeepWhatThePanelHas)
{
    TestModulePanel* panel = addMonoPanel();
    auto* map = ostrel_base::HashMap::create(uiMemory(), 8);
    deliver(panel, ZCModuleCtlr::kPropParamDetailMap, map);
    // This compares pointers: the panel keeps the very map it was sent, which lets the next two
    // messages prove that it was not replaced.
    EXPECT_EQ(panel->paramDetailMap(), map);
    deliver(panel, ZCModuleCtlr::kPropParamDetailMap, nullptr);
    EXPECT_EQ(panel->paramDetailMap(), map) << "a message without a map keeps the previous one";
    deliver(panel, ZCModuleCtlr::kPropParamDetailMap, ostrel_base::String::create(uiMemory(), "not a map"));
    EXPECT_EQ(panel->paramDetailMap(), map) << "nor does one carrying something else";
    auto* trans = ostrel_base::String::create(uiMemory(), "trans");
    deliver(panel, ZCModuleCtlr::kPropEvoTrans, trans);
    // The panel hands back the same object it received, not another one with equal text.
    EXPECT_EQ(panel->supportedEvoTrans(), trans);
}

// ---- screenshots ----

TEST_F(ModuleCtlrTest, ScreenshotsOfThePanel)
{
    using ostrel_views_test::probe;
    using ostrel_views_test::sameColor;
    // The order matters further down: this panel is at index 0 of the stack and the routing box at
    // index 1.
    TestModulePanel* panel = addMonoPanel();
    TestModulePanel* box = addFixedPanel(groupIn, ostrel_module::GroupIn::kRefStr, true);
    // The header names the module, never its reference.
    EXPECT_FALSE(box->modNameLbl()->label().isEmpty());
    EXPECT_NE(box->modNameLbl()->label(), QString::fromLatin1(ostrel_module::GroupIn::kRefStr));
    // The column sits in the stack's box, beside its scroller.
    QWidget* column = stack->stackBox();
    // A fixed size keeps the probe points below inside the picture and at the same places on each
    // run.
    column->resize(672, 320);
    column->show();
    // The layout is done explicitly so that the views have their final places before the first
    // picture is taken.
    stack->layoutModules(0);
    // The expected colours come from the view manager, so a changed colour scheme does not break
    // the probes.
    const QColor header = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("z3ModStdHeader"));
    const QColor background = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("z3ModStdBg"));

    QImage shot = ostrel_views_test::saveShot(stack->stackView(), QStringLiteral("ModulePanel/expanded"));
    // The header strip on top: its colour right of the labels; the bevel's lines at its bottom.
    const int headerH = panel->headerView()->height();
    // The probe sits 6 above the middle of the header, and each channel may be off by up to the
    // tolerance of 12.
    EXPECT_TRUE(sameColor(probe(shot, 620, headerH / 2 - 6), header, 12)) << probe(shot, 620, headerH / 2 - 6).name().toStdString();
    EXPECT_FALSE(sameColor(probe(shot, 300, headerH - 1), header, 12)) << "the bevel line";
    EXPECT_TRUE(sameColor(probe(shot, 300, headerH + 30), background, 12));

    ostrel_views_test::click(panel->showDetailBtn(), QPoint(8, 8));
    shot = ostrel_views_test::saveShot(stack->stackView(), QStringLiteral("ModulePanel/detail"));
    // The body is 120 high, so this point is 25 below the top of the detail view, whose fill is
    // the colour given here.
    EXPECT_TRUE(sameColor(probe(shot, 300, headerH + 120 + 25), QColor(60, 60, 90), 12));

    ostrel_views_test::click(panel->minimizeBtn(), QPoint(8, 8));
    shot = ostrel_views_test::saveShot(stack->stackView(), QStringLiteral("ModulePanel/minimised"));
    // Two headers and the box's body at the top; a short column fills the visible height.
    EXPECT_EQ(ostrel_views_test::logicalSize(shot).height(), std::max(2 * headerH + 120, stack->scrollView()->height()));
    EXPECT_EQ(stack->moduleCtlrAt(0)->headerView()->y(), 0);
    // The second header directly follows the first, so the minimised body leaves no gap.
    EXPECT_EQ(stack->moduleCtlrAt(1)->headerView()->y(), headerH);

    // A drop overlay over the body.
    ostrel_views_test::click(panel->minimizeBtn(), QPoint(8, 8));
    auto* body = static_cast<ostrel_views::ZVModuleBgView*>(panel->bodyView());
    // Calls the overlay directly, without a drag, so that the picture depends on nothing but the
    // body's size and the text.
    body->showDragOverlayAt(body->bounds(), QStringLiteral("Load Module Preset"));
    ostrel_views_test::saveShot(body, QStringLiteral("ModulePanel/dropOverlay"));
    body->hideDragOverlay();
    ostrel_views_test::saveShot(stack->moduleCtlrAt(1)->headerView(), QStringLiteral("ModulePanel/routingBoxHeader"));
    column->hide();
}

} // namespace
} // namespace ostrel_oc_ctl_test
