// File kinds, names, temporary files, folders, sizes and times.

#include "model/files/FileUtils.h"

#include "base/Domain.h"
#include "base/Log.h"
#include "plat/Paths.h"

#include <sndfile.h>

#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <iterator>
#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>

using ostrel_base::Domain;
using ostrel_base::MemoryManager;
using ostrel_base::String;
using ostrel_plat::Paths;

namespace ostrel_model {

namespace {

// Both tables are in upper case because inTable compares exactly and upperExtension delivers upper
// case.
const char* const kAudioExtensions[] = {"AIF", "AIFF", "WAV", "SD2", "MP3", "M4A"};
const char* const kNotAudioExtensions[] = {"ZMOD", "ZSTK", "TXT", "MIDI", "ZMP", "MEDIA"};

bool inTable(const std::string& word, const char* const* table, size_t n)
{
    for (size_t i = 0; i < n; i++)
        if (word == table[i])
            return true;
    return false;
}

// Follows links, so a link to a folder counts as a folder; an empty path does not.
bool isFolder(const std::string& path)
{
    struct stat st{};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A slash would let a name part climb out of the folder it is meant for.
std::string withoutSlashes(const char* text)
{
    std::string s = text ? text : "";
    for (char& c : s)
        if (c == '/')
            c = '_';
    return s;
}

// Callers put their own dot before the extension, so "wav" and ".wav" must come out alike. One dot
// at most is removed.
std::string withoutLeadingDot(const char* extension)
{
    std::string s = extension ? extension : "";
    if (!s.empty() && s[0] == '.')
        s.erase(0, 1);
    return s;
}

} // namespace

// --- helpers ---

String* FileUtils::makeString(const char* text)
{
    Domain* domain = Domain::getCurrentDomain();
    return String::create(domain ? domain->getMemoryManager() : nullptr, text);
}

void FileUtils::logLine(uint32_t level, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    if (Domain* domain = Domain::getCurrentDomain())
        domain->logAtV(level, fmt, args);
    else
        ostrel_base::logToStdout(level, fmt, args);
    va_end(args);
}

std::string FileUtils::errorText(int err, const char* path)
{
    // The description is a constant string, not translated and not held in a shared buffer as
    // strerror's may be; an unknown number gives null, hence the fallback.
    const char* text = strerrordesc_np(err);
    std::string s = text ? text : "Unknown error";
    if (path) {
        s += ": ";
        s += path;
    }
    return s;
}

std::string FileUtils::joinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    if (folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

std::string FileUtils::stripTrailingSlashes(const char* path)
{
    std::string s = path ? path : "";
    // Stopping at one character keeps the root: "a/b//" becomes "a/b", but "///" becomes "/".
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

// Gives a folder that can be opened in each case: "a" gives ".", "/a" gives "/", "/a/b" gives
// "/a".
std::string FileUtils::parentOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// A path ending in a slash gives an empty name, the root alone excepted, so callers with paths
// from outside run stripTrailingSlashes first.
std::string FileUtils::lastComponent(const std::string& path)
{
    if (path == "/")
        return path;
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// --- kinds ---

std::string FileUtils::upperExtension(const char* path)
{
    std::string name = lastComponent(stripTrailingSlashes(path));
    size_t dot = name.rfind('.');
    // A dot in first place marks a hidden file, not an extension: ".zmod" gives "", while
    // "a.tar.gz" gives "GZ".
    if (dot == std::string::npos || dot == 0)
        return std::string();
    std::string ext = name.substr(dot + 1);
    for (char& c : ext)
        c = char(toupper(static_cast<unsigned char>(c)));
    return ext;
}

bool FileUtils::isAudioFile(const char* path)
{
    if (!path || !*path)
        return false;
    std::string ext = upperExtension(path);
    // A listed extension decides on its own, before the disk is touched, so "x.wav" is audio even
    // when no such file exists. The slower test by opening is left for unlisted extensions.
    if (inTable(ext, kAudioExtensions, std::size(kAudioExtensions)))
        return true;
    if (inTable(ext, kNotAudioExtensions, std::size(kNotAudioExtensions)))
        return false;
    // Only regular files are tried: opening a pipe for reading would wait for a writer.
    struct stat st{};
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // libsndfile wants the format field zero when opening for reading, so the structure must be
    // cleared first.
    SF_INFO info{};
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (!file)
        return false;
    sf_close(file);
    return true;
}

bool FileUtils::isMidiFile(const char* path) { return path && upperExtension(path) == "MID"; }

bool FileUtils::isAuPresetFile(const char* path)
{
    return path && upperExtension(path) == "AUPRESET";
}

// --- names ---

String* FileUtils::getBaseName(const char* path)
{
    std::string name = lastComponent(stripTrailingSlashes(path));
    size_t dot = name.rfind('.');
    // Only the last extension goes: "take.1.wav" gives "take.1", and ".hidden" stays whole.
    if (dot != std::string::npos && dot != 0 && name != "/")
        name.erase(dot);
    return makeString(name.c_str());
}

String* FileUtils::sanitize(String* name)
{
    if (!name)
        return nullptr;
    static const char kUnsafe[] = "()/\\:*$|{}[]";
    std::string text = name->getChars();
    bool changed = false;
    for (char& c : text) {
        // strchr also finds the terminating zero of the list, so a zero character has to be ruled
        // out before the search.
        if (c != '\0' && strchr(kUnsafe, c)) {
            c = '_';
            changed = true;
        }
    }
    if (!changed)
        return name;
    logLine(ostrel_base::kLogPlain, "FileUtils::sanitize: %s got: %s", name->getChars(), text.c_str());
    return makeString(text.c_str());
}

// The result is the bare name, without folder or extension: with Take-1.wav present, base "Take"
// gives "Take-2". Nothing is created, so asking again before the file is written gives the same
// name.
String* FileUtils::makeUniqueNumberedPath(const char* folder, const char* base,
                                          const char* extension)
{
    std::string dir = folder ? folder : "";
    std::string stem = base ? base : "";
    std::string ext = withoutLeadingDot(extension);
    for (int n = 1; n <= 9998; n++) {
        std::string name = stem + "-" + std::to_string(n);
        if (!fileExists((dir + "/" + name + "." + ext).c_str()))
            return makeString(name.c_str());
    }
    return makeString(stem.c_str());
}

std::string FileUtils::getTempFolder()
{
    // The subfolders and names made here are predictable, so they must live where only this
    // user can create names, never directly in the shared /tmp.
    std::string tmp = Paths::userTemporaryFolder();
    // An empty string tells callers that there is no usable folder; those here test for it before
    // building a path, which would otherwise start at the root or the working folder.
    return isFolder(tmp) ? tmp : std::string();
}

String* FileUtils::makeTempFileName(MemoryManager* mm, const char* first, const char* second,
                                    const char* subfolder, const char* extension, int32_t number)
{
    std::string tmp = getTempFolder();
    if (tmp.empty())
        return nullptr;
    std::string folder = joinPath(tmp, subfolder ? subfolder : "");
    Paths::ensureFolder(folder);
    // For example "A/B", "Lead" and number 3 with extension "mid" give "A_B_Lead_3_1.mid", then
    // "A_B_Lead_3_2.mid" if the first is taken.
    std::string stem = withoutSlashes(first) + "_" + withoutSlashes(second) + "_" +
                       std::to_string(number) + "_";
    // The dot goes first because the path below adds its own.
    std::string ext = withoutSlashes(withoutLeadingDot(extension).c_str());
    // Bounded only by the number range; a folder holding two billion names is not a real case.
    for (int32_t k = 1; k > 0; k++) {
        std::string path = folder + "/" + stem + std::to_string(k) + "." + ext;
        if (!fileExists(path.c_str()))
            return String::create(mm, path.c_str());
    }
    return nullptr;
}

String* FileUtils::makeTempMidiClipPath(MemoryManager* mm, const char* first, const char* second,
                                        int32_t number)
{
    return makeTempFileName(mm, first, second, "MidiClips", "mid", number);
}

String* FileUtils::makeTempModulePresetPath(MemoryManager* mm, const char* first,
                                            const char* second, int32_t number)
{
    return makeTempFileName(mm, first, second, "ModulePresets", "zmod", number);
}

String* FileUtils::getTempSamplesFolder()
{
    std::string tmp = getTempFolder();
    if (tmp.empty())
        return nullptr;
    std::string folder = joinPath(tmp, "Samples");
    Paths::ensureFolder(folder);
    return makeString(folder.c_str());
}

String* FileUtils::getSampleFolder()
{
    std::string music = Paths::musicFolder();
    if (music.empty())
        return nullptr;
    // Works on the user's Music folder, not the temporary one, so samples kept here do not depend
    // on getTempFolder.
    std::string folder = joinPath(joinPath(music, "Ostrel"), "Brevane-Samples");
    // Paths::ensureFolder makes every missing level on the way, the Ostrel folder included.
    if (!Paths::ensureFolder(folder))
        return nullptr;
    return makeString(folder.c_str());
}

String* FileUtils::getDiagnosticReportsFolder()
{
    std::string library = Paths::applicationSupportFolder();
    return library.empty() ? nullptr : makeString((library + "/Logs/DiagnosticReports").c_str());
}

String* FileUtils::getCrashReporterFolder()
{
    std::string library = Paths::applicationSupportFolder();
    return library.empty() ? nullptr : makeString((library + "/Logs/CrashReporter").c_str());
}

// --- sizes and times ---

uint64_t FileUtils::getFileSize(const char* path)
{
    // lstat measures a link itself, not the file it leads to. An empty file gives 0 as well, so 0
    // alone does not prove a failure.
    struct stat st{};
    if (!path || lstat(path, &st) != 0)
        return 0;
    return uint64_t(st.st_size);
}

int64_t FileUtils::getModTime(const char* path)
{
    // For a link this is the time of the link itself. The fraction of a second is dropped, so two
    // changes within one second look the same.
    struct stat st{};
    if (!path || lstat(path, &st) != 0)
        return 0;
    return int64_t(st.st_mtim.tv_sec);
}

float FileUtils::getFolderSizeMB(const char* folder)
{
    DIR* dir = folder ? opendir(folder) : nullptr;
    if (!dir)
        return 0.0f;
    // The factor is 2 to the power -20, which a float holds exactly: a file of 1572864 bytes adds
    // 1.5. Rounding comes from converting large sizes and from the running sum.
    const float perByte = 1.0f / 1048576.0f;
    float total = 0.0f;
    while (dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
            continue;
        struct stat st{};
        // Names are looked up relative to the open folder, so no path has to be built. A subfolder
        // adds the size of its own entry, not of its contents, and an item that cannot be examined
        // adds nothing.
        if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
            total += float(st.st_size) * perByte;
    }
    closedir(dir);
    return total;
}

std::string FileUtils::formatFullDate(int64_t seconds)
{
    time_t t = time_t(seconds);
    struct tm local{};
    localtime_r(&t, &local);
    char text[128] = {};
    // A locale object used for this one call gives English names without changing the locale of
    // the process, which other threads share. If it cannot be made, the text stays empty.
    locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    if (c) {
        strftime_l(text, sizeof text, "%A, %B %-d, %Y at %-I:%M:%S %p %Z", &local, c);
        freelocale(c);
    }
    return text;
}

void FileUtils::logFileListing(const char* folder)
{
    logLine(ostrel_base::kLogPlain, "FileListing: %s", folder ? folder : "");
    // The heading is logged before this call so that no other call can overwrite errno between a
    // failed opendir and the error line.
    DIR* dir = folder ? opendir(folder) : nullptr;
    if (!dir) {
        logLine(ostrel_base::kLogError, "NSError: %s", errorText(errno, folder).c_str());
        return;
    }
    // Names are gathered first and listed in the order the folder delivers them, unsorted.
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    for (const std::string& name : names) {
        struct stat st{};
        // An item removed since the names were gathered is left out, and the listing goes on.
        if (fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        logLine(ostrel_base::kLogPlain, "File: %s size: %ld mod: %s", name.c_str(), long(st.st_size),
                formatFullDate(st.st_mtim.tv_sec).c_str());
    }
    // The folder must stay open until here, since the loop above looks up each name through its
    // descriptor.
    closedir(dir);
}

} // namespace ostrel_model
