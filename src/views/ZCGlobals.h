// The pasteboard type names shared by the rack, the browser, the panels and the kit. On Qt each
// name is one private MIME type of the application ("application/x-cadmora-<name>"), defined here
// once; dragged file names travel as `text/uri-list` of local files. Main thread only.
#pragma once

#include <QString>
#include <QStringList>

class QMimeData;

namespace ostrel_views {

class ZCGlobals {
public:
    static const ZCGlobals& shared();

    // The MIME type of a pasteboard name.
    static QString mimeType(const QString& pboardName);

    const QString moduleProto = QStringLiteral("CadmoModuleProto");
    const QString moduleRef = QStringLiteral("CadmoModuleRef");
    const QString presetRef = QStringLiteral("CadmoPresetRef");
    const QString groupRef = QStringLiteral("CadmoGroupRef");
    const QString modulePreset = QStringLiteral("CadmoModulePreset");
    const QString dragWellModPreset = QStringLiteral("DragWellModPreset");
    const QString browser = QStringLiteral("Browser");
    const QString zoneRef = QStringLiteral("ZevovZoneRef");
    const QString bufferRef = QStringLiteral("ZevovBufferRef");
    const QString modulePresetRef = QStringLiteral("CadmoModulePresetRef");

private:
    ZCGlobals() = default;
};

// Whether a drag's data carries a pasteboard name, and its bytes under that name.
bool zvDragHasType(const QMimeData* data, const QString& pboardName);
QByteArray zvDragData(const QMimeData* data, const QString& pboardName);
void zvSetDragData(QMimeData* data, const QString& pboardName, const QByteArray& bytes);

// The dragged file names, in order. `allLocal` (when given) is false when the list held any URL
// that is not a local file; those are left out, and drop targets refuse such drags at entry.
QStringList zvDraggedFiles(const QMimeData* data, bool* allLocal = nullptr);
void zvSetDraggedFiles(QMimeData* data, const QStringList& paths);

} // namespace ostrel_views
