/*
 * Stores and reads drag data under private MIME types, and converts between dragged URLs and local
 * paths. Reader and writer both build the type through mimeType, so the same pasteboard name leads
 * to the same bytes. The reading functions accept null data, while the setters need a valid
 * object.
 */
#include "views/ZCGlobals.h"

#include <QMimeData>
#include <QUrl>

namespace ostrel_views {

const ZCGlobals& ZCGlobals::shared()
{
    static const ZCGlobals globals;
    return globals;
}

QString ZCGlobals::mimeType(const QString& pboardName)
{
    return QStringLiteral("application/x-cadmora-") + pboardName;
}

bool zvDragHasType(const QMimeData* data, const QString& pboardName)
{
    return data != nullptr && data->hasFormat(ZCGlobals::mimeType(pboardName));
}

QByteArray zvDragData(const QMimeData* data, const QString& pboardName)
{
    return data == nullptr ? QByteArray() : data->data(ZCGlobals::mimeType(pboardName));
}

void zvSetDragData(QMimeData* data, const QString& pboardName, const QByteArray& bytes)
{
    data->setData(ZCGlobals::mimeType(pboardName), bytes);
}

QStringList zvDraggedFiles(const QMimeData* data, bool* allLocal)
{
    QStringList paths;
    bool local = true;
    if (data != nullptr && data->hasUrls()) {
        for (const QUrl& url : data->urls()) {
            // One local file and one web link give one path and allLocal false; a drag without
            // URLs gives no paths and true.
            if (url.isLocalFile())
                paths.append(url.toLocalFile());
            else
                local = false;
        }
    }
    if (allLocal != nullptr)
        *allLocal = local;
    return paths;
}

void zvSetDraggedFiles(QMimeData* data, const QStringList& paths)
{
    QList<QUrl> urls;
    urls.reserve(paths.size());
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    data->setUrls(urls);
}

} // namespace ostrel_views
