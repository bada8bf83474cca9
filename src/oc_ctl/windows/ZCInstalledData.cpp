/*
 * Builds the ordered list of candidate folders and returns the first regular file of the wanted
 * name in them, as an absolute path.
 */
#include "oc_ctl/windows/ZCInstalledData.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdlib>

namespace ostrel_oc_ctl {

QStringList ZCInstalledData::folders()
{
    if (const char* data = std::getenv("OSTREL_DATA_DIR")) return {QString::fromLocal8Bit(data)};
    if (!QCoreApplication::instance()) return {};
    const QString program = QCoreApplication::applicationDirPath();
    return {program + QStringLiteral("/../share/cadmora"), program};
}

QString ZCInstalledData::find(const QString& name)
{
    for (const QString& folder : folders()) {
        // An empty folder would turn the path into one at the root of the file system.
        if (folder.isEmpty()) continue;
        const QFileInfo file(folder + QLatin1Char('/') + name);
        if (file.isFile()) return file.absoluteFilePath();
    }
    return QString();
}

} // namespace ostrel_oc_ctl
