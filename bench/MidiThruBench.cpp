// MIDI through a MIDI Input and a MIDI Output module against the direct patchbay route, in one
// run. Both start at a patchbay MIDI source holding 4 events (two notes on, then off) in each
// of 64 control frames
// (512 frames at control rate 8) and end at a patchbay MIDI destination port whose endpoint
// renders every frame's events into packets and hands them to a sender that only counts:
//
// - DirectRoute: the destination reads the source's buffer (no module between them);
// - ThroughModules: source -> MIDI In -> MIDI Out -> destination, each module's cycle as the
//   group runs it (preRender, render, postRender); every event is tracked twice (activity and
//   notes) and, being a plain event, handed on as it is (each output gathers its input's
//   chains instead of copying them).
//
// Per-item figures are per event. For instruction counts:
//
//   valgrind --tool=callgrind --toggle-collect='*thruCycle*' --toggle-collect='*directCycle*'
//       ./bench_MidiThruBench   (with MIDITHRUBENCH_ITERATIONS=1000)

#include "base/Domain.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "model/framework/MidiDirectPort.h"
#include "model/device/MidiEndpoint.h"
#include "model/framework/BusPort.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/Patchbay.h"
#include "model/framework/Port.h"
#include "model/framework/PortMeta.h"
#include "module/midi/MidiIn.h"
#include "module/midi/MidiOut.h"
#include "plat/MidiOutputPort.h"

#include "BenchEngine.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>

using namespace ostrel_model;
using ostrel_event::MidiEvent;
using ostrel_module::MidiIn;
using ostrel_module::MidiOut;
using ostrel_module::MidiThruModule;

namespace {

constexpr uint32_t kCtlFrames = 64;
constexpr uint32_t kPerFrame = 4;
constexpr uint32_t kEvents = kCtlFrames * kPerFrame;

class CountingOut : public ostrel_plat::MidiOutputPort {
public:
    void send(const uint8_t*, uint32_t length, uint64_t) override { bytes += length; }
    uint64_t bytes = 0;
};

struct Route {
    explicit Route(bool throughModules)
    {
        e.setFrames(48000.0, 512, 8);
        if (e.ctx->getNumCtlFrames() != kCtlFrames)
            std::abort();
        bay = e.keep(Patchbay::create(e.mm, Patchbay::kModuleBuckets, e.ctx, nullptr, Patchbay::kLevelMaster));
        bay->setupZeroedPortsAndBuffers();
        source = BusPort::create(e.mm, PortKey::make(Port::kTypeMidi, Port::kDirOutput, 100, -1),
                                 meta(Port::kDirOutput), bay, e.ctx);
        bay->addPort(source);
        sink = MidiDirectPort::create(e.mm, PortKey::make(Port::kTypeMidi, Port::kDirInput, 0, -1),
                                      meta(Port::kDirInput), bay, e.ctx);
        bay->addPort(sink);
        MidiOutputEndpoint* endpoint = MidiOutputEndpoint::create(e.mm);
        endpoint->setupForPort(ostrel_base::String::create(e.mm, "Counter"), "bench:counter",
                               MidiEndpoint::kDirOutput);
        endpoint->setOutputPort(&counter);
        endpoint->initBuffers();
        sink->setMidiOutputEndpoint(endpoint);
        // Notes that start and end in the same frame: the modules' trackers hold each one
        // for a moment, as they do with played notes, instead of piling up cycle after cycle.
        for (uint32_t frame = 0; frame < kCtlFrames; ++frame)
            for (uint32_t k = 0; k < kPerFrame; ++k) {
                const uint32_t channel = k / 2;
                const float note = float(36 + frame);
                source->getMediaBuffer()->addMidiEvent(frame, k % 2 == 0
                                                                  ? MidiEvent::createNoteOn(e.mm, channel, note, 0.5f)
                                                                  : MidiEvent::createNoteOff(e.mm, channel, note, 0.0f));
            }
        if (throughModules) {
            in = module<MidiIn>();
            out = module<MidiOut>();
            link(in->getPortById(MidiThruModule::kMidiInPort), source);
            link(in->getPortById(MidiThruModule::kMidiOutPort), out->getPortById(MidiThruModule::kMidiInPort));
            link(out->getPortById(MidiThruModule::kMidiOutPort), sink);
        } else {
            link(sink, source);
        }
        e.domain->drainAutoreleasePool();
    }
    PortMeta* meta(uint32_t direction)
    {
        PortMeta* m = PortMeta::create(e.mm);
        m->setType(Port::kTypeMidi);
        m->setDirection(direction);
        m->setNumChannels(1);
        return m;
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
        return m;
    }
    static void link(Port* a, Port* b)
    {
        if (!a || !b)
            std::abort();
        a->addConnection(b);
        b->addConnection(a);
    }

    ostrel_bench::BenchEngine e;
    CountingOut counter;
    Patchbay* bay = nullptr;
    Port* source = nullptr;
    MidiDirectPort* sink = nullptr;
    MidiIn* in = nullptr;
    MidiOut* out = nullptr;
};

__attribute__((noinline)) void directCycle(Route& r)
{
    r.sink->postRender(r.e.ctx);
    r.e.domain->drainAutoreleasePool();
}

__attribute__((noinline)) void thruCycle(Route& r)
{
    r.in->preRender(r.e.ctx);
    r.out->preRender(r.e.ctx);
    r.in->render(r.e.ctx);
    r.in->postRender(r.e.ctx);
    r.out->render(r.e.ctx);
    r.out->postRender(r.e.ctx);
    r.sink->postRender(r.e.ctx);
    r.e.domain->drainAutoreleasePool();
}

// Both routes must deliver the same bytes per cycle before any figure counts.
void checkCycle(Route& r, void (*cycle)(Route&), benchmark::State& state)
{
    const uint64_t before = r.counter.bytes;
    cycle(r);
    if (r.counter.bytes - before != 3ull * kEvents)
        state.SkipWithError("the destination did not get every event of the cycle");
}

void applyIterations(benchmark::internal::Benchmark* b) { ostrel_bench::iterationsFromEnvironment(b, "MIDITHRUBENCH_ITERATIONS"); }

void BM_MidiDirectRoute(benchmark::State& state)
{
    Route r(false);
    checkCycle(r, &directCycle, state);
    for (auto _ : state)
        directCycle(r);
    state.SetItemsProcessed(state.iterations() * kEvents);
}

void BM_MidiThroughInAndOut(benchmark::State& state)
{
    Route r(true);
    checkCycle(r, &thruCycle, state);
    for (auto _ : state)
        thruCycle(r);
    state.SetItemsProcessed(state.iterations() * kEvents);
}

} // namespace

BENCHMARK(BM_MidiDirectRoute)->Apply(applyIterations);
BENCHMARK(BM_MidiThroughInAndOut)->Apply(applyIterations);
