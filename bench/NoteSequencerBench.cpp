// The note sequencers' step timing and their humanize bank, each beside a reference measured
// in the same run:
//
// - BM_NoteSeqTiming16/<frames>: a running master clock and 16 playing note sequencers
//   (sixteenth steps, half gates, Divide 2 on every other step, a groove on every fourth)
//   rendered per cycle: for each control frame the step timer and gate generator fed the beat,
//   the run state, fireDueStep, and the gate level read, as a subclass render does before it
//   writes notes. No notes are written, so the figure is the timing machine's.
// - BM_GateSeq16Reference/<frames>: the same clock with 16 playing gate sequencers (half
//   gates), whose render runs the base's step machine and its gate generator per frame.
// - BM_ClockOnlyReference16/<frames>: the clock alone; each rig's own cost is the difference.
// - BM_HumanizeBank: the humanize bank of one note sequencer (five control-rate LFOs summed by
//   a mixer) rendered per 1024-frame cycle.
// - BM_OneLfoReference: one control-rate LfoNode (beats, rate variation 0.1) rendered per
//   cycle into a control buffer.
//
//   taskset -c 2 ./build/<dir>/bench/bench_NoteSequencerBench --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true
//
// Instructions: NSEQBENCH_ITERATIONS=2000 valgrind --tool=callgrind '--toggle-collect=*nseqBenchNoteCycle*'
//   ./bench_NoteSequencerBench --benchmark_filter=BM_NoteSeqTiming16/64/ ('*nseqBenchGateCycle*',
//   '*nseqBenchClockCycle*', '*nseqBenchHumanize*', '*nseqBenchOneLfo*' for the others) and divide
//   by the iteration count (the rigs' warm-up cycles are counted too).

#include "base/ParamValueArray.h"
#include "base/String.h"
#include "engine/AllLayers.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/Port.h"
#include "model/framework/PortMeta.h"
#include "module/midi/GrooveClock.h"
#include "module/sequencer/GateSeq.h"
#include "module/sequencer/NoteSequencer.h"
#include "node/LfoNode.h"
#include "node/NodeGraph.h"

#include "BenchEngine.h"
#include "SeqBenchClock.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

using ostrel_model::MediaBuffer;
using ostrel_model::Port;
using ostrel_model::RenderContext;
using ostrel_module::GateSeq;
using ostrel_module::GrooveClock;
using ostrel_module::NoteSequencer;

constexpr uint32_t kNseqBenchSequencers = 16;
constexpr uint32_t kNseqBenchWarmUp = 20;

void nseqBenchIterations(benchmark::internal::Benchmark* b)
{
    ostrel_bench::iterationsFromEnvironment(b, "NSEQBENCH_ITERATIONS");
}

// A note sequencer that stops where a concrete one would start writing notes: it keeps the
// gate level of each frame.
class BenchNoteSeq : public NoteSequencer {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("bnsq");

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm)
    {
        ostrel_model::ModuleMeta* meta = ostrel_model::ModuleMeta::create(mm);
        meta->setNames(mm, {"Bench Note Seq", "BNoteSeq", "Bench_NoteSeq", "BNoteSeqProto", "ZCBNoteSeqCtlr"});
        meta->initPortMetaList(1);
        ostrel_model::PortMeta* p = ostrel_model::PortMeta::create(mm);
        p->setName(ostrel_base::String::create(mm, "Clock In"));
        p->setType(Port::kTypeClock);
        p->setDirection(Port::kDirInput);
        p->setPortId(28);
        p->setNumChannels(1);
        meta->addPortMeta(p);
        ostrel_module::Sequencer::addCommonParams(meta);
        NoteSequencer::addNoteSeqParams(meta);
        meta->finalize();
        return meta;
    }

    uint32_t getTypeCode() const override { return kTypeCode; }
    void releaseSoundingNotes(RenderContext*, ostrel_base::ArrayList* list, uint32_t) override
    {
        list->removeAll();
    }
    void writeStepNoteOn(ostrel_model::MidiClip*, int32_t, double) override {}
    void writeStepNoteOff(ostrel_model::MidiClip*, int32_t, double) override {}
    void mf2_startStep(float, float, float, float) override {}

    void render(RenderContext* context) override
    {
        Port* clockPort = getPortById(28);
        MediaBuffer* cb = clockPort ? clockPort->getBuffer(context) : nullptr;
        const double* beats = cb ? static_cast<const double*>(cb->getView()) : nullptr;
        int32_t playMode = 0, playStop = 0;
        if (!beginNoteCycle(context, nullptr, &playMode, &playStop) || !beats)
            return;
        const uint32_t frames = context->getNumCtlFrames();
        for (uint32_t i = 0; i < frames; ++i) {
            const FrameResult r = runNoteFrame(context, i, beats[i], nullptr, 0.0f, playMode, playStop);
            gateSum += r.playing ? gateLevel() : 0.0f;
            fires += r.fired ? 1 : 0;
        }
    }

    float gateSum = 0.0f;
    uint64_t fires = 0;
};

BenchNoteSeq* nseqBenchMake(ostrel_base::MemoryManager* mm)
{
    auto* s = ostrel_base::Object::construct<BenchNoteSeq>(mm);
    s->initInScope(-1);
    return s;
}

using NseqBenchClock = ostrel_bench::SeqBenchClock;

struct NoteSeqRig : NseqBenchClock {
    explicit NoteSeqRig(uint32_t frames) : NseqBenchClock(frames)
    {
        ostrel_model::ModuleMeta* meta = e.keep(BenchNoteSeq::createModuleMeta(e.mm));
        for (uint32_t k = 0; k < kNseqBenchSequencers; ++k) {
            auto* s = prepare(nseqBenchMake(e.mm), meta);
            for (uint32_t i = 0; i < 16; ++i) {
                s->setIndexedFloatParam(NoteSequencer::kStepLen, i, 1.0f);
                s->setIndexedFloatParam(NoteSequencer::kGateLen, i, 0.5f);
                s->setIndexedFloatParam(NoteSequencer::kDivide, i, i % 2 ? 2.0f : 1.0f);
                s->setIndexedFloatParam(NoteSequencer::kGroove, i, i % 4 == 0 ? 0.3f : 0.0f);
            }
            seqs.push_back(s);
        }
        beginCycle(0);
        for (BenchNoteSeq* s : seqs)
            s->render(e.ctx);
        clock->start();
        for (uint32_t i = 0; i < kNseqBenchWarmUp; ++i)
            nseqBenchNoteCycle();
        // No figure from sequencers that do not play.
        for (BenchNoteSeq* s : seqs)
            if (s->getPlaying() != 1 || s->fires == 0)
                std::abort();
    }
    __attribute__((noinline)) void nseqBenchNoteCycle()
    {
        beginCycle(1);
        for (BenchNoteSeq* s : seqs)
            s->render(e.ctx);
        e.domain->drainAutoreleasePool();
    }
    __attribute__((noinline)) void nseqBenchClockCycle()
    {
        beginCycle(1);
        e.domain->drainAutoreleasePool();
    }
    std::vector<BenchNoteSeq*> seqs;
};

struct GateSeqRig16 : NseqBenchClock {
    explicit GateSeqRig16(uint32_t frames) : NseqBenchClock(frames)
    {
        ostrel_model::ModuleMeta* meta = e.keep(GateSeq::createModuleMeta(e.mm));
        for (uint32_t k = 0; k < kNseqBenchSequencers; ++k) {
            GateSeq* s = prepare(GateSeq::create(e.mm), meta);
            for (uint32_t i = 0; i < 16; ++i)
                s->setIndexedFloatParam(GateSeq::kStepValue, i, 0.5f);
            seqs.push_back(s);
        }
        beginCycle(0);
        for (GateSeq* s : seqs)
            s->render(e.ctx);
        clock->start();
        for (uint32_t i = 0; i < kNseqBenchWarmUp; ++i)
            nseqBenchGateCycle();
        for (GateSeq* s : seqs)
            if (s->getPlaying() != 1)
                std::abort();
    }
    __attribute__((noinline)) void nseqBenchGateCycle()
    {
        beginCycle(1);
        for (GateSeq* s : seqs)
            s->render(e.ctx);
        e.domain->drainAutoreleasePool();
    }
    std::vector<GateSeq*> seqs;
};

void BM_NoteSeqTiming16(benchmark::State& state)
{
    NoteSeqRig rig(uint32_t(state.range(0)));
    for (auto _ : state)
        rig.nseqBenchNoteCycle();
}

void BM_GateSeq16Reference(benchmark::State& state)
{
    GateSeqRig16 rig(uint32_t(state.range(0)));
    for (auto _ : state)
        rig.nseqBenchGateCycle();
}

void BM_ClockOnlyReference16(benchmark::State& state)
{
    NoteSeqRig rig(uint32_t(state.range(0)));
    for (auto _ : state)
        rig.nseqBenchClockCycle();
}

// --- the humanize bank against one LFO ---

struct HumanizeRig : NseqBenchClock {
    HumanizeRig() : NseqBenchClock(1024)
    {
        seq = prepare(nseqBenchMake(e.mm), e.keep(BenchNoteSeq::createModuleMeta(e.mm)));
        graph = e.keep(ostrel_node::NodeGraph::create(e.mm));
        graph->setRng(seq->getRandomNumberGenerator());
        lfo = e.keep(ostrel_node::LfoNode::create(e.mm, graph, ostrel_node::Node::kControlRate));
        lfo->setUnit(ostrel_node::LfoNode::kUnitBeat);
        lfo->setFreqOrPeriod(4.0f / 3.0f);
        lfo->setRateVariation(0.1f);
        graph->setEngineContext(e.ctx);
        lfoOut = e.keep(MediaBuffer::create(e.mm, MediaBuffer::kMediaCv, sizeof(float), e.ctx->getNumCtlFrames()));
        beginCycle(1);
        if (!seq->renderHumanize(e.ctx))
            std::abort();
    }
    __attribute__((noinline)) void nseqBenchHumanize() { seq->renderHumanize(e.ctx); }
    __attribute__((noinline)) void nseqBenchOneLfo()
    {
        graph->beginCycle(e.ctx);
        lfo->render(e.ctx, lfoOut);
    }
    BenchNoteSeq* seq = nullptr;
    ostrel_node::NodeGraph* graph = nullptr;
    ostrel_node::LfoNode* lfo = nullptr;
    MediaBuffer* lfoOut = nullptr;
};

void BM_HumanizeBank(benchmark::State& state)
{
    HumanizeRig rig;
    for (auto _ : state)
        rig.nseqBenchHumanize();
}

void BM_OneLfoReference(benchmark::State& state)
{
    HumanizeRig rig;
    for (auto _ : state)
        rig.nseqBenchOneLfo();
}

BENCHMARK(BM_NoteSeqTiming16)->Arg(64)->Arg(1024)->Apply(nseqBenchIterations);
BENCHMARK(BM_GateSeq16Reference)->Arg(64)->Arg(1024)->Apply(nseqBenchIterations);
BENCHMARK(BM_ClockOnlyReference16)->Arg(64)->Arg(1024)->Apply(nseqBenchIterations);
BENCHMARK(BM_HumanizeBank)->Apply(nseqBenchIterations);
BENCHMARK(BM_OneLfoReference)->Apply(nseqBenchIterations);

} // namespace
