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

} // namespace ostrel_base
