/*
 * Formats log lines and writes them to a replaceable sink, to stderr or into a caller's buffer. A
 * domain line starts with its id, then writeLine adds the clock and level tag, and writeLogMessage
 * adds the text and the closing line feed. Lines without a domain pass through unboundLog, which
 * checks their level and calls domainLog with id 0; platform messages join there once
 * routePlatformLog has run. The sink and the unbound level are atomics shared between threads.
 */
#include "base/Log.h"

#include "plat/PlatLog.h"

#include <atomic>
#include <cstring>
#include <string>
#include <ctime>
#include <sys/time.h>

namespace ostrel_base {

namespace {

// These tags are printf formats: writeLine passes the clock text for their %s. Entry 0 belongs to
// level 2.
const char* const kStdoutTags[] = {"%s      ", "%s INFO ", "%s WARN ", "%s ERR  ",
                                   "%s UWRN ", "%s UERR ", "%s PANIC  "};
const char* const kStderrTags[] = {"%s SERR ", "%s INFO ", "%s WARN ", "%s ERR  ",
                                   "%s UWRN ", "%s UERR ", "%s PNK  "};
// Each tag is exactly five characters long, since formatLogLine copies five bytes.
const char* const kFileTags[] = {"     ", "INFO ", "WARN ", "ERR  ", "UWRN ", "UERR ", "PNK  "};

std::atomic<FILE*> gSink{nullptr};
std::atomic<uint32_t> gUnboundLevel{2};

const char* tagOf(const char* const* table, uint32_t level)
{
    // Level 2 gives entry 0 and level 8 entry 6; the range check comes first, as level - 2 would
    // wrap for 0 or 1.
    return (level >= 2 && level <= 8) ? table[level - 2] : nullptr;
}

struct ClockText {
    char hms[16];
    double millis;
};

ClockText localClock()
{
    timeval tv{};
    gettimeofday(&tv, nullptr);
    tm local{};
    time_t secs = tv.tv_sec;
    localtime_r(&secs, &local);
    ClockText out{};
    strftime(out.hms, sizeof out.hms, "%H:%M:%S", &local);
    out.millis = double(tv.tv_usec) * 0.001;
    return out;
}

void writeLine(FILE* out, const char* tag, uint32_t level, bool traceForm, const char* fmt,
               va_list args)
{
    // Level 1 has no tag in the tables, so its prefix is built here; with traceForm false such a
    // line goes out without clock or tag.
    if (traceForm && level == 1) {
        ClockText t = localClock();
        fprintf(out, "%s %10.2f TRACE ", t.hms, t.millis);
        writeLogMessage(out, fmt, args);
        fflush(out);
        return;
    }
    if (tag) {
        ClockText t = localClock();
        fprintf(out, tag, t.hms);
    }
    writeLogMessage(out, fmt, args);
}

} // namespace

void writeLogMessage(FILE* out, const char* fmt, va_list args)
{
    // Most messages fit here; a longer one is formatted once more at its full length (log
    // lines are never written on the render path).
    char text[1024];
    // The first vsnprintf uses up its argument list, so it gets a copy and args stays fresh for a
    // second pass.
    va_list copy;
    va_copy(copy, args);
    const int n = vsnprintf(text, sizeof text, fmt, copy);
    va_end(copy);
    if (n < 0)
        return;
    const char* line = text;
    std::string longLine;
    // n excludes the terminating zero: 1023 characters still fit in text, 1024 do not.
    if (size_t(n) >= sizeof text) {
        longLine.resize(size_t(n) + 1);
        vsnprintf(longLine.data(), longLine.size(), fmt, args);
        line = longLine.data();
    }
    fwrite(line, 1, size_t(n), out);
    if (n == 0 || line[n - 1] != '\n')
        fputc('\n', out);
}

const char* stdoutTag(uint32_t level) { return tagOf(kStdoutTags, level); }
const char* stderrTag(uint32_t level) { return tagOf(kStderrTags, level); }
const char* fileTag(uint32_t level) { return tagOf(kFileTags, level); }

void setLogSink(FILE* sink) { gSink.store(sink); }

void setUnboundLogLevel(uint32_t level) { gUnboundLevel.store(level, std::memory_order_relaxed); }
uint32_t unboundLogLevel() { return gUnboundLevel.load(std::memory_order_relaxed); }

void unboundLog(uint32_t level, const char* fmt, ...)
{
    // With the threshold at 2, level 1 is dropped and level 2 is written.
    if (unboundLogLevel() > level)
        return;
    va_list args;
    va_start(args, fmt);
    domainLog(0, level, fmt, args);
    va_end(args);
}

namespace {
void platformLine(ostrel_plat::PlatLogLevel level, const char* text) { unboundLog(uint32_t(level), "%s", text); }
} // namespace

void routePlatformLog() { ostrel_plat::setPlatLogSink(&platformLine); }

FILE* logSink()
{
    FILE* sink = gSink.load();
    return sink ? sink : stdout;
}

void outPrintV(const char* fmt, va_list args) { vfprintf(logSink(), fmt, args); }

void outPrintf(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    outPrintV(fmt, args);
    va_end(args);
}

void logToStdout(uint32_t level, const char* fmt, va_list args)
{
    writeLine(logSink(), stdoutTag(level), level, true, fmt, args);
}

void logToStderr(uint32_t level, const char* fmt, va_list args)
{
    writeLine(stderr, stderrTag(level), level, false, fmt, args);
}

// A line goes out in several writes (the domain, the tag and clock, the message); the stream stays
// locked across them, so lines of threads logging at once never interleave.
void domainLog(uint32_t domainId, uint32_t level, const char* fmt, va_list args)
{
    FILE* sink = logSink();
    flockfile(sink);
    fprintf(sink, "[%3u] ", domainId);
    logToStdout(level, fmt, args);
    funlockfile(sink);
}

void domainLogStderr(uint32_t domainId, uint32_t level, const char* fmt, va_list args)
{
    flockfile(stderr);
    fprintf(stderr, "[%3u] ", domainId);
    logToStderr(level, fmt, args);
    funlockfile(stderr);
}

uint32_t formatLogLine(char* buffer, uint32_t size, uint32_t level, const char* fmt, va_list args)
{
    if (!buffer || size < 6)
        return 0;
    memset(buffer, ' ', 5);
    if (const char* tag = fileTag(level))
        memcpy(buffer, tag, 5);
    int n = vsnprintf(buffer + 5, size - 5, fmt, args);
    if (n < 0)
        n = 0;
    // vsnprintf reports the full length even when it cuts the text: with size 16, a 20-character
    // message makes written 25 and the result 15, the characters actually in the buffer.
    uint32_t written = 5 + uint32_t(n);
    return written < size ? written : size - 1;
}

} // namespace ostrel_base
