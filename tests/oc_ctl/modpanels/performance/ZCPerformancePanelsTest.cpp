// The button box, fader box, triple XY and note cloud panels on the application's real start-up:
// each module added to the shown stack and its panel made by the class its type names. Clicks
// and drags on the widgets change the module; values another controller sets move the widgets;
// item names go to the module and come back from it.
#include "oc_ctl/modpanels/UtilityPanelFixture.h"

#include "base/Integer.h"
#include "base/String.h"
#include "event/PropertyChangedMessage.h"
#include "module/midi/ButtonBox.h"
#include "module/midi/FaderBox.h"
#include "module/midi/NoteProcessor.h"
#include "module/midi/TripleXY.h"
#include "oc_ctl/modpanels/performance/ZCBoxCtlrs.h"
#include "oc_ctl/modpanels/performance/ZCXyCloudCtlrs.h"
#include "oc_ctl/panel/ZCParamModHelper.h"
#include "views/ZVMenu.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVFaderPad.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/controls/ZVXyPad.h"
#include "views/decor/ZVLabel.h"
#include "views/displays/ZVCloud.h"
#include "views/ZVMenuItem.h"
#include "views/ZVViewManager.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_module::ButtonBox;
using ostrel_module::FaderBox;
using ostrel_module::NoteCloud;
using ostrel_module::TripleXY;
using ostrel_oc_ctl::ZCButtonBoxCtlr;
using ostrel_oc_ctl::ZCFaderBoxCtlr;
using ostrel_oc_ctl::ZCNoteCloudCtlr;
using ostrel_oc_ctl::ZCTripleXYCtlr;

class PerformancePanelsTest : public UtilityPanelFixture {
protected:
    void TearDown() override
    {
        if (column) column->hide();
        UtilityPanelFixture::TearDown();
    }
    // The name the module keeps for item i ("" for none).
    std::string moduleName(ostrel_oc_ctl::ZCModuleCtlr* panel, int32_t i)
    {
        ostrel_model::StandardModule* m = standard(panel->moduleEid());
        auto* name = m ? dynamic_cast<ostrel_base::String*>(
                             m->getProperty(1021, ostrel_base::Integer::create(uiMemory(), i)))
                       : nullptr;
        return name ? name->getChars() : "";
    }
    // A name report as the module sends it, handed to the panel.
    void reportName(ostrel_oc_ctl::ZCModuleCtlr* panel, ostrel_base::Object* index, ostrel_base::Object* name)
    {
        panel->handleEvent(ostrel_event::PropertyChangedMessage::create(uiMemory(), panel->moduleEid(),
                                                                         panel->selfEid(), 1021, index, name));
    }
    static QPoint centre(QWidget* w) { return QPoint(w->width() / 2, w->height() / 2); }
    // A second panel of the same module, made as the stack makes one.
    template <class P> P* addPanelFor(ostrel_oc_ctl::ZCModuleCtlr* first)
    {
        const Added& a = addedByPanel[first];
        ostrel_oc_ctl::ZCPanelArgs args{QStringLiteral("second"), QStringLiteral("second"), first->refString(), a.eid,
                                        a.protoName, stack.get()};
        auto made = ostrel_oc_ctl::ZCPanelClasses::make(a.ctlrClass, args);
        if (!made) return nullptr;
        return dynamic_cast<P*>(stack->insertModuleCtlr(std::move(made), -1, true));
    }

    // The note cloud is in no menu of the catalogue; it is made by its identifier, as a module or
    // project file names it.
    ZCNoteCloudCtlr* noteCloudPanel()
    {
        return addPanel<ZCNoteCloudCtlr>(NoteCloud::kRefStr, int32_t(ZCNoteCloudCtlr::kParamTimeSpread));
    }

    QWidget* column = nullptr;
};

// The two boxes in a suite of their own, so that neither suite grows long on a loaded machine.
class BoxPanelsTest : public PerformancePanelsTest {};

// ---------------- button box ----------------

TEST_F(BoxPanelsTest, ButtonBoxBindsInTableOrder)
{
    auto* panel = addPanel<ZCButtonBoxCtlr>(ButtonBox::kRefStr, int32_t(ButtonBox::kMsgType));
    ASSERT_NE(panel, nullptr);
    // "MIDI Ch" took 2, the names 3 to 10, the captions 11 to 13; then eight of each row.
    EXPECT_EQ(panel->names().firstTag(), 3);
    EXPECT_EQ(panel->names().label(7)->tag(), 10);
    EXPECT_EQ(panel->modeMenu(0)->tag(), 14);
    EXPECT_EQ(panel->typeMenu(0)->tag(), 22);
    EXPECT_EQ(panel->midiNumBox(0)->tag(), 30);
    EXPECT_EQ(panel->button(0)->tag(), 38);
    EXPECT_EQ(panel->button(7)->tag(), 45);
    EXPECT_EQ(panel->midiChMenu()->tag(), 46);
    EXPECT_EQ(panel->names().label(0)->label(), QStringLiteral("B1"));
    EXPECT_EQ(panel->button(4)->label(), QStringLiteral("5"));
    EXPECT_EQ(panel->moduleSettingsDirName(), QStringLiteral("ButtonBox"));
}

TEST_F(BoxPanelsTest, ButtonBoxWidgetsFollowTypeAndMode)
{
    auto* panel = addPanel<ZCButtonBoxCtlr>(ButtonBox::kRefStr, int32_t(ButtonBox::kMsgType));
    ASSERT_NE(panel, nullptr);
    TestModulePanel* o = other(panel, int32_t(ButtonBox::kMsgType));
    ostrel_views::ZVNumberBox* box = panel->midiNumBox(2);
    // Each step: the type set for item 2, the display the box then shows.
    const struct {
        int32_t type, display;
    } steps[] = {{2, 2}, {3, 2}, {1, 1}, {0, 1}, {2, 2}};
    for (const auto& s : steps) {
        o->setIntParam(s.type, ButtonBox::kMsgType, 2);
        EXPECT_TRUE(pumpUntil([&] { return panel->typeMenu(2)->intValue() == s.type; })) << s.type << logs.take();
        EXPECT_EQ(box->displayMode(), s.display) << "type " << s.type;
    }
    // Mode 1 is momentary, every other mode toggles.
    for (const int32_t mode : {1, 3, 1, 0}) {
        o->setIntParam(mode, ButtonBox::kButtonMode, 5);
        EXPECT_TRUE(pumpUntil([&] { return panel->modeMenu(5)->intValue() == mode; })) << mode;
        EXPECT_EQ(panel->button(5)->mode(), mode == 1 ? 1 : 0) << "mode " << mode;
    }
    EXPECT_EQ(panel->button(4)->mode(), 0);
}

TEST_F(BoxPanelsTest, ButtonBoxClicksPlayTheModule)
{
    auto* panel = addPanel<ZCButtonBoxCtlr>(ButtonBox::kRefStr, int32_t(ButtonBox::kMsgType));
    ASSERT_NE(panel, nullptr);
    column = showColumn();
    ostrel_views::ZVButton* b3 = panel->button(2);
    ostrel_views_test::click(b3, centre(b3));
    EXPECT_TRUE(pumpUntil([&] { return moduleValue(panel, ButtonBox::kCurrValue, 2).getInt() == 1; }))
        << logs.take();
    EXPECT_EQ(moduleValue(panel, ButtonBox::kCurrValue, 1).getInt(), 0);
    // The module's own change (another controller) lights the button.
    other(panel, int32_t(ButtonBox::kMsgType))->setIntParam(1, ButtonBox::kCurrValue, 6);
    EXPECT_TRUE(pumpUntil([&] { return panel->button(6)->intValue() == 1; })) << logs.take();
}

TEST_F(BoxPanelsTest, ButtonBoxNamesGoToTheModuleAndBack)
{
    auto* panel = addPanel<ZCButtonBoxCtlr>(ButtonBox::kRefStr, int32_t(ButtonBox::kMsgType));
    ASSERT_NE(panel, nullptr);
    // The rename dialog confirms a text on the label with notification.
    panel->names().label(5)->setLabel(QStringLiteral("Kick"), true);
    EXPECT_TRUE(pumpUntil([&] { return moduleName(panel, 5) == "Kick"; })) << logs.take();
    // An empty field names the item "".
    panel->names().label(5)->setLabel(QString(), true);
    EXPECT_TRUE(pumpUntil([&] { return moduleName(panel, 5).empty(); })) << moduleName(panel, 5);
    // A second panel of the module asks for the names and shows them.
    panel->names().label(0)->setLabel(QStringLiteral("Snare"), true);
    ASSERT_TRUE(pumpUntil([&] { return moduleName(panel, 0) == "Snare"; }));
    auto* second = addPanelFor<ZCButtonBoxCtlr>(panel);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(pumpUntil([&] { return second->names().label(0)->label() == QStringLiteral("Snare"); }))
        << second->names().label(0)->label().toStdString() << logs.take();
    EXPECT_EQ(second->names().label(1)->label(), QStringLiteral("B2"));
}

// Reports no label of the panel can show change nothing.
TEST_F(PerformancePanelsTest, NameReportsOutsideTheItemsChangeNothing)
{
    auto* bbox = addPanel<ZCButtonBoxCtlr>(ButtonBox::kRefStr, int32_t(ButtonBox::kMsgType));
    auto* xy = addPanel<ZCTripleXYCtlr>(TripleXY::kRefStr, int32_t(ZCTripleXYCtlr::kParamGlide));
    ASSERT_TRUE(bbox && xy);
    const struct {
        ostrel_oc_ctl::ZCModuleCtlr* panel;
        const ostrel_oc_ctl::ZCItemNameLabels* names;
        int32_t index;
        bool text;
    } reports[] = {{bbox, &bbox->names(), 8, true},  {bbox, &bbox->names(), -1, true},
                   {bbox, &bbox->names(), 2, false}, {xy, &xy->names(), 3, true},
                   {xy, &xy->names(), 7, true},      {xy, &xy->names(), 0, false}};
    for (const auto& r : reports) {
        SCOPED_TRACE(testing::Message() << "index " << r.index << (r.text ? " text" : " number"));
        std::vector<QString> before;
        for (int32_t i = 0; i < r.names->count(); ++i) before.push_back(r.names->label(i)->label());
        reportName(r.panel, ostrel_base::Integer::create(uiMemory(), r.index),
                   r.text ? static_cast<ostrel_base::Object*>(ostrel_base::String::create(uiMemory(), "Stray"))
                          : ostrel_base::Integer::create(uiMemory(), 4));
        for (int32_t i = 0; i < r.names->count(); ++i) EXPECT_EQ(r.names->label(i)->label(), before[size_t(i)]);
    }
}

// ---------------- fader box ----------------

TEST_F(BoxPanelsTest, FaderBoxBindsInTableOrder)
{
    auto* panel = addPanel<ZCFaderBoxCtlr>(FaderBox::kRefStr, int32_t(ZCFaderBoxCtlr::kParamMaxValue));
    ASSERT_NE(panel, nullptr);
    // Six column captions from 2; names 8 to 15; the glide captions and boxes; pads of three.
    EXPECT_EQ(panel->names().firstTag(), 8);
    EXPECT_EQ(panel->glideNumBox(0)->tag(), 18);
    EXPECT_EQ(panel->pad(0)->currValueTag(), 20);
    EXPECT_EQ(panel->pad(0)->targValueTag(), 21);
    EXPECT_EQ(panel->pad(0)->quantizeTag(), 22);
    EXPECT_EQ(panel->pad(7)->quantizeTag(), 43);
    EXPECT_EQ(panel->ccNumBox(0)->tag(), 44);
    EXPECT_EQ(panel->currLabel(0)->tag(), 52);
    EXPECT_EQ(panel->targNumBox(0)->tag(), 60);
    EXPECT_EQ(panel->minNumBox(0)->tag(), 68);
    EXPECT_EQ(panel->maxNumBox(0)->tag(), 76);
    EXPECT_EQ(panel->quantButton(0)->tag(), 85);
    EXPECT_EQ(panel->names().label(2)->label(), QStringLiteral("F3"));
}

TEST_F(BoxPanelsTest, FaderBoxRangeSetsThePadAndIsOfferedAsTheTargetRange)
{
    auto* panel = addPanel<ZCFaderBoxCtlr>(FaderBox::kRefStr, int32_t(ZCFaderBoxCtlr::kParamMaxValue));
    ASSERT_NE(panel, nullptr);
    TestModulePanel* o = other(panel, int32_t(ZCFaderBoxCtlr::kParamMaxValue));
    o->setFloatParam(0.0f, ZCFaderBoxCtlr::kParamMinValue, 3);
    o->setFloatParam(127.0f, ZCFaderBoxCtlr::kParamMaxValue, 3);
    ASSERT_TRUE(pumpUntil([&] { return panel->pad(3)->minValue() == 0.0f && panel->pad(3)->maxValue() == 127.0f; }))
        << panel->pad(3)->minValue() << " " << panel->pad(3)->maxValue() << logs.take();
    EXPECT_EQ(panel->pad(2)->maxValue(), 1.0f);
    // The helper that aims a modulation (and the add-modulation sheet through it) offers the pad's
    // range for the fader's current and target values; other parameters keep their definition's.
    ostrel_oc_ctl::ZCParamModHelper helper(stack.get());
    ostrel_views::ZVMenuButton moduleMenu, paramMenu;
    ostrel_views::ZVNumberBox indexBox, minBox, maxBox;
    auto modules = std::make_shared<ostrel_views::ZVMenu>();
    modules->addItemWithTitle(QStringLiteral("None"), 0);
    modules->addItemWithTitle(QStringLiteral("Faders"), int32_t(panel->moduleEid().id));
    moduleMenu.setZVMenu(modules);
    helper.updateViewsForModuleId(int32_t(panel->moduleEid().id), &moduleMenu, &paramMenu);
    const struct {
        uint32_t paramId;
        int32_t index;
        float min, max;
    } cases[] = {{169, 3, 0.0f, 127.0f}, {171, 3, 0.0f, 127.0f}, {169, 2, -1.0f, 1.0f}, {257, 3, -1000.0f, 1000.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.paramId << " at " << c.index);
        helper.updateViewsForParamId(int32_t(c.paramId), c.index, &moduleMenu, &paramMenu, &indexBox, &minBox,
                                     &maxBox);
        EXPECT_FLOAT_EQ(minBox.floatValue(), c.min);
        EXPECT_FLOAT_EQ(maxBox.floatValue(), c.max);
    }
    // Equal limits leave a pad that still draws and answers.
    o->setFloatParam(0.0f, ZCFaderBoxCtlr::kParamMaxValue, 3);
    ASSERT_TRUE(pumpUntil([&] { return panel->pad(3)->maxValue() == 0.0f; }));
    column = showColumn();
    ostrel_views_test::click(panel->pad(3), centre(panel->pad(3)));
    EXPECT_TRUE(pumpUntil([&] { return moduleValue(panel, ZCFaderBoxCtlr::kParamTargValue, 3).getFloat() == 0.0f; }));
}

TEST_F(BoxPanelsTest, FaderBoxDragSetsTheTargetAndNamesComeWithTheModule)
{
    auto* panel = addPanel<ZCFaderBoxCtlr>(FaderBox::kRefStr, int32_t(ZCFaderBoxCtlr::kParamMaxValue));
    ASSERT_NE(panel, nullptr);
    column = showColumn();
    ostrel_views::ZVFaderPad* pad = panel->pad(1);
    // Near the top of the vertical pad: towards the maximum.
    ostrel_views_test::drag(pad, {QPoint(pad->width() / 2, pad->height() - 4), QPoint(pad->width() / 2, pad->height() / 2),
                                  QPoint(pad->width() / 2, 3)});
    EXPECT_TRUE(pumpUntil([&] { return moduleValue(panel, ZCFaderBoxCtlr::kParamTargValue, 1).getFloat() > 0.8f; }))
        << moduleValue(panel, ZCFaderBoxCtlr::kParamTargValue, 1).getFloat() << logs.take();
    EXPECT_FLOAT_EQ(moduleValue(panel, ZCFaderBoxCtlr::kParamTargValue, 0).getFloat(), 0.0f);
    panel->names().label(4)->setLabel(QStringLiteral("Cutoff"), true);
    ASSERT_TRUE(pumpUntil([&] { return moduleName(panel, 4) == "Cutoff"; })) << logs.take();
    // A new panel of a module that has names shows them.
    auto* second = addPanelFor<ZCFaderBoxCtlr>(panel);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(pumpUntil([&] { return second->names().label(4)->label() == QStringLiteral("Cutoff"); }))
        << second->names().label(4)->label().toStdString() << logs.take();
}

// ---------------- triple XY ----------------

TEST_F(PerformancePanelsTest, TripleXYPadDragSendsItsIndexAndFollowsTheGlide)
{
    auto* panel = addPanel<ZCTripleXYCtlr>(TripleXY::kRefStr, int32_t(ZCTripleXYCtlr::kParamGlide));
    ASSERT_NE(panel, nullptr);
    column = showColumn();
    const ZCTripleXYCtlr::Pad& p2 = panel->pad(1);
    ostrel_views_test::drag(p2.pad, {centre(p2.pad), QPoint(p2.pad->width() * 3 / 4, p2.pad->height() / 4),
                                     QPoint(p2.pad->width() - 3, 3)});
    EXPECT_TRUE(pumpUntil([&] {
        return moduleValue(panel, ZCTripleXYCtlr::kParamTargX, 1).getFloat() > 0.8f &&
               moduleValue(panel, ZCTripleXYCtlr::kParamTargY, 1).getFloat() > 0.8f;
    })) << moduleValue(panel, ZCTripleXYCtlr::kParamTargX, 1).getFloat() << logs.take();
    EXPECT_FLOAT_EQ(moduleValue(panel, ZCTripleXYCtlr::kParamTargX, 0).getFloat(), 0.0f);
    EXPECT_FLOAT_EQ(moduleValue(panel, ZCTripleXYCtlr::kParamTargX, 2).getFloat(), 0.0f);
    // The module glides its current position there: the cursor and the value labels follow.
    EXPECT_TRUE(pumpUntil([&] { return p2.pad->currXValue() > 0.5f && p2.pad->currYValue() > 0.5f; }, 10000))
        << p2.pad->currXValue() << logs.take();
    EXPECT_FALSE(p2.currX->label().isEmpty());
    EXPECT_NEAR(p2.currX->label().toFloat(), moduleValue(panel, ZCTripleXYCtlr::kParamCurrX, 1).getFloat(), 0.2f);
}

TEST_F(PerformancePanelsTest, TripleXYTargetBoxesTakeTheWholeRange)
{
    auto* panel = addPanel<ZCTripleXYCtlr>(TripleXY::kRefStr, int32_t(ZCTripleXYCtlr::kParamGlide));
    ASSERT_NE(panel, nullptr);
    other(panel, int32_t(ZCTripleXYCtlr::kParamGlide))->setFloatParam(-0.5f, ZCTripleXYCtlr::kParamTargX, 0);
    EXPECT_TRUE(pumpUntil([&] { return panel->pad(0).targX->floatValue() == -0.5f; }))
        << panel->pad(0).targX->floatValue() << logs.take();
    EXPECT_EQ(panel->pad(0).targX->minValue(), -1.0f);
    // Typed into a box: -0.5 reaches the module.
    column = showColumn();
    ostrel_views::ZVNumberBox* typed = panel->pad(2).targY;
    typed->activateWindow();
    typed->setFocus();
    for (const char c : std::string("-0.5")) QTest::keyClick(typed, c);
    QTest::keyClick(typed, Qt::Key_Return);
    EXPECT_TRUE(pumpUntil([&] { return moduleValue(panel, ZCTripleXYCtlr::kParamTargY, 2).getFloat() == -0.5f; }))
        << logs.take();
    EXPECT_FLOAT_EQ(panel->pad(2).pad->targYValue(), -0.5f);
}

TEST_F(PerformancePanelsTest, TripleXYRenameSendsThePadIndex)
{
    auto* panel = addPanel<ZCTripleXYCtlr>(TripleXY::kRefStr, int32_t(ZCTripleXYCtlr::kParamGlide));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->names().label(0)->label(), QStringLiteral("X - Y 1"));
    panel->names().label(2)->setLabel(QStringLiteral("Filter"), true);
    EXPECT_TRUE(pumpUntil([&] { return moduleName(panel, 2) == "Filter"; })) << logs.take();
    EXPECT_EQ(moduleName(panel, 0), "");
    auto* second = addPanelFor<ZCTripleXYCtlr>(panel);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(pumpUntil([&] { return second->names().label(2)->label() == QStringLiteral("Filter"); }));
    EXPECT_EQ(second->names().label(1)->label(), QStringLiteral("X - Y 2"));
}

// ---------------- note cloud ----------------

TEST_F(PerformancePanelsTest, NoteCloudKnobsDriveTheirParameters)
{
    auto* panel = noteCloudPanel();
    ASSERT_NE(panel, nullptr);
    // A value set elsewhere reaches the panel's box.
    other(panel, int32_t(ZCNoteCloudCtlr::kParamTimeSpread))->setIntParam(321, ZCNoteCloudCtlr::kParamSeed);
    EXPECT_TRUE(pumpUntil([&] { return panel->widget<ostrel_views::ZVNumberBox>("seedNumBox")->intValue() == 321; }));
    // The timing spread is the module's time spread; the pitch spread its own.
    const struct {
        const char* knob;
        uint32_t paramId;
        float value;
    } knobs[] = {{"noteSpreadKnob", 296, 40.0f}, {"pitchSpreadKnob", 285, 12.0f}, {"densityKnob", 281, 5.0f},
                 {"velocityDecayKnob", 294, 30.0f}};
    for (const auto& k : knobs) {
        SCOPED_TRACE(k.knob);
        auto* knob = panel->widget<ostrel_views::ZVKnob>(k.knob);
        ASSERT_NE(knob, nullptr);
        panel->viewChangedFloatValue(knob->tag(), k.value);
        EXPECT_TRUE(pumpUntil([&] { return moduleFloat(panel, k.paramId) == k.value; }))
            << moduleFloat(panel, k.paramId) << logs.take();
    }
    EXPECT_NE(moduleFloat(panel, 285), 40.0f);
    // "Omni" sends -1 for the channel.
    auto* channel = panel->widget<ostrel_views::ZVMenuButton>("midiChannelMenu");
    ASSERT_NE(channel, nullptr);
    panel->viewChangedIntValue(channel->tag(), -1);
    EXPECT_TRUE(pumpUntil([&] { return moduleInt(panel, 35) == -1; })) << moduleInt(panel, 35) << logs.take();
    // A value from elsewhere moves the knob's box.
    other(panel, int32_t(ZCNoteCloudCtlr::kParamTimeSpread))->setFloatParam(25.0f, 296);
    EXPECT_TRUE(pumpUntil([&] { return panel->widget<ostrel_views::ZVNumberBox>("noteSpreadNumBox")->floatValue() == 25.0f; }));
}

// The pitch and velocity mode menus, shown with their captions, set the module's 286 and 291
// and follow them when they change elsewhere; each starts at the module's default.
TEST_F(PerformancePanelsTest, NoteCloudModeMenusDriveAndFollowTheModes)
{
    auto* panel = noteCloudPanel();
    ASSERT_NE(panel, nullptr);
    column = showColumn();
    struct CloudModeCase {
        const char* menu;
        const char* caption;
        uint32_t paramId;
    };
    const CloudModeCase modes[] = {{"pitchModeMenu", "pitchModeLbl", ZCNoteCloudCtlr::kParamPitchMode},
                                   {"velocityModeMenu", "velocityModeLbl", ZCNoteCloudCtlr::kParamVelocityMode}};
    TestModulePanel* elsewhere = other(panel, int32_t(ZCNoteCloudCtlr::kParamTimeSpread));
    for (const CloudModeCase& m : modes) {
        SCOPED_TRACE(m.menu);
        auto* menu = panel->widget<ostrel_views::ZVMenuButton>(m.menu);
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(menu->isVisibleTo(panel->bodyView()));
        EXPECT_TRUE(panel->widget<ostrel_views::ZVLabel>(m.caption)->isVisibleTo(panel->bodyView()));
        ostrel_views::ZVMenu* items = menu->getZVMenu();
        ASSERT_NE(items, nullptr);
        ASSERT_NE(items->itemWithTag(ZCNoteCloudCtlr::kModeDefault), nullptr);
        ASSERT_NE(items->itemWithTag(ZCNoteCloudCtlr::kModeInput), nullptr);
        EXPECT_EQ(items->itemWithTag(ZCNoteCloudCtlr::kModeDefault)->title(), QStringLiteral("Default"));
        EXPECT_EQ(items->itemWithTag(ZCNoteCloudCtlr::kModeInput)->title(), QStringLiteral("Input"));
        EXPECT_TRUE(pumpUntil([&] { return menu->intValue() == ZCNoteCloudCtlr::kModeDefault; })) << menu->intValue();
        // Chosen on the panel: the module's mode.
        panel->viewChangedIntValue(menu->tag(), ZCNoteCloudCtlr::kModeInput);
        EXPECT_TRUE(pumpUntil([&] { return moduleInt(panel, m.paramId) == 1; })) << moduleInt(panel, m.paramId)
                                                                                 << logs.take();
        // Set elsewhere: the menu shows it.
        elsewhere->setIntParam(ZCNoteCloudCtlr::kModeDefault, m.paramId);
        EXPECT_TRUE(pumpUntil([&] { return menu->intValue() == ZCNoteCloudCtlr::kModeDefault; })) << menu->intValue();
        elsewhere->setIntParam(ZCNoteCloudCtlr::kModeInput, m.paramId);
        EXPECT_TRUE(pumpUntil([&] { return menu->intValue() == ZCNoteCloudCtlr::kModeInput; })) << menu->intValue();
        EXPECT_EQ(menu->selectedItemTag(), ZCNoteCloudCtlr::kModeInput);
    }
    // The other mode's menu is untouched by a change of one.
    elsewhere->setIntParam(0, ZCNoteCloudCtlr::kParamPitchMode);
    EXPECT_TRUE(pumpUntil([&] {
        return panel->widget<ostrel_views::ZVMenuButton>("pitchModeMenu")->intValue() == 0 &&
               panel->widget<ostrel_views::ZVMenuButton>("velocityModeMenu")->intValue() == 1;
    }));
    const QImage shot = shootBody(panel, QStringLiteral("NoteCloud/modes"));
    ASSERT_FALSE(shot.isNull());
}

// ---------------- pictures ----------------

TEST_F(PerformancePanelsTest, PicturesOfTheFourBodies)
{
    auto* bbox = addPanel<ZCButtonBoxCtlr>(ButtonBox::kRefStr, int32_t(ButtonBox::kMsgType));
    auto* fbox = addPanel<ZCFaderBoxCtlr>(FaderBox::kRefStr, int32_t(ZCFaderBoxCtlr::kParamMaxValue));
    auto* xy = addPanel<ZCTripleXYCtlr>(TripleXY::kRefStr, int32_t(ZCTripleXYCtlr::kParamGlide));
    auto* cloud = noteCloudPanel();
    ASSERT_TRUE(bbox && fbox && xy && cloud);
    column = showColumn();
    other(bbox, int32_t(ButtonBox::kMsgType))->setIntParam(1, ButtonBox::kCurrValue, 1);
    other(fbox, int32_t(ZCFaderBoxCtlr::kParamMaxValue))->setFloatParam(0.5f, ZCFaderBoxCtlr::kParamTargValue, 2);
    other(xy, int32_t(ZCTripleXYCtlr::kParamGlide))->setFloatParam(0.5f, ZCTripleXYCtlr::kParamTargX, 0);
    ASSERT_TRUE(pumpUntil([&] {
        return bbox->button(1)->intValue() == 1 && fbox->targNumBox(2)->floatValue() == 0.5f &&
               xy->pad(0).targX->floatValue() == 0.5f;
    })) << logs.take();
    const QImage b = shootBody(bbox, QStringLiteral("ButtonBox/body"));
    shootBody(fbox, QStringLiteral("FaderBox/body"));
    shootBody(xy, QStringLiteral("TripleXY/body"));
    shootBody(cloud, QStringLiteral("NoteCloud/body"));
    // The lit button differs from its unlit neighbour.
    ASSERT_FALSE(b.isNull());
    auto probeOf = [&](QWidget* w) {
        return ostrel_views_test::probe(b, w->mapTo(bbox->bodyView(), centre(w)));
    };
    EXPECT_FALSE(ostrel_views_test::sameColor(probeOf(bbox->button(1)), probeOf(bbox->button(2)), 20));
}

// The detail strips of the two boxes and the triple XY: hidden until the panel's detail button
// opens them; they hold the items' MIDI settings (message types and numbers; controller numbers
// and output ranges) and the pads' glides, which drive the module as they did in the body.
// Pictured open. The note cloud's picture shown, its trigger hidden.
TEST_F(PerformancePanelsTest, PicturesOfTheDetailStrips)
{
    auto* bbox = addPanel<ZCButtonBoxCtlr>(ButtonBox::kRefStr, int32_t(ButtonBox::kMsgType));
    auto* fbox = addPanel<ZCFaderBoxCtlr>(FaderBox::kRefStr, int32_t(ZCFaderBoxCtlr::kParamMaxValue));
    auto* xy = addPanel<ZCTripleXYCtlr>(TripleXY::kRefStr, int32_t(ZCTripleXYCtlr::kParamGlide));
    auto* cloud = noteCloudPanel();
    ASSERT_TRUE(bbox && fbox && xy && cloud);
    column = showColumn();
    struct PerfDetailCase {
        ostrel_oc_ctl::ZCModuleCtlr* panel;
        const char* shot;
        std::vector<QWidget*> inDetail;
        std::vector<QWidget*> inBody;
        ostrel_views::ZVNumberBox* typed; // a box of the strip typed into
        uint32_t paramId, index;
        const char* text;
        float sent;
    };
    const PerfDetailCase cases[] = {
        {bbox, "ButtonBox/detail", {bbox->typeMenu(0), bbox->midiNumBox(7)}, {bbox->button(0), bbox->modeMenu(3)},
         bbox->midiNumBox(4), ZCButtonBoxCtlr::kParamNumber, 4, "64", 64.0f},
        {fbox, "FaderBox/detail", {fbox->ccNumBox(0), fbox->minNumBox(3), fbox->maxNumBox(7)},
         {fbox->pad(0), fbox->targNumBox(2)}, fbox->maxNumBox(5), ZCFaderBoxCtlr::kParamMaxValue, 5, "4", 4.0f},
        {xy, "TripleXY/detail", {xy->pad(0).glide, xy->pad(2).glide}, {xy->pad(1).pad, xy->pad(1).targX},
         xy->pad(1).glide, ZCTripleXYCtlr::kParamGlide, 1, "12.5", 12.5f},
    };
    for (const PerfDetailCase& c : cases) {
        SCOPED_TRACE(c.shot);
        ostrel_oc_ctl::ZCModuleCtlr* p = c.panel;
        ASSERT_NE(p->detailView(), nullptr);
        EXPECT_FALSE(p->detailVisible());
        for (QWidget* w : c.inDetail) EXPECT_TRUE(w && p->detailView()->isAncestorOf(w));
        for (QWidget* w : c.inBody) EXPECT_TRUE(w && p->bodyView()->isAncestorOf(w));
        ASSERT_NE(p->showDetailBtn(), nullptr);
        ASSERT_TRUE(p->bodyView()->isAncestorOf(p->showDetailBtn()));
        // The button is what a click at its place reaches (no block drawn over it).
        const QPoint place = p->showDetailBtn()->mapTo(p->bodyView(), QPoint(8, 8));
        EXPECT_EQ(p->bodyView()->childAt(place), p->showDetailBtn());
        ostrel_views_test::click(p->showDetailBtn(), QPoint(8, 8));
        ASSERT_TRUE(pumpUntil([&] { return p->detailVisible() && c.typed->isVisible(); })) << logs.take();
        stack->layoutModules(0);
        c.typed->setFocus();
        QTest::keyClicks(c.typed, QString::fromLatin1(c.text));
        QTest::keyClick(c.typed, Qt::Key_Return);
        auto sentValue = [&] {
            const ostrel_base::ParamValue v = moduleValue(p, c.paramId, c.index);
            return v.isFloat() ? v.getFloat() : float(v.getInt());
        };
        EXPECT_TRUE(pumpUntil([&] { return sentValue() == c.sent; })) << sentValue() << logs.take();
        const QImage shot = ostrel_views_test::saveShot(p->detailView(), QString::fromLatin1(c.shot));
        for (const std::string& cut : cutPanelTexts(p->detailView())) ADD_FAILURE() << cut;
        ASSERT_FALSE(shot.isNull());
        // The sidebar's ground at the strip's corner, the panel's blocks inside it.
        EXPECT_TRUE(ostrel_views_test::sameColor(
            ostrel_views_test::probe(shot, QPoint(1, 1)),
            ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("z3MnSidebar")), 12));
    }
    // The note cloud: its picture shown, unbound; the trigger hidden (the module takes no
    // trigger).
    auto* cloudView = cloud->widget<ostrel_views::ZVCloud>("cloudView");
    ASSERT_NE(cloudView, nullptr);
    EXPECT_TRUE(cloudView->isVisibleTo(cloud->bodyView()));
    EXPECT_EQ(cloudView->tag(), 0);
    auto* trigger = cloud->widget<ostrel_views::ZVButton>("triggerBtn");
    ASSERT_NE(trigger, nullptr);
    EXPECT_FALSE(trigger->isVisibleTo(cloud->bodyView()));
}

} // namespace
} // namespace ostrel_oc_ctl_test
