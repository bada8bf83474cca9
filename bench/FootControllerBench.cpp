// The looper pedal board's press, from the ring the JACK callback fills to the sampler's
// parameter, against setting that parameter directly, in one run:
//
// - BM_PedalPressToLooperParam: one control change (Input Lvl, learnt on controller 7) pushed
//   into a MidiInputQueue as the JACK callback pushes it, the drain parsing it and handing it
//   to the board's dispatch through the endpoint and channel filter as the dispatcher routes
//   surface MIDI, the dispatch matching the key and sending the manager its pedal command
//   (7558: the message's making and delivery), the manager clamping the value and setting
//   "Curr Buffer Input Lvl" on a real sampler (which passes it to the current buffer). The
//   dispatch and the manager share one domain here, so the figure holds no domain crossing.
// - BM_DirectLooperParam: the same parameter set on the same sampler with the same value.
//
// Per-item figures are per press. For instruction counts, the total divided by the count:
//
//   FOOTBENCH_ITERATIONS=2000 valgrind --tool=callgrind --toggle-collect='*footPedalPress*'
//       --toggle-collect='*footDirectParam*' ./bench_FootControllerBench

#include "base/Domain.h"
#include "base/EntityRef.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/MemoryManager.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "engine/AllLayers.h"
#include "event/MidiEvent.h"
#include "model/device/MidiEndpoint.h"
#include "model/device/MidiInputQueue.h"
#include "model/remote/BfRemoteDispatch.h"
#include "model/remote/BfRemoteManager.h"
#include "model/remote/BrevaneFootCtlrSpec.h"
#include "model/remote/EventMeta.h"
#include "module/sampler/RuzirIdaveze.h"

#include "BenchEngine.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

using namespace ostrel_model;
using ostrel_module::RuzirIdaveze;

constexpr uint32_t kInputLvl = BfRemoteManager::kCurrBufferInputLvl;

// The dispatcher's part: endpoint look-up by unique id and surface routing.
struct FootRoute : MidiEndpointLookup, MidiInputHandler {
    ostrel_base::Object* lookupMidiEndpoint(int32_t id) override
    {
        return id == endpoint->getUniqueId() ? endpoint : nullptr;
    }
    void handleMidiInput(ostrel_base::Object* source, ostrel_event::MidiEvent* event, uint64_t) override
    {
        if (dispatch->acceptsMidiEvent(source, event))
            dispatch->handleMidiEvent(source, event);
    }
    MidiEndpoint* endpoint = nullptr;
    BfRemoteDispatch* dispatch = nullptr;
};

struct FootBench {
    FootBench()
    {
        installAllLayers();
        engine = new ostrel_bench::BenchEngine();
        ostrel_base::MemoryManager* mm = engine->mm;
        engine->setFrames(48000.0, 256, 8);
        sampler = engine->keep(RuzirIdaveze::create(mm));
        sampler->setUpAsNewModule(RuzirIdaveze::createModuleMeta(mm), RuzirIdaveze::kName);
        sampler->setEngineContext(engine->ctx);
        sampler->getBufferInfo(0);

        ostrel_base::HashMap* sources = engine->keep(ostrel_base::HashMap::create(mm, 0, 7));
        route.endpoint = engine->keep(MidiEndpoint::create(mm));
        route.endpoint->setupForPort(ostrel_base::String::create(mm, "Pedals"), "pedals:out", MidiEndpoint::kDirInput);
        sources->set(ostrel_base::String::create(mm, "Pedals"), route.endpoint);
        BrevaneFootCtlrSpec* spec = BrevaneFootCtlrSpec::create(mm, 8, 1, 1, BrevaneFootCtlrSpec::kMidiForm);
        spec->setMidiInputName(0, ostrel_base::String::create(mm, "Pedals"));
        spec->setMidiChannel(0, 1);
        spec->setEventMeta(BrevaneFootCtlrSpec::kInputLvl, MidiEventMeta::createControlChange(mm, 7, -1));
        dispatch = engine->keep(BfRemoteDispatch::make(mm, spec, 0, sources, nullptr));
        dispatch->setEnabled(1);
        route.dispatch = dispatch;
        manager = engine->keep(BfRemoteManager::make(mm, spec, 0));
        dispatch->registerRemoteManager(ostrel_base::EntityRef::create(mm, manager->getEntityId()));
        manager->selectModule(sampler);
        // The manager's answer that wakes the board.
        dispatch->handleEvent(ostrel_base::StandardMessage::create(mm, BfRemoteDispatch::kBfNextModule,
                                                                   manager->getEntityId(), dispatch->getEntityId(),
                                                                   nullptr, ostrel_base::Integer::create(mm, 1)),
                              nullptr, nullptr);
        events = engine->keep(ostrel_base::ArrayList::create(mm, 0, 16));
        engine->domain->drainAutoreleasePool();
        if (dispatch->getCurrBfMod() != 1 || manager->getCurrModule() != sampler) {
            std::fprintf(stderr, "FootControllerBench: the board did not wake\n");
            std::abort();
        }
    }
    ostrel_bench::BenchEngine* engine = nullptr;
    RuzirIdaveze* sampler = nullptr;
    BfRemoteDispatch* dispatch = nullptr;
    BfRemoteManager* manager = nullptr;
    ostrel_base::ArrayList* events = nullptr;
    FootRoute route;
    MidiInputQueue queue;
};

FootBench& bench()
{
    static FootBench* b = new FootBench();
    return *b;
}

void setup(benchmark::internal::Benchmark* b) { ostrel_bench::iterationsFromEnvironment(b, "FOOTBENCH_ITERATIONS"); }

// The controller value of press `n`: 32 or 96, so each press changes the level.
uint8_t pressValue(uint32_t n) { return (n & 1) ? 96 : 32; }

__attribute__((noinline)) void footPedalPress(FootBench& b, uint8_t value)
{
    MidiPacketList<MidiInputSlot::kListSize> list;
    const uint8_t bytes[3] = {0xB0, 7, value};
    list.add(0, bytes, 3);
    b.queue.pushMidiInput(list.view(), 0, b.route.endpoint->getUniqueId());
    b.queue.drainMidiInput(b.engine->mm, b.events, &b.route, &b.route, b.dispatch);
}

__attribute__((noinline)) void footDirectParam(FootBench& b, uint8_t value)
{
    b.sampler->setParamValue(kInputLvl, ostrel_base::ParamValue::fromFloat(float(value) * MidiInputQueue::kDataScale * 100.0f));
}

template <void (*Press)(FootBench&, uint8_t)>
void runPresses(benchmark::State& state)
{
    FootBench& b = bench();
    uint32_t n = 0;
    for (auto _ : state) {
        Press(b, pressValue(n));
        if (++n % 64 == 0)
            b.engine->domain->drainAutoreleasePool(); // as each domain's cycle does
    }
    b.engine->domain->drainAutoreleasePool();
    const float want = float(pressValue(n - 1)) * MidiInputQueue::kDataScale * 100.0f;
    const float got = b.sampler->getParamById(kInputLvl).asFloat();
    if (n && (got < want - 0.01f || got > want + 0.01f))
        state.SkipWithError("the last press did not set the level");
    state.SetItemsProcessed(int64_t(n));
}

void BM_PedalPressToLooperParam(benchmark::State& state) { runPresses<footPedalPress>(state); }
BENCHMARK(BM_PedalPressToLooperParam)->Apply(setup);

void BM_DirectLooperParam(benchmark::State& state) { runPresses<footDirectParam>(state); }
BENCHMARK(BM_DirectLooperParam)->Apply(setup);

} // namespace
