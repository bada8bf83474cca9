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

SamplerBench& bench()
{
    static SamplerBench* b = new SamplerBench();
    return *b;
}

void BM_ZoneParamById(benchmark::State& state)
{
    RuzirIdaveze* m = bench().sampler;
    for (auto _ : state)
        benchmark::DoNotOptimize(m->getIndexedParamById(5050, 1));
}
BENCHMARK(BM_ZoneParamById);

void BM_ZoneStoreDirect(benchmark::State& state)
{
    ostrel_base::ParamValueArray* store = bench().sampler->getZoneInfo(1)->getStore();
    for (auto _ : state) {
        benchmark::DoNotOptimize(store);
        benchmark::DoNotOptimize(store->getValue(5050 - 5001));
    }
}
BENCHMARK(BM_ZoneStoreDirect);

void BM_BufferParamById(benchmark::State& state)
{
    RuzirIdaveze* m = bench().sampler;
    for (auto _ : state)
        benchmark::DoNotOptimize(m->getIndexedParamById(6006, 1));
}
BENCHMARK(BM_BufferParamById);

void BM_BufferStoreDirect(benchmark::State& state)
{
    ostrel_base::ParamValueArray* store = bench().sampler->getBufferInfo(1)->getStore();
    for (auto _ : state) {
        benchmark::DoNotOptimize(store);
        benchmark::DoNotOptimize(store->getValue(6006 - 6001));
    }
}
BENCHMARK(BM_BufferStoreDirect);

} // namespace
