// A stop signal with unsaved changes, inside the booted application (the real dispatcher and
// engine, the null audio device): the changes are saved to the recovery file before the engine
// hears of the quit, and the next start offers the file: closing the question keeps it for
// later, Open brings the project back edited and without a file of its own (saving asks where;
// the project it came from stays as it was).
#include "oc_ctl/memory/GuiMemoryFixture.h"
#include "oc_ctl/windows/DialogScript.h"
#include "oc_ctl/windows/ZCRecoveryFiles.h"

#include "oc_ctl/windows/ZCWelcomeCtlr.h"

#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include <csignal>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_oc_ctl::ZCAppCtlr;
using ostrel_oc_ctl::ZCRecoveryFiles;

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class RecoveryTest : public GuiMemoryTest {
protected:
    // An edit as a user makes one: a module inserted into the first stack.
    void edit()
    {
        showStack(1);
        ASSERT_NE(insertModule(QStringLiteral("Ostl_Lfo")), nullptr);
        ASSERT_TRUE(session()->edited());
    }
    void stopForSignalAndEnd()
    {
        logs.take();
        ctlr->stopForSignal(SIGTERM);
        ASSERT_TRUE(runUntil([&] { return ctlr->shutdownAllDone(); })) << logs.take();
        quitLog = logs.take();
        app.reset();
    }
    std::string quitLog;
};

TEST_F(RecoveryTest, AStopSignalSavesTheChangesBeforeTheEngineHearsOfTheQuit)
{
    struct Case {
        const char* what;
        bool savedFirst;
    };
    for (const Case& c : {Case{"untitled", false}, Case{"saved as Gig", true}}) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(launch());
        const QString gig = folder.filePath(QStringLiteral("Gig.zmp"));
        QByteArray savedBytes;
        if (c.savedFirst) {
            nextPaths.push_back(gig);
            projects->saveDocumentAs();
            ASSERT_TRUE(runUntil([&] { return QFileInfo(gig).size() > 0 && !session()->edited(); })) << logs.take();
            savedBytes = bytesOf(gig);
        }
        ASSERT_NO_FATAL_FAILURE(edit());
        ASSERT_NO_FATAL_FAILURE(stopForSignalAndEnd());

        const QString expected = c.savedFirst ? folder.filePath(QStringLiteral("Gig (recovered).zmp"))
                                              : QString::fromStdString(home.path()) +
                                                    QStringLiteral("/.local/share/Ostrel/Cadmora/Untitled Project (recovered).zmp");
        const QByteArray kept = bytesOf(expected);
        ASSERT_FALSE(kept.isEmpty()) << quitLog;
        EXPECT_TRUE(kept.startsWith("zpt1\n"));
        // The inserted module is in the kept project.
        EXPECT_TRUE(kept.contains("Ostl_Lfo")) << "the edit was kept";
        EXPECT_EQ(ZCRecoveryFiles::pending(), expected);
        if (c.savedFirst) {
            EXPECT_EQ(bytesOf(gig), savedBytes) << "the project's own file is untouched";
            EXPECT_FALSE(savedBytes.contains("Ostl_Lfo"));
        }
        // The order: the save, its report carrying the quit, then the engine's shut-down.
        const size_t saving = quitLog.find("saving the unsaved changes to " + expected.toStdString());
        const size_t quit = quitLog.find("ZCAppCtlr got kCloseAndQuit");
        const size_t done = quitLog.find("ZCMainCtlr, handle kShutdownDone");
        ASSERT_NE(saving, std::string::npos) << quitLog;
        ASSERT_NE(quit, std::string::npos) << quitLog;
        ASSERT_NE(done, std::string::npos) << quitLog;
        EXPECT_LT(saving, quit);
        EXPECT_LT(quit, done);
        EXPECT_EQ(quitLog.find("did not report back"), std::string::npos) << quitLog;
        EXPECT_EQ(quitLog.find("no answer to the shut-down request"), std::string::npos) << quitLog;
        ZCRecoveryFiles::forget(expected, true);
    }
}

TEST_F(RecoveryTest, WithoutChangesASignalQuitsWithoutARecoveryFile)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_FALSE(session()->edited());
    ASSERT_NO_FATAL_FAILURE(stopForSignalAndEnd());
    EXPECT_EQ(quitLog.find("saving the unsaved changes"), std::string::npos) << quitLog;
    EXPECT_NE(quitLog.find("ZCMainCtlr, handle kShutdownDone"), std::string::npos) << quitLog;
    EXPECT_TRUE(ZCRecoveryFiles::pending().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(ZCRecoveryFiles::pathFor(QString(), QString())));
}

TEST_F(RecoveryTest, TheNextStartOffersTheFileAndOpenBringsTheProjectBackEdited)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    const QString gig = folder.filePath(QStringLiteral("Gig.zmp"));
    nextPaths.push_back(gig);
    projects->saveDocumentAs();
    ASSERT_TRUE(runUntil([&] { return QFileInfo(gig).size() > 0 && !session()->edited(); })) << logs.take();
    const QByteArray savedBytes = bytesOf(gig);
    ASSERT_NO_FATAL_FAILURE(edit());
    ASSERT_NO_FATAL_FAILURE(stopForSignalAndEnd());
    const QString recovered = folder.filePath(QStringLiteral("Gig (recovered).zmp"));
    ASSERT_TRUE(QFileInfo::exists(recovered)) << quitLog;

    {
        // Closing the question decides nothing: the file stays for the next start.
        DialogScript later(QStringLiteral("close"));
        ASSERT_NO_FATAL_FAILURE(launch());
        ASSERT_EQ(later.count(), 1);
        EXPECT_EQ(later.seen()[0].title, QStringLiteral("Recovered Changes"));
        EXPECT_TRUE(later.seen()[0].text.contains(QStringLiteral("Gig (recovered).zmp"))) << later.seen()[0].text.toStdString();
        EXPECT_TRUE(QFileInfo::exists(recovered));
        EXPECT_EQ(ZCRecoveryFiles::pending(), recovered);
        EXPECT_TRUE(session()->sessionName().isEmpty()) << "the start-up action ran: a new project";
        ASSERT_NO_FATAL_FAILURE(stopForSignalAndEnd());
    }

    DialogScript open(QStringLiteral("yesButton"));
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_EQ(open.count(), 1);
    EXPECT_EQ(session()->sessionName(), QStringLiteral("Gig (recovered)"));
    EXPECT_TRUE(session()->sessionPathname().isEmpty()) << "no file of its own";
    EXPECT_TRUE(session()->edited());
    EXPECT_FALSE(QFileInfo::exists(recovered)) << "the file did its work";
    EXPECT_TRUE(ZCRecoveryFiles::pending().isEmpty());
    // The recent list does not name the recovery file.
    const std::optional<QStringList> recent = ctlr->getRecentProjectPaths();
    EXPECT_FALSE(recent && recent->contains(recovered));
    // Save asks where; the project it came from stays as it was.
    const QString copy = folder.filePath(QStringLiteral("Gig again.zmp"));
    nextPaths.push_back(copy);
    projects->saveDocument();
    ASSERT_TRUE(runUntil([&] { return QFileInfo(copy).size() > 0; })) << logs.take();
    EXPECT_TRUE(nextPaths.empty()) << "the save dialog was asked";
    EXPECT_EQ(bytesOf(gig), savedBytes);
    EXPECT_GT(bytesOf(copy).size(), savedBytes.size()) << "the recovered edit was saved";
}

// The quits a user asks for run the close check before the engine hears of the quit: Cancel
// leaves everything running, Don't Save and Save (after the file is written) go on to the
// engine's shut-down. Closing the last window (the project's, then the welcome window) asks
// the same question.
TEST_F(RecoveryTest, EveryQuitAsksAboutTheChangesBeforeTheEngineIsToldToShutDown)
{
    struct Case {
        const char* what;
        const char* answer;
        bool closeWindows; // the project's close box, then the welcome window's
        bool quits;
    };
    const Case cases[] = {
        {"menu Quit, Cancel", "cancelButton", false, false},
        {"menu Quit, Don't Save", "noButton", false, true},
        {"menu Quit, Save", "yesButton", false, true},
        {"last window closed, Don't Save", "noButton", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(launch());
        ASSERT_NO_FATAL_FAILURE(edit());
        const QString path = folder.filePath(QStringLiteral("Quit.zmp"));
        QFile::remove(path);
        nextPaths = {path};
        logs.take();
        DialogScript script(QString::fromLatin1(c.answer));
        if (c.closeWindows) {
            session()->window()->close();
            ASSERT_TRUE(runUntil([&] { return projects->existingWelcomeCtlr() && projects->existingWelcomeCtlr()->isVisible(); }))
                << logs.take();
            EXPECT_FALSE(ctlr->shuttingDown()) << "closing the project window does not quit";
            projects->existingWelcomeCtlr()->window()->close();
        } else {
            projects->quit();
        }
        ASSERT_EQ(script.count(), 1) << logs.take();
        EXPECT_TRUE(script.seen()[0].text.startsWith(QStringLiteral("Save Changes to"))) << script.seen()[0].text.toStdString();
        if (!c.quits) {
            settle();
            const std::string out = logs.take();
            EXPECT_FALSE(ctlr->shuttingDown());
            EXPECT_EQ(out.find("tell engine to shutdown"), std::string::npos) << out;
            ASSERT_NE(session(), nullptr);
            EXPECT_TRUE(session()->edited());
            ASSERT_NO_FATAL_FAILURE(stopForSignalAndEnd());
            ZCRecoveryFiles::forget(ZCRecoveryFiles::pending(), true);
            continue;
        }
        ASSERT_TRUE(runUntil([&] { return ctlr->shutdownAllDone(); })) << logs.take();
        const std::string out = logs.take();
        const size_t asked = out.find("ZCAppCtlr.checkCloseCurrSession");
        const size_t done = out.find("ZCMainCtlr, handle kShutdownDone");
        ASSERT_NE(asked, std::string::npos) << out;
        ASSERT_NE(done, std::string::npos) << out;
        EXPECT_LT(asked, done);
        if (std::string(c.answer) == "yesButton") {
            // The quit rode on the save: the engine heard of it once the file was written.
            const size_t saved = out.find("ZCAppCtlr got kOlSaveSessionDone");
            ASSERT_NE(saved, std::string::npos) << out;
            EXPECT_LT(saved, out.find("ZCAppCtlr got kCloseAndQuit"));
            EXPECT_LT(out.find("ZCAppCtlr got kCloseAndQuit"), done);
            EXPECT_GT(QFileInfo(path).size(), 0);
        }
        EXPECT_TRUE(ZCRecoveryFiles::pending().isEmpty()) << "a quit the user answered leaves no recovery file";
        app.reset();
    }
}

} // namespace
} // namespace ostrel_oc_ctl_test
