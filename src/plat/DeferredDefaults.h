// DeferredDefaults: integer user defaults that a real-time thread wants remembered. The render
// thread may not take the defaults store's lock nor write its file, so it only posts the key
// and value here (two atomic stores); a thread that may block (the dispatcher's cycle) writes
// what is waiting into the store and synchronises it.
//
// Threads: post from any thread, the render thread included (no lock, no allocation, no I/O);
// flush from one non-real-time thread at a time.
#pragma once

#include <atomic>
#include <cstdint>

namespace ostrel_plat {

class UserDefaults;

class DeferredDefaults {
public:
    // Keys that may wait at once; a post of a further key is refused.
    static constexpr uint32_t kMaxKeys = 16;

    // The process-wide instance, flushed into UserDefaults::standard() by the dispatcher.
    static DeferredDefaults& standard();

    // Remembers `value` under `key`, a string that lives for the whole program (a literal);
    // a later post of the same key before the flush replaces the value. False when the table
    // of keys is full.
    bool post(const char* key, int32_t value);
    // Writes the waiting values into `defaults` and synchronises it once when anything was
    // waiting. Answers how many keys were written.
    uint32_t flush(UserDefaults& defaults);
    // Into UserDefaults::standard().
    uint32_t flush();
    // Whether anything waits.
    bool pending() const { return dirty.load(std::memory_order_acquire) != 0; }

private:
    std::atomic<const char*> keys[kMaxKeys] = {};
    std::atomic<int32_t> values[kMaxKeys] = {};
    std::atomic<uint32_t> dirty{0};
};

} // namespace ostrel_plat
