/*
 * Decides whether the user's library has to be installed again and, when asked, swaps in the
 * contents of an archive. The caller asks needsInstall first, takes the path from findArchive and
 * hands it to install. install unpacks into a staging folder inside the library folder, then moves
 * the items over by renames, with each replaced item kept under another name until all are in. A
 * failure on the way puts the kept items back.
 */
#include "oc_ctl/windows/ZCFactoryLibrary.h"

#include "model/files/FileUtils.h"
#include "oc_ctl/windows/ZCInstalledData.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <utility>
#include <vector>

namespace ostrel_oc_ctl {

namespace {

// Lies inside the library folder, so the final renames stay within one folder tree and need no
// second copy of the data.
constexpr const char* kStagingName = ".CadmoraFactoryLibrary-unpacking";

// Sum of the sizes of the files directly in the folder.
qint64 filesSizeIn(const QString& folder)
{
    qint64 total = 0;
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) total += file.size();
    return total;
}

} // namespace

bool ZCFactoryLibrary::needsInstall(const QString& libraryFolder, int installedType, int installedBuild)
{
    const QString modules = libraryFolder + QStringLiteral("/Modules");
    // A Modules folder that holds nothing but subfolders or zero-length files sums to 0 and counts
    // as missing.
    const bool modulesThere = QFileInfo(modules).isDir() && filesSizeIn(modules) > 0;
    // With kBuild at 107 and type 1, a stored build of 106 installs again, while 107 or 108 with
    // modules present does not.
    return !modulesThere || installedBuild < kBuild || installedType != 1;
}

QString ZCFactoryLibrary::findArchive() { return ZCInstalledData::find(QLatin1String(kArchiveName)); }

bool ZCFactoryLibrary::install(const QString& archive, const QString& libraryFolder, QString* why)
{
    auto fail = [why](const QString& reason) {
        if (why) *why = reason;
        return false;
    };
    if (!QFileInfo(archive).isFile()) return fail(QStringLiteral("the archive is missing"));
    if (!QDir().mkpath(libraryFolder)) return fail(QStringLiteral("the library folder cannot be made"));
    const QString staging = libraryFolder + QLatin1Char('/') + QLatin1String(kStagingName);
    // Leftovers of an interrupted run would otherwise be moved into the library as if this archive
    // had brought them, and QFile::copy does not overwrite an existing file.
    QDir(staging).removeRecursively();
    if (!QDir().mkpath(staging)) return fail(QStringLiteral("no room to unpack beside the library"));
    const QString copy = staging + QLatin1Char('/') + QLatin1String(kArchiveName);
    if (!QFile::copy(archive, copy)) {
        QDir(staging).removeRecursively();
        return fail(QStringLiteral("the archive could not be copied"));
    }
    const int unpacked = ostrel_model::FileUtils::unzip(QFile::encodeName(copy).constData());
    // Removed before the listing below, or the archive itself would be placed in the library as
    // one of its items.
    QFile::remove(copy);
    if (unpacked != 0) {
        QDir(staging).removeRecursively();
        return fail(QStringLiteral("the archive is damaged or holds entries outside the library"));
    }
    // Every item the archive brought takes the place of the old one of its name; the old one
    // waits under another name until all are in, and comes back if a swap fails.
    std::vector<std::pair<QString, QString>> keptAside;
    std::vector<QString> placed;
    bool ok = true;
    for (const QString& name : QDir(staging).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString target = libraryFolder + QLatin1Char('/') + name;
        const QString aside = libraryFolder + QStringLiteral("/.old-") + name;
        // exists() follows links and is false for a dangling one, so the link itself is tested
        // too.
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
            ostrel_model::FileUtils::deleteFileIfExists(QFile::encodeName(aside).constData());
            if (!QDir().rename(target, aside)) {
                ok = false;
                break;
            }
            // Noted once the rename has worked. If the next rename fails, this target is in
            // keptAside but not in placed, so the rollback restores it without deleting anything
            // first.
            keptAside.emplace_back(target, aside);
        }
        if (!QDir().rename(staging + QLatin1Char('/') + name, target)) {
            ok = false;
            break;
        }
        placed.push_back(target);
    }
    if (!ok) {
        // The new items go first, because the old ones can come back only to names that are free.
        for (const QString& target : placed) ostrel_model::FileUtils::deleteFile(QFile::encodeName(target).constData());
        for (const auto& [target, aside] : keptAside) QDir().rename(aside, target);
        QDir(staging).removeRecursively();
        return fail(QStringLiteral("the new library could not take the old one's place"));
    }
    for (const auto& [target, aside] : keptAside) ostrel_model::FileUtils::deleteFile(QFile::encodeName(aside).constData());
    QDir(staging).removeRecursively();
    return true;
}

} // namespace ostrel_oc_ctl
