#pragma once
// Locked, zeroed memory that a locked manager keeps for its pools: a pool that runs dry in
// the owner's (engine's) render cycle carves its blocks from here instead of reaching the heap
// or a system call. What a render cycle takes is counted, so the topping-up thread can report
// it and make the pool's own chunks larger next time. Outside a render cycle a dry pool makes
// its chunk itself; such a thread takes here only the records of pools it makes (counted
// apart, never reported).
//
// Memory may grow only where no render cycle runs: a thread inside a `RealTimeScope` (the
// engine's render cycle) takes what the arenas hold and is refused when they are empty; any
// other thread that binds the engine to set something up (a session built before audio starts)
// gets a fresh arena made on the spot instead of a refusal.
//
// Threads: `take` on the owning domain's thread only (no lock; no allocation inside a
// RealTimeScope); `replenish` and `ensureSpare` on the topping-up thread (the dispatcher's
// service step and hand-over), which puts fresh arenas on the spare stack. Carved memory stays
// with its pool for good.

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

    // Marks the calling thread as a real-time one while it lives (nests): no arena is made
    // on it, an empty reserve refuses.
    class RealTimeScope {
    public:
        RealTimeScope();
        ~RealTimeScope();
        RealTimeScope(const RealTimeScope&) = delete;
        RealTimeScope& operator=(const RealTimeScope&) = delete;
    };
    static bool inRealTime();

    // At most `wanted` bytes, at least `least`, 16-byte aligned and zeroed; null when no
    // arena has `least` left and the thread may not grow the reserve (or the heap is out).
    // `*got` receives the size given.
    void* take(size_t least, size_t wanted, size_t* got);
    // Fresh arenas on the spare stack until the reserve holds its full size (`getArenaBytes`)
    // again.
    void replenish();
    // At least `bytes` free in the current arena and the spare ones together (topping-up
    // thread, before something large reaches the owner). False when the heap refused.
    bool ensureSpare(size_t bytes);

    // Takes inside a render cycle (RealTimeScope), and on other threads.
    uint64_t getTakes() const { return takes.load(std::memory_order_relaxed); }
    uint64_t getSetUpTakes() const { return setUpTakes.load(std::memory_order_relaxed); }
    uint64_t getBytesTaken() const { return bytesTaken.load(std::memory_order_relaxed); }
    uint64_t getFailures() const { return failures.load(std::memory_order_relaxed); }
    // Arenas made on the owner's thread outside a render cycle.
    uint64_t getGrowths() const { return growths.load(std::memory_order_relaxed); }
    size_t bytesLeft() const;
    size_t getArenaBytes() const { return arenaBytes; }

private:
    struct Arena {
        Arena* next = nullptr;                 // every arena, for the destructor
        std::atomic<Arena*> nextSpare{nullptr}; // the spare stack
        char* base = nullptr;
        size_t size = 0;
        bool locked = false;
        std::atomic<size_t> used{0};
    };
    static Arena* makeArena(size_t bytes);
    static void freeArena(Arena* arena);
    void keep(Arena* arena);
    void pushSpare(Arena* arena);
    Arena* popSpare();
    size_t spareBytes() const;

    size_t arenaBytes = 0;
    std::atomic<Arena*> arenas{nullptr}; // pushed by the owner and the topping-up thread
    std::atomic<Arena*> current{nullptr};
    // Pushed by the topping-up thread only, popped by the owner only: no arena ever comes back
    // to the stack, so a pop cannot meet an arena that left and returned.
    std::atomic<Arena*> spare{nullptr};
    std::atomic<uint64_t> takes{0};
    std::atomic<uint64_t> setUpTakes{0};
    std::atomic<uint64_t> bytesTaken{0};
    std::atomic<uint64_t> failures{0};
    std::atomic<uint64_t> growths{0};
};

} // namespace ostrel_base
