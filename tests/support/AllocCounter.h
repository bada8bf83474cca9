#pragma once
// Counts, per thread, the calls that real-time code must never make: heap allocation
// (malloc, calloc, realloc, posix_memalign and the other aligned forms, operator new), mlock,
// and blocking mutex locks (pthread_mutex_lock; try-locks are allowed and not counted).
//
// The test programs interpose those functions themselves, so the counts are exact and cover
// library code too. Sanitizer builds bring their own allocator: there `available()` is false
// and every count stays 0, so tests check `available()` before asserting on zero.
//
// Use: construct an AllocCounter on the thread under test, run the code, then check `clean()`
// (or read `counts()`).

#include <cstdint>
#include <string>

namespace ostrel_test {

struct AllocCounts {
    uint64_t malloc = 0;
    uint64_t calloc = 0;
    uint64_t realloc = 0;
    uint64_t memalign = 0; // posix_memalign, aligned_alloc, memalign, valloc
    uint64_t newCalls = 0; // every form of operator new
    uint64_t mlock = 0;
    uint64_t mutexLock = 0;

    uint64_t heap() const { return malloc + calloc + realloc + memalign + newCalls; }
    uint64_t total() const { return heap() + mlock + mutexLock; }
    AllocCounts operator-(const AllocCounts& earlier) const;
    AllocCounts& operator+=(const AllocCounts& more);
    // One line naming every non-zero count, for assertion messages.
    std::string describe() const;
};

class AllocCounter {
public:
    AllocCounter(); // starts counting the calling thread's calls from here
    // The calls made on the constructing thread since construction (read on that thread).
    AllocCounts counts() const;
    void restart();
    // No counted call since construction, or counting is off (sanitizer builds):
    //   EXPECT_TRUE(counter.clean()) << counter.counts().describe();
    bool clean() const { return !available() || counts().total() == 0; }

    // False in sanitizer builds, where the counts are not collected.
    static bool available();
    // Everything the calling thread has made so far.
    static AllocCounts threadTotals();

private:
    AllocCounts start;
};

} // namespace ostrel_test
