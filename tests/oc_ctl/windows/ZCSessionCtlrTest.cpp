// Projects in process on the offscreen platform: the real dispatcher and engine on the null
// device, the project commands, the session window, the welcome window and a home folder of the
// test's own. File and message dialogs are answered by scripts.
#include "oc_ctl/support/ControllerFixture.h"
#include "oc_ctl/support/ProjectWindowReady.h"
#include "oc_ctl/support/RunQtUntil.h"
#include "oc_ctl/windows/DialogScript.h"
#include "views/support/ViewTestSupport.h"

#include "base/BaseFixture.h"
#include "base/Domain.h"
#include "base/ArrayList.h"
#include "base/Color.h"
#include "base/Float.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "engine/Bootstrap.h"
#include "engine/audio/AppEngine.h"
#include "event/ModelEditedMessage.h"
#include "event/PresetCommand.h"
#include "event/PropertyChangedMessage.h"
#include "model/session/PresetDetail.h"
#include "oc_ctl/windows/ZCAppCtlr.h"
#include "oc_ctl/windows/ZCProjectCommands.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"
#include "oc_ctl/panel/ZCModuleCtlr.h"
#include "oc_ctl/panel/seq/ZCMonoNoteCtlr.h"
#include "oc_ctl/panel/seq/ZCGridSeqCtlr.h"
#include "oc_ctl/panel/seq/ZCDrumSeqCtlr.h"
#include "oc_ctl/windows/dialogs/ZCModalRunner.h"
#include "module/sequencer/DrumSeq.h"
#include "module/midi/MidiToCtl.h"
#include "base/ParamValueArray.h"
#include "oc_ctl/windows/ZCTransportCtlr.h"
#include "views/ZVViewManager.h"
#include "views/lists/ZVListItem.h"
#include "views/lists/ZVListView.h"
#include "views/decor/ZVLabel.h"
#include "module/sequencer/GridSeq.h"
#include "views/steps/ZVNoteView.h"
#include "model/framework/Module.h"
#include "model/session/Group.h"
#include "model/session/Session.h"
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
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <nlohmann/json.hpp>
#include <zip.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <cmath>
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

// The stack tabs' colours in rack order.
std::vector<QRgb> stackColours(ZCSessionCtlr* s)
{
    std::vector<QRgb> colours;
    const ostrel_views::ZVTabsButton* tabs = s->rackCtlr()->stackTabs();
    for (int32_t i = 0; i < tabs->numTabs(); ++i) colours.push_back(tabs->getTabItem(i)->color().rgb());
    return colours;
}

// The controller at `index` is used without a check, so a caller first makes sure that the rack
// has that many groups.
ostrel_base::EntityId stackEidAt(ZCSessionCtlr* s, int32_t index)
{
    return s->rackCtlr()->groupCtlrAtIndex(index)->groupEid();
}

// A point in the window inside the tab at `index`: halfway up the tab, just inside its slanted
// left side (6 wide) and left of its title.
QPoint tabPoint(ZCSessionCtlr* s, int32_t index)
{
    // The result is in window coordinates, so it can index a picture taken of the whole window.
    // The point is built in the tab strip's own coordinates, turned into Qt's by `pointToQt`, and
    // then moved by the strip's place in the window. The 7 across is one past the slanted edge's
    // 6.
    const ostrel_views::ZVTabsButton* tabs = s->rackCtlr()->stackTabs();
    const ostrel_views::ZVTabItem* item = tabs->getTabItem(index);
    const QPointF inTab(item->baseOffset() + 7.0f, 7.0f + tabs->tabHeight() / 2);
    return tabs->mapTo(s->window(), tabs->pointToQt(inTab).toPoint());
}

// A rack and transport that record what the window's keys asked of them.
class RecordingRack : public ZCSessionRack {
public:
    // The calls go into a vector the test owns, held by reference, because the rack itself is
    // handed over to the session controller and the test keeps no pointer to it.
    explicit RecordingRack(std::vector<std::string>& calls, bool running = false) : calls_(calls), running_(running) {}
    // The answer is fixed when the rack is made. A recorded "toggle" does not change it, so a test
    // that says the transport runs keeps it running through several commands.
    bool running() const override { return running_; }
    void toggleTransport() override { calls_.push_back("toggle"); }
    void resetTransport() override { calls_.push_back("reset"); }

private:
    std::vector<std::string>& calls_;
    bool running_;
};

// The test application is started by `launch`, not by `SetUp`, so a test can write other
// preferences first. After that the interface is driven directly, while the engine answers through
// events. Whatever depends on the engine is therefore awaited with `runUntil`, and whatever must
// not happen is given time with `settle`.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id makes a server name that no running JACK server is expected to have, so
        // the client library finds none to connect to, whatever the machine has running.
        const std::string none = "ostrel-none-" + std::to_string(getpid());
        setenv("JACK_DEFAULT_SERVER", none.c_str(), 1);
        // `install` returns the lister it replaces, which `TearDown` puts back, so one test's
        // devices do not stay behind for the next.
        previousLister = ostrel_plat::AudioDeviceLister::install(&devices);
        // With a `StartupAction` of 1 the application opens a new project by itself, which is why
        // most tests can wait for a session straight after `launch`. A value of 0 leaves the
        // welcome window instead.
        writePrefs("{\"StartupAction\": 1, \"CheckNewsFeed\": \"NO\", \"LogLevel\": 1, \"EnableLogFile\": 0, "
                   "\"ShowModuleProtoLibrary\": 1}");
        // Stands in for the file panels. Each request is kept for the test to inspect, then
        // answered with the path at the front of `nextPaths`. When the queue is empty the answer
        // is no path, the same as a cancelled panel, so an unexpected panel cannot block the test.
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
        // The application goes first, while the dialog script and the device lister it was started
        // with are still in place. The script holds `this`, so it has to be taken out before the
        // fixture is destroyed.
        app.reset();
        ZCFileDialogs::install(std::move(previousDialogs));
        ostrel_plat::AudioDeviceLister::install(previousLister);
        unsetenv("JACK_DEFAULT_SERVER");
    }
    static void writePrefs(const std::string& json)
    {
        const std::string folder = ostrel_plat::Paths::configFolder();
        // A new home folder may have no configuration folder yet, and the file could not be
        // written without one.
        ostrel_plat::Paths::ensureFolder(folder);
        ostrel_test::writeFile(folder + "/com.ostrel.Cadmora4.json", json);
    }
    // The asserts return from this function, which must therefore be void, so the results are left
    // in `app`, `ctlr` and `projects`. The engine runs on the null device and MIDI is skipped, so
    // no sound hardware is needed.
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
    // Returns false when the time is up and reports nothing itself. The caller decides whether
    // that ends the test with an assert or only counts as a failure.
    bool runUntil(const std::function<bool()>& done, int timeoutMs = 30000) { return runQtUntil(done, timeoutMs); }
    // Turns of the event loop for a while (for things that must not happen).
    void settle(int turns = 20)
    {
        // Without the flag for waiting, a turn ends as soon as no event is pending, and the 20
        // only limits how long it goes on taking events. Twenty turns are thus not a fixed delay.
        for (int i = 0; i < turns; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // A project window whose stacks have all arrived and whose cover is gone.
    bool sessionReady(ProjectWindowMark previous = {})
    {
        // `previous` marks the window that was current before a command, so that the old window,
        // still ready, is not taken for its replacement. For a first window the default mark is
        // enough.
        return runUntil([&] { return projectWindowReady(ctlr, previous, 1); });
    }
    // Looked up on each call, because closing and opening changes the current controller. It is
    // null while no project is open.
    ZCSessionCtlr* session() const { return projects->currentSessionCtlr(); }
    // A controller of the interface that talks to the model's entities the way panels do.
    std::unique_ptr<RecordingCtlr> makeProbe()
    {
        // The parent is set before `setupController`, and the tests then use the probe's own
        // entity id as the sender of their events. The caller owns the probe and keeps it alive
        // for as long as it expects answers.
        auto probe = std::make_unique<RecordingCtlr>(ctlr);
        probe->setParent(ctlr);
        ctlr->setupController(probe.get(), -1);
        return probe;
    }
    // The notice a model entity sends the window, delivered as the interface's routing does.
    void deliverChange(const ostrel_base::EntityId& source, uint32_t property, ostrel_base::Object* arg,
                       ostrel_base::Object* value)
    {
        // The message goes straight into `handleEvent`, so its effect can be checked on the next
        // line without waiting. It is addressed to the current session's window, so a session has
        // to be open.
        ostrel_base::MemoryManager* mm = ctlr->memoryManagerPtr();
        ctlr->handleEvent(
            ostrel_event::PropertyChangedMessage::create(mm, source, session()->selfEid(), property, arg, value));
    }
    QString projectPath(const char* name) const { return folder.filePath(QString::fromLatin1(name)); }
    // Save As to `path`, waiting for the file the engine writes.
    void saveAs(const QString& path)
    {
        // The panel is answered with the path as given, and the extension is expected to be added
        // by the save: "Song" is written as "Song.zmp", which is the name to watch for.
        const QString file = path.endsWith(".zmp") ? path : path + ".zmp";
        // A file left from an earlier save would have a size already, and the wait below could end
        // before the new one is written.
        QFile::remove(file);
        // The answer is queued before the command, because the panel is asked while
        // `saveDocumentAs` runs.
        nextPaths.push_back(path);
        projects->saveDocumentAs();
        // The window takes the name once the engine reports the file written.
        ASSERT_TRUE(runUntil([&] { return QFileInfo(file).size() > 0 && !session()->savePending(); })) << logs.take();
    }
    void press(QWidget* window, int key, const QString& text, bool autoRepeat = false)
    {
        // `sendEvent` delivers the key before it returns, so the window's reaction can be checked
        // at once and the event can live on the stack. The text is passed apart from the key code,
        // as some of the window's keys are known by their text alone.
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text, autoRepeat);
        QApplication::sendEvent(window, &event);
    }

    // Members are destroyed in reverse order, so the home folder, declared first, outlives the
    // application and the captured log. Keep it ahead of whatever reads or writes files.
    ostrel_test::ScopedHome home;
    ostrel_test::LogCapture logs;
    ostrel_plat::SystemAudioDevices devices;
    ostrel_plat::AudioDeviceLister* previousLister = nullptr;
    ZCFileDialogs::Provider previousDialogs;
    std::vector<ZCFileDialogRequest> fileRequests;
    // An entry without a value is a cancelled panel at that place in the queue; an empty queue
    // cancels too.
    std::vector<std::optional<QString>> nextPaths;
    QTemporaryDir folder;
    // Owns the application. `ctlr` and `projects` below are plain pointers into it and are valid
    // only until it is reset.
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
        // This controller is never bound to a session, so its cover stays up for as long as the
        // block needs it. It is destroyed at the end of the block, before the real session is
        // looked at.
        ZCSessionCtlr loading(ctlr, projects);
        loading.window()->resize(800, 500);
        loading.window()->show();
        settle(3);
        ASSERT_NE(loading.modestyCover(), nullptr);
        EXPECT_EQ(loading.modestyProgress()->maximum(), 0) << "the bar is indeterminate";
        const QImage shot = saveShot(loading.window(), "Session/loading");
        // Five pixels in from the cover's corner: past its edge and away from what is shown in its
        // middle.
        const QPoint inCover = loading.modestyCover()->geometry().topLeft() + QPoint(5, 5);
        EXPECT_EQ(sessionPixelAt(shot, inCover), QColor(58, 60, 66));
    }
    ASSERT_TRUE(sessionReady()) << logs.take();
    ZCSessionCtlr* s = session();
    EXPECT_EQ(s->window()->objectName(), "sessionWindow");
    // "[*]" is Qt's placeholder for the modified mark. `windowTitle` returns it as set, and
    // whether the mark shows depends on `isWindowModified`.
    EXPECT_EQ(s->window()->windowTitle(), "Cadmora : Untitled Project[*]");
    EXPECT_FALSE(s->window()->isWindowModified());
    EXPECT_NE(s->sessionEid(), ostrel_base::EntityId{});
    EXPECT_NE(ctlr->objectForRefNum(s->refNum()), nullptr);
    for (const QString& name : stackNames(s)) EXPECT_FALSE(name.isEmpty());
    // A few turns let pending layout and paint events land before the picture is taken.
    settle(3);
    const QImage shot = saveShot(s->window(), "Session/ready");
    // The first tab is drawn in its stack's colour.
    const ostrel_views::ZVTabItem* clock = s->rackCtlr()->stackTabs()->getTabItem(0);
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(sessionPixelAt(shot, tabPoint(s, 0)).rgb(), clock->color().rgb());
    // The menu bar's "File" is drawn light on the dark bar.
    QMenuBar* bar = s->menuBar();
    // `actionGeometry` is relative to the menu bar, but the picture is of the window, so the
    // rectangle is moved by the bar's place in it.
    const QRect title = bar->actionGeometry(bar->actions().front()).translated(bar->mapTo(s->window(), QPoint()));
    // The strokes of the letters cover few pixels, so one sample could hit the background. The
    // lightest pixel of the whole title is taken instead. Lightness runs from 0 to 255, so above
    // 170 means about the upper third.
    int lightest = 0;
    for (int y = title.top(); y <= title.bottom(); ++y)
        for (int x = title.left(); x <= title.right(); ++x) lightest = std::max(lightest, shot.pixelColor(x, y).lightness());
    EXPECT_GT(lightest, 170) << "the menu title is readable on the bar";
    EXPECT_FALSE(ctlr->holdMessages());
}

TEST_F(SessionTest, TheEngineMarksTheProjectEditedAndSaveAsClearsItAndNamesIt)
{
    launch();
    ASSERT_TRUE(sessionReady()) << logs.take();
    ZCSessionCtlr* s = session();
    ASSERT_GE(s->rackCtlr()->numGroups(), 2);
    EXPECT_FALSE(s->edited());
    // A stack's preset duplicated in the engine changes the session, which tells the window.
    ostrel_base::Domain* ui = ctlr->interfaceDomain();
    // The probe is made for its entity id, which the command names as its sender. The same probe
    // and stack serve both duplicates, so the second edit differs from the first only in coming
    // after the save.
    auto probe = makeProbe();
    const ostrel_base::EntityId stack = stackEidAt(s, 1);
    // The event is posted to the interface's domain from this thread, so that domain is made the
    // current one first.
    ostrel_base::Domain::setCurrentDomain(ui);
    ui->postEvent(ostrel_event::PresetCommand::createDuplicate(ctlr->memoryManagerPtr(), probe->selfEid(), stack));
    // The edit is made in the engine and reported back by a message, so the flag does not change
    // within the call that posted the command.
    ASSERT_TRUE(runUntil([&] { return s->edited(); })) << logs.take();
    EXPECT_TRUE(s->window()->isWindowModified());

    saveAs(projectPath("Song"));
    EXPECT_EQ(fileRequests.back().title, "Save As");
    EXPECT_FALSE(s->edited()) << "cleared when the file is written";
    EXPECT_EQ(s->window()->windowTitle(), "Cadmora : Song[*]");
    // The path gets the extension that the panel's answer lacked, while the window title shows the
    // name without it.
    EXPECT_EQ(s->sessionPathname(), projectPath("Song.zmp"));
    EXPECT_EQ(ZCAppCtlr::getStringPref("LastFilePath").value_or(""), projectPath("Song.zmp"));
    EXPECT_EQ(ZCAppCtlr::getStringPref("LastProjectSavePath").value_or(""), folder.path());
    // `value(0)` gives an empty text for an empty list, so a missing entry fails the comparison
    // and does not index past the end.
    EXPECT_EQ(ctlr->getRecentProjectPaths().value_or(QStringList()).value(0), projectPath("Song.zmp"));
    EXPECT_FALSE(projects->copyAudioOnFileSave()) << "no samples: nothing is copied";
    EXPECT_EQ(fileRequests.back().subPanel, nullptr) << "no samples: no sub-panel";

    // The save left the session unchanged in the engine too: the next change marks it again.
    ostrel_base::Domain::setCurrentDomain(ui);
    ui->postEvent(ostrel_event::PresetCommand::createDuplicate(ctlr->memoryManagerPtr(), probe->selfEid(), stack));
    ASSERT_TRUE(runUntil([&] { return s->edited(); })) << logs.take();
}

TEST_F(SessionTest, CloseEndsTheSessionAndOpenRecentBringsBackItsStacks)
{
    launch();
    ASSERT_TRUE(sessionReady()) << logs.take();
    const QStringList names = stackNames(session());
    saveAs(projectPath("Song"));
    ZCSessionCtlr* s = session();
    // The reference number is read before the close, as the controller must not be used
    // afterwards. It then shows that the application no longer finds the window by that number.
    const int64_t refNum = s->refNum();
    logs.take();
    projects->performClose();
    EXPECT_EQ(session(), nullptr);
    EXPECT_FALSE(projects->aSessionIsOpen());
    EXPECT_EQ(ctlr->objectForRefNum(refNum), nullptr);
    auto* engine = ostrel_model::AppEngine::cast(app->bootstrap()->getEngine());
    // The window is gone when `performClose` returns, but the engine ends its session later, in
    // its own time. Hence the plain checks above and a wait here.
    ASSERT_TRUE(runUntil([&] { return engine->numSessionsHeld() == 0; })) << "1516 ended it in the engine";
    ASSERT_NE(projects->existingWelcomeCtlr(), nullptr);
    EXPECT_TRUE(projects->existingWelcomeCtlr()->isVisible()) << "the last project window closed";

    // Open Recent in the File menu lists the saved project and reopens it.
    QMenuBar* bar = projects->existingWelcomeCtlr()->window()->findChild<QMenuBar*>();
    auto* file = bar->findChild<QMenu*>("fileMenu");
    // The signal is sent by hand, so the menu is brought up to date without being popped up on the
    // screen.
    Q_EMIT file->aboutToShow();
    auto* recent = file->findChild<QMenu*>("openRecentMenu");
    // The home folder is the test's own, so the one project saved here has to be the one entry.
    ASSERT_EQ(recent->actions().size(), 1);
    recent->actions().front()->trigger();
    ASSERT_TRUE(sessionReady()) << logs.take();
    EXPECT_EQ(stackNames(session()), names);
    EXPECT_EQ(session()->window()->windowTitle(), "Cadmora : Song[*]");
    EXPECT_FALSE(projects->existingWelcomeCtlr()->isVisible());
}

// A stack's column comes back from the saved project: the same panels in the same order, the
// sequencer that replaced its placeholder with its own panel and name.
TEST_F(SessionTest, AStacksColumnComesBackFromTheSavedProject)
{
    launch();
    ASSERT_TRUE(sessionReady()) << logs.take();
    // Gives one "reference:name" text per panel, in column order, so that two columns can be
    // compared as plain lists. With no stack controller the list is empty, which lets the function
    // be polled while a project is still loading.
    auto column = [&](int32_t stackIndex) {
        QStringList panels;
        ostrel_oc_ctl::ZCStackCtlr* stack = session()->rackCtlr()->groupCtlrAtIndex(stackIndex)->stackCtlr();
        for (int32_t i = 0; stack && i < stack->numModuleCtlrs(); ++i)
            panels.append(stack->moduleCtlrAt(i)->refString() + ":" + stack->moduleCtlrAt(i)->moduleName());
        return panels;
    };
    auto* engine = ostrel_model::AppEngine::cast(app->bootstrap()->getEngine());
    // The same texts read from the engine's modules. A missing reference or name becomes an empty
    // text, so the two lists differ there and the failure message shows where.
    auto modelColumn = [&](int32_t stackIndex) {
        QStringList modules;
        ostrel_model::Group* group = engine->getFirstSession()->getGroupAt(uint32_t(stackIndex));
        for (uint32_t i = 0; group && i < group->getNumModules(); ++i) {
            ostrel_base::String* ref = group->getModuleAt(i)->getRefStr();
            auto* name = dynamic_cast<ostrel_base::String*>(group->getModuleAt(i)->getName());
            modules.append(QString::fromUtf8(ref ? ref->getChars() : "") + ":" +
                           QString::fromUtf8(name ? name->getChars() : ""));
        }
        return modules;
    };
    ostrel_oc_ctl::ZCRackCtlr* rack = session()->rackCtlr();
    // `insertModuleWithRef` is told no stack, so the stack meant to take the module is shown
    // first.
    rack->showGroupStack(1, true);
    // The placeholders learn their kind; then the sequencer takes the first one's place.
    ostrel_oc_ctl::ZCStackCtlr* stack = rack->groupCtlrAtIndex(1)->stackCtlr();
    // The insert has to wait until a placeholder says it is for this module. Before that there is
    // nothing for the sequencer to replace, and the column would come out different.
    ASSERT_TRUE(runUntil([&] {
        for (int32_t i = 0; i < stack->numModuleCtlrs(); ++i)
            if (stack->moduleCtlrAt(i)->isPlaceholderFor(QStringLiteral("Ostl_MonoNote"))) return true;
        return false;
    })) << logs.take();
    rack->insertModuleWithRef(QStringLiteral("Ostl_MonoNote"), -1, 0, nullptr);
    // The size is checked before the panel at 1 is read, because the column is polled while it
    // changes.
    ASSERT_TRUE(runUntil([&] { return column(1).size() > 1 && column(1)[1].startsWith("Ostl_MonoNote:"); }))
        << column(1).join(' ').toStdString() << logs.take();
    // Panels and modules are brought into line before the column is remembered. Otherwise `before`
    // could hold a half-made state that the saved project does not have.
    ASSERT_TRUE(runUntil([&] { return column(1) == modelColumn(1); }))
        << column(1).join(' ').toStdString() << " / " << modelColumn(1).join(' ').toStdString();
    const QStringList before = column(1);
    saveAs(projectPath("Column"));
    projects->performClose();
    ASSERT_EQ(session(), nullptr);
    // The engine must hold no session before the project is opened again, or the first session it
    // gives could still be the old one.
    ASSERT_TRUE(runUntil([&] { return engine->numSessionsHeld() == 0; }));
    projects->openProject(projectPath("Column.zmp"));
    // No window is current until the reopened project's is.
    ASSERT_TRUE(sessionReady()) << logs.take();
    ASSERT_GT(session()->rackCtlr()->numGroups(), 1);
    // The panels can arrive after the window counts as ready, so the column is awaited and not
    // compared once.
    ASSERT_TRUE(runUntil([&] { return column(1) == before; }))
        << column(1).join(' ').toStdString() << " / " << before.join(' ').toStdString() << logs.take();
    // The texts could match with a panel of a general kind; the cast shows that the sequencer's
    // own panel class was made.
    EXPECT_NE(dynamic_cast<ostrel_oc_ctl::ZCMonoNoteCtlr*>(
                  session()->rackCtlr()->groupCtlrAtIndex(1)->stackCtlr()->moduleCtlrAt(1)),
              nullptr);
}

// A note drawn on the grid panel is the module's: the project saved, closed and opened again
// brings it back in the module's pitch bitmap and on the new panel's grid.
TEST_F(SessionTest, AGridNoteComesBackWithTheProject)
{
    launch();
    ASSERT_TRUE(sessionReady()) << logs.take();
    auto* engine = ostrel_model::AppEngine::cast(app->bootstrap()->getEngine());
    ostrel_oc_ctl::ZCRackCtlr* rack = session()->rackCtlr();
    rack->showGroupStack(1, true);
    // Searches afresh on every call and gives null when there is no session, group or grid module.
    // That is what lets the same function be used before the close, during it and after the
    // project is opened again.
    auto gridModule = [&]() -> ostrel_module::GridSeq* {
        ostrel_model::Session* model = engine->getFirstSession();
        ostrel_model::Group* group = model ? model->getGroupAt(1) : nullptr;
        for (uint32_t i = 0; group && i < group->getNumModules(); ++i)
            if (auto* grid = dynamic_cast<ostrel_module::GridSeq*>(group->getModuleAt(i))) return grid;
        return nullptr;
    };
    // The counterpart of `gridModule` on the interface's side. It also checks for the session
    // controller, which is null between the close and the reopening.
    auto gridPanel = [&]() -> ostrel_oc_ctl::ZCGridSeqCtlr* {
        ZCSessionCtlr* s = session();
        ostrel_oc_ctl::ZCStackCtlr* stack = s ? s->rackCtlr()->groupCtlrAtIndex(1)->stackCtlr() : nullptr;
        for (int32_t i = 0; stack && i < stack->numModuleCtlrs(); ++i)
            if (auto* grid = dynamic_cast<ostrel_oc_ctl::ZCGridSeqCtlr*>(stack->moduleCtlrAt(i))) return grid;
        return nullptr;
    };
    // Note 72 at step 3 is bit 8 of the step's word of "Pitch BitMap 3" (312).
    auto bitmap = [&] {
        // A missing module gives -1, which differs from the 0 of a step without notes. Waiting for
        // 0 therefore also proves that the module is there.
        ostrel_module::GridSeq* grid = gridModule();
        return grid ? grid->getIndexedParamById(312, 3).getInt() : -1;
    };
    rack->insertModuleWithRef(QStringLiteral("Ostl_GridSeq"), -1, 0, nullptr);
    ASSERT_TRUE(runUntil([&] { return gridModule() && gridPanel(); })) << logs.take();
    ostrel_oc_ctl::ZCGridSeqCtlr* panel = gridPanel();
    ASSERT_TRUE(runUntil([&] { return bitmap() == 0; })) << logs.take();
    settle();
    panel->toggleEditMode();
    const QRectF cell = panel->cellRect(3, 72);
    ostrel_views::ZVNoteView* view = panel->noteView();
    // `cellRect` measures from the bottom of the view and Qt from the top, so the height is turned
    // round: in a view 200 high, a cell centre at 30 is clicked at 170.
    ostrel_views_test::click(view, QPoint(int(cell.center().x()), int(view->height() - cell.center().y())));
    // The panel shows the note at once, but the module hears of it through an event. So this is a
    // plain check and the bitmap is awaited: 1 << 8 is 256, with no other note set in that step.
    ASSERT_TRUE(panel->noteExists(3, 72));
    ASSERT_TRUE(runUntil([&] { return bitmap() == 1 << 8; })) << logs.take();

    saveAs(projectPath("Grid"));
    projects->performClose();
    ASSERT_EQ(session(), nullptr);
    ASSERT_TRUE(runUntil([&] { return engine->numSessionsHeld() == 0; }));
    projects->openProject(projectPath("Grid.zmp"));
    ASSERT_TRUE(sessionReady()) << logs.take();
    // The rack belongs to the closed window and the panel to its stack, so both pointers are
    // fetched again from the new session.
    rack = session()->rackCtlr();
    rack->showGroupStack(1, true);
    ASSERT_TRUE(runUntil([&] { return gridModule() && gridPanel() && bitmap() == 1 << 8; })) << bitmap() << logs.take();
    panel = gridPanel();
    ASSERT_TRUE(runUntil([&] { return panel->noteExists(3, 72); })) << "the reopened panel shows the note";
    EXPECT_EQ(panel->numNotesForStep(3), 1u);
    // The neighbouring pitch must stay empty, which would catch a note restored one row off.
    EXPECT_FALSE(panel->noteExists(3, 71));
    settle();
    saveShot(session()->window(), "Session/grid-reopened");

    // The reopened module plays the note: a MIDI-to-CV module put below it takes the grid's MIDI
    // output as its input, and the engine's render (clocked by the null device) lights its note
    // light (376) when the note arrives. Nothing lights before the transport runs.
    auto converterEid = [&]() -> ostrel_base::EntityId {
        // An id equal to a default `EntityId` means that the module is not in the group yet, and
        // this is what the wait below looks for.
        ostrel_model::Group* group = engine->getFirstSession()->getGroupAt(1);
        for (uint32_t i = 0; group && i < group->getNumModules(); ++i)
            if (auto* m = dynamic_cast<ostrel_module::MidiToCtl*>(group->getModuleAt(i))) return m->getEntityId();
        return ostrel_base::EntityId{};
    };
    rack->insertModuleWithRef(QString::fromLatin1(ostrel_module::MidiToCtl::kRefStr), -1, 0, nullptr);
    ASSERT_TRUE(runUntil([&] { return converterEid() != ostrel_base::EntityId{}; })) << logs.take();
    auto probe = makeProbe();
    int lights = 0;
    probe->onEvent = [&](ostrel_base::Event* event) {
        // `batch` stays null unless the event is a property change for the parameters with an
        // array as its value, so other events pass through the loop without effect.
        auto* change = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event);
        auto* batch = change && change->getPropertyId() == ostrel_oc_ctl::ZCBindingCtlr::kPropChangedParams
                          ? dynamic_cast<ostrel_base::ParamValueArray*>(change->getValueObject())
                          : nullptr;
        // Groups of four: parameter, index, value, sender.
        for (uint32_t i = 0; batch && i + 3 < batch->getCount(); i += 4)
            if (batch->getValue(i).getInt() == int32_t(ostrel_module::MidiToCtl::kNoteLedParam) &&
                batch->getValue(i + 2).asFloat() > 0.5f)
                ++lights;
    };
    // The subscription comes before the transport starts, so that no early note is missed, and
    // before the quiet period, so that the count of 0 means something.
    probe->subscribeToPropertyChange(ostrel_oc_ctl::ZCBindingCtlr::kPropChangedParams,
                                     ostrel_views::OZR_Z3A_ZMEntityId(converterEid()));
    settle(50);
    EXPECT_EQ(lights, 0) << "the transport is stopped";
    ostrel_oc_ctl::ZCTransportCtlr* transport = session()->transportCtlr();
    ASSERT_EQ(transport->running(), 0);
    // The key goes to the session's real transport here, which no recording rack has replaced. It
    // reports running as soon as the key is handled.
    press(session()->window(), Qt::Key_Space, " ");
    ASSERT_EQ(transport->running(), 1);
    // An expectation and not an assert, so that a grid that stays silent still lets the next key
    // stop the transport before the test ends.
    EXPECT_TRUE(runUntil([&] { return lights > 0; }, 20000)) << "the reopened grid played no note\n" << logs.take();
    press(session()->window(), Qt::Key_Space, " ");
    EXPECT_EQ(transport->running(), 0);
}

// A drum track renamed the way the user does it: a double-click on the track's label opens the
// rename dialog (run by the interface's own modal loop), a timer types the name and presses a
// button. OK gives the module the name (asked back as property 1021) and marks the project
// edited; Cancel leaves label and module as they were.
TEST_F(SessionTest, ADrumTrackRenamedInTheRenameDialogReachesTheModuleAndMarksTheProject)
{
    launch();
    ASSERT_TRUE(sessionReady()) << logs.take();
    ostrel_oc_ctl::ZCRackCtlr* rack = session()->rackCtlr();
    rack->showGroupStack(1, true);
    ostrel_oc_ctl::ZCStackCtlr* stack = rack->groupCtlrAtIndex(1)->stackCtlr();
    // Tracks and panels are counted from 0 in this test, so index 11 is the track labelled "Track
    // 12".
    auto drumPanel = [&]() -> ostrel_oc_ctl::ZCDrumSeqCtlr* {
        for (int32_t i = 0; stack && i < stack->numModuleCtlrs(); ++i)
            if (auto* drum = dynamic_cast<ostrel_oc_ctl::ZCDrumSeqCtlr*>(stack->moduleCtlrAt(i))) return drum;
        return nullptr;
    };
    rack->insertModuleWithRef(QString::fromLatin1(ostrel_module::DrumSeq::kRefStr), -1, 0, nullptr);
    // The panel can exist before its labels do, so the wait covers both, and the next one covers
    // the label's text.
    ASSERT_TRUE(runUntil([&] { return drumPanel() && drumPanel()->trackLabel(11); })) << logs.take();
    ostrel_oc_ctl::ZCDrumSeqCtlr* panel = drumPanel();
    ASSERT_TRUE(runUntil([&] { return panel->trackLabel(11)->label() == QLatin1String("Track 12"); })) << logs.take();
    settle();
    // Saved, so that only the rename marks the project.
    saveAs(projectPath("Drums"));
    ASSERT_FALSE(session()->edited());

    ostrel_base::MemoryManager* mm = ctlr->memoryManagerPtr();
    auto probe = makeProbe();
    std::vector<QString> answers;
    // Texts are collected only for the track name property. The probe may hear other changes, and
    // these are let pass.
    probe->onEvent = [&](ostrel_base::Event* event) {
        auto* change = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event);
        auto* name = change ? dynamic_cast<ostrel_base::String*>(change->getValueObject()) : nullptr;
        if (name && change->getPropertyId() == ostrel_oc_ctl::ZCDrumSeqCtlr::kPropTrackName)
            answers.push_back(QString::fromUtf8(name->getChars()));
    };
    // Asks the module itself, not the panel, so the answer proves that the name reached the
    // engine. Old answers are dropped first, so that the front one belongs to this question. The
    // wait uses an expectation because a fatal assert cannot leave a function that returns a
    // value.
    auto askName = [&] {
        answers.clear();
        probe->getPropertyForEntity(ostrel_oc_ctl::ZCDrumSeqCtlr::kPropTrackName,
                                    ostrel_views::OZR_Z3A_ZMEntityId(panel->moduleEid()),
                                    ostrel_base::Integer::create(mm, 11));
        EXPECT_TRUE(runUntil([&] { return !answers.empty(); })) << logs.take();
        return answers.empty() ? QString() : answers.front();
    };

    // What the timer saw while the dialog was open. The dialog is over by the time the checks run,
    // so its texts are copied out here. `answered` stays false if no dialog appeared.
    struct Seen {
        QString title, prompt, field;
        int openDialogs = 0;
        bool answered = false;
    };
    // Double-clicks track 12's label; while the dialog runs, a timer looks at it, types `text`
    // and presses `button`.
    auto renameThroughDialog = [&](const QString& text, const char* button, const QString& shot) {
        Seen seen;
        ostrel_views::ZVLabel* label = panel->trackLabel(11);
        QTimer timer;
        timer.setInterval(20);
        // The double-click does not return until the dialog is closed, so the dialog has to be
        // answered from within. Its own event loop keeps timers running, and the timer looks every
        // 20 ms for an active modal window.
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // `answered` keeps a later tick from typing and pressing again, for example one that
            // comes while the picture is being taken or the dialog is closing.
            if (!dialog || !dialog->isVisible() || seen.answered) return;
            seen.answered = true;
            seen.openDialogs = ostrel_oc_ctl::ZCModalRunner::openDialogs();
            seen.title = dialog->windowTitle();
            if (auto* prompt = dialog->findChild<QLabel*>(QStringLiteral("promptField"))) seen.prompt = prompt->text();
            auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("nameField"));
            // The text is read before it is replaced, because the starting text is one of the
            // things checked.
            if (field) seen.field = field->text();
            if (field) field->setText(text);
            if (!shot.isEmpty()) {
                const QImage picture = saveShot(dialog, shot);
                // The dialog's own background below the field, and the typed name drawn in it.
                EXPECT_TRUE(ostrel_views_test::sameColor(ostrel_views_test::probe(picture, 4, 4),
                                                         ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("z3ModStdBg")),
                                                         6));
                // The middle of the field must differ from the dialog's background, within a
                // tolerance of 6.
                EXPECT_FALSE(ostrel_views_test::sameColor(
                    ostrel_views_test::probe(picture, field->geometry().center()),
                    ostrel_views_test::probe(picture, 4, 4), 6));
            }
            DialogScript::press(dialog, QString::fromLatin1(button));
        });
        timer.start();
        const QPointF centre = QRectF(label->rect()).center();
        // The four events follow the order in which Qt delivers a real double-click: press,
        // release, double-click, release. The third one opens the dialog, so the last is sent only
        // after the dialog has been answered.
        QMouseEvent press(QEvent::MouseButtonPress, centre, label->mapToGlobal(centre), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, centre, label->mapToGlobal(centre), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QMouseEvent twice(QEvent::MouseButtonDblClick, centre, label->mapToGlobal(centre), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(label, &press);
        QApplication::sendEvent(label, &release);
        QApplication::sendEvent(label, &twice);
        QApplication::sendEvent(label, &release);
        return seen;
    };

    const Seen ok = renameThroughDialog(QStringLiteral("Clap"), "okButton", QStringLiteral("Session/rename-dialog"));
    ASSERT_TRUE(ok.answered) << "the double-click opened no dialog\n" << logs.take();
    EXPECT_EQ(ok.openDialogs, 1) << "run by the interface's modal loop";
    EXPECT_EQ(ok.title, "Rename");
    EXPECT_EQ(ok.prompt, "Rename ");
    EXPECT_EQ(ok.field, "Track 12");
    // The count was 1 while the dialog ran and must be back at 0, or the modal loop would still be
    // holding a dialog.
    EXPECT_EQ(ostrel_oc_ctl::ZCModalRunner::openDialogs(), 0);
    EXPECT_EQ(panel->trackLabel(11)->label(), "Clap");
    // The label above was changed on the interface's side; this asks the module, which is what the
    // project saves.
    EXPECT_EQ(askName(), "Clap");
    ASSERT_TRUE(runUntil([&] { return session()->edited(); })) << logs.take();
    EXPECT_EQ(panel->trackLabel(10)->label(), "Track 11") << "only the label clicked";

    const Seen cancelled = renameThroughDialog(QStringLiteral("Nope"), "cancelButton", QString());
    ASSERT_TRUE(cancelled.answered) << logs.take();
    EXPECT_EQ(cancelled.field, "Clap") << "the dialog starts from the label's text";
    // Cancelling should send nothing, so there is no event to wait for. The turns give an unwanted
    // change time to arrive before the label and the module are checked.
    settle();
    EXPECT_EQ(panel->trackLabel(11)->label(), "Clap");
    EXPECT_EQ(askName(), "Clap");
}

// What the user left of a stack's column comes back with the project: which panels were
// collapsed and how far the column was scrolled.
TEST_F(SessionTest, AStacksCollapsedPanelsAndScrollPositionComeBackFromTheSavedProject)
{
    launch();
    ASSERT_TRUE(sessionReady()) << logs.take();
    // Looks the stack up through the current session, so it can still be used after the project
    // has been opened again, when `stack` no longer can.
    auto stackAt = [&](int32_t index) { return session()->rackCtlr()->groupCtlrAtIndex(index)->stackCtlr(); };
    // The flags are the reverse of `bodyVisible`: true means collapsed. Their order is the panels'
    // order, so the comparison also notices the wrong panel being collapsed.
    auto collapsed = [&](ostrel_oc_ctl::ZCStackCtlr* stack) {
        QList<bool> flags;
        for (int32_t i = 0; i < stack->numModuleCtlrs(); ++i) flags.append(!stack->moduleCtlrAt(i)->bodyVisible());
        return flags;
    };
    ostrel_oc_ctl::ZCRackCtlr* rack = session()->rackCtlr();
    rack->showGroupStack(1, true);
    ostrel_oc_ctl::ZCStackCtlr* stack = stackAt(1);
    const int32_t modules = stack->numModuleCtlrs();
    rack->insertModuleWithRef(QStringLiteral("Ostl_MonoNote"), -1, 0, nullptr);
    ASSERT_TRUE(runUntil([&] { return stack->numModuleCtlrs() == modules + 1; })) << logs.take();
    // The last placeholder collapsed; a short window makes the column taller than its view.
    ostrel_oc_ctl::ZCModuleCtlr* last = stack->moduleCtlrAt(stack->numModuleCtlrs() - 2);
    last->collapseViews();
    session()->window()->resize(1000, 420);
    // Scrolling by a fraction needs a column taller than its view and a finished layout. Without a
    // range, 0.5 would have nothing to act on, and a later layout could move the position.
    ASSERT_TRUE(runUntil([&] { return stack->scrollRange() > 0 && !stack->needsLayout(); })) << logs.take();
    stack->scrollToYFraction(0.5f);
    // The position reached is remembered, not the 0.5 asked for, since scrolling may land slightly
    // beside it.
    const float scrolled = stack->currScrollY();
    EXPECT_NEAR(scrolled, 0.5f, 0.02f);
    const QList<bool> before = collapsed(stack);
    // Makes sure that there is something to restore. If no panel were collapsed, two lists of
    // plain false would match and prove nothing.
    ASSERT_TRUE(before.contains(true));
    saveAs(projectPath("Scrolled"));
    projects->performClose();
    ASSERT_EQ(session(), nullptr);
    auto* engine = ostrel_model::AppEngine::cast(app->bootstrap()->getEngine());
    ASSERT_TRUE(runUntil([&] { return engine->numSessionsHeld() == 0; }));
    projects->openProject(projectPath("Scrolled.zmp"));
    ASSERT_TRUE(sessionReady()) << logs.take();
    session()->rackCtlr()->showGroupStack(1, true);
    // The new window gets the same size as the old one, so that the column overflows its view by
    // the same amount and the two fractions can be compared.
    session()->window()->resize(1000, 420);
    ASSERT_TRUE(runUntil([&] { return stackAt(1)->numModuleCtlrs() == before.size(); })) << logs.take();
    EXPECT_EQ(collapsed(stackAt(1)), before);
    // The position may be applied only after the layout, so it is awaited. The message prints the
    // pending target too, which tells a position not yet applied from one that was never read.
    EXPECT_TRUE(runUntil([&] { return std::abs(stackAt(1)->currScrollY() - scrolled) < 0.02f; }))
        << "scrolled to " << stackAt(1)->currScrollY() << ", pending " << stackAt(1)->targetScrollYFraction();
}

TEST_F(SessionTest, AProjectNamedAtLaunchOpensInPlaceOfTheStartupAction)
{
    launch();
    ASSERT_TRUE(sessionReady()) << logs.take();
    saveAs(projectPath("Named"));
    const QStringList names = stackNames(session());
    projects->performClose();
    // The file has to be set before the startup action runs. The preference still asks for a new
    // project, so a window without this path would mean that the file was ignored.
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
    // Each case says what the user answers and what must follow. The close dialog and the save
    // panel are answered separately, since pressing Save can still end in a cancelled panel.
    struct Case {
        const char* name;
        bool edit;
        std::vector<QString> answers;   // the close dialog's buttons
        std::optional<QString> savePath; // the save panel's answer, when it shows
        int dialogs;                     // close dialogs seen
        bool replaced;                   // a new project came
        bool saved;
    };
    // In "save, panel cancelled" the dialog is answered with yes but no path is queued, so the
    // panel returns nothing and the edited project stays. The last case queues "Kept", so the file
    // is written and only then does the new project come.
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
        // The mark is taken before the command, so that the wait below cannot be satisfied by the
        // window being replaced.
        const ProjectWindowMark beforeMark(before);
        // The flag is set on the window directly, which is enough for the close dialog and saves a
        // trip through the engine.
        if (c.edit) before->setDocEdited(true);
        // A script for each case, so its count starts from 0 and its answers do not reach the next
        // case.
        DialogScript script;
        if (!c.answers.empty()) script.setAnswers(c.answers);
        nextPaths.clear();
        if (c.savePath) nextPaths.push_back(c.savePath);
        // Removed before the command, so that the file's existence afterwards tells what this case
        // did.
        QFile::remove(projectPath("Kept.zmp"));
        projects->newDocument();
        if (c.replaced) {
            ASSERT_TRUE(sessionReady(beforeMark)) << logs.take();
        } else {
            // Nothing should happen here, so there is no condition to wait for. The turns give a
            // wrong replacement time to show itself.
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
            // A refused case leaves its edited window open. Without this the next case would start
            // with an edited project whatever its `edit` says.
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
    // This rack says that the transport is running for the rest of the test, without any sound
    // being played.
    s->setRack(std::make_unique<RecordingRack>(calls, true));
    DialogScript script;
    projects->newDocument();
    projects->openDocument();
    projects->performClose();
    EXPECT_FALSE(s->windowShouldClose());
    // New, Open and Close give one warning each, and `windowShouldClose` the fourth, with the same
    // text as Close. The count is asserted because the entries are read by index next.
    ASSERT_EQ(script.count(), 4);
    EXPECT_EQ(script.seen()[0].text, "You cannot create a new project while the transport is running!");
    EXPECT_EQ(script.seen()[1].text, "You cannot open a new project while the transport is running!");
    EXPECT_EQ(script.seen()[2].text, "You cannot close a project while the transport is running!");
    EXPECT_EQ(script.seen()[3].text, "You cannot close a project while the transport is running!");
    for (const SeenDialog& seen : script.seen()) EXPECT_EQ(seen.title, "Warning");
    // Open is refused before its file panel would be shown, so no request reached the script.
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
    // Three kinds of failure are prepared: a file with the wrong content, a path that does not
    // exist and a folder with a project's name.
    ostrel_test::writeFile(bad.toStdString(), "this is not a project");
    QDir().mkpath(projectPath("Folder.zmp"));
    // Each is told by the dispatcher's message; the application is idle again after it.
    for (const QString& path : {bad, projectPath("Missing.zmp"), projectPath("Folder.zmp")}) {
        SCOPED_TRACE(path.toStdString());
        DialogScript script;
        projects->openProject(path);
        // Both conditions are needed: the message may appear while the application is still in its
        // opening state, and the next path can be tried only from the idle one.
        ASSERT_TRUE(runUntil([&] { return script.count() > 0 && ctlr->appState() == ZCAppCtlr::kStateIdle; }))
            << logs.take();
        EXPECT_FALSE(ctlr->fileOpenInProgress());
        EXPECT_EQ(session(), nullptr);
    }
    // An answer for a window nobody waits for only leaves a line.
    logs.take();
    ostrel_base::MemoryManager* mm = ctlr->memoryManagerPtr();
    // The reference number is made up and belongs to no window, so the message has nowhere to go
    // and must not open one.
    ctlr->handleEvent(ostrel_event::ModelEditedMessage::create(mm, ostrel_event::ModelEditedMessage::kAddSession,
                                                               987654, ctlr->dispatcherEid().entityId(),
                                                               ctlr->selfEid(), ostrel_base::EntityId{1, 9, 4, 9},
                                                               nullptr, nullptr));
    EXPECT_NE(logs.take().find("new session done for no waiting window: 987654"), std::string::npos);
    EXPECT_FALSE(projects->aSessionIsOpen());
    // A second open while one is in flight is refused: one read, one window.
    const ProjectWindowMark previous(session());
    // No turn of the event loop lies between the two calls, so the first open cannot have finished
    // when the second is tried. One returns true and the other false.
    EXPECT_TRUE(projects->openSession(projectPath("Good.zmp")));
    EXPECT_FALSE(projects->openSession(projectPath("Good.zmp")));
    ASSERT_TRUE(sessionReady(previous)) << logs.take();
    EXPECT_EQ(stackNames(session()), names);
}

// A letter reaches the engine, which hands it to the stack whose preset answers that key: the
// stack asks for that preset next and says so (2007). Space and Return run the transport.
TEST_F(SessionTest, KeysSelectTheStacksPresetsInTheEngineAndRunTheTransportButIgnoreRepeats)
{
    launch();
    ASSERT_TRUE(sessionReady()) << logs.take();
    ZCSessionCtlr* s = session();
    ASSERT_GE(s->rackCtlr()->numGroups(), 2);
    const ostrel_views::OZR_Z3A_ZMEntityId stack(stackEidAt(s, 1));
    ostrel_base::MemoryManager* mm = ctlr->memoryManagerPtr();
    auto probe = makeProbe();
    ostrel_model::PresetDetail* first = nullptr;
    std::vector<int32_t> nextPresets;
    // Serves two properties: 2001 brings the list of presets, of which the first is taken, and
    // 2007 brings the number of the preset asked for next. Anything without the expected types is
    // passed over.
    probe->onEvent = [&](ostrel_base::Event* event) {
        auto* change = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event);
        if (!change) return;
        if (change->getPropertyId() == 2001 && !first) {
            auto* list = dynamic_cast<ostrel_base::ArrayList*>(change->getValueObject());
            auto* detail = list && list->size() ? dynamic_cast<ostrel_model::PresetDetail*>(list->get(0)) : nullptr;
            if (detail) {
                // The detail belongs to the event's list, so the test takes a copy from its own
                // memory manager and retains it to use it after this handler returns. The matching
                // release follows once the copy has been sent.
                first = static_cast<ostrel_model::PresetDetail*>(detail->cloneWithMemoryManager(mm));
                first->retain();
            }
        } else if (change->getPropertyId() == 2007) {
            if (auto* number = dynamic_cast<ostrel_base::Integer*>(change->getValueObject()))
                nextPresets.push_back(number->getValue());
        }
    };
    // Subscribed before any key is pressed, so the first change is not missed.
    probe->subscribeToPropertyChange(2007, stack);
    probe->getPropertyForEntity(2001, stack);
    ASSERT_TRUE(runUntil([&] { return first != nullptr; })) << logs.take();
    // The key is set on the copy, which goes back to the stack as the detail of preset 0. From
    // then on "a" belongs to that preset.
    first->setKeyAssign('a');
    probe->setPropertyForEntity(2005, ostrel_base::Integer::create(mm, 0), first, stack);
    first->release();

    std::vector<std::string> calls;
    s->setRack(std::make_unique<RecordingRack>(calls));
    // The recording rack is in place by now, so a key taken for the transport would show up in
    // `calls` and not start the engine.
    press(s->window(), Qt::Key_A, "a");
    ASSERT_TRUE(runUntil([&] { return !nextPresets.empty(); })) << "the stack never heard the key\n" << logs.take();
    // The list holds preset 0 once: one press gives one request.
    EXPECT_EQ(nextPresets, (std::vector<int32_t>{0}));
    // A repeated "a" and a key no preset answers change nothing in the engine.
    press(s->window(), Qt::Key_A, "a", true);
    press(s->window(), Qt::Key_B, "b");
    press(s->window(), Qt::Key_7, "7");
    press(s->window(), Qt::Key_Space, " ");
    press(s->window(), Qt::Key_Space, " ", true);
    press(s->window(), Qt::Key_Return, "\r");
    press(s->window(), Qt::Key_Return, "\r", true);
    press(s->window(), Qt::Key_Minus, "-");
    // The key after them does answer: everything before it has been through the engine.
    press(s->window(), Qt::Key_A, "a");
    ASSERT_TRUE(runUntil([&] { return nextPresets.size() >= 2; })) << logs.take();
    settle(5);
    // Two zeros come from the two first presses of "a"; the repeated "a", "b", "7" and "-" add
    // nothing. In the same way Space gives one "toggle" and Return one "reset", although both were
    // also sent as repeats.
    EXPECT_EQ(nextPresets, (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(calls, (std::vector<std::string>{"toggle", "reset"}));
}

// A controller that took the keyboard gets every key, down and up, and the window does nothing
// else with them.
class KeyTaker : public RecordingCtlr {
public:
    using RecordingCtlr::RecordingCtlr;
    // Focus changes go into the same list as the keys, so the test can check the order of the two.
    void setKeyboardFocus(bool focused) override { seen.push_back(focused ? "focus on" : "focus off"); }
    void handleKeyEvent(const QKeyEvent& event, bool isDown) override
    {
        // The event's text is added after the word, so a space key reads "down" followed by two
        // spaces.
        seen.push_back((isDown ? "down " : "up ") + event.text().toStdString());
    }
    std::vector<std::string> seen;
};

TEST_F(SessionTest, TheControllerHoldingTheKeyboardGetsEveryKeyDownAndUp)
{
    launch();
    ASSERT_TRUE(sessionReady()) << logs.take();
    ZCSessionCtlr* s = session();
    std::vector<std::string> calls;
    s->setRack(std::make_unique<RecordingRack>(calls));
    KeyTaker first(ctlr);
    KeyTaker second(ctlr);
    s->controllerWantsKeyboardFocus(&first);
    // Space would run the transport if the window handled it, which makes it a good key to prove
    // that the window does not.
    press(s->window(), Qt::Key_Space, " ");
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(s->window(), &up);
    // Giving the keyboard to another controller tells the first one that it has lost it. That is
    // the "focus off" at the end of its list, and the "a" pressed next reaches only the second.
    s->controllerWantsKeyboardFocus(&second);
    press(s->window(), Qt::Key_A, "a");
    EXPECT_EQ(first.seen, (std::vector<std::string>{"focus on", "down  ", "up  ", "focus off"}));
    EXPECT_EQ(second.seen, (std::vector<std::string>{"focus on", "down a"}));
    EXPECT_TRUE(calls.empty()) << "the transport keys went to the focused controller";
    // Released without being told; the window handles keys again.
    s->controllerReleaseKeyboardFocus();
    press(s->window(), Qt::Key_Space, " ");
    QApplication::sendEvent(s->window(), &up);
    EXPECT_EQ(second.seen.size(), 2u);
    // One entry for a press and a release: the transport is toggled when the key goes down, and
    // letting it go does nothing.
    EXPECT_EQ(calls, (std::vector<std::string>{"toggle"}));
}

// A view registered through its controller's parents shows full screen on its key and goes back
// to its place and frame when hidden.
class FullScreenOwner : public RecordingCtlr {
public:
    using RecordingCtlr::RecordingCtlr;
    // A null view is recorded under a different word, so the final comparison also proves that the
    // owner was given a view both times.
    void prepareViewForFullscreen(QWidget* view) override { seen.push_back(view ? "prepare" : "prepare none"); }
    void recoverViewFromFullscreen(QWidget* view) override { seen.push_back(view ? "recover" : "recover none"); }
    std::vector<std::string> seen;
};

TEST_F(SessionTest, AFullScreenViewShowsOnItsKeyAndReturnsToItsPlace)
{
    launch();
    ASSERT_TRUE(sessionReady()) << logs.take();
    ZCSessionCtlr* s = session();
    FullScreenOwner owner(ctlr);
    owner.setParent(s);
    // `home` stands for the place a view normally has. It owns `view` through Qt's parent link, so
    // the view has to be back in it by the end to be deleted with it.
    QWidget home(s->window());
    home.setObjectName("home");
    auto* view = new QWidget(&home);
    view->setGeometry(5, 6, 70, 40);
    // Nothing registered, nothing to hide: the keys change nothing.
    press(s->window(), Qt::Key_unknown, QString(QChar(char16_t(0x2122))));
    press(s->window(), Qt::Key_unknown, QString(QChar(char16_t(0x00BA))));
    EXPECT_EQ(s->fullScreenWindow(0), nullptr);

    // The last argument, 0, is the screen that `fullScreenWindow(0)` is asked about below.
    owner.registerFullScreenView(view, &owner, 2, 0);
    press(s->window(), Qt::Key_unknown, QString(QChar(char16_t(0x2122))));
    QWidget* full = s->fullScreenWindow(0);
    ASSERT_NE(full, nullptr);
    EXPECT_TRUE(full->isVisible());
    // The view itself is moved into the full screen window, not copied, so its top-level window
    // changes.
    EXPECT_EQ(view->window(), full);
    EXPECT_EQ(full->geometry(), QGuiApplication::primaryScreen()->geometry());
    press(s->window(), Qt::Key_unknown, QString(QChar(char16_t(0x00BA))));
    EXPECT_FALSE(full->isVisible());
    EXPECT_EQ(view->parentWidget(), &home);
    // The frame has to be put back along with the parent, since it was given a different size on
    // the full screen.
    EXPECT_EQ(view->geometry(), QRect(5, 6, 70, 40));
    EXPECT_EQ(owner.seen, (std::vector<std::string>{"prepare", "recover"}));
}

TEST_F(SessionTest, TheFileMenuEnablesWhatApplies)
{
    launch();
    ASSERT_TRUE(sessionReady()) << logs.take();
    auto* file = session()->menuBar()->findChild<QMenu*>("fileMenu");
    // Finds an action by its object name and uses it without a check, so a renamed item would
    // crash the test and not merely fail it.
    auto enabled = [&](const char* name) { return file->findChild<QAction*>(name)->isEnabled(); };
    Q_EMIT file->aboutToShow();
    EXPECT_TRUE(enabled("closeItem"));
    EXPECT_TRUE(enabled("saveAsItem"));
    EXPECT_FALSE(enabled("saveItem")) << "nothing to save";
    EXPECT_TRUE(enabled("newItem"));
    EXPECT_TRUE(enabled("openItem"));
    session()->setDocEdited(true);
    // The items are brought up to date when the menu is about to show, so the signal is sent again
    // after each change of the project's state.
    Q_EMIT file->aboutToShow();
    EXPECT_TRUE(enabled("saveItem"));
    EXPECT_EQ(file->findChild<QAction*>("saveItem")->shortcut(), QKeySequence(QKeySequence::Save));
    session()->setDocEdited(false);
    projects->performClose();
    // The welcome window has a File menu of its own. The session's went with its window, so the
    // old `file` pointer is not used again.
    auto* welcomeFile = projects->existingWelcomeCtlr()->window()->findChild<QMenu*>("fileMenu");
    Q_EMIT welcomeFile->aboutToShow();
    EXPECT_FALSE(welcomeFile->findChild<QAction*>("closeItem")->isEnabled());
    EXPECT_FALSE(welcomeFile->findChild<QAction*>("saveAsItem")->isEnabled());
    EXPECT_FALSE(welcomeFile->findChild<QAction*>("saveItem")->isEnabled());
}

TEST_F(SessionTest, TheWelcomeWindowListsExistingRecentsNewestFirstAndClosingItQuits)
{
    // Replaces the preferences from `SetUp`, which works because the application has not been
    // started yet.
    writePrefs("{\"StartupAction\": 0, \"CheckNewsFeed\": \"NO\", \"LogLevel\": 1, \"EnableLogFile\": 0}");
    launch();
    ASSERT_TRUE(runUntil([&] {
        return projects->existingWelcomeCtlr() && projects->existingWelcomeCtlr()->isVisible();
    })) << "nothing opens at start-up: the welcome window shows";
    const char* files[] = {"Old.zmp", "New.zmp", "Gone.zmp", "Middle.zmp"};
    // Ages in seconds, matched to `files` by index, so by file time the order is New, Middle, Old.
    // The third entry is skipped below and never gets a file.
    const long ages[] = {3000, 10, 0, 500};
    for (int i = 0; i < 4; ++i) {
        const QString path = projectPath(files[i]);
        if (i == 2) continue; // deleted since
        ostrel_test::writeFile(path.toStdString(), "x");
        const time_t when = time(nullptr) - ages[i];
        // Sets both the access and the modification time, so the files look 3000, 10 and 500
        // seconds old although they are written within moments of each other.
        utimbuf times{when, when};
        utime(path.toUtf8().constData(), &times);
    }
    // Adding backwards puts Old at the front of the stored list, then New, Gone and Middle. The
    // window must show New, Middle and Old, which follows from the files' times and not from the
    // order of adding.
    for (int i = 3; i >= 0; --i) ctlr->addRecentProjectPath(projectPath(files[i]));
    ostrel_oc_ctl::ZCWelcomeCtlr* welcome = projects->existingWelcomeCtlr();
    // Shown again after the files and paths are in place, so that the list is read with them
    // there.
    welcome->show();
    ostrel_oc_ctl::ZMRootBrowserItem* recents = welcome->recentsRootBrowserItem();
    EXPECT_EQ(recents->name(), "Recents");
    ASSERT_EQ(recents->numChildren(), 3);
    EXPECT_EQ(recents->childAtIndex(0)->name(), "New.zmp");
    EXPECT_EQ(recents->childAtIndex(1)->name(), "Middle.zmp");
    EXPECT_EQ(recents->childAtIndex(2)->name(), "Old.zmp");
    ASSERT_EQ(welcome->recentFilesListView()->numberOfListItems(), 3);
    auto* newest = qobject_cast<ostrel_views::ZVProjectListItem*>(welcome->recentFilesListView()->listItemAtIndex(0));
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(newest->title(), "New.zmp");
    EXPECT_EQ(newest->path(), projectPath("New.zmp"));
    EXPECT_FALSE(newest->date().isEmpty());
    EXPECT_EQ(welcome->startupMenu()->currentData().toInt(), 0);
    welcome->startupMenu()->setCurrentIndex(2);
    // `setCurrentIndex` does not send `activated`, which Qt keeps for a choice made by the user,
    // so the signal is sent by hand.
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
    // Sixty paths go in and the newest comes first. With 50 kept, the list runs from 59 down to
    // 10, and 0 to 9 have dropped off the end. The files need not exist for this list.
    for (int i = 0; i < 60; ++i) ctlr->addRecentProjectPath(QString("/p/%1.zmp").arg(i));
    const QStringList recents = ctlr->getRecentProjectPaths().value_or(QStringList());
    ASSERT_EQ(recents.size(), ZCProjectCommands::kMaxRecentProjects);
    EXPECT_EQ(recents.front(), "/p/59.zmp");
    EXPECT_EQ(recents.back(), "/p/10.zmp");
}

// Writes an archive with a single entry, whose name is stored as given. The asserts need a void
// function, so a failure is recorded but the caller goes on.
void makeProjectZip(const QString& path, const char* entry, const std::string& bytes)
{
    zipFile zf = zipOpen64(path.toUtf8().constData(), APPEND_STATUS_CREATE);
    ASSERT_NE(zf, nullptr);
    zip_fileinfo info{};
    ASSERT_EQ(zipOpenNewFileInZip64(zf, entry, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0), ZIP_OK);
    zipWriteInFileInZip(zf, bytes.data(), unsigned(bytes.size()));
    zipCloseFileInZip(zf);
    // Closing writes the archive's directory at its end; without it the file could not be read as
    // an archive.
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
    // The saved project's own bytes serve as the auto-save, so the recovered project must show the
    // same stacks.
    const QByteArray bytes = saved.readAll();
    // With "Song.zmp" and "Song-1.zmp" both taken, the first free name is "Song-2.zmp". The
    // content does not matter, only that the file exists.
    ostrel_test::writeFile(projectPath("Song-1.zmp").toStdString(), "taken");
    QDir().mkpath(projectPath("AutoSave"));
    const QString archive = projectPath("AutoSave/Song-auto.zip");
    makeProjectZip(archive, "Song-auto.zmp", bytes.toStdString());
    projects->performClose();
    // No project is open at this point, so the mark stands for no window, and the recovered
    // project's is the first that can match.
    const ProjectWindowMark previous(session());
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

// The stored frame is used only when it is four numbers a screen holds; anything else gives the
// tall window at the top of the primary screen.
TEST_F(SessionTest, AStoredFrameThatIsNotFourNumbersOnAScreenGivesTheTallWindow)
{
    launch();
    ASSERT_TRUE(sessionReady()) << logs.take();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Half the screen, yet never narrower than the window can be (a stack's column keeps its width).
    QWidget* first = session()->window();
    // On a screen 1200 wide, half is 600; if the window needs at least 700, the width is 700.
    // Asking for less would let the window grow by itself and the comparison of sizes would fail.
    const int goodWidth = std::max({available.width() / 2, first->minimumSizeHint().width(), first->minimumWidth()});
    const int goodHeight = std::max(available.height() / 2, first->minimumHeight());
    // Inside the screen even where the window's minimum leaves no room for the offset.
    const QRect good(available.x() + std::clamp(available.width() - goodWidth, 0, 30),
                     available.y() + std::clamp(available.height() - goodHeight, 0, 20), goodWidth, goodHeight);
    // A null value removes the entry; any other is stored as it is. `applied` tells whether the
    // new window takes the stored frame or the fallback.
    struct Case {
        const char* name;
        nlohmann::json stored; // null: no entry
        bool applied;
    };
    const std::vector<Case> cases{
        {"none", nullptr, false},
        {"three numbers", {10, 10, 500}, false},
        {"five numbers", {10, 10, 500, 400, 1}, false},
        {"a text", "10 10 500 400", false},
        {"a text among numbers", {10, "ten", 500, 400}, false},
        {"zero width", {10, 10, 0, 400}, false},
        {"off every screen", {available.right() + 500, 10, 300, 200}, false},
        {"larger than the screen", {0, 0, available.width() + 200, 300}, false},
        {"on the screen", {good.x(), good.y(), good.width(), good.height()}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The platform's last frame changes of the window on show store its frame: let them
        // land before the entry is written.
        settle(5);
        {
            // The store lives in a block of its own and is synchronized in it, so the entry is
            // written before the new window looks for it.
            ostrel_plat::UserDefaults store(ostrel_plat::UserDefaults::kDefaultDomain);
            if (c.stored.is_null())
                store.remove("MainWindowRect");
            else
                store.setValue("MainWindowRect", c.stored);
            ASSERT_TRUE(store.synchronize());
        }
        // Every case opens a new project over the last one, so the mark is renewed each time
        // round.
        const ProjectWindowMark before(session());
        projects->newDocument();
        ASSERT_TRUE(sessionReady(before)) << logs.take();
        QWidget* window = session()->window();
        if (c.applied) {
            // The size is compared without the window's frame, as that is what was stored, and the
            // vertical place must match exactly too.
            EXPECT_EQ(window->geometry().size(), good.size());
            // A window as wide as the screen may be nudged by its frame's margin to stay on it.
            EXPECT_LE(std::abs(window->geometry().x() - good.x()), 2);
            EXPECT_EQ(window->geometry().y(), good.y());
        } else {
            // The fallback is checked by its corner, frame included, and by its height, which
            // fills the available screen. Its width is not compared.
            EXPECT_EQ(window->frameGeometry().topLeft(), available.topLeft());
            EXPECT_EQ(window->geometry().height(), available.height());
        }
    }
}

// What control surfaces and the dispatcher send the window, well formed or not.
TEST_F(SessionTest, ViewRequestsAndTemplateListsOfTheWrongFormAreIgnored)
{
    launch();
    ASSERT_TRUE(sessionReady()) << logs.take();
    ZCSessionCtlr* s = session();
    ostrel_base::MemoryManager* mm = ctlr->memoryManagerPtr();
    auto integer = [&](int32_t v) { return ostrel_base::Integer::create(mm, v); };
    // The cases run in order on one window, so an ignored value is expected to leave the view of
    // the case before it.
    struct ViewCase {
        const char* name;
        ostrel_base::Object* value;
        int32_t shown;
    };
    // The third case returns to the mixer, and each later one must stay there. The text "2" and
    // the float 2.0 would show the rack if they were converted to a number.
    const std::vector<ViewCase> views{
        {"0: the mixer", integer(0), ZCSessionCtlr::kMixerView},
        {"2: the rack", integer(2), ZCSessionCtlr::kRackView},
        {"3: the mixer", integer(3), ZCSessionCtlr::kMixerView},
        {"1: nothing", integer(1), ZCSessionCtlr::kMixerView},
        {"a text", ostrel_base::String::create(mm, "2"), ZCSessionCtlr::kMixerView},
        {"a float", ostrel_base::Float::create(mm, 2.0f), ZCSessionCtlr::kMixerView},
        {"no value", nullptr, ZCSessionCtlr::kMixerView},
    };
    for (const ViewCase& c : views) {
        SCOPED_TRACE(c.name);
        deliverChange(s->sessionEid(), ZCSessionCtlr::kPropViewRequest, nullptr, c.value);
        EXPECT_EQ(s->currentPanel(), c.shown);
    }

    // The dispatcher answered both template requests when the session was bound.
    ASSERT_TRUE(runUntil([&] { return !s->templateNames(2).isEmpty(); })) << logs.take();
    const QStringList normal = s->templateNames(2);
    const QStringList aux = s->templateNames(3);
    auto names = [&](std::vector<ostrel_base::Object*> items) {
        ostrel_base::ArrayList* list = ostrel_base::ArrayList::create(mm, 4);
        for (ostrel_base::Object* item : items) list->add(item);
        return list;
    };
    const ostrel_base::EntityId dispatcher = ctlr->dispatcherEid().entityId();
    // Three messages, each wrong in one way: a type of 4, no type at all, and a text where the
    // list should be. The lists for types 2 and 3 must both stay as they were.
    deliverChange(dispatcher, ZCSessionCtlr::kPropStackTemplates, integer(4),
                  names({ostrel_base::String::create(mm, "Other")}));
    deliverChange(dispatcher, ZCSessionCtlr::kPropStackTemplates, nullptr,
                  names({ostrel_base::String::create(mm, "No type")}));
    deliverChange(dispatcher, ZCSessionCtlr::kPropStackTemplates, integer(2), ostrel_base::String::create(mm, "x"));
    EXPECT_EQ(s->templateNames(2), normal) << "other types, no type, no list: dropped";
    EXPECT_EQ(s->templateNames(3), aux);
    deliverChange(dispatcher, ZCSessionCtlr::kPropStackTemplates, integer(3),
                  names({ostrel_base::String::create(mm, "Aux A"), integer(7), ostrel_base::String::create(mm, "Aux B")}));
    // The list for type 3 is replaced as a whole, without the 7 between the two names, and type 2
    // keeps its own.
    EXPECT_EQ(s->templateNames(3), (QStringList{"Aux A", "Aux B"})) << "names that are not texts are left out";
    EXPECT_EQ(s->templateNames(2), normal);
}

// The view state the project was saved with comes back with the session: the rack shows the
// stack and the library tab it held, and a save stores what the rack shows.
TEST_F(SessionTest, TheStoredViewStateShowsTheStackAndLibraryTab)
{
    launch();
    ASSERT_TRUE(sessionReady()) << logs.take();
    ZCSessionCtlr* s = session();
    ostrel_oc_ctl::ZCRackCtlr* rack = s->rackCtlr();
    const int32_t last = rack->numGroups() - 1;
    ASSERT_GE(last, 1);
    // Both settings start at 0, so the values set from the state below are real changes.
    rack->showGroupStack(0, true);
    rack->setLibraryTabOffset(0);
    ostrel_base::MemoryManager* mm = ctlr->memoryManagerPtr();
    // Builds the form in which the view state arrives: a list holding one map, with Integer keys
    // and the values to be tested.
    auto stateOf = [&](std::vector<std::pair<int32_t, ostrel_base::Object*>> entries) {
        ostrel_base::HashMap* map = ostrel_base::HashMap::create(mm, 7);
        for (auto& [key, value] : entries) map->set(ostrel_base::Integer::create(mm, key), value);
        ostrel_base::ArrayList* list = ostrel_base::ArrayList::create(mm, 1);
        list->add(map);
        return list;
    };
    // Hands the session a message like the one the engine sends when a project has been added,
    // with the view state as its list. It is handled within the call, so the rack can be checked
    // right after.
    auto added = [&](ostrel_base::ArrayList* list) {
        s->handleSessionMessage(ostrel_event::ModelEditedMessage::create(
            mm, ostrel_event::ModelEditedMessage::kAddSessionDone, 0, s->sessionEid(), s->selfEid(), s->sessionEid(),
            nullptr, list));
    };
    added(stateOf({{1, ostrel_base::Float::create(mm, float(last) + 0.7f)},
                   {2, ostrel_base::Float::create(mm, 1.9f)},
                   {5, ostrel_base::Float::create(mm, 3.0f)}}));
    // The Floats are cut to whole numbers, not rounded: with a last stack of 3, the stored 3.7
    // gives 3, and 1.9 gives library tab 1. Key 1 is the stack and key 2 the tab.
    EXPECT_EQ(rack->currGroupOffset(), last);
    EXPECT_EQ(rack->getLibraryTabOffset(), 1);
    // An Integer 0 and a text "0" would move both settings back to 0 if they were accepted. A
    // missing list and an empty one follow, and neither may change anything.
    added(stateOf({{1, ostrel_base::Integer::create(mm, 0)}, {2, ostrel_base::String::create(mm, "0")}}));
    added(nullptr);
    added(ostrel_base::ArrayList::create(mm, 1));
    EXPECT_EQ(rack->currGroupOffset(), last) << "values that are not Float, no state: nothing";
    EXPECT_EQ(rack->getLibraryTabOffset(), 1);

    // Saved and opened again, the project shows the same stack and library tab (not the last
    // stack, which an opened project shows without a view state).
    rack->showGroupStack(last - 1, true);
    rack->setLibraryTabOffset(2);
    rack->showLibraryTab(2);
    saveAs(projectPath("View"));
    projects->performClose();
    projects->openProject(projectPath("View.zmp"));
    ASSERT_TRUE(sessionReady()) << logs.take();
    // The stored view is applied by messages that may still be under way when the window is ready,
    // so they get a few turns first.
    settle(5);
    EXPECT_EQ(session()->rackCtlr()->currGroupOffset(), last - 1);
    EXPECT_EQ(session()->rackCtlr()->getLibraryTabOffset(), 2);
}

// Each stack without a colour of its own takes the next of the rack's colours; a saved project
// brings its colours back.
TEST_F(SessionTest, StacksTakeTheirColoursAndKeepThemThroughSaveAndOpen)
{
    launch();
    ASSERT_TRUE(sessionReady()) << logs.take();
    ZCSessionCtlr* s = session();
    const int32_t count = s->rackCtlr()->numGroups();
    ASSERT_GE(count, 2);
    // A second rack controller, used only for its colour sequence. It starts from the beginning,
    // and each call moves on to the next colour, so the colours are collected in the order of the
    // stacks.
    ostrel_oc_ctl::ZCRackCtlr sequence(ctlr);
    std::vector<QRgb> expected;
    for (int32_t i = 0; i < count; ++i) expected.push_back(sequence.nextGroupColor().rgb());
    EXPECT_EQ(stackColours(s), expected);
    EXPECT_EQ(expected[0], QColor::fromHsvF(0.0f, 0.7f, 0.8f).rgb()) << "the first is a red";
    settle(3);
    // The colours are proposed by the interface, so the turns before this give a wrong mark of an
    // edit time to arrive.
    EXPECT_FALSE(s->edited()) << "a proposed colour is no edit";
    const QImage shot = saveShot(s->window(), "Session/colours");
    // The colours are compared in the picture as well, so a tab that holds the right colour but
    // draws another is noticed.
    for (int32_t i = 0; i < count; ++i)
        EXPECT_EQ(sessionPixelAt(shot, tabPoint(s, i)).rgb(), expected[size_t(i)]) << "the tab of stack " << i;

    // A colour the user gave the second stack shows at once and is saved with it.
    auto probe = makeProbe();
    // The same three fractions go into the message below, so both sides come to the same 8-bit
    // colour and can be compared exactly.
    const QColor chosen = QColor::fromRgbF(0.1f, 0.5f, 0.9f);
    probe->setPropertyForEntity(4003, nullptr,
                                ostrel_base::Color::create(ctlr->memoryManagerPtr(), 0.1f, 0.5f, 0.9f, 1.0f),
                                ostrel_views::OZR_Z3A_ZMEntityId(stackEidAt(s, 1)));
    ASSERT_TRUE(runUntil([&] { return stackColours(s)[1] == chosen.rgb(); })) << logs.take();
    EXPECT_EQ(s->rackCtlr()->groupCtlrAtIndex(1)->groupColor().rgb(), chosen.rgb());
    // From here the list mixes the chosen colour with the proposed ones, so the last comparison
    // checks that both kinds survive the save and that the second stack does not fall back to the
    // sequence.
    expected[1] = chosen.rgb();
    saveAs(projectPath("Colours"));
    projects->performClose();
    projects->openProject(projectPath("Colours.zmp"));
    ASSERT_TRUE(sessionReady()) << logs.take();
    ASSERT_TRUE(runUntil([&] { return stackColours(session()) == expected; }))
        << "the saved colour never came back\n"
        << logs.take();
}

} // namespace
} // namespace ostrel_oc_ctl_test
