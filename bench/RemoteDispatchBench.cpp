// A surface's note from the dispatcher's MIDI drain to its manager, against handing the same
// event to a plain function, in one run. The surface is the smallest a surface kind makes of
// the dispatch base: every accepted event (endpoint and channel filter) goes to manager 0 as a
// list of one in a 4015 message; the manager is an entity of the same domain that counts what
// it is handed, so the figure holds the message's making and delivery but no domain crossing.
// Per-item figures are per note.
//
// Idle cycles: the dispatch's serviceCycle and a manager's serviceCycle with nothing queued
// (what every dispatcher and engine cycle pays for every surface), against calling an empty
// hook through a pointer. For instruction counts:
//
//   valgrind --tool=callgrind --toggle-collect='*surfaceNote*' --toggle-collect='*plainNote*'
//       --toggle-collect='*idleDispatch*' --toggle-collect='*idleManager*' --toggle-collect='*emptyHook*'
//       ./bench_RemoteDispatchBench

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/EntityRef.h"
#include "base/HashMap.h"
#include "base/MemoryManager.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "model/device/MidiEndpoint.h"
#include "model/remote/ControllerSpec.h"
#include "model/remote/RemoteDispatch.h"
#include "model/remote/RemoteManagerBase.h"

#include <benchmark/benchmark.h>

using namespace ostrel_model;
using ostrel_base::ArrayList;
using ostrel_event::MidiEvent;

namespace {

class BenchSpec : public ControllerSpec {
public:
    uint32_t usesMidiChannel() override { return 1; }
    uint32_t needsMidiOutput() override { return 0; }
};

class BenchSurface : public RemoteDispatch {
public:
    void handleMidiEvent(ostrel_base::Object*, MidiEvent* event) override
    {
        ArrayList* list = ArrayList::create(MM(), 1);
        list->add(event);
        sendMidiListToManager(0, list);
    }
};

class CountingManager : public ostrel_base::Entity {
public:
    void handleEvent(ostrel_base::Event*, uint64_t*, uint64_t*) override { ++count; }
    uint64_t count = 0;
};

// A surface kind that adds nothing to the manager base.
class IdleManager : public RemoteManagerBase {};

struct Setup {
    Setup()
    {
        mm = ostrel_base::MemoryManager::create(1 << 20, false);
        domain = ostrel_base::Domain::create(mm, 1, 0);
        ostrel_base::Domain::setCurrentDomain(domain);
        sources = ostrel_base::HashMap::create(mm, 0, 7);
        source = MidiEndpoint::create(mm);
        source->setupForPort(ostrel_base::String::create(mm, "Pads"), "Pads", MidiEndpoint::kDirInput);
        sources->set(ostrel_base::String::create(mm, "Pads"), source);
        BenchSpec* spec = ostrel_base::create<BenchSpec>(mm);
        spec->setMidiInputName(0, ostrel_base::String::create(mm, "Pads"));
        spec->setMidiChannel(0, 3);
        dispatch = ostrel_base::Object::construct<BenchSurface>(mm);
        dispatch->setup(spec, sources, nullptr, 0);
        dispatch->retain();
        manager = ostrel_base::Object::construct<CountingManager>(mm);
        manager->initWithScope(0, 6);
        manager->retain();
        dispatch->registerRemoteManager(ostrel_base::EntityRef::create(mm, manager->getEntityId()));
        idle = ostrel_base::Object::construct<IdleManager>(mm);
        idle->setup(spec, 0);
        idle->retain();
        note = MidiEvent::createNoteOn(mm, 2, 60, 1.0f);
        note->retain();
        domain->drainAutoreleasePool();
    }
    ~Setup()
    {
        note->release();
        idle->shutdown();
        idle->release();
        dispatch->shutdown();
        dispatch->release();
        manager->release();
        sources->releaseAll();
        sources->release();
        domain->drainAutoreleasePool();
        domain->destroy();
        ostrel_base::Domain::setCurrentDomain(nullptr);
        mm->destroy();
    }
    ostrel_base::MemoryManager* mm = nullptr;
    ostrel_base::Domain* domain = nullptr;
    ostrel_base::HashMap* sources = nullptr;
    MidiEndpoint* source = nullptr;
    BenchSurface* dispatch = nullptr;
    CountingManager* manager = nullptr;
    IdleManager* idle = nullptr;
    MidiEvent* note = nullptr;
};

__attribute__((noinline)) void surfaceNote(Setup& s)
{
    if (s.dispatch->acceptsMidiEvent(s.source, s.note))
        s.dispatch->handleMidiEvent(s.source, s.note);
}

uint64_t plainCount = 0;

__attribute__((noinline)) void plainHandler(MidiEvent* event) { plainCount += event->getChannel() == 2 ? 1 : 0; }

__attribute__((noinline)) void plainNote(Setup& s) { plainHandler(s.note); }

void BM_SurfaceNoteToManager(benchmark::State& state)
{
    Setup s;
    s.domain->setLogLevel(ostrel_base::kLogError);
    s.manager->count = 0; // the registration messages
    uint32_t n = 0;
    for (auto _ : state) {
        surfaceNote(s);
        if (++n % 64 == 0)
            s.domain->drainAutoreleasePool(); // as the dispatcher's cycle does
    }
    if (s.manager->count != n)
        state.SkipWithError("a note did not reach the manager");
    state.SetItemsProcessed(int64_t(n));
}
BENCHMARK(BM_SurfaceNoteToManager);

void BM_PlainFunction(benchmark::State& state)
{
    Setup s;
    uint32_t n = 0;
    for (auto _ : state) {
        plainNote(s);
        ++n;
    }
    benchmark::DoNotOptimize(plainCount);
    state.SetItemsProcessed(int64_t(n));
}
BENCHMARK(BM_PlainFunction);

__attribute__((noinline)) void idleDispatch(Setup& s) { s.dispatch->serviceCycle(nullptr); }
__attribute__((noinline)) void idleManager(Setup& s) { s.idle->serviceCycle(nullptr); }
__attribute__((noinline)) void emptyHookBody(Setup&) { benchmark::ClobberMemory(); }
void (*volatile emptyHookPointer)(Setup&) = emptyHookBody;
__attribute__((noinline)) void emptyHook(Setup& s) { emptyHookPointer(s); }

void BM_IdleDispatchCycle(benchmark::State& state)
{
    Setup s;
    for (auto _ : state)
        idleDispatch(s);
    if (s.dispatch->isOutputDirty())
        state.SkipWithError("the idle dispatch had output");
}
BENCHMARK(BM_IdleDispatchCycle);

void BM_IdleManagerCycle(benchmark::State& state)
{
    Setup s;
    for (auto _ : state)
        idleManager(s);
    if (s.idle->getMidiQueueSize() != 0)
        state.SkipWithError("the idle manager had MIDI queued");
}
BENCHMARK(BM_IdleManagerCycle);

void BM_EmptyHook(benchmark::State& state)
{
    Setup s;
    for (auto _ : state)
        emptyHook(s);
}
BENCHMARK(BM_EmptyHook);

} // namespace
