#pragma once
// Test helpers shared by every layer: a temporary folder that is removed afterwards, and a
// scoped redirect of HOME and the XDG folders into it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include <utility>

namespace ostrel_test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return root; }
    std::string file(const std::string& name) const { return root + "/" + name; }

private:
    std::string root;
};

// Points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_MUSIC_DIR into a temporary folder for
// its lifetime and restores the old values afterwards; OSTREL_DATA_DIR names a folder of it that
// holds no installed data.
class ScopedHome {
public:
    ScopedHome();
    ~ScopedHome();
    const std::string& path() const { return dir.path(); }

private:
    TempDir dir;
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved;
};

// The absolute path of a file of the source tree, from its __FILE__: the compiler cache hands
// the compiler paths relative to the build folder, so __FILE__ may be relative.
std::string sourcePath(const std::string& file);

// Runs `body` in a child process as a user without privileges and answers its exit status (its
// result, or 128 plus the signal that ended it; 127 when privileges could not be dropped).
// Permissions do not stop root, so a test of what a read-only folder or file refuses runs its
// body here. When the test runs as root the child first gives every item below `tree` (and
// `tree` itself) to the unprivileged user "nobody" (65534), then drops its groups, group and
// user for good; otherwise it runs as the user it is. The body reports through its result
// (gtest's expectations in a child do not reach the parent).
int runUnprivileged(const std::string& tree, const std::function<int()>& body);
// Runs `body` in a child process with a file system of its own mounted on the folder `where`
// (a private mount namespace: nothing of it is seen outside the child), e.g. a small "tmpfs"
// (options "size=16k") that runs out of room, or "ramfs", which keeps no extended
// attributes. Answers the body's result as runUnprivileged does, or kNoMount when the mount
// cannot be made here (it needs root or CAP_SYS_ADMIN).
inline constexpr int kNoMount = 125;
int runWithMount(const std::string& where, const char* fsType, const char* options, const std::function<int()>& body);
// The user id runUnprivileged runs its body as.
unsigned unprivilegedUid();

// Whether the environment variable CI is set, and neither empty nor "0" or "false".
bool runningUnderCi();

// The factor every deadline of a test that waits on the scheduler or on other processes (JACK
// servers and peers, datagrams, daemons, helper threads) is stretched by:
// OSTREL_TEST_DEADLINE_SCALE when it holds a number of at least 1, else 4 when CI is set (a
// loaded build machine), else 1. A wait ends as soon as its condition holds, so a generous
// deadline costs time only when a test fails.
double deadlineScale();
// `ms` stretched by deadlineScale().
int scaledMs(int ms);

// A stress test's item count for this build. ThreadSanitizer runs the exchange loops ten to
// twenty times slower and CI gives it two cores shared by two stress tests, where millions of
// items end only by the deadline; a tenth still wraps every ring thousands of times, which is
// what the sanitizer needs to see.
#if defined(__SANITIZE_THREAD__)
inline constexpr uint64_t kStressDivisor = 10;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr uint64_t kStressDivisor = 10;
#else
inline constexpr uint64_t kStressDivisor = 1;
#endif
#else
inline constexpr uint64_t kStressDivisor = 1;
#endif
constexpr uint64_t stressCount(uint64_t releaseCount) { return releaseCount / kStressDivisor; }

std::string readFile(const std::string& path);
// Whether `text` holds `part` (log lines, dumps, error messages).
inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
// How often `part` occurs in `text`, overlapping occurrences included.
inline size_t occurrences(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}
void writeFile(const std::string& path, const std::string& text);

} // namespace ostrel_test
