/*
 * Keeps a lock-free table in which a slot, once claimed, stays with its key for good, and a word
 * with one dirty bit per slot. post() stores the value before raising the bit, and flush() clears
 * the bits before reading values, so a post arriving during a flush is at worst written twice, not
 * lost.
 */
#include "plat/DeferredDefaults.h"

#include "plat/UserDefaults.h"

#include <cstring>

namespace ostrel_plat {

DeferredDefaults& DeferredDefaults::standard()
{
    static DeferredDefaults instance;
    return instance;
}

bool DeferredDefaults::post(const char* key, int32_t value)
{
    if (!key)
        return false;
    for (uint32_t i = 0; i < kMaxKeys; ++i) {
        // When the claim below fails, compare_exchange_strong loads the winner's key into held, so
        // two posters of one key share a slot.
        const char* held = keys[i].load(std::memory_order_acquire);
        if (!held) {
            // A free slot: claim it, unless another poster took it first (then look at what
            // it holds now).
            if (!keys[i].compare_exchange_strong(held, key, std::memory_order_acq_rel))
                if (std::strcmp(held, key) != 0)
                    continue;
        } else if (held != key && std::strcmp(held, key) != 0) {
            continue;
        }
        values[i].store(value, std::memory_order_release);
        // With one bit per slot, kMaxKeys cannot exceed 32.
        dirty.fetch_or(1u << i, std::memory_order_acq_rel);
        return true;
    }
    return false;
}

uint32_t DeferredDefaults::flush(UserDefaults& defaults)
{
    const uint32_t waiting = dirty.exchange(0, std::memory_order_acq_rel);
    if (!waiting)
        return 0;
    uint32_t written = 0;
    for (uint32_t i = 0; i < kMaxKeys; ++i) {
        if (!(waiting & (1u << i)))
            continue;
        const char* key = keys[i].load(std::memory_order_acquire);
        if (!key)
            continue;
        defaults.setInt(key, values[i].load(std::memory_order_acquire));
        ++written;
    }
    defaults.synchronize();
    return written;
}

uint32_t DeferredDefaults::flush() { return flush(UserDefaults::standard()); }

} // namespace ostrel_plat
