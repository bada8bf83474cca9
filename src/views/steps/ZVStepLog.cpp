/*
 * Prints the step views' log lines to standard output through one helper, which flushes after each
 * so the text appears at once.
 */
#include "views/steps/ZVStepLog.h"

#include "views/ZVViewManager.h"

#include <cstdarg>
#include <cstdio>

namespace ostrel_views {

namespace {
void zvStepLogLine(int32_t below, const char* prefix, const char* format, va_list args)
{
    // At level 3 debug lines stop while errors still print; at 6 both are silent.
    if (ZVViewManager::instance().logLevel() >= below) return;
    std::fputs(prefix, stdout);
    std::vfprintf(stdout, format, args);
    std::fflush(stdout);
}
} // namespace

void zvStepDebug(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    zvStepLogLine(3, "    ", format, args);
    va_end(args);
}

void zvStepError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    zvStepLogLine(6, "ERR ", format, args);
    va_end(args);
}

} // namespace ostrel_views
