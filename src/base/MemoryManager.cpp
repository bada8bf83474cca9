/*
 * Serves blocks from one pool per 16-byte size class and takes them back, including blocks that
 * other domains send home over queues. The inline paths in the header index keyTable by size; the
 * cold functions here handle a size class met for the first time, sizes past the largest pool, and
 * bad arguments. Each pool sits both in keyTable, for lookup by size, and in poolList, which
 * another thread may walk while the owner adds to its head. Queues are held in two lists, with
 * plain-array copies that must be rebuilt after each change. Teardown runs in a fixed order:
 * queues, pools, reserve, then the array of early pools.
 */
#include "base/MemoryManager.h"

#include "base/ArrayList.h"
#include "base/AtomicMemQueue.h"
#include "base/Domain.h"
#include "base/Log.h"
#include "base/MemoryPool2.h"
#include "base/MemoryReserve.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <cerrno>
#include <sys/mman.h>
#include <sys/resource.h>

namespace ostrel_base {

MemoryManager* MemoryManager::create(uint32_t maxBlockSize, bool locked)
{
    // Plain calloc memory with placement new, so a manager must end through destroy(), which runs
    // the destructor and then ::free.
    void* mem = calloc(1, sizeof(MemoryManager));
    return mem ? new (mem) MemoryManager(maxBlockSize, locked) : nullptr;
}

MemoryManager::MemoryManager(uint32_t maxBlockSize_, bool locked_)
{
    // The table needs a multiple of 16. With 1000 left as it is, keyTable would have 1000 / 16 + 1
    // = 63 slots, while sizeKey(1000) is 63, one past the last index.
    maxBlockSize = roundUp16(maxBlockSize_);
    // Must be set before initAutoreleased(), which decides by it whether to build the reserve and
    // the early pools.
    locked = locked_;
    Object::setMemoryManager(this, this, uint32_t(sizeof(MemoryManager)));
    initAutoreleased();
}

// destroy() has already run deInit(), which leaves keyTable null, so the test keeps the teardown
// from running twice.
MemoryManager::~MemoryManager()
{
    if (keyTable)
        deInit();
}

void MemoryManager::initAutoreleased()
{
    Object::initAutoreleased();
    domain = nullptr;
    reportedAllocs = reportedFrees = 0;
    // One slot more than there are size classes, because sizeKey gives 1 for the smallest size and
    // slot 0 stands for no valid size. For 4096 the table has 257 slots and sizeKey(4096) is 256,
    // the last one.
    keyTableSize = maxBlockSize / 16 + 1;
    logAt(kLogPlain, "MemoryMgr.init, maxBlockSize: %u keyTableSize: %u\n", maxBlockSize, keyTableSize);
    keyTable = static_cast<MemoryPool2**>(calloc(keyTableSize, sizeof(MemoryPool2*)));
    poolList = nullptr;
    if (locked) {
        rlimit limit{};
        const int result = getrlimit(RLIMIT_MEMLOCK, &limit);
        // -1 in the log stands for no limit. The struct starts zeroed, so a failed call shows as 0
        // MB next to its result.
        const double mb = limit.rlim_cur == RLIM_INFINITY ? -1.0 : double(limit.rlim_cur) / 1048576.0;
        logAt(kLogPlain, "MemoryManager.init, get rlimit result: %d curr: %f MB\n", result, mb);
    }
    queuesToRead = ArrayList::create(nullptr, kMaxDomains);
    queuesForDomain = ArrayList::create(nullptr, kMaxDomains);
    if (locked) {
        // Room for the early pools and for a dry pool of the largest size to take a whole
        // chunk of two blocks, twice over.
        const size_t arena = std::max<size_t>(size_t(4) << 20, size_t(maxBlockSize) * 4 + 4096);
        // The 4 MiB floor holds up to a maxBlockSize of 1047552; for 65536 the other term is only
        // 266240. The reserve has to exist before makeEarlyPools(), which gives each pool a
        // pointer to it.
        reserve = new MemoryReserve(arena);
        makeEarlyPools();
    }
}

// One locked array of pools for the common sizes, made on the creating thread.
void MemoryManager::makeEarlyPools()
{
    // With a maxBlockSize of 65536 this is 4096 / 16 = 256 pools, for block sizes 16 to 4096 under
    // keys 1 to 256. A smaller maxBlockSize lowers the count, so the keys stay inside the table.
    const uint32_t count = std::min(maxBlockSize, kEarlyPoolLimit) / 16;
    earlyPoolBytes = size_t(count) * sizeof(MemoryPool2);
    void* memory = nullptr;
    if (posix_memalign(&memory, 64, earlyPoolBytes) != 0)
        return; // pools will come from the reserve
    earlyPools = static_cast<MemoryPool2*>(memory);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t key = i + 1;
        // Unlike makePool, this does not mark the pool as in use. Its first refill does that, so
        // the top-up spends no memory on size classes nobody has asked for.
        MemoryPool2* pool = new (&earlyPools[i]) MemoryPool2(key * 16, MemoryPool2::chunkCountForSize(key * 16),
                                                             locked, reserve);
        keyTable[key] = pool;
        linkPool(pool);
    }
    // A failed lock is only reported; the pools are used all the same.
    if (mlock(earlyPools, earlyPoolBytes) != 0)
        logAt(kLogError, "MEM ERR MemoryManager.init, MLOCK FAILED for the pools, ERR: %d\n", errno);
}

void MemoryManager::linkPool(MemoryPool2* pool)
{
    // A pool made before the domain is known gets its id later, from setDomain.
    pool->domainId = getDomainId();
    pool->next = poolList.load(std::memory_order_relaxed);
    // The release store comes after the pool's own fields are written, so a thread that loads the
    // head with acquire order sees a complete pool and a valid next. The relaxed load above is
    // enough because only the owner adds pools.
    poolList.store(pool, std::memory_order_release);
}

void MemoryManager::deInit()
{
    destroyQueueList(queuesForDomain, retainedForDomain);
    destroyQueueList(queuesToRead, retainedToRead);
    // Both lists are null by now, so every lookup answers null and this empties sendHome and
    // readFrom. Without it they would still point at queues that were just released.
    syncQueueMirrors();
    destroyPools();
    ::free(keyTable);
    keyTable = nullptr;
    keyTableSize = 0;
    lastPool = nullptr;
    domain = nullptr;
    domainId = 0;
    Object::deInit();
}

namespace {
// Per domain id: odd while a domain of that id lives, one more at each start and end.
std::atomic<uint32_t> gDomainLife[MemoryManager::kMaxDomains];
#ifdef NDEBUG
std::atomic<bool> gRefuseEndWhileHeld{false};
#else
std::atomic<bool> gRefuseEndWhileHeld{true};
#endif
} // namespace

void MemoryManager::domainStarted(uint32_t id)
{
    if (id >= kMaxDomains)
        return;
    // Example: the first start makes the life 1, its end 2, and the next start 3. A holder that
    // recorded 1 therefore does not match the later domain with the same id.
    uint32_t life = gDomainLife[id].load(std::memory_order_relaxed);
    // A second start without an end keeps the life odd.
    if ((life & 1u) == 0)
        gDomainLife[id].store(life + 1, std::memory_order_release);
}

void MemoryManager::domainEnded(uint32_t id)
{
    if (id >= kMaxDomains)
        return;
    uint32_t life = gDomainLife[id].load(std::memory_order_relaxed);
    // An end without a start finds an even number and changes nothing, so the parity stays right.
    if (life & 1u)
        gDomainLife[id].store(life + 1, std::memory_order_release);
}

void MemoryManager::setRefuseEndWhileHeld(bool refuse) { gRefuseEndWhileHeld.store(refuse); }

// Records the life the domain is in now. If it is not alive the number is even, and
// liveBlockHolder passes over it. There is one slot per id, so connecting again just overwrites
// it.
void MemoryManager::addBlockHolder(uint32_t id)
{
    if (id < kMaxDomains)
        holderLife[id].store(gDomainLife[id].load(std::memory_order_acquire), std::memory_order_relaxed);
}

void MemoryManager::removeBlockHolder(uint32_t id)
{
    if (id < kMaxDomains)
        holderLife[id].store(0, std::memory_order_relaxed);
}

int32_t MemoryManager::liveBlockHolder() const
{
    for (uint32_t id = 0; id < kMaxDomains; ++id) {
        const uint32_t life = holderLife[id].load(std::memory_order_relaxed);
        // Both tests are needed: an odd number means the domain lived when it connected, and
        // equality means that same life still goes on. The lowest matching id is returned.
        if ((life & 1u) && gDomainLife[id].load(std::memory_order_acquire) == life)
            return int32_t(id);
    }
    return -1;
}

void MemoryManager::destroy()
{
    // Checked before anything is torn down, so the manager is still whole when the process stops.
    if (gRefuseEndWhileHeld.load()) {
        if (const int32_t holder = liveBlockHolder(); holder >= 0) {
            std::fprintf(stderr,
                         "MemMgr.destroy, REFUSED: domain %d still lives and may hold blocks of this manager "
                         "(dom: %d); end every domain before any memory manager\n",
                         int(holder), int(domainId));
            std::abort();
        }
    }
    // Called here rather than left to the destructor, which then finds keyTable null and skips it.
    deInit();
    this->~MemoryManager();
    ::free(this);
}

// Pools placed in the reserve end with it; the others were made with `new`.
void MemoryManager::destroyPools()
{
    MemoryPool2* pool = poolList.exchange(nullptr);
    while (pool) {
        // Read before the pool is destroyed, since the link lives inside the pool.
        auto* next = static_cast<MemoryPool2*>(pool->next);
        // With a reserve, a pool lies either in the earlyPools array or in reserve memory. Neither
        // came from `new`, so only the destructor may run.
        if (reserve)
            pool->~MemoryPool2();
        else
            delete pool;
        pool = next;
    }
    // Only after the pools: their destructors still read chunk records that lie in reserve memory.
    delete reserve;
    reserve = nullptr;
    if (earlyPools) {
        // Last, because the early pools themselves lived in this array until the loop above
        // destroyed them.
        munlock(earlyPools, earlyPoolBytes);
        ::free(earlyPools);
        earlyPools = nullptr;
    }
}

void MemoryManager::setDomain(Object* newDomain)
{
    domain = static_cast<Domain*>(newDomain);
    domainId = domain ? domain->getDomainId() : 0;
    const uint32_t id = domainId;
    logAt(kLogPlain, "MemMgr.setDomain, this: %p dom: %p id: %d\n", static_cast<void*>(this),
          static_cast<void*>(domain), int(id));
    // Pools made so far carry the old id; those made later take the new one in linkPool.
    for (uint32_t k = 0; k < keyTableSize; ++k)
        if (keyTable[k])
            keyTable[k]->domainId = id;
}

// Finds the pool for a size, making it on first use. `size` must not be 0, which allocCold turns
// away beforehand. Null means either a size past the pools or a pool that could not be made; in
// the second case the slot stays empty and the next request tries again.
MemoryPool2* MemoryManager::poolForSize(uint32_t size)
{
    if (size > maxBlockSize) {
        logAt(kLogError,
              "MEM ERR, MemMgr.poolForSize, too large for this memory manager (MALLOC instead), "
              "this: %p size: %u domain: %p domainId: %d\n",
              static_cast<void*>(this), size, static_cast<void*>(domain), int(getDomainId()));
        return nullptr;
    }
    // Example: size 100 gives (100 + 15) / 16 = 6 + 1 remainder-free steps, that is key 7, served
    // by the pool of 112-byte blocks.
    const uint32_t key = sizeKey(size);
    if (!keyTable[key])
        keyTable[key] = makePool(key, size);
    return keyTable[key];
}

// A locked manager's pools live in its reserve, so making one on the engine's thread takes
// no heap; the others come from the heap, on the owner's thread.
MemoryPool2* MemoryManager::makePool(uint32_t key, uint32_t requestedSize)
{
    // The limits 512 and 4096 are multiples of 16, so the requested size and the rounded one
    // choose the same count: 500 and 512 both give 128 blocks.
    const uint32_t perChunk = MemoryPool2::chunkCountForSize(requestedSize);
    MemoryPool2* pool = nullptr;
    if (reserve) {
        size_t got = 0;
        void* memory = reserve->take(sizeof(MemoryPool2), (sizeof(MemoryPool2) + 15) / 16 * 16, &got);
        if (!memory) {
            logAt(kLogPanic, "MEM ERR, MemMgr.poolForSize, reserve exhausted, size: %u\n", key * 16);
            return nullptr;
        }
        pool = new (memory) MemoryPool2(key * 16, perChunk, locked, reserve);
    } else {
        pool = new MemoryPool2(key * 16, perChunk, locked);
    }
    pool->markInUse(); // asked for by size: the top-up keeps a chunk ready from now on
    pool->setStocksAheadOfDemand(stocksAheadOfDemand);
    // Linked last: from here on the topping-up thread can reach the pool, so its settings must
    // already be in place.
    linkPool(pool);
    return pool;
}

// Reached when the inline path found no pool: size 0, the first request of a size class, or a size
// past maxBlockSize. Only the last goes to the heap; a pool that could not be made gives null
// instead, which keeps a locked manager off the heap here.
void* MemoryManager::allocCold(uint32_t size)
{
    if (size == 0) {
        logAt(kLogPanic, "MEM ERR,, attempt to allocate 0-length mem block!\n");
        return nullptr;
    }
    MemoryPool2* pool = poolForSize(size);
    if (!pool) {
        if (size <= maxBlockSize) {
            ++failedAllocs;
            return nullptr; // a locked manager whose reserve is gone: already reported
        }
        logAt(kLogPlain, "ERR MemMgr.alloc, no pool for size: %d (manually alloc!)\n", int(size));
        void* block = calloc(1, size);
        if (!block)
            ++failedAllocs;
        return block;
    }
    lastPool = pool;
    void* block = pool->alloc();
    // The inline path returns this result without counting it, so the failure has to be counted
    // here.
    if (!block)
        ++failedAllocs;
    return block;
}

void MemoryManager::freeCold(uint32_t size, void* block)
{
    if (size > maxBlockSize) {
        logAt(kLogError, "MemoryMgr.free, size too large for this memory manager: %d (max pool: %d)\n",
              int(size), int(maxBlockSize));
        return;
    }
    const uint32_t key = sizeKey(size);
    MemoryPool2* pool = keyTable[key];
    if (!pool) {
        logAt(kLogPanic, "MEM ERR, (%d) MM free, no pool for this size: %d mem: %p keySize: %d\n",
              int(getDomainId()), int(size), block, int(key));
        return;
    }
    // The inline path accepts every non-null block of a valid size that has a pool, so what gets
    // this far is a null block.
    logAt(kLogPanic, "MEM ERR, attempt to free empty block: %p size: %d\n", block, int(size));
}

// Bad addresses are reported and kept away from the pools and queues: writing a free link
// into one would crash the domain.
void MemoryManager::freeFromDomainCold(uint32_t size, void* block, uint32_t homeDomainId)
{
    // Covers null as well as small numbers, the same bound as the inline path uses.
    const bool badAddress = reinterpret_cast<uintptr_t>(block) <= 999;
    if (badAddress)
        logAt(kLogPanic, "MEM ERR, bad block: %p size: %d domain: %d\n", block, int(size),
              int(homeDomainId));
    if (homeDomainId == getDomainId()) {
        if (size == 0 || !block)
            logAt(kLogPanic, "MEM ERR, direct free ERR: mem: %p size: %d\n", block, int(size));
        // A good address with size 0 still goes on to free, which ends in the report of freeCold.
        if (!badAddress)
            free(size, block);
        return;
    }
    AtomicMemQueue* queue = memoryQueueForDomain(homeDomainId);
    if (!queue)
        return; // no way home: the block stays allocated
    if (badAddress) {
        logAt(kLogPanic, "MEM ERR, bad block to queue: %p size: %d to dom: %d\n", block, int(size),
              int(homeDomainId));
        return;
    }
    queue->add(block, size);
}

// --- memory queues between domains ---

AtomicMemQueue* MemoryManager::memoryQueueToRead(uint32_t domainId) const
{
    // The list is null once deInit has run, and it may be shorter than the id asked for; both mean
    // there is no queue.
    if (!queuesToRead || domainId >= queuesToRead->size())
        return nullptr;
    return static_cast<AtomicMemQueue*>(queuesToRead->get(domainId));
}

AtomicMemQueue* MemoryManager::memoryQueueForDomain(uint32_t domainId) const
{
    if (!queuesForDomain || domainId >= queuesForDomain->size())
        return nullptr;
    return static_cast<AtomicMemQueue*>(queuesForDomain->get(domainId));
}

void MemoryManager::setQueue(ArrayList* list, RetainedSlots& retained, AtomicMemQueue* queue,
                             uint32_t domainId, uint32_t retain)
{
    if (domainId >= kMaxDomains)
        return;
    // The old queue leaves first, and its reference is dropped only if this side held one. A null
    // `queue` thus simply empties the slot.
    removeQueue(list, retained, nullptr, domainId, 1);
    if (queue && retain == 1)
        queue->retain();
    // The list takes no reference of its own, so the bit set next is the only record of whether
    // one must be given back later.
    list->setUnretained(domainId, queue);
    retained[domainId] = queue && retain == 1;
}

void MemoryManager::addMemoryQueueToRead(AtomicMemQueue* queue, uint32_t domainId, uint32_t retain)
{
    setQueue(queuesToRead, retainedToRead, queue, domainId, retain);
    syncQueueMirrors();
}

void MemoryManager::addMemoryQueueForDomain(AtomicMemQueue* queue, uint32_t domainId, uint32_t retain)
{
    setQueue(queuesForDomain, retainedForDomain, queue, domainId, retain);
    syncQueueMirrors();
}

// Must follow each change to either list, because freeFromDomain and the drain look only at these
// arrays. With queues to read from domains 2 and 7, readFrom holds them at 0 and 1 and
// readFromCount is 2, while sendHome stays indexed by domain id.
void MemoryManager::syncQueueMirrors()
{
    // The queues to read, packed in domain order: the drain, on every render cycle, walks the
    // few that exist instead of every domain slot up to the highest one.
    uint32_t count = 0;
    for (uint32_t i = 0; i < kMaxDomains; ++i) {
        sendHome[i] = memoryQueueForDomain(i);
        if (AtomicMemQueue* queue = memoryQueueToRead(i))
            readFrom[count++] = queue;
    }
    for (uint32_t i = count; i < kMaxDomains; ++i)
        readFrom[i] = nullptr;
    readFromCount = count;
}

// `name` null: a quiet replacement of the slot's old queue.
void MemoryManager::removeQueue(ArrayList* list, RetainedSlots& retained, const char* name,
                                uint32_t domainId, uint32_t release)
{
    Object* queue = domainId < list->size() ? list->get(domainId) : nullptr;
    if (name)
        logAt(kLogPlain, "MemMgr %s, dom: %d queue: %p release: %d\n", name, int(domainId),
              static_cast<void*>(queue), int(release));
    if (queue) {
        // The slot is emptied before the release, so the list does not point at a queue that may
        // end there. When `release` is not 1 the reference is left standing and this side stops
        // tracking it.
        list->clearUnretained(domainId);
        // Only a reference this side holds can be given up.
        if (release == 1 && retained[domainId])
            queue->release();
        retained[domainId] = false;
    }
    if (name)
        logAt(kLogPlain, "MemMgr %s, DONE\n", name);
}

void MemoryManager::removeMemoryQueueToRead(uint32_t domainId, uint32_t release)
{
    removeQueue(queuesToRead, retainedToRead, "removeMemoryQueueToRead", domainId, release);
    syncQueueMirrors();
}

void MemoryManager::removeMemoryQueueForDomain(uint32_t domainId, uint32_t release)
{
    removeQueue(queuesForDomain, retainedForDomain, "removeMemoryQueueForDomain", domainId, release);
    syncQueueMirrors();
}

void MemoryManager::destroyQueueList(ArrayList*& list, RetainedSlots& retained)
{
    if (!list)
        return;
    for (uint32_t i = 0; i < list->size() && i < kMaxDomains; ++i) {
        Object* queue = list->get(i);
        // Emptied before the list is destroyed, so the only references given up are those marked
        // in `retained`.
        list->clearUnretained(i);
        if (queue && retained[i])
            queue->release();
    }
    retained.reset();
    list->destroy();
    // The caller's pointer is cleared through the reference, which is what makes later lookups
    // answer null.
    list = nullptr;
}

// Blocks on a queue were checked when they were sent (a null or bad address never travels),
// so each comes straight back into its pool.
void MemoryManager::drainMemoryQueues()
{
    for (uint32_t i = 0; i < readFromCount; ++i) {
        AtomicMemQueue* queue = readFrom[i];
        if (!queue)
            continue;
        if (queue->getRefCount() == 0)
            logAt(kLogPanic, "PANIC, bad mem queue, dom: %d queue: %p\n", int(getDomainId()), static_cast<void*>(queue));
        queue->beginRead();
        AtomicMemQueue::InTransit* entry = queue->takeRead();
        while (entry) {
            // Read before the free: the entry is the returned block itself, and its pool reuses
            // that memory for its own free link.
            AtomicMemQueue::InTransit* next = entry->next;
            free(entry->size, entry);
            entry = next;
        }
    }
}

void MemoryManager::topUpPools()
{
    // May run beside the owner. Pools are added only at the head, so this walk stays valid, and a
    // pool added after the load is met at the next call.
    for (MemoryPool* pool = poolList.load(std::memory_order_acquire); pool; pool = pool->next)
        pool->topUp();
    if (reserve) {
        reserve->replenish();
        reportReserve();
    }
}

void MemoryManager::setStocksAheadOfDemand(bool on)
{
    // Kept for makePool, which passes it to each later pool; the loop covers those already linked.
    stocksAheadOfDemand = on;
    for (MemoryPool2* pool = poolList.load(std::memory_order_acquire); pool;
         pool = static_cast<MemoryPool2*>(pool->next))
        pool->setStocksAheadOfDemand(on);
}

bool MemoryManager::prepareFor(size_t bytes)
{
    if (!reserve)
        return true; // an unlocked manager grows where it allocates
    // The pools first: the hand-over follows before the next service step would top them up.
    for (MemoryPool* pool = poolList.load(std::memory_order_acquire); pool; pool = pool->next)
        pool->topUp();
    // Only the reserve decides the answer. A pool that could not get its chunks above does not
    // make this false.
    if (reserve->ensureSpare(bytes))
        return true;
    logAt(kLogPanic, "MEM ERR, MemoryManager.prepareFor, dom: %d no memory for %llu bytes\n", int(getDomainId()),
          static_cast<unsigned long long>(bytes));
    return false;
}

// Counts whole blocks, not requested sizes: three live requests of 100 bytes count as 3 * 112 =
// 336. Blocks too large for the pools are not included.
uint64_t MemoryManager::bytesOut() const
{
    uint64_t bytes = 0;
    for (MemoryPool2* pool = poolList.load(std::memory_order_acquire); pool;
         pool = static_cast<MemoryPool2*>(pool->next))
        bytes += uint64_t(pool->blocksOut()) * pool->blockSize;
    return bytes;
}

// Runs on the topping-up thread, so the engine's thread never prints about its reserve.
void MemoryManager::reportReserve()
{
    // Each counter is read once, so the difference logged and the total stored below agree. With 5
    // takes reported before and 8 now, the line says 3, while its byte figure covers the manager's
    // whole life.
    const uint64_t takes = reserve->getTakes();
    const uint64_t failures = reserve->getFailures();
    if (takes != reportedReserveTakes)
        logAt(kLogWarning, "MemoryManager.topUpPools, dom: %d took %llu times from the reserve (%llu bytes in all, %llu left)\n",
              int(getDomainId()), static_cast<unsigned long long>(takes - reportedReserveTakes),
              static_cast<unsigned long long>(reserve->getBytesTaken()),
              static_cast<unsigned long long>(reserve->bytesLeft()));
    if (failures != reportedReserveFailures)
        logAt(kLogPanic, "MEM ERR, MemoryManager.topUpPools, dom: %d reserve exhausted %llu times\n", int(getDomainId()),
              static_cast<unsigned long long>(failures - reportedReserveFailures));
    reportedReserveTakes = takes;
    reportedReserveFailures = failures;
}

// --- diagnostics ---

uint32_t MemoryManager::sumOverPools(uint32_t (MemoryPool2::*count)() const) const
{
    uint32_t sum = 0;
    for (MemoryPool2* pool = poolList.load(std::memory_order_acquire); pool; pool = static_cast<MemoryPool2*>(pool->next))
        sum += (pool->*count)();
    return sum;
}

// Unsigned subtraction stays right when the 32-bit sum wraps: 4294967290 at the last report and 4
// now gives 10.
uint32_t MemoryManager::getRecentAllocs() const { return sumOverPools(&MemoryPool2::getNumAllocs) - reportedAllocs; }
uint32_t MemoryManager::getRecentFrees() const { return sumOverPools(&MemoryPool2::getNumFree) - reportedFrees; }

void MemoryManager::printReportHeader()
{
    outPrintf("MemPool     |  size  | tAllocd| tFreed |currAllc|currFree|nearFree|currNew |numChks | "
              "ChMult | TotBlks|Errors| C1 | C2 |\n");
}

// Belongs on the owner's thread, since a pool's report closes its list of returned blocks in order
// to count them.
void MemoryManager::report()
{
    outPrintf("MemoryManager Report: %p\n", static_cast<void*>(this));
    outPrintf("  domain: %p id: %u\n", static_cast<void*>(domain), getDomainId());
    outPrintf("  maxPoolSize: %u\n", maxBlockSize);
    outPrintf("  numMemoryPools (MAX): %u\n", keyTableSize);
    outPrintf("  recent allocs: %d frees: %d\n", int(getRecentAllocs()), int(getRecentFrees()));
    printReportHeader();
    // Moved forward only after the recent counts are printed; done earlier, they would show 0.
    reportedAllocs = sumOverPools(&MemoryPool2::getNumAllocs);
    reportedFrees = sumOverPools(&MemoryPool2::getNumFree);
    uint32_t pools = 0;
    uint64_t bytes = 0;
    // Walks the table rather than poolList, so the rows come out in order of block size.
    for (uint32_t k = 0; k < keyTableSize; ++k) {
        if (!keyTable[k])
            continue;
        keyTable[k]->report();
        ++pools;
        bytes += keyTable[k]->totalBytes();
    }
    outPrintf("  _numMemoryPools (ACTUAL): %u\n", pools);
    outPrintf("  TOTAL MEM: %4.2f (MB)\n", double(bytes) / 1048576.0);
    if (reserve)
        outPrintf("  reserve: taken %llu times, %llu bytes, %llu left, exhausted %llu times\n",
                  static_cast<unsigned long long>(reserve->getTakes()),
                  static_cast<unsigned long long>(reserve->getBytesTaken()),
                  static_cast<unsigned long long>(reserve->bytesLeft()),
                  static_cast<unsigned long long>(reserve->getFailures()));
    outPrintf("MemoryManager: %p REPORT DONE\n", static_cast<void*>(this));
}

} // namespace ostrel_base
