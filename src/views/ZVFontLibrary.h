// The kit's font table: each entry names fonts by the names the panels were drawn with, first
// choice first; each name maps to a Debian face (Liberation or DejaVu), and an entry takes the
// first face present on the machine, else the next name with that name's own size.
#pragma once

#include "views/ZVViewManager.h"

#include <QFont>
#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <vector>

namespace ostrel_views {

struct ZVFontFace {
    QString family;
    QFont::Weight weight = QFont::Normal;
    bool italic = false;
};

// The Debian face standing in for a font name of the table.
ZVFontFace zvFaceForFontName(const QString& name);

// The font of a face at a pixel size (the tables count in points of one pixel).
QFont zvMakeFont(const ZVFontFace& face, int pixelSize);

struct ZVFontChoice {
    QString name;
    int size;
};

// The font of an entry: the first choice whose face is present, else the last choice (the
// platform substitutes the closest face it has). `firstPresent` tells whether the first choice
// was taken.
QFont zvChooseFont(const std::vector<ZVFontChoice>& choices, const QSet<QString>& presentFamilies,
                   bool* firstPresent = nullptr);

// The whole font library in table order, for the families present. `color` answers a colour key
// of the colour library; `debug` takes the manager's debug lines.
std::vector<std::pair<QString, ZVFontAttrs>> zvBuildFontLibrary(const QSet<QString>& presentFamilies,
                                                                const std::function<QColor(const QString&)>& color,
                                                                const std::function<void(const char*)>& debug);

// The families installed on this machine (the font database's list).
QSet<QString> zvInstalledFontFamilies();

} // namespace ostrel_views
