#include "base/MemoryReserve.h"

#include "base/Log.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace ostrel_base {

MemoryReserve::MemoryReserve(size_t bytes) : arenaBytes(bytes)
{
    Arena* first = makeArena(arenaBytes);
    if (first) {
        arenas = first;
        current.store(first, std::memory_order_release);
    }
}

MemoryReserve::~MemoryReserve()
{
    while (arenas) {
        Arena* next = arenas->next;
        freeArena(arenas);
        arenas = next;
    }
}

MemoryReserve::Arena* MemoryReserve::makeArena(size_t bytes)
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t rounded = (bytes + page - 1) / page * page;
    void* memory = nullptr;
    if (posix_memalign(&memory, page, rounded) != 0) {
        outPrintf("MEM ERR, MemoryReserve, no memory for an arena of %lu bytes\n", static_cast<unsigned long>(rounded));
        return nullptr;
    }
    memset(memory, 0, rounded);
    auto* arena = new Arena;
    arena->base = static_cast<char*>(memory);
    arena->size = rounded;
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

void* MemoryReserve::take(size_t least, size_t wanted, size_t* got)
{
    for (;;) {
        Arena* arena = current.load(std::memory_order_acquire);
        if (arena) {
            const size_t used = arena->used.load(std::memory_order_relaxed);
            const size_t left = arena->size - used;
            if (left >= least) {
                const size_t size = wanted <= left ? wanted : left / 16 * 16;
                arena->used.store(used + size, std::memory_order_release);
                takes.fetch_add(1, std::memory_order_relaxed);
                bytesTaken.fetch_add(size, std::memory_order_relaxed);
                *got = size;
                return arena->base + used;
            }
        }
        Arena* next = spare.exchange(nullptr, std::memory_order_acq_rel);
        if (!next) {
            failures.fetch_add(1, std::memory_order_relaxed);
            *got = 0;
            return nullptr;
        }
        current.store(next, std::memory_order_release);
    }
}

void MemoryReserve::replenish()
{
    if (spare.load(std::memory_order_acquire))
        return;
    Arena* arena = current.load(std::memory_order_acquire);
    if (arena && arena->used.load(std::memory_order_acquire) < arena->size / 2)
        return;
    Arena* fresh = makeArena(arenaBytes);
    if (!fresh)
        return;
    fresh->next = arenas;
    arenas = fresh;
    spare.store(fresh, std::memory_order_release);
}

size_t MemoryReserve::bytesLeft() const
{
    size_t left = 0;
    if (Arena* arena = current.load(std::memory_order_acquire))
        left += arena->size - arena->used.load(std::memory_order_acquire);
    if (Arena* arena = spare.load(std::memory_order_acquire))
        left += arena->size;
    return left;
}

} // namespace ostrel_base
