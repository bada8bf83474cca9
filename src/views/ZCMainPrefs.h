// What the kit needs of the application controller's class methods: the integer preferences of
// the application's defaults domain, the interface's log level, and file names cleaned of the
// characters a file name must not hold.
#pragma once

#include <QString>

#include <cstdint>
#include <string>

namespace ostrel_views {

// The integer value of the key in the persistent preferences of "com.ostrel.Cadmora4" (read from
// the file as it is now), or the default when the key is absent. Nothing is reported.
int32_t getIntegerPref(const std::string& key, int32_t defaultValue);

// The interface's log level from the "LogLevel" preference (default 1): 0 → 5, 1 → 3, any other
// value → 2.
int32_t getLogLevelFromPrefs();
// The mapping alone.
int32_t logLevelForPref(int32_t pref);

// The name without any of the nine characters / \ ? % * | " < > (the others keep their order);
// the same string when it holds none of them.
QString sanitizeFileName(const QString& name);

} // namespace ostrel_views
