#include "views/ZCMainPrefs.h"

#include "plat/UserDefaults.h"

namespace ostrel_views {

int32_t getIntegerPref(const std::string& key, int32_t defaultValue)
{
    // A store of its own: the process-wide one may have been read before the caller's home was
    // set, and these are read a handful of times at start-up.
    ostrel_plat::UserDefaults defaults(ostrel_plat::UserDefaults::kDefaultDomain);
    return defaults.getInt(key, defaultValue);
}

int32_t logLevelForPref(int32_t pref)
{
    if (pref == 0) return 5;
    if (pref == 1) return 3;
    return 2;
}

int32_t getLogLevelFromPrefs()
{
    return logLevelForPref(getIntegerPref("LogLevel", 1));
}

QString sanitizeFileName(const QString& name)
{
    static const QString forbidden = QStringLiteral("/\\?%*|\"<>");
    QString clean;
    clean.reserve(name.size());
    for (const QChar c : name)
        if (!forbidden.contains(c)) clean.append(c);
    // Unchanged input keeps its own (shared) data.
    return clean.size() == name.size() ? name : clean;
}

} // namespace ostrel_views
