// The standard module's render hooks, each beside a plain version of the same work, in one run:
//
// - PrePostRender16: one cycle's preRender and postRender of a module with 16 ports (8 MIDI
//   outputs whose 32 frames are emptied, 4 metered audio outputs, 4 CV inputs). Against
//   PortLoopReference16: the same per-port calls (releaseMidiEvents on every port, postRender
//   on the metered ones) made from a plain vector, so the difference is the module's walk.
// - MidiOutputEvents64x4: addMidiOutputEvents of a source holding 4 events in each of 64
//   control frames into an emptied destination, then the cycle's autorelease drain. Against
//   MidiCopyFromReference64x4: the MIDI buffer's own copy (MediaBuffer::copyFrom, which clones
//   every event too) with the same emptying and drain.
//
// Per-iteration figures are per cycle:
//
//   taskset -c 2 ./build/<dir>/bench/bench_StandardModuleRenderBench --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true
//
// Instructions per cycle: RENDERBENCH_ITERATIONS=10000 valgrind --tool=callgrind
//   '--toggle-collect=*::prePostCycle(*' ./bench_StandardModuleRenderBench
//   --benchmark_filter=BM_PrePostRender16 (or '*::midiOutCycle(*' with BM_MidiOutputEvents64x4)
// and divide the collected count by the iteration count.

#include "base/ArrayList.h"
#include "base/String.h"
#include "engine/AllLayers.h"
#include "event/MidiEvent.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/Port.h"
#include "model/framework/PortMeta.h"
#include "model/framework/StandardModule.h"

#include "BenchEngine.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

using ostrel_event::MidiEvent;
using ostrel_model::MediaBuffer;
using ostrel_model::Port;
using ostrel_model::PortKey;
using ostrel_model::PortMeta;
using ostrel_model::RenderContext;
using ostrel_model::StandardModule;

class BenchModule : public StandardModule {
public:
    uint32_t getTypeCode() const override { return ostrel_base::fourCC("brmd"); }
};

void applyIterations(benchmark::internal::Benchmark* b)
{
    if (const char* n = getenv("RENDERBENCH_ITERATIONS"))
        b->Iterations(atoll(n));
}

// A module of 16 ports set up as the engine does, metering on its audio outputs.
struct SixteenPorts {
    explicit SixteenPorts(ostrel_bench::BenchEngine& e) : engine(e)
    {
        ostrel_model::installAllLayers(); // the node layer's meters
        engine.setFrames(48000.0, 256, 8);
        module = ostrel_base::Object::construct<BenchModule>(e.mm);
        module->initAutoreleased();
        module->retain();
        module->setEngineContext(e.ctx);
        struct Kind {
            uint32_t type, direction, count;
        };
        const Kind kinds[] = {{Port::kTypeMidi, Port::kDirOutput, 8},
                              {Port::kTypeAudio, Port::kDirOutput, 4},
                              {Port::kTypeCv, Port::kDirInput, 4}};
        uint32_t portId = 300;
        for (const Kind& k : kinds)
            for (uint32_t i = 0; i < k.count; ++i) {
                PortMeta* def = PortMeta::create(e.mm);
                def->setType(k.type);
                def->setDirection(k.direction);
                def->setIndex(i);
                def->setPortId(portId++);
                def->setNumChannels(k.type == Port::kTypeAudio ? 2 : 1);
                Port* port = Port::create(e.mm, PortKey::make(k.type, k.direction, int32_t(i), 1), def, nullptr,
                                          e.ctx, module);
                if (k.type == Port::kTypeAudio)
                    port->setMeteringEnabled(1);
                module->addPort(port);
                ports.push_back(port);
            }
        module->buildPortRenderLists();
        // The walk before the render takes the MIDI and metered outputs; the unconnected CV
        // inputs have no cycle-start step.
        if (module->getPreRenderPorts()->size() != 12 || module->getPostRenderPorts()->size() != 4)
            std::abort(); // no figure from a module that is not the one described
        e.domain->drainAutoreleasePool();
    }
    ~SixteenPorts()
    {
        module->release();
        engine.domain->drainAutoreleasePool();
    }
    ostrel_bench::BenchEngine& engine;
    BenchModule* module = nullptr;
    std::vector<Port*> ports;
};

__attribute__((noinline)) void prePostCycle(StandardModule* m, RenderContext* ctx)
{
    m->preRender(ctx);
    m->postRender(ctx);
}

__attribute__((noinline)) void portLoopCycle(const std::vector<Port*>& ports, RenderContext* ctx)
{
    for (Port* p : ports)
        p->releaseMidiEvents(ctx);
    for (Port* p : ports)
        if (p->needsPostRender())
            p->postRender(ctx);
}

void BM_PrePostRender16(benchmark::State& state)
{
    ostrel_bench::BenchEngine e;
    SixteenPorts s(e);
    for (auto _ : state)
        prePostCycle(s.module, e.ctx);
    state.SetItemsProcessed(state.iterations());
}

void BM_PortLoopReference16(benchmark::State& state)
{
    ostrel_bench::BenchEngine e;
    SixteenPorts s(e);
    for (auto _ : state)
        portLoopCycle(s.ports, e.ctx);
    state.SetItemsProcessed(state.iterations());
}

// A source of 4 events in each of 64 control frames, and a destination.
struct MidiPair {
    explicit MidiPair(ostrel_bench::BenchEngine& e) : engine(e)
    {
        e.setFrames(48000.0, 512, 8); // 64 control frames
        if (e.ctx->getNumCtlFrames() != 64)
            std::abort();
        module = ostrel_base::Object::construct<BenchModule>(e.mm);
        module->initAutoreleased();
        module->retain();
        source = MediaBuffer::create(e.mm, Port::kTypeMidi, 8, 64);
        destination = MediaBuffer::create(e.mm, Port::kTypeMidi, 8, 64);
        source->retain();
        destination->retain();
        for (uint32_t frame = 0; frame < 64; ++frame)
            for (uint32_t k = 0; k < 4; ++k)
                StandardModule::addMidiOutputEv(source, frame,
                                                MidiEvent::createNoteOn(e.mm, k, float(36 + frame), 0.5f));
        e.domain->drainAutoreleasePool();
    }
    ~MidiPair()
    {
        source->release();
        destination->release();
        module->release();
        engine.domain->drainAutoreleasePool();
    }
    ostrel_bench::BenchEngine& engine;
    BenchModule* module = nullptr;
    MediaBuffer* source = nullptr;
    MediaBuffer* destination = nullptr;
};

__attribute__((noinline)) void midiOutCycle(MidiPair& p)
{
    p.destination->releaseMidiEvents();
    p.module->addMidiOutputEvents(p.engine.ctx, p.source, p.destination);
    p.engine.domain->drainAutoreleasePool();
}

__attribute__((noinline)) void midiCopyCycle(MidiPair& p)
{
    p.destination->releaseMidiEvents();
    p.destination->copyFrom(p.source, p.engine.ctx, 0);
    p.engine.domain->drainAutoreleasePool();
}

void BM_MidiOutputEvents64x4(benchmark::State& state)
{
    ostrel_bench::BenchEngine e;
    MidiPair p(e);
    for (auto _ : state)
        midiOutCycle(p);
    if (p.destination->getFirstEvent(63)->chainLength() != 4)
        state.SkipWithError("the copies are not all there");
    state.SetItemsProcessed(state.iterations() * 256);
}

void BM_MidiCopyFromReference64x4(benchmark::State& state)
{
    ostrel_bench::BenchEngine e;
    MidiPair p(e);
    for (auto _ : state)
        midiCopyCycle(p);
    if (p.destination->getFirstEvent(63)->chainLength() != 4)
        state.SkipWithError("the copies are not all there");
    state.SetItemsProcessed(state.iterations() * 256);
}

BENCHMARK(BM_PrePostRender16)->Apply(applyIterations);
BENCHMARK(BM_PortLoopReference16)->Apply(applyIterations);
BENCHMARK(BM_MidiOutputEvents64x4)->Apply(applyIterations);
BENCHMARK(BM_MidiCopyFromReference64x4)->Apply(applyIterations);

} // namespace
