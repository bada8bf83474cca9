/*
 * Carves page-aligned, zeroed arenas into blocks by moving an offset forward, so a take that fits
 * costs neither a lock nor a system call. `take` works on the current arena and, when that is too
 * short, moves to one popped from the spare stack or, outside a render cycle, to one made on the
 * spot. `replenish` and `ensureSpare` feed that stack from the other side. Every arena is also
 * linked in a second list, which the destructor walks, so it must be kept there before it is put
 * to use.
 */
#include "base/MemoryReserve.h"

#include "base/Log.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace ostrel_base {

namespace {
// A depth rather than a flag: an inner scope that ends must leave the outer one in force.
thread_local int realTimeDepth = 0;
}

MemoryReserve::RealTimeScope::RealTimeScope() { ++realTimeDepth; }
MemoryReserve::RealTimeScope::~RealTimeScope() { --realTimeDepth; }
bool MemoryReserve::inRealTime() { return realTimeDepth > 0; }

MemoryReserve::MemoryReserve(size_t bytes) : arenaBytes(bytes)
{
    Arena* first = makeArena(arenaBytes);
    if (first) {
        keep(first);
        // If the heap refused, `current` stays null and the first `take` looks for an arena
        // itself.
        current.store(first, std::memory_order_release);
    }
}

MemoryReserve::~MemoryReserve()
{
    Arena* arena = arenas.exchange(nullptr);
    while (arena) {
        Arena* next = arena->next;
        freeArena(arena);
        arena = next;
    }
}

MemoryReserve::Arena* MemoryReserve::makeArena(size_t bytes)
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    // Whole pages, because locking works by page: with 4096-byte pages, 5000 bytes become 8192.
    const size_t rounded = (bytes + page - 1) / page * page;
    void* memory = nullptr;
    if (posix_memalign(&memory, page, rounded) != 0) {
        outPrintf("MEM ERR, MemoryReserve, no memory for an arena of %lu bytes\n", static_cast<unsigned long>(rounded));
        return nullptr;
    }
    auto* arena = new (std::nothrow) Arena;
    if (!arena) {
        ::free(memory);
        outPrintf("MEM ERR, MemoryReserve, no memory for an arena record\n");
        return nullptr;
    }
    // Cleared once here, since carved memory never returns to an arena; the writes also touch each
    // page before the owner uses it.
    memset(memory, 0, rounded);
    arena->base = static_cast<char*>(memory);
    arena->size = rounded;
    // A refused lock is reported but not fatal: the arena serves unlocked, and `freeArena` then
    // skips the munlock.
    arena->locked = mlock(memory, rounded) == 0;
    if (!arena->locked)
        outPrintf("MEM ERR MemoryReserve, MLOCK FAILED, buff: %p ERR: %d\n", memory, errno);
    return arena;
}

void MemoryReserve::freeArena(Arena* arena)
{
    if (arena->locked)
        munlock(arena->base, arena->size);
    ::free(arena->base);
    delete arena;
}

void MemoryReserve::keep(Arena* arena)
{
    Arena* head = arenas.load(std::memory_order_relaxed);
    do {
        // A failed exchange reloads `head`, so the link is written again on each try.
        arena->next = head;
    } while (!arenas.compare_exchange_weak(head, arena, std::memory_order_acq_rel, std::memory_order_relaxed));
}

void MemoryReserve::pushSpare(Arena* arena)
{
    Arena* head = spare.load(std::memory_order_relaxed);
    do {
        arena->nextSpare.store(head, std::memory_order_relaxed);
    } while (!spare.compare_exchange_weak(head, arena, std::memory_order_acq_rel, std::memory_order_relaxed));
}

MemoryReserve::Arena* MemoryReserve::popSpare()
{
    Arena* head = spare.load(std::memory_order_acquire);
    // The link can be read from `head` even if the exchange then fails, because arena records live
    // until the destructor.
    while (head && !spare.compare_exchange_weak(head, head->nextSpare.load(std::memory_order_relaxed),
                                                std::memory_order_acq_rel, std::memory_order_acquire)) {
    }
    return head;
}

void* MemoryReserve::take(size_t least, size_t wanted, size_t* got)
{
    for (;;) {
        Arena* arena = current.load(std::memory_order_acquire);
        if (arena) {
            const size_t used = arena->used.load(std::memory_order_relaxed);
            const size_t left = arena->size - used;
            if (left >= least) {
                // The last take of an arena may get less than `wanted`: with 4096 bytes, 4000
                // used, `least` 48 and `wanted` 160, it gets the remaining 96.
                const size_t size = wanted <= left ? wanted : left / 16 * 16;
                // One thread writes `used`, so a load and a store suffice; the release pairs with
                // the acquire in `bytesLeft`.
                arena->used.store(used + size, std::memory_order_release);
                // Only a render cycle's takes are the reserve's business to report: a set-up
                // thread takes here only the pools it makes.
                (inRealTime() ? takes : setUpTakes).fetch_add(1, std::memory_order_relaxed);
                bytesTaken.fetch_add(size, std::memory_order_relaxed);
                *got = size;
                return arena->base + used;
            }
        }
        Arena* next = popSpare();
        if (!next && !inRealTime()) {
            // Not a render cycle: the memory a set-up needs is made here rather than refused.
            next = makeArena(wanted > arenaBytes ? wanted : arenaBytes);
            if (next) {
                keep(next);
                growths.fetch_add(1, std::memory_order_relaxed);
            }
        }
        if (!next) {
            failures.fetch_add(1, std::memory_order_relaxed);
            *got = 0;
            // `current` is left as it was, so a later, smaller take may still fit in its
            // remainder.
            return nullptr;
        }
        // The old arena's remainder is given up, and the loop tests the new one against `least` as
        // well.
        current.store(next, std::memory_order_release);
    }
}

size_t MemoryReserve::spareBytes() const
{
    size_t bytes = 0;
    // Whole sizes count, because nothing is carved from an arena before it leaves this stack.
    for (Arena* arena = spare.load(std::memory_order_acquire); arena;
         arena = arena->nextSpare.load(std::memory_order_relaxed))
        bytes += arena->size;
    return bytes;
}

// Back to the reserve's full size after every take, so that the next emergency finds as much
// as the first did. An arena is made at a quarter of the full size at least (the largest pooled
// block still fits one), so that a small take does not cost a whole arena each time.
void MemoryReserve::replenish()
{
    size_t have = bytesLeft();
    while (have < arenaBytes) {
        const size_t missing = arenaBytes - have;
        // With a full size of 1024 KiB, 1000 left gives a 256 KiB arena, and 300 left gives one of
        // 724.
        Arena* fresh = makeArena(missing > arenaBytes / 4 ? missing : arenaBytes / 4);
        if (!fresh)
            return;
        keep(fresh);
        pushSpare(fresh);
        have += fresh->size;
    }
}

bool MemoryReserve::ensureSpare(size_t bytes)
{
    // This is a sum over arenas, so reaching `bytes` does not promise one block of that length.
    size_t have = bytesLeft();
    while (have < bytes) {
        const size_t missing = bytes - have;
        Arena* fresh = makeArena(missing > arenaBytes ? missing : arenaBytes);
        if (!fresh)
            return false;
        keep(fresh);
        pushSpare(fresh);
        have += fresh->size;
    }
    return true;
}

size_t MemoryReserve::bytesLeft() const
{
    size_t left = 0;
    if (Arena* arena = current.load(std::memory_order_acquire))
        left += arena->size - arena->used.load(std::memory_order_acquire);
    return left + spareBytes();
}

} // namespace ostrel_base
