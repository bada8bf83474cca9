// Copy, move, rename and delete, done with system calls in process. Deleting and unpacking
// walk folders through descriptors and never follow a link, so a link planted in a folder
// cannot steer a delete or a write to somewhere outside it.

#include "model/files/FileUtils.h"

#include "base/Object.h"
#include "plat/Paths.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace ostrel_model {

namespace {

// Closes a descriptor when the scope ends.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd()
    {
        // A failed open leaves -1 here, so callers can wrap the result first and test fd
        // afterwards.
        if (fd >= 0)
            close(fd);
    }
    // A copy would hold the same number and close it a second time, perhaps after the system had
    // given it to another file.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

// write may take fewer bytes than asked: if 10 are given and 4 are taken, the loop goes on with
// the remaining 6. On false, errno is from the failed write and part of the data may already be in
// the file.
bool writeAll(int fd, const char* data, size_t n)
{
    while (n > 0) {
        ssize_t w = write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += w;
        n -= size_t(w);
    }
    return true;
}

} // namespace

// --- walking folders without following links ---

bool FileUtils::splitRelative(const char* name, std::vector<std::string>& parts)
{
    // Cuts a relative name at both kinds of slash and drops empty and "." parts: "a/./b\c" gives
    // a, b, c. An absolute name, any ".." part, or a name with nothing left, such as "./", gives
    // false. On false, parts may hold the pieces found so far.
    parts.clear();
    if (!name || name[0] == '/' || name[0] == '\\')
        return false;
    std::string part;
    for (const char* p = name;; p++) {
        // The final zero is treated as a separator too, so the last part is checked and stored
        // before the loop ends.
        if (*p == '/' || *p == '\\' || *p == '\0') {
            if (part == "..")
                return false;
            if (!part.empty() && part != ".")
                parts.push_back(part);
            part.clear();
            if (*p == '\0')
                break;
        } else {
            part += *p;
        }
    }
    return !parts.empty();
}

int FileUtils::openFolderBeneath(int rootFd, const std::vector<std::string>& parts, bool create)
{
    // Working on a duplicate leaves rootFd open for the caller. With no parts the duplicate itself
    // is returned, so the caller owns and closes the result in every case.
    int current = dup(rootFd);
    for (const std::string& part : parts) {
        if (current < 0)
            return -1;
        // One part is opened at a time because O_NOFOLLOW guards only the last component of a
        // path; given "a/b" in one call, a link at a would be followed.
        int next = openat(current, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && create) {
            // EEXIST means someone else made the item just after the open failed. The second open
            // then decides whether it really is a folder.
            if (mkdirat(current, part.c_str(), 0777) != 0 && errno != EEXIST) {
                int err = errno;
                close(current);
                errno = err;
                return -1;
            }
            next = openat(current, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        // close may overwrite errno, and callers report the reason the open failed. A failed open
        // makes current -1, which ends the loop on the next part or is returned after the last
        // one.
        int err = errno;
        close(current);
        errno = err;
        current = next;
    }
    return current;
}

// Removes one item, and a folder's contents first by calling itself on each child. A link is
// unlinked as itself. Returns 0, or -1 with errno set.
int FileUtils::removeAt(int dirFd, const char* name)
{
    struct stat st{};
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return -1;
    if (!S_ISDIR(st.st_mode))
        return unlinkat(dirFd, name, 0) == 0 ? 0 : -1;

    // If the folder was swapped for a link after the check above, this open fails instead of
    // entering the link's target.
    int fd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // On success the stream takes over fd and closedir closes it; only a failed call leaves it to
    // be closed here.
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return -1;
    }
    // Names first, removal after: removing while reading a folder may skip entries.
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    int result = 0;
    int firstError = 0;
    for (const std::string& child : names) {
        // One failure does not stop the loop: the other children are still removed, and the first
        // error is the one reported. The folder itself then stays.
        if (removeAt(dirfd(dir), child.c_str()) != 0 && result == 0) {
            result = -1;
            firstError = errno;
        }
    }
    closedir(dir);
    if (result != 0) {
        errno = firstError;
        return -1;
    }
    return unlinkat(dirFd, name, AT_REMOVEDIR) == 0 ? 0 : -1;
}

int FileUtils::removeItem(const char* path)
{
    if (!path || !*path) {
        errno = ENOENT;
        return -1;
    }
    std::string full = stripTrailingSlashes(path);
    std::string leaf = lastComponent(full);
    // These names do not stand for an entry that can be removed from its parent folder, so they
    // are refused before anything is opened.
    if (leaf == "/" || leaf == "." || leaf == "..") {
        errno = EINVAL;
        return -1;
    }
    // Links in the parent part of the caller's path are followed as usual. From the leaf downwards
    // removeAt takes over and follows none.
    Fd parent(open(parentOf(full).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.fd < 0)
        return -1;
    return removeAt(parent.fd, leaf.c_str());
}

// --- copy and move ---

int FileUtils::copyRegular(const std::string& from, const std::string& to, mode_t mode)
{
    Fd in(open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (in.fd < 0)
        return -1;
    // O_EXCL makes an existing destination an error, so the unlink further down can only hit a
    // file created here. Masking with 0777 drops the setuid, setgid and sticky bits.
    Fd out(open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 0777));
    if (out.fd < 0)
        return -1;
    char buffer[65536];
    for (;;) {
        ssize_t n = read(in.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || (n > 0 && !writeAll(out.fd, buffer, size_t(n)))) {
            int err = errno;
            unlink(to.c_str());
            errno = err;
            return -1;
        }
        if (n == 0)
            break;
    }
    struct stat st{};
    if (fstat(in.fd, &st) == 0) {
        // The times are set after the last write, since writing would change them again. The
        // result is ignored: a copy without the old times still counts as done.
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        futimens(out.fd, times);
    }
    return 0;
}

int FileUtils::copyItem(const std::string& from, const std::string& to)
{
    // lstat describes a link itself, so links are copied as links and not as the files they lead
    // to.
    struct stat st{};
    if (lstat(from.c_str(), &st) != 0)
        return -1;
    if (S_ISREG(st.st_mode))
        return copyRegular(from, to, st.st_mode);
    if (S_ISLNK(st.st_mode)) {
        // Some file systems report size 0 for a link, hence the 4096 fallback. The extra byte is
        // for the ending zero that readlink does not write: a 5-byte target gets a 6-byte buffer.
        std::vector<char> target(size_t(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        ssize_t n = readlink(from.c_str(), target.data(), target.size() - 1);
        if (n < 0)
            return -1;
        target[size_t(n)] = '\0';
        return symlink(target.data(), to.c_str()) == 0 ? 0 : -1;
    }
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTSUP;  // pipes, sockets and devices are not copied
        return -1;
    }
    // The names are read before the copy's folder exists, so a copy made inside its own
    // source is not copied again into itself.
    DIR* dir = opendir(from.c_str());
    if (!dir)
        return -1;
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    closedir(dir);
    // The owner bits are added so that children can be created inside: a source folder of mode
    // 0555 becomes 0755, less the umask. The copy keeps that mode.
    if (mkdir(to.c_str(), (st.st_mode & 0777) | 0700) != 0)
        return -1;
    for (const std::string& name : names) {
        // A failure leaves the part already copied in place; copyFile, moveFile and moveItem do
        // the clearing up.
        if (copyItem(from + "/" + name, to + "/" + name) != 0)
            return -1;
    }
    return 0;
}

int FileUtils::moveItem(const char* from, const char* to)
{
    if (rename(from, to) == 0)
        return 0;
    // rename works only within one file system and reports EXDEV otherwise. Any other error would
    // not be cured by copying.
    if (errno != EXDEV)
        return -1;
    // Another file system: copy, then drop the original.
    if (copyItem(from, to) != 0) {
        int err = errno;
        removeItem(to);
        errno = err;
        return -1;
    }
    // The source goes only after a complete copy. If removing it fails, the result is -1 although
    // the copy exists.
    return removeItem(from);
}

bool FileUtils::sameItem(const char* a, const char* b)
{
    // Device and inode together identify an item, so two hard links to one file count as the same.
    // A link and its target do not, because lstat looks at the link.
    struct stat sa{}, sb{};
    return lstat(a, &sa) == 0 && lstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool FileUtils::holds(const char* folder, const char* path)
{
    char* outer = realpath(folder, nullptr);
    // Only the parent of path is resolved, because the last component may itself be a link and it
    // is the link's own place that matters. A path that cannot be resolved gives false.
    char* inner = realpath(parentOf(stripTrailingSlashes(path)).c_str(), nullptr);
    bool inside = false;
    if (outer && inner) {
        std::string o = outer;
        std::string i = std::string(inner) + "/";
        // Both sides end in a slash so that only whole names match: "/a/bc/" does not begin with
        // "/a/b/". The root already ends in one.
        if (o.back() != '/')
            o += '/';
        inside = i.compare(0, o.size(), o) == 0;
    }
    free(outer);
    free(inner);
    return inside;
}

bool FileUtils::fileExists(const char* path)
{
    // A dangling link counts as existing, since it occupies the name.
    struct stat st{};
    return path && *path && lstat(path, &st) == 0;
}

int FileUtils::ensureFolder(const char* path)
{
    if (!path || !*path)
        return 0;
    struct stat st{};
    // stat follows links, so a link to a folder is accepted as a folder.
    if (stat(path, &st) == 0)
        return S_ISDIR(st.st_mode) ? 1 : 0;
    if (lstat(path, &st) == 0)
        return 0;  // a dangling link: nothing to make a folder in
    return ostrel_plat::Paths::ensureFolder(path) ? 1 : 0;
}

std::string FileUtils::partNameBeside(const std::string& path)
{
    // The counter is shared by all threads and the process id separates processes, so two callers
    // do not get the same name. The name is not reserved; the later creating calls fail if it has
    // been taken. Being in the same folder lets the final rename stay on one file system.
    static std::atomic<uint32_t> counter{0};
    const std::string stem = joinPath(parentOf(path), "." + lastComponent(path) + ".part-" +
                                                         std::to_string(getpid()) + "-");
    for (int attempt = 0; attempt < 100; attempt++) {
        std::string name = stem + std::to_string(counter.fetch_add(1));
        if (!fileExists(name.c_str()))
            return name;
    }
    errno = EEXIST;
    return std::string();
}

int FileUtils::replaceWith(const std::string& ready, const std::string& to)
{
    // A file over a file (or a folder over an empty folder) is one atomic rename.
    if (rename(ready.c_str(), to.c_str()) == 0)
        return 0;
    // These errors mean a file met a folder or the folder in the way is not empty. Others, such as
    // a lack of permission, are returned at once.
    if (errno != EISDIR && errno != ENOTDIR && errno != ENOTEMPTY && errno != EEXIST)
        return -1;
    // A folder on either side: swap the two in one step where the file system can, then the
    // old item, now at `ready`, goes.
    if (renameat2(AT_FDCWD, ready.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) {
        removeItem(ready.c_str());
        return 0;
    }
    // Otherwise the old item steps aside under a hidden name and comes back if the new one
    // cannot take its place.
    std::string aside = partNameBeside(to);
    // RENAME_NOREPLACE keeps this step from overwriting an item that took the hidden name after it
    // was chosen.
    if (aside.empty() || renameat2(AT_FDCWD, to.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) != 0)
        return -1;
    if (rename(ready.c_str(), to.c_str()) != 0) {
        int err = errno;
        rename(aside.c_str(), to.c_str());
        errno = err;
        return -1;
    }
    removeItem(aside.c_str());
    return 0;
}

int FileUtils::copyFile(const char* from, const char* to)
{
    if (!fileExists(from) || !to || !*to)
        return 0;
    // Returns 1 for success and 0 for failure, unlike the 0 and -1 of the helpers. Copying an item
    // onto itself is already done, and replacing it would gain nothing.
    if (sameItem(from, to))
        return 1;
    // Replacing a folder that holds the source would delete the source with it.
    if (holds(to, from))
        return 0;
    const std::string target = stripTrailingSlashes(to);
    const std::string part = partNameBeside(target);
    if (part.empty())
        return 0;
    // The copy is finished under the hidden name first, so a failed copy leaves the old target
    // untouched.
    if (copyItem(from, part) != 0 || replaceWith(part, target) != 0) {
        int err = errno;
        if (fileExists(part.c_str()))
            removeItem(part.c_str());
        errno = err;
        return 0;
    }
    return 1;
}

int FileUtils::moveFile(const char* from, const char* to)
{
    if (!fileExists(from) || !to || !*to)
        return 0;
    if (sameItem(from, to))
        return 1;
    // Replacing a folder that holds the source would delete the source with it.
    if (holds(to, from))
        return 0;
    const std::string target = stripTrailingSlashes(to);
    // With nothing at the target there is nothing to protect, so moveItem does it all, including a
    // move to another file system.
    if (!fileExists(target.c_str()))
        return moveItem(from, target.c_str()) == 0 ? 1 : 0;
    if (rename(from, target.c_str()) == 0)
        return 1;
    // On the same file system the source itself can serve as the ready item; no copy is needed.
    if (errno != EXDEV)
        return replaceWith(from, target) == 0 ? 1 : 0;
    // Another file system: the copy is made complete beside the destination before it
    // replaces anything, and the source goes last.
    const std::string part = partNameBeside(target);
    if (part.empty())
        return 0;
    if (copyItem(from, part) != 0 || replaceWith(part, target) != 0) {
        if (fileExists(part.c_str()))
            removeItem(part.c_str());
        return 0;
    }
    // The new item is in place by now, but 0 is returned if the source could not be removed.
    return removeItem(from) == 0 ? 1 : 0;
}

int FileUtils::moveModuleFileWithMedia(const char* from, const char* to)
{
    // The module goes first. If its media then fails to move, the result is 0 with the module
    // already at its new place.
    if (moveFile(from, to) != 1)
        return 0;
    static const std::string kModule = ".zmod";
    std::string source = from;
    std::string target = to;
    auto endsWithModule = [](const std::string& s) {
        return s.size() >= kModule.size() && s.compare(s.size() - kModule.size(), kModule.size(), kModule) == 0;
    };
    if (!endsWithModule(source) || !endsWithModule(target))
        return 1;
    // Moving "a/x.zmod" to "b/y.zmod" also moves "a/x.media" to "b/y.media". The ending is
    // compared with case, and both names must have it.
    std::string mediaFrom = source.substr(0, source.size() - kModule.size()) + ".media";
    std::string mediaTo = target.substr(0, target.size() - kModule.size()) + ".media";
    if (!fileExists(mediaFrom.c_str()))
        return 1;
    return moveFile(mediaFrom.c_str(), mediaTo.c_str());
}

int FileUtils::copyToTempFolder(const char* path)
{
    std::string tmp = getTempFolder();
    if (!fileExists(path) || tmp.empty())
        return 0;
    std::string name = lastComponent(stripTrailingSlashes(path));
    return copyFile(path, joinPath(tmp, name).c_str());
}

// --- delete and rename ---

int FileUtils::deleteFile(const char* path)
{
    if (removeItem(path) == 0)
        return 0;
    logLine(ostrel_base::kLogError, "FileUtils error deleting file, NSError: %s",
            errorText(errno, path).c_str());
    return -1;
}

int FileUtils::deleteFileInFolder(const char* folder, const char* name)
{
    std::string path = joinPath(folder ? folder : "", name ? name : "");
    std::vector<std::string> parts;
    // This stays the reported error when the folder is empty or the name is refused; otherwise
    // errno replaces it.
    int err = EINVAL;
    if (folder && *folder && splitRelative(name, parts)) {
        Fd root(open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        std::string leaf = parts.back();
        parts.pop_back();
        // For "a/b/c.txt" this opens a, then b, and c.txt is removed from b. With a single part it
        // is a duplicate of root. Passing false means missing folders are an error and are not
        // created.
        Fd parent(root.fd >= 0 ? openFolderBeneath(root.fd, parts, false) : -1);
        if (parent.fd >= 0 && removeAt(parent.fd, leaf.c_str()) == 0)
            return 0;
        err = errno;
    }
    logLine(ostrel_base::kLogError, "FileUtils error deleting file, NSError: %s",
            errorText(err, path.c_str()).c_str());
    return -1;
}

int FileUtils::deletePath(const char* path) { return removeItem(path) == 0 ? 0 : -1; }

int FileUtils::deleteFileIfExists(const char* path)
{
    // An item that is not there counts as success.
    if (!fileExists(path))
        return 0;
    return deleteFile(path);
}

int FileUtils::renameFile(const char* from, const char* to)
{
    if (!fileExists(from) || !to || !*to)
        return -1;
    if (sameItem(from, to))
        return 0;
    // The kernel checks for an existing target and renames in one step, so an item appearing at
    // that moment is not overwritten.
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno == EEXIST)
        return -1;
    // File systems without the no-replace flag, or another file system: check, then move.
    if (errno != EINVAL && errno != ENOSYS && errno != EXDEV)
        return -1;
    if (fileExists(to))
        return -1;
    return moveItem(from, to) == 0 ? 0 : -1;
}

bool FileUtils::setCreatorAndType(const char* path, uint32_t creator, uint32_t type)
{
    // Fixed byte order keeps the stored value the same on every machine: 0x01020304 is written as
    // 01 02 03 04.
    auto bigEndian = [](uint32_t code, unsigned char out[4]) {
        out[0] = (unsigned char)(code >> 24);
        out[1] = (unsigned char)(code >> 16);
        out[2] = (unsigned char)(code >> 8);
        out[3] = (unsigned char)code;
    };
    unsigned char c[4], t[4];
    bigEndian(creator, c);
    bigEndian(type, t);
    // The attributes are set on a link itself, not its target. If the second call fails, the first
    // attribute stays set and the result is false.
    if (path && lsetxattr(path, kCreatorAttribute, c, 4, 0) == 0 &&
        lsetxattr(path, kTypeAttribute, t, 4, 0) == 0)
        return true;
    logLine(ostrel_base::kLogError, "NSError: %s", errorText(path ? errno : ENOENT, path).c_str());
    return false;
}

} // namespace ostrel_model
