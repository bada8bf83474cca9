// The custom panel on the application's real start-up, with a MonoNote in the stack: the
// module's default description laid out, controls played, aimed at the MonoNote in the item
// editor and driving it, and the description edited (moved, added, retargeted) and handed back.
#include "oc_ctl/modpanels/UtilityPanelFixture.h"
#include "oc_ctl/windows/DialogScript.h"

#include "base/Integer.h"
#include "base/String.h"
#include "event/PropertyChangedMessage.h"
#include "module/midi/ControlSpec.h"
#include "module/midi/CustomPanel.h"
#include "module/midi/PanelSpec.h"
#include "oc_ctl/modpanels/performance/ZCCustomPanelCtlr.h"
#include "plat/UserDefaults.h"
#include "views/ZVMenu.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/decor/ZVLabel.h"
#include "views/lists/ZVListView.h"

#include <QDialog>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_model::ControlSpec;
using ostrel_model::PanelSpec;
using ostrel_module::CustomPanel;
using ostrel_oc_ctl::ZCCustomPanelCtlr;

class CustomPanelCtlrTest : public UtilityPanelFixture {
protected:
    void SetUp() override
    {
        // The catalogue offers the type only when the user asks for it.
        ostrel_plat::UserDefaults::standard().setString("EnableCustomPanel", "YES");
        UtilityPanelFixture::SetUp();
        if (HasFatalFailure()) return;
        // The MonoNote's own panel, through which the stack's panels find its parameters.
        monoPanel = addMonoPanel(false);
        panel = addPanel<ZCCustomPanelCtlr>(CustomPanel::kRefStr, -1);
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return panel->panelSpec() != nullptr; })) << logs.take();
        module = dynamic_cast<CustomPanel*>(standard(panel->moduleEid()));
        ASSERT_NE(module, nullptr);
        column = showColumn();
    }
    void TearDown() override
    {
        if (column) column->hide();
        UtilityPanelFixture::TearDown();
        ostrel_plat::UserDefaults::standard().remove("EnableCustomPanel");
    }
    ControlSpec* control(uint32_t i) const { return panel->panelSpec()->getControlSpecAt(i); }
    int32_t indexOfTag(uint32_t tag) const { return panel->panelSpec()->indexOfControlSpecForTag(tag); }
    ControlSpec* moduleControl(uint32_t i) const
    {
        PanelSpec* spec = module->getPanelSpec();
        return spec ? spec->getControlSpecAt(i) : nullptr;
    }
    // Tests the module's copy of control i while the engine handles no event: a description the
    // panel sends replaces the module's whole spec and frees the old one.
    bool moduleControlIs(uint32_t i, const std::function<bool(ControlSpec&)>& test) const
    {
        return readEngine([&] {
            ControlSpec* c = moduleControl(i);
            return c && test(*c);
        });
    }
    void clickEdit()
    {
        ostrel_views::ZVButton* edit = panel->editBtn();
        ostrel_views_test::click(edit, QPoint(edit->width() / 2, edit->height() / 2));
    }
    // The stack's module menu as the group hands it over: None and the MonoNote.
    void giveModuleMenu()
    {
        auto modules = std::make_shared<ostrel_views::ZVMenu>();
        modules->addItemWithTitle(QStringLiteral("None"), 0);
        modules->addItemWithTitle(QStringLiteral("MonoNote"), int32_t(mono.id));
        panel->groupModListMenuUpdated(modules);
    }

    TestModulePanel* monoPanel = nullptr;
    ZCCustomPanelCtlr* panel = nullptr;
    CustomPanel* module = nullptr;
    QWidget* column = nullptr;
};

TEST_F(CustomPanelCtlrTest, ShowsTheModulesDefaultControls)
{
    ASSERT_EQ(panel->panelSpec()->getNumControlSpecs(), 24u);
    int labels = 0, knobs = 0, buttons = 0;
    for (uint32_t i = 0; i < 24; ++i) {
        auto* view = static_cast<ostrel_views::ZVView*>(control(i)->getView());
        ASSERT_NE(view, nullptr) << i;
        EXPECT_EQ(view->parentWidget(), panel->bgView());
        EXPECT_EQ(view->tag(), int32_t(control(i)->getTag()));
        labels += dynamic_cast<ostrel_views::ZVLabel*>(view) != nullptr;
        knobs += dynamic_cast<ostrel_views::ZVKnob*>(view) != nullptr;
        buttons += dynamic_cast<ostrel_views::ZVButton*>(view) != nullptr;
    }
    EXPECT_EQ(labels, 8);
    EXPECT_EQ(knobs, 8);
    EXPECT_EQ(buttons, 8);
    auto* knob4 = dynamic_cast<ostrel_views::ZVKnob*>(panel->viewOfControl(indexOfTag(20003)));
    ASSERT_NE(knob4, nullptr);
    EXPECT_EQ(ZCCustomPanelCtlr::rowTitle(control(uint32_t(indexOfTag(20003)))), QStringLiteral("Knob : Knob 4"));
    // The list shows a row per control; the item editor is hidden until one is chosen.
    EXPECT_EQ(panel->numRowsForListView(panel->controlsListView()), 24);
    EXPECT_EQ(panel->currEditItemIndex(), -1);
    EXPECT_FALSE(panel->editorBox(ZCCustomPanelCtlr::kTagX)->isVisibleTo(panel->detailView()));
    EXPECT_EQ(panel->editBtn()->tag(), ZCCustomPanelCtlr::kTagEdit);
}

TEST_F(CustomPanelCtlrTest, AKnobAimedAtTheMonoNoteDrivesIt)
{
    const int32_t k = indexOfTag(20003);
    ASSERT_GE(k, 0);
    panel->setDetailVisible(1);
    EXPECT_TRUE(panel->editing());
    giveModuleMenu();
    // Chosen by a click in edit mode, aimed through the item editor's menus.
    auto* knob = panel->viewOfControl(k);
    ostrel_views_test::click(knob, QPoint(knob->width() / 2, knob->height() / 2));
    ASSERT_EQ(panel->currEditItemIndex(), k);
    panel->viewChangedIntValue(ZCCustomPanelCtlr::kTagTargModule, int32_t(mono.id));
    panel->viewChangedIntValue(ZCCustomPanelCtlr::kTagTargParam, int32_t(kGateAdjustParam));
    EXPECT_EQ(control(uint32_t(k))->getTargetModuleId(), int32_t(mono.id));
    EXPECT_EQ(control(uint32_t(k))->getTargetParamId(), int32_t(kGateAdjustParam));
    // The MonoNote parameter's range (0 to 2) reached the range boxes.
    EXPECT_FLOAT_EQ(panel->editorBox(ZCCustomPanelCtlr::kTagMin)->floatValue(), 0.0f);
    EXPECT_FLOAT_EQ(panel->editorBox(ZCCustomPanelCtlr::kTagMax)->floatValue(), 2.0f);
    // Closing the detail hands the module the description.
    panel->setDetailVisible(0);
    EXPECT_FALSE(panel->editing());
    ASSERT_TRUE(pumpUntil([&] {
        return moduleControlIs(uint32_t(k),
                               [](ControlSpec& c) { return c.getTargetParamId() == int32_t(kGateAdjustParam); });
    })) << logs.take();
    // Turned to 0.75: parameter 20003 at index 0 goes to the module, which sets the MonoNote.
    panel->viewChangedFloatValue(20003, 0.75f);
    EXPECT_TRUE(pumpUntil([&] {
        ostrel_model::StandardModule* m = standard(mono);
        return m && m->getFloatParam(kGateAdjustParam) == 0.75f;
    })) << logs.take();
    // A new module list that still has the MonoNote keeps the aim; one without it (the module
    // deleted) shows "None" while the control keeps its target.
    giveModuleMenu();
    panel->editItemAtIndex(k);
    EXPECT_EQ(panel->editorMenu(ZCCustomPanelCtlr::kTagTargModule)->selectedItemTag(), int32_t(mono.id));
    auto noneOnly = std::make_shared<ostrel_views::ZVMenu>();
    noneOnly->addItemWithTitle(QStringLiteral("None"), 0);
    panel->groupModListMenuUpdated(noneOnly);
    EXPECT_EQ(panel->editorMenu(ZCCustomPanelCtlr::kTagTargModule)->selectedItemTag(), 0);
    EXPECT_EQ(control(uint32_t(k))->getTargetModuleId(), int32_t(mono.id));
}

TEST_F(CustomPanelCtlrTest, EditingSendsTheDescriptionOnlyAfterAMove)
{
    clickEdit();
    EXPECT_TRUE(panel->editing());
    EXPECT_EQ(panel->editBtn()->label(), QStringLiteral("SAVE"));
    clickEdit();
    EXPECT_FALSE(panel->editing());
    EXPECT_EQ(panel->panelSpecSends(), 0);
    // A move in edit mode: the knob dragged, its spec takes the new frame, leaving sends it once.
    clickEdit();
    const int32_t k = indexOfTag(20000);
    auto* knob = panel->viewOfControl(k);
    const float x0 = control(uint32_t(k))->getX();
    ostrel_views_test::drag(knob, {QPoint(10, 10), QPoint(20, 10), QPoint(40, 10)});
    EXPECT_NE(control(uint32_t(k))->getX(), x0);
    clickEdit();
    EXPECT_EQ(panel->panelSpecSends(), 1);
    const float moved = control(uint32_t(k))->getX();
    ASSERT_TRUE(pumpUntil([&] { return moduleControlIs(uint32_t(k), [&](ControlSpec& c) { return c.getX() == moved; }); }))
        << logs.take();
    // The module holds a copy: the panel's later edits stay the panel's until sent.
    panel->setEditMode(true);
    panel->editItemAtIndex(k);
    panel->viewChangedFloatValue(ZCCustomPanelCtlr::kTagX, 300.0f);
    EXPECT_EQ(control(uint32_t(k))->getX(), 300.0f);
    EXPECT_EQ(panel->viewOfControl(k)->frame().x(), 300.0);
    pumpFor(20);
    EXPECT_TRUE(moduleControlIs(uint32_t(k), [&](ControlSpec& c) { return c.getX() == moved; }));
    // Saving the project hands the module what the panel shows.
    panel->willBeSavedToPath(QStringLiteral("/tmp/unused.ostrel"));
    EXPECT_EQ(panel->panelSpecSends(), 2);
    EXPECT_TRUE(pumpUntil([&] { return moduleControlIs(uint32_t(k), [](ControlSpec& c) { return c.getX() == 300.0f; }); }))
        << logs.take();
}

TEST_F(CustomPanelCtlrTest, AddedControlsTakeTheLowestFreeCustomId)
{
    clickEdit();
    panel->viewChangedContextualMenu(0, 0, QStringLiteral("CustomPanelCtxMenu"), 3);
    ASSERT_EQ(panel->panelSpec()->getNumControlSpecs(), 25u);
    ControlSpec* added = control(24);
    EXPECT_EQ(added->getControlType(), ControlSpec::kTypeKnob);
    EXPECT_EQ(added->getTag(), 20016u);
    EXPECT_EQ(panel->viewOfControl(24)->tag(), 20016);
    EXPECT_EQ(panel->viewOfControl(24)->frame(), QRectF(400, 100, 36, 36));
    panel->viewChangedContextualMenu(0, 0, QStringLiteral("CustomPanelCtxMenu"), 1);
    EXPECT_EQ(control(25)->getTag(), 20017u);
    EXPECT_EQ(ZCCustomPanelCtlr::rowTitle(control(25)), QStringLiteral("Button : Button"));
    EXPECT_EQ(panel->numRowsForListView(panel->controlsListView()), 26);
    // The new knob plays under its own id.
    panel->viewChangedFloatValue(20016, 0.5f);
    // Another key's menu goes to the base (nothing added).
    panel->viewChangedContextualMenu(0, 0, QStringLiteral("OtherMenu"), 3);
    EXPECT_EQ(panel->panelSpecSends(), 0);
    EXPECT_EQ(panel->panelSpec()->getNumControlSpecs(), 26u);
}

TEST_F(CustomPanelCtlrTest, MovingOneOfTwoLabelsChangesOnlyItsSpec)
{
    panel->setEditMode(true);
    ASSERT_EQ(control(0)->getTag(), 0u);
    ASSERT_EQ(control(1)->getTag(), 0u);
    const float x0 = control(0)->getX();
    ostrel_views::ZVView* second = panel->viewOfControl(1);
    second->setFrame(QRectF(500, 120, 50, 18));
    panel->viewMoved(second);
    EXPECT_EQ(control(1)->getX(), 500.0f);
    EXPECT_EQ(control(1)->getY(), 120.0f);
    EXPECT_EQ(control(0)->getX(), x0);
    // Touching it selects it, not the first label.
    panel->viewTouchedInEditMode(second);
    EXPECT_EQ(panel->currEditItemIndex(), 1);
    EXPECT_EQ(panel->controlsListView()->indexOfSelectedItem(), 1);
}

TEST_F(CustomPanelCtlrTest, MidiTypeShowsItsWidgetsAndRanges)
{
    panel->setEditMode(true);
    panel->editItemAtIndex(indexOfTag(20000));
    ostrel_views::ZVNumberBox* midiMax = panel->editorBox(ZCCustomPanelCtlr::kTagMidiMax);
    ostrel_views::ZVNumberBox* num2 = panel->editorBox(ZCCustomPanelCtlr::kTagMidiNum2);
    const struct {
        int32_t type;
        float rangeMax;
        const char* caption;
        bool second, range;
    } cases[] = {{2, 16383.0f, "MSB", true, true},
                 {1, 127.0f, "CC #", false, true},
                 {3, 127.0f, "Note", false, true},
                 {4, 127.0f, "Note", false, false},
                 {0, 127.0f, "Note", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        panel->viewChangedIntValue(ZCCustomPanelCtlr::kTagMidiType, c.type);
        EXPECT_EQ(control(uint32_t(indexOfTag(20000)))->getMidiAssignType(), uint32_t(c.type));
        EXPECT_EQ(midiMax->maxValue(), c.rangeMax);
        EXPECT_EQ(panel->editorBox(ZCCustomPanelCtlr::kTagMidiMin)->maxValue(), c.rangeMax);
        EXPECT_EQ(panel->midiNumCaption()->label(), QString::fromLatin1(c.caption));
        EXPECT_EQ(num2->isVisibleTo(panel->detailView()), c.second);
        EXPECT_EQ(midiMax->isVisibleTo(panel->detailView()), c.range);
    }
}

TEST_F(CustomPanelCtlrTest, BadDescriptionsAndFramesAreRefused)
{
    // A 1060 report of something else leaves the panel as it was.
    panel->handleEvent(ostrel_event::PropertyChangedMessage::create(
        uiMemory(), panel->moduleEid(), panel->selfEid(), ZCCustomPanelCtlr::kPropPanelSpec, nullptr,
        ostrel_base::Integer::create(uiMemory(), 3)));
    EXPECT_EQ(panel->panelSpec()->getNumControlSpecs(), 24u);
    // Frames beyond the boxes' range (or not numbers) are clamped.
    panel->setEditMode(true);
    panel->editItemAtIndex(indexOfTag(20001));
    ControlSpec* c = control(uint32_t(indexOfTag(20001)));
    panel->viewChangedFloatValue(ZCCustomPanelCtlr::kTagWidth, 1.0e9f);
    EXPECT_EQ(c->getWidth(), 10000.0f);
    panel->viewChangedFloatValue(ZCCustomPanelCtlr::kTagY, std::nanf(""));
    EXPECT_EQ(c->getY(), 0.0f);
    // A description of types without a view lays out the others.
    PanelSpec* odd = PanelSpec::create(uiMemory(), 200.0f);
    odd->addControlSpec(ControlSpec::create(uiMemory(), 7, 0, 0, 10, 10));
    odd->addControlSpec(ControlSpec::create(uiMemory(), ControlSpec::kTypeKnob, 20, 20, 30, 30));
    panel->setupPanelSpec(odd);
    EXPECT_EQ(panel->viewOfControl(0), nullptr);
    EXPECT_NE(panel->viewOfControl(1), nullptr);
    EXPECT_EQ(panel->numRowsForListView(panel->controlsListView()), 2);
    // Past 2,048 controls only the first 2,048 are shown.
    PanelSpec* big = PanelSpec::create(uiMemory(), 200.0f);
    for (int i = 0; i < ZCCustomPanelCtlr::kMaxShownControls + 2; ++i)
        big->addControlSpec(ControlSpec::create(uiMemory(), ControlSpec::kTypeLabel, float(i % 600), 4, 20, 12));
    panel->setupPanelSpec(big);
    EXPECT_NE(panel->viewOfControl(ZCCustomPanelCtlr::kMaxShownControls - 1), nullptr);
    EXPECT_EQ(panel->viewOfControl(ZCCustomPanelCtlr::kMaxShownControls), nullptr);
    EXPECT_EQ(panel->numRowsForListView(panel->controlsListView()), ZCCustomPanelCtlr::kMaxShownControls);
}

TEST_F(CustomPanelCtlrTest, PicturesInRunAndEditMode)
{
    stack->layoutModules(0);
    ostrel_views_test::saveShot(panel->bodyView(), QStringLiteral("CustomPanel/run"));
    // The header's detail button opens the detail and edit mode.
    ostrel_views::ZVButton* detail = panel->showDetailBtn();
    ASSERT_NE(detail, nullptr);
    ostrel_views_test::click(detail, QPoint(detail->width() / 2, detail->height() / 2));
    EXPECT_TRUE(panel->detailVisible());
    EXPECT_TRUE(panel->editing());
    giveModuleMenu();
    // Knob 3 chosen on the panel, aimed at the MonoNote, on NRPN as the menu would set it.
    panel->viewTouchedInEditMode(panel->viewOfControl(indexOfTag(20002)));
    panel->viewChangedIntValue(ZCCustomPanelCtlr::kTagTargModule, int32_t(mono.id));
    panel->viewChangedIntValue(ZCCustomPanelCtlr::kTagTargParam, int32_t(kGateAdjustParam));
    panel->editorMenu(ZCCustomPanelCtlr::kTagMidiType)->selectItemWithTag(2);
    panel->viewChangedIntValue(ZCCustomPanelCtlr::kTagMidiType, 2);
    stack->layoutModules(0);
    EXPECT_EQ(panel->controlsListView()->indexOfSelectedItem(), indexOfTag(20002));
    const QImage edit = ostrel_views_test::saveShot(column, QStringLiteral("CustomPanel/edit"));
    EXPECT_FALSE(edit.isNull());
    // Closed by the same button: edit mode ends and the module gets the description.
    ostrel_views_test::click(detail, QPoint(detail->width() / 2, detail->height() / 2));
    EXPECT_FALSE(panel->detailVisible());
    EXPECT_FALSE(panel->editing());
    EXPECT_EQ(panel->panelSpecSends(), 1);
    const int32_t k = indexOfTag(20002);
    EXPECT_TRUE(pumpUntil([&] {
        return moduleControlIs(uint32_t(k),
                               [](ControlSpec& c) { return c.getMidiAssignType() == ControlSpec::kMidiNrpn; });
    })) << logs.take();
}

// The item editor's SysEx field is typed: a double-click opens the rename dialog on it, and OK
// stores the text in the edited control's description (Cancel keeps it); the orientation menu
// shows what the control's frame makes it, and the image well pictures the control.
TEST_F(CustomPanelCtlrTest, SysExIsTypedOrientationAndImageFollowTheControl)
{
    ostrel_views::ZVButton* detail = panel->showDetailBtn();
    ASSERT_NE(detail, nullptr);
    ostrel_views_test::click(detail, QPoint(detail->width() / 2, detail->height() / 2));
    ASSERT_TRUE(panel->detailVisible());
    stack->layoutModules(0);
    const int32_t k = indexOfTag(20001);
    panel->viewTouchedInEditMode(panel->viewOfControl(k));
    ASSERT_EQ(panel->editedSpec(), control(uint32_t(k)));
    panel->editorMenu(ZCCustomPanelCtlr::kTagMidiType)->selectItemWithTag(int32_t(ControlSpec::kMidiSysEx));
    panel->viewChangedIntValue(ZCCustomPanelCtlr::kTagMidiType, int32_t(ControlSpec::kMidiSysEx));
    ostrel_views::ZVLabel* field = panel->sysexField();
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(field->isVisibleTo(panel->detailView()));
    struct SysExTyping {
        const char* answer;
        const char* typed;
        const char* kept;
    };
    const SysExTyping typings[] = {{"okButton", "F0 7E 7F 06 01 F7", "F0 7E 7F 06 01 F7"},
                                   {"cancelButton", "F0 00 F7", "F0 7E 7F 06 01 F7"},
                                   {"okButton", "", ""}};
    for (const SysExTyping& t : typings) {
        SCOPED_TRACE(t.typed);
        DialogScript script{QString::fromLatin1(t.answer)};
        script.whileOpen = [&](QDialog* dialog) {
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("nameField"));
            ASSERT_NE(edit, nullptr);
            edit->setText(QString::fromLatin1(t.typed));
        };
        QTest::mouseDClick(field, Qt::LeftButton, Qt::NoModifier, QPoint(10, field->height() / 2));
        ASSERT_EQ(script.count(), 1) << "the double-click opens the rename dialog";
        ostrel_base::String* text = control(uint32_t(k))->getMidiText();
        EXPECT_EQ(std::string(text ? text->getChars() : ""), t.kept);
        EXPECT_EQ(field->label(), QString::fromLatin1(t.kept));
    }
    // Closing the detail sends the description: the module keeps the typed text.
    panel->viewChangedIntValue(ZCCustomPanelCtlr::kTagMidiType, int32_t(ControlSpec::kMidiSysEx));
    DialogScript last{QStringLiteral("okButton")};
    last.whileOpen = [&](QDialog* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("nameField"))->setText(QStringLiteral("F0 41 F7"));
    };
    QTest::mouseDClick(field, Qt::LeftButton, Qt::NoModifier, QPoint(10, field->height() / 2));
    ostrel_views_test::click(detail, QPoint(detail->width() / 2, detail->height() / 2));
    EXPECT_TRUE(pumpUntil([&] {
        return moduleControlIs(uint32_t(k), [](ControlSpec& c) {
            return c.getMidiText() && std::string(c.getMidiText()->getChars()) == "F0 41 F7";
        });
    })) << logs.take();

    // Orientation and image: a control made wide reads "Horizontal", made tall "Vertical"; the
    // well holds the control's picture.
    ostrel_views_test::click(detail, QPoint(detail->width() / 2, detail->height() / 2));
    ASSERT_TRUE(panel->detailVisible());
    const int32_t s = indexOfTag(20008);
    panel->viewTouchedInEditMode(panel->viewOfControl(s));
    panel->viewChangedFloatValue(ZCCustomPanelCtlr::kTagWidth, 90.0f);
    panel->viewChangedFloatValue(ZCCustomPanelCtlr::kTagHeight, 20.0f);
    panel->editItemAtIndex(s);
    EXPECT_EQ(panel->orientationMenu()->selectedItemTag(), ZCCustomPanelCtlr::kOrientationHorizontal);
    EXPECT_FALSE(panel->orientationMenu()->viewEnabled()) << "the frame decides, not the menu";
    panel->viewChangedFloatValue(ZCCustomPanelCtlr::kTagWidth, 20.0f);
    panel->viewChangedFloatValue(ZCCustomPanelCtlr::kTagHeight, 90.0f);
    panel->editItemAtIndex(s);
    EXPECT_EQ(panel->orientationMenu()->selectedItemTag(), ZCCustomPanelCtlr::kOrientationVertical);
    ASSERT_NE(panel->imageWell(), nullptr);
    EXPECT_TRUE(panel->imageWell()->isVisibleTo(panel->detailView()));
    const QImage picture = panel->imageWell()->image();
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size() / picture.devicePixelRatio(), panel->viewOfControl(s)->size());
    // No control in the editor: the well goes with the editor.
    panel->editItemAtIndex(-1);
    EXPECT_FALSE(panel->imageWell()->isVisibleTo(panel->detailView()));
    stack->layoutModules(0);
}

} // namespace
} // namespace ostrel_oc_ctl_test
