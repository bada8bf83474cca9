// Unpacking a zip archive in process with minizip. An archive comes from outside (a download,
// an auto-save of another machine), so its entry names are not trusted: every entry must land
// inside the archive's folder, folders are walked through descriptors without following links,
// and only plain files and folders are made.

#include "model/files/FileUtils.h"

#include "base/Object.h"
#include "plat/AtomicFile.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <utility>
#include <vector>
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

// What the archive's directory promises: the bytes its entries unpack to, and whether any two
// entries take their data from the same stretch of the archive. A normal archive stores every
// entry once; entries sharing data are how small archives unpack to gigabytes.
struct Survey {
    bool readable = true;
    bool overlapping = false;
    uint64_t declared = 0;
};

Survey surveyArchive(unzFile archive)
{
    Survey survey;
    std::vector<std::pair<uint64_t, uint64_t>> spans;  // [start, end) of each entry's data
    int step = unzGoToFirstFile(archive);
    for (; step == UNZ_OK; step = unzGoToNextFile(archive)) {
        unz_file_info64 info{};
        int method = 0, level = 0;
        if (unzGetCurrentFileInfo64(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
            survey.readable = false;
            return survey;
        }
        // Opened raw: only the position of the data is wanted, nothing is inflated. An entry
        // that cannot be opened (a method we do not have) is not unpacked later either.
        if (unzOpenCurrentFile2(archive, &method, &level, 1) == UNZ_OK) {
            const uint64_t start = unzGetCurrentFileZStreamPos64(archive);
            unzCloseCurrentFile(archive);
            const uint64_t size = info.compressed_size;
            spans.emplace_back(start, size > UINT64_MAX - start ? UINT64_MAX : start + size);
        }
        survey.declared = info.uncompressed_size > UINT64_MAX - survey.declared
                              ? UINT64_MAX
                              : survey.declared + info.uncompressed_size;
    }
    if (step != UNZ_END_OF_LIST_OF_FILE) {
        survey.readable = false;
        return survey;
    }
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); i++) {
        if (spans[i].first < spans[i - 1].second) {
            survey.overlapping = true;
            break;
        }
    }
    return survey;
}

uint64_t freeSpace(int folderFd)
{
    struct statvfs fs{};
    if (fstatvfs(folderFd, &fs) != 0)
        return 0;
    return uint64_t(fs.f_bavail) * uint64_t(fs.f_frsize);
}

bool fileUtilsUnzipWriteAll(int fd, const char* data, size_t n)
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
                           uint32_t mode, uint64_t* budget)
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

    // A file of the same name is replaced, and only by a whole entry: the entry is unpacked
    // under a temporary name and renamed over it once its checksum held. A link of that name
    // is replaced itself, never what it points at; a folder of that name stays.
    struct stat st{};
    bool ok = !(fstatat(dirFd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode));
    mode_t fileMode = (mode & 0777) ? mode_t((mode & 0777) | 0600) : mode_t(0644);
    std::string temp;
    int out = -1;
    for (int attempt = 0; ok && out < 0 && attempt < 100; attempt++) {
        temp = ostrel_plat::AtomicFile::temporaryName(leaf);
        out = openat(dirFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, fileMode);
        if (out < 0 && errno != EEXIST)
            break;
    }
    ok = out >= 0 && unzOpenCurrentFile(static_cast<unzFile>(archive)) == UNZ_OK;
    if (ok) {
        char buffer[65536];
        for (;;) {
            int n = unzReadCurrentFile(static_cast<unzFile>(archive), buffer, sizeof buffer);
            if (n == 0)
                break;
            if (n > 0 && uint64_t(n) > *budget) {
                logLine(ostrel_base::kLogError, "FileUtils unzip: %s unpacks to more than the archive declares",
                        name.c_str());
                ok = false;
                break;
            }
            if (n < 0 || !fileUtilsUnzipWriteAll(out, buffer, size_t(n))) {
                ok = false;
                break;
            }
            *budget -= uint64_t(n);
        }
        // Closing checks the CRC: a damaged entry must not take the place of anything.
        if (unzCloseCurrentFile(static_cast<unzFile>(archive)) != UNZ_OK)
            ok = false;
    }
    if (out >= 0) {
        ok = fsync(out) == 0 && ok;
        ok = close(out) == 0 && ok;
        if (ok)
            ok = renameat(dirFd, temp.c_str(), dirFd, leaf.c_str()) == 0;
        if (!ok)
            unlinkat(dirFd, temp.c_str(), 0);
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
    // Everything is checked before the first byte is written: a refused archive leaves the
    // folder as it was.
    const Survey survey = surveyArchive(archive);
    const uint64_t free = freeSpace(rootFd);
    const char* refusal = !survey.readable     ? "its directory cannot be read"
                          : survey.overlapping ? "entries share their data"
                          : survey.declared > free ? "it unpacks to more than the free space"
                                                   : nullptr;
    if (refusal) {
        logLine(ostrel_base::kLogError, "FileUtils unzip: archive refused, %s (%llu bytes declared, %llu free): %s",
                refusal, (unsigned long long)survey.declared, (unsigned long long)free, path);
        close(rootFd);
        unzClose(archive);
        return -1;
    }
    uint64_t budget = survey.declared;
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
        if (!unzipEntry(archive, rootFd, name, isFolder, mode, &budget)) {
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
