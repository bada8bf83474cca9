// The stored form of the free texts the stack info and comment panels show: a text kept in a
// module or group property writes each double quote as the two characters "^p", and a panel
// turns them back before it shows the text.
// Main thread only.
#pragma once

#include "views/ZVFontLibrary.h"

#include <QFont>
#include <QString>

namespace ostrel_oc_ctl {

inline QString zcShownPanelText(const QString& stored)
{
    QString shown = stored;
    return shown.replace(QLatin1String("^p"), QLatin1String("\""));
}

inline QString zcStoredPanelText(const QString& shown)
{
    QString stored = shown;
    return stored.replace(QLatin1Char('"'), QLatin1String("^p"));
}

// The face and size both panels write their text in.
inline QFont zcPanelTextFont()
{
    return ostrel_views::zvMakeFont(ostrel_views::zvFaceForFontName(QStringLiteral("HelveticaNeue")), 12);
}

} // namespace ostrel_oc_ctl
