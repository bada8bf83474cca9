#include "base/MemoryPool2.h"

#include "base/Domain.h"
#include "base/Log.h"
#include "base/MemoryReserve.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace ostrel_base {

namespace {
constexpr size_t kRecordBytes = (sizeof(ChunkRecord) + 15) / 16 * 16;

// A chunk's blocks come first, its record after them.
ChunkRecord* recordAt(char* base, size_t blockBytes)
{
    return new (base + blockBytes) ChunkRecord;
}
} // namespace

void MemoryPool::print() { outPrintf("  MemoryPool: %p numBlocks: %lu\n", static_cast<void*>(this), 0ul); }

uint32_t MemoryPool2::chunkCountForSize(uint32_t size)
{
    if (size <= 512)
        return 128;
    if (size <= 4096)
        return 16;
    return 2;
}

MemoryPool2::MemoryPool2(uint32_t blockSize_, uint32_t blocksPerChunk_, bool locked_, MemoryReserve* reserve_)
{
    blockSize = blockSize_;
    blocksPerChunk = blocksPerChunk_;
    locked = locked_;
    reserve = reserve_;
}

// A pool ends only with its manager, when the domain is gone and nothing lives in its blocks
// any more: its own chunks go back to the heap (reserve memory goes with the reserve).
MemoryPool2::~MemoryPool2()
{
    ChunkRecord* chunk = allChunks.exchange(nullptr);
    while (chunk) {
        ChunkRecord* next = chunk->nextAll;
        char* base = chunk->base;
        const size_t bytes = chunk->bytes;
        const bool fromReserve = chunk->fromReserve;
        const bool wasLocked = chunk->locked;
        chunk->~ChunkRecord();
        if (!fromReserve) {
            if (wasLocked)
                munlock(base, bytes);
            ::free(base);
        }
        chunk = next;
    }
}

// --- owner's thread ---

void* MemoryPool2::allocSlow()
{
    for (;;) {
        if (FreeLink* link = freeHead) {
            // The fast path turned this block down: either its first word was written after
            // it was freed, or the link to the next block is damaged.
            if (link->guard != 0) {
                // The owner may be the render thread: the line goes through its domain's log
                // ring when it has one, like every other line of that thread.
                logInCurrentDomain(kLogError, "MEM ERR, MP2, block already allocated! %p\n", static_cast<void*>(link));
                ++errorCount;
                ++droppedBlocks;
                // Its link may have been overwritten too: follow it only if it still looks
                // like a block address.
                if (plausible(link->next))
                    freeHead = link->next;
                else
                    dropFreeList(link);
                continue;
            }
            if (!plausible(link->next)) {
                // The block itself is sound; the ones after it cannot be reached safely.
                dropFreeList(link);
                ++numAllocs;
                clearBlock(link);
                return link;
            }
            return alloc();
        }
        if (freshNext < freshEnd) {
            void* block = freshNext;
            freshNext += blockSize;
            ++numAllocs;
            return block; // a new chunk is zero already
        }
        if (!refill()) {
            logInCurrentDomain(kLogPanic, "MEM ERR, MP2 PANIC, cannot alloc memory!\n");
            ++errorCount;
            return nullptr;
        }
    }
}

// A damaged link: the blocks after it cannot be trusted, so they are given up (counted).
void MemoryPool2::dropFreeList(FreeLink* bad)
{
    logInCurrentDomain(kLogError, "MEM ERR, MP2, free list damaged at %p, size: %lu\n", static_cast<void*>(bad),
                       static_cast<unsigned long>(blockSize));
    ++errorCount;
    freeHead = nullptr;
}

// Returned blocks first (oldest first), then a chunk made in advance, then (locked pools in a
// render cycle) the reserve or (anywhere else) a chunk made here.
bool MemoryPool2::refill()
{
    if (!used.load(std::memory_order_relaxed))
        used.store(true, std::memory_order_release); // from now on the top-up looks after it
    if (nearlyHead) {
        closeNearlyList();
        freeHead = nearlyHead;
        nearlyHead = nullptr;
        nearlyTail = &nearlyHead;
        return true;
    }
    if (takeNewChunk())
        return true;
    // The reserve is for a render cycle, which may not reach the heap. Any other thread (a
    // set-up that binds the engine: a session built in its memory before it is handed over)
    // makes the chunk here, so that what the render thread finds in the reserve is only what
    // it took itself.
    if (reserve && MemoryReserve::inRealTime())
        return takeFromReserve();
    allocateNewBlocks();
    return takeNewChunk() || (reserve && takeFromReserve());
}

bool MemoryPool2::takeNewChunk()
{
    // Only this thread pops, so a chunk cannot leave and come back under us.
    ChunkRecord* top = newChunks.load(std::memory_order_acquire);
    while (top && !newChunks.compare_exchange_weak(top, top->nextNew.load(std::memory_order_relaxed),
                                                   std::memory_order_acq_rel, std::memory_order_acquire)) {
    }
    if (!top)
        return false;
    newCount.fetch_sub(top->count, std::memory_order_acq_rel);
    newTaken.fetch_add(top->count, std::memory_order_relaxed);
    startChunk(top);
    return true;
}

bool MemoryPool2::takeFromReserve()
{
    const size_t least = blockSize + kRecordBytes;
    const size_t wanted = size_t(blocksPerChunk) * blockSize + kRecordBytes;
    size_t got = 0;
    char* memory = static_cast<char*>(reserve->take(least, wanted, &got));
    if (!memory)
        return false;
    const auto count = uint32_t((got - kRecordBytes) / blockSize);
    ChunkRecord* chunk = recordAt(memory, size_t(count) * blockSize);
    chunk->base = memory;
    chunk->bytes = got;
    chunk->count = count;
    chunk->fromReserve = true;
    chunk->nextAll = allChunks.load(std::memory_order_relaxed);
    while (!allChunks.compare_exchange_weak(chunk->nextAll, chunk, std::memory_order_acq_rel)) {
    }
    numChk.fetch_add(1, std::memory_order_relaxed);
    reserveBlocks.fetch_add(count, std::memory_order_relaxed);
    newTaken.fetch_add(count, std::memory_order_relaxed);
    startChunk(chunk);
    return true;
}

void MemoryPool2::startChunk(ChunkRecord* chunk)
{
    freshNext = chunk->base;
    freshEnd = chunk->base + size_t(chunk->count) * blockSize;
}

void MemoryPool2::freeRunOneByOne(FreeLink* head, uint32_t count)
{
    // The last block's link was never written (the run's tail is where the next would go).
    for (FreeLink* link = head; count != 0; --count) {
        FreeLink* next = count > 1 ? link->next : nullptr;
        free(link);
        link = next;
    }
}

void MemoryPool2::freeRefused(void* block)
{
    if (block)
        logInCurrentDomain(kLogError, "MEM ERR, MP2.free, out of MPNodes dom: %u size: %u block: %p!\n", domainId, blockSize, block);
    else
        logInCurrentDomain(kLogError, "MEM ERR, MP2.free, attempt to free NULL block!\n");
    ++errorCount;
}

// --- any thread ---

void MemoryPool2::allocateNewBlocks()
{
    const size_t blockBytes = size_t(blocksPerChunk) * blockSize;
    size_t bytes = blockBytes + kRecordBytes;
    void* memory = nullptr;
    bool lockedChunk = false;
    if (locked) {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        const size_t rounded = (bytes + page - 1) / page * page;
        if (posix_memalign(&memory, page, rounded) == 0) {
            bytes = rounded;
            memset(memory, 0, rounded);
            lockedChunk = mlock(memory, rounded) == 0;
            if (!lockedChunk)
                logInCurrentDomain(kLogError, "MEM ERR MemoryPool2.allocateNewBlocks, MLOCK FAILED, buff: %p ERR: %d\n", memory, errno);
        } else {
            memory = nullptr;
        }
    }
    if (!memory)
        memory = calloc(1, bytes);
    if (!memory) {
        logInCurrentDomain(kLogPanic, "MEM ERR, MP2, mem pool malloc failed!, blockSize: %lu\n", static_cast<unsigned long>(blockSize));
        return;
    }
    ChunkRecord* chunk = recordAt(static_cast<char*>(memory), blockBytes);
    chunk->base = static_cast<char*>(memory);
    chunk->bytes = bytes;
    chunk->count = blocksPerChunk;
    chunk->locked = lockedChunk;
    chunk->nextAll = allChunks.load(std::memory_order_relaxed);
    while (!allChunks.compare_exchange_weak(chunk->nextAll, chunk, std::memory_order_acq_rel)) {
    }
    numChk.fetch_add(1, std::memory_order_relaxed);
    offerChunk(chunk);
}

void MemoryPool2::offerChunk(ChunkRecord* chunk)
{
    newCount.fetch_add(chunk->count, std::memory_order_acq_rel);
    ChunkRecord* top = newChunks.load(std::memory_order_relaxed);
    do {
        chunk->nextNew.store(top, std::memory_order_relaxed);
    } while (!newChunks.compare_exchange_weak(top, chunk, std::memory_order_acq_rel, std::memory_order_relaxed));
}

void MemoryPool2::topUp()
{
    if (!inUse())
        return;
    const uint32_t taken = newTaken.exchange(0, std::memory_order_acq_rel);
    if (taken > highWater)
        highWater = taken;
    // One chunk ready; a pool drained faster than a chunk between two top-ups gets twice the
    // largest demand seen ready, so that a demand that grows (a session coming to life, a
    // burst at every stop that takes a little more each time) is met from chunks made here,
    // not from the owner's reserve.
    const uint32_t ahead = highWater > UINT32_MAX / 2 ? UINT32_MAX : highWater * 2;
    const bool followDemand = stocksAheadOfDemand.load(std::memory_order_relaxed) && highWater > blocksPerChunk;
    const uint32_t target = followDemand ? ahead : blocksPerChunk;
    const uint32_t perStep = 64; // chunks at most per call, so one step stays short
    for (uint32_t made = 0; made < perStep && newCount.load(std::memory_order_acquire) < target; ++made) {
        const uint32_t before = numChk.load(std::memory_order_relaxed);
        allocateNewBlocks();
        if (numChk.load(std::memory_order_relaxed) == before)
            break; // out of memory: try again next time
    }
}

// --- diagnostics (owner's thread, or while the owner is idle) ---

uint32_t MemoryPool2::freeBlocksLength() const
{
    uint32_t n = uint32_t((freshEnd - freshNext) / (blockSize ? blockSize : 1));
    for (const FreeLink* link = freeHead; link && (reinterpret_cast<uintptr_t>(link) & 15u) == 0; link = link->next)
        ++n;
    return n;
}

uint32_t MemoryPool2::nearlyFreeLength()
{
    closeNearlyList();
    uint32_t n = 0;
    for (const FreeLink* link = nearlyHead; link; link = link->next)
        ++n;
    return n;
}

uint32_t MemoryPool2::blocksListed() { return freeBlocksLength() + nearlyFreeLength() + newBlocksLength(); }

uint32_t MemoryPool2::freeCount() { return blocksListed(); }

uint64_t MemoryPool2::totalBytes()
{
    uint64_t bytes = 0;
    for (ChunkRecord* chunk = allChunks.load(std::memory_order_acquire); chunk; chunk = chunk->nextAll)
        bytes += uint64_t(chunk->count) * blockSize;
    return bytes;
}

namespace {
uint32_t totalBlocks(const std::atomic<ChunkRecord*>& chunks)
{
    uint32_t n = 0;
    for (ChunkRecord* chunk = chunks.load(std::memory_order_acquire); chunk; chunk = chunk->nextAll)
        n += chunk->count;
    return n;
}
} // namespace

// C1: the blocks out by the counters are the blocks missing from the lists. C2: every block
// of every chunk is out, listed or dropped as damaged.
void MemoryPool2::report()
{
    const uint32_t total = totalBlocks(allChunks);
    const uint32_t listed = blocksListed();
    const uint32_t out = total - listed - droppedBlocks;
    outPrintf("%12p %8lu %8d %8d %8d %8d %8d %8d %8lu %8lu %8d %8lu   %lu    %lu\n", static_cast<void*>(this),
              static_cast<unsigned long>(blockSize), int(getNumAllocs()), int(getNumFree()), int(out),
              int(freeBlocksLength()), int(nearlyFreeLength()), int(newBlocksLength()),
              static_cast<unsigned long>(getNumChunks()), static_cast<unsigned long>(blocksPerChunk), int(total),
              static_cast<unsigned long>(errorCount), static_cast<unsigned long>(blocksOut() == out),
              static_cast<unsigned long>(listed + droppedBlocks <= total));
}

uint32_t MemoryPool2::check()
{
    uint32_t failed = 0;
    const uint32_t total = totalBlocks(allChunks);
    const uint32_t listed = blocksListed();
    if (listed + droppedBlocks > total) {
        outPrintf("MP2.check, ERR listed blocks (%u) > chunk blocks (%u), size: %u\n", listed + droppedBlocks, total,
                  blockSize);
        ++failed;
    } else if (blocksOut() != total - listed - droppedBlocks) {
        outPrintf("MP2.check, ERR allocs - frees (%u) != blocks out (%u), size: %u\n", blocksOut(),
                  total - listed - droppedBlocks, blockSize);
        ++failed;
    }
    if (errorCount != 0)
        outPrintf("MP2.check, ERR error count: %u, size: %u\n", errorCount, blockSize);
    return failed + errorCount;
}

void MemoryPool2::printList(const char* title, const FreeLink* link) const
{
    outPrintf("%s\n", title);
    for (; link; link = link->next)
        outPrintf("  MPNode: %p mem: %p\n", static_cast<const void*>(link), static_cast<const void*>(link));
}

void MemoryPool2::print()
{
    closeNearlyList();
    printList("MP2: _freeBlocks: ", freeHead);
    printList("MP2: _nearlyFreeBlocks: ", nearlyHead);
    outPrintf("MP2: _allocatedChunks: \n");
    for (ChunkRecord* chunk = allChunks.load(std::memory_order_acquire); chunk; chunk = chunk->nextAll)
        outPrintf("  MPNode: %p mem: %p\n", static_cast<void*>(chunk), static_cast<void*>(chunk->base));
}

} // namespace ostrel_base
