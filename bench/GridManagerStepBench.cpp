// A sequencer's new step through the real pad-grid manager and the classic grid dispatch,
// beside the step's own render measured in the same run. A gate sequencer (1/32 beat a step,
// steps 0 to 7, 512-frame cycles at 120 bpm) is edited in rack edit on its edit page:
//
// - BM_RealGridNewStep: gr_UpdateNewStep with the real manager (two value-bar columns), then
//   the manager's and the dispatch's cycle: the columns' 16 note-ons written to the output
//   endpoint and flushed to a port that counts and drops them. One iteration is one step.
// - BM_RealGridStepCycle: the whole cycle a playing, edited sequencer costs: the clock and the
//   sequencer rendered (which redraws the new step on the manager), then the manager's and the
//   dispatch's cycle. The counter "steps" is the steps fired per cycle.
// - BM_RealGridStepCycleReference: the clock and a sequencer no grid shows rendered, no grid
//   cycle: the step's own render. (cycle - reference) / steps is what the grid adds to a step.
//
//   taskset -c 2 ./build/<dir>/bench/bench_GridManagerStepBench --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true
//
// Instructions: GRIDSTEPBENCH_ITERATIONS=2000 valgrind --tool=callgrind
//   '--toggle-collect=*gridStepBench*' ./build/<dir>/bench/bench_GridManagerStepBench
//   '--benchmark_filter=^<name>/iterations' and divide the total by the iteration count. Only
//   the measured calls carry gridStepBench in their names.
//
// The manager runs in counted time, 100 ms a step: no step falls in the busy spell after the
// previous one's messages, so every step is drawn as it comes.

#include "engine/AllLayers.h"
#include "base/EntityRef.h"
#include "base/HashMap.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "model/device/MidiEndpoint.h"
#include "model/framework/Port.h"
#include "model/remote/grid/GridControllerSpec.h"
#include "model/remote/grid/GridRemoteDispatch.h"
#include "model/remote/grid/GridRemoteManager.h"
#include "module/midi/GrooveClock.h"
#include "module/sequencer/GateSeq.h"
#include "plat/MidiOutputPort.h"

#include "BenchEngine.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using ostrel_event::MidiEvent;
using ostrel_model::GridControllerSpec;
using ostrel_model::GridRemoteDispatch;
using ostrel_model::GridRemoteManager;
using ostrel_model::Port;
using ostrel_module::GateSeq;
using ostrel_module::GrooveClock;

void gridStepIterations(benchmark::internal::Benchmark* b)
{
    ostrel_bench::iterationsFromEnvironment(b, "GRIDSTEPBENCH_ITERATIONS");
}

class GridStepDropPort : public ostrel_plat::MidiOutputPort {
public:
    void send(const uint8_t*, uint32_t length, uint64_t) override { bytes += length; }
    uint64_t bytes = 0;
};

void gridStepRequire(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "GridManagerStepBench: %s does not hold\n", what);
        std::abort();
    }
}

struct GridStepRig {
    explicit GridStepRig(bool shownOnGrid) : shown(shownOnGrid)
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
        seq->getPortById(GateSeq::kClockInPortId)->addConnection(clock->getPort(Port::kTypeClock, Port::kDirOutput, 1));
        for (uint32_t s = 0; s < 16; ++s)
            seq->setIndexedFloatParam(GateSeq::kStepValue, s, 0.125f * float(s % 9));
        // 1/32 beat a step: 750 frames at 120 bpm, so no cycle fires two steps.
        seq->setIntParam(GateSeq::kClockDiv, 2);
        seq->setIntParam(GateSeq::kStartStep, 0);
        seq->setIntParam(GateSeq::kEndStep, 7);
        makeGrid();
        if (shown)
            edit();
        e.domain->drainAutoreleasePool();
    }
    ~GridStepRig()
    {
        manager->shutdown();
        manager->release();
        dispatch->shutdown();
        out->setOutputPort(nullptr);
        dispatch->release();
        sources->releaseAll();
        destinations->releaseAll();
        sources->release();
        destinations->release();
        e.domain->drainAutoreleasePool();
    }
    void makeGrid()
    {
        auto str = [this](const char* t) { return ostrel_base::String::create(e.mm, t); };
        sources = e.keep(ostrel_base::HashMap::create(e.mm, 0, 7));
        destinations = e.keep(ostrel_base::HashMap::create(e.mm, 0, 7));
        input = ostrel_model::MidiEndpoint::create(e.mm);
        input->setupForPort(str("Pads In"), "Pads In", ostrel_model::MidiEndpoint::kDirInput);
        sources->set(str("Pads In"), input);
        out = ostrel_model::MidiOutputEndpoint::create(e.mm);
        out->setupForPort(str("Pads Out"), "Pads Out", ostrel_model::MidiEndpoint::kDirOutput);
        out->initBuffers();
        out->setOutputPort(&port);
        destinations->set(str("Pads Out"), out);
        GridControllerSpec* spec = GridControllerSpec::create(e.mm);
        spec->setName(str("Pads"));
        spec->setMidiInputName(0, str("Pads In"));
        spec->setMidiOutputName(0, str("Pads Out"));
        spec->setupForRemoteControl();
        dispatch = e.keep(dynamic_cast<GridRemoteDispatch*>(
            spec->createRemoteDispatch(0, sources, destinations, nullptr, nullptr)));
        manager = e.keep(dynamic_cast<GridRemoteManager*>(spec->createRemoteManager(e.mm, 0, nullptr, nullptr)));
        gridStepRequire(dispatch && manager, "the classic set-up makes a dispatch and a manager");
        manager->useCountedTime(&now);
        dispatch->registerRemoteManager(ostrel_base::EntityRef::create(e.mm, manager->getEntityId()));
        gridCycle();
    }
    void button(uint32_t controller)
    {
        for (float v : {1.0f, 0.0f}) {
            MidiEvent* m = MidiEvent::createControlChange(e.mm, 0, float(controller), v);
            if (dispatch->acceptsMidiEvent(input, m))
                dispatch->handleMidiEvent(input, m);
        }
        gridCycle();
    }
    // Rack edit on the sequencer's edit page (User 1, then User 2), its first frame sent.
    void edit()
    {
        manager->selectModule(seq);
        button(109);
        button(110);
        gridStepRequire(manager->getMode() == ostrel_model::GridRemote::kModeModuleEdit, "the manager is in rack edit");
        gridStepRequire(port.bytes > 0, "the edit page reached the port");
    }
    void gridCycle()
    {
        manager->serviceCycle(nullptr);
        dispatch->serviceCycle(nullptr);
    }
    void startPlaying()
    {
        e.ctx->beginSession(0, 120.0f, 0.0, 4);
        seq->render(e.ctx);
        clock->start();
        for (int i = 0; i < 20; ++i)
            stepCycle();
        gridStepRequire(seq->getPlaying() == 1, "the sequencer plays");
    }
    int32_t stepCycle()
    {
        const int32_t before = seq->currStep();
        now += 100'000'000;
        e.ctx->beginSession(1, 120.0f, clock->getCurrentBeat(), 4);
        clock->render(e.ctx);
        seq->render(e.ctx);
        if (shown)
            gridCycle();
        e.domain->drainAutoreleasePool();
        return seq->currStep() != before ? 1 : 0;
    }
    // The measured calls; the warm-up runs the same work under other names.
    __attribute__((noinline)) int32_t gridStepBenchCycle() { return stepCycle(); }
    __attribute__((noinline)) void gridStepBenchNewStep(int32_t step)
    {
        now += 100'000'000;
        seq->gr_UpdateNewStep(manager, step, (step + 1) & 7);
        gridCycle();
    }

    ostrel_bench::BenchEngine e;
    bool shown = false;
    GrooveClock* clock = nullptr;
    GateSeq* seq = nullptr;
    ostrel_base::HashMap* sources = nullptr;
    ostrel_base::HashMap* destinations = nullptr;
    ostrel_model::MidiEndpoint* input = nullptr;
    ostrel_model::MidiOutputEndpoint* out = nullptr;
    GridStepDropPort port;
    GridRemoteDispatch* dispatch = nullptr;
    GridRemoteManager* manager = nullptr;
    uint64_t now = 1'000'000'000;
};

void BM_RealGridNewStep(benchmark::State& state)
{
    GridStepRig rig(true);
    for (int32_t step = 0; step < 16; ++step) {
        rig.now += 100'000'000;
        rig.seq->gr_UpdateNewStep(rig.manager, step & 7, (step + 1) & 7);
        rig.gridCycle();
    }
    rig.port.bytes = 0;
    int32_t step = 0;
    uint64_t n = 0;
    for (auto _ : state) {
        rig.gridStepBenchNewStep(step);
        step = (step + 1) & 7;
        if (++n % 64 == 0)
            rig.e.domain->drainAutoreleasePool();
    }
    // Two columns of eight pads a step, three bytes a pad.
    if (rig.port.bytes != n * 2 * 8 * 3)
        state.SkipWithError("a step did not reach the port as two columns");
    state.SetItemsProcessed(int64_t(n));
}
BENCHMARK(BM_RealGridNewStep)->Apply(gridStepIterations);

void runStepCycles(benchmark::State& state, bool shown)
{
    GridStepRig rig(shown);
    rig.startPlaying();
    rig.port.bytes = 0;
    int64_t steps = 0;
    for (auto _ : state)
        steps += rig.gridStepBenchCycle();
    state.counters["steps"] = benchmark::Counter(double(steps), benchmark::Counter::kAvgIterations);
    state.counters["bytes"] = benchmark::Counter(double(rig.port.bytes), benchmark::Counter::kAvgIterations);
    if (shown && steps > 0 && rig.port.bytes == 0)
        state.SkipWithError("the steps were not drawn");
}

void BM_RealGridStepCycle(benchmark::State& state) { runStepCycles(state, true); }
BENCHMARK(BM_RealGridStepCycle)->Apply(gridStepIterations);

void BM_RealGridStepCycleReference(benchmark::State& state) { runStepCycles(state, false); }
BENCHMARK(BM_RealGridStepCycleReference)->Apply(gridStepIterations);

} // namespace
