// Reading projects through the booted application (the real dispatcher and engine on the null
// device). A project read with items left out: the window opens with what could be read, says
// once how much was left out, marks its title, and the first save asks whether to save under a
// new name or replace the original; a sound project shows none of it. An open sent right after
// a save reads the file that save wrote. The fixtures are copies of a saved
// project, damaged by hand: a reference that names nothing, a preset announcing 99,999 slots
// over the 37 it holds, 56 lines cut from the middle.
//
// The dialogs run as the application runs them (exec); a timer answers them, offscreen as on
// Xvfb (ctest oc_ctl.ProjectReadingOnXvfb), and takes their pictures.
#include "oc_ctl/support/ControllerFixture.h"
#include "oc_ctl/support/ProjectWindowReady.h"
#include "oc_ctl/support/RunQtUntil.h"
#include "oc_ctl/windows/DialogScript.h"
#include "views/support/ViewTestSupport.h"

#include "base/BaseFixture.h"
#include "engine/Bootstrap.h"
#include "engine/audio/AppEngine.h"
#include "oc_ctl/windows/ZCAppCtlr.h"
#include "oc_ctl/windows/ZCProjectCommands.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCSessionCtlr.h"
#include "oc_ctl/windows/dialogs/ZCFileDialogs.h"
#include "plat/AudioDeviceLister.h"
#include "plat/Paths.h"
#include "plat/audio/SystemAudioDevices.h"
#include "support/TestEnv.h"
#include "views/ZVViewManager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace ostrel_project_reading_test {

using namespace ostrel_oc_ctl;
using ostrel_oc_ctl_test::DialogScript;
using ostrel_oc_ctl_test::ProjectWindowMark;
using ostrel_oc_ctl_test::projectWindowReady;

QColor colorOf(const char* key) { return ostrel_views::ZVViewManager::instance().getColor(QString::fromLatin1(key)); }

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Answers each modal dialog the application runs, in turn, with the next button role (the last
// one again once the list is used up). Before it answers it notes the title and the text, takes
// the picture (the screen on X, the dialog offscreen) into the screenshots at the screen's
// device pixel ratio, and probes the panel's background there.
class DialogAnswers {
public:
    struct Seen {
        QString title;
        QString text;
        bool backgroundSeen = false;
    };
    DialogAnswers(std::vector<QString> roles, QString shotName) : roles_(std::move(roles)), shot_(std::move(shotName))
    {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start();
    }
    const std::vector<Seen>& seen() const { return seen_; }
    int count() const { return int(seen_.size()); }
    // The background each dialog is expected to show, by title.
    std::function<QColor(const QString& title)> backgroundFor;

private:
    void tick()
    {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // On X the picture is the screen's: the dialog must be mapped and exposed there first.
        QWindow* window = dialog ? dialog->windowHandle() : nullptr;
        if (!dialog || !dialog->isVisible() || !window || !window->isExposed()) {
            ticks_ = 0;
            return;
        }
        if (++ticks_ < 4) return; // laid out and painted first
        ticks_ = 0;
        Seen seen{dialog->windowTitle(), DialogScript::textOf(dialog)};
        const QString name = QStringLiteral("ProjectReading/%1-%2@%3x")
                                 .arg(shot_)
                                 .arg(seen_.size())
                                 .arg(int(dialog->devicePixelRatioF()));
        QImage picture;
        QPoint corner(4, 4);
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            picture = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            corner = dialog->geometry().topLeft() + QPoint(4, 4);
            ostrel_views_test::saveImageShot(picture, QStringLiteral("xvfb-") + name);
        } else {
            picture = ostrel_views_test::saveShot(dialog, name);
        }
        if (backgroundFor)
            seen.backgroundSeen =
                ostrel_views_test::sameColor(ostrel_views_test::probe(picture, corner), backgroundFor(seen.title), 6);
        seen_.push_back(seen);
        const QString role = roles_.empty() ? QStringLiteral("okButton")
                                            : roles_[std::min(seen_.size() - 1, roles_.size() - 1)];
        if (auto* button = dialog->findChild<QAbstractButton*>(role); button && button->isVisible())
            button->click();
        else
            dialog->reject();
    }

    std::vector<QString> roles_;
    QString shot_;
    std::vector<Seen> seen_;
    QTimer timer_;
    int ticks_ = 0;
};

class ProjectReadingTest : public ::testing::Test {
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
        previousDialogs = ZCFileDialogs::install([this](const ZCFileDialogRequest& request) -> std::optional<QString> {
            fileRequests.push_back(request);
            if (nextPaths.empty()) return std::nullopt;
            QString path = nextPaths.front();
            nextPaths.erase(nextPaths.begin());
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
        ASSERT_NE(projects, nullptr);
        // The new project the start-up opens.
        ASSERT_TRUE(ready(nullptr)) << logs.take();
    }
    void TearDown() override
    {
        app.reset();
        ZCFileDialogs::install(std::move(previousDialogs));
        ostrel_plat::AudioDeviceLister::install(previousLister);
        unsetenv("JACK_DEFAULT_SERVER");
    }
    bool runUntil(const std::function<bool()>& done, int timeoutMs = 30000) { return ostrel_oc_ctl_test::runQtUntil(done, timeoutMs); }
    void settle(int turns = 20)
    {
        for (int i = 0; i < turns; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ZCSessionCtlr* session() const { return projects->currentSessionCtlr(); }
    bool ready(ProjectWindowMark previous)
    {
        return runUntil([&] { return projectWindowReady(ctlr, previous, 1); });
    }
    // A copy of a fixture project in the test's folder.
    QString copyOf(const char* fixture, const QString& name)
    {
        const QString path = folder.filePath(name);
        QFile::remove(path);
        const std::string source = ostrel_test::sourcePath(std::string("tests/data/projects/") + fixture);
        EXPECT_TRUE(QFile::copy(QString::fromStdString(source), path)) << source;
        return path;
    }
    // Opens `path` and waits for its window (and for the announcement, when one is expected).
    ZCSessionCtlr* open(const QString& path, DialogAnswers* answers, int dialogs)
    {
        const ProjectWindowMark previous(session());
        projects->openProject(path);
        if (!ready(previous)) return nullptr;
        if (answers && !runUntil([&] { return answers->count() >= dialogs; })) return nullptr;
        settle();
        return session();
    }
    static QColor backgroundOf(const QString& title)
    {
        return title == QLatin1String("Save Damaged Project") ? colorOf("z4NavBg") : colorOf("z3StackBg");
    }

    ostrel_test::ScopedHome home;
    ostrel_test::LogCapture logs;
    ostrel_plat::SystemAudioDevices devices;
    ostrel_plat::AudioDeviceLister* previousLister = nullptr;
    ZCFileDialogs::Provider previousDialogs;
    std::vector<ZCFileDialogRequest> fileRequests;
    std::vector<QString> nextPaths;
    QTemporaryDir folder;
    std::unique_ptr<ZCAppLaunch> app;
    ZCAppCtlr* ctlr = nullptr;
    ZCProjectCommands* projects = nullptr;
};

// Each damaged copy opens with both stacks it could read; the window says once, in words, how
// many items were left out, and its title says the project is damaged.
TEST_F(ProjectReadingTest, EachDamagedCopyOpensWithWhatCouldBeReadAndSaysSoOnce)
{
    struct Case {
        const char* fixture;
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {"damaged/Dangling.zmp", "Dangling",
         "Dangling was damaged: 1 item could not be read and was left out; saving will keep it out."},
        {"damaged/SlotCount.zmp", "SlotCount",
         "SlotCount was damaged: 1 item could not be read and was left out; saving will keep it out."},
        {"damaged/CutLines.zmp", "CutLines",
         "CutLines was damaged: 44 items could not be read and were left out; saving will keep them out."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogAnswers answers({QStringLiteral("okButton")}, QString::fromLatin1(c.name));
        answers.backgroundFor = backgroundOf;
        ZCSessionCtlr* s = open(copyOf(c.fixture, QString::fromLatin1(c.name) + ".zmp"), &answers, 1);
        ASSERT_NE(s, nullptr) << logs.take();
        ASSERT_EQ(answers.count(), 1) << "told once";
        EXPECT_EQ(answers.seen()[0].title, "Damaged Project");
        EXPECT_EQ(answers.seen()[0].text, QString::fromLatin1(c.message));
        EXPECT_TRUE(answers.seen()[0].backgroundSeen);
        EXPECT_EQ(s->window()->windowTitle(), QStringLiteral("Cadmora : %1 (damaged)[*]").arg(c.name));
        EXPECT_EQ(s->rackCtlr()->numGroups(), 2) << "both stacks were read";
        EXPECT_FALSE(s->edited()) << "opening changes nothing";
        settle(30);
        EXPECT_EQ(answers.count(), 1) << "and only once";
        const QImage shot = ostrel_views_test::saveShot(
            s->window(), QStringLiteral("ProjectReading/%1-window@%2x").arg(c.name).arg(int(s->window()->devicePixelRatioF())));
        EXPECT_FALSE(shot.isNull());
    }
}

// The first save of a damaged project asks before it replaces the original: Cancel leaves the
// file as it was; Replace writes what was read over it, after which the title is clean, the
// next save asks nothing, and the file opens again without a word.
TEST_F(ProjectReadingTest, TheFirstSaveAsksAndReplaceWritesWhatWasRead)
{
    const QString path = copyOf("damaged/Dangling.zmp", QStringLiteral("Dangling.zmp"));
    const QByteArray original = bytesOf(path);
    DialogAnswers answers({QStringLiteral("okButton"), QStringLiteral("cancelButton"), QStringLiteral("noButton")},
                          QStringLiteral("save"));
    answers.backgroundFor = backgroundOf;
    ZCSessionCtlr* s = open(path, &answers, 1);
    ASSERT_NE(s, nullptr) << logs.take();

    projects->saveDocument();
    ASSERT_EQ(answers.count(), 2);
    EXPECT_EQ(answers.seen()[1].title, "Save Damaged Project");
    EXPECT_EQ(answers.seen()[1].text,
              "Dangling was damaged: 1 item could not be read and was left out. Replacing the original keeps it "
              "out for good; a new name keeps the original as it is.");
    EXPECT_TRUE(answers.seen()[1].backgroundSeen);
    settle(30);
    EXPECT_EQ(bytesOf(path), original) << "Cancel wrote nothing";
    EXPECT_TRUE(fileRequests.empty());
    EXPECT_EQ(s->window()->windowTitle(), "Cadmora : Dangling (damaged)[*]");

    projects->saveDocument();
    ASSERT_EQ(answers.count(), 3);
    EXPECT_EQ(answers.seen()[2].title, "Save Damaged Project");
    ASSERT_TRUE(runUntil([&] { return s->droppedOnRead() == 0; })) << logs.take();
    EXPECT_NE(bytesOf(path), original) << "Replace wrote what was read";
    EXPECT_EQ(s->window()->windowTitle(), "Cadmora : Dangling[*]");
    EXPECT_TRUE(fileRequests.empty());

    projects->saveDocument();
    settle(30);
    EXPECT_EQ(answers.count(), 3) << "a project saved whole asks no more";

    ZCSessionCtlr* reopened = open(path, nullptr, 0);
    ASSERT_NE(reopened, nullptr) << logs.take();
    settle(30);
    EXPECT_EQ(answers.count(), 3) << "the file written is whole";
    EXPECT_EQ(reopened->window()->windowTitle(), "Cadmora : Dangling[*]");
}

// Save As from the question keeps the original as it was and saves under the name chosen.
TEST_F(ProjectReadingTest, SaveAsFromTheQuestionKeepsTheOriginal)
{
    const QString path = copyOf("damaged/SlotCount.zmp", QStringLiteral("SlotCount.zmp"));
    const QByteArray original = bytesOf(path);
    DialogAnswers answers({QStringLiteral("okButton"), QStringLiteral("yesButton")}, QStringLiteral("saveas"));
    answers.backgroundFor = backgroundOf;
    ZCSessionCtlr* s = open(path, &answers, 1);
    ASSERT_NE(s, nullptr) << logs.take();

    const QString copy = folder.filePath(QStringLiteral("Mended.zmp"));
    nextPaths.push_back(copy);
    projects->saveDocument();
    ASSERT_EQ(answers.count(), 2);
    ASSERT_EQ(fileRequests.size(), 1u);
    EXPECT_EQ(fileRequests.back().title, "Save As");
    ASSERT_TRUE(runUntil([&] { return QFileInfo(copy).size() > 0 && s->droppedOnRead() == 0; })) << logs.take();
    EXPECT_EQ(bytesOf(path), original) << "the original is untouched";
    EXPECT_EQ(s->window()->windowTitle(), "Cadmora : Mended[*]");
}

// A sound project says nothing, marks nothing and saves without a question.
TEST_F(ProjectReadingTest, ASoundProjectShowsNoneOfIt)
{
    const QString path = copyOf("Concert.zmp", QStringLiteral("Concert.zmp"));
    DialogAnswers answers({QStringLiteral("okButton")}, QStringLiteral("sound"));
    ZCSessionCtlr* s = open(path, nullptr, 0);
    ASSERT_NE(s, nullptr) << logs.take();
    settle(30);
    EXPECT_EQ(answers.count(), 0);
    EXPECT_EQ(s->window()->windowTitle(), "Cadmora : Concert[*]");
    EXPECT_EQ(s->droppedOnRead(), 0u);
    const QDateTime before = QFileInfo(path).lastModified();
    QFile(path).setFileTime(before.addSecs(-60), QFileDevice::FileModificationTime);
    projects->saveDocument();
    ASSERT_TRUE(runUntil([&] { return QFileInfo(path).lastModified() > before.addSecs(-60); })) << logs.take();
    EXPECT_EQ(answers.count(), 0);
}

// Save and Open in one turn: the save goes through the engine, the open straight to the
// dispatcher, which reads only once the save has written the file. The stack added before the
// save is in the project the open shows.
TEST_F(ProjectReadingTest, AnOpenSentRightAfterASaveReadsTheNewFile)
{
    const QString path = folder.filePath(QStringLiteral("Song.zmp"));
    nextPaths.push_back(path);
    projects->saveDocumentAs();
    ASSERT_TRUE(runUntil([&] { return QFileInfo(path).size() > 0; })) << logs.take();
    ZCSessionCtlr* s = session();
    ZCRackCtlr* rack = s->rackCtlr();
    const int32_t stacks = rack->numGroups();
    ASSERT_TRUE(runUntil([&] { return !s->templateNames(ZCRackCtlr::kNormalStack).isEmpty(); })) << logs.take();
    s->newNameForNewGroup(QStringLiteral("Added"), rack->offsetForNewGroup(ZCRackCtlr::kNormalStack),
                          ZCRackCtlr::kNormalStack, s->templateNames(ZCRackCtlr::kNormalStack).value(0));
    ASSERT_TRUE(runUntil([&] { return rack->numGroups() == stacks + 1; })) << logs.take();

    // Whatever the window asks before it closes the project, the answer writes nothing more.
    DialogAnswers answers({QStringLiteral("noButton")}, QStringLiteral("reopen"));
    projects->saveDocument();
    const ProjectWindowMark before(s);
    projects->openProject(path);
    ASSERT_TRUE(ready(before)) << logs.take();
    EXPECT_EQ(session()->rackCtlr()->numGroups(), stacks + 1) << "the open read the file the save wrote";
}

} // namespace ostrel_project_reading_test
