// ReWireLibraryLoader: finds the ReWire library once, by name, through the dynamic loader.
// Nothing is fetched or installed: when no library of that name is on the loader's path (the
// normal case on Linux) the loader says so in one log line and the application runs without
// the panel role. Later calls answer what the first look found, without looking again.
//
// The name is configurable (the caller passes it, for example from a preference) so a
// machine that has a library under another name can still use it.
//
// Threads: the interface's main thread, at start-up.
#pragma once

#include "plat/rewire/ReWirePanelCom.h"

#include <functional>
#include <memory>
#include <string>

namespace ostrel_plat {

class ReWireLibrary;

class ReWireLibraryLoader {
public:
    // The library name looked for when the caller names none.
    static constexpr const char* kDefaultLibraryName = "libReWire.so";
    // Where the loader's line goes; standard error when none is given.
    using LogLine = std::function<void(const std::string& line)>;

    explicit ReWireLibraryLoader(std::string libraryName = kDefaultLibraryName, LogLine log = {});
    ~ReWireLibraryLoader();
    ReWireLibraryLoader(const ReWireLibraryLoader&) = delete;
    ReWireLibraryLoader& operator=(const ReWireLibraryLoader&) = delete;

    // The library's calls; null when there is no usable library. Looks only at the first call.
    ReWirePanelCom* find();
    bool hasLooked() const { return looked_; }
    const std::string& libraryName() const { return libraryName_; }

private:
    void report(const std::string& line) const;

    std::string libraryName_;
    LogLine log_;
    bool looked_ = false;
    std::unique_ptr<ReWireLibrary> library_;
};

}  // namespace ostrel_plat
