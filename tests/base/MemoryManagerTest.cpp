#include "BaseFixture.h"

#include "base/AtomicMemQueue.h"
#include "base/MemoryPool2.h"
#include "base/MemoryReserve.h"
#include "support/AllocCounter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace ostrel_base;
using ostrel_test::BaseTest;

class MemoryManagerTest : public BaseTest {};

TEST_F(MemoryManagerTest, SizeClassesAndChunkCounts)
{
    struct Case {
        uint32_t request, blockSize, perChunk;
    } cases[] = {{1, 16, 128},    {16, 16, 128},   {17, 32, 128},   {512, 512, 128},
                 {513, 528, 16},  {4096, 4096, 16}, {4097, 4112, 2}, {1 << 20, 1 << 20, 2}};
    for (const Case& c : cases) {
        MemoryPool2* pool = mm()->poolForSize(c.request);
        ASSERT_NE(pool, nullptr) << c.request;
        EXPECT_EQ(pool->blockSize, c.blockSize) << c.request;
        EXPECT_EQ(pool->blocksPerChunk, c.perChunk) << c.request;
    }
    EXPECT_EQ(mm()->poolForSize(1), mm()->poolForSize(16));
}

TEST_F(MemoryManagerTest, KeyTableCoversTheLargestBlock)
{
    logs.take();
    MemoryManager* m = MemoryManager::create(1 << 20, false);
    EXPECT_NE(logs.take().find("MemoryMgr.init, maxBlockSize: 1048576 keyTableSize: 65537\n"), std::string::npos);
    m->destroy();
}

TEST_F(MemoryManagerTest, ZeroAndOversizedRequests)
{
    logs.take();
    EXPECT_EQ(mm()->alloc(0), nullptr);
    EXPECT_NE(logs.take().find("PANIC  MEM ERR,, attempt to allocate 0-length mem block!"), std::string::npos);

    const uint32_t big = mm()->getMaxBlockSize() + 1;
    auto* block = static_cast<unsigned char*>(mm()->alloc(big));
    ASSERT_NE(block, nullptr);
    for (uint32_t i = 0; i < big; i += 4097)
        EXPECT_EQ(block[i], 0);
    EXPECT_NE(logs.take().find("too large for this memory manager (MALLOC instead)"), std::string::npos);
    mm()->free(big, block); // refused: the heap block stays with its caller
    EXPECT_NE(logs.take().find("MemoryMgr.free, size too large"), std::string::npos);
    std::free(block);
}

TEST_F(MemoryManagerTest, ChunksAreMadeOnFirstUseAndByTopUp)
{
    MemoryPool2* pool = mm()->poolForSize(720);
    EXPECT_EQ(pool->getNumChunks(), 0u);
    void* first = mm()->alloc(720);
    EXPECT_EQ(pool->getNumChunks(), 1u);
    pool->topUp(); // _newBlocks was taken whole by the first alloc: one more chunk
    EXPECT_EQ(pool->getNumChunks(), 2u);
    EXPECT_EQ(pool->newBlocksLength(), 16u);
    pool->topUp(); // still has new blocks: nothing
    EXPECT_EQ(pool->getNumChunks(), 2u);
    mm()->free(720, first);
    EXPECT_EQ(pool->check(), 0u);
}

TEST_F(MemoryManagerTest, BlocksAreZeroedAndReusedInTheOrderFreed)
{
    // A manager of its own, so no other object has taken blocks of this size yet.
    MemoryManager* own = MemoryManager::create(4096, false);
    MemoryPool2* pool = own->poolForSize(32);
    std::vector<void*> chunk;
    for (int i = 0; i < 128; ++i) // exactly one chunk
        chunk.push_back(own->alloc(32));
    for (size_t i = 1; i < chunk.size(); ++i)
        EXPECT_EQ(static_cast<char*>(chunk[i]) - static_cast<char*>(chunk[i - 1]), 32);

    memset(chunk[5], 0xAB, 32);
    own->free(32, chunk[5]);
    own->free(32, chunk[2]);
    own->free(32, chunk[9]);
    // _freeBlocks is empty, so the next alloc takes the returned blocks in the order freed.
    void* a = own->alloc(32);
    void* b = own->alloc(32);
    void* c = own->alloc(32);
    EXPECT_EQ(a, chunk[5]);
    EXPECT_EQ(b, chunk[2]);
    EXPECT_EQ(c, chunk[9]);
    const unsigned char* bytes = static_cast<unsigned char*>(a);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(bytes[i], 0);
    EXPECT_EQ(pool->check(), 0u);
    own->destroy();
}

// A run of blocks given back at once must leave the pool as one free per block, in the run's
// order, would: the same blocks served again in the same order, the same counts, the same
// refusals. Each row frees the listed blocks of one full chunk, then takes a chunk's worth
// back; the two managers must agree block for block.
TEST_F(MemoryManagerTest, FreeRunLeavesThePoolAsOneFreeEach)
{
    struct Row {
        const char* name;
        std::vector<int> freed; // blocks of the chunk, in the order they end; -1: the rest, high to low
        bool surplus;           // then two blocks the pool never handed out (both forms refuse them)
    };
    const Row rows[] = {
        {"none", {}, false},
        {"one", {7}, false},
        {"scattered", {5, 2, 9, 0, 127, 64}, false},
        {"whole chunk", {-1}, false},
        {"more than handed out", {-1}, true},
    };
    alignas(16) static char foreign[2][2][32];
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<int> order;
        for (int i : row.freed) {
            if (i >= 0)
                order.push_back(i);
            else
                for (int k = 127; k >= 0; --k)
                    order.push_back(k);
        }
        MemoryManager* one = MemoryManager::create(4096, false);
        MemoryManager* run = MemoryManager::create(4096, false);
        std::vector<void*> byOne, byRun;
        for (int i = 0; i < 128; ++i) { // exactly one chunk each
            byOne.push_back(one->alloc(32));
            byRun.push_back(run->alloc(32));
        }
        logs.take();
        for (int i : order)
            one->free(32, byOne[size_t(i)]);
        if (row.surplus) {
            one->free(32, foreign[0][0]);
            one->free(32, foreign[0][1]);
        }
        const std::string oneLog = logs.take();
        {
            FreeRun gathered(run->pooledAt(32));
            ASSERT_TRUE(gathered.active());
            for (int i : order)
                gathered.add(byRun[size_t(i)]);
            if (row.surplus) {
                gathered.add(foreign[1][0]);
                gathered.add(foreign[1][1]);
            }
        } // given back here
        const std::string runLog = logs.take();
        auto refusals = [](const std::string& log) {
            size_t n = 0;
            for (size_t at = log.find("MEM ERR, MP2.free"); at != std::string::npos;
                 at = log.find("MEM ERR, MP2.free", at + 1))
                ++n;
            return n;
        };
        EXPECT_EQ(refusals(runLog), refusals(oneLog));
        EXPECT_EQ(refusals(runLog), row.surplus ? 2u : 0u);
        MemoryPool2* poolOne = one->poolForSize(32);
        MemoryPool2* poolRun = run->poolForSize(32);
        EXPECT_EQ(poolRun->getNumFree(), poolOne->getNumFree());
        EXPECT_EQ(poolRun->getNumAllocs(), poolOne->getNumAllocs());
        EXPECT_EQ(poolRun->getErrorCount(), poolOne->getErrorCount());
        auto indexIn = [](const std::vector<void*>& blocks, void* b) {
            const auto at = std::find(blocks.begin(), blocks.end(), b);
            return at == blocks.end() ? -1 : int(at - blocks.begin());
        };
        for (int i = 0; i < 160; ++i) {
            const int a = indexIn(byOne, one->alloc(32));
            const int b = indexIn(byRun, run->alloc(32));
            ASSERT_EQ(b, a) << "allocation " << i;
            if (size_t(i) < order.size()) {
                EXPECT_EQ(b, order[size_t(i)]) << "allocation " << i;
            }
        }
        // The check counts the refusals among its findings.
        EXPECT_EQ(poolRun->check(), poolOne->check());
        EXPECT_EQ(poolRun->check(), row.surplus ? 2u : 0u);
        one->destroy();
        run->destroy();
    }
}

TEST_F(MemoryManagerTest, FreedBlockReusedOnlyAfterFreeListRunsEmpty)
{
    void* first = mm()->alloc(48);
    void* second = mm()->alloc(48);
    mm()->free(48, first);
    // The rest of the first chunk is still in _freeBlocks and is served first.
    EXPECT_NE(mm()->alloc(48), first);
    EXPECT_NE(second, first);
}

TEST_F(MemoryManagerTest, WriteAfterFreeIsDetectedAndTheBlockDropped)
{
    MemoryPool2* pool = mm()->poolForSize(16);
    std::vector<void*> all;
    for (int i = 0; i < 128; ++i)
        all.push_back(mm()->alloc(16));
    void* victim = all[3];
    mm()->free(16, victim);
    memset(victim, 0x5A, 8); // written after it was freed
    logs.take();
    void* next = mm()->alloc(16);
    EXPECT_NE(next, victim);
    EXPECT_NE(logs.take().find("MEM ERR, MP2, block already allocated!"), std::string::npos);
    EXPECT_EQ(pool->getErrorCount(), 1u);
}

TEST_F(MemoryManagerTest, FreeingBadBlocksIsReported)
{
    logs.take();
    mm()->free(16, nullptr);
    mm()->free(2000, reinterpret_cast<void*>(0x1000)); // no pool of that size yet
    // A bad address is reported and never written to, at home or on the way there.
    mm()->freeFromDomain(16, reinterpret_cast<void*>(0x20), mm()->getDomainId());
    AtomicMemQueue* q = AtomicMemQueue::create(nullptr, 4);
    mm()->addMemoryQueueForDomain(q, 77, 0);
    mm()->freeFromDomain(16, reinterpret_cast<void*>(0x30), 77);
    mm()->removeMemoryQueueForDomain(77, 0);
    q->beginRead();
    void* block;
    uint32_t size;
    EXPECT_EQ(q->remove(&block, &size), 1);
    q->destroy();
    const std::string out = logs.take();
    EXPECT_NE(out.find("MM free, no pool for this size: 2000"), std::string::npos);
    EXPECT_NE(out.find("MEM ERR, bad block: 0x20"), std::string::npos);
    EXPECT_NE(out.find("MEM ERR, bad block to queue: 0x30"), std::string::npos);
}

TEST_F(MemoryManagerTest, LockedManagerServesBlocks)
{
    MemoryManager* locked = MemoryManager::create(1 << 16, true);
    void* block = locked->alloc(100);
    ASSERT_NE(block, nullptr);
    locked->free(100, block);
    EXPECT_EQ(locked->poolForSize(100)->check(), 0u);
    locked->destroy();
}

TEST_F(MemoryManagerTest, ReportListsEveryPoolConsistently)
{
    void* a = mm()->alloc(16);
    void* b = mm()->alloc(600);
    mm()->free(16, a);
    logs.take();
    mm()->report();
    const std::string out = logs.take();
    EXPECT_NE(out.find("  _numMemoryPools (ACTUAL): "), std::string::npos);
    EXPECT_NE(out.find("   1    1\n"), std::string::npos); // C1 and C2 hold
    EXPECT_EQ(mm()->getRecentAllocs(), 0u);
    mm()->free(600, b);
}

// Blocks carry their own links home: any number travel without a node or an allocation,
// oldest first; blocks that cannot carry a link are refused and counted.
TEST_F(MemoryManagerTest, QueueCarriesAnyNumberOfBlocksWithoutAllocating)
{
    AtomicMemQueue* q = AtomicMemQueue::create(nullptr, 4);
    alignas(16) char blocks[10][16];
    ostrel_test::AllocCounter counter;
    for (int i = 0; i < 10; ++i)
        q->addTagged(blocks[i], 16, uint32_t(i));
    q->beginRead();
    void* block;
    uint32_t size, tag;
    for (uint32_t i = 0; i < 10; ++i) { // oldest first
        ASSERT_EQ(q->removeTagged(&block, &size, &tag), 0);
        EXPECT_EQ(tag, i);
        EXPECT_EQ(size, 16u);
        EXPECT_EQ(block, blocks[i]);
    }
    EXPECT_EQ(q->removeTagged(&block, &size, &tag), 1);
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();

    logs.take();
    q->add(nullptr, 16);
    q->add(reinterpret_cast<void*>(0x10), 16);
    EXPECT_EQ(q->getRefused(), 2u);
    EXPECT_NE(logs.take().find("MEM ERR, AtomicMemQ.add, null or empty block!"), std::string::npos);
    q->beginRead();
    EXPECT_EQ(q->remove(&block, &size), 1);
    q->destroy();
}

// A stale write into the link word of a free block (a count bumped on a freed object) is
// caught: the damaged block is never handed out.
TEST_F(MemoryManagerTest, DamagedFreeLinkIsDetected)
{
    MemoryManager* own = MemoryManager::create(4096, false);
    MemoryPool2* pool = own->poolForSize(64);
    std::vector<void*> chunk;
    for (int i = 0; i < 128; ++i)
        chunk.push_back(own->alloc(64));
    own->free(64, chunk[1]);
    own->free(64, chunk[2]);
    own->free(64, chunk[3]);
    static_cast<uint32_t*>(chunk[1])[2] += 1; // the word after the first
    logs.take();
    void* first = own->alloc(64);
    EXPECT_EQ(first, chunk[1]); // its own word is fine; the link it holds is not
    void* next = own->alloc(64);
    EXPECT_NE(next, chunk[2]);
    EXPECT_NE(next, nullptr);
    EXPECT_NE(logs.take().find("MEM ERR, MP2, free list damaged"), std::string::npos);
    EXPECT_GE(pool->getErrorCount(), 1u);
    own->destroy();
}

// The engine's manager: a burst on a pool made with the manager and on one made later, both
// dry, is served from the locked reserve without a heap call, a lock or a system call on
// the owner's thread; the top-up reports it and then keeps the pools ahead of such a burst.
TEST_F(MemoryManagerTest, LockedManagerNeverReachesTheHeapOnItsThread)
{
    MemoryManager* engine = MemoryManager::create(1 << 16, true);
    std::vector<void*> small, large;
    small.reserve(600);
    large.reserve(20);
    // The owner's render cycle.
    const MemoryReserve::RealTimeScope renderCycle;
    ostrel_test::AllocCounter counter;
    for (int i = 0; i < 300; ++i) {
        small.push_back(engine->alloc(64));
        if (i < 20)
            large.push_back(engine->alloc(20000)); // a size class nobody made in advance
    }
    for (void* block : small)
        ASSERT_NE(block, nullptr);
    for (void* block : large)
        ASSERT_NE(block, nullptr);
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
    MemoryPool2* pool = engine->poolForSize(64);
    EXPECT_GE(pool->getReserveBlocks(), 300u);
    EXPECT_GE(engine->poolForSize(20000)->getReserveBlocks(), 20u);
    const uint64_t takes = engine->getReserve()->getTakes();
    EXPECT_GT(takes, 0u);

    logs.take();
    std::thread([engine] { engine->topUpPools(); }).join(); // the dispatcher's service step
    EXPECT_NE(logs.take().find("took " + std::to_string(takes) + " times from the reserve"), std::string::npos);
    EXPECT_GE(pool->newBlocksLength(), 300u);

    counter.restart();
    for (int i = 0; i < 300; ++i)
        small.push_back(engine->alloc(64));
    EXPECT_EQ(engine->getReserve()->getTakes(), takes) << "the top-up should have covered the burst";
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
    for (void* block : small)
        engine->free(64, block);
    for (void* block : large)
        engine->free(20000, block);
    EXPECT_EQ(pool->check(), 0u);
    logs.take();
    engine->report();
    EXPECT_NE(logs.take().find("  reserve: taken "), std::string::npos);
    engine->destroy();
}

// A render cycle whose demand on a pool grows half as much again between two service steps
// (a session coming to life, a burst at each stop that takes more than the last): the first
// burst finds the pool dry and takes from the reserve; every service step after it brings the
// reserve back to its full size, and the top-up keeps far enough ahead that the render cycle
// never takes from the reserve again.
TEST_F(MemoryManagerTest, GrowingDemandIsMetAheadOfTheRenderCycleAndTheReserveRefillsToFull)
{
    MemoryManager* engine = MemoryManager::create(1 << 16, true);
    MemoryReserve* reserve = engine->getReserve();
    const size_t full = reserve->bytesLeft();
    ASSERT_GE(full, reserve->getArenaBytes());
    std::vector<void*> held;
    uint64_t takesAfterFirst = 0;
    uint32_t demand = 200;
    for (int interval = 0; interval < 7; ++interval, demand = demand * 3 / 2) {
        {
            const MemoryReserve::RealTimeScope renderCycle;
            for (uint32_t i = 0; i < demand; ++i) {
                held.push_back(engine->alloc(64));
                ASSERT_NE(held.back(), nullptr);
            }
        }
        if (interval == 0) {
            EXPECT_GT(reserve->getTakes(), 0u) << "the first burst found the pool dry";
            EXPECT_LT(reserve->bytesLeft(), full);
            takesAfterFirst = reserve->getTakes();
        } else {
            EXPECT_EQ(reserve->getTakes(), takesAfterFirst) << "interval " << interval << ", " << demand << " blocks";
        }
        std::thread([engine] { engine->topUpPools(); }).join(); // the dispatcher's service step
        EXPECT_GE(reserve->bytesLeft(), reserve->getArenaBytes()) << "interval " << interval;
    }
    EXPECT_EQ(reserve->getFailures(), 0u);
    for (void* block : held)
        engine->free(64, block);
    EXPECT_EQ(engine->poolForSize(64)->check(), 0u);
    engine->destroy();
}

// A burst on the owner's thread between two top-ups: a manager that stocks ahead of demand (the
// default, which the engine's render cycle needs) has twice the burst ready after the top-up;
// one that does not (the dispatcher's, the interface's: their threads make a dry pool's chunk
// themselves) has one chunk ready, in a pool made before the setting and in one made after it.
// Either way the next burst is served in full.
TEST_F(MemoryManagerTest, TheTopUpStocksAheadOfABurstOnlyWhereTheManagerAsksForIt)
{
    struct Burst {
        uint32_t size, count;
    };
    const Burst bursts[] = {{64, 1000}, {1024, 200}};
    for (const bool ahead : {true, false}) {
        SCOPED_TRACE(ahead ? "stocking ahead" : "one chunk ready");
        MemoryManager* own = MemoryManager::create(1 << 16, false);
        EXPECT_TRUE(own->getStocksAheadOfDemand()) << "the default";
        MemoryPool2* pools[2] = {own->poolForSize(bursts[0].size), nullptr};
        own->setStocksAheadOfDemand(ahead);
        pools[1] = own->poolForSize(bursts[1].size);
        EXPECT_EQ(own->getStocksAheadOfDemand(), ahead);
        for (MemoryPool2* pool : pools)
            EXPECT_EQ(pool->getStocksAheadOfDemand(), ahead);
        std::vector<std::pair<uint32_t, void*>> held;
        for (int round = 0; round < 2; ++round) {
            for (const Burst& burst : bursts)
                for (uint32_t i = 0; i < burst.count; ++i) {
                    held.emplace_back(burst.size, own->alloc(burst.size));
                    ASSERT_NE(held.back().second, nullptr) << "round " << round << ", size " << burst.size;
                }
            std::thread([own] { own->topUpPools(); }).join(); // the service step
            for (size_t i = 0; i < 2; ++i) {
                const uint32_t ready = pools[i]->newBlocksLength();
                if (ahead)
                    EXPECT_GE(ready, 2 * bursts[i].count) << "size " << bursts[i].size;
                else
                    EXPECT_EQ(ready, pools[i]->blocksPerChunk) << "size " << bursts[i].size;
            }
        }
        for (const auto& [size, block] : held)
            own->free(size, block);
        for (MemoryPool2* pool : pools)
            EXPECT_EQ(pool->check(), 0u);
        own->destroy();
    }
}

// Outside a render cycle (a set-up that binds the engine) a dry pool of the engine's manager
// makes its chunk itself: the reserve, kept for the render cycle, is left whole and the top-up
// has nothing to report. Before a hand-over the topping-up thread stocks every pool the set-up
// used, so the render cycle that takes the thing over finds them ready.
TEST_F(MemoryManagerTest, ASetUpOutsideTheRenderCycleMakesItsOwnChunksAndThePoolsAreStockedBeforeTheHandOver)
{
    MemoryManager* engine = MemoryManager::create(1 << 16, true);
    std::vector<void*> blocks;
    blocks.reserve(600);
    for (int i = 0; i < 300; ++i)
        blocks.push_back(engine->alloc(64));
    void* large = engine->alloc(20000); // a size class made late: its record comes from the reserve
    for (void* block : blocks)
        ASSERT_NE(block, nullptr);
    ASSERT_NE(large, nullptr);
    MemoryPool2* pool = engine->poolForSize(64);
    EXPECT_EQ(pool->getReserveBlocks(), 0u);
    EXPECT_EQ(engine->poolForSize(20000)->getReserveBlocks(), 0u);
    EXPECT_EQ(engine->getReserve()->getTakes(), 0u);
    EXPECT_EQ(engine->getReserve()->getSetUpTakes(), 1u);
    EXPECT_EQ(pool->newBlocksLength(), 0u) << "the set-up used what it made";

    logs.take();
    std::thread([engine] { EXPECT_TRUE(engine->prepareFor(64 << 10)); }).join(); // the dispatcher's hand-over
    EXPECT_EQ(logs.take().find("from the reserve"), std::string::npos);
    EXPECT_GE(pool->newBlocksLength(), 300u) << "stocked for as much as the set-up took";
    EXPECT_GE(engine->poolForSize(20000)->newBlocksLength(), 1u);

    // The render cycle that takes it over: as much again, from what the hand-over stocked.
    {
        const MemoryReserve::RealTimeScope renderCycle;
        ostrel_test::AllocCounter counter;
        for (int i = 0; i < 300; ++i)
            blocks.push_back(engine->alloc(64));
        void* second = engine->alloc(20000);
        EXPECT_TRUE(counter.clean()) << counter.counts().describe();
        EXPECT_NE(second, nullptr);
        engine->free(20000, second);
    }
    EXPECT_EQ(engine->getReserve()->getTakes(), 0u);
    EXPECT_EQ(pool->getReserveBlocks(), 0u);
    for (void* block : blocks)
        engine->free(64, block);
    engine->free(20000, large);
    EXPECT_EQ(pool->check(), 0u);
    engine->destroy();
}

namespace {

// Two domains connected as the start-up connects them, each on its own manager, torn down in
// the order given.
void connectedPairEnding(bool domainsFirst)
{
    auto* mmA = ostrel_base::MemoryManager::create(1 << 16, false);
    auto* mmB = ostrel_base::MemoryManager::create(1 << 16, false);
    auto* a = ostrel_base::Domain::create(mmA, 31, 0);
    auto* b = ostrel_base::Domain::create(mmB, 32, 0);
    ostrel_base::Domain::setCurrentDomain(a);
    a->connectAsPrimaryToDomain(b, 0, 0);
    EXPECT_EQ(mmA->liveBlockHolder(), 32);
    EXPECT_EQ(mmB->liveBlockHolder(), 31);
    if (!domainsFirst) {
        mmA->destroy(); // B lives and may hold A's blocks
        return;
    }
    a->disconnectAsPrimaryToDomain(b);
    EXPECT_EQ(mmA->liveBlockHolder(), -1) << "disconnected: nothing of A stays with B";
    EXPECT_EQ(mmB->liveBlockHolder(), -1);
    ostrel_base::Domain::setCurrentDomain(b);
    b->destroy();
    ostrel_base::Domain::setCurrentDomain(a);
    a->destroy();
    ostrel_base::Domain::setCurrentDomain(nullptr);
    mmB->destroy();
    mmA->destroy();
}

} // namespace

// A manager must outlive every domain that may hold its blocks: with the check on (debug
// builds) ending it early stops the process with a message naming the domain.
TEST(MemoryManagerEndTest, RefusesToGoWhileAConnectedDomainLives)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ostrel_base::MemoryManager::setRefuseEndWhileHeld(true);
    EXPECT_DEATH(connectedPairEnding(false), "domain 32 still lives");
    connectedPairEnding(true);
#ifdef NDEBUG
    ostrel_base::MemoryManager::setRefuseEndWhileHeld(false);
#endif
}

// A holder counts only while the domain it names lives: once that domain has ended, a later
// domain given the same id is another domain and holds nothing.
TEST(MemoryManagerEndTest, AHolderCountsOnlyWhileItsDomainLives)
{
    auto* mmA = ostrel_base::MemoryManager::create(1 << 16, false);
    auto* mmB = ostrel_base::MemoryManager::create(1 << 16, false);
    auto* b = ostrel_base::Domain::create(mmB, 34, 0);
    mmA->addBlockHolder(34);
    EXPECT_EQ(mmA->liveBlockHolder(), 34);
    b->destroy();
    EXPECT_EQ(mmA->liveBlockHolder(), -1);
    auto* again = ostrel_base::Domain::create(mmB, 34, 0);
    EXPECT_EQ(mmA->liveBlockHolder(), -1);
    again->destroy();
    ostrel_base::Domain::setCurrentDomain(nullptr);
    mmB->destroy();
    mmA->destroy();
}
