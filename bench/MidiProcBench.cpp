// The MIDI processors per event, beside the MIDI In -> MIDI Out route of the same run, and the
// controller generators per control frame, beside a hand-written loop of the same mapping.
//
// - Through<P>: a patchbay source holding 256 events a cycle (in each of 64 control frames a
//   note-on, a controller and the note-off) -> MIDI In -> P -> MIDI Out; the reference is the
//   same route without P. Per-item figures are per event.
// - CcGen and PitchBender: one CV input that changes every control frame, Data Rate 2 (20 ms),
//   every send appended to a MIDI buffer; the reference loop maps, tests and appends the same
//   way by hand. Per-item figures are per control frame.
//
// For instruction counts:
//   valgrind --tool=callgrind --toggle-collect='*procCycle*' ./bench_MidiProcBench
//       (with MIDIPROCBENCH_ITERATIONS=1000)

#include "base/Domain.h"
#include "event/MidiEvent.h"
#include "model/framework/BusPort.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/Patchbay.h"
#include "model/framework/Port.h"
#include "model/framework/PortMeta.h"
#include "module/midi/CtlGenerators.h"
#include "module/midi/MidiFilters.h"
#include "module/midi/MidiIn.h"
#include "module/midi/MidiOut.h"
#include "module/midi/MidiSwitch.h"
#include "module/midi/NoteProcessor.h"
#include "module/midi/NoteQuantizers.h"

#include "BenchEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <type_traits>
#include <vector>

using namespace ostrel_model;
using ostrel_event::MidiEvent;
using namespace ostrel_module;

namespace {

constexpr uint32_t kCtlFrames = 64;
constexpr uint32_t kEvents = kCtlFrames * 4;

struct Rig {
    Rig()
    {
        e.setFrames(48000.0, 512, 8);
        if (e.ctx->getNumCtlFrames() != kCtlFrames)
            std::abort();
        bay = e.keep(Patchbay::create(e.mm, Patchbay::kModuleBuckets, e.ctx, nullptr, Patchbay::kLevelMaster));
        bay->setupZeroedPortsAndBuffers();
        midi = source(Port::kTypeMidi);
        cv = source(Port::kTypeCv);
        for (uint32_t f = 0; f < kCtlFrames; ++f) {
            const float note = float(36 + f);
            MediaBuffer* b = midi->getMediaBuffer();
            b->addMidiEvent(f, MidiEvent::createNoteOn(e.mm, f % 2, note, 0.5f));
            b->addMidiEvent(f, MidiEvent::createControlChange(e.mm, f % 2, 7, 0.5f));
            b->addMidiEvent(f, MidiEvent::createPitchWheel(e.mm, f % 2, 0.25f));
            b->addMidiEvent(f, MidiEvent::createNoteOff(e.mm, f % 2, note, 0.0f));
        }
    }
    Port* source(uint32_t type)
    {
        PortMeta* m = PortMeta::create(e.mm);
        m->setType(type);
        m->setDirection(Port::kDirOutput);
        m->setNumChannels(1);
        Port* p = BusPort::create(e.mm, PortKey::make(type, Port::kDirOutput, 100, -1), m, bay, e.ctx);
        bay->addPort(p);
        return p;
    }
    template <class T>
    T* module()
    {
        T* m = e.keep(T::create(e.mm));
        ModuleMeta* def = T::createModuleMeta(e.mm);
        m->setModuleMeta(def);
        m->setRefStr(def->getRefStr());
        m->createAuxPresets();
        m->setCurrPresetInOwnPool(0, 0);
        m->setEngineContext(e.ctx);
        m->preProdSetup(e.ctx);
        chain.push_back(m);
        return m;
    }
    static void link(Port* a, Port* b)
    {
        if (!a || !b)
            std::abort();
        a->addConnection(b);
        b->addConnection(a);
    }
    // MIDI In, then `middle` (may be null), then MIDI Out.
    void route(StandardModule* middle)
    {
        MidiIn* in = module<MidiIn>();
        chain.pop_back();
        chain.insert(chain.begin(), in); // stack order: MIDI In above the processor
        link(in->getPortById(191), midi);
        Port* last = in->getPortById(188);
        if (middle) {
            Port* midIn = middle->getPort(Port::kTypeMidi, Port::kDirInput, 0);
            link(last, midIn);
            last = middle->getPort(Port::kTypeMidi, Port::kDirOutput, 0);
        }
        MidiOut* out = module<MidiOut>();
        link(last, out->getPortById(191));
        outPort = out->getPortById(188);
        e.domain->drainAutoreleasePool();
    }

    ostrel_bench::BenchEngine e;
    Patchbay* bay = nullptr;
    Port* midi = nullptr;
    Port* cv = nullptr;
    Port* outPort = nullptr;
    std::vector<StandardModule*> chain;
};

__attribute__((noinline)) void procCycle(Rig& r)
{
    for (StandardModule* m : r.chain)
        m->preRender(r.e.ctx);
    for (StandardModule* m : r.chain) {
        m->render(r.e.ctx);
        m->postRender(r.e.ctx);
    }
    r.e.domain->drainAutoreleasePool();
}

void applyIterations(benchmark::internal::Benchmark* b)
{
    ostrel_bench::iterationsFromEnvironment(b, "MIDIPROCBENCH_ITERATIONS");
}

void BM_MidiInToMidiOut(benchmark::State& state)
{
    Rig r;
    r.route(nullptr);
    for (auto _ : state)
        procCycle(r);
    state.SetItemsProcessed(state.iterations() * kEvents);
}

template <class P>
void BM_Through(benchmark::State& state)
{
    Rig r;
    P* p = r.module<P>();
    if constexpr (std::is_same_v<P, KestScale>)
        p->setIntParam(KestScale::kModeParam, 0);
    if constexpr (std::is_same_v<P, NoteQuantizer>)
        p->setIntParam(NoteQuantizer::kQuantizeModeParam, 1);
    if constexpr (std::is_same_v<P, NoteProcessor>)
        p->setFloatParam(NoteProcessor::kPitchRandomParam, 3.0f);
    if constexpr (std::is_same_v<P, NoteFilter>)
        p->setIntParam(NoteFilter::kMinNoteParam, 50);
    r.route(p);
    for (auto _ : state)
        procCycle(r);
    state.SetItemsProcessed(state.iterations() * kEvents);
}

// --- the generators per control frame ---

// A ramp that changes every frame and wraps, so the change test fires whenever a send is due.
void fillRamp(Rig& r, uint32_t pass)
{
    float* x = r.cv->getMediaBuffer()->getSamples();
    for (uint32_t i = 0; i < kCtlFrames; ++i)
        x[i] = float((pass * kCtlFrames + i) % 997) / 997.0f;
}

void BM_CcGenPerFrame(benchmark::State& state)
{
    Rig r;
    CcGen* g = r.module<CcGen>();
    g->setIndexedIntParam(CtlGenBase::kMuteParam, 0, 0);
    g->setIntParam(CtlGenBase::kDataRateParam, 2);
    Rig::link(g->getPortById(CtlGenBase::kCvIn1Port), r.cv);
    r.e.domain->drainAutoreleasePool();
    uint32_t pass = 0;
    for (auto _ : state) {
        fillRamp(r, pass++);
        procCycle(r);
    }
    state.SetItemsProcessed(state.iterations() * kCtlFrames);
}

void BM_PitchBenderPerFrame(benchmark::State& state)
{
    Rig r;
    PitchBender* b = r.module<PitchBender>();
    b->setIntParam(PitchBender::kDataRateParam, 2);
    Rig::link(b->getPortById(PitchBender::kCvInPort), r.cv);
    r.e.domain->drainAutoreleasePool();
    uint32_t pass = 0;
    for (auto _ : state) {
        fillRamp(r, pass++);
        procCycle(r);
    }
    state.SetItemsProcessed(state.iterations() * kCtlFrames);
}

// The same work by hand: a buffer cleared per cycle, the mapping, the change test, the
// interval, one event appended per send.
struct HandLoop {
    explicit HandLoop(Rig& rig) : r(rig)
    {
        out = r.e.keep(MediaBuffer::create(r.e.mm, MediaBuffer::kMediaMidi, 8, kCtlFrames));
        out->setNumFrames(kCtlFrames);
    }
    __attribute__((noinline)) void ccCycle()
    {
        out->releaseMidiEvents();
        const float* x = r.cv->getMediaBuffer()->getSamples();
        const float d = float(r.e.ctx->getMsPerCtlSample());
        for (uint32_t f = 0; f < kCtlFrames; ++f) {
            if (t >= 20.0f) {
                const double v = CcGen::ccValue(1, 0.0, 1.0, x[f]);
                if (std::lround(127.0 * v) != std::lround(127.0 * last)) {
                    out->addMidiEvent(f, MidiEvent::createControlChange(r.e.mm, 0, 1, float(v)));
                    last = float(v);
                    t = 0.0f;
                }
            }
            t += d;
        }
        r.e.domain->drainAutoreleasePool();
    }
    __attribute__((noinline)) void bendCycle()
    {
        out->releaseMidiEvents();
        const float* x = r.cv->getMediaBuffer()->getSamples();
        const float d = float(r.e.ctx->getMsPerCtlSample());
        for (uint32_t f = 0; f < kCtlFrames; ++f) {
            if (t < 1.0f) {
                const double y = PitchBender::bendValue(x[f], 1.0, 0.0, 12, true);
                if (int32_t(4096.0 * y) != int32_t(4096.0 * double(last))) {
                    out->addMidiEvent(f, MidiEvent::createPitchWheel(r.e.mm, 0, float(y)));
                    last = float(y);
                }
            }
            t += d;
            if (!(t < 20.0f))
                t = 0.0f;
        }
        r.e.domain->drainAutoreleasePool();
    }
    Rig& r;
    MediaBuffer* out = nullptr;
    float t = 0.0f, last = 0.0f;
};

void BM_CcHandLoopPerFrame(benchmark::State& state)
{
    Rig r;
    HandLoop h(r);
    uint32_t pass = 0;
    for (auto _ : state) {
        fillRamp(r, pass++);
        h.ccCycle();
    }
    state.SetItemsProcessed(state.iterations() * kCtlFrames);
}

void BM_BendHandLoopPerFrame(benchmark::State& state)
{
    Rig r;
    HandLoop h(r);
    uint32_t pass = 0;
    for (auto _ : state) {
        fillRamp(r, pass++);
        h.bendCycle();
    }
    state.SetItemsProcessed(state.iterations() * kCtlFrames);
}

} // namespace

BENCHMARK(BM_MidiInToMidiOut)->Apply(applyIterations);
BENCHMARK_TEMPLATE(BM_Through, KestScale)->Apply(applyIterations);
BENCHMARK_TEMPLATE(BM_Through, NoteQuantizer)->Apply(applyIterations);
BENCHMARK_TEMPLATE(BM_Through, ProgQuantizer)->Apply(applyIterations);
BENCHMARK_TEMPLATE(BM_Through, NoteProcessor)->Apply(applyIterations);
BENCHMARK_TEMPLATE(BM_Through, NoteFilter)->Apply(applyIterations);
BENCHMARK_TEMPLATE(BM_Through, MidiFilter)->Apply(applyIterations);
BENCHMARK_TEMPLATE(BM_Through, MidiSwitch)->Apply(applyIterations);
BENCHMARK(BM_CcGenPerFrame)->Apply(applyIterations);
BENCHMARK(BM_CcHandLoopPerFrame)->Apply(applyIterations);
BENCHMARK(BM_PitchBenderPerFrame)->Apply(applyIterations);
BENCHMARK(BM_BendHandLoopPerFrame)->Apply(applyIterations);
