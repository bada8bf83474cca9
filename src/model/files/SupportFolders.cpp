/*
 * Builds the paths of the application's folders and files and, along the way, makes the folders
 * that are missing. Paths names the platform's root folders; the functions here append the
 * constants of the header and hand the result back as a String from the caller's memory manager.
 * Nearly all Music-tree paths go through getMusicFolderPath, so its null answer, given when there
 * is no Music folder, has to be passed on by whatever builds on it. The log paths take a separate
 * way: they are copied into a caller's buffer and create nothing.
 */
#include "model/files/SupportFolders.h"

#include "base/Domain.h"
#include "base/Log.h"
#include "base/String.h"
#include "model/files/FileUtils.h"
#include "plat/Paths.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <locale.h>
#include <string>
#include <sys/stat.h>

namespace ostrel_model::CadmoFileUtils {

using ostrel_base::Domain;
using ostrel_base::logInCurrentDomain;
using ostrel_base::String;
using ostrel_plat::Paths;

namespace {

// Uses stat, which follows links: a link to an existing folder counts as present, while a link
// whose target is gone counts as missing. A path that cannot be examined also reads as missing.
bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Creates `path` when nothing is there; false when it is not a folder afterwards.
bool makeFolder(const std::string& path, const char* message)
{
    if (exists(path))
        return true;
    // The message is logged before the attempt, so it shows that creation was tried, not that it
    // worked; the return value tells that.
    logInCurrentDomain(ostrel_base::kLogPlain, "%s", message);
    return Paths::ensureFolder(path);
}

// A name typed by the user, kept to one path component.
std::string oneComponent(const char* name)
{
    std::string s = name ? name : "";
    // Only the slash separates components, so "Bass/Sub" becomes "Bass_Sub". A null name ends up
    // as an empty string.
    for (char& c : s)
        if (c == '/')
            c = '_';
    // These two names hold no slash yet would still lead to the folder itself or its parent. Each
    // dot is replaced, so ".." becomes "__"; a longer name with dots in it, such as "..a", is left
    // alone.
    if (s == "." || s == "..")
        s.assign(s.size(), '_');
    return s;
}

bool copyLogPath(const char* fileName, char* buffer, size_t size)
{
    const std::string folder = Paths::logsFolder();
    if (folder.empty() || !buffer)
        return false;
    const std::string path = Paths::join(folder, fileName);
    // The terminating zero needs room too: a path of 40 characters fits a buffer of 41 bytes but
    // not one of 40. The test comes before the copy, so a path is never cut short.
    if (path.size() + 1 > size)
        return false;
    // The extra byte copies the terminating zero that c_str() guarantees.
    memcpy(buffer, path.c_str(), path.size() + 1);
    return true;
}

String* folder(ostrel_base::MemoryManager* mm, const char* relativePath)
{
    return getMusicFolderPath(mm, relativePath);
}

} // namespace

String* getMusicFolderPath(ostrel_base::MemoryManager* mm, const char* relativePath)
{
    const std::string music = Paths::musicFolder();
    if (music.empty())
        return nullptr;
    // The two parts are joined with no separator, so relativePath must begin with a slash, as the
    // folder constants do. Null or empty gives the Music folder itself.
    const std::string path = relativePath && *relativePath ? music + relativePath : music;
    if (!exists(path)) {
        logInCurrentDomain(ostrel_base::kLogPlain, "CadmoFileUtils, create path: %s", path.c_str());
        // The result is not looked at: the path is returned whether or not the folder could be
        // made, so a non-null answer does not prove that the folder exists.
        Paths::ensureFolder(path);
    }
    return String::create(mm, path.c_str());
}

// Asking for one of these folders also creates it when it is absent, so even a call made only to
// display the path can change the disk.
String* getProjectsFolder(ostrel_base::MemoryManager* mm) { return folder(mm, kProjectsFolder); }
String* getFactoryStacksFolder(ostrel_base::MemoryManager* mm) { return folder(mm, kFactoryStacksFolder); }
String* getFactoryModulesFolder(ostrel_base::MemoryManager* mm) { return folder(mm, kFactoryModulesFolder); }
String* getUserStacksFolder(ostrel_base::MemoryManager* mm) { return folder(mm, kUserStacksFolder); }
String* getUserModulesFolder(ostrel_base::MemoryManager* mm) { return folder(mm, kUserModulesFolder); }
String* getDemoProjectsFolder(ostrel_base::MemoryManager* mm) { return folder(mm, kDemoProjectsFolder); }
String* getUserAudioSamplesFolder(ostrel_base::MemoryManager* mm) { return folder(mm, kUserAudioSamplesFolder); }
String* getAudioFolder(ostrel_base::MemoryManager* mm) { return folder(mm, kAudioFolder); }
String* getMidiFolder(ostrel_base::MemoryManager* mm) { return folder(mm, kMidiFolder); }
String* getFavoritesFolder(ostrel_base::MemoryManager* mm) { return folder(mm, kFavoritesFolder); }
String* getControllerSetupsFolder(ostrel_base::MemoryManager* mm) { return folder(mm, kControllerSetupsFolder); }
String* getSupportFilesFolder(ostrel_base::MemoryManager* mm) { return folder(mm, kSupportFilesFolder); }
String* getSpeechSamplesFolder(ostrel_base::MemoryManager* mm) { return folder(mm, kSpeechSamplesFolder); }

String* getLibraryFolder(ostrel_base::MemoryManager* mm, const char* name)
{
    // The separator is added here, so name comes without a leading slash, unlike the relative
    // paths above. A null name gives the library folder with a trailing slash.
    const std::string relative = std::string(kLibraryFolder) + "/" + (name ? name : "");
    return folder(mm, relative.c_str());
}

String* getSupportFilePath(ostrel_base::MemoryManager* mm, const char* folderPath, const char* fileName)
{
    String* dir = getMusicFolderPath(mm, folderPath);
    if (!dir)
        return nullptr;
    // Only the folder has been created by now; the file may not exist, and it is up to the caller
    // to open or write it.
    const std::string path = std::string(dir->getChars()) + "/" + (fileName ? fileName : "");
    return String::create(mm, path.c_str());
}

String* getMidiDeviceMapPath(ostrel_base::MemoryManager* mm)
{
    return getSupportFilePath(mm, kSupportFilesFolder, kMidiDeviceMapName);
}

String* getAuInfoCachePath(ostrel_base::MemoryManager* mm)
{
    return getSupportFilePath(mm, kSupportFilesFolder, kAuInfoCacheName);
}

String* getUntitledAutoSavePath(ostrel_base::MemoryManager* mm)
{
    String* dir = getMusicFolderPath(mm, kAutoSaveFolder);
    if (!dir)
        return nullptr;
    const time_t now = time(nullptr);
    struct tm local{};
    localtime_r(&now, &local);
    // The name must read the same in every locale: month names in English.
    char stamp[64] = {};
    // A locale object of its own keeps the process-wide locale untouched, which other threads may
    // be using. If it cannot be had, stamp stays all zeros and the name becomes
    // "Untitled--AutoSave.zmp".
    if (locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0))) {
        strftime_l(stamp, sizeof stamp, "%d%b%y-%H%M%S", &local, c);
        freelocale(c);
    }
    // The stamp counts whole seconds, so two calls within the same second answer the same path.
    const std::string path = std::string(dir->getChars()) + "/Untitled-" + stamp + "-AutoSave.zmp";
    return String::create(mm, path.c_str());
}

String* getStackExportPath(ostrel_base::MemoryManager* mm, const char* stackName, const char* categoryName)
{
    String* stacks = getFactoryStacksFolder(mm);
    if (!stacks)
        return nullptr;
    std::string dir = stacks->getChars();
    // Without a category the file goes straight into the Stacks folder. With category "Bass/Sub"
    // and stack "A/B" the result ends in "/Stacks/Bass_Sub/A_B.zstk".
    if (categoryName && *categoryName) {
        dir += "/" + oneComponent(categoryName);
        if (!exists(dir)) {
            logInCurrentDomain(ostrel_base::kLogPlain, "CadmoFileUtils, create path: %s", dir.c_str());
            Paths::ensureFolder(dir);
        }
    }
    // The extension is added after the name is cleaned, and a null or empty stack name leaves just
    // ".zstk" as the file name.
    const std::string path = dir + "/" + oneComponent(stackName) + ".zstk";
    return String::create(mm, path.c_str());
}

void makeAppSupportFolders()
{
    const std::string support = Paths::applicationSupportFolder();
    if (support.empty())
        return;
    logInCurrentDomain(ostrel_base::kLogPlain, "App support: %s", support.c_str());
    // The product folder is tried only once the maker folder is in place, so a failure at the
    // first step does not lead to a second message.
    if (makeFolder(Paths::makerSupportFolder(), ".. make ostrel dir"))
        makeFolder(Paths::productSupportFolder(), ".. make cadmora dir");
}

bool getLogFilePath(char* buffer, size_t size) { return copyLogPath(kLogFileName, buffer, size); }
bool getRwdLogFilePath(char* buffer, size_t size) { return copyLogPath(kRwdLogFileName, buffer, size); }
bool getPluginLogFilePath(char* buffer, size_t size) { return copyLogPath(kPluginLogFileName, buffer, size); }
bool getUiLogFilePath(char* buffer, size_t size) { return copyLogPath(kUiLogFileName, buffer, size); }

// Null is answered with false before the path is used. Only the name is judged: the file is not
// opened and need not exist.
bool isProjectFile(const char* path) { return path && FileUtils::upperExtension(path) == "ZMP"; }
bool isStackFile(const char* path) { return path && FileUtils::upperExtension(path) == "ZSTK"; }
bool isModuleFile(const char* path) { return path && FileUtils::upperExtension(path) == "ZMOD"; }
bool isMediaFolder(const char* path) { return path && FileUtils::upperExtension(path) == "MEDIA"; }

int moveModuleFile(const char* from, const char* to) { return FileUtils::moveModuleFileWithMedia(from, to); }

} // namespace ostrel_model::CadmoFileUtils
