#pragma once
// A domain's allocator: one pool per 16-byte size class up to `maxBlockSize`.
//
// Threads: alloc, free, freeFromDomain and drainMemoryQueues run on the owning domain's
// thread and take no lock. topUpPools may run on another thread (the dispatcher tops up the
// engine's pools) while the owner allocates. Blocks freed by another domain come home on an
// AtomicMemQueue and are freed by the owner at its next drain.
//
// A locked manager (the engine's) never reaches the heap or a system call in its render
// cycle for a pooled size: the pools of the common sizes (up to kEarlyPoolLimit) are made
// with the manager, and a pool that is dry or made later there takes its memory (and the pool
// itself) from the manager's locked `MemoryReserve`, which the topping-up thread refills and
// reports on. A set-up that binds the engine outside a render cycle makes dry pools' chunks
// itself, and the topping-up thread sizes the pools before it hands the engine something
// (`prepareFor`), so that taking it over finds every pool it has used stocked.

#include "base/AtomicMemQueue.h"
#include "base/MemoryPool2.h"
#include "base/Object.h"

#include <atomic>
#include <bitset>

namespace ostrel_base {

class ArrayList;
class MemoryReserve;

class MemoryManager : public Object {
public:
    static constexpr uint32_t kTypeCode = fourCC("mmgr");
    static constexpr const char* kClassName = "MemoryManager";
    static constexpr uint32_t kMaxDomains = 100;
    // Pools of a locked manager made with it: every size class up to this many bytes.
    static constexpr uint32_t kEarlyPoolLimit = 4096;

    // Managers live on the general heap and are their own home manager.
    static MemoryManager* create(uint32_t maxBlockSize, bool locked);
    MemoryManager(uint32_t maxBlockSize, bool locked);
    ~MemoryManager() override;

    uint32_t getTypeCode() const override { return kTypeCode; }
    void setDomain(Object* domain) override;
    void initAutoreleased() override;
    void deInit() override;
    void destroy() override;

    // The fast paths are inline; anything unusual goes to the out-of-line cold paths.
    void* alloc(uint32_t size) { return allocPooled<true>(size); }
    // alloc without clearing a block the pool hands out (see MemoryPool2::allocUncleared).
    void* allocUncleared(uint32_t size) { return allocPooled<false>(size); }

    void free(uint32_t size, void* block)
    {
        if (size - 1u < maxBlockSize && block) {
            if (MemoryPool2* pool = keyTable[sizeKey(size)]) {
                pool->free(block);
                return;
            }
        }
        freeCold(size, block);
    }

    void freeFromDomain(uint32_t size, void* block, uint32_t homeDomainId)
    {
        if (reinterpret_cast<uintptr_t>(block) > 999 && size != 0) {
            if (homeDomainId == getDomainId()) {
                free(size, block);
                return;
            }
            if (homeDomainId < kMaxDomains && sendHome[homeDomainId]) {
                sendHome[homeDomainId]->push(block, size);
                return;
            }
        }
        freeFromDomainCold(size, block, homeDomainId);
    }
    MemoryPool2* poolForSize(uint32_t size);
    // The pool `free` gives a block of `size` bytes to, or null when free takes another path
    // (no pool of that size yet, or a size past the pools). Makes nothing.
    MemoryPool2* pooledAt(uint32_t size) const
    {
        return size - 1u < maxBlockSize ? keyTable[sizeKey(size)] : nullptr;
    }

    Domain* getDomain() const { return domain; }
    uint32_t getDomainId() const { return domainId; }
    uint32_t getMaxBlockSize() const { return maxBlockSize; }
    bool isLocked() const { return locked; }

    void addMemoryQueueToRead(AtomicMemQueue* queue, uint32_t domainId, uint32_t retain);
    void addMemoryQueueForDomain(AtomicMemQueue* queue, uint32_t domainId, uint32_t retain);
    void removeMemoryQueueToRead(uint32_t domainId, uint32_t release);
    void removeMemoryQueueForDomain(uint32_t domainId, uint32_t release);
    AtomicMemQueue* memoryQueueToRead(uint32_t domainId) const;
    AtomicMemQueue* memoryQueueForDomain(uint32_t domainId) const;

    void drainMemoryQueues();
    // Any thread; on a locked manager also refills the reserve and reports what was taken
    // from it since the last call.
    void topUpPools();
    MemoryReserve* getReserve() const { return reserve; }
    // On (the default), the top-up keeps each pool stocked with twice the largest demand it saw
    // between two top-ups, so that an owner that may not reach the heap (the engine's render
    // cycle) finds its blocks made. Off, the top-up keeps one chunk ready per pool: for an owner
    // whose thread makes a dry pool's chunk itself (the dispatcher, the interface), a burst such
    // as reading the plug-in catalogue at start-up would otherwise leave tens of megabytes of
    // zeroed chunks stocked that nothing takes again. Set on the creating thread before the
    // manager is shared; applies to the pools made so far and to every later one.
    void setStocksAheadOfDemand(bool on);
    bool getStocksAheadOfDemand() const { return stocksAheadOfDemand; }
    // The topping-up thread, before handing the owner something that will need `bytes` of
    // its memory: every pool in use gets its chunks now (what a set-up just drained is
    // stocked again before the render cycle takes the thing over), and a locked manager's
    // reserve is made to hold at least `bytes`. False when the heap refused (nothing should
    // be handed over then).
    bool prepareFor(size_t bytes);
    // Bytes of pooled blocks handed out and not returned (owner's thread).
    uint64_t bytesOut() const;

    // --- who may hold this manager's blocks ---
    // A domain connected to the manager's domain may hold blocks of this manager until it
    // ends. Ending a manager while such a domain lives leaves that domain with blocks of a
    // manager that is gone: debug builds refuse it (the process stops with a message naming
    // the domain), so a wrong shut-down order shows at once.
    void addBlockHolder(uint32_t domainId);
    void removeBlockHolder(uint32_t domainId);
    // A live holder's domain id, or -1 when no domain that may hold blocks still lives.
    int32_t liveBlockHolder() const;
    // Whether destroy refuses to go while a holder lives: on in debug builds, off otherwise.
    static void setRefuseEndWhileHeld(bool refuse);
    // Domains report their lives here (any thread): a holder counts only while the domain
    // that connected lives, not a later domain given the same id.
    static void domainStarted(uint32_t domainId);
    static void domainEnded(uint32_t domainId);

    void report();
    static void printReportHeader();
    // Pooled allocs and frees since the last report (owner's thread), summed from the pools'
    // own counters so that the fast paths count only once.
    uint32_t getRecentAllocs() const;
    uint32_t getRecentFrees() const;
    MemoryPool2* getLastPool() const { return lastPool; }
    // Allocations answered with null since the manager was made (owner's thread): a set-up
    // compares it before and after to learn whether anything it asked for was refused.
    uint32_t getFailedAllocs() const { return failedAllocs; }

    static uint32_t sizeKey(uint32_t size) { return (size + 15u) / 16u; }

private:
    template <bool kClear>
    void* allocPooled(uint32_t size)
    {
        if (size - 1u < maxBlockSize) { // 1 .. maxBlockSize
            if (MemoryPool2* pool = keyTable[sizeKey(size)]) {
                lastPool = pool;
                void* block = kClear ? pool->alloc() : pool->allocUncleared();
                if (__builtin_expect(block == nullptr, 0))
                    ++failedAllocs;
                return block;
            }
        }
        return allocCold(size);
    }
    void* allocCold(uint32_t size);
    void freeCold(uint32_t size, void* block);
    void freeFromDomainCold(uint32_t size, void* block, uint32_t homeDomainId);
    MemoryPool2* makePool(uint32_t key, uint32_t requestedSize);
    void makeEarlyPools();
    void linkPool(MemoryPool2* pool);
    void destroyPools();
    void reportReserve();
    uint32_t sumOverPools(uint32_t (MemoryPool2::*count)() const) const;

    using RetainedSlots = std::bitset<kMaxDomains>;
    void setQueue(ArrayList* list, RetainedSlots& retained, AtomicMemQueue* queue, uint32_t domainId,
                  uint32_t retain);
    void removeQueue(ArrayList* list, RetainedSlots& retained, const char* name, uint32_t domainId,
                     uint32_t release);
    static void destroyQueueList(ArrayList*& list, RetainedSlots& retained);
    void syncQueueMirrors();

    uint32_t maxBlockSize = 0;
    bool locked = false;
    bool stocksAheadOfDemand = true;
    uint32_t keyTableSize = 0;
    uint32_t reportedAllocs = 0; // the pools' totals at the last report
    uint32_t reportedFrees = 0;
    uint32_t failedAllocs = 0;
    // Grows only at its head, published with release order: another thread may walk it
    // (topUpPools) while the owner adds a pool.
    std::atomic<MemoryPool2*> poolList{nullptr};
    MemoryPool2** keyTable = nullptr;
    MemoryPool2* lastPool = nullptr;
    ArrayList* queuesForDomain = nullptr;
    ArrayList* queuesToRead = nullptr;
    // Which slots hold a reference (the side that made a queue pair retains it, the peer
    // stores it bare).
    RetainedSlots retainedForDomain;
    RetainedSlots retainedToRead;
    // The two lists again as plain arrays, for the free path (by domain) and the drain (the
    // queues to read packed at the front, in domain order).
    AtomicMemQueue* sendHome[kMaxDomains] = {};
    AtomicMemQueue* readFrom[kMaxDomains] = {};
    uint32_t readFromCount = 0; // queues at the front of readFrom
    Domain* domain = nullptr;
    uint32_t domainId = 0; // of `domain`, kept here for the free path
    MemoryReserve* reserve = nullptr; // locked managers only
    MemoryPool2* earlyPools = nullptr; // locked managers: the pools made with the manager
    size_t earlyPoolBytes = 0;
    // Per domain id: the life number of the connected domain (see domainStarted), 0 for none.
    std::atomic<uint32_t> holderLife[kMaxDomains] = {};
    uint64_t reportedReserveTakes = 0;
    uint64_t reportedReserveFailures = 0;
};

} // namespace ostrel_base
