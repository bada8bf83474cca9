// Zipping a project in process (minizip), trimming the AutoSave folder and choosing the
// auto-save to recover after a crash.

#include "model/files/CadmoFile.h"

#include "base/String.h"
#include "model/files/FileUtils.h"
#include "plat/AtomicFile.h"

#include <minizip/zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using ostrel_base::String;

namespace ostrel_model {

namespace paths = cadmo_file_paths;

namespace {

// One zip of the AutoSave folder, with its modification time to the nanosecond so saves made
// within one second still sort.
struct SavedZip {
    std::string path;
    struct timespec modified{};
};

bool newerFirst(const SavedZip& a, const SavedZip& b)
{
    if (a.modified.tv_sec != b.modified.tv_sec)
        return a.modified.tv_sec > b.modified.tv_sec;
    if (a.modified.tv_nsec != b.modified.tv_nsec)
        return a.modified.tv_nsec > b.modified.tv_nsec;
    return a.path > b.path;
}

bool isBackup(const SavedZip& zip)
{
    const std::string stem = paths::stripExtension(paths::lastComponent(zip.path));
    static const std::string kTail = "-Backup";
    return stem.size() >= kTail.size() && stem.compare(stem.size() - kTail.size(), kTail.size(), kTail) == 0;
}

// The zips of the folder, newest first.
std::vector<SavedZip> listSavedZips(const std::string& folder)
{
    std::vector<SavedZip> zips;
    DIR* dir = folder.empty() ? nullptr : opendir(folder.c_str());
    if (!dir)
        return zips;
    while (struct dirent* entry = readdir(dir)) {
        std::string path = folder + "/" + entry->d_name;
        struct stat st{};
        if (paths::extensionOf(entry->d_name) != "zip" || path.find("AutoSave") == std::string::npos ||
            lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        zips.push_back({path, st.st_mtim});
    }
    closedir(dir);
    std::sort(zips.begin(), zips.end(), newerFirst);
    return zips;
}

// --- writing an archive ---

class ZipWriter {
public:
    explicit ZipWriter(CadmoFile* owner) : owner(owner) {}
    ~ZipWriter()
    {
        if (zf)
            zipClose(zf, nullptr);
    }
    bool open(const std::string& path)
    {
        zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
        return zf != nullptr;
    }
    bool close()
    {
        int rc = zipClose(zf, nullptr);
        zf = nullptr;
        return rc == ZIP_OK;
    }
    // The item at `path`, stored under `name`; a folder with everything below it.
    bool add(const std::string& path, const std::string& name, int depth = 0);

private:
    bool addFolder(const std::string& path, const std::string& name, const struct stat& st, int depth);
    bool addFile(const std::string& path, const std::string& name, const struct stat& st);
    bool beginEntry(const std::string& name, const struct stat& st, bool folder);

    static constexpr int kMaxDepth = 64;
    CadmoFile* owner;
    zipFile zf = nullptr;
};

bool ZipWriter::add(const std::string& path, const std::string& name, int depth)
{
    struct stat st{};
    if (lstat(path.c_str(), &st) != 0)
        return false;
    if (S_ISDIR(st.st_mode))
        return addFolder(path, name, st, depth);
    // A link to a file is stored as the file it names; a link to a folder is not followed, so
    // a loop of links cannot make the archive endless.
    if (S_ISLNK(st.st_mode) && (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))) {
        owner->logWarning("CadmoFile.zipProject, skipped link: %s", path.c_str());
        return true;
    }
    if (!S_ISREG(st.st_mode)) {
        owner->logWarning("CadmoFile.zipProject, skipped special file: %s", path.c_str());
        return true;
    }
    return addFile(path, name, st);
}

bool ZipWriter::addFolder(const std::string& path, const std::string& name, const struct stat& st, int depth)
{
    if (depth > kMaxDepth)
        return false;
    if (!beginEntry(name + "/", st, true) || zipCloseFileInZip(zf) != ZIP_OK)
        return false;
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return false;
    std::vector<std::string> names;
    while (struct dirent* entry = readdir(dir))
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            names.push_back(entry->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& child : names)
        if (!add(path + "/" + child, name + "/" + child, depth + 1))
            return false;
    return true;
}

bool ZipWriter::addFile(const std::string& path, const std::string& name, const struct stat& st)
{
    FILE* in = fopen(path.c_str(), "rb");
    if (!in)
        return false;
    bool ok = beginEntry(name, st, false);
    std::vector<char> buf(1 << 16);
    while (ok) {
        size_t n = fread(buf.data(), 1, buf.size(), in);
        if (n == 0) {
            ok = !ferror(in);
            break;
        }
        ok = zipWriteInFileInZip(zf, buf.data(), unsigned(n)) == ZIP_OK;
    }
    fclose(in);
    return zipCloseFileInZip(zf) == ZIP_OK && ok;
}

bool ZipWriter::beginEntry(const std::string& name, const struct stat& st, bool folder)
{
    zip_fileinfo info{};
    struct tm local{};
    localtime_r(&st.st_mtime, &local);
    info.tmz_date.tm_sec = uInt(local.tm_sec);
    info.tmz_date.tm_min = uInt(local.tm_min);
    info.tmz_date.tm_hour = uInt(local.tm_hour);
    info.tmz_date.tm_mday = uInt(local.tm_mday);
    info.tmz_date.tm_mon = uInt(local.tm_mon);
    info.tmz_date.tm_year = uInt(local.tm_year + 1900);
    // Unix permissions in the upper half, the DOS folder bit in the lower, as zip tools do.
    info.external_fa = (uLong(st.st_mode & 0xFFFF) << 16) | (folder ? 0x10u : 0u);
    const uLong madeByUnix = (3u << 8) | 20u;
    const int zip64 = !folder && uint64_t(st.st_size) >= 0xFFFFFFFFull ? 1 : 0;
    const int method = folder ? 0 : Z_DEFLATED;
    return zipOpenNewFileInZip4_64(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                   Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0,
                                   madeByUnix, 0, zip64) == ZIP_OK;
}

} // namespace

std::string CadmoFile::autoSaveListFolder()
{
    if (autoSaveFolder)
        return autoSaveFolder->getChars();
    if (project().empty()) {
        String* folder = paths::untitledAutoSaveFolder(MM());
        return folder ? folder->getChars() : std::string();
    }
    return projectStem() + ".media/AutoSave";
}

int CadmoFile::zipProject(bool includeMediaFolder) { return writeZip(project(), includeMediaFolder); }

int CadmoFile::zipProjectFrom(const char* source) { return writeZip(source ? source : "", false); }

int CadmoFile::writeZip(const std::string& source, bool includeMediaFolder)
{
    const std::string file = project();
    if (file.empty() || source.empty() || !FileUtils::fileExists(source.c_str())) {
        logError("CadmoFile.zipProject, no project file to zip: %s", source.c_str());
        return -1;
    }
    const std::string folder = paths::parentOf(file);
    const std::string base = baseName();
    const std::string zipPath = folder + "/" + base + ".zip";
    // The archive is built under a temporary name and renamed into place when complete, so an
    // older archive of that name survives a failed run.
    ostrel_plat::AtomicFile archive;
    if (int err = archive.begin(zipPath)) {
        logError("CadmoFile.zipProject, cannot write in: %s", folder.c_str());
        errno = err;
        return -1;
    }
    archive.closeFd();
    errno = 0;
    bool ok;
    {
        ZipWriter writer(this);
        ok = writer.open(archive.temporary()) && writer.add(source, paths::lastComponent(file));
        const std::string media = folder + "/" + base + ".media";
        struct stat st{};
        if (ok && includeMediaFolder && lstat(media.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            ok = writer.add(media, base + ".media");
        ok = writer.close() && ok;
    }
    // The first error number met is kept for the caller (a backup names it to the user).
    int err = ok ? archive.commit() : (errno ? errno : EIO);
    if (err) {
        archive.abandon();
        logError("CadmoFile.zipProject, failed to write: %s (%s)", zipPath.c_str(), strerror(err));
        errno = err;
        return -1;
    }
    return 0;
}

int CadmoFile::removeSaveDebris()
{
    const std::string file = project();
    if (file.empty())
        return 0;
    const std::string name = paths::lastComponent(file);
    const std::string zip = baseName() + ".zip";
    // Beside the project: the temporary files of its own saves and archives, in the folder of
    // the path and, for a project reached through a link, in that of the file it leads to.
    auto ours = [&](const std::string& stands) { return stands == name || stands == zip; };
    int removed = ostrel_plat::AtomicFile::removeStale(paths::parentOf(file), ours);
    const std::string real = ostrel_plat::AtomicFile::resolveLinks(file);
    if (real != file) {
        const std::string realName = paths::lastComponent(real);
        removed += ostrel_plat::AtomicFile::removeStale(
            paths::parentOf(real), [&](const std::string& stands) { return stands == realName; });
    }
    // The AutoSave folder is the project's alone: every temporary file of ours in it is debris
    // of a backup or auto-save that never finished.
    removed += ostrel_plat::AtomicFile::removeStale(projectStem() + ".media/AutoSave",
                                                    [](const std::string&) { return true; });
    if (removed)
        log("CadmoFile.removeSaveDebris, removed %d unfinished files of: %s", removed, file.c_str());
    return removed;
}

void CadmoFile::cleanUpAutosaveFiles(int32_t keep)
{
    log("CadmoFile.cleanUpAutosaveFiles, keep: %d", int(keep));
    const std::string folder = autoSaveListFolder();
    log("CadmoFile.cleanUpAutosaveFiles, as path: %s", folder.c_str());
    const size_t kept = keep < 0 ? 0 : size_t(keep);
    // Backups and auto-saves are trimmed apart: a long run of auto-saves must not push out
    // the backups of the saves the user made.
    std::vector<SavedZip> backups, autoSaves;
    for (SavedZip& zip : listSavedZips(folder))
        (isBackup(zip) ? backups : autoSaves).push_back(zip);
    for (std::vector<SavedZip>* list : {&backups, &autoSaves}) {
        for (size_t i = kept; i < list->size(); i++) {
            log("CadmoFile.cleanupAS, del file: %s index: %d", (*list)[i].path.c_str(), int(i));
            if (FileUtils::deletePath((*list)[i].path.c_str()) != 0)
                logError("CadmoFile.cleanupAS, cannot delete: %s", (*list)[i].path.c_str());
        }
    }
}

String* CadmoFile::getCandidateAutoSaveProjectForRecovery()
{
    const std::string folder = autoSaveListFolder();
    log("CadmoFile.getCandidateAutoSaveProjectForRecovery, as path: %s", folder.c_str());
    std::vector<SavedZip> zips = listSavedZips(folder);
    if (zips.empty())
        return nullptr;
    if (int64_t(zips.front().modified.tv_sec) <= getProjectModTime()) {
        log("CadmoFile.getCandidateAutoSaveProjectForRecovery, candidate isn't new enough...");
        return nullptr;
    }
    return makeString(zips.front().path);
}

} // namespace ostrel_model
