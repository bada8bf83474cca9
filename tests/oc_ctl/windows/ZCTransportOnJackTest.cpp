// Playing is not editing: the application started as a user starts it on a JACK server of the
// test's own (offscreen), a new project, Play and Stop from the transport bar's switch and from
// the Space key while the clock, the bar and the meters run; the project stays unedited (no
// "*", the model's changed flag clear), and File > Close closes it without "Save Changes?".
// A tempo typed into the bar is an edit, and Close asks. Run by their own CTest entry
// (oc_ctl.TransportOnJack, label "jack"), not in the offscreen suite: they need the server.
#include "oc_ctl/support/RunQtUntil.h"
#include "oc_ctl/windows/DialogScript.h"
#include "views/support/ViewTestSupport.h"

#include "base/BaseFixture.h"
#include "engine/Bootstrap.h"
#include "engine/audio/AppEngine.h"
#include "model/device/RenderContext.h"
#include "model/session/Session.h"
#include "module/midi/GrooveClock.h"
#include "oc_ctl/windows/ZCAppCtlr.h"
#include "oc_ctl/windows/ZCProjectCommands.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "oc_ctl/windows/ZCTransportCtlr.h"
#include "plat/AudioDeviceLister.h"
#include "plat/Paths.h"
#include "plat/audio/SystemAudioDevices.h"
#include "support/JackServer.h"
#include "support/TestEnv.h"
#include "views/controls/ZVMultiButton.h"
#include "views/controls/ZVNumberBox.h"

#include <QAction>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace ostrel_transport_on_jack_test {
namespace {

using ostrel_oc_ctl::ZCAppCtlr;
using ostrel_oc_ctl::ZCAppLaunch;
using ostrel_oc_ctl::ZCSessionCtlr;
using ostrel_oc_ctl::ZCTransportCtlr;
using ostrel_oc_ctl_test::DialogScript;
using ostrel_views_test::saveShot;

class TransportOnJackTest : public ::testing::Test {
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
                               "{\"StartupAction\": 1, \"CheckNewsFeed\": \"NO\", \"LogLevel\": 0, \"EnableLogFile\": 0}");
        ostrel_model::BootstrapHooks boot;
        ostrel_model::AppEngine::fillBootstrapHooks(boot, 0);
        ostrel_model::BootstrapOptions options;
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
        engine = ostrel_model::AppEngine::cast(app->bootstrap()->getEngine());
        ASSERT_NE(engine, nullptr);
        ASSERT_EQ(engine->getUnit()->deviceId(), 1u) << "the engine is not on JACK";
        clock = dynamic_cast<ostrel_module::GrooveClock*>(engine->getFirstSession()->getMasterClock());
        ASSERT_NE(clock, nullptr);
        ASSERT_TRUE(runUntil([&] { return box("bpmNumBox")->floatValue() == 120.0f; })) << logs.take();
        settle(30);
        ASSERT_FALSE(session->edited()) << "a new project starts unedited";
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
    ostrel_views::ZVNumberBox* box(const char* role) const
    {
        return dynamic_cast<ostrel_views::ZVNumberBox*>(bar->widget(QString::fromLatin1(role)));
    }
    ostrel_views::ZVMultiButton* runSwitch() const
    {
        return dynamic_cast<ostrel_views::ZVMultiButton*>(bar->widget(QStringLiteral("transMBtn")));
    }
    void clickSegment(int segment)
    {
        ostrel_views::ZVMultiButton* button = runSwitch();
        const int w = button->width() / 2;
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(segment * w + w / 2, button->height() / 2));
    }
    void pressSpace()
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(session->window(), &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(session->window(), &release);
    }
    // The engine's clock ran until the bar box showed `bar`.
    void runUntilBar(int32_t barNumber)
    {
        ASSERT_TRUE(runUntil([&] { return clock->isRunning() == 1; })) << logs.take();
        ASSERT_TRUE(runUntil([&] { return box("barValueNumBox")->intValue() >= barNumber; })) << logs.take();
    }
    void stopped()
    {
        ASSERT_TRUE(runUntil([&] { return clock->isRunning() == 0; })) << logs.take();
        // Whatever the stop and the rewind send back (the clock's values, the session's notices)
        // comes in meanwhile.
        const uint64_t from = engine->getRenderContext()->getCycleCount();
        ASSERT_TRUE(runUntil([&] { return engine->getRenderContext()->getCycleCount() > from + 40; }));
        settle(20);
    }
    QAction* fileItem(const char* item) const
    {
        auto* file = session->menuBar()->findChild<QMenu*>(QStringLiteral("fileMenu"));
        if (!file) return nullptr;
        Q_EMIT file->aboutToShow();
        return file->findChild<QAction*>(QString::fromLatin1(item));
    }
    QString shotName(const char* state) const
    {
        // The grab's own ratio in the name: a run at another scale keeps its own shots.
        return QStringLiteral("TransportOnJack/") + QString::fromLatin1(state) + QStringLiteral("-x") +
               QString::number(session->window()->grab().devicePixelRatio());
    }
    int differingPixels(const QImage& a, const QImage& b, QWidget* widget) const
    {
        const qreal ratio = a.devicePixelRatio();
        const QRect logical(widget->mapTo(session->window(), QPoint(0, 0)), widget->size());
        const QRect r(QPoint(int(logical.left() * ratio), int(logical.top() * ratio)), logical.size() * ratio);
        int count = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (a.rect().contains(x, y) && b.rect().contains(x, y) && a.pixel(x, y) != b.pixel(x, y)) ++count;
        return count;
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
    ZCTransportCtlr* bar = nullptr;
    ostrel_model::AppEngine* engine = nullptr;
    ostrel_module::GrooveClock* clock = nullptr;
};

TEST_F(TransportOnJackTest, DISABLED_PlayAndStopLeaveTheProjectUneditedAndCloseAsksNothing)
{
    const QImage before = saveShot(session->window(), shotName("before"));
    // The switch, clicked: Play, two bars with the bar and the meters running, Stop.
    clickSegment(1);
    runUntilBar(2);
    if (HasFatalFailure()) return;
    settle(2);
    const QImage running = saveShot(session->window(), shotName("running"));
    EXPECT_GT(differingPixels(before, running, runSwitch()), 20) << "the switch does not show play";
    clickSegment(0);
    stopped();
    if (HasFatalFailure()) return;
    // The Space key, as a player starts and stops with it.
    pressSpace();
    runUntilBar(2);
    if (HasFatalFailure()) return;
    pressSpace();
    stopped();
    if (HasFatalFailure()) return;

    const QImage after = saveShot(session->window(), shotName("stopped"));
    EXPECT_EQ(runSwitch()->intValue(), 0);
    EXPECT_EQ(differingPixels(before, after, runSwitch()), 0) << "the switch does not show stop again";
    // Reset on Stop (the default): the bar is back at 1:1.
    EXPECT_EQ(box("barValueNumBox")->intValue(), 1);
    EXPECT_EQ(box("beatValueNumBox")->intValue(), 1);
    EXPECT_FALSE(session->edited()) << "playing marked the project edited";
    EXPECT_FALSE(session->window()->isWindowModified());
    EXPECT_EQ(engine->getFirstSession()->isChanged(), 0u) << "the model's project was marked changed";

    // File > Close: no question, the project closes.
    DialogScript script(QStringLiteral("cancelButton"));
    QAction* close = fileItem("closeItem");
    ASSERT_NE(close, nullptr);
    close->trigger();
    EXPECT_EQ(script.count(), 0) << "Close asked: " << (script.count() ? script.seen()[0].text.toStdString() : "");
    EXPECT_TRUE(runUntil([&] { return ctlr->projects()->currentSessionCtlr() == nullptr; })) << logs.take();
}

// The bar's own settings are the project's: a tempo typed in marks it edited, and Close asks.
TEST_F(TransportOnJackTest, DISABLED_ATempoTypedIntoTheBarMarksTheProjectEditedAndCloseAsks)
{
    ostrel_views::ZVNumberBox* tempo = box("bpmNumBox");
    QTest::keyClicks(tempo, QStringLiteral("96"));
    QTest::keyClick(tempo, Qt::Key_Return);
    ASSERT_TRUE(runUntil([&] { return clock->getFloatParam(ostrel_module::GrooveClock::kTempo) == 96.0f; }))
        << logs.take();
    EXPECT_TRUE(session->edited());
    EXPECT_TRUE(session->window()->isWindowModified());
    ASSERT_TRUE(runUntil([&] { return engine->getFirstSession()->isChanged() == 1u; })) << logs.take();
    saveShot(session->window(), shotName("tempo-edited"));

    DialogScript script(QStringLiteral("cancelButton"));
    QAction* close = fileItem("closeItem");
    ASSERT_NE(close, nullptr);
    close->trigger();
    ASSERT_EQ(script.count(), 1);
    EXPECT_TRUE(script.seen()[0].text.startsWith(QStringLiteral("Save Changes to"))) << script.seen()[0].text.toStdString();
    settle(5);
    EXPECT_EQ(ctlr->projects()->currentSessionCtlr(), session) << "Cancel closed the project";
    EXPECT_TRUE(session->edited());
}

} // namespace
} // namespace ostrel_transport_on_jack_test
