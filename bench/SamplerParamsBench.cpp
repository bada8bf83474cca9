// Reading a sampler's zone and buffer parameters by id and index, against a direct read of the
// store entry in the same run:
//
// - BM_ZoneParamById / BM_BufferParamById: RuzirIdaveze::getIndexedParamById for "Zone Volume"
//   (5050) of zone 1 and "Feedback" (6006) of buffer 1.
// - BM_ZoneStoreDirect / BM_BufferStoreDirect: the reference, the record's store entry read by
//   its index (id - 5001, id - 6001).
//
//   taskset -c 2 ./build/release/bench/bench_SamplerParamsBench --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true
//
// Instruction counts, each read through a function of its own that callgrind can collect
// alone (a fixed iteration count; divide by it):
//
//   SAMPLERPARAMSBENCH_ITERATIONS=100000 valgrind --tool=callgrind
//       '--toggle-collect=*paramBenchZoneById*' ./bench_SamplerParamsBench
//       --benchmark_filter=BM_ZoneParamById
//   (paramBenchZoneDirect with BM_ZoneStoreDirect, paramBenchBufferById with BM_BufferParamById,
//   paramBenchBufferDirect with BM_BufferStoreDirect)

#include "base/ParamValueArray.h"
#include "engine/AllLayers.h"
#include "module/sampler/BufferInfo.h"
#include "module/sampler/RuzirIdaveze.h"
#include "module/sampler/ZoneInfo.h"

#include "BenchEngine.h"

#include <benchmark/benchmark.h>

namespace {

using ostrel_module::RuzirIdaveze;

struct SamplerBench {
    SamplerBench()
    {
        ostrel_model::installAllLayers();
        engine = new ostrel_bench::BenchEngine();
        sampler = engine->keep(RuzirIdaveze::create(engine->mm));
        sampler->setUpAsNewModule(RuzirIdaveze::createModuleMeta(engine->mm), RuzirIdaveze::kName);
        sampler->setNumZones(2);
        sampler->setNumBuffers(2);
        sampler->setupNewZone(0, 0, 0, 0, 0, 0.0f, 100.0f);
        sampler->setupNewZone(1, 0, 1, 0, 0, 0.0f, 100.0f);
        sampler->getBufferInfo(0);
        sampler->getBufferInfo(1);
    }
    ostrel_bench::BenchEngine* engine = nullptr;
    RuzirIdaveze* sampler = nullptr;
};

void setup(benchmark::internal::Benchmark* b)
{
    ostrel_bench::iterationsFromEnvironment(b, "SAMPLERPARAMSBENCH_ITERATIONS");
}

// One read each, kept out of line so callgrind can count exactly the read and its call.
__attribute__((noinline)) ostrel_base::ParamValue paramBenchZoneById(RuzirIdaveze* m)
{
    return m->getIndexedParamById(5050, 1);
}
__attribute__((noinline)) ostrel_base::ParamValue paramBenchZoneDirect(ostrel_base::ParamValueArray* store)
{
    return store->getValue(5050 - 5001);
}
__attribute__((noinline)) ostrel_base::ParamValue paramBenchBufferById(RuzirIdaveze* m)
{
    return m->getIndexedParamById(6006, 1);
}
__attribute__((noinline)) ostrel_base::ParamValue paramBenchBufferDirect(ostrel_base::ParamValueArray* store)
{
    return store->getValue(6006 - 6001);
}

SamplerBench& bench()
{
    static SamplerBench* b = new SamplerBench();
    return *b;
}

void BM_ZoneParamById(benchmark::State& state)
{
    RuzirIdaveze* m = bench().sampler;
    for (auto _ : state)
        benchmark::DoNotOptimize(paramBenchZoneById(m));
}
BENCHMARK(BM_ZoneParamById)->Apply(setup);

void BM_ZoneStoreDirect(benchmark::State& state)
{
    ostrel_base::ParamValueArray* store = bench().sampler->getZoneInfo(1)->getStore();
    for (auto _ : state) {
        benchmark::DoNotOptimize(store);
        benchmark::DoNotOptimize(paramBenchZoneDirect(store));
    }
}
BENCHMARK(BM_ZoneStoreDirect)->Apply(setup);

void BM_BufferParamById(benchmark::State& state)
{
    RuzirIdaveze* m = bench().sampler;
    for (auto _ : state)
        benchmark::DoNotOptimize(paramBenchBufferById(m));
}
BENCHMARK(BM_BufferParamById)->Apply(setup);

void BM_BufferStoreDirect(benchmark::State& state)
{
    ostrel_base::ParamValueArray* store = bench().sampler->getBufferInfo(1)->getStore();
    for (auto _ : state) {
        benchmark::DoNotOptimize(store);
        benchmark::DoNotOptimize(paramBenchBufferDirect(store));
    }
}
BENCHMARK(BM_BufferStoreDirect)->Apply(setup);

} // namespace
