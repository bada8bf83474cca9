// The pad-grid pages of the chord, poly note and drum sequencers beside references measured in
// the same run:
//
// - BM_PadGridNewStep/<case>: gr_UpdateNewStep, one call per step, the step moving through the
//   section: 0 the chord sequencer's edit page (two columns), 1 the poly note sequencer's edit
//   page (two note-set columns), 2 its play page (the keyboard pads of two steps' notes), 3 the
//   drum sequencer's edit page (eight pads), 4 its alternate edit page (two velocity columns),
//   5 its play page (the hits of two steps flashed).
// - BM_PadGridStepCycleReference/<type>: the step's own render: the type (0 chord, 1 poly
//   note, 2 drum) playing (1/32 beat a step) per 512-frame cycle with its master clock; the
//   counter "steps" is the steps fired per cycle, so time / steps is the render's per step.
// - BM_PadGridFullPage/<case>: gr_UpdateFullGrid of the same six pages into 64 pads.
// - BM_PadGridClearReference: the same 64 pads filled with clearGridColors.
//
//   taskset -c 2 ./build/<dir>/bench/bench_SequencerGridPagesBench --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true
//
// Instructions: PADGRIDBENCH_ITERATIONS=2000 valgrind --tool=callgrind
//   '--toggle-collect=*padGridBench*' ./build/<dir>/bench/bench_SequencerGridPagesBench
//   '--benchmark_filter=^<name>/iterations' and divide the total by the iteration count. Only
//   the measured calls carry padGridBench in their names.

#include "engine/AllLayers.h"
#include "model/device/RemoteManager.h"
#include "model/framework/GridRemote.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ModuleRemoteInfo.h"
#include "model/framework/Port.h"
#include "module/midi/GrooveClock.h"
#include "module/sequencer/ChordSeq.h"
#include "module/sequencer/DrumSeq.h"
#include "module/sequencer/PolyNote.h"

#include "BenchEngine.h"
#include "GridBenchManager.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

namespace {

using ostrel_bench::GridBenchManager;
using ostrel_model::Port;
using ostrel_module::ChordSeq;
using ostrel_module::DrumSeq;
using ostrel_module::GrooveClock;
using ostrel_module::PolyNote;

void padGridIterations(benchmark::internal::Benchmark* b)
{
    ostrel_bench::iterationsFromEnvironment(b, "PADGRIDBENCH_ITERATIONS");
}

ChordSeq* makePadSeq(ostrel_base::MemoryManager* mm, ChordSeq*)
{
    ChordSeq* seq = ChordSeq::create(mm);
    seq->setUpAsNewModule(ChordSeq::createModuleMeta(mm), "Chords");
    return seq;
}

PolyNote* makePadSeq(ostrel_base::MemoryManager* mm, PolyNote*)
{
    PolyNote* seq = PolyNote::create(mm);
    seq->setUpAsNewModule(PolyNote::createModuleMeta(mm), "Poly");
    return seq;
}

DrumSeq* makePadSeq(ostrel_base::MemoryManager* mm, DrumSeq*)
{
    DrumSeq* seq = DrumSeq::create(mm);
    seq->setUpAsNewModule(DrumSeq::createModuleMeta(mm), "Drums");
    return seq;
}

void fillPadSeq(ChordSeq* seq)
{
    for (uint32_t s = 0; s < 16; ++s) {
        seq->setIndexedIntParam(ChordSeq::kChordDegree, s, int32_t(s % 7));
        seq->setIndexedIntParam(ChordSeq::kChordInversion, s, int32_t(s % 4));
    }
}

void fillPadSeq(PolyNote* seq)
{
    for (uint32_t s = 0; s < 16; ++s) {
        seq->setIndexedIntParam(PolyNote::kPitchBitMap2, s, int32_t(0x11u << (s % 8)));
        seq->setIndexedIntParam(PolyNote::kPitchBitMap3, s, int32_t(0x91u << (s % 5)));
    }
}

void fillPadSeq(DrumSeq* seq)
{
    for (uint32_t t = 0; t < 8; ++t)
        for (uint32_t s = 0; s < 16; ++s)
            if ((s + t) % 3 == 0)
                seq->setIndexedFloatParam(DrumSeq::trackParamId(t), s, 0.125f * float(1 + (s + t) % 8));
}

void commonSetUp(ostrel_module::NoteSequencer* seq)
{
    seq->setIntParam(ostrel_module::NoteSequencer::kStepLengthMode, 1);
    for (uint32_t s = 0; s < 16; ++s) {
        seq->setIndexedFloatParam(ostrel_module::NoteSequencer::kStepLen, s, 1.0f);
        seq->setIndexedFloatParam(ostrel_module::NoteSequencer::kGateLen, s, 0.5f);
    }
}

template <class Seq>
struct PadGridRig {
    PadGridRig()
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
        seq = e.keep(makePadSeq(e.mm, static_cast<Seq*>(nullptr)));
        seq->setEngineContext(e.ctx);
        seq->preProdSetup(e.ctx);
        seq->initProdData();
        seq->getPortById(Seq::kClockInPortId)->addConnection(clock->getPort(Port::kTypeClock, Port::kDirOutput, 1));
        commonSetUp(seq);
        fillPadSeq(seq);
        seq->setIntParam(Seq::kClockDiv, 2);
        seq->setIntParam(Seq::kStartStep, 0);
        seq->setIntParam(Seq::kEndStep, 7);
        grid = ostrel_base::Object::construct<GridBenchManager>(e.mm);
        grid->initWithId(0, ostrel_model::RemoteManager::kEntityType, 9);
        grid->retain();
        seq->getModuleRemoteInfo(grid);
        e.domain->drainAutoreleasePool();
    }
    void releaseOutput()
    {
        if (Port* p = seq->getPortById(Seq::kMidiOutPortId))
            if (ostrel_model::MediaBuffer* b = p->getBuffer(e.ctx))
                b->releaseMidiEvents();
    }
    void startPlaying()
    {
        e.ctx->beginSession(0, 120.0f, 0.0, 4);
        seq->render(e.ctx);
        releaseOutput();
        clock->start();
        for (int i = 0; i < 20; ++i)
            stepCycle();
        if (seq->getPlaying() != 1)
            std::abort();
    }
    __attribute__((noinline)) int32_t padGridBenchStepCycle() { return stepCycle(); }
    int32_t stepCycle()
    {
        const int32_t before = seq->currStep();
        e.ctx->beginSession(1, 120.0f, clock->getCurrentBeat(), 4);
        clock->render(e.ctx);
        seq->render(e.ctx);
        releaseOutput();
        e.domain->drainAutoreleasePool();
        return seq->currStep() != before ? 1 : 0;
    }
    ostrel_bench::BenchEngine e;
    GrooveClock* clock = nullptr;
    Seq* seq = nullptr;
    GridBenchManager* grid = nullptr;
};

__attribute__((noinline)) void padGridBenchNewStep(ostrel_module::Sequencer* seq, GridBenchManager* grid,
                                                   int32_t step)
{
    seq->gr_UpdateNewStep(grid, step, (step + 1) & 7);
}

__attribute__((noinline)) void padGridBenchFullPage(ostrel_module::Sequencer* seq, GridBenchManager* grid,
                                                    uint32_t* pads)
{
    seq->gr_UpdateFullGrid(grid, pads, 8, 8);
}

__attribute__((noinline)) void padGridBenchClear(uint32_t* pads)
{
    ostrel_model::StandardModule::clearGridColors(pads, 64);
}

// The six cases: (type, page).
struct PadGridCase {
    int type;
    uint32_t page;
};
constexpr PadGridCase kPadGridCases[6] = {{0, 0}, {1, 0}, {1, 1}, {2, 0}, {2, 12}, {2, 1}};

template <class Seq>
void runCase(benchmark::State& state, uint32_t page, bool full)
{
    PadGridRig<Seq> rig;
    rig.seq->setPage(rig.grid, page);
    if (page == 12)
        rig.seq->getModuleRemoteInfo(rig.grid)->setAltPart(2);
    uint32_t pads[64];
    int32_t step = 0;
    for (auto _ : state) {
        if (full) {
            padGridBenchFullPage(rig.seq, rig.grid, pads);
            benchmark::DoNotOptimize(pads);
        } else {
            padGridBenchNewStep(rig.seq, rig.grid, step);
            step = (step + 1) & 7;
        }
    }
    benchmark::DoNotOptimize(rig.grid->sent);
}

void dispatchCase(benchmark::State& state, bool full)
{
    const PadGridCase& c = kPadGridCases[state.range(0)];
    if (c.type == 0)
        runCase<ChordSeq>(state, c.page, full);
    else if (c.type == 1)
        runCase<PolyNote>(state, c.page, full);
    else
        runCase<DrumSeq>(state, c.page, full);
}

void BM_PadGridNewStep(benchmark::State& state) { dispatchCase(state, false); }
void BM_PadGridFullPage(benchmark::State& state) { dispatchCase(state, true); }

template <class Seq>
void runStepCycles(benchmark::State& state)
{
    PadGridRig<Seq> rig;
    rig.startPlaying();
    int64_t steps = 0;
    for (auto _ : state)
        steps += rig.padGridBenchStepCycle();
    state.counters["steps"] = benchmark::Counter(double(steps), benchmark::Counter::kAvgIterations);
}

void BM_PadGridStepCycleReference(benchmark::State& state)
{
    if (state.range(0) == 0)
        runStepCycles<ChordSeq>(state);
    else if (state.range(0) == 1)
        runStepCycles<PolyNote>(state);
    else
        runStepCycles<DrumSeq>(state);
}

void BM_PadGridClearReference(benchmark::State& state)
{
    uint32_t pads[64];
    for (auto _ : state) {
        padGridBenchClear(pads);
        benchmark::DoNotOptimize(pads);
    }
}

} // namespace

BENCHMARK(BM_PadGridNewStep)->DenseRange(0, 5)->Apply(padGridIterations);
BENCHMARK(BM_PadGridStepCycleReference)->DenseRange(0, 2)->Apply(padGridIterations);
BENCHMARK(BM_PadGridFullPage)->DenseRange(0, 5)->Apply(padGridIterations);
BENCHMARK(BM_PadGridClearReference)->Apply(padGridIterations);
