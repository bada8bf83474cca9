/*
 * Formats a printf-style message into a fixed stack buffer, strips the line ending and passes the
 * line to the installed sink, or to standard error while none is set. Longer messages are cut at
 * 1023 characters.
 */
#include "plat/PlatLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace ostrel_plat {

namespace {
std::atomic<PlatLogSink> gPlatSink{nullptr};
constexpr size_t kPlatLineSize = 1024;
} // namespace

void setPlatLogSink(PlatLogSink sink) { gPlatSink.store(sink, std::memory_order_release); }

PlatLogSink platLogSink() { return gPlatSink.load(std::memory_order_acquire); }

void platLog(PlatLogLevel level, const char* fmt, ...)
{
    char line[kPlatLineSize];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    // One line: a trailing line feed of the caller's (libjack's lines have them) goes.
    size_t n = std::strlen(line);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r'))
        line[--n] = '\0';
    // Loaded once, so the sink tested is the sink called even if another thread resets it in
    // between.
    if (PlatLogSink sink = platLogSink()) {
        sink(level, line);
        return;
    }
    std::fprintf(stderr, "%s\n", line);
}

} // namespace ostrel_plat
