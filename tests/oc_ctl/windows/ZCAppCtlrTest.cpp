// The application controller's start-up, pump, routing and shut-down, in process on the
// offscreen platform: the real dispatcher and engine on the null device, a home folder of the
// test's own.
#include "oc_ctl/support/ControllerFixture.h"
#include "oc_ctl/support/RunQtUntil.h"
#include "oc_ctl/windows/DialogScript.h"
#include "views/support/ViewTestSupport.h"

#include "base/BaseFixture.h"
#include "base/Domain.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "engine/Bootstrap.h"
#include "engine/audio/AppEngine.h"
#include "event/ModelEditCommand.h"
#include "event/PropertyChangedMessage.h"
#include "model/viewspec/PointerRef.h"
#include "module/Placeholder.h"
#include "oc_ctl/windows/ZCAppCtlr.h"
#include "oc_ctl/windows/ZCSplashWindow.h"
#include "plat/AudioDeviceLister.h"
#include "plat/Paths.h"
#include "plat/audio/SystemAudioDevices.h"
#include "support/JackServer.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_oc_ctl::ZCAppCtlr;
using ostrel_oc_ctl::ZCAppHooks;
using ostrel_oc_ctl::ZCAppLaunch;
using ostrel_oc_ctl::ZCSplashWindow;

// Answers the message dialog with the button of `role` ("ok" or "cancel") on whichever of its two
// panels (short or long text) it came up.
void answerWith(DialogScript& script, const QString& role)
{
    // The lambda copies role because the script runs it after this function has returned. For "ok"
    // the short panel's button is "okButton", while the long panel's is built as "bigMsg" + "O" +
    // "k" + "Button", so "bigMsgOkButton".
    script.whileOpen = [role](QDialog* dialog) {
        const bool big = dialog->objectName() == QLatin1String("bigMessagePanel");
        DialogScript::press(dialog, big ? "bigMsg" + role.left(1).toUpper() + role.mid(1) + "Button" : role + "Button");
    };
}

// Every status text the splash window painted, in order (a paint shows what the user sees).
class SplashPaints : public QObject {
public:
    // The filter sits on the application object because the splash does not exist yet when a test
    // creates this recorder. Declare it before launch(), or the early texts go by unseen.
    SplashPaints() { qApp->installEventFilter(this); }
    ~SplashPaints() override { qApp->removeEventFilter(this); }
    std::vector<QString> texts;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        // The object name is checked first, and the static_cast below relies on it: only the
        // splash window may carry the name "splashWindow".
        if (event->type() == QEvent::Paint && object->objectName() == QLatin1String("splashWindow")) {
            const QString text = static_cast<ZCSplashWindow*>(object)->status();
            // A repaint with an unchanged text adds nothing, so the list grows only when the text
            // differs from the last one recorded. A text that returns later is recorded again.
            if (texts.empty() || texts.back() != text) texts.push_back(text);
        }
        // Returning false lets the event go on to its receiver, so the splash still paints itself.
        return false;
    }
};

// Fixture for the tests that need a running controller. SetUp prepares the environment, the
// preferences and the recording hooks but starts nothing; each test calls launch() itself, after
// any change to preferences, hooks, modifier source or dialog script that has to be in force
// during start-up.
class AppCtlrTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The JACK client library takes its default server name from this variable. A name holding
        // the process id matches no running server, so a test cannot join one on the developer's
        // machine.
        const std::string none = "ostrel-none-" + std::to_string(getpid());
        setenv("JACK_DEFAULT_SERVER", none.c_str(), 1);
        // install() hands back the lister it replaces; TearDown needs that pointer to put it back.
        previousLister = ostrel_plat::AudioDeviceLister::install(&devices);
        // These are the defaults for each test: start-up action 1 is a new session, which the
        // hooks below record as "new". A test wanting other values writes the file again before
        // launch().
        writePrefs("{\"StartupAction\": 1, \"CheckNewsFeed\": \"NO\", \"LogLevel\": 1, \"EnableLogFile\": 0}");
        // The hooks only note what was asked for, so a test can compare the requests in order
        // without a session or welcome window being opened.
        hooks.createNewSession = [this] { actions.push_back("new"); };
        hooks.openSession = [this](const QString& path) { actions.push_back("open " + path.toStdString()); };
        hooks.showWelcomeCtlr = [this] { actions.push_back("welcome"); };
    }
    void TearDown() override
    {
        // The application goes first, while the device lister it was started with is still
        // installed.
        app.reset();
        // The modifier source is static and would outlive the test, so a held Shift or Alt would
        // carry over into the next one.
        ZCAppCtlr::setModifierSource(nullptr);
        ostrel_plat::AudioDeviceLister::install(previousLister);
        unsetenv("JACK_DEFAULT_SERVER");
    }
    static void writePrefs(const std::string& json)
    {
        const std::string folder = ostrel_plat::Paths::configFolder();
        ostrel_plat::Paths::ensureFolder(folder);
        ostrel_test::writeFile(folder + "/com.ostrel.Cadmora4.json", json);
    }
    void launch(bool onJack = false)
    {
        ostrel_model::BootstrapHooks boot;
        // Device 0 is used for the JACK run; other runs get the null device and, through skipMidi
        // below, no MIDI.
        ostrel_model::AppEngine::fillBootstrapHooks(boot, onJack ? 0 : ostrel_model::AppEngine::kNullDeviceId);
        ostrel_model::BootstrapOptions options;
        options.skipMidi = !onJack;
        // Start-up runs to its end inside this call, including the plug-in scan hook. What is left
        // for the event loop is the pump's work, such as the start-up action and the answers to
        // the first requests.
        app = ZCAppCtlr::awakeFromNib(std::move(boot), options, hooks);
        ASSERT_NE(app, nullptr) << logs.take();
        // A borrowed pointer: the controller belongs to app and must not be used after
        // app.reset().
        ctlr = app->controller();
    }
    // The event loop's turns until `done` (the pump runs on its timer).
    bool runUntil(const std::function<bool()>& done, int timeoutMs = 20000) { return runQtUntil(done, timeoutMs); }

    // Members are destroyed in reverse order, so the home folder and the log capture, declared
    // first, outlast everything below them.
    ostrel_test::ScopedHome home;
    ostrel_test::LogCapture logs;
    ostrel_plat::SystemAudioDevices devices;
    ostrel_plat::AudioDeviceLister* previousLister = nullptr;
    ZCAppHooks hooks;
    std::vector<std::string> actions;
    std::unique_ptr<ZCAppLaunch> app;
    ZCAppCtlr* ctlr = nullptr;
};

TEST_F(AppCtlrTest, TheSplashShowsEachStepAndTheFirstRequestsAreAnswered)
{
    SplashPaints paints;
    QImage shot;
    bool visibleDuringScan = false;
    // Set before launch(), because the scan happens inside it. The locals captured by reference
    // are still alive then, and they are checked once launch() has returned.
    hooks.beforeAuScan = [&](ostrel_model::Dispatcher&) {
        // The plug-in scan is the slow step: the splash is up and says so while it runs.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* splash = dynamic_cast<ZCSplashWindow*>(widget)) {
                visibleDuringScan = splash->isVisible();
                // The picture has to be taken here, since the splash is already hidden when
                // launch() returns.
                shot = ostrel_views_test::saveShot(splash, QStringLiteral("Startup/splash"));
            }
    };
    launch();
    EXPECT_TRUE(visibleDuringScan);
    ASSERT_FALSE(shot.isNull());
    // The status band's colour at its right end, the text's pixels at its left.
    const QRect band = ZCSplashWindow::statusRect();
    // The probe is 3 pixels in from the right end, clear of the text, and so gives the plain band
    // colour.
    EXPECT_TRUE(ostrel_views_test::sameColor(ostrel_views_test::probe(shot, band.right() - 3, band.center().y()),
                                             QColor(44, 54, 72)));
    // Counts the pixels that differ from the band colour by more than the tolerance of 20. The 8
    // pixels left out at top and bottom keep the band's edges from being counted as text.
    int textPixels = 0;
    for (int x = 16; x < 200; ++x)
        for (int y = band.top() + 8; y < band.bottom() - 8; ++y)
            if (!ostrel_views_test::sameColor(ostrel_views_test::probe(shot, x, y), QColor(44, 54, 72), 20))
                ++textPixels;
    EXPECT_GT(textPixels, 40) << "the status line \"Reading Audio Units...\" is drawn";

    const std::vector<QString> expected{"Bootstrapping...",        "Reading Preferences...",    "Reading Modules...",
                                        "Reading Audio Units...",  "Starting Render Engine...", "Initializing UI...",
                                        "Checking Installation...", "..."};
    // Matches the expected texts as an ordered subsequence: at moves on only when the next one is
    // found, so other texts in between do no harm. Painting the first text, an unknown one and
    // then the second takes at through 1, 1, 2; all 8 must be found.
    size_t at = 0;
    for (const QString& text : paints.texts)
        if (at < expected.size() && text == expected[at]) ++at;
    EXPECT_EQ(at, expected.size()) << "painted: " << paints.texts.size();
    EXPECT_FALSE(ctlr->splashWindow()->isVisible());
    // launch() has not turned the loop yet, so the start-up action is still to come and the state
    // is not idle.
    EXPECT_EQ(ctlr->appState(), ZCAppCtlr::kStateStarting);
    EXPECT_TRUE(ctlr->appRunning());

    // The first turn of the loop runs the start-up action (1: a new session).
    ASSERT_TRUE(runUntil([&] { return ctlr->appState() == ZCAppCtlr::kStateIdle; }));
    EXPECT_EQ(actions, std::vector<std::string>{"new"});
    // These answers arrive as messages through the pump, in no order the test relies on, so it
    // waits until all of them are there together.
    ASSERT_TRUE(runUntil([&] {
        return ctlr->dispatcherVersion() == ZCAppCtlr::kCadmoVersion && ctlr->keptAnswer(6010) &&
               ctlr->keptAnswer(6011) && ctlr->protoTreeList();
    })) << logs.take();
}

// The same start and quit against a JACK server of the test's own, MIDI included. Run by its own
// CTest entry (oc_ctl.AppCtlrOnJack, label "jack"), not in the offscreen suite.
TEST_F(AppCtlrTest, DISABLED_OnJackStartsAnswersAndQuits)
{
    // The DISABLED_ prefix makes googletest skip this test unless it is told to run disabled tests
    // too. The server has to be up before launch() opens the device.
    ostrel_test::JackServer server;
    std::string why;
    if (!server.start(&why, {"-C", "2", "-P", "2"}))
        OSTREL_JACK_UNAVAILABLE(why);
    SplashPaints paints;
    launch(true);
    EXPECT_FALSE(ctlr->splashWindow()->isVisible());
    EXPECT_NE(std::find(paints.texts.begin(), paints.texts.end(), QStringLiteral("Starting Render Engine...")),
              paints.texts.end());
    ASSERT_TRUE(runUntil([&] {
        return ctlr->appState() == ZCAppCtlr::kStateIdle && ctlr->dispatcherVersion() == ZCAppCtlr::kCadmoVersion &&
               ctlr->midiInputEndpointList() && ctlr->keptAnswer(6011);
    })) << logs.take();
    // The first request is refused and begins the shut-down; the loop must then run for the
    // engine's answer to come in.
    EXPECT_FALSE(ctlr->applicationShouldTerminate());
    ASSERT_TRUE(runUntil([&] { return ctlr->shutdownAllDone(); })) << logs.take();
    EXPECT_EQ(logs.take().find("no answer to the shut-down request"), std::string::npos);
    // The server is a local and is destroyed before TearDown runs, so the application is ended
    // here, while the server object still exists.
    app.reset();
}

TEST(AppCtlrTables, TheBlinkTogglesEveryThirteenTicks)
{
    // Both variables are state that nextBlink() updates through its parameters, so they must be
    // carried from call to call.
    int32_t counter = 0, last = 0;
    for (int tick = 1; tick <= 39; ++tick) {
        const int32_t blink = ZCAppCtlr::nextBlink(counter, last);
        // The result is the new blink value on a toggle and -1 on the ticks between: 1 at tick 13,
        // 0 at 26, 1 again at 39.
        const int32_t expected = tick == 13 ? 1 : tick == 26 ? 0 : tick == 39 ? 1 : -1;
        EXPECT_EQ(blink, expected) << "tick " << tick;
    }
}

TEST(AppCtlrTables, TheLogLevelComesFromThePreferenceOrShift)
{
    struct Case {
        int32_t userLevel;
        bool shift;
        uint32_t level;
    };
    // Preference 1 gives level 3 and 0 gives 8; 2 and the out-of-range values 5 and -1 give 2.
    // Shift gives 2 even where the preference alone would give 3 or 8.
    for (const Case& c : {Case{1, false, 3}, Case{0, false, 8}, Case{2, false, 2}, Case{5, false, 2},
                          Case{-1, false, 2}, Case{1, true, 2}, Case{0, true, 2}})
        EXPECT_EQ(ZCAppCtlr::internalLogLevel(c.userLevel, c.shift), c.level) << c.userLevel << " " << c.shift;
}

TEST_F(AppCtlrTest, ShiftHeldAtStartStoresDebugLogging)
{
    // Must come before launch(), which reads the modifiers and stores the preference. SetUp wrote
    // level 1, so the 2 found below can only come from Shift.
    ZCAppCtlr::setModifierSource([] { return Qt::KeyboardModifiers(Qt::ShiftModifier); });
    DialogScript script;
    // The answer is in place before launch() so that the question cannot open without anyone to
    // close it.
    answerWith(script, QStringLiteral("ok"));
    launch();
    // The fallback 1 differs from the expected 2, so a key that was never stored fails the check
    // instead of passing through the default.
    EXPECT_EQ(ZCAppCtlr::getIntegerPref(QStringLiteral("LogLevel"), 1), 2);
    EXPECT_EQ(ctlr->interfaceDomain()->getLogLevel(), 2u);
    ASSERT_TRUE(runUntil([&] { return ctlr->appState() == ZCAppCtlr::kStateIdle; }));
    // The debug question came, and OK keeps the setting.
    ASSERT_EQ(script.count(), 1);
    EXPECT_EQ(script.seen()[0].title, "Debug Mode");
    EXPECT_EQ(ZCAppCtlr::getIntegerPref(QStringLiteral("LogLevel"), 1), 2);
}

TEST_F(AppCtlrTest, DebugOffAnswersTheQuestionForTheNextStart)
{
    // Level 2 in the preferences brings up the debug question without Shift, and action 0 leads to
    // the welcome window.
    writePrefs("{\"StartupAction\": 0, \"LogLevel\": 2, \"EnableLogFile\": 0}");
    DialogScript script;
    answerWith(script, QStringLiteral("cancel"));
    launch();
    ASSERT_TRUE(runUntil([&] { return ctlr->appState() == ZCAppCtlr::kStateIdle; }));
    ASSERT_EQ(script.count(), 1);
    EXPECT_TRUE(script.seen()[0].text.startsWith("You have started Cadmora in Debug Mode."));
    // The text may come up on the short or the long panel, and the cancel button has a different
    // name on each.
    EXPECT_TRUE(showsButton(script.seen()[0], QStringLiteral("cancelButton")) ||
                showsButton(script.seen()[0], QStringLiteral("bigMsgCancelButton")));
    // Cancel stores 1, so the next start is no longer in debug mode. The fallback 0 again makes a
    // missing key fail.
    EXPECT_EQ(ZCAppCtlr::getIntegerPref(QStringLiteral("LogLevel"), 0), 1);
    EXPECT_EQ(actions, std::vector<std::string>{"welcome"}) << "no project opens: the welcome window shows";
}

TEST_F(AppCtlrTest, TheStartupActionFollowsThePreferenceKeysAndCrashReports)
{
    launch();
    // The real start-up action must be over first; otherwise its "new" could land in the list of
    // one of the cases below.
    ASSERT_TRUE(runUntil([&] { return ctlr->appState() == ZCAppCtlr::kStateIdle; }));
    QTemporaryDir projects;
    const QString file = projects.filePath(QStringLiteral("Song.zmp"));
    ostrel_test::writeFile(file.toStdString(), "x");
    const QString missing = projects.filePath(QStringLiteral("Gone.zmp"));
    struct Case {
        int32_t action;
        QString lastFile;
        Qt::KeyboardModifiers held;
        bool crashes;
        std::vector<std::string> expected;
    };
    // Action 2 opens the last file only if it is an existing file: a missing path or a folder
    // falls back to the welcome window. So do the values 3 and 7. Alt held overrides action 1, and
    // crash reports override action 2 even though its file exists.
    const std::vector<Case> cases{
        {0, file, {}, false, {"welcome"}},
        {1, file, {}, false, {"new"}},
        {2, file, {}, false, {"open " + file.toStdString()}},
        {2, missing, {}, false, {"welcome"}},
        {2, projects.path(), {}, false, {"welcome"}},
        {3, file, {}, false, {"welcome"}},
        {7, file, {}, false, {"welcome"}},
        {1, file, Qt::AltModifier, false, {"welcome"}},
        {2, file, {}, true, {"welcome"}},
    };
    for (const Case& c : cases) {
        actions.clear();
        ZCAppCtlr::setIntegerPref(c.action, QStringLiteral("StartupAction"));
        ZCAppCtlr::setStringPref(c.lastFile, QStringLiteral("LastFilePath"));
        // The held keys are copied into the lambda because the last source stays installed until
        // TearDown, when the cases are gone.
        ZCAppCtlr::setModifierSource([held = c.held] { return held; });
        // The action runs within the call, so the list can be compared at once without turning the
        // loop.
        ctlr->runStartupAction(c.crashes);
        EXPECT_EQ(actions, c.expected) << "action " << c.action << " " << c.lastFile.toStdString();
    }
}

// Messages of the application's own entity and of a window's pointer entity, and what happens
// to a message whose window is gone.
TEST_F(AppCtlrTest, MessagesReachTheirControllerAndAGoneOneIsLoggedAndStillPublished)
{
    launch();
    ostrel_base::Domain* ui = ctlr->interfaceDomain();
    ostrel_base::MemoryManager* mm = ctlr->memoryManagerPtr();
    const ostrel_base::EntityId dispatcher{1, 0, 1, 1};
    // Two receivers: the window is addressed directly, while the subscriber hears of property 6014
    // only through its subscription to the dispatcher. That tells delivery apart from publishing.
    auto window = std::make_unique<RecordingCtlr>(ctlr);
    window->setParent(ctlr);
    ctlr->setupController(window.get(), -1);
    auto subscriber = std::make_unique<RecordingCtlr>(ctlr);
    subscriber->setParent(ctlr);
    ctlr->setupController(subscriber.get(), -1);
    subscriber->subscribeToPropertyChange(6014, ctlr->dispatcherEid());
    // The condition is never true, so the loop turns for the full 300 ms and the subscription has
    // time to take effect before the first post.
    runUntil([] { return false; }, 300);

    // The id is taken while the window lives, because the second post addresses it after the
    // window is destroyed.
    const ostrel_base::EntityId windowEid = window->pointerRef()->getEntityId();
    auto post = [&] {
        // The interface domain is made current before the message is created and posted from the
        // test.
        ostrel_base::Domain::setCurrentDomain(ui);
        ui->postEvent(ostrel_event::PropertyChangedMessage::create(mm, dispatcher, windowEid, 6014, nullptr,
                                                                   ostrel_base::String::create(mm, "tree")));
    };
    post();
    ASSERT_TRUE(runUntil([&] { return !window->types.empty(); })) << logs.take();
    EXPECT_EQ(window->types.back(), 3001u);
    ASSERT_TRUE(runUntil([&] { return !subscriber->types.empty(); })) << logs.take();

    window.reset();
    // Both the recorded types and the log are emptied, so what is checked next comes from the
    // second post alone.
    subscriber->types.clear();
    logs.take();
    post();
    ASSERT_TRUE(runUntil([&] { return !subscriber->types.empty(); })) << logs.take();
    // The answer for the gone window is dropped without an error: its asker went away.
    const std::string after = logs.take();
    EXPECT_EQ(after.find("ERR  ERR: MainCtlr, no entity for message"), std::string::npos) << after;
    EXPECT_EQ(after.find("ERR  MainCtlr, no entity for message"), std::string::npos) << after;
}

TEST_F(AppCtlrTest, ACollectTraceComesBackToItsSenderAsTraceCollected)
{
    launch();
    ostrel_base::Domain* ui = ctlr->interfaceDomain();
    auto sender = std::make_unique<RecordingCtlr>(ctlr);
    sender->setParent(ctlr);
    ctlr->setupController(sender.get(), -1);
    ostrel_base::Domain::setCurrentDomain(ui);
    // The recorder is the message's source and the interface domain its addressee, so the 113 that
    // answers this 112 has to go back to the recorder.
    ui->postEvent(ostrel_base::StandardMessage::create(ctlr->memoryManagerPtr(), 112,
                                                       sender->pointerRef()->getEntityId(), ui->getEntityId(),
                                                       nullptr, nullptr));
    ASSERT_TRUE(runUntil([&] { return !sender->types.empty(); })) << logs.take();
    EXPECT_EQ(sender->types.front(), 113u);
}

// A module the model sends for its interface-thread set-up (1019) comes back as 1022 with the
// module and its index and flags; the dispatcher, as the hub, takes it to its addressee.
TEST_F(AppCtlrTest, AnInterfaceSetUpIsAnsweredWithTheModuleAndItsFields)
{
    launch();
    ostrel_base::Domain* ui = ctlr->interfaceDomain();
    ostrel_base::MemoryManager* mm = ctlr->memoryManagerPtr();
    auto stack = std::make_unique<RecordingCtlr>(ctlr);
    stack->setParent(ctlr);
    ctlr->setupController(stack.get(), -1);
    ostrel_event::ModelEditCommand* answer = nullptr;
    stack->onEvent = [&](ostrel_base::Event* event) {
        // Only the first answer is kept. It is retained because the test reads it after the
        // handler has returned; the matching release() follows the checks.
        if (event->getType() == ostrel_event::ModelEditCommand::kInitEntityMRL && !answer) {
            answer = dynamic_cast<ostrel_event::ModelEditCommand*>(event);
            if (answer) answer->retain();
        }
    };
    ostrel_base::Domain::setCurrentDomain(ui);
    ostrel_module::Placeholder* module = ostrel_module::Placeholder::create(mm);
    ASSERT_NE(module, nullptr);
    const ostrel_base::EntityId modelId{1, 3, 7, 11};
    // The request carries the same fields as its answer, so it is built as a 1022 and then given
    // the type of the set-up request.
    auto* setup = ostrel_event::ModelEditCommand::create1022(mm, stack->pointerRef()->getEntityId(),
                                                             ui->getEntityId(), nullptr, modelId, 77);
    setup->setType(ZCAppCtlr::kUiThreadSetup);
    setup->setCreateArg(module);
    // Index, flags, value and model id all differ from one another, so a field that is lost or
    // swapped on the way shows up.
    setup->setIndex(4);
    setup->setFlags(0x21);
    ui->postEvent(setup);
    ASSERT_TRUE(runUntil([&] { return answer != nullptr; })) << logs.take();
    // Compares pointers: the answer must carry the very module that was sent, not a copy.
    EXPECT_EQ(answer->getCreateArg(), module);
    EXPECT_EQ(answer->getModelId(), modelId);
    EXPECT_EQ(answer->getValue(), 77u);
    EXPECT_EQ(answer->getIndex(), 4);
    EXPECT_EQ(answer->getFlags(), 0x21u);
    EXPECT_NE(logs.take().find(".. au-init-hack UI mod:"), std::string::npos);
    answer->release();

    // Without an object: logged, and no answer goes.
    answer = nullptr;
    auto* empty = ostrel_event::ModelEditCommand::create1022(mm, stack->pointerRef()->getEntityId(),
                                                             ui->getEntityId(), nullptr, modelId, 78);
    empty->setType(ZCAppCtlr::kUiThreadSetup);
    ui->postEvent(empty);
    // An answer that must not come cannot be waited for, so the loop runs a fixed 500 ms; the
    // handler set above would fill answer if one arrived.
    runUntil([] { return false; }, 500);
    EXPECT_EQ(answer, nullptr);
    EXPECT_NE(logs.take().find("interface set-up without an object"), std::string::npos);
}

TEST_F(AppCtlrTest, BadMessagesAreIgnored)
{
    launch();
    ostrel_base::Domain* ui = ctlr->interfaceDomain();
    ostrel_base::MemoryManager* mm = ctlr->memoryManagerPtr();
    // The dispatcher's real version must be in first. Only then does the check after the bad
    // message show that it was not overwritten.
    ASSERT_TRUE(runUntil([&] { return ctlr->dispatcherVersion() == ZCAppCtlr::kCadmoVersion; }));
    ostrel_base::Domain::setCurrentDomain(ui);
    const ostrel_base::EntityId dispatcher{1, 0, 1, 1};
    // A version without a number, endpoints that are no list, tree answers without a value.
    ui->postEvent(ostrel_base::StandardMessage::create(mm, 110, dispatcher, ui->getEntityId(), nullptr,
                                                       ostrel_base::String::create(mm, "40001")));
    ui->postEvent(ostrel_event::PropertyChangedMessage::create(mm, dispatcher, ui->getEntityId(), 6012, nullptr,
                                                               ostrel_base::String::create(mm, "no list")));
    for (uint32_t property : {6015u, 6016u})
        ui->postEvent(
            ostrel_event::PropertyChangedMessage::create(mm, dispatcher, ui->getEntityId(), property, nullptr, nullptr));
    runUntil([] { return false; }, 300);
    EXPECT_EQ(ctlr->dispatcherVersion(), ZCAppCtlr::kCadmoVersion);
    // The trees stay as the dispatcher's answer made them (no maker node without a value).
    ASSERT_NE(ctlr->protoTreeList(), nullptr);
    // The list may be absent, since this launch skips MIDI. If there is one it must be a list, not
    // the string posted above.
    if (ctlr->midiInputEndpointList()) {
        EXPECT_EQ(ctlr->midiInputEndpointList()->getTypeCode(), ostrel_base::fourCC("arrl"));
    }
}

TEST_F(AppCtlrTest, QuittingWaitsForTheEnginesAnswerThenEndsEverything)
{
    launch();
    ASSERT_TRUE(runUntil([&] { return ctlr->appState() == ZCAppCtlr::kStateIdle; }));
    EXPECT_FALSE(ctlr->applicationShouldTerminate()) << "the first request is refused";
    EXPECT_TRUE(ctlr->shuttingDown());
    EXPECT_FALSE(ctlr->shutdownAllDone());
    // The request above only began the shut-down; the pump has to turn for the engine's answer to
    // be handled.
    ASSERT_TRUE(runUntil([&] { return ctlr->shutdownAllDone(); })) << logs.take();
    const std::string out = logs.take();
    EXPECT_NE(out.find("ZCMainCtlr, handle kShutdownDone"), std::string::npos) << out;
    EXPECT_EQ(out.find("no answer to the shut-down request"), std::string::npos) << out;
    EXPECT_LT(out.find(">>>ZMainController: shutdown ALL"), out.find(">>>ZMainController: shutdown ALL: DONE"));
    EXPECT_FALSE(ctlr->appRunning());
    EXPECT_TRUE(ctlr->applicationShouldTerminate()) << "granted once the engine answered";
}

TEST_F(AppCtlrTest, AnEngineThatNeverAnswersDoesNotHoldTheQuitForever)
{
    launch();
    ASSERT_TRUE(runUntil([&] { return ctlr->appState() == ZCAppCtlr::kStateIdle; }));
    // The dispatcher's thread ends first: nobody is left to answer 8502.
    app->bootstrap()->stopThreads();
    const auto started = std::chrono::steady_clock::now();
    // Calls the handler's work directly; no signal is raised in the test process.
    ctlr->stopForSignal(SIGTERM);
    ASSERT_TRUE(runUntil([&] { return ctlr->shutdownAllDone(); }, 30000));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // After a signal the wait is short: the whole quit has 5 s, the clean-up comes after it.
    // (Qt's coarse timers may fire up to 5 % early.)
    EXPECT_GE(seconds, ZCAppCtlr::kSignalShutdownWaitMs / 1000.0 * 0.95 - 0.01);
    const std::string out = logs.take();
    EXPECT_NE(out.find("ZCAppCtlr: SIGTERM received, shutting down"), std::string::npos) << out;
    // The number is built from the constant, so the expected text follows when the wait is
    // changed.
    EXPECT_NE(out.find("no answer to the shut-down request (8503) within " +
                       std::to_string(ZCAppCtlr::kSignalShutdownWaitMs) + " ms"),
              std::string::npos)
        << out;
}

} // namespace
} // namespace ostrel_oc_ctl_test
