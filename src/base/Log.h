#pragma once
// Log lines: "[%3u] " with the domain id, the local time, a level tag and the message. Every
// line ends with one line feed, whether the caller's format ends with one or not; a message
// that names a class puts its type code into the message (typeCodeText) rather than
// printing it after the line.
// Levels: 1 trace, 2 plain, 3 info, 4 warning, 5 error, 6 user warning, 7 user error, 8 panic.
//
// Threads: each domain logs from its own thread; lines go through the C library's buffered
// standard output, so lines of two threads interleave only between whole print calls.

#include "base/Object.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>

namespace ostrel_base {

void domainLog(uint32_t domainId, uint32_t level, const char* fmt, va_list args);
void domainLogStderr(uint32_t domainId, uint32_t level, const char* fmt, va_list args);
void logToStdout(uint32_t level, const char* fmt, va_list args);
void logToStderr(uint32_t level, const char* fmt, va_list args);

// Writes the message of one log line and ends the line: callers' formats may or may not end
// with a line feed, and a line never runs into the next.
void writeLogMessage(FILE* out, const char* fmt, va_list args);

// The five-character file tag into the first characters of `buffer` (levels 2 to 8), the
// message from the sixth; returns the number of characters written.
uint32_t formatLogLine(char* buffer, uint32_t size, uint32_t level, const char* fmt, va_list args);

// The tag tables, indexed by level - 2; null outside levels 2..8.
const char* stdoutTag(uint32_t level);
const char* stderrTag(uint32_t level);
const char* fileTag(uint32_t level);

// The level of lines whose object has no domain (a memory manager before its domain exists,
// the application's own lines): 2 (plain and above) unless the application sets its logging
// preference's level here, as it does for its domains.
void setUnboundLogLevel(uint32_t level);
uint32_t unboundLogLevel();
// One line with no domain ("[  0] "), written when `level` reaches the unbound level.
void unboundLog(uint32_t level, const char* fmt, ...) OSTREL_PRINTF(2, 3);

// The platform layer's lines (its error paths, libjack's messages) become lines of this log
// with no domain, at their own levels.
void routePlatformLog();

// Where log lines go; tests point it at a temporary file to read lines back.
// Standard output when null.
void setLogSink(FILE* sink);
FILE* logSink();

// Plain prints of the runtime ("illegal cast!", reports, dumps) go to the same sink.
void outPrintf(const char* fmt, ...) OSTREL_PRINTF(1, 2);
void outPrintV(const char* fmt, va_list args);

} // namespace ostrel_base
