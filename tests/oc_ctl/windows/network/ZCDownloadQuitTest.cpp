// An accepted new version with unsaved work, in the booted application (the real dispatcher and
// engine on the null device, an edited new project): the update check's answer comes from a
// server on loopback, the user accepts the download, the page opens, and the quit asks about the
// changes as any quit does. Cancel keeps the program running with the work as it was; Save
// writes the project first and then quits.
#include "oc_ctl/memory/GuiMemoryFixture.h"
#include "oc_ctl/windows/DialogScript.h"
#include "oc_ctl/windows/ZCRecoveryFiles.h"
#include "support/LoopbackHttpServer.h"

#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <cstdlib>

namespace ostrel_oc_ctl_test {
namespace {

using ostrel_oc_ctl::ZCMainCtlr;

class DownloadQuitTest : public GuiMemoryTest {
protected:
    void SetUp() override
    {
        GuiMemoryTest::SetUp();
        setenv("no_proxy", "127.0.0.1", 1);
        // Only the menu's check runs: the start-up's own would race the scripted answer. Written
        // into this test's own settings file, where the launch reads them.
        ostrel_plat::UserDefaults settings(ostrel_plat::UserDefaults::kDefaultDomain);
        settings.setString("CheckForUpdates", "NO");
        settings.setString("WebServiceHost", server.address());
        ASSERT_TRUE(settings.synchronize());
        server.script("/tarsilHq-web/ProdVersionInfo", {200, "https://downloads.example.invalid/Cadmora-4.1\n", {}, {}, false});
        previousOpener = ZCMainCtlr::installUrlOpener([this](const QString& url) {
            opened.push_back(url);
            return true;
        });
    }
    void TearDown() override
    {
        app.reset();
        ZCMainCtlr::installUrlOpener(std::move(previousOpener));
        server.stop();
        GuiMemoryTest::TearDown();
    }
    // An edit as a user makes one: a module inserted into the first stack.
    void edit()
    {
        showStack(1);
        ASSERT_NE(insertModule(QStringLiteral("Ostl_Lfo")), nullptr);
        ASSERT_TRUE(session()->edited());
    }
    // The update check from the menu, answered with a new version the user accepts.
    void acceptTheNewVersion(DialogScript& script)
    {
        ctlr->doCheckForUpdatesMenu();
        ASSERT_TRUE(runUntil([&] { return script.count() >= 2; })) << logs.take();
        EXPECT_EQ(script.seen()[0].title, "Download New Version");
        EXPECT_TRUE(script.seen()[1].text.startsWith(QStringLiteral("Save Changes to"))) << script.seen()[1].text.toStdString();
        EXPECT_EQ(opened, QStringList{"https://downloads.example.invalid/Cadmora-4.1"}) << "the page opens first";
    }

    ostrel_test::LoopbackHttpServer server;
    ZCMainCtlr::UrlOpener previousOpener;
    QStringList opened;
};

TEST_F(DownloadQuitTest, CancelKeepsTheProgramAndTheWork)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(edit());
    const int32_t modules = int32_t(modelGroup(1)->getNumModules());
    DialogScript script;
    script.setAnswers({QStringLiteral("bigMsgOkButton"), QStringLiteral("cancelButton")});
    ASSERT_NO_FATAL_FAILURE(acceptTheNewVersion(script));
    settle();
    EXPECT_EQ(script.count(), 2);
    EXPECT_FALSE(ctlr->shuttingDown());
    const std::string out = logs.take();
    EXPECT_TRUE(ostrel_test::contains(out, "ZCAppCtlr downloadingNewVersion: quitting")) << out;
    EXPECT_FALSE(ostrel_test::contains(out, "tell engine to shutdown")) << out;
    ASSERT_NE(session(), nullptr);
    EXPECT_TRUE(session()->edited()) << "the work is as it was";
    EXPECT_EQ(int32_t(modelGroup(1)->getNumModules()), modules);
    // Leave without asking again: the stop signal keeps the changes in a recovery file, which
    // this test then forgets.
    ctlr->stopForSignal(SIGTERM);
    ASSERT_TRUE(runUntil([&] { return ctlr->shutdownAllDone(); })) << logs.take();
    app.reset();
    ostrel_oc_ctl::ZCRecoveryFiles::forget(ostrel_oc_ctl::ZCRecoveryFiles::pending(), true);
}

TEST_F(DownloadQuitTest, SaveWritesTheProjectAndThenQuits)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(edit());
    QTemporaryDir where;
    ASSERT_TRUE(where.isValid());
    const QString path = where.filePath(QStringLiteral("Before The Update.zmp"));
    nextPaths = {path};
    DialogScript script;
    script.setAnswers({QStringLiteral("bigMsgOkButton"), QStringLiteral("yesButton")});
    ASSERT_NO_FATAL_FAILURE(acceptTheNewVersion(script));
    ASSERT_TRUE(runUntil([&] { return ctlr->shutdownAllDone(); })) << logs.take();
    const std::string out = logs.take();
    // The quit rode on the save: the engine heard of it once the file was written.
    const size_t saved = out.find("ZCAppCtlr got kOlSaveSessionDone");
    const size_t quit = out.find("ZCAppCtlr got kCloseAndQuit");
    ASSERT_NE(saved, std::string::npos) << out;
    ASSERT_NE(quit, std::string::npos) << out;
    EXPECT_LT(saved, quit);
    EXPECT_GT(QFileInfo(path).size(), 0);
    EXPECT_TRUE(nextPaths.empty()) << "the new project asked where to go";
    EXPECT_TRUE(ostrel_oc_ctl::ZCRecoveryFiles::pending().isEmpty()) << "a quit the user answered leaves no recovery file";
    app.reset();
}

} // namespace
} // namespace ostrel_oc_ctl_test
