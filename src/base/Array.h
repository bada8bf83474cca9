#pragma once
// The abstract ordered container of object references, and the memory helpers that the
// containers use for the blocks they own besides their own (slot arrays, list nodes).
//
// Threads: an Array is used only by the thread of the domain that owns it; it takes no lock.

#include "base/Object.h"

#include <cstddef>

namespace ostrel_base {

class Array : public Allocator {
public:
    // Operations every array adds after those of Object, in this order.
    virtual uint32_t size() = 0;
    virtual Object* get(uint32_t index) = 0;
    virtual void init(uint32_t autorelease, uint32_t capacity) = 0;
    using Allocator::init;
};

// A zeroed block of `size` bytes for memory an object owns. It comes from `mm` when `mm` can
// pool a block of that size, else from the general heap; `*from` tells which (null: heap), so
// the block can later be returned to where it came from.
void* allocOwnedBlock(MemoryManager* mm, size_t size, MemoryManager** from);

// Returns a block taken with allocOwnedBlock. `current` is the manager of the thread doing
// the freeing (the owner's MM()); when the block came from another domain's manager it is
// sent home through the memory queues instead of entering the current domain's pool.
void freeOwnedBlock(MemoryManager* current, MemoryManager* from, size_t size, void* block);

// The capacity a slot array grows to so that `index` fits: the next whole multiple of its
// capacity (of `defaultCapacity` for an array without slots), which keeps appending n items
// at O(log n) reallocations. 0 when that does not fit in 32 bits.
uint32_t grownCapacity(uint32_t capacity, uint32_t defaultCapacity, uint32_t index);

// The totalStreamSize of a container: its own streamSize plus the totalStreamSize of every
// object it writes before itself. Container graphs may hold cycles, or reach one object along
// very many paths (a list holding another twice, that one holding a third twice, ...), where
// the plain recursive sum would never end or take exponential time. Past a fixed nesting depth
// or amount of work on the calling thread the sum gives up and answers kUnknown, which only
// switches off the writer's upper-bound check for that record. Sums saturate at kUnknown.
//
// Threads: the limits are counted per thread; no allocation, no lock.
class StreamTotal {
public:
    static constexpr uint32_t kUnknown = UINT32_MAX;
    static constexpr uint32_t kMaxDepth = 256;
    static constexpr uint32_t kMaxWork = 1u << 20;

    explicit StreamTotal(uint32_t own);
    ~StreamTotal();
    StreamTotal(const StreamTotal&) = delete;
    StreamTotal& operator=(const StreamTotal&) = delete;

    // Adds the child's totalStreamSize; a null child adds nothing.
    void add(Object* child);
    uint32_t value() const { return sum; }

private:
    uint32_t sum;
};

} // namespace ostrel_base
