// The transport bar: its CPU and RTA texts as tables, and on the real start-up (dispatcher and
// engine on the null device, offscreen or on Xvfb) the bar bound to the project's master clock:
// Play clicked starts the clock, the bar box follows the clock's own count of bars, Space stops
// it at once, a typed tempo changes the clock's pace, external sync disables and hides what it
// says, and the screenshots of the stopped and the running bar.
#include "oc_ctl/support/RunQtUntil.h"
#include "views/support/ViewTestSupport.h"

#include "base/ArrayList.h"
#include "base/BaseFixture.h"
#include "base/Domain.h"
#include "base/Event.h"
#include "base/NotificationManager.h"
#include "engine/Bootstrap.h"
#include "engine/audio/AppEngine.h"
#include "model/session/Session.h"
#include "module/midi/GrooveClock.h"
#include "oc_ctl/panel/ZCModuleCtlr.h"
#include "oc_ctl/windows/ZCAppCtlr.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCProjectCommands.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "oc_ctl/editors/timeline/ZCTracksCtlr.h"
#include "oc_ctl/windows/ZCTransportCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"
#include "oc_ctl/windows/routing/ZCRoutingCtlr.h"
#include "plat/AudioDeviceLister.h"
#include "plat/Paths.h"
#include "plat/audio/SystemAudioDevices.h"
#include "support/JackServer.h"
#include "support/TestEnv.h"
#include "views/ZVViewManager.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVNumberBox.h"
#include "views/decor/ZVLabel.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_oc_ctl::ZCAppCtlr;
using ostrel_oc_ctl::ZCAppLaunch;
using ostrel_oc_ctl::ZCSessionCtlr;
using ostrel_oc_ctl::ZCTransportCtlr;
using ostrel_views_test::saveShot;

TEST(TransportTables, CpuLabelShowsThePercentRightAlignedAndColoursHighLoads)
{
    const QColor normal = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("Gray8Clr"));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        float load;
        const char* text;
        QColor colour;
    } rows[] = {
        {0.5f, "CPU:  50", normal},
        {0.75f, "CPU:  75", QColor(Qt::yellow)},
        {0.9f, "CPU:  90", QColor(Qt::red)},
        {0.7f, "CPU:  70", normal},
        {0.8f, "CPU:  80", QColor(Qt::yellow)},
        {1.0f, "CPU: 100", QColor(Qt::red)},
        // Loads outside 0..1 are clamped; a load that is no number shows a dash.
        {-0.2f, "CPU:   0", normal},
        {3.0f, "CPU: 100", QColor(Qt::red)},
        {nan, "CPU:   -", normal},
        {std::numeric_limits<float>::infinity(), "CPU:   -", normal},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ZCTransportCtlr::cpuLabelText(row.load), QString::fromLatin1(row.text)) << row.load;
        EXPECT_EQ(ZCTransportCtlr::cpuLabelColor(row.load).rgb(), row.colour.rgb()) << row.load;
    }
}

TEST(TransportTables, RtaButtonShowsTheStateOrTheTrackCount)
{
    struct Row {
        uint32_t state, count;
        const char* text;
        QColor colour;
    } rows[] = {
        {0, 0, "", QColor(Qt::white)},
        {0, 3, "RTA: 3 tr", QColor(Qt::white)},
        {1, 3, "RTA Q'd", QColor(Qt::yellow)},
        {2, 0, "RTA REC", QColor(Qt::red)},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ZCTransportCtlr::rtaButtonText(row.state, row.count), QString::fromLatin1(row.text));
        EXPECT_EQ(ZCTransportCtlr::rtaButtonColor(row.state).rgb(), row.colour.rgb());
    }
}

class TransportStartupTest : public ::testing::Test {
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
        app = ZCAppCtlr::awakeFromNib(std::move(boot), options, {});
        ASSERT_NE(app, nullptr) << logs.take();
        ctlr = app->controller();
        ASSERT_TRUE(runUntil([&] {
            ZCSessionCtlr* s = ctlr->projects()->currentSessionCtlr();
            return s && s->window()->isVisible() && !s->modestyCover() && ctlr->appState() == ZCAppCtlr::kStateIdle &&
                   s->transportCtlr()->clockEid() != ostrel_base::EntityId{};
        })) << logs.take();
        session = ctlr->projects()->currentSessionCtlr();
        bar = session->transportCtlr();
        auto* engine = ostrel_model::AppEngine::cast(app->bootstrap()->getEngine());
        ASSERT_NE(engine, nullptr);
        clock = dynamic_cast<ostrel_module::GrooveClock*>(engine->getFirstSession()->getMasterClock());
        ASSERT_NE(clock, nullptr);
        // The tempo and the loop's end reached their boxes: the bar holds the clock's values. The
        // answers to the bar's first requests come in one go behind the loop's; they are let in
        // before a test changes anything.
        ASSERT_TRUE(runUntil([&] {
            return box("bpmNumBox")->floatValue() == 120.0f && box("transLoopEndNumBox")->intValue() >= 1;
        })) << logs.take();
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (std::chrono::steady_clock::now() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    void TearDown() override
    {
        app.reset();
        ostrel_plat::AudioDeviceLister::install(previousLister);
        unsetenv("JACK_DEFAULT_SERVER");
    }
    bool runUntil(const std::function<bool()>& done, int timeoutMs = 30000) { return runQtUntil(done, timeoutMs); }
    void settle(int turns = 10)
    {
        for (int i = 0; i < turns; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ostrel_views::ZVNumberBox* box(const char* role) const
    {
        return dynamic_cast<ostrel_views::ZVNumberBox*>(bar->widget(QString::fromLatin1(role)));
    }
    ostrel_views::ZVView* kit(const char* role) const
    {
        return dynamic_cast<ostrel_views::ZVView*>(bar->widget(QString::fromLatin1(role)));
    }
    ostrel_views::ZVMultiButton* runSwitch() const
    {
        return dynamic_cast<ostrel_views::ZVMultiButton*>(bar->widget(QStringLiteral("transMBtn")));
    }
    // A click on the run/stop switch's segment (0 stop, 1 play).
    void clickSegment(int segment)
    {
        ostrel_views::ZVMultiButton* button = runSwitch();
        const int w = button->width() / 2;
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(segment * w + w / 2, button->height() / 2));
    }
    void pressKey(int key, const QString& text)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(session->window(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(session->window(), &release);
    }
    // How many pixels of the widget's area differ between two shots of the window.
    int differingPixels(const QImage& a, const QImage& b, QWidget* widget) const
    {
        const QRect r(widget->mapTo(session->window(), QPoint(0, 0)), widget->size());
        int count = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (a.rect().contains(x, y) && b.rect().contains(x, y) && a.pixel(x, y) != b.pixel(x, y)) ++count;
        return count;
    }

    ostrel_test::ScopedHome home;
    ostrel_test::LogCapture logs;
    ostrel_plat::SystemAudioDevices devices;
    ostrel_plat::AudioDeviceLister* previousLister = nullptr;
    std::unique_ptr<ZCAppLaunch> app;
    ZCAppCtlr* ctlr = nullptr;
    ZCSessionCtlr* session = nullptr;
    ZCTransportCtlr* bar = nullptr;
    ostrel_module::GrooveClock* clock = nullptr;
};

// Play clicked sets the clock's run state (a parameter change, 150 = 1); the bar box reaches 2
// once the clock itself has counted four beats; Space stops it, the switch showing stop at once.
TEST_F(TransportStartupTest, PlayRunsTheClockTheBarBoxFollowsAndSpaceStops)
{
    const bool onX = QGuiApplication::platformName() == QLatin1String("xcb");
    settle();
    const QImage stopped = saveShot(session->window(), onX ? "xvfb/stopped" : "Transport/stopped");
    EXPECT_EQ(box("barValueNumBox")->intValue(), 1);
    if (onX)
        pressKey(Qt::Key_Space, QStringLiteral(" "));
    else
        clickSegment(1);
    EXPECT_EQ(bar->running(), 1);
    ASSERT_TRUE(runUntil([&] { return clock->isRunning() == 1; })) << logs.take();
    ASSERT_TRUE(runUntil([&] { return box("barValueNumBox")->intValue() >= 2; })) << logs.take();
    EXPECT_GE(clock->getCurrentBeat(), 4.0) << "the box shows bar 2 only after the clock counted one bar";
    settle(2);
    const QImage running = saveShot(session->window(), onX ? "xvfb/running" : "Transport/running");
    // The switch's lit segment moved from stop to play.
    EXPECT_GT(differingPixels(stopped, running, runSwitch()), 20);

    pressKey(Qt::Key_Space, QStringLiteral(" "));
    EXPECT_EQ(bar->running(), 0) << "the switch shows stop before the clock answers";
    ASSERT_TRUE(runUntil([&] { return clock->isRunning() == 0; })) << logs.take();
    settle(5);
    EXPECT_EQ(runSwitch()->intValue(), 0);
}

// A running clock sends its changed values on every tick: only the controllers that show them
// take those batches. In a new project those are the bar, the clock's own panel and the
// timeline page (its wiper and its recording follow the clock's beat).
TEST_F(TransportStartupTest, OnlyTheBarAndTheClockPanelTakeTheClocksValueBatches)
{
    ostrel_base::NotificationManager* local = ctlr->interfaceDomain()->getNotificationManager();
    const ostrel_base::EntityId clockEid = bar->clockEid();
    constexpr uint32_t kChangedParams = 1001;
    // Beside the bar, the clock stack's panel shows the running clock, the clock's routing box
    // takes them (its module reports removed connections in those batches) and so does the
    // timeline page. No other controller does.
    ASSERT_EQ(local->countPropertySubscribers(clockEid, kChangedParams), 4u);
    ostrel_base::ArrayList* subs =
        local->findSubscribers(clockEid, ostrel_base::Event::makeEventKey(ostrel_base::NotificationManager::kPropertyChanged, kChangedParams, 0));
    ASSERT_NE(subs, nullptr);
    ostrel_oc_ctl::ZCGroupCtlr* clockStack = session->rackCtlr()->groupCtlrAtIndex(0);
    ostrel_oc_ctl::ZCModuleCtlr* routingBox = clockStack->routingCtlr()->getModuleCtlrForModId(clockEid);
    ostrel_oc_ctl::ZCModuleCtlr* panel = clockStack->stackCtlr()->getModuleCtlrForModId(clockEid);
    ASSERT_NE(routingBox, nullptr);
    ASSERT_NE(panel, nullptr);
    bool barTakes = false, boxTakes = false, panelTakes = false, tracksTakes = false;
    for (uint32_t i = 0; i < subs->size(); ++i) {
        auto* sub = dynamic_cast<ostrel_base::EventSubscription*>(subs->get(i));
        ASSERT_NE(sub, nullptr);
        barTakes = barTakes || sub->getSubscriber() == bar->selfEid();
        boxTakes = boxTakes || sub->getSubscriber() == routingBox->selfEid();
        panelTakes = panelTakes || sub->getSubscriber() == panel->selfEid();
        tracksTakes = tracksTakes || sub->getSubscriber() == session->tracksCtlr()->selfEid();
    }
    EXPECT_TRUE(barTakes);
    EXPECT_TRUE(boxTakes);
    EXPECT_TRUE(panelTakes);
    EXPECT_TRUE(tracksTakes);
    // The bar still follows the running clock.
    clickSegment(1);
    ASSERT_TRUE(runUntil([&] { return box("barValueNumBox")->intValue() >= 2; })) << logs.take();
    pressKey(Qt::Key_Space, QStringLiteral(" "));
    ASSERT_TRUE(runUntil([&] { return clock->isRunning() == 0; })) << logs.take();
}

// The stacks record preset changes on the timeline only while the transport runs with its
// main record switch on: the rack reads both from this bar.
TEST_F(TransportStartupTest, TheRackRecordsPresetChangesOnlyWhileRunningWithRecordOn)
{
    ostrel_oc_ctl::ZCRackCtlr* rack = session->rackCtlr();
    auto* rec = dynamic_cast<ostrel_views::ZVButton*>(bar->widget(QStringLiteral("recBtn")));
    ASSERT_NE(rec, nullptr);
    EXPECT_FALSE(rack->transportIsRecording());
    QTest::mouseClick(rec, Qt::LeftButton);
    ASSERT_EQ(bar->mainRecEnabled(), 1);
    EXPECT_FALSE(rack->transportIsRecording()) << "record on, stopped";
    clickSegment(1);
    ASSERT_TRUE(runUntil([&] { return clock->isRunning() == 1; })) << logs.take();
    EXPECT_TRUE(rack->transportIsRecording());
    QTest::mouseClick(rec, Qt::LeftButton);
    EXPECT_FALSE(rack->transportIsRecording()) << "running, record off";
    clickSegment(0);
    ASSERT_TRUE(runUntil([&] { return clock->isRunning() == 0; })) << logs.take();
}

// A tempo typed into the box reaches the clock: at 60 a bar takes twice the frames it took at 120.
TEST_F(TransportStartupTest, TempoTypedChangesTheFramesOfABar)
{
    const double framesPerBarAt120 = 4.0 / clock->getBeatsPerFrame();
    ostrel_views::ZVNumberBox* tempo = box("bpmNumBox");
    QTest::keyClicks(tempo, QStringLiteral("60"));
    QTest::keyClick(tempo, Qt::Key_Return);
    ASSERT_TRUE(runUntil([&] { return std::abs(4.0 / clock->getBeatsPerFrame() - 2 * framesPerBarAt120) < 1e-3; }))
        << 4.0 / clock->getBeatsPerFrame() << " frames per bar, " << framesPerBarAt120 << " at 120 " << logs.take();
    EXPECT_FLOAT_EQ(bar->tempo(), 60.0f);
}

// External sync: the clock's ExtSyncStatus parameter enables and hides the bar's widgets; a
// start asked while it leads does nothing.
TEST_F(TransportStartupTest, ExternalSyncStatusEnablesAndHidesTheWidgets)
{
    struct Row {
        int32_t status;
        bool runEnabled, resetEnabled, tempoEnabled, tempoReadonly, loopHidden;
    } rows[] = {
        {1, false, false, false, true, true},
        {2, false, false, true, false, true},
        {0, true, true, true, false, false},
    };
    for (const Row& row : rows) {
        bar->setIntParam(row.status, ZCTransportCtlr::kParamExtSyncStatus);
        ASSERT_TRUE(runUntil([&] { return bar->externalSyncStatus() == row.status; })) << row.status << logs.take();
        EXPECT_EQ(kit("transMBtn")->viewEnabled(), row.runEnabled) << row.status;
        EXPECT_EQ(kit("resetBtn")->viewEnabled(), row.resetEnabled) << row.status;
        EXPECT_EQ(kit("bpmNumBox")->viewEnabled(), row.tempoEnabled) << row.status;
        EXPECT_EQ(kit("bpmNumBox")->readonly(), row.tempoReadonly) << row.status;
        for (const char* role : {"transLoopStateBtn", "transLoopStateLbl", "transLoopEndLbl", "transLoopStartNumBox",
                                 "transLoopEndNumBox"})
            EXPECT_EQ(kit(role)->isHidden(), row.loopHidden) << role << " at " << row.status;
        if (row.status != 0) {
            bar->toggleTransport();
            EXPECT_EQ(bar->running(), 0) << "no start under external sync";
        }
    }
}

// The view switch chooses the window's view; the window's own changes move the switch.
TEST_F(TransportStartupTest, ViewSwitchNavigatesTheWindow)
{
    ostrel_views::ZVMultiButton* nav = bar->navigateBtn();
    const int w = nav->width() / 3;
    QTest::mouseClick(nav, Qt::LeftButton, Qt::NoModifier, QPoint(2 * w + w / 2, nav->height() / 2));
    EXPECT_EQ(session->currentPanel(), ZCSessionCtlr::kMixerView);
    session->navigateToView(ZCSessionCtlr::kTracksView);
    EXPECT_EQ(nav->intValue(), ZCSessionCtlr::kTracksView);
}

} // namespace
} // namespace ostrel_oc_ctl_test
