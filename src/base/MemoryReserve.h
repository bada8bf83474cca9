#pragma once
// Locked, zeroed memory that a locked manager keeps for its pools: a pool that runs dry on
// the owner's (engine's) thread carves its blocks from here instead of reaching the heap or
// a system call. What is taken is counted, so the topping-up thread can report it and make
// the pool's own chunks larger next time.
//
// Threads: `take` on the owning domain's thread only (no lock, no allocation); `replenish`
// on the topping-up thread (the dispatcher's service step), which makes a fresh arena once
// the current one is half used. Carved memory stays with its pool for good.

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace ostrel_base {

class MemoryReserve {
public:
    explicit MemoryReserve(size_t arenaBytes);
    ~MemoryReserve();
    MemoryReserve(const MemoryReserve&) = delete;
    MemoryReserve& operator=(const MemoryReserve&) = delete;

    // At most `wanted` bytes, at least `least`, 16-byte aligned and zeroed; null when no
    // arena has `least` left. `*got` receives the size given.
    void* take(size_t least, size_t wanted, size_t* got);
    void replenish();

    uint64_t getTakes() const { return takes.load(std::memory_order_relaxed); }
    uint64_t getBytesTaken() const { return bytesTaken.load(std::memory_order_relaxed); }
    uint64_t getFailures() const { return failures.load(std::memory_order_relaxed); }
    size_t bytesLeft() const;
    size_t getArenaBytes() const { return arenaBytes; }

private:
    struct Arena {
        Arena* next = nullptr;
        char* base = nullptr;
        size_t size = 0;
        bool locked = false;
        std::atomic<size_t> used{0};
    };
    static Arena* makeArena(size_t bytes);
    static void freeArena(Arena* arena);

    size_t arenaBytes = 0;
    Arena* arenas = nullptr;          // every arena, for the destructor (topping-up thread)
    std::atomic<Arena*> current{nullptr};
    std::atomic<Arena*> spare{nullptr};
    std::atomic<uint64_t> takes{0};
    std::atomic<uint64_t> bytesTaken{0};
    std::atomic<uint64_t> failures{0};
};

} // namespace ostrel_base
