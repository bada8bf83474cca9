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
// - BM_NoteSeqGridNewStep/<page>: gr_UpdateNewStep of a note sequencer on its value pages 4
//   (gate), 6 (divide), 8 (step length: two pads), 9 (groove) and 15 (probability).
// - BM_NoteSeqStepCycleReference: that note sequencer playing (1/32 beat a step, a note a
//   step), rendered per 512-frame cycle; "steps" as above.
// - BM_NoteSeqGridFullPage/<page>: gr_UpdateFullGrid of its pages 4 to 10, 15 and 16.
// - BM_CtlSeqGridNewStep/<range>, BM_CtlSeqGridFullPage/<range>: the control sequencer's edit
//   page, Range 4 (the bar columns) and Range 0 (the keyboard columns);
//   BM_CtlSeqGridFineAdjustPage: its fine-adjust page; BM_CtlSeqStepCycleReference: the
//   control sequencer playing, per 512-frame cycle.
//
// - BM_MonoGridNewStep/<page>, BM_MonoGridFullPage/<page>: MonoNote's own pages 0 (EDIT: a
//   keyboard column of scale degrees a step), 1 (PLAY: two keyboard pads a step), 3 (the
//   controls page with Octave and Key) and 11 (glide bars); BM_MonoStepCycleReference: that
//   MonoNote playing, per 512-frame cycle.
//
// - BM_GridPadPress, BM_NoteSeqGridPadPress/<page>, BM_CtlSeqGridPadPress/<range>: one pad
//   pressed and let go through gr_HandleGridButton, as the grid manager hands them on: the
//   gate sequencer's edit page, the note sequencer's value pages 4, 6, 8, 9 and 15, the
//   control sequencer's edit page at Range 4 and Range 0. The presses walk the eight columns,
//   a pass on row 2 and the next on row 5, so each press changes its step and every 16
//   presses leave the module as they found it. Before timing, each checks that a press
//   redraws its page differently and the same press again draws it alike.
//
// Instructions: GRIDBENCH_ITERATIONS=2000 taskset -c 5 valgrind --tool=callgrind
//   '--toggle-collect=*gridBench*' ./build/<dir>/bench/bench_SequencerGridBench
//   '--benchmark_filter=^<name>/iterations' and divide the total by the iteration count.
//   Only the measured calls carry gridBench in their names (the toggle flips on entry and on
//   exit, so a nested gridBench function would switch counting off inside a measured one):
//   the set-up, the warm-up cycles and the checks run under other names. A run with 1000
//   iterations subtracted from one with 2000 gives the same figure within a few
//   instructions.

#include "engine/AllLayers.h"
#include "model/device/RemoteManager.h"
#include "model/framework/GridRemote.h"
#include "model/framework/Port.h"
#include "base/ArrayList.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/PortMeta.h"
#include "module/midi/GrooveClock.h"
#include "module/sequencer/ControlSeq.h"
#include "module/sequencer/GateSeq.h"
#include "module/sequencer/MonoNote.h"
#include "module/sequencer/NoteSequencer.h"

#include "BenchEngine.h"
#include "GridBenchManager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using ostrel_bench::GridBenchManager;
using ostrel_model::Port;
using ostrel_module::ControlSeq;
using ostrel_module::GateSeq;
using ostrel_module::GrooveClock;
using ostrel_module::MonoNote;
using ostrel_module::NoteSequencer;

void gridIterations(benchmark::internal::Benchmark* b)
{
    ostrel_bench::iterationsFromEnvironment(b, "GRIDBENCH_ITERATIONS");
}

// A note sequencer as a concrete type plays it: one note per gate on MIDI Out, a new note
// at every fired step while the gate is on.
class GridBenchNoteSeq : public NoteSequencer {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("bnsq");
    static constexpr uint32_t kMidiOutPortId = 77;
    static constexpr uint32_t kClockInPortId = 28;

    static GridBenchNoteSeq* create(ostrel_base::MemoryManager* mm)
    {
        auto* s = ostrel_base::Object::construct<GridBenchNoteSeq>(mm);
        s->initInScope(-1);
        return s;
    }
    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm)
    {
        ostrel_model::ModuleMeta* meta = ostrel_model::ModuleMeta::create(mm);
        meta->setNames(mm, {"Bench Note Seq", "BNoteSeq", "Bench_NoteSeq", "BNoteSeqProto", "ZCBNoteSeqCtlr"});
        meta->initPortMetaList(2);
        const struct {
            const char* name;
            uint32_t type, direction, portId;
        } rows[] = {{"Clock In", Port::kTypeClock, Port::kDirInput, kClockInPortId},
                    {"MIDI Out", Port::kTypeMidi, Port::kDirOutput, kMidiOutPortId}};
        uint32_t index = 0;
        for (const auto& r : rows) {
            ostrel_model::PortMeta* p = ostrel_model::PortMeta::create(mm);
            p->setName(ostrel_base::String::create(mm, r.name));
            p->setType(r.type);
            p->setDirection(r.direction);
            p->setIndex(index++);
            p->setPortId(r.portId);
            p->setNumChannels(1);
            meta->addPortMeta(p);
        }
        ostrel_module::Sequencer::addCommonParams(meta);
        NoteSequencer::addNoteSeqParams(meta);
        meta->finalize();
        return meta;
    }

    uint32_t getTypeCode() const override { return kTypeCode; }
    Object* clone() override { return cloneAs<GridBenchNoteSeq>(MM()); }
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override { return cloneAs<GridBenchNoteSeq>(mm); }
    void releaseSoundingNotes(ostrel_model::RenderContext* context, ostrel_base::ArrayList* list,
                              uint32_t frame) override
    {
        sendNoteOffsForList(context, list, out(context), frame);
        list->removeAll();
    }
    void writeStepNoteOn(ostrel_model::MidiClip*, int32_t, double) override {}
    void writeStepNoteOff(ostrel_model::MidiClip*, int32_t, double) override {}
    void mf2_startStep(float, float, float, float) override {}

    void render(ostrel_model::RenderContext* context) override
    {
        Port* clockPort = getPortById(kClockInPortId);
        ostrel_model::MediaBuffer* cb = clockPort ? clockPort->getBuffer(context) : nullptr;
        const double* beats = cb ? static_cast<const double*>(cb->getView()) : nullptr;
        ostrel_model::MediaBuffer* o = out(context);
        int32_t playMode = 0, playStop = 0;
        if (beginNoteCycle(context, o, &playMode, &playStop)) {
            for (uint32_t i = 0; i < context->getNumCtlFrames(); ++i) {
                const FrameResult r =
                    runNoteFrame(context, i, beats ? beats[i] : -1.0, nullptr, 0.0f, playMode, playStop);
                const float gate = r.playing ? gateLevel() : 0.0f;
                ostrel_base::ArrayList* sounding = getSoundingNotes();
                const bool wasOn = getLastGateValue() > 0.0f;
                if (gate > 0.0f && (!wasOn || r.fired)) {
                    if (sounding->size() > 0)
                        releaseSoundingNotes(context, sounding, i);
                    auto* on = ostrel_event::MidiEvent::createNoteOn(MM(), 0, 48.0f + stepValue(r.step), 0.8f);
                    addMidiOutputEv(o, i, on);
                    sounding->add(on);
                } else if (gate <= 0.0f && wasOn && sounding->size() > 0) {
                    releaseSoundingNotes(context, sounding, i);
                }
                setLastGateValue(gate);
            }
        }
        if (o)
            o->releaseMidiEvents();
    }

private:
    ostrel_model::MediaBuffer* out(ostrel_model::RenderContext* context)
    {
        Port* p = getPortById(kMidiOutPortId);
        return p ? p->getBuffer(context) : nullptr;
    }
};

// Each sequencer type of the rig: made, its steps filled with a spread of values.
GateSeq* makeGridSeq(ostrel_base::MemoryManager* mm, GateSeq*)
{
    GateSeq* seq = GateSeq::create(mm);
    seq->setUpAsNewModule(GateSeq::createModuleMeta(mm), "Gates");
    return seq;
}

GridBenchNoteSeq* makeGridSeq(ostrel_base::MemoryManager* mm, GridBenchNoteSeq*)
{
    GridBenchNoteSeq* seq = GridBenchNoteSeq::create(mm);
    seq->setUpAsNewModule(GridBenchNoteSeq::createModuleMeta(mm), "Notes");
    return seq;
}

ControlSeq* makeGridSeq(ostrel_base::MemoryManager* mm, ControlSeq*)
{
    ControlSeq* seq = ControlSeq::create(mm);
    seq->setUpAsNewModule(ControlSeq::createModuleMeta(mm), "Controls");
    return seq;
}

MonoNote* makeGridSeq(ostrel_base::MemoryManager* mm, MonoNote*)
{
    MonoNote* seq = MonoNote::create(mm);
    seq->setUpAsNewModule(MonoNote::createModuleMeta(mm), "Mono");
    return seq;
}

void fillGridSeq(MonoNote* seq)
{
    seq->setIntParam(MonoNote::kStepLengthMode, 1);
    for (uint32_t s = 0; s < 16; ++s) {
        seq->setIndexedFloatParam(MonoNote::kStepValue, s, float(int32_t(s % 9) * 3 - 12));
        seq->setIndexedFloatParam(MonoNote::kStepLen, s, 1.0f);
        seq->setIndexedFloatParam(MonoNote::kGateLen, s, 0.5f);
        seq->setIndexedFloatParam(MonoNote::kPitchGlide, s, 0.125f * float(s % 9));
    }
}

// What a render left on the module's MIDI output, let go as the engine's cycle end would.
void releaseRenderOutput(ostrel_module::Sequencer*, ostrel_model::RenderContext*) {}
void releaseRenderOutput(MonoNote* seq, ostrel_model::RenderContext* ctx)
{
    if (Port* p = seq->getPortById(MonoNote::kMidiOutPortId))
        if (ostrel_model::MediaBuffer* b = p->getBuffer(ctx))
            b->releaseMidiEvents();
}

void fillGridSeq(GateSeq* seq)
{
    for (uint32_t s = 0; s < 16; ++s)
        seq->setIndexedFloatParam(GateSeq::kStepValue, s, 0.125f * float(s % 9));
}

void fillGridSeq(GridBenchNoteSeq* seq)
{
    for (uint32_t s = 0; s < 16; ++s) {
        seq->setIndexedFloatParam(NoteSequencer::kStepValue, s, float(s));
        seq->setIndexedFloatParam(NoteSequencer::kStepLen, s, 1.0f);
        seq->setIndexedFloatParam(NoteSequencer::kGateLen, s, 0.125f * float(s % 9));
        seq->setIndexedFloatParam(NoteSequencer::kGroove, s, 0.125f * float(s % 9) - 0.5f);
        seq->setIndexedFloatParam(NoteSequencer::kDivide, s, float(1 + s % 8));
        seq->setIndexedFloatParam(NoteSequencer::kProbability, s, 0.125f * float(s % 9));
    }
    seq->setIntParam(NoteSequencer::kStepLengthMode, 1);
}

void fillGridSeq(ControlSeq* seq)
{
    seq->setIntParam(ControlSeq::kRange, 4);
    for (uint32_t s = 0; s < 16; ++s)
        seq->setIndexedFloatParam(ControlSeq::kStepValue, s, 0.25f * float(s % 9) - 1.0f);
}

template <class Seq>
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
        seq = e.keep(makeGridSeq(e.mm, static_cast<Seq*>(nullptr)));
        seq->setEngineContext(e.ctx);
        seq->preProdSetup(e.ctx);
        seq->initProdData();
        seq->getPortById(Seq::kClockInPortId)->addConnection(clock->getPort(Port::kTypeClock, Port::kDirOutput, 1));
        fillGridSeq(seq);
        // 1/32 beat a step: 750 frames at 120 bpm, so no cycle fires two steps.
        seq->setIntParam(Seq::kClockDiv, 2);
        seq->setIntParam(Seq::kStartStep, 0);
        seq->setIntParam(Seq::kEndStep, 7);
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
        releaseRenderOutput(seq, e.ctx);
        clock->start();
        for (int i = 0; i < 20; ++i)
            stepCycle();
        if (seq->getPlaying() != 1)
            std::abort();
    }
    // The measured cycle; the warm-up runs the same cycle under another name so the
    // toggle leaves it out.
    __attribute__((noinline)) int32_t gridBenchStepCycle() { return stepCycle(); }
    int32_t stepCycle()
    {
        const int32_t before = seq->currStep();
        e.ctx->beginSession(1, 120.0f, clock->getCurrentBeat(), 4);
        clock->render(e.ctx);
        seq->render(e.ctx);
        releaseRenderOutput(seq, e.ctx);
        e.domain->drainAutoreleasePool();
        return seq->currStep() != before ? 1 : 0;
    }
    ostrel_bench::BenchEngine e;
    GrooveClock* clock = nullptr;
    Seq* seq = nullptr;
    GridBenchManager* grid = nullptr;
};

__attribute__((noinline)) void gridBenchNewStep(ostrel_module::Sequencer* seq, GridBenchManager* grid, int32_t step)
{
    seq->gr_UpdateNewStep(grid, step, (step + 1) & 7);
}

__attribute__((noinline)) void gridBenchFullPage(ostrel_module::Sequencer* seq, GridBenchManager* grid,
                                                 uint32_t* pads)
{
    seq->gr_UpdateFullGrid(grid, pads, 8, 8);
}

template <class Seq>
void runNewSteps(benchmark::State& state, GridBenchRig<Seq>& rig)
{
    int32_t step = 0;
    for (auto _ : state) {
        gridBenchNewStep(rig.seq, rig.grid, step);
        step = (step + 1) & 7;
    }
    benchmark::DoNotOptimize(rig.grid->sent);
}

template <class Seq>
void runStepCycles(benchmark::State& state, GridBenchRig<Seq>& rig)
{
    rig.startPlaying();
    int64_t steps = 0;
    for (auto _ : state)
        steps += rig.gridBenchStepCycle();
    state.counters["steps"] = benchmark::Counter(double(steps), benchmark::Counter::kAvgIterations);
}

template <class Seq>
void runFullPages(benchmark::State& state, GridBenchRig<Seq>& rig)
{
    uint32_t pads[64];
    for (auto _ : state) {
        gridBenchFullPage(rig.seq, rig.grid, pads);
        benchmark::DoNotOptimize(pads);
    }
}

// One pad pressed and let go, handed to the module as the grid manager hands them on.
__attribute__((noinline)) uint32_t gridBenchPadPress(ostrel_module::Sequencer* seq, GridBenchManager* grid,
                                                     uint32_t row, uint32_t column)
{
    uint32_t colour = 0;
    uint32_t style = 0;
    const uint32_t pressed = seq->gr_HandleGridButton(grid, row, column, 1, &colour, &style);
    const uint32_t released = seq->gr_HandleGridButton(grid, row, column, 0, &colour, &style);
    return pressed + released + colour + style;
}

// The pressed rows: a pass over the eight columns with one, the next with the other, so every
// press changes its step's value and the sequence comes back to the same state every 16 presses.
// Neither is a row with a second meaning on these pages (the bottom pad clearing a short
// gate, row 0 choosing the keyboard's octave, the middle rows of a bar).
constexpr uint32_t kGridPressRows[2] = {2, 5};

void requirePressed(const char* bench, bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "%s: %s does not hold\n", bench, what);
        std::abort();
    }
}

// A press must reach its page's edit, and the same press must leave the same page: the page
// drawn after each of the two rows differs, and is drawn again alike after that row once more.
template <class Seq>
void checkPressEdits(GridBenchRig<Seq>& rig, const char* bench)
{
    uint32_t colour = 0;
    uint32_t style = 0;
    uint32_t pages[3][64];
    const uint32_t rows[3] = {kGridPressRows[0], kGridPressRows[1], kGridPressRows[0]};
    for (uint32_t i = 0; i < 3; ++i) {
        rig.seq->gr_HandleGridButton(rig.grid, rows[i], 0, 1, &colour, &style);
        rig.seq->gr_HandleGridButton(rig.grid, rows[i], 0, 0, &colour, &style);
        rig.seq->gr_UpdateFullGrid(rig.grid, pages[i], 8, 8);
    }
    requirePressed(bench, !std::equal(pages[0], pages[0] + 64, pages[1]), "a press changes its page");
    requirePressed(bench, std::equal(pages[0], pages[0] + 64, pages[2]), "a press again draws alike");
    rig.e.domain->drainAutoreleasePool();
}

template <class Seq>
void runPadPresses(benchmark::State& state, GridBenchRig<Seq>& rig, const char* bench)
{
    checkPressEdits(rig, bench);
    uint32_t press = 0;
    uint64_t answers = 0;
    for (auto _ : state) {
        answers += gridBenchPadPress(rig.seq, rig.grid, kGridPressRows[(press >> 3) & 1], press & 7);
        ++press;
    }
    benchmark::DoNotOptimize(answers);
    benchmark::DoNotOptimize(rig.grid->sent);
}

__attribute__((noinline)) void gridBenchClear(uint32_t* pads) { ostrel_model::StandardModule::clearGridColors(pads, 64); }

void BM_GridNewStep(benchmark::State& state)
{
    GridBenchRig<GateSeq> rig;
    rig.seq->setPage(rig.grid, GateSeq::kPageEdit);
    runNewSteps(state, rig);
}

void BM_GateSeqStepCycleReference(benchmark::State& state)
{
    GridBenchRig<GateSeq> rig;
    runStepCycles(state, rig);
}

void BM_GridFullPage(benchmark::State& state)
{
    GridBenchRig<GateSeq> rig;
    rig.seq->setPage(rig.grid, uint32_t(state.range(0)));
    runFullPages(state, rig);
}

void BM_NoteSeqGridNewStep(benchmark::State& state)
{
    GridBenchRig<GridBenchNoteSeq> rig;
    rig.seq->setPage(rig.grid, uint32_t(state.range(0)));
    runNewSteps(state, rig);
}

void BM_NoteSeqStepCycleReference(benchmark::State& state)
{
    GridBenchRig<GridBenchNoteSeq> rig;
    runStepCycles(state, rig);
}

void BM_NoteSeqGridFullPage(benchmark::State& state)
{
    GridBenchRig<GridBenchNoteSeq> rig;
    rig.seq->setPage(rig.grid, uint32_t(state.range(0)));
    runFullPages(state, rig);
}

void BM_CtlSeqGridNewStep(benchmark::State& state)
{
    GridBenchRig<ControlSeq> rig;
    rig.seq->setIntParam(ControlSeq::kRange, int32_t(state.range(0)));
    runNewSteps(state, rig);
}

void BM_CtlSeqStepCycleReference(benchmark::State& state)
{
    GridBenchRig<ControlSeq> rig;
    runStepCycles(state, rig);
}

void BM_CtlSeqGridFullPage(benchmark::State& state)
{
    GridBenchRig<ControlSeq> rig;
    rig.seq->setIntParam(ControlSeq::kRange, int32_t(state.range(0)));
    runFullPages(state, rig);
}

void BM_CtlSeqGridFineAdjustPage(benchmark::State& state)
{
    GridBenchRig<ControlSeq> rig;
    rig.grid->fine = 1;
    runFullPages(state, rig);
}

void BM_MonoGridNewStep(benchmark::State& state)
{
    GridBenchRig<MonoNote> rig;
    rig.seq->setPage(rig.grid, uint32_t(state.range(0)));
    runNewSteps(state, rig);
}

void BM_MonoStepCycleReference(benchmark::State& state)
{
    GridBenchRig<MonoNote> rig;
    runStepCycles(state, rig);
}

void BM_MonoGridFullPage(benchmark::State& state)
{
    GridBenchRig<MonoNote> rig;
    rig.seq->setPage(rig.grid, uint32_t(state.range(0)));
    runFullPages(state, rig);
}

void BM_GridPadPress(benchmark::State& state)
{
    GridBenchRig<GateSeq> rig;
    rig.seq->setPage(rig.grid, GateSeq::kPageEdit);
    runPadPresses(state, rig, "BM_GridPadPress");
}

void BM_NoteSeqGridPadPress(benchmark::State& state)
{
    GridBenchRig<GridBenchNoteSeq> rig;
    rig.seq->setPage(rig.grid, uint32_t(state.range(0)));
    runPadPresses(state, rig, "BM_NoteSeqGridPadPress");
}

void BM_CtlSeqGridPadPress(benchmark::State& state)
{
    GridBenchRig<ControlSeq> rig;
    rig.seq->setIntParam(ControlSeq::kRange, int32_t(state.range(0)));
    runPadPresses(state, rig, "BM_CtlSeqGridPadPress");
    // A keyboard press far from the shown octave would widen Range 0: the figure is Range 0's.
    requirePressed("BM_CtlSeqGridPadPress", rig.seq->getIntParam(ControlSeq::kRange) == state.range(0),
                            "the range stays");
}

void BM_ClearGridColorsReference(benchmark::State& state)
{
    uint32_t pads[64];
    for (auto _ : state) {
        gridBenchClear(pads);
        benchmark::DoNotOptimize(pads);
    }
}

BENCHMARK(BM_GridNewStep)->Apply(gridIterations);
BENCHMARK(BM_GateSeqStepCycleReference)->Apply(gridIterations);
BENCHMARK(BM_GridFullPage)->Arg(0)->Arg(2)->Arg(3)->Apply(gridIterations);
BENCHMARK(BM_NoteSeqGridNewStep)->Arg(4)->Arg(6)->Arg(8)->Arg(9)->Arg(15)->Apply(gridIterations);
BENCHMARK(BM_NoteSeqStepCycleReference)->Apply(gridIterations);
BENCHMARK(BM_NoteSeqGridFullPage)->DenseRange(4, 10)->Arg(15)->Arg(16)->Apply(gridIterations);
BENCHMARK(BM_CtlSeqGridNewStep)->Arg(4)->Arg(0)->Apply(gridIterations);
BENCHMARK(BM_CtlSeqStepCycleReference)->Apply(gridIterations);
BENCHMARK(BM_CtlSeqGridFullPage)->Arg(4)->Arg(0)->Apply(gridIterations);
BENCHMARK(BM_MonoGridNewStep)->Arg(0)->Arg(1)->Arg(11)->Apply(gridIterations);
BENCHMARK(BM_MonoStepCycleReference)->Apply(gridIterations);
BENCHMARK(BM_MonoGridFullPage)->Arg(0)->Arg(1)->Arg(3)->Arg(11)->Apply(gridIterations);
BENCHMARK(BM_CtlSeqGridFineAdjustPage)->Apply(gridIterations);
BENCHMARK(BM_GridPadPress)->Apply(gridIterations);
BENCHMARK(BM_NoteSeqGridPadPress)->Arg(4)->Arg(6)->Arg(8)->Arg(9)->Arg(15)->Apply(gridIterations);
BENCHMARK(BM_CtlSeqGridPadPress)->Arg(4)->Arg(0)->Apply(gridIterations);
BENCHMARK(BM_ClearGridColorsReference)->Apply(gridIterations);

} // namespace
