// The sequencer's pad-grid drawing beside references measured in the same run:
//
// - BM_GridNewStep: gr_UpdateNewStep of a gate sequencer on its edit page (two value-bar
//   columns handed to the manager), one call per step, the step moving through the section.
// - BM_GateSeqStepCycleReference: the step's own render: a playing gate sequencer (ClockDiv
//   2, 1/32 beat a step) rendered per 512-frame cycle with its master clock; the counter
//   "steps" is the steps fired per cycle, so time / steps is the render's cost per step.
// - BM_GridFullPage/<page>: gr_UpdateFullGrid of pages 0 (edit), 2 (start/end and skips) and
//   3 (controls) into a 64-pad buffer.
// - BM_ClearGridColorsReference: the same 64 pads filled with clearGridColors.
//
//   taskset -c 2 ./build/<dir>/bench/bench_SequencerGridBench --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true
//
// Instructions: GRIDBENCH_ITERATIONS=2000 valgrind --tool=callgrind '--toggle-collect=*gridBench*'
//   ./bench_SequencerGridBench --benchmark_filter=<name> and divide by the iteration count.

#include "engine/AllLayers.h"
#include "model/device/RemoteManager.h"
#include "model/framework/GridRemote.h"
#include "model/framework/Port.h"
#include "module/midi/GrooveClock.h"
#include "module/sequencer/GateSeq.h"

#include "BenchEngine.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

using ostrel_model::Port;
using ostrel_module::GateSeq;
using ostrel_module::GrooveClock;

void gridBenchIterations(benchmark::internal::Benchmark* b)
{
    ostrel_bench::iterationsFromEnvironment(b, "GRIDBENCH_ITERATIONS");
}

// A grid manager that takes what the module sends and keeps only counts, as a manager that
// queues the controller's messages would.
class GridBenchManager : public ostrel_model::RemoteManager, public ostrel_model::GridRemote {
public:
    void serviceCycle(ostrel_model::RenderContext*) override {}
    void shutdown() override {}
    uint32_t isEnabled() override { return 1; }
    ostrel_model::ControllerSpecInterface* getControllerSpec() override { return nullptr; }
    uint32_t getPageSize() override { return 8; }
    uint32_t getButtonPageSize() override { return 8; }
    uint32_t isKnobSurface() override { return 0; }
    uint32_t isGridSurface() override { return 1; }
    uint32_t acceptsUpdates() override { return 1; }
    ostrel_base::String* getSpecName() override { return nullptr; }
    void pageChanged(uint32_t) override {}
    void sectionChanged(uint32_t) override {}
    void updateKnob(uint32_t, const ostrel_base::ParamValue&, uint32_t, float) override {}
    uint32_t getOffColor() override { return 12; }
    uint32_t getButtonState(uint32_t) override { return 0; }
    void getHeldButton(int32_t* row, int32_t* column) override { *row = *column = -1; }
    int32_t getLastPressRow() override { return -1; }
    int32_t getLastPressColumn() override { return -1; }
    uint32_t getMode() override { return kModeModuleEdit; }
    uint32_t isFineAdjustMode() override { return 0; }
    int32_t getFineAdjustStepColumn() override { return -1; }
    void setFineAdjustColumn(int32_t) override {}
    void requestFullRedraw() override {}
    void setColumnColors(uint32_t column, const uint32_t* colours, uint32_t count) override
    {
        sent += column + colours[count - 1];
    }
    void setPadColor(uint32_t row, uint32_t column, uint32_t colour) override { sent += row + column + colour; }
    void setModuleGridDirty() override {}
    void forwardMidiType(uint32_t) override {}
    uint64_t sent = 0;
};

struct GridBenchRig {
    GridBenchRig()
    {
        ostrel_model::installAllLayers();
        e.ctx->release();
        e.ctx = e.keep(ostrel_model::RenderContext::create(e.mm, nullptr));
        e.setFrames(48000.0, 512, 8);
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
            seq->setIndexedFloatParam(GateSeq::kStepValue, s, 0.125f * float(s % 9));
        // 1/32 beat a step: 750 frames at 120 bpm, so no cycle fires two steps.
        seq->setIntParam(GateSeq::kClockDiv, 2);
        seq->setIntParam(GateSeq::kStartStep, 0);
        seq->setIntParam(GateSeq::kEndStep, 7);
        grid = ostrel_base::Object::construct<GridBenchManager>(e.mm);
        grid->initWithId(0, ostrel_model::RemoteManager::kEntityType, 9);
        grid->retain();
        // The record exists before any timed call: drawing never makes one.
        seq->getModuleRemoteInfo(grid);
        e.domain->drainAutoreleasePool();
    }
    void startPlaying()
    {
        e.ctx->beginSession(0, 120.0f, 0.0, 4);
        seq->render(e.ctx);
        clock->start();
        for (int i = 0; i < 20; ++i)
            gridBenchStepCycle();
        if (seq->getPlaying() != 1)
            std::abort();
    }
    __attribute__((noinline)) int32_t gridBenchStepCycle()
    {
        const int32_t before = seq->currStep();
        e.ctx->beginSession(1, 120.0f, clock->getCurrentBeat(), 4);
        clock->render(e.ctx);
        seq->render(e.ctx);
        e.domain->drainAutoreleasePool();
        return seq->currStep() != before ? 1 : 0;
    }
    ostrel_bench::BenchEngine e;
    GrooveClock* clock = nullptr;
    GateSeq* seq = nullptr;
    GridBenchManager* grid = nullptr;
};

__attribute__((noinline)) void gridBenchNewStep(GateSeq* seq, GridBenchManager* grid, int32_t step)
{
    seq->gr_UpdateNewStep(grid, step, (step + 1) & 7);
}

__attribute__((noinline)) void gridBenchFullPage(GateSeq* seq, GridBenchManager* grid, uint32_t* pads)
{
    seq->gr_UpdateFullGrid(grid, pads, 8, 8);
}

__attribute__((noinline)) void gridBenchClear(uint32_t* pads) { ostrel_model::StandardModule::clearGridColors(pads, 64); }

void BM_GridNewStep(benchmark::State& state)
{
    GridBenchRig rig;
    rig.seq->setPage(rig.grid, GateSeq::kPageEdit);
    int32_t step = 0;
    for (auto _ : state) {
        gridBenchNewStep(rig.seq, rig.grid, step);
        step = (step + 1) & 7;
    }
    benchmark::DoNotOptimize(rig.grid->sent);
}

void BM_GateSeqStepCycleReference(benchmark::State& state)
{
    GridBenchRig rig;
    rig.startPlaying();
    int64_t steps = 0;
    for (auto _ : state)
        steps += rig.gridBenchStepCycle();
    state.counters["steps"] = benchmark::Counter(double(steps), benchmark::Counter::kAvgIterations);
}

void BM_GridFullPage(benchmark::State& state)
{
    GridBenchRig rig;
    rig.seq->setPage(rig.grid, uint32_t(state.range(0)));
    uint32_t pads[64];
    for (auto _ : state) {
        gridBenchFullPage(rig.seq, rig.grid, pads);
        benchmark::DoNotOptimize(pads);
    }
}

void BM_ClearGridColorsReference(benchmark::State& state)
{
    uint32_t pads[64];
    for (auto _ : state) {
        gridBenchClear(pads);
        benchmark::DoNotOptimize(pads);
    }
}

BENCHMARK(BM_GridNewStep)->Apply(gridBenchIterations);
BENCHMARK(BM_GateSeqStepCycleReference)->Apply(gridBenchIterations);
BENCHMARK(BM_GridFullPage)->Arg(0)->Arg(2)->Arg(3)->Apply(gridBenchIterations);
BENCHMARK(BM_ClearGridColorsReference)->Apply(gridBenchIterations);

} // namespace
