// Saving a project through the booted application (offscreen; the dialog cases once more on a
// real X display): a save that fails keeps the work as it was and says why in words, and the
// project's save panel completes the name with ".zmp" before it looks for a file to replace.
//
// Faults that stop every user, root included (tests may run as root, whom folder permissions do
// not stop): a project file made read-only (its mode bits, which the save honours for anyone),
// a folder gone since the project was opened, a path through a regular file, and /sys, which
// takes no new files from anyone. A folder made read-only by its permissions is a fault only for
// a user without privileges, so that case runs only as such a user.
#include "oc_ctl/support/ControllerFixture.h"
#include "oc_ctl/support/ProjectWindowReady.h"
#include "oc_ctl/support/RunQtUntil.h"
#include "oc_ctl/windows/DialogScript.h"
#include "views/support/ViewTestSupport.h"

#include "base/BaseFixture.h"
#include "base/Domain.h"
#include "engine/Bootstrap.h"
#include "engine/audio/AppEngine.h"
#include "event/PresetCommand.h"
#include "oc_ctl/windows/ZCAppCtlr.h"
#include "oc_ctl/windows/ZCProjectCommands.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/dialogs/ZCFileDialogs.h"
#include "oc_ctl/windows/dialogs/ZCModalRunner.h"
#include "plat/AudioDeviceLister.h"
#include "plat/Paths.h"
#include "plat/audio/SystemAudioDevices.h"
#include "support/TestEnv.h"
#include "views/ZVViewManager.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ostrel_oc_ctl_test {
namespace project_save {

using ostrel_oc_ctl::ZCAppCtlr;
using ostrel_oc_ctl::ZCAppLaunch;
using ostrel_oc_ctl::ZCFileDialogRequest;
using ostrel_oc_ctl::ZCFileDialogs;
using ostrel_oc_ctl::ZCProjectCommands;
using ostrel_oc_ctl::ZCSessionCtlr;

// A name typed into the panel's name field as the user types it: into the focused field, over
// what it held (the panel follows its file list into an unfocused field).
void typeName(QFileDialog* panel, const QString& name)
{
    auto* edit = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    panel->activateWindow();
    (void)QTest::qWaitForWindowActive(panel, 5000);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, name);
    ASSERT_EQ(edit->text(), name);
}

// The panel's Save button, as the user clicks it.
void pressSave(QFileDialog* panel)
{
    auto* box = panel->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QPushButton* save = box ? box->button(QDialogButtonBox::Save) : nullptr;
    ASSERT_NE(save, nullptr);
    ASSERT_TRUE(save->isEnabled());
    save->click();
}

bool onX() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// A picture of the dialog as it shows: the screen itself on X, the dialog offscreen. The point
// given in the dialog's own coordinates is answered in the picture's.
QImage shoot(QDialog* dialog, const QString& name, QPoint* inDialog)
{
    if (!onX()) return ostrel_views_test::saveShot(dialog, QStringLiteral("ProjectSave/") + name);
    (void)QTest::qWaitForWindowExposed(dialog, 5000);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    ostrel_views_test::saveImageShot(screen, QStringLiteral("ProjectSave/xvfb-") + name);
    *inDialog = dialog->mapToGlobal(*inDialog);
    return screen;
}

// Every dialog the application runs while a test goes on: the message and question panels are
// recorded (and pictured when a name is given for the next one) and answered with the next
// answer ("ok" by default); the file panel is handed to `filePanel`, or cancelled.
class Dialogs {
public:
    Dialogs() : runner_([this](QDialog* dialog) { return run(dialog); }) {}
    std::vector<SeenDialog> seen;
    std::deque<QString> answers;        // "ok", "cancel", "yes" (Save), "no" (Don't Save)
    std::function<void(QFileDialog*)> filePanel;
    QString shotName;                   // the next message panel's picture
    bool shotGroundSeen = false;

    bool sawTextWith(const QString& part) const
    {
        for (const SeenDialog& d : seen)
            if (d.text.contains(part)) return true;
        return false;
    }

private:
    int run(QDialog* dialog)
    {
        if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
            if (filePanel) filePanel(files);
            if (files->isVisible() && files->result() != QDialog::Accepted) files->reject();
            return files->result();
        }
        seen.push_back(SeenDialog{dialog->objectName(), dialog->windowTitle(), DialogScript::textOf(dialog), {}});
        if (!shotName.isEmpty()) {
            QPoint corner(4, 4);
            const QImage picture = shoot(dialog, shotName, &corner);
            const QColor ground = ostrel_views::ZVViewManager::instance().getColor(QStringLiteral("z3StackBg"));
            shotGroundSeen = ostrel_views_test::sameColor(ostrel_views_test::probe(picture, corner), ground, 6);
            shotName.clear();
        }
        QString role = QStringLiteral("ok");
        if (!answers.empty()) {
            role = answers.front();
            answers.pop_front();
        }
        // The short and the long message panel, and the save-changes panel, name their buttons
        // each in their own way.
        const QString big = QStringLiteral("bigMsg") + role.left(1).toUpper() + role.mid(1) + QStringLiteral("Button");
        if (!DialogScript::press(dialog, role + QStringLiteral("Button")) && !DialogScript::press(dialog, big))
            ADD_FAILURE() << "no button " << role.toStdString() << " on " << dialog->objectName().toStdString();
        return dialog->result();
    }

    ostrel_oc_ctl::ZCScopedModalRunner runner_;
};

class ProjectSaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string none = "ostrel-none-" + std::to_string(getpid());
        setenv("JACK_DEFAULT_SERVER", none.c_str(), 1);
        previousLister = ostrel_plat::AudioDeviceLister::install(&devices);
        const std::string config = ostrel_plat::Paths::configFolder();
        ostrel_plat::Paths::ensureFolder(config);
        ostrel_test::writeFile(config + "/com.ostrel.Cadmora4.json",
                               "{\"StartupAction\": 1, \"CheckNewsFeed\": \"NO\", \"LogLevel\": 1, \"EnableLogFile\": 0}");
        previousFiles = ZCFileDialogs::install([this](const ZCFileDialogRequest& request) -> std::optional<QString> {
            // No path given: the application's own panel (scripted through the modal runner).
            if (nextPaths.empty()) return qtPanel(request);
            const QString path = nextPaths.front();
            nextPaths.pop_front();
            return path;
        });
        ostrel_model::BootstrapHooks boot;
        ostrel_model::AppEngine::fillBootstrapHooks(boot, ostrel_model::AppEngine::kNullDeviceId);
        ostrel_model::BootstrapOptions options;
        options.skipMidi = true;
        app = ZCAppCtlr::awakeFromNib(std::move(boot), options, {});
        ASSERT_NE(app, nullptr) << logs.take();
        ctlr = app->controller();
        projects = ctlr->projects();
        ASSERT_TRUE(sessionReady()) << logs.take();
    }
    void TearDown() override
    {
        probes.clear();
        app.reset();
        ZCFileDialogs::install(std::move(previousFiles));
        ostrel_plat::AudioDeviceLister::install(previousLister);
        unsetenv("JACK_DEFAULT_SERVER");
    }
    // The default panel, as if no provider were installed.
    static std::optional<QString> qtPanel(const ZCFileDialogRequest& request)
    {
        ZCFileDialogs::Provider self = ZCFileDialogs::install(nullptr);
        std::optional<QString> path = ZCFileDialogs::run(request);
        ZCFileDialogs::install(std::move(self));
        return path;
    }
    bool runUntil(const std::function<bool()>& done, int timeoutMs = 30000) { return runQtUntil(done, timeoutMs); }
    void settle(int turns = 20)
    {
        for (int i = 0; i < turns; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    bool sessionReady(ProjectWindowMark previous = {})
    {
        return runUntil([&] { return projectWindowReady(ctlr, previous, 2); });
    }
    ZCSessionCtlr* session() const { return projects->currentSessionCtlr(); }
    // A real edit: a stack's preset duplicated in the engine changes the session, which marks
    // the window.
    void edit()
    {
        ZCSessionCtlr* s = session();
        auto probe = std::make_unique<RecordingCtlr>(ctlr);
        probe->setParent(ctlr);
        ctlr->setupController(probe.get(), -1);
        ostrel_base::Domain* ui = ctlr->interfaceDomain();
        ostrel_base::Domain::setCurrentDomain(ui);
        ui->postEvent(ostrel_event::PresetCommand::createDuplicate(ctlr->memoryManagerPtr(), probe->selfEid(),
                                                                   s->rackCtlr()->groupCtlrAtIndex(1)->groupEid()));
        probes.push_back(std::move(probe));
        ASSERT_TRUE(runUntil([&] { return s->edited(); })) << logs.take();
    }
    // What a failed save must leave as it was.
    struct Kept {
        QString title;
        QString name;
        QString path;
        QStringList recents;
        QString lastFile;
        QString lastFolder;
    };
    Kept kept() const
    {
        ZCSessionCtlr* s = session();
        return Kept{s->window()->windowTitle(), s->sessionName(), s->sessionPathname(),
                    ctlr->getRecentProjectPaths().value_or(QStringList()),
                    ZCAppCtlr::getStringPref("LastFilePath").value_or(""),
                    ZCAppCtlr::getStringPref("LastProjectSavePath").value_or("")};
    }
    void expectKept(const Kept& before)
    {
        ZCSessionCtlr* s = session();
        ASSERT_NE(s, nullptr);
        const Kept now = kept();
        EXPECT_EQ(now.title, before.title);
        EXPECT_EQ(now.name, before.name);
        EXPECT_EQ(now.path, before.path);
        EXPECT_EQ(now.recents, before.recents);
        EXPECT_EQ(now.lastFile, before.lastFile);
        EXPECT_EQ(now.lastFolder, before.lastFolder);
        EXPECT_TRUE(s->edited());
        EXPECT_TRUE(s->window()->isWindowModified()) << "the title keeps its \"*\"";
    }
    // The save is reported and its error told.
    void waitForFailure(Dialogs& dialogs, const QString& words)
    {
        ASSERT_TRUE(runUntil([&] { return !session()->savePending() && dialogs.sawTextWith(words); }))
            << words.toStdString() << "\n"
            << seenTexts(dialogs) << logs.take();
    }
    // File > Close asks to save; Save fails again and the window stays; then Cancel.
    // `panelAnswer`: where the save panel a first save brings up saves to.
    void expectCloseAsks(Dialogs& dialogs, const QString& name, const QString& words, const QString& panelAnswer = {})
    {
        ZCSessionCtlr* s = session();
        if (!panelAnswer.isEmpty()) nextPaths = {panelAnswer};
        dialogs.seen.clear();
        dialogs.answers = {QStringLiteral("yes"), QStringLiteral("ok")};
        projects->performClose();
        ASSERT_FALSE(dialogs.seen.empty());
        EXPECT_EQ(dialogs.seen.front().text, QStringLiteral("Save Changes to ") + name + QStringLiteral("?"));
        waitForFailure(dialogs, words);
        settle();
        EXPECT_EQ(session(), s) << "the close rode on the failed save and did not happen";
        EXPECT_TRUE(s->window()->isVisible());
        EXPECT_TRUE(s->edited());
        dialogs.seen.clear();
        dialogs.answers = {QStringLiteral("cancel")};
        projects->performClose();
        ASSERT_EQ(dialogs.seen.size(), 1u);
        EXPECT_EQ(session(), s);
    }
    static std::string hiddenIn(const QString& folder)
    {
        std::string names;
        for (const QString& name : QDir(folder).entryList(QDir::Hidden | QDir::Files))
            if (name.startsWith(QLatin1Char('.'))) names += name.toStdString() + " ";
        return names;
    }
    static std::string seenTexts(const Dialogs& dialogs)
    {
        std::string texts = "dialogs seen:\n";
        for (const SeenDialog& d : dialogs.seen) texts += "  " + d.panel.toStdString() + ": " + d.text.toStdString() + "\n";
        return texts;
    }

    ostrel_test::ScopedHome home;
    ostrel_test::LogCapture logs;
    ostrel_plat::SystemAudioDevices devices;
    ostrel_plat::AudioDeviceLister* previousLister = nullptr;
    ZCFileDialogs::Provider previousFiles;
    std::deque<QString> nextPaths;
    QTemporaryDir folder;
    std::unique_ptr<ZCAppLaunch> app;
    ZCAppCtlr* ctlr = nullptr;
    ZCProjectCommands* projects = nullptr;
    std::vector<std::unique_ptr<RecordingCtlr>> probes;
};

// A project opened from a folder, edited, then saved while the save cannot happen: the error in
// words, the window, the recents and the preferences as they were, the file untouched, and
// Close still asks. Once the fault is gone the same window saves.
TEST_F(ProjectSaveTest, AFailedSaveOfAnOpenedProjectKeepsTheWorkAndSaysWhy)
{
    const QString projectFolder = folder.filePath("Live");
    const QString movedFolder = folder.filePath("Live-moved");
    ASSERT_TRUE(QDir().mkpath(projectFolder));
    const QString file = projectFolder + "/Concert.zmp";
    ASSERT_TRUE(QFile::copy(QString::fromStdString(ostrel_test::sourcePath("tests/data/projects/Concert.zmp")), file));
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    const std::string original = ostrel_test::readFile(file.toStdString());
    projects->openProject(file);
    ASSERT_TRUE(sessionReady()) << logs.take();
    ASSERT_NO_FATAL_FAILURE(edit());
    const Kept before = kept();
    ASSERT_EQ(before.path, file);
    ASSERT_EQ(before.lastFile, file);

    const std::string folderPath = projectFolder.toStdString();
    const std::string filePath = file.toStdString();
    struct Fault {
        const char* name;
        bool applies;
        QString words;
        std::function<void()> make;
        std::function<void()> undo;
        QString fileNow; // where the untouched file is while the fault lasts
    };
    const std::vector<Fault> faults{
        {"read-only folder (no privileges)", geteuid() != 0, "the folder is read-only",
         [&] { chmod(folderPath.c_str(), 0555); }, [&] { chmod(folderPath.c_str(), 0755); }, file},
        {"read-only file", true, "the file is read-only", [&] { chmod(filePath.c_str(), 0444); },
         [&] { chmod(filePath.c_str(), 0644); }, file},
        {"folder gone", true, "the folder does not exist",
         [&] { ASSERT_TRUE(QDir().rename(projectFolder, movedFolder)); },
         [&] { ASSERT_TRUE(QDir().rename(movedFolder, projectFolder)); }, movedFolder + "/Concert.zmp"},
    };
    for (size_t i = 0; i < faults.size(); ++i) {
        const Fault& fault = faults[i];
        if (!fault.applies) continue;
        SCOPED_TRACE(fault.name);
        fault.make();
        Dialogs dialogs;
        dialogs.shotName = QStringLiteral("save-failed-%1").arg(i + 1);
        projects->saveDocument();
        waitForFailure(dialogs, "File Error: Cadmora could not save your project to " + file + ": " + fault.words + ".");
        EXPECT_TRUE(dialogs.shotGroundSeen) << "the message panel on its ground";
        EXPECT_FALSE(dialogs.seen.front().text.contains("error code"));
        expectKept(before);
        EXPECT_EQ(ostrel_test::readFile(fault.fileNow.toStdString()), original) << "the file is untouched";
        EXPECT_EQ(hiddenIn(QFileInfo(fault.fileNow).absolutePath()), "") << "no temporary file left";
        expectCloseAsks(dialogs, "Concert", fault.words);
        expectKept(before);
        fault.undo();
    }

    // The fault gone, the same window saves: the mark goes once the file is written.
    Dialogs dialogs;
    projects->saveDocument();
    ASSERT_TRUE(runUntil([&] { return !session()->savePending(); })) << logs.take();
    EXPECT_FALSE(session()->edited());
    EXPECT_NE(ostrel_test::readFile(filePath), original);
    EXPECT_TRUE(dialogs.seen.empty()) << dialogs.seen.front().text.toStdString();
}

// A new project saved with Save As where it cannot be: it stays untitled and unsaved, the
// recents and preferences as they were, no file made, and Close still asks.
TEST_F(ProjectSaveTest, AFailedSaveAsOfANewProjectLeavesItUntitled)
{
    ASSERT_NO_FATAL_FAILURE(edit());
    // A first save elsewhere would fill the recents: start with one there, to see it kept.
    ctlr->addRecentProjectPath(folder.filePath("Earlier.zmp"));
    const Kept before = kept();
    ASSERT_EQ(before.title, "Cadmora : Untitled Project[*]");

    const QString readOnly = folder.filePath("ro");
    const QString plainFile = folder.filePath("notes.txt");
    ASSERT_TRUE(QDir().mkpath(readOnly));
    ostrel_test::writeFile(plainFile.toStdString(), "not a folder\n");
    struct Fault {
        const char* name;
        bool applies;
        QString chosen; // as the panel answers, without the extension
        QString words;
    };
    const std::vector<Fault> faults{
        {"a folder that takes no new files from anyone", true, "/sys/Song", "the folder is read-only"},
        {"read-only folder (no privileges)", geteuid() != 0, readOnly + "/Song", "the folder is read-only"},
        {"a file where the folder should be", true, plainFile + "/Song", "the folder does not exist"},
    };
    chmod(readOnly.toStdString().c_str(), 0555);
    for (const Fault& fault : faults) {
        if (!fault.applies) continue;
        SCOPED_TRACE(fault.name);
        Dialogs dialogs;
        nextPaths = {fault.chosen};
        projects->saveDocumentAs();
        waitForFailure(dialogs, "File Error: Cadmora could not save your project to " + fault.chosen + ".zmp: " +
                                    fault.words + ".");
        settle();
        expectKept(before);
        EXPECT_TRUE(session()->sessionPathname().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(fault.chosen + ".zmp"));
        expectCloseAsks(dialogs, "Untitled Project", fault.words, fault.chosen);
    }
    chmod(readOnly.toStdString().c_str(), 0755);
    EXPECT_EQ(hiddenIn(readOnly), "");
}

// The project's own save panel: "Twice" is completed to Twice.zmp before the panel looks for a
// file to replace, so it asks; a folder's name and a name with "/" are refused with a message
// and the panel stays; Cancel then leaves everything as it was. Asked again, Replace saves over
// the old project.
TEST_F(ProjectSaveTest, ThePanelCompletesTheNameBeforeAskingAndRefusesFoldersAndSlashes)
{
    ASSERT_NO_FATAL_FAILURE(edit());
    const QString twice = folder.filePath("Twice.zmp");
    ASSERT_TRUE(QFile::copy(QString::fromStdString(ostrel_test::sourcePath("tests/data/projects/Concert.zmp")), twice));
    const std::string original = ostrel_test::readFile(twice.toStdString());
    ASSERT_TRUE(QDir().mkpath(folder.filePath("Songs")));
    ASSERT_TRUE(QDir().mkpath(folder.filePath("Album.zmp")));
    ctlr->setLastSessionSavePath(folder.path());
    const Kept before = kept();

    struct Typed {
        QString name;
        QString answer;   // to the message or question it brings
        QString told;     // what the message says (a part of it)
        bool panelStays;
    };
    const std::vector<Typed> typed{
        {"Twice", "cancel", "\"Twice.zmp\" already exists. Do you want to replace it?", true},
        {"Songs", "ok", "\"Songs\" is a folder. Choose another name.", true},
        {"Album", "ok", "\"Album.zmp\" is a folder. Choose another name.", true},
        {"Live/Set", "ok", "A name cannot hold a \"/\"", true},
    };
    Dialogs dialogs;
    std::vector<bool> stayed;
    bool panelShotOk = false;
    dialogs.filePanel = [&](QFileDialog* panel) {
        auto* edit = panel->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(panel->directory().absolutePath(), folder.path());
        for (const Typed& t : typed) {
            typeName(panel, t.name);
            if (t.name == "Twice") {
                // The panel with the name typed; inside the name field, right of the text, its
                // ground.
                QPoint inField = edit->mapTo(panel, QPoint(edit->width() - 6, edit->height() / 2));
                const QImage picture = shoot(panel, "save-panel", &inField);
                panelShotOk = ostrel_views_test::sameColor(ostrel_views_test::probe(picture, inField),
                                                           edit->palette().color(QPalette::Base), 6);
                dialogs.shotName = "replace-question";
            } else if (t.name == "Songs") {
                dialogs.shotName = "folder-refused";
            }
            dialogs.answers = {t.answer};
            const size_t seenBefore = dialogs.seen.size();
            pressSave(panel);
            EXPECT_EQ(dialogs.seen.size(), seenBefore + 1) << t.name.toStdString();
            if (dialogs.seen.size() > seenBefore) {
                EXPECT_TRUE(dialogs.seen.back().text.contains(t.told)) << seenTexts(dialogs);
            }
            stayed.push_back(panel->isVisible() && panel->result() != QDialog::Accepted);
            EXPECT_TRUE(dialogs.shotGroundSeen || dialogs.shotName.isEmpty());
        }
        // Then Cancel (the runner cancels a panel still open).
    };
    projects->saveDocumentAs();
    settle();
    EXPECT_EQ(stayed, std::vector<bool>(typed.size(), true));
    EXPECT_TRUE(panelShotOk) << "the name field on its ground";
    EXPECT_EQ(ostrel_test::readFile(twice.toStdString()), original) << "nothing replaced unasked";
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("Songs.zmp")));
    EXPECT_FALSE(session()->savePending()) << "nothing was saved";
    expectKept(before);

    // Asked again: Replace.
    dialogs.seen.clear();
    dialogs.filePanel = [&](QFileDialog* panel) {
        typeName(panel, "Twice");
        dialogs.answers = {"ok"};
        pressSave(panel);
    };
    projects->saveDocumentAs();
    ASSERT_EQ(dialogs.seen.size(), 1u);
    EXPECT_TRUE(dialogs.seen.front().text.contains("Do you want to replace it?"));
    ASSERT_TRUE(runUntil([&] { return !session()->savePending(); })) << logs.take();
    EXPECT_NE(ostrel_test::readFile(twice.toStdString()), original) << "replaced as asked";
    EXPECT_EQ(session()->window()->windowTitle(), "Cadmora : Twice[*]");
    EXPECT_FALSE(session()->edited());
    EXPECT_EQ(session()->sessionPathname(), twice);
    EXPECT_EQ(ctlr->getRecentProjectPaths().value_or(QStringList()).value(0), twice);
    EXPECT_EQ(ZCAppCtlr::getStringPref("LastFilePath").value_or(""), twice);
}

// An edit made while the save is on its way is not in the file: the report of the save leaves
// the mark on (the window's own edits, such as a new stack asked for, mark it at once).
TEST_F(ProjectSaveTest, AnEditWhileTheSaveIsOnItsWayKeepsTheMark)
{
    ASSERT_NO_FATAL_FAILURE(edit());
    ZCSessionCtlr* s = session();
    nextPaths = {folder.filePath("Late")};
    projects->saveDocumentAs();
    ASSERT_TRUE(s->savePending());
    s->setDocEdited(true);
    ASSERT_TRUE(runUntil([&] { return !s->savePending(); })) << logs.take();
    EXPECT_TRUE(QFileInfo(folder.filePath("Late.zmp")).size() > 0);
    EXPECT_EQ(s->window()->windowTitle(), "Cadmora : Late[*]") << "the file is written: the project takes its name";
    EXPECT_TRUE(s->edited());
    EXPECT_TRUE(s->window()->isWindowModified());
    // A save with no edit behind it clears the mark.
    projects->saveDocument();
    ASSERT_TRUE(runUntil([&] { return !s->savePending(); })) << logs.take();
    EXPECT_FALSE(s->edited());
}

} // namespace project_save
} // namespace ostrel_oc_ctl_test
