// Projects in process on the offscreen platform: the real dispatcher and engine on the null
// device, the project commands, the session window, the welcome window and a home folder of the
// test's own. File and message dialogs are answered by scripts.
#include "oc_ctl/support/ControllerFixture.h"
#include "oc_ctl/windows/DialogScript.h"
#include "views/support/ViewTestSupport.h"

#include "base/BaseFixture.h"
#include "base/Domain.h"
#include "base/Integer.h"
#include "base/StandardEvents.h"
#include "engine/Bootstrap.h"
#include "engine/audio/AppEngine.h"
#include "event/PropertyChangedMessage.h"
#include "oc_ctl/windows/ZCAppCtlr.h"
#include "oc_ctl/windows/ZCProjectCommands.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "views/lists/ZVTabsButton.h"
#include "oc_ctl/windows/ZCWelcomeCtlr.h"
#include "oc_ctl/windows/dialogs/ZCFileDialogs.h"
#include "plat/AudioDeviceLister.h"
#include "plat/Paths.h"
#include "plat/UserDefaults.h"
#include "plat/audio/SystemAudioDevices.h"
#include "support/JackServer.h"
#include "support/TestEnv.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <zip.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <ctime>
#include <utime.h>
#include <vector>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_oc_ctl::ZCAppCtlr;
using ostrel_oc_ctl::ZCAppLaunch;
using ostrel_oc_ctl::ZCFileDialogRequest;
using ostrel_oc_ctl::ZCFileDialogs;
using ostrel_oc_ctl::ZCProjectCommands;
using ostrel_oc_ctl::ZCSessionCtlr;
using ostrel_oc_ctl::ZCSessionRack;
using ostrel_views_test::saveShot;

// The stack tabs' titles in rack order.
QStringList stackNames(ZCSessionCtlr* s)
{
    QStringList names;
    const ostrel_views::ZVTabsButton* tabs = s->rackCtlr()->stackTabs();
    for (int32_t i = 0; i < tabs->numTabs(); ++i) names.append(tabs->getTabItem(i)->title());
    return names;
}

// A rack and transport that record what the window's keys asked of them.
class RecordingRack : public ZCSessionRack {
public:
    explicit RecordingRack(std::vector<std::string>& calls, bool running = false) : calls_(calls), running_(running) {}
    bool running() const override { return running_; }
    void toggleTransport() override { calls_.push_back("toggle"); }
    void resetTransport() override { calls_.push_back("reset"); }

private:
    std::vector<std::string>& calls_;
    bool running_;
};

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string none = "ostrel-none-" + std::to_string(getpid());
        setenv("JACK_DEFAULT_SERVER", none.c_str(), 1);
        previousLister = ostrel_plat::AudioDeviceLister::install(&devices);
        writePrefs("{\"StartupAction\": 1, \"CheckNewsFeed\": \"NO\", \"LogLevel\": 1, \"EnableLogFile\": 0}");
        previousDialogs = ZCFileDialogs::install([this](const ZCFileDialogRequest& request) -> std::optional<QString> {
            fileRequests.push_back(request);
            if (nextPaths.empty()) return std::nullopt;
            std::optional<QString> path = nextPaths.front();
            nextPaths.erase(nextPaths.begin());
            return path;
        });
    }
    void TearDown() override
    {
        app.reset();
        ZCFileDialogs::install(std::move(previousDialogs));
        ostrel_plat::AudioDeviceLister::install(previousLister);
        unsetenv("JACK_DEFAULT_SERVER");
    }
    static void writePrefs(const std::string& json)
    {
        const std::string folder = ostrel_plat::Paths::configFolder();
        ostrel_plat::Paths::ensureFolder(folder);
        ostrel_test::writeFile(folder + "/com.ostrel.Cadmora4.json", json);
    }
    void launch()
    {
        ostrel_model::BootstrapHooks boot;
        ostrel_model::AppEngine::fillBootstrapHooks(boot, ostrel_model::AppEngine::kNullDeviceId);
        ostrel_model::BootstrapOptions options;
        options.skipMidi = true;
        app = ZCAppCtlr::awakeFromNib(std::move(boot), options, {});
        ASSERT_NE(app, nullptr) << logs.take();
        ctlr = app->controller();
        projects = ctlr->projects();
        ASSERT_NE(projects, nullptr);
    }
    bool runUntil(const std::function<bool()>& done, int timeoutMs = 30000)
    {
        return ostrel_test::waitUntil(
            [&] {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                return done();
            },
            timeoutMs);
    }
    // Turns of the event loop for a while (for things that must not happen).
    void settle(int turns = 20)
    {
        for (int i = 0; i < turns; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // A project window whose stacks have all arrived and whose cover is gone.
    bool sessionReady(ZCSessionCtlr* previous = nullptr)
    {
        return runUntil([&] {
            ZCSessionCtlr* s = projects->currentSessionCtlr();
            return s && s != previous && s->window()->isVisible() && !s->modestyCover() &&
                   s->rackCtlr()->numGroups() > 0 && ctlr->appState() == ZCAppCtlr::kStateIdle;
        });
    }
    ZCSessionCtlr* session() const { return projects->currentSessionCtlr(); }
    QString projectPath(const char* name) const { return folder.filePath(QString::fromLatin1(name)); }
    // Save As to `path`, waiting for the file the engine writes.
    void saveAs(const QString& path)
    {
        const QString file = path.endsWith(".zmp") ? path : path + ".zmp";
        QFile::remove(file);
        nextPaths.push_back(path);
        projects->saveDocumentAs();
        ASSERT_TRUE(runUntil([&] { return QFileInfo(file).size() > 0; })) << logs.take();
    }
    void press(QWidget* window, int key, const QString& text, bool autoRepeat = false)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text, autoRepeat);
        QApplication::sendEvent(window, &event);
    }

    ostrel_test::ScopedHome home;
    ostrel_test::LogCapture logs;
    ostrel_plat::SystemAudioDevices devices;
    ostrel_plat::AudioDeviceLister* previousLister = nullptr;
    ZCFileDialogs::Provider previousDialogs;
    std::vector<ZCFileDialogRequest> fileRequests;
    std::vector<std::optional<QString>> nextPaths;
    QTemporaryDir folder;
    std::unique_ptr<ZCAppLaunch> app;
    ZCAppCtlr* ctlr = nullptr;
    ZCProjectCommands* projects = nullptr;
};

QColor sessionPixelAt(const QImage& image, QPoint point) { return image.pixelColor(point); }

TEST_F(SessionTest, NewShowsTheWindowWithItsStacksAfterTheLoadingCover)
{
    launch();
    // The cover as it shows before the engine has added the session: a window of its own here,
    // since the real one may be gone within the tick that shows the window.
    {
        ZCSessionCtlr loading(ctlr, projects);
        loading.window()->resize(800, 500);
        loading.window()->show();
        settle(3);
        ASSERT_NE(loading.modestyCover(), nullptr);
        EXPECT_EQ(loading.modestyProgress()->maximum(), 0) << "the bar is indeterminate";
        const QImage shot = saveShot(loading.window(), "Session/loading");
        const QPoint inCover = loading.modestyCover()->geometry().topLeft() + QPoint(5, 5);
        EXPECT_EQ(sessionPixelAt(shot, inCover), QColor(58, 60, 66));
    }
    ASSERT_TRUE(sessionReady()) << logs.take();
    ZCSessionCtlr* s = session();
    EXPECT_EQ(s->window()->objectName(), "sessionWindow");
    EXPECT_EQ(s->window()->windowTitle(), "Cadmora : Untitled Project[*]");
    EXPECT_FALSE(s->window()->isWindowModified());
    EXPECT_NE(s->sessionEid(), ostrel_base::EntityId{});
    EXPECT_NE(ctlr->objectForRefNum(s->refNum()), nullptr);
    for (const QString& name : stackNames(s)) EXPECT_FALSE(name.isEmpty());
    settle(3);
    saveShot(s->window(), "Session/ready");
    EXPECT_FALSE(ctlr->holdMessages());
}

TEST_F(SessionTest, TheEngineMarksTheProjectEditedAndSaveAsClearsItAndNamesIt)
{
    launch();
    ASSERT_TRUE(sessionReady()) << logs.take();
    ZCSessionCtlr* s = session();
    // The session's notification that it became changed, as the engine publishes it to the
    // window's entity.
    ostrel_base::MemoryManager* mm = ctlr->memoryManagerPtr();
    auto* changed = ostrel_event::PropertyChangedMessage::create(mm, s->sessionEid(), s->selfEid(),
                                                                ZCSessionCtlr::kPropSessionChanged, nullptr,
                                                                ostrel_base::Integer::create(mm, 1));
    ctlr->handleEvent(changed);
    EXPECT_TRUE(s->edited());
    EXPECT_TRUE(s->window()->isWindowModified());

    saveAs(projectPath("Song"));
    EXPECT_EQ(fileRequests.back().title, "Save As");
    EXPECT_FALSE(s->edited()) << "cleared when the save starts";
    EXPECT_EQ(s->window()->windowTitle(), "Cadmora : Song[*]");
    EXPECT_EQ(s->sessionPathname(), projectPath("Song.zmp"));
    EXPECT_EQ(ZCAppCtlr::getStringPref("LastFilePath").value_or(""), projectPath("Song.zmp"));
    EXPECT_EQ(ZCAppCtlr::getStringPref("LastProjectSavePath").value_or(""), folder.path());
    EXPECT_EQ(ctlr->getRecentProjectPaths().value_or(QStringList()).value(0), projectPath("Song.zmp"));
    EXPECT_FALSE(projects->copyAudioOnFileSave()) << "no samples: nothing is copied";
    EXPECT_EQ(fileRequests.back().subPanel, nullptr) << "no samples: no sub-panel";
}

TEST_F(SessionTest, CloseEndsTheSessionAndOpenRecentBringsBackItsStacks)
{
    launch();
    ASSERT_TRUE(sessionReady()) << logs.take();
    const QStringList names = stackNames(session());
    saveAs(projectPath("Song"));
    ZCSessionCtlr* s = session();
    const int64_t refNum = s->refNum();
    logs.take();
    projects->performClose();
    EXPECT_EQ(session(), nullptr);
    EXPECT_FALSE(projects->aSessionIsOpen());
    EXPECT_EQ(ctlr->objectForRefNum(refNum), nullptr);
    auto* engine = ostrel_model::AppEngine::cast(app->bootstrap()->getEngine());
    ASSERT_TRUE(runUntil([&] { return engine->getFirstSession() == nullptr; })) << "1516 ended it in the engine";
    ASSERT_NE(projects->existingWelcomeCtlr(), nullptr);
    EXPECT_TRUE(projects->existingWelcomeCtlr()->isVisible()) << "the last project window closed";

    // Open Recent in the File menu lists the saved project and reopens it.
    QMenuBar* bar = projects->existingWelcomeCtlr()->window()->findChild<QMenuBar*>();
    auto* file = bar->findChild<QMenu*>("fileMenu");
    Q_EMIT file->aboutToShow();
    auto* recent = file->findChild<QMenu*>("openRecentMenu");
    ASSERT_EQ(recent->actions().size(), 1);
    recent->actions().front()->trigger();
    ASSERT_TRUE(sessionReady()) << logs.take();
    EXPECT_EQ(stackNames(session()), names);
    EXPECT_EQ(session()->window()->windowTitle(), "Cadmora : Song[*]");
    EXPECT_FALSE(projects->existingWelcomeCtlr()->isVisible());
}

TEST_F(SessionTest, AProjectNamedAtLaunchOpensInPlaceOfTheStartupAction)
{
    launch();
    ASSERT_TRUE(sessionReady()) << logs.take();
    saveAs(projectPath("Named"));
    const QStringList names = stackNames(session());
    projects->performClose();
    ctlr->setLaunchFile(projectPath("Named.zmp"));
    ctlr->runStartupAction(false);
    ASSERT_TRUE(sessionReady()) << logs.take();
    EXPECT_EQ(session()->sessionPathname(), projectPath("Named.zmp"));
    EXPECT_EQ(stackNames(session()), names);
    EXPECT_EQ(session()->window()->windowTitle(), "Cadmora : Named[*]");
}

// The commands that replace the project, against each answer of the close dialog.
TEST_F(SessionTest, ReplacingTheProjectFollowsTheCloseDialog)
{
    launch();
    ASSERT_TRUE(sessionReady()) << logs.take();
    struct Case {
        const char* name;
        bool edit;
        std::vector<QString> answers;   // the close dialog's buttons
        std::optional<QString> savePath; // the save panel's answer, when it shows
        int dialogs;                     // close dialogs seen
        bool replaced;                   // a new project came
        bool saved;
    };
    const std::vector<Case> cases{
        {"unedited", false, {}, std::nullopt, 0, true, false},
        {"cancel", true, {"cancelButton"}, std::nullopt, 1, false, false},
        {"dont save", true, {"noButton"}, std::nullopt, 1, true, false},
        {"save, panel cancelled", true, {"yesButton"}, std::nullopt, 1, false, false},
        {"save", true, {"yesButton"}, projectPath("Kept"), 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZCSessionCtlr* before = session();
        ASSERT_NE(before, nullptr);
        if (c.edit) before->setDocEdited(true);
        DialogScript script;
        if (!c.answers.empty()) script.setAnswers(c.answers);
        nextPaths.clear();
        if (c.savePath) nextPaths.push_back(c.savePath);
        QFile::remove(projectPath("Kept.zmp"));
        projects->newDocument();
        if (c.replaced) {
            ASSERT_TRUE(sessionReady(before)) << logs.take();
        } else {
            settle();
            EXPECT_EQ(session(), before);
            EXPECT_TRUE(before->window()->isVisible());
            EXPECT_TRUE(before->edited());
        }
        EXPECT_EQ(script.count(), c.dialogs);
        if (c.dialogs) {
            EXPECT_EQ(script.seen()[0].text, "Save Changes to Untitled Project?");
        }
        EXPECT_EQ(QFileInfo::exists(projectPath("Kept.zmp")), c.saved);
        // Leave the next case an unedited project of its own.
        if (!c.replaced) {
            before->setDocEdited(false);
        }
    }
}

TEST_F(SessionTest, NewOpenAndCloseAreRefusedWhileTheTransportRuns)
{
    launch();
    ASSERT_TRUE(sessionReady()) << logs.take();
    std::vector<std::string> calls;
    ZCSessionCtlr* s = session();
    s->setRack(std::make_unique<RecordingRack>(calls, true));
    DialogScript script;
    projects->newDocument();
    projects->openDocument();
    projects->performClose();
    EXPECT_FALSE(s->windowShouldClose());
    ASSERT_EQ(script.count(), 4);
    EXPECT_EQ(script.seen()[0].text, "You cannot create a new project while the transport is running!");
    EXPECT_EQ(script.seen()[1].text, "You cannot open a new project while the transport is running!");
    EXPECT_EQ(script.seen()[2].text, "You cannot close a project while the transport is running!");
    EXPECT_EQ(script.seen()[3].text, "You cannot close a project while the transport is running!");
    for (const SeenDialog& seen : script.seen()) EXPECT_EQ(seen.title, "Warning");
    EXPECT_TRUE(fileRequests.empty());
    EXPECT_EQ(session(), s);
}

TEST_F(SessionTest, ADamagedProjectIsReportedAndTheNextOpenWorks)
{
    launch();
    ASSERT_TRUE(sessionReady()) << logs.take();
    saveAs(projectPath("Good"));
    const QStringList names = stackNames(session());
    const QString bad = projectPath("Bad.zmp");
    ostrel_test::writeFile(bad.toStdString(), "this is not a project");
    DialogScript script;
    projects->openProject(bad);
    ASSERT_TRUE(runUntil([&] { return script.count() > 0 && ctlr->appState() == ZCAppCtlr::kStateIdle; }))
        << logs.take();
    EXPECT_FALSE(ctlr->fileOpenInProgress());
    EXPECT_EQ(session(), nullptr);
    // A second open while one is in flight is refused: one read, one window.
    ZCSessionCtlr* previous = session();
    EXPECT_TRUE(projects->openSession(projectPath("Good.zmp")));
    EXPECT_FALSE(projects->openSession(projectPath("Good.zmp")));
    ASSERT_TRUE(sessionReady(previous)) << logs.take();
    EXPECT_EQ(stackNames(session()), names);
}

// A session window whose computer keys are recorded instead of sent.
class KeyRecordingSession : public ZCSessionCtlr {
public:
    using ZCSessionCtlr::ZCSessionCtlr;
    std::vector<int32_t> codes;

protected:
    void sendComputerKey(QChar character) override
    {
        codes.push_back(int32_t(character.unicode()));
        ZCSessionCtlr::sendComputerKey(character);
    }
};

TEST_F(SessionTest, KeysSendPresetKeysAndRunTheTransportButIgnoreRepeats)
{
    launch();
    ASSERT_TRUE(sessionReady()) << logs.take();
    KeyRecordingSession s(ctlr, projects);
    std::vector<std::string> calls;
    s.setRack(std::make_unique<RecordingRack>(calls));
    press(s.window(), Qt::Key_A, "a");
    press(s.window(), Qt::Key_A, "a", true);
    press(s.window(), Qt::Key_7, "7");
    press(s.window(), Qt::Key_Space, " ");
    press(s.window(), Qt::Key_Space, " ", true);
    press(s.window(), Qt::Key_Return, "\r");
    press(s.window(), Qt::Key_Return, "\r", true);
    press(s.window(), Qt::Key_Minus, "-");
    EXPECT_EQ(s.codes, (std::vector<int32_t>{97, 55})) << "a repeated key is not sent again";
    EXPECT_EQ(calls, (std::vector<std::string>{"toggle", "reset"}));
}

TEST_F(SessionTest, TheFileMenuEnablesWhatApplies)
{
    launch();
    ASSERT_TRUE(sessionReady()) << logs.take();
    auto* file = session()->menuBar()->findChild<QMenu*>("fileMenu");
    auto enabled = [&](const char* name) { return file->findChild<QAction*>(name)->isEnabled(); };
    Q_EMIT file->aboutToShow();
    EXPECT_TRUE(enabled("closeItem"));
    EXPECT_TRUE(enabled("saveAsItem"));
    EXPECT_FALSE(enabled("saveItem")) << "nothing to save";
    EXPECT_TRUE(enabled("newItem"));
    EXPECT_TRUE(enabled("openItem"));
    session()->setDocEdited(true);
    Q_EMIT file->aboutToShow();
    EXPECT_TRUE(enabled("saveItem"));
    EXPECT_EQ(file->findChild<QAction*>("saveItem")->shortcut(), QKeySequence(QKeySequence::Save));
    session()->setDocEdited(false);
    projects->performClose();
    auto* welcomeFile = projects->existingWelcomeCtlr()->window()->findChild<QMenu*>("fileMenu");
    Q_EMIT welcomeFile->aboutToShow();
    EXPECT_FALSE(welcomeFile->findChild<QAction*>("closeItem")->isEnabled());
    EXPECT_FALSE(welcomeFile->findChild<QAction*>("saveAsItem")->isEnabled());
    EXPECT_FALSE(welcomeFile->findChild<QAction*>("saveItem")->isEnabled());
}

TEST_F(SessionTest, TheWelcomeWindowListsExistingRecentsNewestFirstAndClosingItQuits)
{
    writePrefs("{\"StartupAction\": 0, \"CheckNewsFeed\": \"NO\", \"LogLevel\": 1, \"EnableLogFile\": 0}");
    launch();
    ASSERT_TRUE(runUntil([&] {
        return projects->existingWelcomeCtlr() && projects->existingWelcomeCtlr()->isVisible();
    })) << "nothing opens at start-up: the welcome window shows";
    const char* files[] = {"Old.zmp", "New.zmp", "Gone.zmp", "Middle.zmp"};
    const long ages[] = {3000, 10, 0, 500};
    for (int i = 0; i < 4; ++i) {
        const QString path = projectPath(files[i]);
        if (i == 2) continue; // deleted since
        ostrel_test::writeFile(path.toStdString(), "x");
        const time_t when = time(nullptr) - ages[i];
        utimbuf times{when, when};
        utime(path.toUtf8().constData(), &times);
    }
    for (int i = 3; i >= 0; --i) ctlr->addRecentProjectPath(projectPath(files[i]));
    ostrel_oc_ctl::ZCWelcomeCtlr* welcome = projects->existingWelcomeCtlr();
    welcome->show();
    ASSERT_EQ(welcome->recents().size(), 3u);
    EXPECT_EQ(welcome->recents()[0].title, "New.zmp");
    EXPECT_EQ(welcome->recents()[1].title, "Middle.zmp");
    EXPECT_EQ(welcome->recents()[2].title, "Old.zmp");
    EXPECT_EQ(welcome->recentFilesListView()->topLevelItem(0)->text(2), projectPath("New.zmp"));
    EXPECT_EQ(welcome->startupMenu()->currentData().toInt(), 0);
    welcome->startupMenu()->setCurrentIndex(2);
    Q_EMIT welcome->startupMenu()->activated(2);
    EXPECT_EQ(ZCAppCtlr::getIntegerPref("StartupAction", -1), 2) << "stored at once";
    settle(3);
    const QImage shot = saveShot(welcome->window(), "Session/welcome");
    EXPECT_FALSE(shot.isNull());
    welcome->window()->close();
    EXPECT_TRUE(ctlr->shuttingDown()) << "no project open: closing the welcome window quits";
}

TEST_F(SessionTest, RecentProjectsKeepTheFiftyNewest)
{
    launch();
    for (int i = 0; i < 60; ++i) ctlr->addRecentProjectPath(QString("/p/%1.zmp").arg(i));
    const QStringList recents = ctlr->getRecentProjectPaths().value_or(QStringList());
    ASSERT_EQ(recents.size(), ZCProjectCommands::kMaxRecentProjects);
    EXPECT_EQ(recents.front(), "/p/59.zmp");
    EXPECT_EQ(recents.back(), "/p/10.zmp");
}

void makeProjectZip(const QString& path, const char* entry, const std::string& bytes)
{
    zipFile zf = zipOpen64(path.toUtf8().constData(), APPEND_STATUS_CREATE);
    ASSERT_NE(zf, nullptr);
    zip_fileinfo info{};
    ASSERT_EQ(zipOpenNewFileInZip64(zf, entry, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0), ZIP_OK);
    zipWriteInFileInZip(zf, bytes.data(), unsigned(bytes.size()));
    zipCloseFileInZip(zf);
    zipClose(zf, nullptr);
}

TEST_F(SessionTest, AnAutoSaveIsRecoveredBesideTheProjectUnderTheNextFreeName)
{
    launch();
    ASSERT_TRUE(sessionReady()) << logs.take();
    saveAs(projectPath("Song"));
    const QStringList names = stackNames(session());
    QFile saved(projectPath("Song.zmp"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    ostrel_test::writeFile(projectPath("Song-1.zmp").toStdString(), "taken");
    QDir().mkpath(projectPath("AutoSave"));
    const QString archive = projectPath("AutoSave/Song-auto.zip");
    makeProjectZip(archive, "Song-auto.zmp", bytes.toStdString());
    projects->performClose();
    ZCSessionCtlr* previous = session();
    ASSERT_TRUE(projects->recoverAutoSaveCandidate(archive, projectPath("Song.zmp")));
    ASSERT_TRUE(sessionReady(previous)) << logs.take();
    EXPECT_EQ(session()->sessionPathname(), projectPath("Song-2.zmp"));
    EXPECT_EQ(stackNames(session()), names);
    EXPECT_FALSE(QFileInfo::exists(projectPath("AutoSave/Song-auto.zmp"))) << "the unpacked copy goes";

    // An archive whose entry would land outside its folder recovers nothing.
    const QString evil = projectPath("AutoSave/Evil.zip");
    makeProjectZip(evil, "../x", "bytes");
    EXPECT_FALSE(projects->recoverAutoSaveCandidate(evil, projectPath("Song.zmp")));
    EXPECT_FALSE(QFileInfo::exists(projectPath("x")));
}

} // namespace
} // namespace ostrel_oc_ctl_test
