// The master clock's render pass per cycle, beside an empty session's cycle in the same run:
//
// - BM_ClockRunning/<frames>: a running master clock (no groove) and the cycle's autorelease
//   drain. The context names no engine, so the clock posts no messages: one beat message per
//   3000 control frames is not what a cycle costs.
// - BM_ClockGrooved/<frames>: the same with GrooveAmount 100 over a four-beat template, so
//   every frame goes through the groove map.
// - BM_EmptySessionReference/<frames>: a session without groups rendered, with the same drain:
//   what every cycle costs before any module renders.
//
//   taskset -c 2 ./build/<dir>/bench/bench_GrooveClockBench --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true
//
// Instructions per cycle: CLOCKBENCH_ITERATIONS=10000 valgrind --tool=callgrind
//   '--toggle-collect=*clockCycle*' ./bench_GrooveClockBench --benchmark_filter=BM_ClockGrooved/64/
// ('*sessionCycle*' for the reference) and divide the collected count by the iteration count
// (the rig's 20 warm-up cycles are collected too).

#include "base/String.h"
#include "engine/AllLayers.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/Port.h"
#include "model/session/Session.h"
#include "module/midi/GrooveClock.h"

#include "BenchEngine.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

using ostrel_module::GrooveClock;

constexpr double kRate = 48000.0;

void applyIterations(benchmark::internal::Benchmark* b)
{
    ostrel_bench::iterationsFromEnvironment(b, "CLOCKBENCH_ITERATIONS");
}

// A context that names no engine, for both rigs alike.
void useEnginelessContext(ostrel_bench::BenchEngine& e, uint32_t frames)
{
    e.ctx->release();
    e.ctx = e.keep(ostrel_model::RenderContext::create(e.mm, nullptr));
    e.setFrames(kRate, frames, 8);
}

struct ClockRig {
    ClockRig(uint32_t frames, bool grooved)
    {
        ostrel_model::installAllLayers();
        useEnginelessContext(e, frames);
        clock = e.keep(GrooveClock::create(e.mm));
        clock->setUpAsNewModule(GrooveClock::createModuleMeta(e.mm), "Master Clock");
        clock->setMasterClock(1);
        clock->setEngineContext(e.ctx);
        clock->preProdSetup(e.ctx);
        clock->updateBeatsPerFrame();
        if (grooved) {
            clock->setIntParam(GrooveClock::kGrooveLength, 4);
            for (uint32_t k = 1; k < 16; ++k)
                clock->setIndexedFloatParam(GrooveClock::kTimingOffsets, k, k % 2 ? 30.0f : -10.0f);
            clock->setFloatParam(GrooveClock::kGrooveAmount, 100.0f);
        }
        clock->buildTimingTable();
        clock->start();
        for (int i = 0; i < 20; ++i)
            clockCycle();
        // No figure from a clock that does not move or does not groove when it should.
        ostrel_model::MediaBuffer* groove =
            clock->getPortBuffer(e.ctx, ostrel_model::Port::kTypeClock, ostrel_model::Port::kDirOutput, 0);
        ostrel_model::MediaBuffer* standard =
            clock->getPortBuffer(e.ctx, ostrel_model::Port::kTypeClock, ostrel_model::Port::kDirOutput, 1);
        if (!groove || !standard || !(clock->getCurrentBeat() > 0.0))
            std::abort();
        const double g = static_cast<const double*>(groove->getView())[0];
        const double s = static_cast<const double*>(standard->getView())[0];
        if (grooved == (g == s))
            std::abort();
    }
    __attribute__((noinline)) void clockCycle()
    {
        e.ctx->beginSession(1, 120.0f, clock->getCurrentBeat(), 4);
        clock->render(e.ctx);
        e.domain->drainAutoreleasePool();
    }
    ostrel_bench::BenchEngine e;
    GrooveClock* clock = nullptr;
};

struct EmptySessionRig {
    explicit EmptySessionRig(uint32_t frames)
    {
        ostrel_model::installAllLayers();
        useEnginelessContext(e, frames);
        session = e.keep(ostrel_model::Session::create(e.mm, ostrel_base::String::create(e.mm, "Empty")));
        session->setEngineContext(e.ctx);
        session->preProdSetup(e.ctx);
    }
    __attribute__((noinline)) void sessionCycle()
    {
        e.ctx->beginSession(0, 120.0f, 0.0, 4);
        session->render(e.ctx);
        e.domain->drainAutoreleasePool();
    }
    ostrel_bench::BenchEngine e;
    ostrel_model::Session* session = nullptr;
};

void runClock(benchmark::State& state, bool grooved)
{
    ClockRig rig(uint32_t(state.range(0)), grooved);
    for (auto _ : state)
        rig.clockCycle();
}

void BM_ClockRunning(benchmark::State& state) { runClock(state, false); }
void BM_ClockGrooved(benchmark::State& state) { runClock(state, true); }

void BM_EmptySessionReference(benchmark::State& state)
{
    EmptySessionRig rig(uint32_t(state.range(0)));
    for (auto _ : state)
        rig.sessionCycle();
}

BENCHMARK(BM_ClockRunning)->Arg(64)->Arg(1024)->Apply(applyIterations);
BENCHMARK(BM_ClockGrooved)->Arg(64)->Arg(1024)->Apply(applyIterations);
BENCHMARK(BM_EmptySessionReference)->Arg(64)->Arg(1024)->Apply(applyIterations);

} // namespace
