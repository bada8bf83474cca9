// The crash handler in a real crashing process: the helper program installs it and dies; the
// report it leaves names the signal and carries a stack and the memory map, and the process still
// ends by its signal.
#include "plat/CrashHandler.h"
#include "support/BuildPaths.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// A folder that cannot be opened gives an empty list, the same as one without reports, so a
// caller's size check covers both. Names come back without the folder, in directory order.
std::vector<std::string> crashFilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            // The length must exceed the suffix. This keeps size() - 6 from wrapping round for
            // short entries such as "." and "..", and leaves out a file called just ".crash".
            if (name.size() > 6 && name.compare(name.size() - 6, 6, ".crash") == 0) names.push_back(name);
        }
        ::closedir(dir);
    }
    return names;
}

// Runs the helper; answers the signal that ended it (0 when it exited).
int runCrashHelper(const std::string& folder, const char* how, int* exitStatus)
{
    const pid_t child = ::fork();
    // execl returns only when it fails. The child then leaves through _exit, without running the
    // exit handlers copied from the test process, and the parent sees status 127 and signal 0.
    if (child == 0) {
        ::execl(ostrel_test::kCrashHelperProgram, ostrel_test::kCrashHelperProgram, folder.c_str(), how, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    *exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Only one of the two results carries news: death by SIGSEGV gives 11 with exitStatus -1, and
    // a normal exit gives 0 with its code in exitStatus.
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

TEST(CrashHandler, AChildThatCrashesLeavesOneReportAndStillEndsByItsSignal)
{
    struct Case {
        const char* how;
        int signal;
        const char* words;
    };
    const Case cases[] = {{"segv", SIGSEGV, "Crashed with signal 11 (SIGSEGV)"},
                          {"abort", SIGABRT, "Crashed with signal 6 (SIGABRT)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        ostrel_test::TempDir dir;
        int exitStatus = 0;
        const int sig = runCrashHelper(dir.path(), c.how, &exitStatus);
        // Status 3 is read as the helper's answer that it has no handler. The skip returns from
        // the whole test, so the remaining cases are not run either.
        if (exitStatus == 3) GTEST_SKIP() << "no crash handler in this build (sanitizers)";
        EXPECT_EQ(sig, c.signal);
        const std::vector<std::string> files = crashFilesIn(dir.path());
        ASSERT_EQ(files.size(), 1u);
        // rfind with position 0 can match only at the start, which makes this a prefix check.
        EXPECT_EQ(files[0].rfind("Cadmora_", 0), 0u) << files[0];
        std::ifstream in(dir.file(files[0]));
        std::stringstream text;
        text << in.rdbuf();
        const std::string report = text.str();
        EXPECT_NE(report.find(c.words), std::string::npos) << report.substr(0, 400);
        // Both headings must be found before their positions are compared or used as starting
        // points for the searches below.
        const size_t stack = report.find("Backtrace:\n");
        const size_t images = report.find("\nBinary Images:\n");
        ASSERT_NE(stack, std::string::npos);
        ASSERT_NE(images, std::string::npos);
        EXPECT_LT(stack, images);
        EXPECT_NE(report.find("crash-helper", stack), std::string::npos) << "the stack names the program";
        EXPECT_NE(report.find("r-xp", images), std::string::npos) << "the memory map follows";
    }
}

TEST(CrashHandler, TheReportNameCarriesTheTimeAndTheProcess)
{
    EXPECT_EQ(ostrel_plat::CrashHandler::reportName("Cadmora", 1765000000, 4242), "Cadmora_1765000000_4242.crash");
}

} // namespace
