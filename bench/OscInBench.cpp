// The OscIn module's render with all eight CV outputs driven (a list of eight values arrived
// once), per cycle of 1024 audio frames (128 control frames), against FillEightRef: the same
// eight buffers filled with a constant by std::fill, the floor any module writing eight
// constant outputs has. OscInReceive: one OSC list message handed to the module and a cycle.
//
//   taskset -c 2 ./build/release/bench/bench_OscInBench --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true
//
// Instructions, each counted inside its noinline function only:
//   OSCINBENCH_ITERATIONS=1000 valgrind --tool=callgrind '--toggle-collect=*oscInBenchCycle*'
//       ./build/release/bench/bench_OscInBench --benchmark_filter='^BM_OscInRender'
//   OSCINBENCH_ITERATIONS=1000 valgrind --tool=callgrind '--toggle-collect=*oscInRefFill*'
//       ./build/release/bench/bench_OscInBench --benchmark_filter='^BM_FillEightRef'
// The filter must not end in '$': with a set iteration count the benchmarks are named
// "BM_OscInRender/iterations:1000". BM_OscInRender calls oscInBenchCycle once before its loop,
// so its count covers 1001 cycles, the reference's 1000 fills.

#include "base/ParamValueArray.h"
#include "base/String.h"
#include "engine/AllLayers.h"
#include "event/OscEvent.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/Port.h"
#include "module/midi/OscIn.h"

#include "BenchEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>

namespace {

using ostrel_model::MediaBuffer;
using ostrel_model::Port;
using ostrel_module::OscIn;

void oscInIterations(benchmark::internal::Benchmark* b)
{
    ostrel_bench::iterationsFromEnvironment(b, "OSCINBENCH_ITERATIONS");
}

__attribute__((noinline)) void oscInBenchCycle(OscIn* m, ostrel_model::RenderContext* ctx) { m->render(ctx); }

__attribute__((noinline)) void oscInRefFill(float* const* outs, uint32_t n, const float* values)
{
    for (uint32_t k = 0; k < OscIn::kOutputs; ++k)
        std::fill(outs[k], outs[k] + n, values[k]);
}

struct OscInBenchSetup {
    explicit OscInBenchSetup(ostrel_bench::BenchEngine& e) : engine(e)
    {
        ostrel_model::installAllLayers();
        engine.setFrames(48000.0, 1024, 8);
        module = OscIn::create(e.mm);
        module->retain();
        module->setUpAsNewModule(OscIn::createModuleMeta(e.mm), "osc");
        module->setEngineContext(e.ctx);
        module->preProdSetup(e.ctx);
        module->initProdData();
        module->setProperty(OscIn::kPropAddress, ostrel_base::String::create(e.mm, "/bench"), nullptr);
        e.domain->drainAutoreleasePool();
    }
    ~OscInBenchSetup() { module->release(); }
    ostrel_event::OscEvent* eightValues(float base)
    {
        ostrel_base::ParamValueArray* list = ostrel_base::ParamValueArray::create(engine.mm, 8);
        for (uint32_t i = 0; i < 8; ++i)
            list->addFloat(base + 0.1f * float(i));
        return ostrel_event::OscEvent::createWithList(engine.mm, ostrel_base::String::create(engine.mm, "/bench"),
                                                      list);
    }
    void deliver(ostrel_event::OscEvent* event)
    {
        uint64_t r1 = 0, r2 = 0;
        module->handleEvent(event, &r1, &r2);
    }
    ostrel_bench::BenchEngine& engine;
    OscIn* module = nullptr;
};

void BM_OscInRender(benchmark::State& state)
{
    ostrel_bench::BenchEngine e;
    OscInBenchSetup b(e);
    b.deliver(b.eightValues(0.5f));
    oscInBenchCycle(b.module, e.ctx);
    e.domain->drainAutoreleasePool();
    if (b.module->getOutputCount() != 8)
        std::abort();
    for (auto _ : state)
        oscInBenchCycle(b.module, e.ctx);
    state.SetItemsProcessed(int64_t(state.iterations()) * 8 * e.ctx->getNumCtlFrames());
}

void BM_FillEightRef(benchmark::State& state)
{
    ostrel_bench::BenchEngine e;
    OscInBenchSetup b(e);
    float* outs[OscIn::kOutputs];
    for (uint32_t k = 0; k < OscIn::kOutputs; ++k) {
        MediaBuffer* buffer = b.module->getPortBuffer(e.ctx, Port::kTypeCv, Port::kDirOutput, k);
        outs[k] = buffer ? buffer->getSamples() : nullptr;
        if (!outs[k])
            std::abort();
    }
    const float values[OscIn::kOutputs] = {0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 1.1f, 1.2f};
    const uint32_t n = e.ctx->getNumCtlFrames();
    for (auto _ : state) {
        oscInRefFill(outs, n, values);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 8 * n);
}

void BM_OscInReceive(benchmark::State& state)
{
    ostrel_bench::BenchEngine e;
    OscInBenchSetup b(e);
    float base = 0.0f;
    for (auto _ : state) {
        b.deliver(b.eightValues(base));
        oscInBenchCycle(b.module, e.ctx);
        b.module->sendPendingParamChanges();
        e.domain->drainAutoreleasePool();
        base += 0.001f;
    }
}

} // namespace

BENCHMARK(BM_OscInRender)->Apply(oscInIterations);
BENCHMARK(BM_FillEightRef)->Apply(oscInIterations);
BENCHMARK(BM_OscInReceive)->Apply(oscInIterations);
