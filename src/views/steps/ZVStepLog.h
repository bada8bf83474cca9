// Log lines of the step views: debug lines below the interface's level 3, error lines below 6,
// the thresholds every view of the kit uses.
#pragma once

#include <cstdint>

namespace ostrel_views {

void zvStepDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));
void zvStepError(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace ostrel_views
