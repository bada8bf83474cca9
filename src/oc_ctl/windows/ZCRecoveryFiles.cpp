#include "oc_ctl/windows/ZCRecoveryFiles.h"

#include "oc_ctl/windows/ZCMainCtlr.h"
#include "plat/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>
#include <unistd.h>

namespace ostrel_oc_ctl {

namespace {

const QString kUntitled = QStringLiteral("Untitled Project");

bool writableFolder(const QString& folder)
{
    return !folder.isEmpty() && QFileInfo(folder).isDir() && access(QFile::encodeName(folder).constData(), W_OK) == 0;
}

} // namespace

QString ZCRecoveryFiles::dataFolder()
{
    const std::string folder = ostrel_plat::Paths::productSupportFolder();
    if (folder.empty()) return QString();
    ostrel_plat::Paths::ensureFolder(folder);
    return QString::fromStdString(folder);
}

QString ZCRecoveryFiles::pathFor(const QString& sessionName, const QString& projectPath)
{
    QString name = sessionName.isEmpty() ? kUntitled : sessionName;
    // A name with a "/" would put the file somewhere else.
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    const QString suffix = QString::fromLatin1(kSuffix);
    if (!name.endsWith(suffix)) name += suffix;
    // Beside the project keeps its relative sample paths meaningful; a folder that cannot be
    // written (a read-only project) would lose the changes, so they go to the data folder then.
    const QString besideProject = projectPath.isEmpty() ? QString() : QFileInfo(projectPath).absolutePath();
    const QString folder = writableFolder(besideProject) ? besideProject : dataFolder();
    if (folder.isEmpty()) return QString();
    return QDir(folder).filePath(name + QStringLiteral(".zmp"));
}

void ZCRecoveryFiles::remember(const QString& path) { ZCMainCtlr::setStringPref(path, QString::fromLatin1(kPrefKey)); }

QString ZCRecoveryFiles::pending()
{
    const QString path = ZCMainCtlr::getStringPref(QString::fromLatin1(kPrefKey)).value_or(QString());
    if (path.isEmpty()) return QString();
    const QFileInfo file(path);
    if (file.exists() && file.isFile()) return path;
    // The signal came before the save could finish, or the file was moved away: nothing to offer.
    ZCMainCtlr::deletePref(QString::fromLatin1(kPrefKey));
    return QString();
}

bool ZCRecoveryFiles::forget(const QString& path, bool removeFile)
{
    if (removeFile && QFileInfo::exists(path) && !QFile::remove(path)) return false;
    const std::optional<QString> named = ZCMainCtlr::getStringPref(QString::fromLatin1(kPrefKey));
    if (named && *named == path) ZCMainCtlr::deletePref(QString::fromLatin1(kPrefKey));
    return true;
}

QString ZCRecoveryFiles::offerText(const QString& path)
{
    const QFileInfo file(path);
    return QStringLiteral("Cadmora was stopped while a project had unsaved changes; they were kept in \u201c") +
           file.fileName() + QStringLiteral("\u201d in ") + QDir::toNativeSeparators(file.absolutePath()) +
           QStringLiteral(". Open them now, or delete the file?");
}

} // namespace ostrel_oc_ctl
