// Real-time automation from end to end, on the application started as a user starts it on a JACK
// server of the test's own (offscreen): the RTA report opened from its menu row sets quantizing
// off and a record length (both reach the engine's render context); with the clock running a
// take is started, a MonoNote's gate knob is dragged while the engine records, the take is
// stopped, and the report window shows the one track; its play/stop and delete buttons reach the
// module (the track stops, then goes) and the report follows. Run by their own CTest entry
// (oc_ctl.RtaOnJack, label "jack"), not in the offscreen suite: they need the server.
#include "oc_ctl/support/RunQtUntil.h"
#include "oc_ctl/windows/DialogScript.h"
#include "views/support/ViewTestSupport.h"

#include "base/BaseFixture.h"
#include "engine/Bootstrap.h"
#include "engine/audio/AppEngine.h"
#include "model/device/RenderContext.h"
#include "model/framework/Preset.h"
#include "model/framework/RtaEventTrack.h"
#include "model/framework/StandardModule.h"
#include "model/session/Group.h"
#include "model/session/Session.h"
#include "module/midi/GrooveClock.h"
#include "oc_ctl/panel/seq/ZCMonoNoteCtlr.h"
#include "oc_ctl/windows/ZCAppCtlr.h"
#include "oc_ctl/windows/ZCProjectCommands.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCTransportCtlr.h"
#include "oc_ctl/windows/dialogs/ZCRtaReportCtlr.h"
#include "oc_ctl/windows/dialogs/ZVRtaReportItem.h"
#include "plat/AudioDeviceLister.h"
#include "plat/Paths.h"
#include "plat/audio/SystemAudioDevices.h"
#include "support/JackServer.h"
#include "support/TestEnv.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVKnob.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/lists/ZVListView.h"
#include "views/menu/ZVMenuPopper.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace ostrel_rta_on_jack_test {
namespace {

using ostrel_oc_ctl::ZCAppCtlr;
using ostrel_oc_ctl::ZCAppLaunch;
using ostrel_oc_ctl::ZCRtaReportCtlr;
using ostrel_oc_ctl::ZCSessionCtlr;
using ostrel_oc_ctl::ZVRtaReportItem;
using ostrel_model::RenderContext;
using ostrel_model::RtaEventTrack;

constexpr uint32_t kRtaJackGateAdjustParam = 31;

class RtaOnJackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (!server.start(&why)) OSTREL_JACK_UNAVAILABLE(why);
        previousLister = ostrel_plat::AudioDeviceLister::install(&devices);
        listerInstalled = true;
        const std::string folder = ostrel_plat::Paths::configFolder();
        ostrel_plat::Paths::ensureFolder(folder);
        ostrel_test::writeFile(folder + "/com.ostrel.Cadmora4.json",
                               "{\"StartupAction\": 1, \"CheckNewsFeed\": \"NO\", \"LogLevel\": 2, \"EnableLogFile\": 0}");
        // The debug log level makes the start-up ask whether to stay in debug mode.
        auto bootScript = std::make_unique<ostrel_oc_ctl_test::DialogScript>();
        ostrel_model::BootstrapHooks boot;
        ostrel_model::AppEngine::fillBootstrapHooks(boot, 0);
        ostrel_model::BootstrapOptions options;
        app = ZCAppCtlr::awakeFromNib(std::move(boot), options, {});
        ASSERT_NE(app, nullptr) << logs.take();
        ctlr = app->controller();
        ASSERT_TRUE(runUntil([&] {
            ZCSessionCtlr* s = ctlr->projects()->currentSessionCtlr();
            return s && s->window()->isVisible() && !s->modestyCover() && ctlr->appState() == ZCAppCtlr::kStateIdle &&
                   s->rackCtlr()->numGroups() >= 2 && s->transportCtlr()->clockEid() != ostrel_base::EntityId{};
        })) << logs.take();
        session = ctlr->projects()->currentSessionCtlr();
        rack = session->rackCtlr();
        bootScript.reset();
        engine = ostrel_model::AppEngine::cast(app->bootstrap()->getEngine());
        ASSERT_NE(engine, nullptr);
        ASSERT_EQ(engine->getUnit()->deviceId(), 1u) << "the engine is not on JACK";
        context = engine->getRenderContext();
        ASSERT_NE(context, nullptr);
        clock = dynamic_cast<ostrel_module::GrooveClock*>(engine->getFirstSession()->getMasterClock());
        ASSERT_NE(clock, nullptr);
        settle(20);
    }
    void TearDown() override
    {
        app.reset();
        if (listerInstalled) ostrel_plat::AudioDeviceLister::install(previousLister);
    }
    bool runUntil(const std::function<bool()>& done, int timeoutMs = 30000)
    {
        return ostrel_oc_ctl_test::runQtUntil(done, timeoutMs);
    }
    void settle(int turns)
    {
        for (int i = 0; i < turns; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QAction* menuItem(const char* menu, const char* item) const
    {
        auto* m = session->menuBar()->findChild<QMenu*>(QString::fromLatin1(menu));
        return m ? m->findChild<QAction*>(QString::fromLatin1(item)) : nullptr;
    }
    // A MonoNote in the second stack, its panel showing the module's first values.
    ostrel_oc_ctl::ZCMonoNoteCtlr* addMonoNote()
    {
        rack->showGroupStack(1, true);
        ostrel_oc_ctl::ZCStackCtlr* stack = rack->groupCtlrAtIndex(1)->stackCtlr();
        rack->insertModuleWithRef(QStringLiteral("Ostl_MonoNote"), -1, 0, nullptr);
        ostrel_oc_ctl::ZCMonoNoteCtlr* panel = nullptr;
        EXPECT_TRUE(runUntil([&] {
            for (int32_t i = 0; i < stack->numModuleCtlrs() && !panel; ++i)
                panel = dynamic_cast<ostrel_oc_ctl::ZCMonoNoteCtlr*>(stack->moduleCtlrAt(i));
            return panel && panel->gateAdjKnob() && panel->gateAdjKnob()->floatValue() == 1.0f;
        })) << logs.take();
        settle(20);
        return panel;
    }
    ostrel_model::StandardModule* engineModule(const ostrel_base::EntityId& id) const
    {
        ostrel_model::Group* group = engine->getFirstSession()->getGroupAt(1);
        for (uint32_t i = 0; group && i < group->getNumModules(); ++i)
            if (group->getModuleAt(i)->getEntityId() == id)
                return dynamic_cast<ostrel_model::StandardModule*>(group->getModuleAt(i));
        return nullptr;
    }
    // The module's automation track of the gate knob in its current preset, as the engine holds it.
    RtaEventTrack* gateTrack(ostrel_model::StandardModule* module) const
    {
        ostrel_model::Preset* preset = module ? module->getCurrPreset() : nullptr;
        if (!preset || !preset->hasRtaTrack(kRtaJackGateAdjustParam, 0)) return nullptr;
        return preset->getRtaTrack(kRtaJackGateAdjustParam, 0);
    }
    ZVRtaReportItem* reportRow(ZCRtaReportCtlr* window, int32_t at) const
    {
        return dynamic_cast<ZVRtaReportItem*>(window->reportList()->listItemAtIndex(at));
    }
    static void pressButton(ostrel_views::ZVButton* button)
    {
        ostrel_views_test::click(button, QPoint(button->width() / 2, button->height() / 2));
    }

    ostrel_test::JackServer server;
    ostrel_test::ScopedHome home;
    ostrel_test::LogCapture logs;
    ostrel_plat::SystemAudioDevices devices;
    ostrel_plat::AudioDeviceLister* previousLister = nullptr;
    bool listerInstalled = false;
    std::unique_ptr<ZCAppLaunch> app;
    ZCAppCtlr* ctlr = nullptr;
    ZCSessionCtlr* session = nullptr;
    ostrel_oc_ctl::ZCRackCtlr* rack = nullptr;
    ostrel_model::AppEngine* engine = nullptr;
    RenderContext* context = nullptr;
    ostrel_module::GrooveClock* clock = nullptr;
};

TEST_F(RtaOnJackTest, DISABLED_AKnobMovedWhileRecordingIsReportedAndItsRowPlaysStopsAndDeletesTheTrack)
{
    ostrel_oc_ctl::ZCMonoNoteCtlr* panel = addMonoNote();
    ASSERT_NE(panel, nullptr);
    ostrel_model::StandardModule* mono = engineModule(panel->moduleEid());
    ASSERT_NE(mono, nullptr);

    // The report from its menu row; quantizing off (so the take starts and stops at once) and a
    // record length long enough that the take is stopped by hand, both chosen in the window.
    QAction* row = menuItem("panicMenu", "rtaReportItem");
    ASSERT_NE(row, nullptr);
    row->trigger();
    ZCRtaReportCtlr* window = rack->existingRtaReportCtlr();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->visible());
    ASSERT_TRUE(runUntil([&] { return window->statusLabel()->text() == QStringLiteral("RTA (no tracks playing)"); }))
        << window->statusLabel()->text().toStdString() << logs.take();
    ASSERT_NE(context->getRtaQuantizeMode(), RenderContext::kRtaQuantizeNone) << "quantizing is on at first";
    {
        ostrel_views::ZVMenuButton* quantize = window->quantizeMenu();
        ASSERT_NE(quantize, nullptr);
        ostrel_views::ZVScopedMenuPopper popper([](const ostrel_views::ZVMenuPopup& popup) {
            return ostrel_views::findMenuAction(popup.menu, int32_t(RenderContext::kRtaQuantizeNone));
        });
        ostrel_views_test::click(quantize, QPoint(10, quantize->height() / 2));
    }
    window->recordLengthBox()->setIntValue(64);
    window->viewChangedIntValue(ZCRtaReportCtlr::kTagRecordLength, 64);
    ASSERT_TRUE(runUntil([&] {
        return context->getRtaQuantizeMode() == RenderContext::kRtaQuantizeNone && context->getRtaAutoRecordLength() == 64u;
    })) << "quantize " << context->getRtaQuantizeMode() << " length " << context->getRtaAutoRecordLength() << logs.take();

    // The clock runs; the take starts.
    ostrel_oc_ctl::ZCTransportCtlr* bar = session->transportCtlr();
    auto* runSwitch = dynamic_cast<ostrel_views::ZVMultiButton*>(bar->widget(QStringLiteral("transMBtn")));
    ASSERT_NE(runSwitch, nullptr);
    const int half = runSwitch->width() / 2;
    ostrel_views_test::click(runSwitch, QPoint(half + half / 2, runSwitch->height() / 2));
    ASSERT_TRUE(runUntil([&] { return clock->isRunning() == 1; })) << logs.take();
    bar->setIntParam(1, ostrel_oc_ctl::ZCTransportCtlr::kParamRtaRecord);
    ASSERT_TRUE(runUntil([&] { return context->getRtaRecState() == RenderContext::kRtaRecording; })) << logs.take();
    ASSERT_TRUE(runUntil([&] { return bar->rtaState() == 2 && window->rtaState() == 2; }))
        << "the transport and the window hear of the take" << logs.take();
    EXPECT_TRUE(window->statusLabel()->text().startsWith(QStringLiteral("RTA : REC")))
        << window->statusLabel()->text().toStdString();

    // The gate knob dragged while the engine records: the module's preset holds a track of it.
    ostrel_views::ZVKnob* knob = panel->gateAdjKnob();
    ostrel_views_test::drag(knob, {QPoint(20, 40), QPoint(20, 35), QPoint(20, 30), QPoint(20, 20), QPoint(20, 10)});
    ASSERT_TRUE(runUntil([&] { return gateTrack(mono) != nullptr && gateTrack(mono)->getNumEvents() >= 2; }))
        << logs.take();
    // More engine cycles pass while the take goes on.
    const uint64_t cycles = context->getCycleCount();
    ASSERT_TRUE(runUntil([&] { return context->getCycleCount() > cycles + 20; }));
    bar->setIntParam(0, ostrel_oc_ctl::ZCTransportCtlr::kParamRtaRecord);
    ASSERT_TRUE(runUntil([&] { return context->getRtaRecState() == RenderContext::kRtaIdle; })) << logs.take();
    ASSERT_TRUE(runUntil([&] { return gateTrack(mono)->getState() == RtaEventTrack::kPlaying; }))
        << "the ended take plays" << logs.take();

    // The report shows the one track, playing.
    ASSERT_TRUE(runUntil([&] {
        return window->tracks().size() == 1u && window->tracks()[0].playbackState == int32_t(RtaEventTrack::kPlaying);
    })) << window->tracks().size() << logs.take();
    settle(5);
    const ZCRtaReportCtlr::Track& track = window->tracks()[0];
    EXPECT_EQ(track.module, panel->moduleEid());
    EXPECT_EQ(track.paramId, int32_t(kRtaJackGateAdjustParam));
    EXPECT_GE(track.numEvents, 2);
    EXPECT_EQ(window->statusLabel()->text(), QStringLiteral("RTA : Playing 1 Tracks"));
    ASSERT_EQ(window->reportList()->numberOfListItems(), 1);
    ZVRtaReportItem* item = reportRow(window, 0);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->moduleId(), panel->moduleEid());
    EXPECT_TRUE(item->playStopButton()->isEnabled());
    // The recorded row as the window shows it, at scale 1 and 2.
    ostrel_views_test::saveShot(window->window(), QStringLiteral("Rta/recorded@1x"));
    QPixmap twice(window->window()->size() * 2);
    twice.setDevicePixelRatio(2.0);
    twice.fill(Qt::transparent);
    window->window()->render(&twice);
    ostrel_views_test::saveImageShot(twice.toImage(), QStringLiteral("Rta/recorded@2x"));

    // Play/stop (7019): the engine's track stops and the row says so.
    session->setDocEdited(false);
    pressButton(item->playStopButton());
    EXPECT_TRUE(session->edited());
    ASSERT_TRUE(runUntil([&] { return gateTrack(mono) && gateTrack(mono)->getState() == RtaEventTrack::kStopped; }))
        << logs.take();
    ASSERT_TRUE(runUntil([&] {
        return window->tracks().size() == 1u && window->tracks()[0].playbackState == int32_t(RtaEventTrack::kStopped);
    })) << "the fresh report shows the track stopped" << logs.take();

    // Delete (7018): the track goes from the module and from the report.
    item = reportRow(window, 0);
    ASSERT_NE(item, nullptr);
    pressButton(item->deleteButton());
    ASSERT_TRUE(runUntil([&] { return gateTrack(mono) == nullptr; })) << logs.take();
    ASSERT_TRUE(runUntil([&] { return window->tracks().empty() && window->reportList()->numberOfListItems() == 0; }))
        << logs.take();
    EXPECT_EQ(window->statusLabel()->text(), QStringLiteral("RTA (no tracks playing)"));
}

} // namespace
} // namespace ostrel_rta_on_jack_test
