#pragma once
// Block pool of one size class.
//
// Threads: alloc and free run on the owning domain's thread only and take no lock. New chunks
// may come from any thread (`allocateNewBlocks`, `topUp`: the dispatcher tops up the engine's
// pools) and reach the owner through a lock-free stack of chunk records, which only the owner
// pops. On the engine's (locked) pools the owning thread never reaches the heap or a system
// call: a dry pool carves blocks from the manager's `MemoryReserve` instead.
//
// A free block keeps its own list link, so no bookkeeping record exists per block: its first
// word stays 0 (a block written after it was freed is caught at its next allocation by that
// word) and its second word links it to the next free block. Blocks are zeroed when they are
// handed out: a block's cost is one clear per use, wherever it was freed.

#include <atomic>
#include <cstdint>
#include <cstring>

namespace ostrel_base {

class MemoryReserve;

class MemoryPool {
public:
    virtual ~MemoryPool() = default;
    virtual void* alloc() = 0;
    virtual void free(void* block) = 0;
    virtual uint32_t freeCount() { return 0; }
    virtual uint32_t getBlockSize() { return blockSize; }
    virtual void report() {}
    virtual void print();
    virtual uint32_t check() { return 0; }
    virtual void topUp() {}
    virtual uint64_t totalBytes() { return 0; }

    MemoryPool* next = nullptr;
    uint32_t blockSize = 0;
    uint32_t blocksPerChunk = 0;
    uint32_t domainId = 0;
};

// The head of a free block.
struct FreeLink {
    uint64_t guard;  // 0 while the block is free
    FreeLink* next;
};

// One chunk of blocks, recorded at the chunk's end so that no allocation is needed for it.
struct ChunkRecord {
    ChunkRecord* nextAll = nullptr;              // the pool's list of every chunk
    std::atomic<ChunkRecord*> nextNew{nullptr};  // the stack of chunks not yet in use
    char* base = nullptr;
    size_t bytes = 0;       // what was allocated, record included
    uint32_t count = 0;     // blocks in the chunk
    bool fromReserve = false;
    bool locked = false;
};

class MemoryPool2 final : public MemoryPool {
public:
    // `reserve` set: the pool belongs to a locked manager and never allocates on its owner's
    // thread.
    MemoryPool2(uint32_t blockSize, uint32_t blocksPerChunk, bool locked, MemoryReserve* reserve = nullptr);
    ~MemoryPool2() override;

    void* alloc() override
    {
        FreeLink* link = freeHead;
        if (link && link->guard == 0 && plausible(link->next)) {
            freeHead = link->next;
            ++numAllocs;
            clearBlock(link);
            return link;
        }
        return allocSlow();
    }
    // alloc without the clear, for a caller that writes every byte it reads (an object whose
    // constructor sets every field): only the first two words of a block from the free list
    // are cleared, the list's own.
    void* allocUncleared()
    {
        FreeLink* link = freeHead;
        if (link && link->guard == 0 && plausible(link->next)) {
            freeHead = link->next;
            ++numAllocs;
            link->next = nullptr;
            return link;
        }
        return allocSlow();
    }

    void free(void* block) override
    {
        if (!block || numAllocs == numFree) {
            freeRefused(block);
            return;
        }
        // Appended at the tail: blocks come back in the order they were freed. The last
        // link is written when the list is taken.
        auto* link = static_cast<FreeLink*>(block);
        link->guard = 0;
        *nearlyTail = link;
        nearlyTail = &link->next;
        ++numFree;
    }

    // A run of blocks a FreeRun linked, oldest first: the pool takes them as that many calls of
    // free one after the other would (same list, same order, same counts), with one check and
    // one tail update. A run the counts cannot take whole goes block by block through free.
    void freeLinkedRun(FreeLink* head, FreeLink** tail, uint32_t count)
    {
        if (count == 0)
            return;
        if (numFree + count > numAllocs) {
            freeRunOneByOne(head, count);
            return;
        }
        *nearlyTail = head;
        nearlyTail = tail;
        numFree += count;
    }

    uint32_t freeCount() override;
    void report() override;
    void print() override;
    uint32_t check() override;
    // Any thread. A pool in use keeps one chunk of new blocks ready; one that took more than a
    // chunk between two top-ups gets chunks until its new blocks cover twice the most it took.
    // A pool nobody has used yet is left alone.
    void topUp() override;
    uint64_t totalBytes() override;

    // Makes one chunk and offers it to the owner; safe from any thread.
    void allocateNewBlocks();

    // Blocks per chunk for a requested size: 128 up to 512 bytes, 16 up to 4096, 2 above.
    static uint32_t chunkCountForSize(uint32_t size);

    // Owner's thread.
    uint32_t getNumAllocs() const { return numAllocs; }
    uint32_t getNumFree() const { return numFree; }
    uint32_t getNumChunks() const { return numChk.load(std::memory_order_relaxed); }
    uint32_t getErrorCount() const { return errorCount; }
    // Blocks the owner took from the manager's reserve because the pool was dry.
    uint32_t getReserveBlocks() const { return reserveBlocks.load(std::memory_order_relaxed); }
    // The most blocks taken from new chunks between two top-ups (topping-up thread).
    uint32_t getHighWater() const { return highWater; }
    // Whether `topUp` stocks a pool drained faster than a chunk between two top-ups with twice
    // its largest demand (on, the default), or keeps only one chunk ready (set on the pools of a
    // manager whose owner may reach the heap: see MemoryManager::setStocksAheadOfDemand).
    void setStocksAheadOfDemand(bool on) { stocksAheadOfDemand.store(on, std::memory_order_relaxed); }
    bool getStocksAheadOfDemand() const { return stocksAheadOfDemand.load(std::memory_order_relaxed); }
    // Owner's thread (or while the owner is idle): the lengths of the lists.
    uint32_t freeBlocksLength() const;
    uint32_t nearlyFreeLength();
    uint32_t newBlocksLength() const { return newCount.load(std::memory_order_acquire); }
    uint32_t blocksOut() const { return getNumAllocs() - getNumFree(); }
    // A pool is in use once it has served its first block, or once someone asked for its size
    // class (`markInUse`); only pools in use are topped up.
    bool inUse() const { return used.load(std::memory_order_acquire); }
    void markInUse() { used.store(true, std::memory_order_release); }

private:
    void* allocSlow();
    bool refill();
    bool takeNewChunk();
    bool takeFromReserve();
    void startChunk(ChunkRecord* chunk);
    void offerChunk(ChunkRecord* chunk);
    void freeRefused(void* block);
    void freeRunOneByOne(FreeLink* head, uint32_t count);
    void dropFreeList(FreeLink* bad);
    // A block address: 16-byte aligned, in the user half of the address space.
    static bool plausible(const FreeLink* link)
    {
        constexpr uintptr_t kNotAnAddress = ~((uintptr_t(1) << 47) - 1) | 15u;
        return (reinterpret_cast<uintptr_t>(link) & kNotAnAddress) == 0;
    }
    void closeNearlyList() { *nearlyTail = nullptr; }
    uint32_t blocksListed();
    void printList(const char* title, const FreeLink* link) const;

    // Small blocks clear with a few overlapping 16-byte stores; larger ones are worth a call.
    void clearBlock(void* block) const
    {
        const uint32_t n = blockSize;
        if (n > 128) {
            memset(block, 0, n);
            return;
        }
        auto* p = static_cast<char*>(block);
        clear16(p);
        clear16(p + n - 16);
        if (n > 32) {
            clear16(p + 16);
            clear16(p + n - 32);
            if (n > 64) {
                clear16(p + 32);
                clear16(p + 48);
                clear16(p + n - 48);
                clear16(p + n - 64);
            }
        }
    }
    static void clear16(char* at)
    {
        const uint64_t zero[2] = {0, 0};
        memcpy(at, zero, 16);
    }

    // The owner's lists. Blocks of the chunk in use are handed out in address order from
    // `freshNext`; `freeHead` and the fresh range are never both non-empty.
    FreeLink* freeHead = nullptr;
    char* freshNext = nullptr;
    char* freshEnd = nullptr;
    FreeLink* nearlyHead = nullptr;       // returned blocks, oldest first
    FreeLink** nearlyTail = &nearlyHead;  // where the next returned block is linked
    uint32_t errorCount = 0;
    uint32_t droppedBlocks = 0;
    bool locked = false;
    MemoryReserve* reserve = nullptr;
    uint32_t numAllocs = 0;
    uint32_t numFree = 0;

    // Shared with the topping-up thread.
    std::atomic<ChunkRecord*> newChunks{nullptr}; // pushed by anyone, popped by the owner only
    std::atomic<uint32_t> newCount{0};            // blocks in `newChunks`
    std::atomic<ChunkRecord*> allChunks{nullptr};
    std::atomic<uint32_t> numChk{0};
    std::atomic<uint32_t> newTaken{0};            // blocks the owner took since the last top-up
    std::atomic<uint32_t> reserveBlocks{0};
    std::atomic<bool> used{false};
    std::atomic<bool> stocksAheadOfDemand{true};
    uint32_t highWater = 0;                       // topping-up thread only
};

// Blocks of one pool that end one after the other (a chain of events let go at a cycle's
// start), linked as free blocks while they are gathered and given to the pool at once by
// `finish`. Owner's thread only; nothing else may free into the pool between an `add` and the
// `finish` that follows it, or the order the blocks return in would change.
class FreeRun {
public:
    explicit FreeRun(MemoryPool2* pool) : pool(pool) {}
    FreeRun(const FreeRun&) = delete;
    FreeRun& operator=(const FreeRun&) = delete;
    ~FreeRun() { finish(); }

    bool active() const { return pool != nullptr; }
    void add(void* block)
    {
        auto* link = static_cast<FreeLink*>(block);
        link->guard = 0;
        *tail = link;
        tail = &link->next;
        ++count;
    }
    void finish()
    {
        if (count == 0)
            return;
        pool->freeLinkedRun(head, tail, count);
        head = nullptr;
        tail = &head;
        count = 0;
    }

private:
    MemoryPool2* pool;
    FreeLink* head = nullptr;
    FreeLink** tail = &head;
    uint32_t count = 0;
};

} // namespace ostrel_base
