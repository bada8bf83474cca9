// The manager reads the log level once, when it is made: each case runs this program again in a
// child process with its own preference file, where the manager is made fresh.
#include "views/ZVViewManager.h"

#include "plat/Paths.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <cstdlib>

namespace ostrel_views {
namespace {

constexpr const char* kLogLevelChildVar = "OSTREL_VIEWS_LOGLEVEL_CHILD";

// The child's part: runs only when the parent test asks for it (disabled, so that a run of the
// suite neither runs nor skips it).
TEST(ZVViewManagerLogLevel, DISABLED_ChildPrintsItsLevel)
{
    if (!std::getenv(kLogLevelChildVar)) GTEST_SKIP() << "run by DebugLinesOnlyBelowLevelThree";
    ZVViewManager& mgr = ZVViewManager::instance();
    std::printf("level=%d\n", mgr.logLevel());
    mgr.debug("probe %d", 42);
    std::fflush(stdout);
}

TEST(ZVViewManagerLogLevel, DebugLinesOnlyBelowLevelThree)
{
    if (std::getenv(kLogLevelChildVar)) GTEST_SKIP();
    struct Case {
        const char* json;
        int level;
    };
    const Case cases[] = {{"{\"LogLevel\": 0}", 5}, {"{}", 3}, {"{\"LogLevel\": 1}", 3}, {"{\"LogLevel\": 2}", 2}};
    for (const Case& c : cases) {
        ostrel_test::ScopedHome home;
        const std::string folder = ostrel_plat::Paths::configFolder();
        ostrel_plat::Paths::ensureFolder(folder);
        ostrel_test::writeFile(folder + "/com.ostrel.Cadmora4.json", c.json);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kLogLevelChildVar), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"),
                     QStringLiteral("--gtest_filter=ZVViewManagerLogLevel.DISABLED_ChildPrintsItsLevel")});
        ASSERT_TRUE(child.waitForFinished(30000)) << c.json;
        EXPECT_EQ(child.exitCode(), 0) << c.json;
        const std::string out = child.readAllStandardOutput().toStdString();
        EXPECT_NE(out.find("ZVViewManager instance -- INIT!!\n"), std::string::npos) << out;
        EXPECT_NE(out.find("level=" + std::to_string(c.level) + "\n"), std::string::npos) << c.json << out;
        const bool debugLines = c.level < 3;
        EXPECT_EQ(out.find("    probe 42\n") != std::string::npos, debugLines) << c.json;
        // Loading writes its own debug lines in order at that level.
        EXPECT_EQ(out.find("    ZVViewManager load library\n") != std::string::npos, debugLines) << c.json;
        if (debugLines) {
            EXPECT_LT(out.find("    ZVViewManager load library\n"), out.find("    ZVViewManager, loadImages\n"));
            EXPECT_NE(out.find("    ZVViewManager setup fonts, found futura condensed\n"), std::string::npos);
        }
    }
}

} // namespace
} // namespace ostrel_views
