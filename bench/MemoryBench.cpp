// Pool allocation against the general heap, in one run so both see the same machine load.
//
// Pairs: a batch of allocations then their frees on one thread, for the pool (zeroed blocks)
// against malloc+free and calloc+free, at 16, 64, 512 and 4096 bytes.
//
// Way home: blocks made on one thread are released on another. For the pools the releasing
// thread sends them home on the memory queue and the home thread frees them at its next
// drain; the reference is glibc's free of blocks another thread allocated. The two threads
// hand a batch back and forth, so the time per item is what one block costs on both sides
// together. OSTREL_BENCH_CPUS=a,b pins the home thread to CPU a and the other to CPU b.
//
// Instruction counts (repeatable on a shared machine): the `Counted*` functions run a fixed
// number of operations, so
//   valgrind --tool=callgrind --toggle-collect='*CountedPoolPairs*' bench_MemoryBench
//       --benchmark_filter=Counted
// divided by kCountedPairs gives the instructions of one alloc+free; likewise
// '*CountedSendHome*' and '*CountedDrainHome*' with --benchmark_filter=CountedWayHome for one
// block's way home (999,936 blocks: whole batches of 256).
#include "base/AtomicMemQueue.h"
#include "base/Domain.h"
#include "base/MemoryManager.h"

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace ostrel_base;

namespace {
constexpr int kBatch = 256;
constexpr int kCountedPairs = 1000000;

void pinTo(int which)
{
    const char* cpus = getenv("OSTREL_BENCH_CPUS");
    if (!cpus)
        return;
    const std::string list(cpus);
    const size_t comma = list.find(',');
    const int cpu = atoi(which == 0 ? list.c_str() : list.c_str() + (comma == std::string::npos ? 0 : comma + 1));
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

// --- pairs on one thread ---

void poolPairs(benchmark::State& state, bool locked)
{
    const uint32_t size = uint32_t(state.range(0));
    MemoryManager* mm = MemoryManager::create(1 << 20, locked);
    std::vector<void*> blocks(kBatch);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            blocks[i] = mm->alloc(size);
        for (int i = 0; i < kBatch; ++i)
            mm->free(size, blocks[i]);
        benchmark::DoNotOptimize(blocks.data());
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    mm->destroy();
}

void BM_PoolAllocFree(benchmark::State& state) { poolPairs(state, false); }
void BM_LockedPoolAllocFree(benchmark::State& state) { poolPairs(state, true); }

void BM_HeapMallocFree(benchmark::State& state)
{
    const size_t size = size_t(state.range(0));
    std::vector<void*> blocks(kBatch);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            blocks[i] = malloc(size);
        for (int i = 0; i < kBatch; ++i)
            free(blocks[i]);
        benchmark::DoNotOptimize(blocks.data());
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_HeapCallocFree(benchmark::State& state)
{
    const size_t size = size_t(state.range(0));
    std::vector<void*> blocks(kBatch);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            blocks[i] = calloc(1, size);
        for (int i = 0; i < kBatch; ++i)
            free(blocks[i]);
        benchmark::DoNotOptimize(blocks.data());
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// --- fixed counts for callgrind ---

__attribute__((noinline)) void CountedPoolPairs(MemoryManager* mm, uint32_t size)
{
    for (int i = 0; i < kCountedPairs; ++i) {
        void* block = mm->alloc(size);
        benchmark::DoNotOptimize(block);
        mm->free(size, block);
    }
}

__attribute__((noinline)) void CountedMallocPairs(size_t size)
{
    for (int i = 0; i < kCountedPairs; ++i) {
        void* block = malloc(size);
        benchmark::DoNotOptimize(block);
        free(block);
    }
}

__attribute__((noinline)) void CountedCallocPairs(size_t size)
{
    for (int i = 0; i < kCountedPairs; ++i) {
        void* block = calloc(1, size);
        benchmark::DoNotOptimize(block);
        free(block);
    }
}

void BM_Counted(benchmark::State& state)
{
    MemoryManager* mm = MemoryManager::create(1 << 20, false);
    for (auto _ : state) {
        CountedPoolPairs(mm, 64);
        CountedMallocPairs(64);
        CountedCallocPairs(64);
    }
    mm->destroy();
}

// The way home on one thread, for instruction counts: the releasing side's part and the
// home side's drain, each over kCountedPairs blocks in batches.
__attribute__((noinline)) void CountedSendHome(MemoryManager* abroad, void** batch, int count)
{
    for (int i = 0; i < count; ++i)
        abroad->freeFromDomain(64, batch[i], 1);
}

__attribute__((noinline)) void CountedDrainHome(MemoryManager* home) { home->drainMemoryQueues(); }

void BM_CountedWayHome(benchmark::State& state)
{
    MemoryManager* home = MemoryManager::create(1 << 20, false);
    MemoryManager* abroad = MemoryManager::create(1 << 20, false);
    Domain* homeDomain = Domain::create(home, 1, 0);
    Domain* abroadDomain = Domain::create(abroad, 2, 0);
    AtomicMemQueue* toHome = AtomicMemQueue::create(nullptr, AtomicMemQueue::kDefaultCapacity);
    home->addMemoryQueueToRead(toHome, 2, 0);
    abroad->addMemoryQueueForDomain(toHome, 1, 0);
    std::vector<void*> batch(kBatch);
    for (auto _ : state) {
        for (int round = 0; round < kCountedPairs / kBatch; ++round) {
            for (int i = 0; i < kBatch; ++i)
                batch[i] = home->alloc(64);
            CountedSendHome(abroad, batch.data(), kBatch);
            CountedDrainHome(home);
        }
    }
    home->removeMemoryQueueToRead(2, 0);
    abroad->removeMemoryQueueForDomain(1, 0);
    toHome->destroy();
    abroadDomain->destroy();
    homeDomain->destroy();
    abroad->destroy();
    home->destroy();
}

// --- the way home ---

// Two threads take turns over one batch: the home thread makes it, the other releases it.
class TakeTurns {
public:
    template <class Release>
    explicit TakeTurns(Release release)
        : releaser([this, release] {
              pinTo(1);
              for (;;) {
                  while (turn.load(std::memory_order_acquire) != 1)
                      if (stop.load(std::memory_order_relaxed))
                          return;
                  release(batch);
                  turn.store(0, std::memory_order_release);
              }
          })
    {
        pinTo(0);
    }
    ~TakeTurns()
    {
        stop = true;
        releaser.join();
    }
    void handOver()
    {
        turn.store(1, std::memory_order_release);
        while (turn.load(std::memory_order_acquire) != 0) {
        }
    }
    void* batch[kBatch] = {};

private:
    std::atomic<int> turn{0};
    std::atomic<bool> stop{false};
    std::thread releaser;
};

void BM_WayHomePool(benchmark::State& state)
{
    const uint32_t size = uint32_t(state.range(0));
    MemoryManager* home = MemoryManager::create(1 << 20, false);
    MemoryManager* abroad = MemoryManager::create(1 << 20, false);
    Domain* homeDomain = Domain::create(home, 1, 0);
    Domain* abroadDomain = Domain::create(abroad, 2, 0);
    // The queue on which the other domain sends this one's blocks home.
    AtomicMemQueue* toHome = AtomicMemQueue::create(nullptr, AtomicMemQueue::kDefaultCapacity);
    home->addMemoryQueueToRead(toHome, 2, 0);
    abroad->addMemoryQueueForDomain(toHome, 1, 0);
    {
        TakeTurns turns([abroad, size](void** batch) {
            for (int i = 0; i < kBatch; ++i)
                abroad->freeFromDomain(size, batch[i], 1);
        });
        for (auto _ : state) {
            for (int i = 0; i < kBatch; ++i)
                turns.batch[i] = home->alloc(size);
            turns.handOver();
            home->drainMemoryQueues();
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    home->removeMemoryQueueToRead(2, 0);
    abroad->removeMemoryQueueForDomain(1, 0);
    toHome->destroy();
    abroadDomain->destroy();
    homeDomain->destroy();
    abroad->destroy();
    home->destroy();
}

void BM_WayHomeGlibc(benchmark::State& state)
{
    const size_t size = size_t(state.range(0));
    TakeTurns turns([](void** batch) {
        for (int i = 0; i < kBatch; ++i)
            free(batch[i]);
    });
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            turns.batch[i] = calloc(1, size);
        turns.handOver();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

} // namespace

BENCHMARK(BM_PoolAllocFree)->Arg(16)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(BM_LockedPoolAllocFree)->Arg(16)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(BM_HeapMallocFree)->Arg(16)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(BM_HeapCallocFree)->Arg(16)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(BM_WayHomePool)->Arg(64)->Arg(512)->UseRealTime();
BENCHMARK(BM_WayHomeGlibc)->Arg(64)->Arg(512)->UseRealTime();
BENCHMARK(BM_Counted)->Iterations(1);
BENCHMARK(BM_CountedWayHome)->Iterations(1);
