// Unpacking a zip archive in process with minizip. An archive comes from outside (a download,
// an auto-save of another machine), so its entry names are not trusted: every entry must land
// inside the archive's folder, folders are walked through descriptors without following links,
// and only plain files and folders are made.

#include "model/session/FileUtils.h"

#include "base/Object.h"

#include <minizip/unzip.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel_model {

namespace {

constexpr uint32_t kUnixHost = 3;  // "version made by" high byte of archives made on Unix

// The Unix mode an entry carries, or 0 when the archive was not made on Unix.
uint32_t unixMode(const unz_file_info64& info)
{
    if ((info.version >> 8) != kUnixHost)
        return 0;
    return uint32_t(info.external_fa >> 16);
}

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

bool FileUtils::unzipEntry(void* archive, int rootFd, const std::string& name, bool isFolder,
                           uint32_t mode)
{
    std::vector<std::string> parts;
    if (!splitRelative(name.c_str(), parts))
        return false;
    if (isFolder) {
        int fd = openFolderBeneath(rootFd, parts, true);
        if (fd < 0)
            return false;
        close(fd);
        return true;
    }
    std::string leaf = parts.back();
    parts.pop_back();
    int dirFd = openFolderBeneath(rootFd, parts, true);
    if (dirFd < 0)
        return false;

    // A file of the same name is replaced; a link of that name goes, not what it points at.
    struct stat st{};
    bool ok = true;
    if (fstatat(dirFd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        ok = !S_ISDIR(st.st_mode) && unlinkat(dirFd, leaf.c_str(), 0) == 0;
    mode_t fileMode = (mode & 0777) ? mode_t((mode & 0777) | 0600) : mode_t(0644);
    int out = ok ? openat(dirFd, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          fileMode)
                 : -1;
    ok = out >= 0 && unzOpenCurrentFile(static_cast<unzFile>(archive)) == UNZ_OK;
    if (ok) {
        char buffer[65536];
        for (;;) {
            int n = unzReadCurrentFile(static_cast<unzFile>(archive), buffer, sizeof buffer);
            if (n == 0)
                break;
            if (n < 0 || !writeAll(out, buffer, size_t(n))) {
                ok = false;
                break;
            }
        }
        // Closing checks the CRC: a damaged entry must not stay behind as if it were whole.
        if (unzCloseCurrentFile(static_cast<unzFile>(archive)) != UNZ_OK)
            ok = false;
    }
    if (out >= 0) {
        close(out);
        if (!ok)
            unlinkat(dirFd, leaf.c_str(), 0);
    }
    close(dirFd);
    return ok;
}

int FileUtils::unzip(const char* path)
{
    if (!path || !*path)
        return -1;
    unzFile archive = unzOpen64(path);
    if (!archive) {
        logLine(ostrel_base::kLogError, "FileUtils unzip: cannot open archive %s", path);
        return -1;
    }
    int rootFd = open(parentOf(stripTrailingSlashes(path)).c_str(),
                      O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) {
        unzClose(archive);
        return -1;
    }
    int result = 0;
    int step = unzGoToFirstFile(archive);
    for (; step == UNZ_OK; step = unzGoToNextFile(archive)) {
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
            result = -1;
            break;
        }
        // The name field is at most 65535 bytes; the buffer is sized from the entry itself.
        std::string name(size_t(info.size_filename) + 1, '\0');
        if (unzGetCurrentFileInfo64(archive, &info, name.data(), uLong(name.size()), nullptr, 0,
                                    nullptr, 0) != UNZ_OK) {
            result = -1;
            break;
        }
        name.resize(size_t(info.size_filename));
        name = name.c_str();  // a zero byte inside the name ends it

        uint32_t mode = unixMode(info);
        uint32_t type = mode & S_IFMT;
        bool isFolder = (!name.empty() && (name.back() == '/' || name.back() == '\\')) ||
                        type == S_IFDIR;
        std::vector<std::string> parts;
        if ((type != 0 && type != S_IFREG && type != S_IFDIR) ||
            !splitRelative(name.c_str(), parts)) {
            logLine(ostrel_base::kLogWarning, "FileUtils unzip: refused entry %s", name.c_str());
            result = -1;
            continue;
        }
        if (!unzipEntry(archive, rootFd, name, isFolder, mode)) {
            logLine(ostrel_base::kLogError, "FileUtils unzip: cannot unpack %s", name.c_str());
            result = -1;
        }
    }
    // Anything but the normal end of the list means the directory could not be read through.
    if (step != UNZ_OK && step != UNZ_END_OF_LIST_OF_FILE)
        result = -1;
    close(rootFd);
    unzClose(archive);
    return result;
}

} // namespace ostrel_model
