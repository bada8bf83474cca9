#pragma once
// The log lines of a real-time thread, held in a ring of fixed-size records until another
// thread prints them. A domain told to log through a ring (Domain::setLogRing) pushes its
// lines here instead of writing them, so the engine's render thread never touches standard
// I/O; the dispatcher's cycle drains the ring and prints each record in the usual line form
// ("[%3u] " domain id, local time, level tag, message).
//
// Threads: one producer (the thread the logging domain is bound to) and one consumer (the
// thread that drains). A second producer thread (the render thread changes when the engine
// moves to another device) is kept apart by a flag that push only tests and never waits on.
// push() takes no lock, allocates nothing and makes no system call: it reads the real-time
// clock once (vDSO) and formats the message into the record with vsnprintf. The clock text
// is made only by the consumer. A push that finds the ring full
// drops the line and counts it; the consumer reports each run of dropped lines once, at the
// place in the stream where the lines went missing (see drain), as
//   "[%3u] HH:MM:SS WARN LogRing.drain, N log line(s) lost"
// A message longer than a record keeps its first kTextSize - 1 characters and is printed
// with kCutMark after them.
//
// A clock line (pushClock) carries a raw time and a strftime format instead of text: the
// consumer turns it into the date, so the producer never calls localtime_r, whose zone lock
// every printing thread takes.
//
// The ring's storage is allocated once, by the constructor, on whichever thread sets it up.

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace ostrel_base {

class LogRing {
public:
    static constexpr uint32_t kDefaultCapacity = 256;
    static constexpr uint32_t kRecordSize = 256;
    static constexpr const char* kCutMark = " [cut]";

    struct Record {
        int64_t seconds;     // CLOCK_REALTIME at the push
        uint64_t lostBefore; // lines lost so far when this one was pushed
        uint32_t nanos;
        uint32_t domainId;
        uint16_t length;     // characters in text, without the terminating zero
        uint8_t level;
        uint8_t flags;       // kCut, kClockLocal, kClockUtc
        char text[kRecordSize - 28];
    };
    static_assert(sizeof(Record) == kRecordSize, "a record is one fixed-size block");
    static constexpr uint32_t kTextSize = sizeof(Record::text);
    // Record flags: the message did not fit; the text is a strftime format for the record's
    // time (`seconds`), in local time or in UTC.
    static constexpr uint8_t kCut = 1;
    static constexpr uint8_t kClockLocal = 2;
    static constexpr uint8_t kClockUtc = 4;

    // Capacity is rounded up to a power of two (at least 2).
    explicit LogRing(uint32_t capacity = kDefaultCapacity);
    LogRing(const LogRing&) = delete;
    LogRing& operator=(const LogRing&) = delete;

    enum class Push { kStored, kLost, kBusy };
    // Producer: one line of `domainId` at `level`. kLost when the ring was full (the line is
    // counted); kBusy when another thread was pushing at that moment: the line was not taken
    // and the caller writes it elsewhere. Two producers never wait for each other and never
    // share a record; the ring is meant for one, and a second is tolerated, not served.
    Push push(uint32_t domainId, uint32_t level, const char* fmt, va_list args);
    Push pushf(uint32_t domainId, uint32_t level, const char* fmt, ...)
        __attribute__((format(printf, 4, 5)));
    // Producer: one line that says the time `seconds` (since the epoch) as `strftimeFormat`
    // gives it, in UTC or local time; the consumer formats it. The line's prefix shows the
    // same time.
    Push pushClock(uint32_t domainId, uint32_t level, int64_t seconds, bool utc, const char* strftimeFormat);
    // The text of a clock line, as the consumer makes it (also for callers that print at once).
    static void formatClock(int64_t seconds, bool utc, const char* strftimeFormat, char* out, size_t size);

    // Consumer: prints every waiting record to `out` (the runtime's log sink when null) and
    // the lost-line reports; returns the number of lines printed, reports included. A run of
    // losses that no line has followed yet is reported by the first drain that finds the
    // count unchanged since the drain before (the producer may still be losing lines of the
    // same run), so it is never split over two reports.
    uint32_t drain(FILE* out = nullptr);
    // The last drain, once the producer has stopped: reports every counted loss now.
    uint32_t drainToEnd(FILE* out = nullptr);

    uint32_t getCapacity() const { return mask + 1; }
    // Lines lost since construction (any thread).
    uint64_t getLostCount() const { return lost.load(std::memory_order_relaxed); }

    // Consumer side: prints one record in the line form of a domain's standard-output log.
    static void writeRecord(FILE* out, const Record& record);

private:
    Push store(uint32_t domainId, uint32_t level, const char* fmt, va_list args);
    uint32_t drainRecords(FILE* out, bool toEnd);
    void writeLost(FILE* out, uint32_t domainId, uint64_t count);

    std::unique_ptr<Record[]> records;
    uint32_t mask = 0;
    // Producer-owned and consumer-owned indices on their own cache lines.
    alignas(64) std::atomic<bool> pushing{false};
    std::atomic<uint32_t> head{0};
    alignas(64) std::atomic<uint32_t> tail{0};
    alignas(64) std::atomic<uint64_t> lost{0};
    // The domain of the last lost line (the id its report carries).
    std::atomic<uint32_t> lostDomainId{0};
    // Consumer only: lost lines already reported.
    uint64_t reported = 0;
    uint64_t lostAtLastDrain = 0;
};

} // namespace ostrel_base
