#pragma once
// Lines of the platform layer: its own error paths and what the system libraries it drives
// (libjack) say. They go to the sink the application installs, which is its log; with no sink
// (the platform layer's own tests, tools) they go to standard error, one line each.
//
// Threads: any set-up or system-library thread. Never the process thread of a JACK cycle or
// another render thread: a sink may print.

#include <cstdint>

namespace ostrel_plat {

// The numbers are the log's levels of the same names.
enum class PlatLogLevel : uint32_t { kPlain = 2, kInfo = 3, kWarning = 4, kError = 5 };

// `text` is one line without its line feed.
using PlatLogSink = void (*)(PlatLogLevel level, const char* text);

// Null puts standard error back.
void setPlatLogSink(PlatLogSink sink);
PlatLogSink platLogSink();

void platLog(PlatLogLevel level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

} // namespace ostrel_plat
