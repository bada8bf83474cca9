// The sampler's pad-grid pages drawn whole, against filling the same 64 pads with the
// framework's clearGridColors in the same run:
//
// - BM_SamplerGridFullPage/<page>: gr_UpdateFullGrid of pages 0 (sample start and loop
//   length), 1 (zone play), 2 (filter), 3 (buffer and keyboards), 8 (zoom) and 9 (zone
//   select) of a sampler of eight sample zones, into a 64-pad buffer.
// - BM_SamplerClearGridColorsReference: the 64 pads filled with clearGridColors.
//
//   taskset -c 2 ./build/release/bench/bench_SamplerGridBench --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true
//
// Instructions: SAMPLERGRID_ITERATIONS=2000 taskset -c 2 valgrind --tool=callgrind
//   '--toggle-collect=*samplerGridBench*' ./build/release/bench/bench_SamplerGridBench
//   '--benchmark_filter=^<name>/iterations' and divide the total by the iteration count.

#include "engine/AllLayers.h"
#include "model/device/RemoteManager.h"
#include "model/framework/GridRemote.h"
#include "module/sampler/RuzirIdaveze.h"

#include "BenchEngine.h"
#include "GridBenchManager.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

using ostrel_bench::GridBenchManager;
using ostrel_module::RuzirIdaveze;

void samplerGridIterations(benchmark::internal::Benchmark* b)
{
    ostrel_bench::iterationsFromEnvironment(b, "SAMPLERGRID_ITERATIONS");
}

// A sampler of eight sample zones over two buffers, its grid record made before any timed
// call, showing `page`.
struct SamplerGridRig {
    explicit SamplerGridRig(uint32_t page)
    {
        ostrel_model::installAllLayers();
        m = e.keep(RuzirIdaveze::create(e.mm));
        m->setUpAsNewModule(RuzirIdaveze::createModuleMeta(e.mm), RuzirIdaveze::kName);
        m->setEngineContext(e.ctx);
        m->setNumBuffers(2);
        m->setNumZones(8);
        for (uint32_t z = 0; z < 8; ++z)
            m->setupNewZone(z, 0, z % 2, 0, 0, 0.0f, 100.0f);
        m->setZoneParm(RuzirIdaveze::kZoomStart, 0, ostrel_base::ParamValue::fromFloat(20.0f));
        m->setZoneParm(RuzirIdaveze::kZoomEnd, 0, ostrel_base::ParamValue::fromFloat(60.0f));
        m->setZoneParm(RuzirIdaveze::kSampleStart, 0, ostrel_base::ParamValue::fromFloat(30.0f));
        grid = ostrel_base::Object::construct<GridBenchManager>(e.mm);
        grid->initWithId(0, ostrel_model::RemoteManager::kEntityType, 9);
        grid->retain();
        m->getModuleRemoteInfo(grid);
        uint32_t colour = 0, style = 0;
        if (page >= 2 && page <= 7) {
            m->handleSceneBtn(grid, page, 1, &colour, &style);
        } else if (page == 1 || page == 9) {
            m->handleSceneBtn(grid, 1, 1, &colour, &style);
            if (page == 9)
                m->handleSceneBtn(grid, 1, 1, &colour, &style);
        } else if (page == 8) {
            m->handleSceneBtn(grid, 0, 1, &colour, &style);
        }
        e.domain->drainAutoreleasePool();
    }
    ~SamplerGridRig() { grid->release(); }

    ostrel_bench::BenchEngine e;
    RuzirIdaveze* m = nullptr;
    GridBenchManager* grid = nullptr;
};

__attribute__((noinline)) void samplerGridBenchFullPage(RuzirIdaveze* m, GridBenchManager* grid, uint32_t* pads)
{
    m->gr_UpdateFullGrid(grid, pads, 8, 8);
}

__attribute__((noinline)) void samplerGridBenchClear(uint32_t* pads)
{
    ostrel_model::StandardModule::clearGridColors(pads, 64);
}

void BM_SamplerGridFullPage(benchmark::State& state)
{
    SamplerGridRig rig(uint32_t(state.range(0)));
    if (rig.m->getGridPage(rig.grid) != uint32_t(state.range(0))) {
        state.SkipWithError("the page was not chosen");
        return;
    }
    uint32_t pads[64];
    for (auto _ : state) {
        samplerGridBenchFullPage(rig.m, rig.grid, pads);
        benchmark::DoNotOptimize(pads);
    }
}

void BM_SamplerClearGridColorsReference(benchmark::State& state)
{
    uint32_t pads[64];
    for (auto _ : state) {
        samplerGridBenchClear(pads);
        benchmark::DoNotOptimize(pads);
    }
}

BENCHMARK(BM_SamplerGridFullPage)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(8)->Arg(9)->Apply(samplerGridIterations);
BENCHMARK(BM_SamplerClearGridColorsReference)->Apply(samplerGridIterations);

} // namespace
