// The master clock panel on the application's real start-up (dispatcher and engine on the null
// device): the clock stack's panel is made by the clock's own class, a control moved on it
// changes the clock in the engine, it follows a change made elsewhere, the running clock's
// position reaches it, and it hides, disables and springs back as the clock's state says; the
// pictures of its body (the suite runs again at device pixel ratio 2).
#include "oc_ctl/panel/seq/PanelTextFit.h"
#include "oc_ctl/support/RunQtUntil.h"
#include "views/support/StepTestSupport.h"
#include "views/support/ViewTestSupport.h"

#include "base/BaseFixture.h"
#include "base/Domain.h"
#include "base/Integer.h"
#include "base/NotificationManager.h"
#include "base/ParamValue.h"
#include "engine/Bootstrap.h"
#include "engine/audio/AppEngine.h"
#include "event/PropertyChangedMessage.h"
#include "model/session/Session.h"
#include "module/midi/GrooveClock.h"
#include "oc_ctl/modpanels/modulation/ZCGrooveClockCtlr.h"
#include "oc_ctl/windows/ZCAppCtlr.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/ZCProjectCommands.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"
#include "oc_ctl/windows/ZCTransportCtlr.h"
#include "plat/AudioDeviceLister.h"
#include "plat/Paths.h"
#include "plat/audio/SystemAudioDevices.h"
#include "support/TestEnv.h"
#include "views/ZVMenu.h"
#include "views/ZVMenuItem.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/controls/ZVSlider.h"
#include "views/steps/ZVTimingScale.h"

#include <QCoreApplication>
#include <QImage>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_oc_ctl::ZCGrooveClockCtlr;

class GrooveClockPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string none = "ostrel-none-" + std::to_string(getpid());
        setenv("JACK_DEFAULT_SERVER", none.c_str(), 1);
        previousLister = ostrel_plat::AudioDeviceLister::install(&devices);
        const std::string folder = ostrel_plat::Paths::configFolder();
        ostrel_plat::Paths::ensureFolder(folder);
        ostrel_test::writeFile(folder + "/com.ostrel.Cadmora4.json",
                               "{\"StartupAction\": 1, \"CheckNewsFeed\": \"NO\", \"LogLevel\": 0, \"EnableLogFile\": 0}");
        ostrel_model::BootstrapHooks boot;
        ostrel_model::AppEngine::fillBootstrapHooks(boot, ostrel_model::AppEngine::kNullDeviceId);
        ostrel_model::BootstrapOptions options;
        options.skipMidi = true;
        app = ostrel_oc_ctl::ZCAppCtlr::awakeFromNib(std::move(boot), options, {});
        ASSERT_NE(app, nullptr) << logs.take();
        ctlr = app->controller();
        ASSERT_TRUE(runQtUntil([&] {
            ostrel_oc_ctl::ZCSessionCtlr* s = ctlr->projects()->currentSessionCtlr();
            return s && s->window()->isVisible() && !s->modestyCover() &&
                   ctlr->appState() == ostrel_oc_ctl::ZCAppCtlr::kStateIdle &&
                   s->transportCtlr()->clockEid() != ostrel_base::EntityId{};
        }, 30000)) << logs.take();
        session = ctlr->projects()->currentSessionCtlr();
        bar = session->transportCtlr();
        auto* engine = ostrel_model::AppEngine::cast(app->bootstrap()->getEngine());
        ASSERT_NE(engine, nullptr);
        clock = dynamic_cast<ostrel_module::GrooveClock*>(engine->getFirstSession()->getMasterClock());
        ASSERT_NE(clock, nullptr);
        // The clock lives in a stack of its own: its panel is made there by the class its type
        // names, and that stack is shown for the pictures.
        ostrel_oc_ctl::ZCRackCtlr* rack = session->rackCtlr();
        ASSERT_TRUE(runQtUntil([&] {
            for (int32_t i = 0; i < rack->numGroups(); ++i) {
                ostrel_oc_ctl::ZCGroupCtlr* g = rack->groupCtlrAtIndex(i);
                ostrel_oc_ctl::ZCStackCtlr* s = g ? g->stackCtlr() : nullptr;
                if (!s) continue;
                if (auto* p = s->getModuleCtlrForModId(bar->clockEid())) {
                    panelAny = p;
                    clockStack = s;
                    clockOffset = i;
                    return true;
                }
            }
            return false;
        }, 30000)) << logs.take();
        panel = dynamic_cast<ZCGrooveClockCtlr*>(panelAny);
        ASSERT_NE(panel, nullptr) << "the clock's panel is its own class, not the blank one";
        // The module answers whether it is the master clock; its values follow.
        ASSERT_TRUE(runQtUntil([&] { return panel->isMasterClock() && box("tempoNumBox")->floatValue() == 120.0f; },
                               30000))
            << logs.take();
    }
    void TearDown() override
    {
        app.reset();
        ostrel_plat::AudioDeviceLister::install(previousLister);
        unsetenv("JACK_DEFAULT_SERVER");
    }
    template <class T = ostrel_views::ZVView> T* w(const char* role) const
    {
        return panel->bodyView()->findChild<T*>(QString::fromLatin1(role));
    }
    ostrel_views::ZVNumberBox* box(const char* role) const { return w<ostrel_views::ZVNumberBox>(role); }
    float clockFloat(uint32_t paramId)
    {
        const ostrel_base::ParamValue v = clock->getIndexedParamById(paramId, 0);
        return v.isFloat() ? v.getFloat() : float(v.getInt());
    }
    void clickSegment(ostrel_views::ZVMultiButton* button, int segment, int segments)
    {
        const int sw = button->width() / segments;
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(segment * sw + sw / 2, button->height() / 2));
    }
    void showClockStack()
    {
        session->rackCtlr()->showGroupStack(clockOffset, true);
        QWidget* column = clockStack->stackBox();
        column->show();
        clockStack->layoutModules(0);
        QCoreApplication::processEvents();
    }

    ostrel_test::ScopedHome home;
    ostrel_test::LogCapture logs;
    ostrel_plat::SystemAudioDevices devices;
    ostrel_plat::AudioDeviceLister* previousLister = nullptr;
    std::unique_ptr<ostrel_oc_ctl::ZCAppLaunch> app;
    ostrel_oc_ctl::ZCAppCtlr* ctlr = nullptr;
    ostrel_oc_ctl::ZCSessionCtlr* session = nullptr;
    ostrel_oc_ctl::ZCTransportCtlr* bar = nullptr;
    ostrel_module::GrooveClock* clock = nullptr;
    ostrel_oc_ctl::ZCModuleCtlr* panelAny = nullptr;
    ostrel_oc_ctl::ZCStackCtlr* clockStack = nullptr;
    int32_t clockOffset = 0;
    ZCGrooveClockCtlr* panel = nullptr;
};

// The tempo typed on the panel reaches the clock; a tempo typed on the transport bar reaches the
// panel through the clock; Play on the panel runs the clock, and its bar count reaches the panel.
TEST_F(GrooveClockPanelTest, EditsTheClockFollowsItAndShowsTheRunningPosition)
{
    box("tempoNumBox")->setActiveValue(90.0f);
    ASSERT_TRUE(runQtUntil([&] { return clockFloat(ZCGrooveClockCtlr::kParamTempo) == 90.0f; }, 30000))
        << clockFloat(ZCGrooveClockCtlr::kParamTempo) << logs.take();

    auto* barTempo = dynamic_cast<ostrel_views::ZVNumberBox*>(bar->widget(QStringLiteral("bpmNumBox")));
    ASSERT_NE(barTempo, nullptr);
    barTempo->setActiveValue(150.0f);
    ASSERT_TRUE(runQtUntil([&] { return box("tempoNumBox")->floatValue() == 150.0f; }, 30000)) << logs.take();
    EXPECT_EQ(clockFloat(ZCGrooveClockCtlr::kParamTempo), 150.0f);

    // The running clock's batches now reach its panel as well as the bar.
    showClockStack();
    auto* run = w<ostrel_views::ZVMultiButton>("transMBtn");
    ASSERT_NE(run, nullptr);
    clickSegment(run, 1, 2);
    ASSERT_TRUE(runQtUntil([&] { return clock->isRunning() == 1; }, 30000)) << logs.take();
    ASSERT_TRUE(runQtUntil([&] { return box("barNumBox")->intValue() >= 2; }, 60000)) << logs.take();
    EXPECT_GE(clock->getCurrentBeat(), 4.0) << "bar 2 shows only after the clock counted one bar";
    EXPECT_GE(box("beatNumBox")->intValue(), 1);
    EXPECT_TRUE(box("barNumBox")->readonly()) << "the position is the clock's to count";
    clickSegment(run, 0, 2);
    ASSERT_TRUE(runQtUntil([&] { return clock->isRunning() == 0; }, 30000)) << logs.take();
}

// The master clock shows its synchronisation section and no "Lock To Master"; a clock that is
// not the master hides the whole section. The internal bus ports are left out of the sync menus.
TEST_F(GrooveClockPanelTest, MasterShowsSyncOtherClockHidesIt)
{
    EXPECT_TRUE(w("lockToMasterBtn")->isHidden());
    EXPECT_TRUE(w("lockToMasterLbl")->isHidden());
    for (const char* role : {"midiClockInMenu", "midiClockOut1Menu", "midiClockOut2Menu", "smpteModeMenu",
                             "syncEnableBtn", "setAsDefaultMBtn", "midiSyncInModeMBtn"})
        EXPECT_FALSE(w(role)->isHidden()) << role;
    for (const char* role : {"midiClockOut3Menu", "midiClockOut4Menu", "syncOutPort3Label", "syncOutPort4Label"})
        EXPECT_TRUE(w(role)->isHidden()) << role;
    EXPECT_TRUE(panel->bypassBtn() == nullptr || panel->bypassBtn()->isHidden());

    ostrel_views::ZVMenu shared;
    shared.addItemWithTitle(QStringLiteral("None"), 0);
    shared.addItemWithTitle(QStringLiteral("MIDI Bus 1"), 1);
    shared.addItemWithTitle(QStringLiteral("system:midi_capture_1"), 2);
    const auto filtered = ZCGrooveClockCtlr::syncPortMenuFrom(&shared);
    ASSERT_EQ(filtered->numItems(), 2);
    EXPECT_EQ(filtered->itemAtIndex(0)->title(), QStringLiteral("None"));
    EXPECT_EQ(filtered->itemAtIndex(1)->title(), QStringLiteral("system:midi_capture_1"));
    EXPECT_EQ(filtered->itemAtIndex(1)->tag(), 2);

    // The same answer for a clock that is not the master.
    auto* notMaster = ostrel_event::PropertyChangedMessage::create(
        ctlr->interfaceDomain()->getMemoryManager(), panel->moduleEid(), panel->selfEid(),
        ZCGrooveClockCtlr::kPropIsMasterClock, nullptr, ostrel_base::Integer::create(ctlr->interfaceDomain()->getMemoryManager(), 0));
    panel->handleEvent(notMaster);
    EXPECT_FALSE(panel->isMasterClock());
    for (const char* role : {"midiClockLabel", "setAsDefaultMBtn", "midiClockInMenu", "midiClockOut1Menu",
                             "midiClockOut2Menu", "syncInLabel", "syncOutLabel", "smpteModeMenu", "syncEnableBtn",
                             "syncEnableLabel", "midiSyncInModeMBtn", "midiSyncOut1ModeMBtn", "syncOutPort1Label"})
        EXPECT_TRUE(w(role)->isHidden()) << role;
}

// The clock's external sync status disables the transport and, under MIDI clock, the tempo.
TEST_F(GrooveClockPanelTest, ExternalSyncStatusDisablesTransportAndTempo)
{
    struct Row {
        int32_t status;
        bool transportEnabled, tempoEnabled;
    } rows[] = {{1, false, false}, {2, false, true}, {0, true, true}};
    for (const Row& row : rows) {
        bar->setIntParam(row.status, ostrel_oc_ctl::ZCTransportCtlr::kParamExtSyncStatus);
        ASSERT_TRUE(runQtUntil([&] { return panel->externalSyncStatus() == row.status; }, 30000))
            << row.status << logs.take();
        EXPECT_EQ(w("transMBtn")->viewEnabled(), row.transportEnabled) << row.status;
        EXPECT_EQ(w("resetBtn")->viewEnabled(), row.transportEnabled) << row.status;
        EXPECT_EQ(w("tempoNumBox")->viewEnabled(), row.tempoEnabled) << row.status;
        EXPECT_EQ(w("tempoNumBox")->readonly(), !row.tempoEnabled) << row.status;
    }
}

// Latch off: the fine adjustment springs back and the clock returns to no adjustment; the
// slider spans the range box. The bipolar groove range widens the knob and its box to -100.
TEST_F(GrooveClockPanelTest, UnlatchedAdjustmentReturnsToZeroAndGrooveRangeWidensTheKnob)
{
    auto* slider = w<ostrel_views::ZVSlider>("fineAdjustSlider");
    ASSERT_NE(slider, nullptr);
    slider->setFloatValue(2.5f);
    panel->viewChangedIndexFloatValue(slider->tag(), 0, 2.5f, 0);
    ASSERT_TRUE(runQtUntil([&] { return clockFloat(ZCGrooveClockCtlr::kParamBpmAdjust) == 2.5f; }, 30000)) << logs.take();

    auto* latch = w<ostrel_views::ZVButton>("fineLatchBtn");
    ASSERT_NE(latch, nullptr);
    ASSERT_EQ(latch->intValue(), 1) << "latched by default";
    QTest::mouseClick(latch, Qt::LeftButton, Qt::NoModifier, QPoint(latch->width() / 2, latch->height() / 2));
    ASSERT_TRUE(runQtUntil([&] { return clockFloat(ZCGrooveClockCtlr::kParamAdjustLatch) == 0.0f; }, 30000))
        << logs.take();
    ASSERT_TRUE(runQtUntil([&] { return clockFloat(ZCGrooveClockCtlr::kParamBpmAdjust) == 0.0f; }, 30000))
        << "an unlatched adjustment returns to none" << logs.take();
    EXPECT_TRUE(slider->momentary());
    // A new range: the slider spans it, and the clock is sent no adjustment again.
    box("fineAdjRangeNumBox")->setActiveValue(20.0f);
    ASSERT_TRUE(runQtUntil([&] { return clockFloat(ZCGrooveClockCtlr::kParamAdjustRange) == 20.0f; }, 30000))
        << logs.take();
    EXPECT_EQ(slider->minValue(), -20.0f);
    EXPECT_EQ(slider->maxValue(), 20.0f);
    EXPECT_EQ(clockFloat(ZCGrooveClockCtlr::kParamBpmAdjust), 0.0f);

    struct Row {
        int32_t range;
        float min;
        int32_t indicator;
    } rows[] = {{1, -100.0f, 1}, {0, 0.0f, 0}};
    auto* menu = w<ostrel_views::ZVMenuButton>("grooveRangeMenu");
    ASSERT_NE(menu, nullptr);
    for (const Row& row : rows) {
        panel->viewChangedIndexIntValue(menu->tag(), 0, row.range, 0);
        ASSERT_TRUE(runQtUntil([&] { return clockFloat(ZCGrooveClockCtlr::kParamGrooveRange) == float(row.range) &&
                                            w<ostrel_views::ZVKnob>("grooveScaleKnob")->minValue() == row.min; },
                               30000))
            << row.range << logs.take();
        EXPECT_EQ(w<ostrel_views::ZVKnob>("grooveScaleKnob")->indicatorMode(), row.indicator);
        EXPECT_EQ(box("grooveScaleNumBox")->minValue(), row.min);
        EXPECT_EQ(box("grooveScaleNumBox")->maxValue(), 100.0f);
    }
}

// The step rows and the sync menus' rebuild: a suite of their own, so neither suite runs long.
class GrooveClockRowsTest : public GrooveClockPanelTest {};

// The groove's step rows: a four-beat groove switches on the second row; dragging its third
// diamond moves the eleventh sixteenth of the clock's groove; the first row shows the clock's own
// offsets and its first step stays where the beat falls.
TEST_F(GrooveClockRowsTest, GrooveStepRowsEditTheTimingOffsets)
{
    showClockStack();
    auto* first = w<ostrel_views::ZVTimingScale>("timingScale1");
    auto* second = w<ostrel_views::ZVTimingScale>("timingScale2");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->baseIndex(), 0);
    EXPECT_EQ(second->baseIndex(), 8);
    for (int32_t i = 0; i < 8; ++i) {
        const ostrel_base::ParamValue v = clock->getIndexedParamById(ZCGrooveClockCtlr::kParamTimingOffsets, uint32_t(i));
        EXPECT_EQ(first->timingOffset(i), v.getFloat()) << i;
    }
    auto* length = w<ostrel_views::ZVMenuButton>("grooveLengthMenu");
    ASSERT_NE(length, nullptr);
    panel->viewChangedIndexIntValue(length->tag(), 0, 4, 0);
    ASSERT_TRUE(runQtUntil([&] { return clockFloat(ZCGrooveClockCtlr::kParamGrooveLength) == 4.0f; }, 30000))
        << logs.take();
    ASSERT_TRUE(runQtUntil([&] { return second->grooveLength() == 4 && first->grooveLength() == 4; }, 30000))
        << "both rows follow the groove length" << logs.take();
    EXPECT_NE(second->diamondKind(2), 3) << "the third step of the second row plays";

    auto at = [](ostrel_views::ZVTimingScale* scale, int32_t i, double dx) {
        return ostrel_views_test::upAt(scale, scale->divisionCentre(i) + dx, scale->horizonY() + 8);
    };
    const float before = clock->getIndexedParamById(ZCGrooveClockCtlr::kParamTimingOffsets, 10).getFloat();
    ostrel_views_test::drag(second, {at(second, 2, 0), at(second, 2, 10), at(second, 2, 20)});
    EXPECT_EQ(second->timingOffset(2), before + 10.0f);
    ASSERT_TRUE(runQtUntil([&] {
        return clock->getIndexedParamById(ZCGrooveClockCtlr::kParamTimingOffsets, 10).getFloat() == before + 10.0f;
    }, 30000)) << logs.take();
    EXPECT_EQ(clock->getIndexedParamById(ZCGrooveClockCtlr::kParamTimingOffsets, 2).getFloat(), first->timingOffset(2))
        << "the first row's third step is another sixteenth";

    const float fixed = first->timingOffset(0);
    ostrel_views_test::drag(first, {at(first, 0, 0), at(first, 0, 20)});
    EXPECT_EQ(first->timingOffset(0), fixed) << "the groove's first step does not move";

    // The zero-all-steps button puts every one of the sixteen offsets back on the beat, and the
    // rows follow the clock.
    auto* zero = w<ostrel_views::ZVButton>("zeroAllStepsBtn");
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->tag(), ZCGrooveClockCtlr::kTagZeroSteps);
    ostrel_views_test::click(zero, QPoint(8, 8));
    ASSERT_TRUE(runQtUntil([&] {
        for (uint32_t i = 0; i < uint32_t(ZCGrooveClockCtlr::kTimingSteps); ++i)
            if (clock->getIndexedParamById(ZCGrooveClockCtlr::kParamTimingOffsets, i).getFloat() != 0.0f) return false;
        return true;
    }, 30000)) << logs.take();
    EXPECT_TRUE(runQtUntil([&] { return second->timingOffset(2) == 0.0f; }, 30000)) << second->timingOffset(2);
}

// A rebuilt patchbay port menu reaches the sync menus: the outputs take new copies of the MIDI
// output menu (without the internal bus ports), the input a copy of the input menu; a key the
// panel shows no menu of changes nothing.
TEST_F(GrooveClockRowsTest, RebuiltPortMenusReachTheSyncMenus)
{
    auto* out1 = w<ostrel_views::ZVMenuButton>("midiClockOut1Menu");
    auto* in = w<ostrel_views::ZVMenuButton>("midiClockInMenu");
    ASSERT_TRUE(out1 && in);
    const ostrel_views::ZVMenu* outBefore = out1->getZVMenu();
    const ostrel_views::ZVMenu* inBefore = in->getZVMenu();
    ASSERT_EQ(panel->syncMenuRefreshes(), 0);
    ostrel_oc_ctl::ZCMainCtlr* main = panel->mainCtlr();
    ASSERT_NE(main, nullptr);
    main->rebuildPatchbayPortMenusForType(2, 0);
    main->rebuildPatchbayPortMenusForType(1, 0);
    ASSERT_TRUE(runQtUntil([&] { return panel->syncMenuRefreshes() >= 4; }, 30000)) << logs.take();
    EXPECT_EQ(panel->syncMenuRefreshes(), 4) << "the four outputs, nothing for the audio key";
    EXPECT_NE(out1->getZVMenu(), outBefore);
    EXPECT_EQ(in->getZVMenu(), inBefore);
    EXPECT_EQ(w<ostrel_views::ZVMenuButton>("midiClockOut2Menu")->getZVMenu(), out1->getZVMenu());
    main->rebuildPatchbayPortMenusForType(1, 1);
    ASSERT_TRUE(runQtUntil([&] { return panel->syncMenuRefreshes() == 5; }, 30000)) << logs.take();
    EXPECT_NE(in->getZVMenu(), inBefore);
    for (const ostrel_views::ZVMenu* menu : {in->getZVMenu(), out1->getZVMenu()})
        for (int32_t i = 0; i < menu->numItems(); ++i)
            EXPECT_FALSE(menu->itemAtIndex(i)->title().contains(QStringLiteral("MIDI Bus")));
    EXPECT_FALSE(panel->refreshSyncMenus(21));
}

// The body of the master clock in its stack: every text whole, the tempo drawn.
TEST_F(GrooveClockPanelTest, PictureOfTheMasterClock)
{
    showClockStack();
    const QImage shot = ostrel_views_test::saveShot(panel->bodyView(), QStringLiteral("Clock/master"));
    ASSERT_FALSE(shot.isNull());
    for (const std::string& cut : cutPanelTexts(panel->bodyView())) ADD_FAILURE() << cut;
    // The tempo box holds its drawn value: many colours in its own rectangle.
    QWidget* tempo = w("tempoNumBox");
    const qreal scale = shot.devicePixelRatio();
    const QRect r(tempo->mapTo(panel->bodyView(), QPoint(0, 0)) * scale, tempo->size() * scale);
    QSet<QRgb> seen;
    for (int y = r.top(); y <= r.bottom() && y < shot.height(); ++y)
        for (int x = r.left(); x <= r.right() && x < shot.width(); ++x) seen.insert(shot.pixel(x, y));
    EXPECT_GT(seen.size(), 2) << "the tempo is drawn";
}

} // namespace
} // namespace ostrel_oc_ctl_test
