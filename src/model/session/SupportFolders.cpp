/*
 * Builds the paths of the settings files on top of the folders the platform reports and creates
 * missing folders on the way. The calls stack up: the device map path comes from
 * getSupportFilePath, which extends getMusicFolderPath, and a null from the lowest one is passed
 * up unchanged. Messages go to the current domain's log, or to standard output on a thread that
 * has no domain.
 */
#include "model/session/SupportFolders.h"

#include "base/Domain.h"
#include "base/Log.h"
#include "base/String.h"
#include "plat/Paths.h"

#include <cstdarg>
#include <string>
#include <sys/stat.h>

namespace ostrel_model::CadmoFileUtils {

using ostrel_base::Domain;
using ostrel_base::String;
using ostrel_plat::Paths;

namespace {

void logPlain(const char* fmt, ...) OSTREL_PRINTF(1, 2);

void logPlain(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    if (Domain* domain = Domain::getCurrentDomain())
        domain->logAtV(ostrel_base::kLogPlain, fmt, args);
    else
        ostrel_base::logToStdout(ostrel_base::kLogPlain, fmt, args);
    va_end(args);
}

bool exists(const std::string& path)
{
    // stat follows symbolic links, so a link whose target is gone counts as absent.
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Creates `path` when nothing is there; false when it is not a folder afterwards.
bool makeFolder(const std::string& path, const char* message)
{
    if (exists(path))
        return true;
    logPlain("%s", message);
    return Paths::ensureFolder(path);
}

} // namespace

String* getMusicFolderPath(ostrel_base::MemoryManager* mm, const char* relativePath)
{
    const std::string music = Paths::musicFolder();
    if (music.empty())
        return nullptr;
    // The two parts are joined without a separator, so relativePath must bring its own leading
    // slash, as kSupportFilesFolder does. Null and empty both mean the Music folder itself.
    const std::string path = relativePath && *relativePath ? music + relativePath : music;
    if (!exists(path)) {
        logPlain("CadmoFileUtils, create path: %s", path.c_str());
        Paths::ensureFolder(path);
    }
    return String::create(mm, path.c_str());
}

String* getSupportFilePath(ostrel_base::MemoryManager* mm, const char* folder, const char* fileName)
{
    String* dir = getMusicFolderPath(mm, folder);
    if (!dir)
        return nullptr;
    // A null fileName leaves a path that ends in the slash.
    const std::string path = std::string(dir->getChars()) + "/" + (fileName ? fileName : "");
    return String::create(mm, path.c_str());
}

String* getMidiDeviceMapPath(ostrel_base::MemoryManager* mm)
{
    return getSupportFilePath(mm, kSupportFilesFolder, kMidiDeviceMapName);
}

void makeAppSupportFolders()
{
    const std::string support = Paths::applicationSupportFolder();
    if (support.empty())
        return;
    logPlain("App support: %s", support.c_str());
    // The product folder is attempted only once the maker folder has succeeded.
    if (makeFolder(Paths::makerSupportFolder(), ".. make ostrel dir"))
        makeFolder(Paths::productSupportFolder(), ".. make cadmora dir");
}

} // namespace ostrel_model::CadmoFileUtils
