// Pool allocation against the general heap, in one run so both see the same machine load.
#include "base/Domain.h"
#include "base/MemoryManager.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

using namespace ostrel_base;

namespace {
constexpr int kBatch = 256;

void BM_PoolAllocFree(benchmark::State& state)
{
    const uint32_t size = uint32_t(state.range(0));
    MemoryManager* mm = MemoryManager::create(1 << 20, false);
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
} // namespace

BENCHMARK(BM_PoolAllocFree)->Arg(32)->Arg(256)->Arg(2048);
BENCHMARK(BM_HeapCallocFree)->Arg(32)->Arg(256)->Arg(2048);
