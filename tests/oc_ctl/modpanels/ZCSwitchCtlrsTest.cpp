// The switch panels on the real start-up: made by the class their module names, the button row
// and input-range menu of each way count, the mode layout of every mode on all five panels, a
// widget change reaching the module and a module change reaching the widgets, and one picture
// per panel.
#include "oc_ctl/modpanels/UtilityPanelFixture.h"

#include "base/Integer.h"
#include "model/viewspec/ParamBinding.h"
#include "oc_ctl/modpanels/utility/ZCSwitchCtlrs.h"
#include "views/ZVMenu.h"
#include "views/ZVMenuItem.h"
#include "views/ZVViewManager.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/decor/ZVLabel.h"

#include <QTest>

#include <gtest/gtest.h>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_oc_ctl::ZCNWaySwitchCtlr;
using ostrel_oc_ctl::ZCSwitchCtlrBase;

class SwitchCtlrsTest : public UtilityPanelFixture {
protected:
    ZCSwitchCtlrBase* addSwitch(const char* ref) { return addPanel<ZCSwitchCtlrBase>(ref, 178); }
    // The input-range choice of the top of the range, empty without a menu.
    static std::string rangeTop(ZCSwitchCtlrBase* p)
    {
        ostrel_views::ZVMenu* menu = p->progRangeMenuBtn()->getZVMenu();
        ostrel_views::ZVMenuItem* item = menu ? menu->itemWithTag(2) : nullptr;
        return item ? item->title().toStdString() : std::string();
    }
    static int32_t boundParam(ZCSwitchCtlrBase* p, int32_t tag)
    {
        auto* binding = dynamic_cast<ostrel_model::ParamBinding*>(p->bindingForTag(tag));
        return binding ? int32_t(binding->getParamId()) : -1;
    }
};

struct SwitchWaysCase {
    const char* ref;
    const char* ctlrClass;
    const char* proto;
    QStringList buttons;
    const char* rangeTop;
};

TEST_F(SwitchCtlrsTest, ButtonRowAndInputRangeFollowTheWayCount)
{
    const QStringList abcd{"A", "B", "C", "D"};
    const SwitchWaysCase cases[] = {
        {"Ostl_CvSwitch", "ZCCvSwitchCtlr", "CvSwitchProto", abcd, "1.0 to 4.0"},
        {"Ostl_MidiSwitch", "ZCMidiSwitchCtlr", "MidiSwitchProto", abcd, "1.0 to 4.0"},
        {"Ostl_CvSwitch2", "ZCCvSwitch2Ctlr", "CvSwitch2Proto", {"1", "2"}, "1.0 to 2.0"},
        {"Ostl_CvSwitch8", "ZCCvSwitch2Ctlr", "CvSwitch2Proto", {"1", "2", "3", "4", "5", "6", "7", "8"}, "1.0 to 8.0"},
        {"Ostl_CvSwitchOut2", "ZCCvSwitchOutCtlr", "CvSwitchOutProto", {"1", "2"}, "1.0 to 2.0"},
        {"Ostl_CvSwitchOut4", "ZCCvSwitchOutCtlr", "CvSwitchOutProto", {"1", "2", "3", "4"}, "1.0 to 4.0"},
        {"Ostl_CvSwitchOut8", "ZCCvSwitchOutCtlr", "CvSwitchOutProto", {"1", "2", "3", "4", "5", "6", "7", "8"},
         "1.0 to 8.0"},
        {"Ostl_AudioSwitch2", "ZCAudioSwitchCtlr", "AudioSwitchProto", {"1", "2"}, "1.0 to 2.0"},
        {"Ostl_AudioSwitch4", "ZCAudioSwitchCtlr", "AudioSwitchProto", {"1", "2", "3", "4"}, "1.0 to 4.0"},
        {"Ostl_AudioSwitch8", "ZCAudioSwitchCtlr", "AudioSwitchProto", {"1", "2", "3", "4", "5", "6", "7", "8"},
         "1.0 to 8.0"},
    };
    for (const SwitchWaysCase& c : cases) {
        SCOPED_TRACE(c.ref);
        ZCSwitchCtlrBase* p = addSwitch(c.ref);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(addedByPanel[p].ctlrClass.toStdString(), c.ctlrClass);
        EXPECT_EQ(addedByPanel[p].protoName.toStdString(), c.proto);
        // The N-way rows come with the module's answer; the four-way rows are there at once.
        ASSERT_TRUE(pumpUntil([&] { return p->switchMultiBtn()->count() == c.buttons.size(); })) << logs.take();
        EXPECT_EQ(p->switchMultiBtn()->items(), c.buttons);
        EXPECT_EQ(boundParam(p, p->switchMultiBtn()->tag()), 181);
        EXPECT_EQ(rangeTop(p), c.rangeTop);
        EXPECT_EQ(boundParam(p, p->progRangeMenuBtn()->tag()), 180);
        if (auto* nway = dynamic_cast<ZCNWaySwitchCtlr*>(p)) {
            EXPECT_EQ(nway->switchSetups(), 1);
        }
    }
}

TEST_F(SwitchCtlrsTest, WayCountsOutsideTheLibraryKeepTheInputRange)
{
    ZCSwitchCtlrBase* audio = addSwitch("Ostl_AudioSwitch8");
    ZCSwitchCtlrBase* cvOut = addSwitch("Ostl_CvSwitchOut2");
    ASSERT_NE(audio, nullptr);
    ASSERT_NE(cvOut, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return audio->switchMultiBtn()->count() == 8 && cvOut->switchMultiBtn()->count() == 2; }));
    struct Row {
        ZCSwitchCtlrBase* panel;
        int32_t n;
        QStringList buttons;
        const char* rangeTop;
    };
    const Row rows[] = {
        // Three ways keep the menu bound last; the audio switch never leaves its two-way menu
        // for two ways, and a second answer replaces the row instead of adding to it.
        {audio, 3, {"1", "2", "3"}, "1.0 to 8.0"},
        {audio, 2, {"1", "2"}, "1.0 to 8.0"},
        {audio, 4, {"1", "2", "3", "4"}, "1.0 to 4.0"},
        {audio, 0, {}, "1.0 to 4.0"},
        {cvOut, 8, {"1", "2", "3", "4", "5", "6", "7", "8"}, "1.0 to 8.0"},
        {cvOut, 5, {"1", "2", "3", "4", "5"}, "1.0 to 8.0"},
        {cvOut, 2, {"1", "2"}, "1.0 to 2.0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.n);
        deliver(row.panel, ZCSwitchCtlrBase::kPropSwitchSize, ostrel_base::Integer::create(uiMemory(), row.n));
        EXPECT_EQ(row.panel->switchMultiBtn()->items(), row.buttons);
        EXPECT_EQ(rangeTop(row.panel), row.rangeTop);
    }
}

TEST_F(SwitchCtlrsTest, TagsFollowTheSetUpOrder)
{
    ZCSwitchCtlrBase* cv = addSwitch("Ostl_CvSwitch");
    auto* audio = dynamic_cast<ostrel_oc_ctl::ZCAudioSwitchCtlr*>(addSwitch("Ostl_AudioSwitch4"));
    ASSERT_NE(cv, nullptr);
    ASSERT_NE(audio, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return audio->switchMultiBtn()->count() == 4; }));
    for (ZCSwitchCtlrBase* p : {cv, static_cast<ZCSwitchCtlrBase*>(audio)}) {
        // After the bypass button: the four labels, the mode menu, the input range, the beats.
        EXPECT_EQ(p->modeLbl()->tag(), 2);
        EXPECT_EQ(p->switchLbl()->tag(), 5);
        EXPECT_EQ(p->modeMenuBtn()->tag(), 6);
        EXPECT_EQ(boundParam(p, 6), 178);
        EXPECT_EQ(boundParam(p, 8), 179);
        EXPECT_EQ(p->clockedLengthNumBox()->tag(), 8);
    }
    EXPECT_EQ(cv->progRangeMenuBtn()->tag(), 7);
    EXPECT_EQ(cv->switchMultiBtn()->tag(), 9);
    EXPECT_EQ(audio->xFadeLbl()->tag(), 9);
    EXPECT_EQ(audio->xFadeNumBox()->tag(), 10);
    EXPECT_EQ(boundParam(audio, 10), 553);
    // The way count binds the row, then the input range again, after everything else.
    EXPECT_EQ(audio->switchMultiBtn()->tag(), 11);
    EXPECT_EQ(audio->progRangeMenuBtn()->tag(), 12);
    EXPECT_EQ(cv->modeLbl()->label().toStdString(), "Mode:");
    EXPECT_EQ(cv->clockedLengthLbl()->label().toStdString(), "Clocked Beat Length:");
    EXPECT_EQ(cv->progRangeLbl()->label().toStdString(), "Input Range:");
    EXPECT_EQ(audio->xFadeLbl()->label().toStdString(), "Crossfade (ms):");
    EXPECT_EQ(cv->clockedLengthNumBox()->minValue(), 1.0f);
    EXPECT_EQ(cv->clockedLengthNumBox()->maxValue(), 1000.0f);
    EXPECT_EQ(cv->clockedLengthNumBox()->mode(), 1);
    EXPECT_EQ(audio->xFadeNumBox()->minValue(), 0.0f);
    EXPECT_EQ(audio->xFadeNumBox()->maxValue(), 100.0f);
    EXPECT_EQ(audio->xFadeNumBox()->mode(), 2);
    EXPECT_TRUE(cv->supportsModuleSettings());
}

TEST_F(SwitchCtlrsTest, ModeLayoutOnEveryPanel)
{
    struct ModeCase {
        int32_t mode;
        bool beats, range;
    };
    // From manual: a value outside 0 to 2 leaves the layout as it was.
    const ModeCase modes[] = {{2, false, false}, {7, false, false}, {1, false, true}, {-1, false, true},
                              {0, true, false},  {3, true, false},  {2, false, false}};
    const std::pair<const char*, const char*> panels[] = {{"Ostl_CvSwitch", "CvSwitch"},
                                                          {"Ostl_MidiSwitch", "MidiSwitch"},
                                                          {"Ostl_CvSwitch8", "CvSwitch2"},
                                                          {"Ostl_CvSwitchOut4", "CvSwitchOut"},
                                                          {"Ostl_AudioSwitch8", "AudioSwitch"}};
    for (const auto& [ref, dir] : panels) {
        SCOPED_TRACE(ref);
        ZCSwitchCtlrBase* p = addSwitch(ref);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->moduleSettingsDirName().toStdString(), dir);
        QWidget* body = p->bodyView();
        auto shown = [body](QWidget* w) { return w->isVisibleTo(body); };
        for (const ModeCase& m : modes) {
            SCOPED_TRACE(m.mode);
            p->updateLayoutForSwitchMode(m.mode);
            EXPECT_EQ(shown(p->clockedLengthLbl()), m.beats);
            EXPECT_EQ(shown(p->clockedLengthNumBox()), m.beats);
            EXPECT_EQ(shown(p->progRangeLbl()), m.range);
            EXPECT_EQ(shown(p->progRangeMenuBtn()), m.range);
            EXPECT_TRUE(shown(p->modeMenuBtn()));
            EXPECT_TRUE(shown(p->switchMultiBtn()));
        }
    }
}

TEST_F(SwitchCtlrsTest, ModeChangesFromEitherSideRelayout)
{
    ZCSwitchCtlrBase* p = addSwitch("Ostl_AudioSwitch4");
    ASSERT_NE(p, nullptr);
    QWidget* body = p->bodyView();
    // The audio switch starts manual: its stored mode arrives and hides both, and stays shown
    // once the way count has bound the row.
    ASSERT_TRUE(pumpUntil([&] { return p->switchMultiBtn()->count() == 4; })) << logs.take();
    ASSERT_TRUE(pumpUntil([&] { return p->modeMenuBtn()->intValue() == 2; })) << logs.take();
    EXPECT_FALSE(p->clockedLengthNumBox()->isVisibleTo(body));
    EXPECT_FALSE(p->progRangeMenuBtn()->isVisibleTo(body));
    // The user picks "Sequenced": the panel relayouts at once, the module follows.
    // As the menu button reports a choice: its item first, then the delegate.
    p->modeMenuBtn()->selectItemWithTag(1);
    p->viewChangedIntValue(p->modeMenuBtn()->tag(), 1);
    EXPECT_TRUE(p->progRangeMenuBtn()->isVisibleTo(body));
    EXPECT_FALSE(p->clockedLengthNumBox()->isVisibleTo(body));
    EXPECT_TRUE(pumpUntil([&] { return moduleInt(p, 178) == 1; })) << logs.take();
    // Another window sets "Clocked": the module's change relayouts the panel.
    other(p, 178)->setIntParam(0, 178, 0);
    ASSERT_TRUE(pumpUntil([&] { return p->modeMenuBtn()->intValue() == 0; })) << logs.take();
    EXPECT_TRUE(p->clockedLengthNumBox()->isVisibleTo(body));
    EXPECT_FALSE(p->progRangeMenuBtn()->isVisibleTo(body));
}

TEST_F(SwitchCtlrsTest, WidgetsAndModuleMeet)
{
    auto* p = dynamic_cast<ostrel_oc_ctl::ZCAudioSwitchCtlr*>(addSwitch("Ostl_AudioSwitch4"));
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return p->switchMultiBtn()->count() == 4; })) << logs.take();
    showColumn();
    // A click on the third button chooses input 3 (value 2).
    ostrel_views::ZVMultiButton* row = p->switchMultiBtn();
    const int w = int(row->buttonWidth());
    QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, QPoint(2 * w + w / 2, row->height() / 2));
    EXPECT_EQ(row->intValue(), 2);
    EXPECT_TRUE(pumpUntil([&] { return moduleInt(p, 181) == 2; })) << logs.take();
    // The beat length and the crossfade as typed in their boxes.
    p->clockedLengthNumBox()->setActiveValue(12.0f);
    p->xFadeNumBox()->setActiveValue(45.5f);
    EXPECT_TRUE(pumpUntil([&] { return moduleInt(p, 179) == 12 && moduleFloat(p, 553) == 45.5f; })) << logs.take();
    // Changes made elsewhere reach the widgets.
    TestModulePanel* o = other(p, 178);
    o->setIntParam(3, 181, 0);
    o->setIntParam(64, 179, 0);
    o->setFloatParam(12.25f, 553, 0);
    o->setIntParam(1, 180, 0);
    EXPECT_TRUE(pumpUntil([&] {
        return row->intValue() == 3 && p->clockedLengthNumBox()->intValue() == 64 &&
               p->xFadeNumBox()->floatValue() == 12.25f && p->progRangeMenuBtn()->intValue() == 1;
    })) << row->intValue() << " " << p->clockedLengthNumBox()->intValue() << " " << p->xFadeNumBox()->floatValue()
        << logs.take();
    stack->stackBox()->hide();
}

TEST_F(SwitchCtlrsTest, CvSwitch2AsksForEveryValueAgain)
{
    // The CV switch's stored position was sent before its row was bound: the module sends all
    // its values again once the row is there, so the row shows it.
    ZCSwitchCtlrBase* p = addSwitch("Ostl_CvSwitch8");
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return p->switchMultiBtn()->count() == 8; })) << logs.take();
    other(p, 178)->setIntParam(5, 181, 0);
    ASSERT_TRUE(pumpUntil([&] { return p->switchMultiBtn()->intValue() == 5; })) << logs.take();
    p->switchMultiBtn()->setIntValue(0);
    deliver(p, ZCSwitchCtlrBase::kPropSwitchSize, ostrel_base::Integer::create(uiMemory(), 8));
    EXPECT_TRUE(pumpUntil([&] { return p->switchMultiBtn()->intValue() == 5; })) << logs.take();
}

TEST_F(SwitchCtlrsTest, Pictures)
{
    struct Shot {
        const char* ref;
        const char* name;
        int32_t mode;
        int32_t position;
    };
    const Shot shots[] = {{"Ostl_CvSwitch", "CvSwitch/clocked", 0, 1},
                          {"Ostl_MidiSwitch", "MidiSwitch/sequenced", 1, 3},
                          {"Ostl_CvSwitch8", "CvSwitch2/eightInputsSequenced", 1, 6},
                          {"Ostl_CvSwitchOut2", "CvSwitchOut/twoOutputsClocked", 0, 1},
                          {"Ostl_AudioSwitch8", "AudioSwitch/eightInputsManual", 2, 4}};
    showColumn();
    for (const Shot& s : shots) {
        SCOPED_TRACE(s.ref);
        ZCSwitchCtlrBase* p = addSwitch(s.ref);
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return p->switchMultiBtn()->count() > 0; })) << logs.take();
        TestModulePanel* o = other(p, 178);
        // The position first, in manual mode: the other modes move it themselves.
        o->setIntParam(2, 178, 0);
        o->setIntParam(s.position, 181, 0);
        ASSERT_TRUE(pumpUntil([&] { return p->switchMultiBtn()->intValue() == s.position; })) << logs.take();
        o->setIntParam(s.mode, 178, 0);
        ASSERT_TRUE(pumpUntil([&] { return p->modeMenuBtn()->intValue() == s.mode; })) << logs.take();
        stack->layoutModules(0);
        const QImage shot = shootBody(p, QString::fromLatin1(s.name));
        // The chosen position is marked by lines in the highlight colour at its sides, where
        // the other positions have plain separators.
        ostrel_views::ZVMultiButton* row = p->switchMultiBtn();
        const int32_t n = row->count(), at = row->intValue();
        const int w = int(row->buttonWidth());
        for (int32_t j = 1; j < n; ++j) {
            if (j == at || j == at + 1) continue;
            const QPoint marked = row->mapTo(p->bodyView(), QPoint((at + 1) * w + 1, row->height() / 2));
            const QPoint plain = row->mapTo(p->bodyView(), QPoint(j * w + 1, row->height() / 2));
            EXPECT_FALSE(ostrel_views_test::sameColor(ostrel_views_test::probe(shot, marked),
                                                      ostrel_views_test::probe(shot, plain), 10))
                << ostrel_views_test::probe(shot, marked).name().toStdString();
            break;
        }
        // The body's own colour in its empty corner.
        const QColor bg = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("z3ModStdBg"));
        EXPECT_TRUE(ostrel_views_test::sameColor(ostrel_views_test::probe(shot, QPoint(p->bodyView()->width() - 4, 4)), bg, 10))
            << ostrel_views_test::probe(shot, QPoint(p->bodyView()->width() - 4, 4)).name().toStdString();
    }
    stack->stackBox()->hide();
}

} // namespace
} // namespace ostrel_oc_ctl_test
