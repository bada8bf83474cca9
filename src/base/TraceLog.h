#pragma once
// A fixed-capacity recorder of timed events, sorted and printed with elapsed times.
//
// Threads: belongs to one domain. `add` neither allocates nor locks, so the engine may record
// on its render path; printing happens elsewhere.

#include "base/Object.h"

namespace ostrel_base {

class String;

struct TraceRecord {
    uint64_t time = 0; // host time
    uint32_t value = 0;
    uint32_t kind = 0; // index of its tag
    uint32_t extra = 0;
};

class TraceLog : public Allocator {
public:
    static constexpr uint32_t kTypeCode = fourCC("tlog");
    static constexpr const char* kClassName = "TraceLog";
    enum State : uint32_t { kIdle = 0, kRecording = 1, kStopped = 2 };

    static TraceLog* create(MemoryManager* mm, uint32_t autorelease, uint32_t capacity);
    static TraceLog* cast(Object* o) { return objectCast<TraceLog>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;
    Object* clone() override { return nullptr; }

    void add(uint64_t time, uint32_t value, uint32_t kind, uint32_t extra);
    void merge(TraceLog* other);
    void setState(uint64_t time, uint32_t state);
    void clear() { count = 0; }
    void sort();
    bool isSorted() const;
    void print() override;
    uint32_t getCount() const { return count; }
    const TraceRecord* getRecord(uint32_t index) const;
    void setCapacity(uint32_t capacity);

    uint32_t getState() const { return state; }
    uint64_t getStartTime() const { return startTime; }
    uint64_t getEndTime() const { return endTime; }
    uint32_t getUserValue() const { return userValue; }
    void setUserValue(uint32_t value) { userValue = value; }

    // The tag of a record kind; "" for an unknown kind.
    static const char* tagOf(uint32_t kind);

private:
    void freeRecords();

    TraceRecord* records = nullptr;
    uint32_t capacity = 0;
    uint32_t count = 0;
    uint32_t state = kIdle;
    uint64_t startTime = 0;
    uint64_t endTime = 0;
    uint32_t userValue = 0;
};

// "%3d.%3d.%3d  %d  %s": seconds, milliseconds and microseconds since `startTime`, the value
// and the tag, as a String of `mm` owned by the caller.
String* formatTraceRecord(const TraceRecord& record, MemoryManager* mm, uint64_t startTime);

} // namespace ostrel_base
