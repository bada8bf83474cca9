#include "base/LogRing.h"

#include "base/Log.h"

#include <cstring>
#include <ctime>

namespace ostrel_base {

namespace {

uint32_t roundUpPow2(uint32_t n)
{
    uint32_t p = 2;
    while (p < n && p < (1u << 30))
        p <<= 1;
    return p;
}

// The local clock text of a stamp, made on the consumer (localtime_r may read the zone file).
void clockText(int64_t seconds, char* hms, size_t size)
{
    tm local{};
    time_t secs = time_t(seconds);
    localtime_r(&secs, &local);
    strftime(hms, size, "%H:%M:%S", &local);
}

void writePrefix(FILE* out, uint32_t domainId, uint32_t level, int64_t seconds, uint32_t nanos)
{
    char hms[16];
    clockText(seconds, hms, sizeof hms);
    fprintf(out, "[%3u] ", domainId);
    if (level == 1) {
        // Same figure as the standard-output trace line: microseconds in milliseconds.
        fprintf(out, "%s %10.2f TRACE ", hms, double(nanos / 1000) * 0.001);
        return;
    }
    if (const char* tag = stdoutTag(level))
        fprintf(out, tag, hms);
}

} // namespace

LogRing::LogRing(uint32_t capacity)
    : records(new Record[roundUpPow2(capacity)]), mask(roundUpPow2(capacity) - 1)
{
}

LogRing::Push LogRing::push(uint32_t domainId, uint32_t level, const char* fmt, va_list args)
{
    // The flag's acquire and release hand the producer side over between threads.
    if (pushing.exchange(true, std::memory_order_acquire))
        return Push::kBusy;
    const Push result = store(domainId, level, fmt, args);
    pushing.store(false, std::memory_order_release);
    return result;
}

LogRing::Push LogRing::store(uint32_t domainId, uint32_t level, const char* fmt, va_list args)
{
    const uint32_t h = head.load(std::memory_order_relaxed);
    if (h - tail.load(std::memory_order_acquire) > mask) {
        lostDomainId.store(domainId, std::memory_order_relaxed);
        // Only the producer writes the count; the release orders it after every record pushed
        // before it, which lets the consumer place the report.
        lost.store(lost.load(std::memory_order_relaxed) + 1, std::memory_order_release);
        return Push::kLost;
    }
    Record& r = records[h & mask];
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    r.seconds = int64_t(now.tv_sec);
    r.nanos = uint32_t(now.tv_nsec);
    r.lostBefore = lost.load(std::memory_order_relaxed);
    r.domainId = domainId;
    r.level = uint8_t(level);
    int n = vsnprintf(r.text, kTextSize, fmt, args);
    if (n < 0)
        n = 0;
    r.flags = size_t(n) >= kTextSize ? kCut : 0;
    r.length = uint16_t((r.flags & kCut) ? kTextSize - 1 : uint32_t(n));
    head.store(h + 1, std::memory_order_release);
    return Push::kStored;
}

LogRing::Push LogRing::pushClock(uint32_t domainId, uint32_t level, int64_t seconds, bool utc,
                                 const char* strftimeFormat)
{
    if (pushing.exchange(true, std::memory_order_acquire))
        return Push::kBusy;
    Push result = Push::kStored;
    const uint32_t h = head.load(std::memory_order_relaxed);
    if (h - tail.load(std::memory_order_acquire) > mask) {
        lostDomainId.store(domainId, std::memory_order_relaxed);
        lost.store(lost.load(std::memory_order_relaxed) + 1, std::memory_order_release);
        result = Push::kLost;
    } else {
        Record& r = records[h & mask];
        r.seconds = seconds;
        r.nanos = 0;
        r.lostBefore = lost.load(std::memory_order_relaxed);
        r.domainId = domainId;
        r.level = uint8_t(level);
        const char* format = strftimeFormat ? strftimeFormat : "";
        const size_t n = strnlen(format, kTextSize - 1);
        memcpy(r.text, format, n);
        r.text[n] = 0;
        r.length = uint16_t(n);
        r.flags = utc ? kClockUtc : kClockLocal;
        head.store(h + 1, std::memory_order_release);
    }
    pushing.store(false, std::memory_order_release);
    return result;
}

void LogRing::formatClock(int64_t seconds, bool utc, const char* strftimeFormat, char* out, size_t size)
{
    if (!out || size == 0)
        return;
    out[0] = 0;
    tm parts{};
    const time_t secs = time_t(seconds);
    if (utc)
        gmtime_r(&secs, &parts);
    else
        localtime_r(&secs, &parts);
    if (strftime(out, size, strftimeFormat ? strftimeFormat : "", &parts) == 0)
        out[0] = 0;
}

LogRing::Push LogRing::pushf(uint32_t domainId, uint32_t level, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const Push result = push(domainId, level, fmt, args);
    va_end(args);
    return result;
}

void LogRing::writeRecord(FILE* out, const Record& record)
{
    writePrefix(out, record.domainId, record.level, record.seconds, record.nanos);
    uint32_t n = record.length;
    if (record.flags & (kClockLocal | kClockUtc)) {
        char format[kTextSize];
        memcpy(format, record.text, n);
        format[n] = 0;
        char text[kTextSize];
        formatClock(record.seconds, (record.flags & kClockUtc) != 0, format, text, sizeof text);
        fputs(text, out);
        fputc('\n', out);
        return;
    }
    if (record.flags & kCut) {
        // A cut line loses its end; the mark says so and the line still ends once.
        fwrite(record.text, 1, n, out);
        fputs(kCutMark, out);
        fputc('\n', out);
        return;
    }
    fwrite(record.text, 1, n, out);
    if (n == 0 || record.text[n - 1] != '\n')
        fputc('\n', out);
}

void LogRing::writeLost(FILE* out, uint32_t domainId, uint64_t count)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    writePrefix(out, domainId, 4, int64_t(now.tv_sec), uint32_t(now.tv_nsec));
    fprintf(out, "LogRing.drain, %llu log line(s) lost\n", static_cast<unsigned long long>(count));
}

uint32_t LogRing::drain(FILE* out) { return drainRecords(out, false); }

uint32_t LogRing::drainToEnd(FILE* out) { return drainRecords(out, true); }

uint32_t LogRing::drainRecords(FILE* out, bool toEnd)
{
    if (!out)
        out = logSink();
    // The count first, then the head: every record pushed before a counted loss is then
    // visible, so a loss is never reported ahead of a line that came before it.
    const uint64_t lostNow = lost.load(std::memory_order_acquire);
    const uint32_t h = head.load(std::memory_order_acquire);
    uint32_t t = tail.load(std::memory_order_relaxed);
    uint32_t printed = 0;
    for (; t != h; ++t) {
        const Record& r = records[t & mask];
        // The first line pushed after a run of losses closes the run: its report goes here.
        if (r.lostBefore > reported) {
            writeLost(out, r.domainId, r.lostBefore - reported);
            reported = r.lostBefore;
            ++printed;
        }
        writeRecord(out, r);
        ++printed;
    }
    tail.store(t, std::memory_order_release);
    // A run with no line after it yet may still be growing while the ring was full: it is
    // reported once the count has stood still from one drain to the next (the ring was
    // emptied in between, so a later loss would follow a line and start a run of its own).
    if (lostNow > reported && (toEnd || lostNow == lostAtLastDrain)) {
        writeLost(out, lostDomainId.load(std::memory_order_relaxed), lostNow - reported);
        reported = lostNow;
        ++printed;
    }
    lostAtLastDrain = lostNow;
    if (printed)
        fflush(out);
    return printed;
}

} // namespace ostrel_base
