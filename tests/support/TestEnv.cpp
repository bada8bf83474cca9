/*
 * Gives tests a controlled environment: temporary folders, redirected environment variables,
 * deadlines stretched for slow machines, and child processes that run a body without privileges or
 * on a mount of their own. ScopedHome points its variables into a TempDir it owns. Both child
 * runners flush, fork, prepare the child, run the body and leave by _exit, and waitFor turns the
 * wait status into one number.
 */
#include "support/TestEnv.h"

#include "support/BuildPaths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ostrel_test {

bool runningUnderCi()
{
    const char* ci = getenv("CI");
    return ci && ci[0] && strcmp(ci, "0") != 0 && strcmp(ci, "false") != 0;
}

double deadlineScale()
{
    // Worked out once, on the first call; later changes to the environment have no effect in this
    // process.
    static const double scale = [] {
        if (const char* text = getenv("OSTREL_TEST_DEADLINE_SCALE")) {
            char* end = nullptr;
            const double value = strtod(text, &end);
            // Text after the number is ignored, so "8x" gives 8. "0.5", "nan" and plain words fall
            // through to the CI rule.
            if (end != text && value >= 1.0 && value <= 1000.0)
                return value;
        }
        return runningUnderCi() ? 4.0 : 1.0;
    }();
    return scale;
}

// The fraction is cut off: 25 ms at a scale of 1.5 gives 37.
int scaledMs(int ms) { return static_cast<int>(ms * deadlineScale()); }

std::string sourcePath(const std::string& file)
{
    if (!file.empty() && file.front() == '/' && std::filesystem::exists(file))
        return file;
    // The last "tests/" counts: a unity batch names its files as "tests/unity/../../../../tests/...".
    const size_t at = file.rfind("/tests/");
    // "../../tests/views/A.cpp" becomes "tests/views/A.cpp"; a path without "/tests/" is taken as
    // relative to the source folder already.
    const std::string rel = at != std::string::npos ? file.substr(at + 1) : file;
    return std::string(kSourceDir) + "/" + rel;
}

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable buffer, which then holds the
    // folder's real name.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    root = pattern;
}

TempDir::~TempDir()
{
    // With an error code remove_all reports a failed removal there instead of throwing out of the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

ScopedHome::ScopedHome()
{
    const char* names[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_MUSIC_DIR", "OSTREL_DATA_DIR"};
    for (const char* name : names) {
        const char* old = getenv(name);
        // The flag tells an unset variable from one set to an empty string, so each can be
        // restored as it was.
        saved.push_back({name, {old != nullptr, old ? old : ""}});
    }
    setenv("HOME", dir.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir.path() + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir.path() + "/.local/share").c_str(), 1);
    setenv("XDG_MUSIC_DIR", (dir.path() + "/Music").c_str(), 1);
    // A home of its own has no installed data (no factory library to unpack at a start) unless
    // the test puts some in this folder or unsets the variable.
    setenv("OSTREL_DATA_DIR", (dir.path() + "/installed-data").c_str(), 1);
}

// This body runs before the members are destroyed, so the old values are back before the folder is
// removed.
ScopedHome::~ScopedHome()
{
    for (auto& [name, value] : saved) {
        if (value.first)
            setenv(name.c_str(), value.second.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
}

namespace {
int waitFor(pid_t child);
}

// Must stay the same id as the one runUnprivileged switches to.
unsigned unprivilegedUid() { return geteuid() == 0 ? 65534u : unsigned(geteuid()); }

int runUnprivileged(const std::string& tree, const std::function<int()>& body)
{
    // Output still buffered at the fork would be printed twice, as the child flushes its own copy
    // too.
    fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
        return 127;
    if (child == 0) {
        if (geteuid() == 0) {
            const uid_t uid = 65534;
            const gid_t gid = 65534;
            std::error_code ec;
            // lchown changes a symbolic link itself, so no file outside the tree changes owner
            // through one.
            if (lchown(tree.c_str(), uid, gid) != 0)
                _exit(127);
            for (auto it = std::filesystem::recursive_directory_iterator(tree, ec);
                 !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
                if (lchown(it->path().c_str(), uid, gid) != 0)
                    _exit(127);
            // Groups first, then the group, then the user: once the user is dropped the rest
            // can no longer be.
            if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0 || setuid(0) == 0)
                _exit(127);
        }
        const int result = body();
        fflush(nullptr);
        // _exit skips the exit handlers and static destructors inherited from the test program.
        // Only the low eight bits are kept: -1 arrives as 255.
        _exit(result & 0xFF);
    }
    return waitFor(child);
}

namespace {

int waitFor(pid_t child)
{
    int status = 0;
    // A signal handled in the parent may interrupt the wait, which is then simply repeated.
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return 127;
    // A body ended by SIGKILL (9) answers 137.
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

} // namespace

int runWithMount(const std::string& where, const char* fsType, const char* options, const std::function<int()>& body)
{
    fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
        return 127;
    if (child == 0) {
        // The new mount stays in this process's own namespace and goes with it.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("none", where.c_str(), fsType, 0, options) != 0)
            _exit(kNoMount);
        const int result = body();
        fflush(nullptr);
        _exit(result & 0xFF);
    }
    return waitFor(child);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // A file that cannot be opened reads as an empty string, just like an empty file.
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

} // namespace ostrel_test
