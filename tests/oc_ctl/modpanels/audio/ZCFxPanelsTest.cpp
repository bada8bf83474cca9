// The audio effect and utility panels on the application's real start-up: each panel made through
// the panel-class registry for a real module added to the shown stack, its first body widget on
// tag 2, a widget change (typed number, menu choice, button click) reaching the module's
// parameter, a change made by another controller reaching the widgets, and a picture of its body
// whose captions and menu titles fit.
#include "oc_ctl/panel/ModulePanelFixture.h"

#include "base/Integer.h"
#include "base/ParamValue.h"
#include "model/viewspec/ParamBinding.h"
#include "oc_ctl/modpanels/audio/ZCAudioDelayCtlr.h"
#include "oc_ctl/panel/ZCBindingCtlr.h"
#include "oc_ctl/panel/ZCPanelClasses.h"
#include "oc_ctl/panel/seq/PanelTextFit.h"
#include "plat/UserDefaults.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/controls/ZVSlider.h"
#include "views/decor/ZVLabel.h"
#include "views/menu/ZVMenuPopper.h"
#include "views/support/ViewTestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_base::EntityId;
using ostrel_oc_ctl::ZCModuleCtlr;

// Chooses the gesture exercise() makes and the widgets shows() reads. For SliderBox and KnobBox
// the value is typed into the number box, so the slider or knob is tested as a follower and is
// never dragged itself. None skips the whole exchange with the module.
enum class FxCtl { SliderBox, KnobBox, Menu, Button, None };

// One panel and one of its controls: the value the widget sends and the value another controller
// sets, each checked at the other end.
struct FxCase {
    const char* panelClass;
    const char* refStr;
    const char* firstRole; // the body widget on tag 2 (null: the panel binds nothing)
    // Null expects a panel without module settings, whose directory name then falls back to
    // `refStr`.
    const char* settingsDir;
    FxCase(const char* cls, const char* ref, const char* first, const char* dir, FxCtl k, const char* w,
           const char* b, uint32_t p, float out, float in, const char* text = nullptr)
        : panelClass(cls), refStr(ref), firstRole(first), settingsDir(dir), kind(k), widget(w), box(b), paramId(p),
          sent(out), fromModule(in), boxText(text)
    {
    }
    FxCtl kind;
    const char* widget; // slider, knob, menu or button
    // Null for menu and button cases, which have no box to type into or to compare.
    const char* box;    // number box
    uint32_t paramId;
    // Has to differ from the module's starting value, or the wait after the gesture would pass
    // with nothing sent. It is compared with ==, so the cases use numbers a float holds exactly,
    // such as 64.5 or -6.5.
    float sent;
    // Has to differ from `sent`: the widgets already show `sent` when the other controller acts,
    // so an equal value would prove nothing.
    float fromModule;
    // Pins the number of decimals as well as the value: 0.25 has to appear as "0.250" on the
    // resonance box but 30.25 as "30.25" on the cutoff box. Null skips the check.
    const char* boxText; // what the number box shows for `fromModule`
};

class FxPanelsTest : public ModulePanelFixture {
protected:
    // The low-pass filter and the sine oscillator are in the catalogue with the extras on, as a
    // user turns them on in the preferences.
    void SetUp() override
    {
        // Set before the fixture's own SetUp, so the key is already there when the application
        // starts and the catalogue is filled.
        ostrel_plat::UserDefaults::standard().setString("EnableExtras", "YES");
        ModulePanelFixture::SetUp();
    }
    void TearDown() override
    {
        // The reverse of SetUp: the application goes down first, then the key is removed so that
        // it does not stay in the standard defaults for later tests.
        ModulePanelFixture::TearDown();
        ostrel_plat::UserDefaults::standard().remove("EnableExtras");
    }
    // Adds a module of the case's type and, once its id is known, makes the panel through the
    // registry and hands it to the stack. The stack owns the panel; the pointer returned is only
    // borrowed. An unregistered class records a failure and gives null, which callers have to
    // check. `eid` receives the new module's id.
    ZCModuleCtlr* addFxPanel(const FxCase& c, EntityId& eid)
    {
        ZCModuleCtlr* panel = nullptr;
        eid = addModuleOfType(c.refStr, modelGroup, [&](const EntityId& id) {
            ostrel_oc_ctl::ZCPanelArgs args;
            args.name = args.title = QString::fromLatin1(c.refStr);
            args.refStr = QString::fromLatin1(c.refStr);
            args.eid = id;
            args.parent = stack.get();
            auto made = ostrel_oc_ctl::ZCPanelClasses::make(QString::fromLatin1(c.panelClass), args);
            EXPECT_NE(made, nullptr) << c.panelClass << " is registered";
            if (made) panel = stack->insertModuleCtlr(std::move(made), -1, false);
        });
        return panel;
    }
    // Reads the module itself and not the panel, so a match proves that the change travelled the
    // whole way. Integer parameters are converted to float, which lets menu tags and toggles share
    // the comparison with levels. A module that is not found reads as a default ParamValue.
    float moduleFloat(const EntityId& eid, uint32_t paramId)
    {
        ostrel_model::StandardModule* m = standard(eid);
        const ostrel_base::ParamValue v = m ? m->getIndexedParamById(paramId, 0) : ostrel_base::ParamValue();
        return v.isFloat() ? v.getFloat() : float(v.getInt());
    }
    // Finds a body widget by object name and type. A null role, an unknown name or a widget of
    // another type all give null, and most callers dereference the result directly, so a renamed
    // widget stops the test there.
    template <class T> T* outlet(ZCModuleCtlr* panel, const char* role)
    {
        return role ? panel->bodyView()->findChild<T*>(QString::fromLatin1(role)) : nullptr;
    }
    // Types the way a user does, with Return to commit the entry. QString::number writes six
    // significant digits by default, so a value that needs more would be typed rounded and the
    // exact comparisons afterwards would fail.
    void typeInto(ostrel_views::ZVNumberBox* box, float value)
    {
        box->setFocus();
        QTest::keyClicks(box, QString::number(double(value)));
        QTest::keyClick(box, Qt::Key_Return);
    }
    void chooseTag(ostrel_views::ZVMenuButton* menu, int32_t tag)
    {
        // Has to exist before the click: while it is in scope it answers the popup that the click
        // opens with the action carrying `tag`, so no one has to pick from a real menu.
        ostrel_views::ZVScopedMenuPopper popper(
            [tag](const ostrel_views::ZVMenuPopup& popup) { return ostrel_views::findMenuAction(popup.menu, tag); });
        ostrel_views_test::click(menu, QPoint(10, 8));
    }
    // Tests the widget to module direction only, for a further control of a panel that exercise()
    // has already been through. It compares with the tag itself, so the menu has to send its tags
    // unchanged.
    void exerciseMenuOn(ZCModuleCtlr* panel, const char* role, uint32_t paramId, int32_t tag)
    {
        chooseTag(outlet<ostrel_views::ZVMenuButton>(panel, role), tag);
        EXPECT_TRUE(pumpUntil([&] { return moduleFloat(panel->moduleEid(), paramId) == float(tag); }))
            << role << " " << tag << logs.take();
    }
    // The widgets of the case's control show `value`.
    bool shows(ZCModuleCtlr* panel, const FxCase& c, float value)
    {
        // Slider or knob and number box both have to agree, exactly and without tolerance; one of
        // them lagging behind counts as not shown. Menus and buttons compare whole numbers.
        switch (c.kind) {
        case FxCtl::SliderBox:
            return outlet<ostrel_views::ZVSlider>(panel, c.widget)->floatValue() == value &&
                   outlet<ostrel_views::ZVNumberBox>(panel, c.box)->floatValue() == value;
        case FxCtl::KnobBox:
            return outlet<ostrel_views::ZVKnob>(panel, c.widget)->floatValue() == value &&
                   outlet<ostrel_views::ZVNumberBox>(panel, c.box)->floatValue() == value;
        case FxCtl::Menu: return outlet<ostrel_views::ZVMenuButton>(panel, c.widget)->selectedItemTag() == int(value);
        case FxCtl::Button: return outlet<ostrel_views::ZVButton>(panel, c.widget)->intValue() == int(value);
        case FxCtl::None: return true;
        }
        return false;
    }
    // Both directions of the case, then the panel's picture.
    ZCModuleCtlr* exercise(const FxCase& c)
    {
        SCOPED_TRACE(c.panelClass);
        EntityId eid{};
        ZCModuleCtlr* panel = addFxPanel(c, eid);
        EXPECT_NE(panel, nullptr) << logs.take();
        if (!panel) return nullptr;
        EXPECT_TRUE(panel->supportsModuleSettings() == (c.settingsDir != nullptr));
        EXPECT_EQ(panel->moduleSettingsDirName().toStdString(), c.settingsDir ? c.settingsDir : c.refStr);
        if (!c.firstRole) {
            // Tag 1 is taken by the header's bypass button, so a body that binds nothing leaves 2
            // as the next free tag.
            EXPECT_EQ(panel->nextTagNum(), 2) << "the header alone";
        } else {
            auto* first = outlet<ostrel_views::ZVView>(panel, c.firstRole);
            EXPECT_NE(first, nullptr);
            if (first) {
                EXPECT_EQ(first->tag(), 2) << "after the bypass button's tag 1";
            }
        }
        if (c.kind != FxCtl::None) {
            // The parameter's metadata may arrive some time after the panel is made, so the events
            // are pumped until it is there before any widget is touched.
            EXPECT_TRUE(pumpUntil([&] { return panel->paramMetaForParamId(c.paramId) != nullptr; })) << logs.take();
            EXPECT_NE(moduleFloat(eid, c.paramId), c.sent) << "the module starts elsewhere";
            // Widget to module.
            switch (c.kind) {
            case FxCtl::SliderBox:
            case FxCtl::KnobBox: typeInto(outlet<ostrel_views::ZVNumberBox>(panel, c.box), c.sent); break;
            case FxCtl::Menu: chooseTag(outlet<ostrel_views::ZVMenuButton>(panel, c.widget), int32_t(c.sent)); break;
            case FxCtl::Button: ostrel_views_test::click(outlet<ostrel_views::ZVButton>(panel, c.widget), QPoint(8, 8)); break;
            case FxCtl::None: break;
            }
            // Checked before any pumping, so slider and box have to be in step as soon as the
            // gesture returns. The module is reached later, which is why the next check waits.
            EXPECT_TRUE(shows(panel, c, c.sent)) << "the panel's own widgets follow at once";
            EXPECT_TRUE(pumpUntil([&] { return moduleFloat(eid, c.paramId) == c.sent; }))
                << c.paramId << " is " << moduleFloat(eid, c.paramId) << logs.take();
            // Module to widget: a change another controller makes.
            ostrel_oc_ctl::ZCBindingCtlr other(QStringLiteral("other"), eid, main.get(), QString::fromLatin1(c.refStr));
            // Looked up for every kind of case; where the widget is not a slider this is null,
            // hence the guard in the condition below.
            auto* slider = outlet<ostrel_views::ZVSlider>(panel, c.widget);
            // Menus, buttons and sliders in mode 1 are sent an integer, the rest a float. The cast
            // drops any fraction, so a case for such a slider needs a whole `fromModule`: 55.5
            // would arrive as 55 and never match.
            if (c.kind == FxCtl::Menu || c.kind == FxCtl::Button || (slider && slider->mode() == 1))
                other.setIntParam(int32_t(c.fromModule), c.paramId, 0);
            else
                other.setFloatParam(c.fromModule, c.paramId, 0);
            EXPECT_TRUE(pumpUntil([&] { return shows(panel, c, c.fromModule); })) << c.paramId << logs.take();
            if (c.boxText) {
                EXPECT_EQ(outlet<ostrel_views::ZVNumberBox>(panel, c.box)->displayText().toStdString(), c.boxText);
            }
        }
        picture(panel, c.panelClass);
        return panel;
    }
    // Gives the column a fixed size and shows it before the layout, so that captions are measured
    // at a known width. Every cut text is reported as a failure of its own rather than stopping at
    // the first. The column is hidden again at the end, because later cases add panels to the same
    // stack.
    void picture(ZCModuleCtlr* panel, const char* name)
    {
        QWidget* column = stack->stackBox();
        column->resize(692, 600);
        column->show();
        stack->layoutModules(0);
        const QImage shot =
            ostrel_views_test::saveShot(panel->bodyView(), QString::fromLatin1(name) + QStringLiteral("/body"));
        for (const std::string& cut : cutPanelTexts(panel->bodyView()))
            ADD_FAILURE() << name << ": " << cut;
        // A caption's text is drawn: its label is not one flat colour.
        if (auto* label = panel->bodyView()->findChild<ostrel_views::ZVLabel*>()) {
            // The label's rectangle is mapped into the body's coordinates, since the picture is of
            // the body. The scan runs along the label's middle row and stops at the first pixel
            // that differs from the one near the left edge by more than the tolerance of 20; a row
            // without such a pixel means no text was drawn.
            const QRect r(label->mapTo(panel->bodyView(), QPoint(0, 0)), label->size());
            bool varied = false;
            const QColor first = ostrel_views_test::probe(shot, r.topLeft() + QPoint(1, r.height() / 2));
            for (int x = r.left(); x < r.right() && !varied; ++x)
                varied = !ostrel_views_test::sameColor(
                    ostrel_views_test::probe(shot, QPoint(x, r.top() + r.height() / 2)), first, 20);
            EXPECT_TRUE(varied) << name << " caption " << label->label().toStdString();
        }
        column->hide();
    }
};

TEST_F(FxPanelsTest, FilterPanels)
{
    ZCModuleCtlr* lp = exercise({"ZCLpFilterCtlr", "Ostl_LpFilter", "cutoffLabel", "Filter", FxCtl::SliderBox,
                                 "cutoffSlider", "cutoffNumBox", 434, 64.5f, 30.25f, "30.25"});
    ASSERT_NE(lp, nullptr);
    // Tags follow the order in which controls are added, so a control put in ahead of the
    // resonance pair would shift both numbers.
    EXPECT_EQ(outlet<ostrel_views::ZVSlider>(lp, "resonanceSlider")->tag(), 6);
    EXPECT_EQ(outlet<ostrel_views::ZVNumberBox>(lp, "resonanceNumBox")->tag(), 7);
    EXPECT_EQ(outlet<ostrel_views::ZVSlider>(lp, "cutoffSlider")->maxValue(), 127.0f);
    // The mode menu sends 1 to 3, the module's own mode numbers.
    exercise({"ZCMultiFilterCtlr", "Ostl_MultiFilter", "filterModeLabel", "Filter", FxCtl::Menu, "filterModeMenu",
              nullptr, 554, 3, 2});
    // Adds a second module and panel of the same class, so this case starts from fresh values and
    // not from what the menu case left behind.
    exercise({"ZCMultiFilterCtlr", "Ostl_MultiFilter", "filterModeLabel", "Filter", FxCtl::KnobBox, "resonanceKnob",
              "resonanceNumBox", 435, 0.5f, 0.25f, "0.250"});
}

TEST_F(FxPanelsTest, DelayPanelsAndTheirLengthLimit)
{
    for (const char* cls : {"ZCAudioDelayCtlr", "ZCPingPongCtlr"}) {
        const bool ping = std::string(cls) == "ZCPingPongCtlr";
        const char* ref = ping ? "Ostl_PingPong" : "Ostl_AudioDelay";
        const char* dir = ping ? "PingPongDelay" : "AudioDelay";
        ZCModuleCtlr* panel =
            exercise({cls, ref, "lengthLabel", dir, FxCtl::SliderBox, "lengthSlider", "lengthNumBox", 16, 7, 5, "5"});
        ASSERT_NE(panel, nullptr);
        auto* slider = outlet<ostrel_views::ZVSlider>(panel, "lengthSlider");
        auto* box = outlet<ostrel_views::ZVNumberBox>(panel, "lengthNumBox");
        // The module answers how far its line reaches in the current unit.
        ASSERT_TRUE(pumpUntil([&] { return slider->maxValue() != 999.0f; })) << cls << logs.take();
        // 999 is the limit before the module has answered. Slider and box have to take the new one
        // together, or the box would accept lengths the slider cannot show.
        EXPECT_EQ(box->maxValue(), slider->maxValue());
        EXPECT_EQ(slider->minValue(), 1.0f);
        // A new reach, as the module announces it after a change of unit or tempo.
        deliver(panel, ostrel_oc_ctl::ZCAudioDelayCtlr::kPropMaxDelayUnits,
                ostrel_base::Integer::create(uiMemory(), 1500));
        // The message is delivered straight to the panel, so the new limit is expected without
        // pumping. 1500 differs from the initial 999 and also serves as the marker the last wait
        // of this loop looks for.
        EXPECT_EQ(slider->maxValue(), 1500.0f);
        EXPECT_EQ(box->maxValue(), 1500.0f);
        // A walk of the widgets keeps it.
        panel->updateSubViewsFromBindings();
        // Refreshing the widgets from their bindings must not put back the limit they had before
        // the announcement.
        EXPECT_EQ(slider->maxValue(), 1500.0f);
        // "Milliseconds" sends 20, "TenthMillis" 19.
        exerciseMenuOn(panel, "lengthUnitMenuBtn", 126, 20);
        exerciseMenuOn(panel, "lengthUnitMenuBtn", 126, 19);
        // The real module's reach in tenths of milliseconds is far more units than the first 999.
        ASSERT_TRUE(pumpUntil([&] { return slider->maxValue() != 1500.0f; })) << cls << logs.take();
    }
    exercise({"ZCAudioDelayCtlr", "Ostl_AudioDelay", "lengthLabel", "AudioDelay", FxCtl::KnobBox, "feedbackKnob",
              "feedbackNumBox", 418, 40, 70, "70"});
}

TEST_F(FxPanelsTest, LevelAndUtilityPanels)
{
    // The mute toggle sends 1 on the first click; the module's 0 shows; the next click sends 1 again.
    ZCModuleCtlr* panVol =
        exercise({"ZCPanVolCtlr", "Ostl_PanVol", "muteBtn", "PanVol", FxCtl::Button, "muteBtn", nullptr, 381, 1, 0});
    ASSERT_NE(panVol, nullptr);
    auto* mute = outlet<ostrel_views::ZVButton>(panVol, "muteBtn");
    // exercise() ends with the module's 0, so these two clicks take the mute to 1 and back to 0.
    // The wait between them matters: with both clicks sent at once, the 1 could come and go
    // unseen.
    ostrel_views_test::click(mute, QPoint(8, 8));
    ASSERT_TRUE(pumpUntil([&] { return moduleFloat(panVol->moduleEid(), 381) == 1.0f; })) << logs.take();
    ostrel_views_test::click(mute, QPoint(8, 8));
    ASSERT_TRUE(pumpUntil([&] { return moduleFloat(panVol->moduleEid(), 381) == 0.0f; })) << logs.take();
    exercise({"ZCPanVolCtlr", "Ostl_PanVol", "muteBtn", "PanVol", FxCtl::SliderBox, "volumeSlider", "volumeNumBox",
              437, 80, 55.5f, "55.50"});
    exercise({"ZCCvAmpCtlr", "Ostl_CvAmp", "amountLabel", "VCA", FxCtl::SliderBox, "baseLevelSlider",
              "baseLevelNumBox", 436, 90, 45, "45"});
    exercise({"ZCEnvFollowerCtlr", "Ostl_EnvFollower", "attackLabel", "EnvelopeFollower", FxCtl::SliderBox,
              "releaseSlider", "releaseNumBox", 270, 120, 250, "250"});
    exercise({"ZCAudioFeedbackCtlr", "Ostl_AudioFbk", "inputLevelLabel", "AudioFeedbackAssist", FxCtl::Button,
              "fbkMuteBtn", nullptr, 41, 1, 0});
    ZCModuleCtlr* feedback =
        exercise({"ZCAudioFeedbackCtlr", "Ostl_AudioFbk", "inputLevelLabel", "AudioFeedbackAssist", FxCtl::SliderBox,
                  "fbkLevelSlider", "fbkLevelNumBox", 350, -20, 12.5f, "12.50"});
    ASSERT_NE(feedback, nullptr);
    // Each mute toggle is bound after the three levels but sits on its level's line.
    for (auto [slider, mute, tag] : {std::tuple{"inputLevelSlider", "inputMuteBtn", 11},
                                     std::tuple{"outputLevelSlider", "outputMuteBtn", 12},
                                     std::tuple{"fbkLevelSlider", "fbkMuteBtn", 13}}) {
        auto* s = outlet<ostrel_views::ZVSlider>(feedback, slider);
        auto* b = outlet<ostrel_views::ZVButton>(feedback, mute);
        // The input level's label has tag 2 and the first mute toggle 11, so tags 2 to 10 are used
        // up before the toggles.
        EXPECT_EQ(b->tag(), tag) << mute;
        // The centres are compared because the two widgets may differ in height, with 3 pixels
        // allowed for rounding. geometry() is relative to the parent, so both this and the next
        // check need slider and toggle to share one.
        EXPECT_NEAR(s->geometry().center().y(), b->geometry().center().y(), 3) << mute;
        EXPECT_GT(b->geometry().left(), s->geometry().right()) << mute;
    }
    exercise({"ZCMonoExtractCtlr", "Ostl_MonoEx", "extractModeLabel", "MonoExtraction", FxCtl::Menu,
              "extractModeMenu", nullptr, 368, 3, 4});
    // With no parameter to exchange, this case checks the settings folder, the unused body tags
    // and the picture.
    exercise({"ZCCvToAudioCtlr", "Ostl_CvToAudio", nullptr, "CvToAudio", FxCtl::None, nullptr, nullptr, 0, 0, 0});
}

TEST_F(FxPanelsTest, OscillatorPanels)
{
    exercise({"ZCRingModCtlr", "Ostl_RingMod", "amountLabel", "RingMod", FxCtl::SliderBox, "frequencySlider",
              "frequencyNumBox", 504, 48, -6.5f, "-6.500"});
    exercise({"ZCRingModCtlr", "Ostl_RingMod", "amountLabel", "RingMod", FxCtl::SliderBox, "wetDrySlider",
              "wetDryNumBox", 419, 30, 75, "75"});
    // The pitch shows three decimals.
    exercise({"ZCSineOscCtlr", "Ostl_SineOsc", "frequencyLabel", "SineOsc", FxCtl::SliderBox, "frequencySlider",
              "frequencyNumBox", 504, 72, 60, "60.000"});
}

// The panels of module types the catalogue leaves out (they serve modules read from files): made
// on the placeholder, which has none of their parameters, to check their bindings and looks.
TEST_F(FxPanelsTest, PanelsOfTypesOutsideTheCatalogue)
{
    struct Expect {
        const char* panelClass;
        const char* refStr;
        // Kept in ascending order, because the last entry gives the expected next tag: 10 leads to
        // 11, 18 to 19, and an empty list to 2. Two tags may name one parameter, as 3 and 4 do for
        // 417. Tags left out are simply not checked.
        std::vector<std::pair<int32_t, uint32_t>> tagParams; // tag, parameter
        const char* firstLabel;
    };
    const Expect cases[] = {
        {"ZCVarDelayCtlr", "Ostl_VarDelay", {{3, 417}, {4, 417}, {6, 418}, {7, 418}, {9, 419}, {10, 419}},
         "DelayLen (ms)"},
        {"ZCAudioEnvelopeCtlr", "Ostl_AudioEnvelope",
         {{3, 266}, {4, 266}, {6, 269}, {9, 267}, {12, 268}, {15, 270}, {18, 274}}, "Attack"},
        {"ZCSimpleDelayCtlr", "Ostl_SimpleDelay", {}, nullptr},
    };
    for (const Expect& c : cases) {
        SCOPED_TRACE(c.panelClass);
        ostrel_oc_ctl::ZCPanelArgs args;
        args.name = args.title = QString::fromLatin1(c.refStr);
        args.refStr = QString::fromLatin1(c.refStr);
        // All three panels are made on the same placeholder module, so nothing here waits for
        // values or metadata.
        args.eid = placeholder;
        args.parent = stack.get();
        auto made = ostrel_oc_ctl::ZCPanelClasses::make(QString::fromLatin1(c.panelClass), args);
        ASSERT_NE(made, nullptr);
        ZCModuleCtlr* panel = stack->insertModuleCtlr(std::move(made), -1, false);
        EXPECT_FALSE(panel->supportsModuleSettings());
        EXPECT_EQ(panel->moduleSettingsDirName().toStdString(), c.refStr) << "the folder is the title";
        for (auto [tag, paramId] : c.tagParams) {
            // The cast gives null both for a tag without a binding and for a binding of another
            // kind, so the assertion covers the two.
            auto* binding = dynamic_cast<ostrel_model::ParamBinding*>(panel->bindingForTag(tag));
            ASSERT_NE(binding, nullptr) << tag;
            EXPECT_EQ(binding->getParamId(), paramId) << tag;
            EXPECT_EQ(binding->getIndex(), 0) << tag;
        }
        EXPECT_EQ(panel->nextTagNum(), c.tagParams.empty() ? 2 : c.tagParams.back().first + 1);
        if (c.firstLabel) {
            auto* label = panel->bodyView()->findChild<ostrel_views::ZVLabel*>();
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->tag(), 2);
            EXPECT_EQ(label->label().toStdString(), c.firstLabel);
        }
        picture(panel, c.panelClass);
    }
    // Searched from the stack's box because the panels outlive the loop there, while the loop's
    // own pointer is gone. The placeholder lacks the delay parameter, so the limits 1 and 1000
    // have to come from the panel itself.
    auto* lenSlider = stack->stackBox()->findChild<ostrel_views::ZVSlider*>(QStringLiteral("delayLenSlider"));
    ASSERT_NE(lenSlider, nullptr);
    EXPECT_EQ(lenSlider->minValue(), 1.0f);
    EXPECT_EQ(lenSlider->maxValue(), 1000.0f);
}

} // namespace
} // namespace ostrel_oc_ctl_test
