#include "plat/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ostrel_plat {

namespace {

// Names longer than this are cut in the temporary name, which must itself fit in NAME_MAX.
constexpr size_t kMaxEmbeddedName = NAME_MAX - 40;

std::string parentOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string lastComponent(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The process's umask as /proc tells it: asking umask() itself would change it for a moment
// under every other thread.
mode_t currentUmask()
{
    FILE* status = fopen("/proc/self/status", "re");
    mode_t mask = 022;
    if (!status)
        return mask;
    char line[256];
    while (fgets(line, sizeof line, status)) {
        if (strncmp(line, "Umask:", 6) == 0) {
            mask = mode_t(strtoul(line + 6, nullptr, 8)) & 0777;
            break;
        }
    }
    fclose(status);
    return mask;
}

// Six characters that differ between calls and processes; O_EXCL catches the rare clash.
std::string randomTag()
{
    static std::atomic<uint64_t> counter{0};
    struct timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t x = uint64_t(now.tv_nsec) ^ (uint64_t(now.tv_sec) << 30) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string tag;
    for (int i = 0; i < 6; i++) {
        tag += kDigits[x % 62];
        x /= 62;
    }
    return tag;
}

bool processRuns(pid_t pid) { return kill(pid, 0) == 0 || errno != ESRCH; }

} // namespace

AtomicFile::~AtomicFile() { abandon(); }

void AtomicFile::closeFd()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void AtomicFile::abandon()
{
    closeFd();
    if (!committed_ && !temp_.empty())
        unlink(temp_.c_str());
    temp_.clear();
}

std::string AtomicFile::resolveLinks(const std::string& path)
{
    std::string current = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st{};
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        std::string link(PATH_MAX, '\0');
        const ssize_t n = readlink(current.c_str(), link.data(), link.size());
        if (n <= 0 || size_t(n) >= link.size())
            return current;
        link.resize(size_t(n));
        current = link[0] == '/' ? link : parentOf(current) + "/" + link;
    }
    // A loop, or a chain longer than the system follows: the rename then replaces the link.
    return path;
}

int AtomicFile::begin(const std::string& path, mode_t newFileMode)
{
    abandon();
    committed_ = false;
    if (path.empty())
        return ENOENT;
    target_ = resolveLinks(path);
    struct stat old{};
    const bool replacing = stat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    // Set-id bits are never carried over to a file we wrote.
    finalMode_ = replacing ? (old.st_mode & 0777) : (newFileMode & 0777 & ~currentUmask());

    const std::string folder = parentOf(target_) + "/";
    const std::string name = lastComponent(target_);
    int err = EEXIST;
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        std::string candidate = folder + temporaryName(name);
        // Private while it is written; it gets its final mode just before it takes the target's place.
        fd_ = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ >= 0)
            temp_ = candidate;
        else if ((err = errno) != EEXIST)
            break;
    }
    if (fd_ < 0)
        return err;
    if (replacing && geteuid() == 0 && (old.st_uid != 0 || old.st_gid != 0)) {
        // Saved by a privileged user, a file stays its owner's. Best effort: a file it cannot
        // give away is still saved.
        if (fchown(fd_, old.st_uid, old.st_gid) != 0)
            errno = 0;
    }
    return 0;
}

bool AtomicFile::writeAll(const void* data, size_t size)
{
    if (fd_ < 0)
        return false;
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        size -= size_t(n);
    }
    return true;
}

int AtomicFile::commit()
{
    if (temp_.empty())
        return EBADF;
    if (committed_)
        return 0;
    // The data must be on disk before the rename makes it the file: otherwise a crash could
    // leave an empty file in place of the old one.
    int fd = fd_;
    if (fd < 0)
        fd = ::open(temp_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int err = 0;
    if (fsync(fd) != 0 && errno != EINVAL)
        err = errno;
    if (!err && fchmod(fd, finalMode_) != 0)
        err = errno;
    if (::close(fd) != 0 && !err)
        err = errno;
    fd_ = -1;
    if (err)
        return err;
    if (rename(temp_.c_str(), target_.c_str()) != 0)
        return errno;
    committed_ = true;
    // The rename itself is made durable too, so a crash right after cannot bring the old file
    // back. Some file systems cannot sync a folder: the data is in place all the same.
    const int dir = ::open(parentOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        ::close(dir);
    }
    return 0;
}

std::string AtomicFile::temporaryName(const std::string& fileName)
{
    std::string name = fileName;
    if (name.size() > kMaxEmbeddedName)
        name.resize(kMaxEmbeddedName);
    return "." + name + kTempInfix + std::to_string(getpid()) + "-" + randomTag();
}

std::string AtomicFile::targetNameOf(const std::string& fileName)
{
    // ".<name>.saving-<pid>-<6 characters>"
    if (fileName.size() < 2 || fileName[0] != '.')
        return "";
    const size_t infix = fileName.rfind(kTempInfix);
    if (infix == std::string::npos || infix < 2)
        return "";
    const char* digits = fileName.c_str() + infix + strlen(kTempInfix);
    const char* end = fileName.c_str() + fileName.size();
    long pid = 0;
    auto parsed = std::from_chars(digits, end, pid);
    if (parsed.ec != std::errc() || parsed.ptr == digits || pid <= 0 || *parsed.ptr != '-' ||
        end - (parsed.ptr + 1) != 6)
        return "";
    return fileName.substr(1, infix - 1);
}

int AtomicFile::removeStale(const std::string& folder, const std::function<bool(const std::string&)>& wanted)
{
    DIR* dir = folder.empty() ? nullptr : opendir(folder.c_str());
    if (!dir)
        return 0;
    std::vector<std::string> stale;
    const pid_t self = getpid();
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        const std::string stands = targetNameOf(name);
        if (stands.empty() || !wanted(stands))
            continue;
        const size_t infix = name.rfind(kTempInfix);
        const pid_t pid = pid_t(strtol(name.c_str() + infix + strlen(kTempInfix), nullptr, 10));
        // One of a writer still at work (ours, or another running process) is left alone.
        if (pid == self || processRuns(pid))
            continue;
        struct stat st{};
        if (fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        stale.push_back(name);
    }
    int removed = 0;
    for (const std::string& name : stale)
        if (unlinkat(dirfd(dir), name.c_str(), 0) == 0)
            ++removed;
    closedir(dir);
    return removed;
}

}  // namespace ostrel_plat
