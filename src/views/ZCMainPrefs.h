// The two preference readers the kit needs of the application controller: the integer
// preferences of the application's defaults domain, and the interface's log level.
#pragma once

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

} // namespace ostrel_views
