// ZCModuleLibrary: the module settings folders of the user's module library. One folder per
// module kind holds that kind's module files; the list of a folder (paths without extension)
// is read once and kept until the folder is known to have changed.
//
// Threads: main thread only.
#pragma once

namespace ostrel_base {
class MemoryManager;
}

#include <QString>
#include <QStringList>

namespace ostrel_oc_ctl {

class ZCModuleLibrary {
public:
    // <user modules folder>/<name>, the name made safe for a file name; created when asked.
    // Empty when the platform names no Music folder.
    static QString presetPathForModule(ostrel_base::MemoryManager* mm, const QString& folderName, bool create);
    // The module files of the folder as paths without their extension, sorted; cached.
    static QStringList presetListForModule(ostrel_base::MemoryManager* mm, const QString& folderName);
    static void clearPresetListForModule(const QString& folderName);
    // The folder's files changed: the cached list is dropped and every stack's panels hear of it.
    static void settingsListUpdatedForModule(const QString& folderName);
};

} // namespace ostrel_oc_ctl
