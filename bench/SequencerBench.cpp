// The gate sequencer's render pass and the step machine's successor rule, each beside a
// reference measured in the same run:
//
// - BM_GateSeqCycle/<frames>: a running master clock and a playing gate sequencer (every step
//   a half gate, Divide In unconnected) rendered per cycle, with the autorelease drain.
// - BM_ClockOnlyReference/<frames>: the same rig without the sequencer's render: what the
//   clock costs. The sequencer's own cost is the difference.
// - BM_SeqBasicNextStep: seqBasicNextStep from each of the 512 steps of a sequence whose odd
//   steps are skipped (the parameters read by position through the current preset).
// - BM_PlainSkipScanReference: the same successors found by a plain scan of a skip array.
// - BM_AdvanceStep: the step machine's advance (Current Step stored, then the successor
//   found) over the same 512 steps: count '*Sequencer::seqBasicNextStep(*' alone for the
//   successor walk as the step machine makes it, after its own store of Current Step.
//
//   taskset -c 2 ./build/<dir>/bench/bench_SequencerBench --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true
//
// Instructions: SEQBENCH_ITERATIONS=2000 valgrind --tool=callgrind '--toggle-collect=*gateSeqCycle*'
//   ./bench_SequencerBench --benchmark_filter=BM_GateSeqCycle/64/ ('*clockOnlyCycle*' for the
//   reference) and divide by the iteration count (the rig's 20 warm-up cycles are counted too);
//   '*seqBenchWalkSequencer*' and '*seqBenchWalkPlain*' for the successor walks (512 calls each).

#include "engine/AllLayers.h"
#include "model/framework/Port.h"
#include "module/midi/GrooveClock.h"
#include "module/sequencer/GateSeq.h"

#include "BenchEngine.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

using ostrel_model::Port;
using ostrel_module::GateSeq;
using ostrel_module::GrooveClock;

constexpr double kSeqBenchRate = 48000.0;
constexpr int32_t kSeqBenchSteps = 512;

void seqBenchIterations(benchmark::internal::Benchmark* b)
{
    ostrel_bench::iterationsFromEnvironment(b, "SEQBENCH_ITERATIONS");
}

struct GateSeqRig {
    explicit GateSeqRig(uint32_t frames)
    {
        ostrel_model::installAllLayers();
        e.ctx->release();
        e.ctx = e.keep(ostrel_model::RenderContext::create(e.mm, nullptr));
        e.setFrames(kSeqBenchRate, frames, 8);
        clock = e.keep(GrooveClock::create(e.mm));
        clock->setUpAsNewModule(GrooveClock::createModuleMeta(e.mm), "Master Clock");
        clock->setMasterClock(1);
        clock->setEngineContext(e.ctx);
        clock->preProdSetup(e.ctx);
        clock->updateBeatsPerFrame();
        seq = e.keep(GateSeq::create(e.mm));
        seq->setUpAsNewModule(GateSeq::createModuleMeta(e.mm), "Gates");
        seq->setEngineContext(e.ctx);
        seq->preProdSetup(e.ctx);
        seq->initProdData();
        seq->getPortById(GateSeq::kClockInPortId)
            ->addConnection(clock->getPort(Port::kTypeClock, Port::kDirOutput, 1));
        for (uint32_t s = 0; s < 16; ++s)
            seq->setIndexedFloatParam(GateSeq::kStepValue, s, 0.5f);
        e.ctx->beginSession(0, 120.0f, 0.0, 4);
        seq->render(e.ctx); // takes the rate while the clock stands
        clock->start();
        for (int i = 0; i < 20; ++i)
            gateSeqCycle();
        // No figure from a sequencer that does not play.
        if (seq->getPlaying() != 1)
            std::abort();
    }
    __attribute__((noinline)) void gateSeqCycle()
    {
        e.ctx->beginSession(1, 120.0f, clock->getCurrentBeat(), 4);
        clock->render(e.ctx);
        seq->render(e.ctx);
        e.domain->drainAutoreleasePool();
    }
    __attribute__((noinline)) void clockOnlyCycle()
    {
        e.ctx->beginSession(1, 120.0f, clock->getCurrentBeat(), 4);
        clock->render(e.ctx);
        e.domain->drainAutoreleasePool();
    }
    ostrel_bench::BenchEngine e;
    GrooveClock* clock = nullptr;
    GateSeq* seq = nullptr;
};

void BM_GateSeqCycle(benchmark::State& state)
{
    GateSeqRig rig(uint32_t(state.range(0)));
    for (auto _ : state)
        rig.gateSeqCycle();
}

void BM_ClockOnlyReference(benchmark::State& state)
{
    // The rig plays the sequencer through its warm-up, then times the clock alone.
    GateSeqRig rig(uint32_t(state.range(0)));
    for (auto _ : state)
        rig.clockOnlyCycle();
}

// The successor of `step` in the range 0 .. size - 1 going forward, by a plain scan.
int32_t seqBenchPlainNext(const std::vector<int32_t>& skips, int32_t step)
{
    const int32_t size = int32_t(skips.size());
    int32_t n = step;
    for (int32_t k = 0; k < size; ++k) {
        n = n + 1 >= size ? 0 : n + 1;
        if (!skips[size_t(n)])
            return n;
    }
    return 0;
}

struct SkipRig {
    SkipRig()
    {
        ostrel_model::installAllLayers();
        seq = e.keep(GateSeq::create(e.mm));
        seq->setUpAsNewModule(GateSeq::createModuleMeta(e.mm), "Gates");
        seq->setIntParam(GateSeq::kSeqSize, kSeqBenchSteps);
        seq->setIntParam(GateSeq::kEndStep, kSeqBenchSteps - 1);
        skips.assign(kSeqBenchSteps, 0);
        for (int32_t s = 1; s < kSeqBenchSteps - 1; s += 2) {
            seq->setIndexedIntParam(GateSeq::kStepSkipValue, uint32_t(s), 1);
            skips[size_t(s)] = 1;
        }
        // The figures are of the same answers.
        for (int32_t s = 0; s < kSeqBenchSteps; ++s)
            if (seq->seqBasicNextStep(false, s) != seqBenchPlainNext(skips, s))
                std::abort();
    }
    ostrel_bench::BenchEngine e;
    GateSeq* seq = nullptr;
    std::vector<int32_t> skips;
};

// One pass over every step, each way.
__attribute__((noinline)) int32_t seqBenchWalkSequencer(GateSeq* seq)
{
    int32_t sum = 0;
    for (int32_t s = 0; s < kSeqBenchSteps; ++s)
        sum += seq->seqBasicNextStep(false, s);
    return sum;
}

__attribute__((noinline)) int32_t seqBenchWalkPlain(const std::vector<int32_t>& skips)
{
    int32_t sum = 0;
    for (int32_t s = 0; s < kSeqBenchSteps; ++s)
        sum += seqBenchPlainNext(skips, s);
    return sum;
}

void BM_AdvanceStep(benchmark::State& state)
{
    SkipRig rig;
    // Looping, so the pass never ends the walk.
    rig.seq->setIntParam(GateSeq::kLoopMode, 1);
    for (auto _ : state)
        for (int32_t s = 0; s < kSeqBenchSteps / 2; ++s)
            rig.seq->advanceStep(1);
    benchmark::DoNotOptimize(rig.seq->currStep());
}

void BM_SeqBasicNextStep(benchmark::State& state)
{
    SkipRig rig;
    for (auto _ : state)
        benchmark::DoNotOptimize(seqBenchWalkSequencer(rig.seq));
}

void BM_PlainSkipScanReference(benchmark::State& state)
{
    SkipRig rig;
    for (auto _ : state)
        benchmark::DoNotOptimize(seqBenchWalkPlain(rig.skips));
}

BENCHMARK(BM_GateSeqCycle)->Arg(64)->Arg(1024)->Apply(seqBenchIterations);
BENCHMARK(BM_ClockOnlyReference)->Arg(64)->Arg(1024)->Apply(seqBenchIterations);
BENCHMARK(BM_SeqBasicNextStep)->Apply(seqBenchIterations);
BENCHMARK(BM_PlainSkipScanReference)->Apply(seqBenchIterations);
BENCHMARK(BM_AdvanceStep)->Apply(seqBenchIterations);

} // namespace
