// The standard module's engine-thread write path and change queue, each beside the work it
// cannot avoid, in one run:
//
// - SetParamPlain / SetParamArray / SetParamShared64: setParamById (notified, as a parameter
//   command delivers it) on a plain integer, on one step of a 16-step array, and on a value
//   shared by all 64 presets; the change merges into its pending entry each time. Against
//   PresetStore / PresetStoreArray / PresetStoreShared64: the bare preset stores the write
//   path ends in (one store, or one per preset for the shared value).
// - QueueParamChange1000: queueParamChange of a value whose entry is among 1000 waiting
//   (the merge scans the pending arrays), keys spread over the whole list. Against
//   QueueScanReference: the same scan over a plain array of 1000 (id, index) pairs.
//
//   taskset -c 2 ./build/<dir>/bench/bench_StandardModuleBench --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true
//
// Instructions per call: STDMODBENCH_ITERATIONS=100000 valgrind --tool=callgrind
//   '--toggle-collect=*::setParam(*' ./bench_StandardModuleBench --benchmark_filter=BM_SetParamPlain
// (or '--toggle-collect=*::queueChange(*' with BM_QueueParamChange1000) and divide the
// collected count by the iteration count.

#include "base/Domain.h"
#include "base/MemoryManager.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/Preset.h"
#include "model/framework/StandardModule.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

using ostrel_base::ParamValue;
using ostrel_model::ModuleMeta;
using ostrel_model::ParamMeta;
using ostrel_model::StandardModule;

constexpr uint32_t kCount = 201;
constexpr uint32_t kSteps = 202;
constexpr uint32_t kShared = 205;

class BenchModule : public StandardModule {
public:
    uint32_t getTypeCode() const override { return ostrel_base::fourCC("bsmd"); }
};

struct Engine {
    Engine()
    {
        mm = ostrel_base::MemoryManager::create(1 << 20, false);
        domain = ostrel_base::Domain::create(mm, 2, 0);
        ostrel_base::Domain::setCurrentDomain(domain);
        meta = ModuleMeta::create(mm);
        meta->retain();
        meta->setRefStr(ostrel_base::String::create(mm, "Ostl_Bench"));
        StandardModule::addCommonParams(meta);
        StandardModule::defineIntParam(meta, nullptr, kCount, "Count", 0, 0, 0, 127, 64);
        StandardModule::defineIntParam(meta, nullptr, kSteps, "Steps", ParamMeta::kFlagNotifyAfterSet, 16, 0, 15,
                                       0);
        StandardModule::defineIntParam(meta, nullptr, kShared, "Shared", ParamMeta::kFlagShared, 0, 0, 10, 3);
        meta->finalize();
    }
    ~Engine()
    {
        domain->drainAutoreleasePool();
        meta->release();
        domain->destroy();
        ostrel_base::Domain::setCurrentDomain(nullptr);
        mm->destroy();
    }
    BenchModule* module(uint32_t presets)
    {
        auto* m = ostrel_base::Object::construct<BenchModule>(mm);
        m->initAutoreleased();
        m->retain();
        m->setModuleMeta(meta);
        m->setCurrPresetInOwnPool(0, 0);
        m->ensurePresetCount(presets);
        return m;
    }
    ostrel_base::MemoryManager* mm = nullptr;
    ostrel_base::Domain* domain = nullptr;
    ModuleMeta* meta = nullptr;
};

// A fixed count makes callgrind's totals divisible.
void applyIterations(benchmark::internal::Benchmark* b)
{
    if (const char* n = getenv("STDMODBENCH_ITERATIONS"))
        b->Iterations(atoll(n));
}

__attribute__((noinline)) void setParam(StandardModule* m, uint32_t id, uint32_t index, int32_t v)
{
    m->setParamById(id, index, ParamValue::fromInt(v), 1, 0, 0);
}

void runSetParam(benchmark::State& state, uint32_t id, uint32_t presets, uint32_t indexes)
{
    Engine e;
    BenchModule* m = e.module(presets);
    int32_t v = 0;
    uint32_t index = 0;
    for (auto _ : state) {
        setParam(m, id, index, v & 7);
        ++v;
        index = index + 1 == indexes ? 0 : index + 1;
    }
    benchmark::DoNotOptimize(m->getIntParam(kCount));
    state.SetItemsProcessed(state.iterations());
    m->release();
}

void runStore(benchmark::State& state, uint32_t id, uint32_t presets, uint32_t indexes)
{
    Engine e;
    BenchModule* m = e.module(presets);
    const ParamMeta* meta = e.meta->getParamMetaById(id);
    const int32_t offset = meta->getOffset();
    int32_t v = 0;
    uint32_t index = 0;
    for (auto _ : state) {
        const ParamValue value = ParamValue::fromInt(v & 7);
        if (meta->isShared()) {
            for (uint32_t p = 0; p < m->getNumPresets(); ++p)
                m->getPreset(int32_t(p))->setParamByOffset(offset, value);
        } else if (meta->isArray()) {
            m->getCurrPreset()->setIndexedParamByOffset(offset, index, value);
        } else {
            m->getCurrPreset()->setParamByOffset(offset, value);
        }
        ++v;
        index = index + 1 == indexes ? 0 : index + 1;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    m->release();
}

void BM_SetParamPlain(benchmark::State& s) { runSetParam(s, kCount, 1, 1); }
void BM_PresetStore(benchmark::State& s) { runStore(s, kCount, 1, 1); }
void BM_SetParamArray(benchmark::State& s) { runSetParam(s, kSteps, 1, 16); }
void BM_PresetStoreArray(benchmark::State& s) { runStore(s, kSteps, 1, 16); }
void BM_SetParamShared64(benchmark::State& s) { runSetParam(s, kShared, 64, 1); }
void BM_PresetStoreShared64(benchmark::State& s) { runStore(s, kShared, 64, 1); }

__attribute__((noinline)) void queueChange(StandardModule* m, uint32_t id, int32_t v)
{
    m->queueParamChange(id, 0, ParamValue::fromInt(v), 0);
}

void BM_QueueParamChange1000(benchmark::State& state)
{
    Engine e;
    BenchModule* m = e.module(1);
    for (uint32_t i = 0; i < 1000; ++i)
        m->queueParamChange(1000 + i, 0, ParamValue::fromInt(0), 0);
    uint32_t k = 0;
    for (auto _ : state) {
        queueChange(m, 1000 + k, int32_t(k));
        k = (k + 379) % 1000; // visits every key, in an order the cache cannot predict
    }
    state.SetItemsProcessed(state.iterations());
    m->release();
}

__attribute__((noinline)) bool scanPairs(const std::vector<uint32_t>& pairs, uint32_t id, uint32_t index)
{
    for (size_t at = 0; at + 1 < pairs.size(); at += 2)
        if (pairs[at] == id && pairs[at + 1] == index)
            return true;
    return false;
}

void BM_QueueScanReference(benchmark::State& state)
{
    std::vector<uint32_t> pairs;
    for (uint32_t i = 0; i < 1000; ++i) {
        pairs.push_back(1000 + i);
        pairs.push_back(0);
    }
    uint32_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(scanPairs(pairs, 1000 + k, 0));
        k = (k + 379) % 1000;
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_SetParamPlain)->Apply(applyIterations);
BENCHMARK(BM_PresetStore)->Apply(applyIterations);
BENCHMARK(BM_SetParamArray)->Apply(applyIterations);
BENCHMARK(BM_PresetStoreArray)->Apply(applyIterations);
BENCHMARK(BM_SetParamShared64)->Apply(applyIterations);
BENCHMARK(BM_PresetStoreShared64)->Apply(applyIterations);
BENCHMARK(BM_QueueParamChange1000)->Apply(applyIterations);
BENCHMARK(BM_QueueScanReference)->Apply(applyIterations);

} // namespace
