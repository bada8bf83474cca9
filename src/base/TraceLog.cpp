/*
 * Keeps timed records in one heap array and prints them with times relative to the start of
 * recording. A log needs a capacity and then setState with kRecording before add keeps anything;
 * when the array fills, add itself moves the state to kStopped. Records stay in the order they
 * were added or merged until sort is called, and print follows the order of the array.
 */
#include "base/TraceLog.h"

#include "base/Log.h"
#include "base/String.h"
#include "plat/HostTime.h"

#include <cstdlib>
#include <cstring>

namespace ostrel_base {

namespace {
// A record's kind is its index here, so the order must not change.
const char* const kTraceTags[] = {"0",       "RS",     "RD",      "DS",     "DD",
                                  "DI",      "DdI",    "E-OffC",  "E-OffCD", "E-RO",
                                  "E-ROD",   "D-OffC", "D-OffCD", "PSS",    "PSSD",
                                  "PrRS",    "PrRSD",  "PRS",     "PRSD"};
constexpr uint32_t kTagCount = sizeof kTraceTags / sizeof kTraceTags[0];

// Sorts by time with both bounds inclusive. Records with equal times may change places.
void quickSort(TraceRecord* r, int32_t lo, int32_t hi)
{
    while (lo < hi) {
        // The time is copied because the swaps below may move the pivot record.
        const uint64_t pivot = r[lo + (hi - lo) / 2].time;
        int32_t i = lo, j = hi;
        while (i <= j) {
            while (r[i].time < pivot)
                ++i;
            while (r[j].time > pivot)
                --j;
            // Equal indexes swap too, so that both move on and the loop ends. Times 30, 10, 20
            // with pivot 10 become 10, 30, 20, leaving i = 1 and j = 0.
            if (i <= j) {
                TraceRecord t = r[i];
                r[i] = r[j];
                r[j] = t;
                ++i;
                --j;
            }
        }
        // Recurse into the smaller side so the depth stays logarithmic.
        if (j - lo < hi - i) {
            quickSort(r, lo, j);
            lo = i;
        } else {
            quickSort(r, i, hi);
            hi = j;
        }
    }
}
} // namespace

const char* TraceLog::tagOf(uint32_t kind) { return kind < kTagCount ? kTraceTags[kind] : ""; }

TraceLog* TraceLog::create(MemoryManager* mm, uint32_t autorelease, uint32_t capacity)
{
    TraceLog* log = Object::construct<TraceLog>(mm);
    if (!log)
        return nullptr;
    log->init(autorelease);
    log->setCapacity(capacity);
    return log;
}

void TraceLog::freeRecords()
{
    ::free(records);
    records = nullptr;
}

void TraceLog::setCapacity(uint32_t newCapacity)
{
    // Old records are dropped, not carried over; the state and times stay as they were.
    freeRecords();
    capacity = newCapacity;
    count = 0;
    records = newCapacity ? static_cast<TraceRecord*>(calloc(newCapacity, sizeof(TraceRecord))) : nullptr;
    // With a capacity of 0, add returns at its first test and never touches the null array.
    if (!records)
        capacity = 0;
}

void TraceLog::deInit()
{
    freeRecords();
    capacity = count = 0;
    Allocator::deInit();
}

void TraceLog::add(uint64_t time, uint32_t value, uint32_t kind, uint32_t extra)
{
    if (state != kRecording || count >= capacity)
        return;
    // With a capacity of 4, three records are counted; the fourth fills slot 3, sets endTime and
    // stops the log, and getRecord(3) still answers null.
    records[count] = TraceRecord{time, value, kind, extra};
    // The last slot is never counted: filling it stops the recording.
    if (count + 1 < capacity) {
        ++count;
    } else {
        state = kStopped;
        endTime = time;
    }
}

void TraceLog::merge(TraceLog* other)
{
    if (!other)
        return;
    // The state is tested each round because add may fill this log and stop it midway.
    for (uint32_t i = 0; i < other->count && state == kRecording; ++i) {
        const TraceRecord& r = other->records[i];
        add(r.time, r.value, r.kind, r.extra);
    }
}

void TraceLog::setState(uint64_t time, uint32_t newState)
{
    // Records are kept on every change, so recording again continues after the old ones unless
    // clear is called.
    state = newState;
    if (newState == kRecording)
        startTime = time;
    else if (newState == kStopped)
        endTime = time;
}

bool TraceLog::isSorted() const
{
    for (uint32_t i = 1; i < count; ++i)
        if (records[i].time < records[i - 1].time)
            return false;
    return true;
}

void TraceLog::sort()
{
    // Skipping a log already in order also keeps its records with equal times in place.
    if (count >= 2 && !isSorted())
        quickSort(records, 0, int32_t(count) - 1);
}

const TraceRecord* TraceLog::getRecord(uint32_t index) const
{
    return index < count ? &records[index] : nullptr;
}

void TraceLog::print()
{
    outPrintf("TRACE LOG (%d items)\n", int(count));
    for (uint32_t i = 0; i < count; ++i) {
        String* line = formatTraceRecord(records[i], MM(), startTime);
        if (line) {
            outPrintf("%s\n", line->getChars());
            line->release();
        }
    }
    outPrintf("TRACE LOG DONE");
}

String* formatTraceRecord(const TraceRecord& record, MemoryManager* mm, uint64_t startTime)
{
    using ostrel_plat::HostTime;
    // Signed, so a record earlier than the start gives a negative time instead of a huge one.
    const int64_t elapsed =
        int64_t(HostTime::toNanoseconds(record.time)) - int64_t(HostTime::toNanoseconds(startTime));
    const int64_t micros = elapsed / 1000;
    char text[96];
    // 1234567890 ns is 1234567 microseconds and prints as "  1.234.567". Fields are padded with
    // blanks, not zeros, and the seconds wrap at 1000.
    snprintf(text, sizeof text, "%3d.%3d.%3d  %d  %s", int((micros / 1000000) % 1000),
             int((micros / 1000) % 1000), int(micros % 1000), int(record.value),
             TraceLog::tagOf(record.kind));
    return String::create(mm, 0, text);
}

} // namespace ostrel_base
