// The project layout: folders, names of new files, stored sample paths and copying samples in.
// Zipping, the AutoSave clean-up and the recovery candidate are in CadmoFileZip.cpp.

#include "model/files/CadmoFile.h"

#include "base/Domain.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "model/files/FileUtils.h"
#include "model/files/SupportFolders.h"
#include "plat/Paths.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

using ostrel_base::Domain;
using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::String;

namespace ostrel_model {

namespace paths = cadmo_file_paths;

namespace {

// Any kind other than the three listed, an unknown number included, gives "aiff", so the result is
// never null and can go straight into a format.
const char* extensionFor(uint32_t kind)
{
    switch (kind) {
    case CadmoFile::kKindWav:
        return "wav";
    case CadmoFile::kKindMp3:
        return "mp3";
    case CadmoFile::kKindM4a:
        return "m4a";
    default:
        return "aiff";
    }
}

std::string formatted(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The first pass prints into the stack buffer and learns the full length. Up to 4095 characters
// fit beside the terminator; longer text is printed a second time into a string of the right size.
// A formatting error gives an empty string.
std::string formatted(const char* fmt, ...)
{
    char buf[4096];
    va_list args;
    va_start(args, fmt);
    int n = vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    if (n < 0)
        return std::string();
    if (size_t(n) < sizeof buf)
        return std::string(buf, size_t(n));
    std::string big(size_t(n) + 1, '\0');
    // The first vsnprintf used up the argument list, so it has to be started again before the
    // second pass.
    va_start(args, fmt);
    vsnprintf(big.data(), big.size(), fmt, args);
    va_end(args);
    // Drops the extra byte that was reserved for vsnprintf's terminator, so size() counts the text
    // alone.
    big.resize(size_t(n));
    return big;
}

// Today as dd-MM-yyyy, in local time.
std::string todayText()
{
    time_t now = time(nullptr);
    struct tm local{};
    localtime_r(&now, &local);
    // tm_mon counts from 0 and tm_year from 1900: a month of 2 prints as 03 and a year of 124 as
    // 2024.
    return formatted("%02d-%02d-%04d", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
}

// The number after "Take" in the last "-" piece of a recording's name; 0 for any other name.
int32_t takeNumberOf(const std::string& stem)
{
    // "Song-Lead-Take12" is cut at its last dash to "Take12" and gives 12. strtol stops at the
    // first character that is not a digit, so "Take3b" gives 3 and a bare "Take" gives 0.
    size_t dash = stem.rfind('-');
    std::string last = dash == std::string::npos ? stem : stem.substr(dash + 1);
    if (last.compare(0, 4, "Take") != 0)
        return 0;
    errno = 0;
    long n = strtol(last.c_str() + 4, nullptr, 10);
    // strtol returns LONG_MAX for more digits than a long can hold, so an absurdly long number
    // ends here at INT32_MAX instead of wrapping.
    if (n > INT32_MAX)
        return INT32_MAX;
    return n < 0 ? 0 : int32_t(n);
}

// Expects the extension without its dot and in lower case, since the comparison is exact.
bool isRecordingExtension(const std::string& ext)
{
    static const char* const kExtensions[] = {"aiff", "mid", "wav", "caf", "mp3", "m4a"};
    for (const char* e : kExtensions)
        if (ext == e)
            return true;
    return false;
}

// Deepest folder level the take search goes down to; guards against absurd trees.
constexpr int kMaxTakeDepth = 32;

// Walks the folder and its subfolders and raises `highest` whenever a recording has a larger take
// number; it never lowers it. A folder that cannot be opened is skipped and leaves the value as it
// was. A recording without a take number counts as 0, which still raises a starting value of -1.
void collectHighestTake(CadmoFile* owner, const std::string& folder, int depth, int32_t& highest)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    while (struct dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        std::string path = folder + "/" + name;
        struct stat st{};
        // lstat looks at a link itself, not at its target, so a link to a folder is not descended
        // into and cannot lead the search round in a circle.
        if (lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            if (depth < kMaxTakeDepth)
                collectHighestTake(owner, path, depth + 1, highest);
            continue;
        }
        if (!isRecordingExtension(paths::extensionOf(name)))
            continue;
        int32_t take = takeNumberOf(paths::stripExtension(name));
        owner->log("got take num: %d", int(take));
        if (take > highest)
            highest = take;
    }
    closedir(dir);
}

} // namespace

// --- creation and Object operations ---

CadmoFile* CadmoFile::create(MemoryManager* mm, String* path)
{
    // A null path is allowed: the object then has no project, and the folder getters return null
    // until setProjectPath gives it one.
    CadmoFile* file = ostrel_base::create<CadmoFile>(mm);
    if (file)
        file->setProjectPath(path);
    return file;
}

CadmoFile* CadmoFile::create(MemoryManager* mm, const char* path)
{
    // A null path stays null and does not become an empty string object.
    return create(mm, path ? String::create(mm, path) : nullptr);
}

// The kept folder strings are derived from the project path, so they go whenever it is set.
// Otherwise the getters would go on returning the folders of the previous project.
void CadmoFile::setProjectPath(String* path)
{
    assignRetained(projectPath, path);
    dropFolders();
}

// Releases only the kept strings; the folders on disk stay. The next call of a getter works the
// path out again through keptFolder.
void CadmoFile::dropFolders()
{
    releaseAndClear(mediaFolder);
    releaseAndClear(auPresetsFolder);
    releaseAndClear(recordingsFolder);
    releaseAndClear(audioSamplesFolder);
    releaseAndClear(autoSaveFolder);
}

void CadmoFile::deInit()
{
    releaseAndClear(projectPath);
    dropFolders();
    Object::deInit();
}

// Visits the same strings that deInit releases. A further retained member needs a place in both.
void CadmoFile::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(projectPath, arg);
    visitor->visit(mediaFolder, arg);
    visitor->visit(auPresetsFolder, arg);
    visitor->visit(recordingsFolder, arg);
    visitor->visit(audioSamplesFolder, arg);
    visitor->visit(autoSaveFolder, arg);
}

Object* CadmoFile::clone() { return cloneWithMemoryManager(MM()); }

Object* CadmoFile::cloneWithMemoryManager(MemoryManager* mm)
{
    // Passes the characters and not the String, so that the clone's path is created from `mm`.
    // Kept folders are not carried over; the clone works them out when they are first asked for.
    return create(mm, projectPath ? projectPath->getChars() : nullptr);
}

// --- private helpers ---

String* CadmoFile::makeString(const std::string& text) { return String::create(MM(), text.c_str()); }

// A missing path reads as empty text, so the other methods test for "no project" with empty()
// alone.
std::string CadmoFile::project() const { return projectPath ? projectPath->getChars() : ""; }

// "/a/Song.xyz" gives "/a/Song", to which the callers add ".media". The media folder therefore
// sits beside the project file.
std::string CadmoFile::projectStem() const { return paths::stripExtension(project()); }

std::string CadmoFile::baseName() const { return paths::stripExtension(paths::lastComponent(project())); }

// Returns the string kept in `slot`, or makes the folder on disk and keeps its path there. A
// failure leaves the slot null, so the next call tries again. Once the slot is filled the disk is
// not asked again until dropFolders clears it.
String* CadmoFile::keptFolder(String*& slot, const char* sub)
{
    if (slot)
        return slot;
    if (project().empty())
        return nullptr;
    // For "/a/Song.xyz" and "/Recordings" this is "/a/Song.media/Recordings"; an empty `sub` names
    // the media folder itself.
    std::string path = projectStem() + ".media" + sub;
    if (FileUtils::ensureFolder(path.c_str()) != 1) {
        logError("CadmoFile, cannot make folder: %s", path.c_str());
        return nullptr;
    }
    assignRetained(slot, makeString(path));
    return slot;
}

// Counts up from `start`, with 0 taken as 1, to the first number whose path does not exist: from
// 3, with takes 3 and 4 on disk, it returns 5. A result of 0 means that no number was free.
// Nothing is reserved, so asking twice before the file is written gives the same number. `pathFor`
// has to return the whole path, not just the name.
template <class PathFor>
uint32_t CadmoFile::firstFreeTake(uint32_t start, PathFor pathFor)
{
    for (uint32_t n = start == 0 ? 1 : start; n != 0 && n < UINT32_MAX; n++)
        if (!FileUtils::fileExists(pathFor(n).c_str()))
            return n;
    return 0;
}

// --- folders ---

String* CadmoFile::getMediaFolder() { return keptFolder(mediaFolder, ""); }
String* CadmoFile::getAuPresetsFolder() { return keptFolder(auPresetsFolder, "/AUPresets"); }
String* CadmoFile::getAudioSamplesFolder() { return keptFolder(audioSamplesFolder, "/AudioSamples"); }
String* CadmoFile::getAutoSaveFolder() { return keptFolder(autoSaveFolder, "/AutoSave"); }
String* CadmoFile::getRecordingsFolder() { return keptFolder(recordingsFolder, "/Recordings"); }

// Unlike getMediaFolder, this only names the folder and does not create it on disk.
String* CadmoFile::getMediaFolderPath()
{
    return project().empty() ? nullptr : makeString(projectStem() + ".media");
}

// Names the folder without creating it; getRecordingsFolder is the call that makes it.
String* CadmoFile::getRecordingsFolderPath()
{
    return project().empty() ? nullptr : makeString(projectStem() + ".media/Recordings");
}

bool CadmoFile::isInMediaFolder(const char* path) const
{
    if (!path || project().empty())
        return false;
    // A whole-path prefix: another project of the same name elsewhere, or "MySong.media"
    // beside "Song.media", is not this project's media.
    return paths::isInside(paths::normalized(path), paths::normalized(projectStem() + ".media"));
}

int64_t CadmoFile::getProjectModTime() const
{
    return project().empty() ? 0 : FileUtils::getModTime(project().c_str());
}

// Gives the bytes free on the project's volume. 0 stands for a full disk, but also for no project
// and for a failed query; only the failed query is logged as an error.
uint64_t CadmoFile::freeDiskSpace()
{
    std::string path = project();
    log("FileUtils.freeDiskSpace, file path: %s", path.c_str());
    if (path.empty())
        return 0;
    struct statvfs vfs{};
    // A project not yet written is asked about through its folder.
    if (statvfs(path.c_str(), &vfs) != 0 && statvfs(paths::parentOf(path).c_str(), &vfs) != 0) {
        logError("CadmoFile.freeDiskSpace, cannot ask the file system of: %s", path.c_str());
        return 0;
    }
    // f_bavail counts blocks of f_frsize bytes that an ordinary user may fill: 1000 blocks of 4096
    // make 4096000 bytes. Both are widened first so that the product is formed in 64 bits.
    uint64_t bytes = uint64_t(vfs.f_bavail) * uint64_t(vfs.f_frsize);
    log("FileUtils.freeDiskSpace: %lu mb: %f", static_cast<unsigned long>(bytes), double(bytes) / 1048576.0);
    return bytes;
}

// --- names of new files ---

String* CadmoFile::getMidiRecFilename(const char* middleName, uint32_t take)
{
    // The getter creates the folder when needed, so merely asking for a name can leave a new
    // Recordings folder on disk.
    String* folder = getRecordingsFolder();
    log("CadmoFile.getMidiRecFilename, path: %s", folder ? folder->getChars() : "(none)");
    if (!folder)
        return nullptr;
    const std::string base = baseName();
    const char* middle = middleName ? middleName : "";
    // Gives for example "/a/Song.media/Recordings/Song-Lead-Take3.mid". The "Take" piece has to
    // stay last, after a dash, because takeNumberOf reads the number back from there.
    auto pathFor = [&](uint32_t n) {
        return formatted("%s/%s-%s-Take%u.mid", folder->getChars(), base.c_str(), middle, n);
    };
    uint32_t n = firstFreeTake(take, pathFor);
    // This is the whole path, whereas getAudioRecFilename returns the name alone.
    return n == 0 ? nullptr : makeString(pathFor(n));
}

String* CadmoFile::getAudioRecFilename(const char* middleName, uint32_t take, uint32_t kind)
{
    String* folder = getRecordingsFolder();
    if (!folder)
        return nullptr;
    const std::string base = baseName();
    const char* middle = middleName ? middleName : "";
    const char* ext = extensionFor(kind);
    // The folder is added only for the test on disk; the caller gets the bare name. The extension
    // takes part in the test, so "Song-Lead-Take2.wav" is free even when the aiff of that take
    // exists.
    auto nameFor = [&](uint32_t n) { return formatted("%s-%s-Take%u.%s", base.c_str(), middle, n, ext); };
    uint32_t n = firstFreeTake(take, [&](uint32_t k) { return std::string(folder->getChars()) + "/" + nameFor(k); });
    return n == 0 ? nullptr : makeString(nameFor(n));
}

String* CadmoFile::getBufferFilename(const char* name, const char* folder, uint32_t bufferNumber, uint32_t kind)
{
    const std::string date = todayText();
    const char* stem = name ? name : "";
    const char* ext = extensionFor(kind);
    // The date is part of the name, so numbering starts at 1 again each day: "Kick", buffer 2,
    // gives "Kick-Buff2_" followed by the date and "_1.wav".
    auto nameFor = [&](uint32_t n) {
        return formatted("%s-Buff%u_%s_%u.%s", stem, bufferNumber, date.c_str(), n, ext);
    };
    std::string dir = folder ? folder : "";
    uint32_t n = firstFreeTake(1, [&](uint32_t k) { return dir + "/" + nameFor(k); });
    return n == 0 ? nullptr : makeString(nameFor(n));
}

String* CadmoFile::getAudioSampleFilename(const char* middleName)
{
    String* folder = getAudioSamplesFolder();
    log("CadmoFile.getAudioSampleFilename, path: %s", folder ? folder->getChars() : "(none)");
    if (!folder)
        return nullptr;
    const std::string base = baseName();
    const char* middle = middleName ? middleName : "";
    // Gives "Song-Lead-1.aiff". The last piece has no "Take", so takeNumberOf reads such a name as
    // 0.
    auto nameFor = [&](uint32_t n) { return formatted("%s-%s-%u.aiff", base.c_str(), middle, n); };
    uint32_t n = firstFreeTake(1, [&](uint32_t k) { return std::string(folder->getChars()) + "/" + nameFor(k); });
    return n == 0 ? nullptr : makeString(nameFor(n));
}

String* CadmoFile::getAudioSampleFilenameNoGroup(const char* folder, const char* name)
{
    std::string dir = folder ? folder : "";
    log("CadmoFile.getAudioSampleFilename, path: %s", dir.c_str());
    const char* stem = name ? name : "";
    auto nameFor = [&](uint32_t n) { return formatted("%s-%u.aiff", stem, n); };
    uint32_t n = firstFreeTake(1, [&](uint32_t k) { return dir + "/" + nameFor(k); });
    return n == 0 ? nullptr : makeString(nameFor(n));
}

String* CadmoFile::getBackupFilename(const char* path)
{
    String* folder = getAutoSaveFolder();
    if (!folder || !path)
        return nullptr;
    // Only the last component of `path` is used; the backup itself goes into this project's
    // AutoSave folder.
    std::string name = paths::lastComponent(path);
    std::string ext = paths::extensionOf(name);
    const std::string stem = std::string(folder->getChars()) + "/" + paths::stripExtension(name) + "-" +
                             paths::timeStamp(time(nullptr));
    // The time has whole seconds: a second save within the same second takes the next number,
    // so it never replaces the backup of the first. A number already taken by the backup's zip
    // counts as taken.
    std::string result;
    for (uint32_t n = 1;; n++) {
        // The first try has no number. The second puts "-2" between time and "-Backup", which
        // leaves the ending the same for every backup.
        result = stem + (n == 1 ? std::string() : "-" + std::to_string(n)) + "-Backup";
        const std::string withExt = ext.empty() ? result : result + "." + ext;
        // Number 9999 is accepted without regard to what exists, which guarantees that the loop
        // ends.
        if ((!FileUtils::fileExists(withExt.c_str()) && !FileUtils::fileExists((result + ".zip").c_str())) ||
            n == 9999) {
            result = withExt;
            break;
        }
    }
    return makeString(result);
}

String* CadmoFile::getAutoSaveFilename()
{
    // Without a project path there is no media folder to save into, so the path for untitled
    // projects is used.
    if (project().empty())
        return CadmoFileUtils::getUntitledAutoSavePath(MM());
    String* folder = getAutoSaveFolder();
    if (!folder)
        return nullptr;
    std::string ext = paths::extensionOf(paths::lastComponent(project()));
    // The file keeps the project's own extension: "Song.xyz" becomes "Song-", the time stamp and
    // "-AutoSave.xyz".
    std::string result = std::string(folder->getChars()) + "/" + baseName() + "-" +
                         paths::timeStamp(time(nullptr)) + "-AutoSave";
    if (!ext.empty())
        result += "." + ext;
    return makeString(result);
}

// --- media ---

int32_t CadmoFile::getHighestRecTakeNumber()
{
    std::string folder;
    // Works the path out here and does not call getRecordingsFolder, because that would create the
    // folder just to search it.
    if (recordingsFolder)
        folder = recordingsFolder->getChars();
    else if (!project().empty() && FileUtils::fileExists((projectStem() + ".media").c_str()))
        folder = projectStem() + ".media/Recordings";
    log("CadmoFile.getHighestRecTakeNumber, path: %s", folder.c_str());
    struct stat st{};
    bool exists = !folder.empty() && stat(folder.c_str(), &st) == 0;
    bool isDir = exists && S_ISDIR(st.st_mode);
    log("path exists: %d isDir: %d", int(exists), int(isDir));
    if (!isDir)
        return -1;
    // -1 remains when the folder holds no recording at all, while 0 means that there are
    // recordings but none with a take number above 0.
    int32_t highest = -1;
    collectHighestTake(this, folder, 0, highest);
    return highest;
}

String* CadmoFile::copyAudioFileToMediaFolder(const char* audioPath, const char* previousProjectPath)
{
    log("CadmoFile.copyAudioFileToMediaFolder, path: %s", audioPath ? audioPath : "(null)");
    if (!audioPath || !*audioPath)
        return nullptr;
    // A "./" path is relative to AudioSamples, as resolveMediaPathFor reads it. Any other path
    // names an outside file, which is copied in and gets a new stored path.
    if (strncmp(audioPath, "./", 2) != 0) {
        log("CadmoFile.copyAudioFileToMediaFolde, not local");
        String* folder = getAudioSamplesFolder();
        if (!folder)
            return nullptr;
        // "~/x/kick.wav" is expanded, copied and stored as "./kick.wav", or as "./kick-1.wav" when
        // a different sample already has that name.
        std::string name = storeOutsideSample(paths::expandHome(audioPath), folder->getChars());
        if (name.empty())
            return nullptr;
        std::string relative = "./" + name;
        log("CadmoFile.copyAudioFile, rel path: %s", relative.c_str());
        return makeString(relative);
    }
    std::string rest = audioPath + 2;
    // The rest is appended to both the old and the new AudioSamples folder, so it is checked
    // before either path is built.
    if (!paths::isSafeRelative(rest)) {
        logError("CadmoFile.copyAudioFileToMediaFolder, refused path outside AudioSamples: %s", audioPath);
        return nullptr;
    }
    if (!previousProjectPath || !*previousProjectPath) {
        log("CadmoFile.copyAudioFileToMediaFolde, no prev session path");
        return nullptr;
    }
    // The sample keeps its relative place, so the stored path needs no change and null is returned
    // even after a good copy. A failed copy shows only in the log.
    copyFromPreviousMedia(rest, previousProjectPath);
    return nullptr;
}

// Returns the name under which the sample now lies in `folder`, or an empty string on failure.
// stat follows links, so a link to a regular file is accepted, while a folder or a missing file is
// refused.
std::string CadmoFile::storeOutsideSample(const std::string& source, const std::string& folder)
{
    std::string name = paths::lastComponent(source);
    struct stat st{};
    if (name.empty() || stat(source.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        logError("CadmoFile.copyAudioFile, no sample file at: %s", source.c_str());
        return std::string();
    }
    const std::string stem = paths::stripExtension(name);
    const std::string ext = paths::extensionOf(name);
    // Another sample of the same name may already be stored: it keeps its name, and this one
    // takes the first numbered name that is free or already holds the same sound.
    for (uint32_t n = 0; n < 10000; n++) {
        // For "kick.wav" the candidates are "kick.wav", "kick-1.wav", "kick-2.wav" and so on up to
        // 9999.
        std::string candidate = n == 0 ? name : stem + "-" + std::to_string(n) + (ext.empty() ? "" : "." + ext);
        std::string target = folder + "/" + candidate;
        log("CadmoFile.copyAudioFile, src: %s target: %s", source.c_str(), target.c_str());
        if (!FileUtils::fileExists(target.c_str())) {
            log("CadmoFile.copyAudioFile, doesn't exist, copy it!");
            if (FileUtils::copyFile(source.c_str(), target.c_str()) != 1) {
                logError("CadmoFile.copyAudioFile, copy failed: %s", target.c_str());
                return std::string();
            }
            return candidate;
        }
        // Bringing in the same sound twice finds the earlier copy and reuses its name. It also
        // covers a source that already lies in this folder, which is then not copied onto itself.
        if (paths::sameContent(source, target))
            return candidate;
    }
    logError("CadmoFile.copyAudioFile, no free name for: %s", source.c_str());
    return std::string();
}

void CadmoFile::copyFromPreviousMedia(const std::string& rest, const char* previousProjectPath)
{
    // For "/a/Old.xyz" and "kick.wav" this is "/a/Old.media/AudioSamples/kick.wav". `rest` must
    // already have passed isSafeRelative, which is not repeated here.
    std::string source = paths::stripExtension(previousProjectPath) + ".media/AudioSamples/" + rest;
    String* folder = getAudioSamplesFolder();
    std::string target = folder ? std::string(folder->getChars()) + "/" + rest : std::string();
    log("CadmoFile.copyAudioFile, psp: %p offp: %p asp: %p", static_cast<const void*>(previousProjectPath),
        static_cast<const void*>(source.c_str()), static_cast<const void*>(target.c_str()));
    // A sample kept in a subfolder of AudioSamples keeps it.
    bool placed = folder && FileUtils::ensureFolder(paths::parentOf(target).c_str()) == 1;
    // `placed` is tested first, so copyFile is not called with an empty target when there is no
    // folder, nor before the subfolder exists.
    if (!placed || FileUtils::copyFile(source.c_str(), target.c_str()) != 1)
        logError("CadmoFile.copyAudioFileToMediaFolder, error, audioPath: ./%s", rest.c_str());
}

String* CadmoFile::resolveMediaPathFor(MemoryManager* mm, const char* storedPath, const char* projectPath)
{
    if (!storedPath)
        return nullptr;
    if (storedPath[0] == '~')
        return String::create(mm, paths::expandHome(storedPath).c_str());
    // Without a project there is nothing to resolve against, so even a "./" path comes back as
    // stored, like absolute paths do.
    if (!projectPath || !*projectPath || strncmp(storedPath, "./", 2) != 0)
        return String::create(mm, storedPath);
    std::string rest = storedPath + 2;
    // The stored path comes from a project file: it must not reach outside AudioSamples.
    if (!paths::isSafeRelative(rest)) {
        // The method uses no member of a CadmoFile, so the refusal is logged through the current
        // domain, and not at all when there is none.
        if (Domain* domain = Domain::getCurrentDomain())
            domain->logAt(5, "CadmoFile.resolveMediaPathFor, refused path outside AudioSamples: %s", storedPath);
        return nullptr;
    }
    // "./kick.wav" in "/a/Song.xyz" becomes "/a/Song.media/AudioSamples/kick.wav". Whether that
    // file exists is not checked.
    return String::create(mm, (paths::stripExtension(projectPath) + ".media/AudioSamples/" + rest).c_str());
}

String* CadmoFile::resolveMediaPath(const char* storedPath)
{
    return resolveMediaPathFor(MM(), storedPath, projectPath ? projectPath->getChars() : nullptr);
}

// --- path helpers ---

namespace cadmo_file_paths {

namespace {

// "/a/b//" becomes "/a/b", but the root "/" keeps its only slash.
std::string withoutTrailingSlashes(const std::string& path)
{
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}

// Where the extension's dot is in the last component; npos for none.
size_t extensionDot(const std::string& path)
{
    // The dot must come after the first character of the last component. ".hidden" and "/a.b/c"
    // therefore have no extension, and "x.tar.gz" has "gz". A path ending in a slash has none
    // either, as its last component is empty here.
    size_t slash = path.rfind('/');
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot <= start)
        return std::string::npos;
    return dot;
}

// An empty name stands for the current user. An unknown user gives an empty string, which
// expandHome takes as "leave the path alone".
std::string homeOf(const std::string& user)
{
    if (user.empty())
        return ostrel_plat::Paths::homeFolder();
    struct passwd pw{};
    struct passwd* found = nullptr;
    char buf[4096];
    // getpwnam_r also returns 0 when there is no such user and then leaves `found` null, so both
    // are tested. pw_dir points into `buf`, which is why the result is returned as a copy.
    if (getpwnam_r(user.c_str(), &pw, buf, sizeof buf, &found) != 0 || !found || !found->pw_dir)
        return std::string();
    return found->pw_dir;
}

} // namespace

// "/a/b/" gives "b". The root gives an empty string, which storeOutsideSample refuses as a name.
std::string lastComponent(const std::string& path)
{
    std::string p = withoutTrailingSlashes(path);
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string parentOf(const std::string& path)
{
    std::string p = withoutTrailingSlashes(path);
    size_t slash = p.rfind('/');
    // A bare name lies in the current folder, so "b" gives ".", while "/a" gives "/".
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : p.substr(0, slash);
}

// Returned without the dot; empty both for no extension and for a name that ends in a dot.
std::string extensionOf(const std::string& path)
{
    size_t dot = extensionDot(path);
    return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

std::string stripExtension(const std::string& path)
{
    size_t dot = extensionDot(path);
    return dot == std::string::npos ? path : path.substr(0, dot);
}

// Works on the text alone: "/a//b/./c/" becomes "/a/b/c". Pieces of ".." and links are kept as
// they are.
std::string normalized(const std::string& path)
{
    std::string out = !path.empty() && path[0] == '/' ? "/" : "";
    size_t i = 0;
    while (i < path.size()) {
        size_t next = path.find('/', i);
        if (next == std::string::npos)
            next = path.size();
        std::string part = path.substr(i, next - i);
        if (!part.empty() && part != ".") {
            if (!out.empty() && out.back() != '/')
                out += '/';
            out += part;
        }
        i = next + 1;
    }
    return out;
}

bool isInside(const std::string& path, const std::string& folder)
{
    if (folder.empty() || path.compare(0, folder.size(), folder) != 0)
        return false;
    // The character after the prefix must be a slash, so "/a/Song.media2" is not inside
    // "/a/Song.media"; the folder itself counts as inside. The root needs its own case because its
    // slash is already part of the prefix. Both arguments should be normalized first.
    return path.size() == folder.size() || path[folder.size()] == '/' || folder == "/";
}

bool isSafeRelative(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return false;
    size_t i = 0;
    while (i <= path.size()) {
        size_t next = path.find('/', i);
        if (next == std::string::npos)
            next = path.size();
        // Only a whole piece of ".." is refused: "a/../b" fails, while "..a" and "a..b" pass.
        if (path.compare(i, next - i, "..") == 0 && next - i == 2)
            return false;
        i = next + 1;
    }
    return true;
}

std::string expandHome(const std::string& path)
{
    if (path.empty() || path[0] != '~')
        return path;
    size_t slash = path.find('/');
    // In "~user/x" the slash is at 5, so 4 characters are taken and give "user". For "~/x" the
    // count is 0 and the name is empty.
    std::string user = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    std::string home = homeOf(user);
    if (home.empty())
        return path;
    // The rest begins with its own slash, so one at the end of the home folder is removed first:
    // "/h/" and "/x" give "/h/x".
    return slash == std::string::npos ? home : withoutTrailingSlashes(home) + path.substr(slash);
}

// Gives local time such as "05Mar24-143009". The month names are a fixed table, so file names do
// not vary with the user's language.
std::string timeStamp(time_t when)
{
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    struct tm local{};
    localtime_r(&when, &local);
    return formatted("%02d%s%02d-%02d%02d%02d", local.tm_mday, kMonths[local.tm_mon % 12],
                     local.tm_year % 100, local.tm_hour, local.tm_min, local.tm_sec);
}

bool sameContent(const std::string& a, const std::string& b)
{
    struct stat sa{}, sb{};
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0)
        return false;
    // Same device and inode means one file under two paths or links, equal without being read.
    if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino)
        return true;
    // Files of different sizes cannot match, which saves opening them in the common case.
    if (!S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode) || sa.st_size != sb.st_size)
        return false;
    FILE* fa = fopen(a.c_str(), "rb");
    FILE* fb = fa ? fopen(b.c_str(), "rb") : nullptr;
    bool same = fa && fb;
    static constexpr size_t kChunk = 65536;
    std::string ba(kChunk, '\0'), bb(kChunk, '\0');
    while (same) {
        size_t na = fread(ba.data(), 1, kChunk, fa);
        size_t nb = fread(bb.data(), 1, kChunk, fb);
        // The lengths are compared first, so memcmp covers only bytes that both reads filled. When
        // both files end together the counts are 0, the loop stops and `same` is still true.
        if (na != nb || memcmp(ba.data(), bb.data(), na) != 0)
            same = false;
        else if (na == 0)
            break;
    }
    // Either pointer can be null after a failed open, and fclose must not be given null.
    if (fa)
        fclose(fa);
    if (fb)
        fclose(fb);
    return same;
}

String* untitledAutoSaveFolder(MemoryManager* mm)
{
    return CadmoFileUtils::getMusicFolderPath(mm, CadmoFileUtils::kAutoSaveFolder);
}

} // namespace cadmo_file_paths

} // namespace ostrel_model
