/*
 * Finds a module kind's settings folder, lists the module files in it and keeps each list in a map
 * shared by the whole program. A list is read from disk at the first request and served from the
 * map until settingsListUpdatedForModule or clearPresetListForModule drops it. Code that changes a
 * folder's files must therefore call one of them.
 */
#include "oc_ctl/windows/ZCModuleLibrary.h"

#include "base/String.h"
#include "model/files/SupportFolders.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/ZCStackCtlr.h"

#include <QDir>
#include <QFileInfo>

#include <iterator>
#include <map>

namespace ostrel_oc_ctl {

namespace {
std::map<QString, QStringList>& cachedLists()
{
    static std::map<QString, QStringList> lists;
    return lists;
}
} // namespace

QString ZCModuleLibrary::presetPathForModule(ostrel_base::MemoryManager* mm, const QString& folderName, bool create)
{
    ostrel_base::String* modules = ostrel_model::CadmoFileUtils::getUserModulesFolder(mm);
    if (!modules) return QString();
    const QString path = QString::fromUtf8(modules->getChars()) + QLatin1Char('/') +
                         ZCMainCtlr::sanitizeFileName(folderName);
    if (create) QDir().mkpath(path);
    return path;
}

QStringList ZCModuleLibrary::presetListForModule(ostrel_base::MemoryManager* mm, const QString& folderName)
{
    // Kept by the folder's path: the same kind's folder moves with the user's library.
    const QString folder = presetPathForModule(mm, folderName, false);
    auto it = cachedLists().find(folder);
    // An empty list counts as cached too.
    if (it != cachedLists().end()) return it->second;
    QStringList list;
    // Only the last extension is cut: "Bass.v2.zmod" is listed as "Bass.v2".
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files, QDir::Name))
        if (file.suffix().compare(QLatin1String("zmod"), Qt::CaseInsensitive) == 0)
            list.append(file.absolutePath() + QLatin1Char('/') + file.completeBaseName());
    cachedLists()[folder] = list;
    return list;
}

void ZCModuleLibrary::clearPresetListForModule(const QString& folderName)
{
    // The leading slash keeps "Delay" from also matching a folder named "PingDelay".
    const QString suffix = QLatin1Char('/') + ZCMainCtlr::sanitizeFileName(folderName);
    for (auto it = cachedLists().begin(); it != cachedLists().end();)
        it = it->first.endsWith(suffix) ? cachedLists().erase(it) : std::next(it);
}

void ZCModuleLibrary::settingsListUpdatedForModule(const QString& folderName)
{
    // Dropped first, so that panels asking again read the folder afresh.
    clearPresetListForModule(folderName);
    ZCStackCtlr::settingsListUpdatedForAllStacks(folderName);
}

} // namespace ostrel_oc_ctl
