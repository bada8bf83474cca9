/*
 * Opens the library at the first find() and keeps the outcome, null included, for later calls. The
 * loader owns the library, so the pointer it hands out must not be used after the loader is gone.
 */
#include "plat/rewire/ReWireLibraryLoader.h"

#include "plat/PlatLog.h"
#include "plat/rewire/ReWireLibrary.h"

#include <cstdio>
#include <utility>

namespace ostrel_plat {

ReWireLibraryLoader::ReWireLibraryLoader(std::string libraryName, LogLine log)
    : libraryName_(std::move(libraryName)), log_(std::move(log))
{
}

// Defined here because deleting the library needs the complete ReWireLibrary type, which the
// header only declares.
ReWireLibraryLoader::~ReWireLibraryLoader() = default;

ReWirePanelCom* ReWireLibraryLoader::find()
{
    if (looked_)
        return library_.get();
    looked_ = true;
    std::string why;
    library_ = ReWireLibrary::open(libraryName_, &why);
    if (!library_)
        report("ReWire: no library \"" + libraryName_ + "\" (" + why + "), running without the panel role");
    return library_.get();
}

void ReWireLibraryLoader::report(const std::string& line) const
{
    if (log_)
        log_(line);
    else
        platLog(PlatLogLevel::kWarning, "%s", line.c_str());
}

}  // namespace ostrel_plat
