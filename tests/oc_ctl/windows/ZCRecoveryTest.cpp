// A stop signal with unsaved changes, inside the booted application (the real dispatcher and
// engine, the null audio device): the changes are saved to the recovery file before the engine
// hears of the quit, and the next start offers the file: closing the question keeps it for
// later, Open brings the project back edited and without a file of its own (saving asks where;
// the project it came from stays as it was).
#include "oc_ctl/memory/GuiMemoryFixture.h"
#include "oc_ctl/windows/DialogScript.h"
#include "oc_ctl/windows/ZCRecoveryFiles.h"

#include <QFile>
#include <QFileInfo>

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

} // namespace
} // namespace ostrel_oc_ctl_test
