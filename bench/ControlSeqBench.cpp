// The control sequencer's render per cycle beside the gate sequencer's, both playing on a
// running master clock in the same rig and the same run:
//
// - BM_ControlSeqRampCycle/<frames>: a control sequencer ramping linearly between its sixteen
//   step values with Slew 0.2 (the most work per frame), clock and sequencer per cycle.
// - BM_ControlSeqHeldCycle/<frames>: the same with held steps and no slew.
// - BM_GateSeqReferenceCycle/<frames>: a gate sequencer (half gates) in the same rig.
// - BM_CtlSeqClockOnlyReference/<frames>: the clock alone; each sequencer's own cost is the
//   difference.
//
//   taskset -c 2 ./build/<dir>/bench/bench_ControlSeqBench --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true
//
// Instructions: CTLSEQBENCH_ITERATIONS=2000 valgrind --tool=callgrind
//   '--toggle-collect=*ctlSeqBenchRender*' ./bench_ControlSeqBench
//   --benchmark_filter=BM_ControlSeqRampCycle/64/ ('*ctlSeqBenchGateRender*' with
//   BM_GateSeqReferenceCycle for the reference), divided by the iteration count plus the rig's
//   20 warm-up cycles: the toggled functions hold the sequencer's render alone.

#include "engine/AllLayers.h"
#include "model/framework/Port.h"
#include "module/midi/GrooveClock.h"
#include "module/sequencer/ControlSeq.h"
#include "module/sequencer/GateSeq.h"

#include "BenchEngine.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

using ostrel_model::Port;
using ostrel_module::ControlSeq;
using ostrel_module::GateSeq;
using ostrel_module::GrooveClock;

constexpr double kCtlSeqBenchRate = 48000.0;
constexpr int kCtlSeqBenchWarmUp = 20;

void ctlSeqBenchIterations(benchmark::internal::Benchmark* b)
{
    ostrel_bench::iterationsFromEnvironment(b, "CTLSEQBENCH_ITERATIONS");
}

__attribute__((noinline)) void ctlSeqBenchRender(ControlSeq* seq, ostrel_model::RenderContext* ctx)
{
    seq->render(ctx);
}

__attribute__((noinline)) void ctlSeqBenchGateRender(GateSeq* seq, ostrel_model::RenderContext* ctx)
{
    seq->render(ctx);
}

enum class CtlSeqBenchKind { kRamp, kHeld, kGate, kClockOnly };

struct CtlSeqRig {
    CtlSeqRig(uint32_t frames, CtlSeqBenchKind kind) : kind(kind)
    {
        ostrel_model::installAllLayers();
        e.ctx->release();
        e.ctx = e.keep(ostrel_model::RenderContext::create(e.mm, nullptr));
        e.setFrames(kCtlSeqBenchRate, frames, 8);
        clock = e.keep(GrooveClock::create(e.mm));
        clock->setUpAsNewModule(GrooveClock::createModuleMeta(e.mm), "Master Clock");
        clock->setMasterClock(1);
        clock->setEngineContext(e.ctx);
        clock->preProdSetup(e.ctx);
        clock->updateBeatsPerFrame();
        Port* clockOut = clock->getPort(Port::kTypeClock, Port::kDirOutput, 1);
        if (kind == CtlSeqBenchKind::kGate) {
            gate = e.keep(GateSeq::create(e.mm));
            gate->setUpAsNewModule(GateSeq::createModuleMeta(e.mm), "Gates");
            gate->setEngineContext(e.ctx);
            gate->preProdSetup(e.ctx);
            gate->initProdData();
            gate->getPortById(GateSeq::kClockInPortId)->addConnection(clockOut);
            for (uint32_t s = 0; s < 16; ++s)
                gate->setIndexedFloatParam(GateSeq::kStepValue, s, 0.5f);
        } else {
            ctl = e.keep(ControlSeq::create(e.mm));
            ctl->setUpAsNewModule(ControlSeq::createModuleMeta(e.mm), "Values");
            ctl->setEngineContext(e.ctx);
            ctl->preProdSetup(e.ctx);
            ctl->initProdData();
            ctl->getPortById(ControlSeq::kClockInPortId)->addConnection(clockOut);
            for (uint32_t s = 0; s < 16; ++s)
                ctl->setIndexedFloatParam(ControlSeq::kStepValue, s, float(int(s % 5) - 2));
            if (kind != CtlSeqBenchKind::kHeld) {
                ctl->setIntParam(ControlSeq::kStepInterpMode, ControlSeq::kInterpLinear);
                ctl->setFloatParam(ControlSeq::kSlew, 0.2f);
            }
        }
        e.ctx->beginSession(0, 120.0f, 0.0, 4);
        renderSequencer(); // takes the rate while the clock stands
        clock->start();
        for (int i = 0; i < kCtlSeqBenchWarmUp; ++i)
            cycle();
        // No figure from a sequencer that does not play.
        const uint32_t playing = gate ? gate->getPlaying() : (ctl ? ctl->getPlaying() : 1);
        if (playing != 1)
            std::abort();
    }
    void renderSequencer()
    {
        if (gate)
            ctlSeqBenchGateRender(gate, e.ctx);
        else if (ctl && kind != CtlSeqBenchKind::kClockOnly)
            ctlSeqBenchRender(ctl, e.ctx);
    }
    void cycle()
    {
        e.ctx->beginSession(1, 120.0f, clock->getCurrentBeat(), 4);
        clock->render(e.ctx);
        renderSequencer();
        e.domain->drainAutoreleasePool();
    }
    ostrel_bench::BenchEngine e;
    CtlSeqBenchKind kind;
    GrooveClock* clock = nullptr;
    ControlSeq* ctl = nullptr;
    GateSeq* gate = nullptr;
};

void ctlSeqBenchRun(benchmark::State& state, CtlSeqBenchKind kind)
{
    CtlSeqRig rig(uint32_t(state.range(0)), kind);
    for (auto _ : state)
        rig.cycle();
}

void BM_ControlSeqRampCycle(benchmark::State& state) { ctlSeqBenchRun(state, CtlSeqBenchKind::kRamp); }
void BM_ControlSeqHeldCycle(benchmark::State& state) { ctlSeqBenchRun(state, CtlSeqBenchKind::kHeld); }
void BM_GateSeqReferenceCycle(benchmark::State& state) { ctlSeqBenchRun(state, CtlSeqBenchKind::kGate); }
// The rig plays a ramping control sequencer through its warm-up, then times the clock alone.
void BM_CtlSeqClockOnlyReference(benchmark::State& state)
{
    CtlSeqRig rig(uint32_t(state.range(0)), CtlSeqBenchKind::kRamp);
    rig.kind = CtlSeqBenchKind::kClockOnly;
    for (auto _ : state)
        rig.cycle();
}

BENCHMARK(BM_ControlSeqRampCycle)->Arg(64)->Arg(1024)->Apply(ctlSeqBenchIterations);
BENCHMARK(BM_ControlSeqHeldCycle)->Arg(64)->Arg(1024)->Apply(ctlSeqBenchIterations);
BENCHMARK(BM_GateSeqReferenceCycle)->Arg(64)->Arg(1024)->Apply(ctlSeqBenchIterations);
BENCHMARK(BM_CtlSeqClockOnlyReference)->Arg(64)->Arg(1024)->Apply(ctlSeqBenchIterations);

} // namespace
