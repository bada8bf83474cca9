// ZCFactoryLibrary: the factory library (modules, stacks, demo projects, audio samples) unpacked
// into the user's library folder from the archive "CadmoraFactoryLibrary.zip" that an
// installation ships in its data folder. The archive is unpacked beside the library first and
// takes the old folders' places only once it unpacked whole, so a damaged archive leaves the
// library the user has. The unzip runs in process and refuses entries that would land outside
// the folder.
//
// Threads: main thread (start-up); touches the disk and may take a while.
#pragma once

#include <QString>

namespace ostrel_oc_ctl {

class ZCFactoryLibrary {
public:
    // The library build this program ships; a stored build below it is reinstalled.
    static constexpr int kBuild = 107;
    static constexpr const char* kArchiveName = "CadmoraFactoryLibrary.zip";

    // Whether to install: the "Modules" folder missing or empty, an older build, or an
    // installation of another kind than 1.
    static bool needsInstall(const QString& libraryFolder, int installedType, int installedBuild);
    // Unpacks `archive` into `libraryFolder` (made when missing). False, with the reason in
    // `why`, when anything failed; the library is then as it was.
    static bool install(const QString& archive, const QString& libraryFolder, QString* why);
    // The archive among the installed data (ZCInstalledData); empty when none is there.
    static QString findArchive();
};

} // namespace ostrel_oc_ctl
