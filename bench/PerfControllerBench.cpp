// The performance controller against doing its work by hand, in one run, in the application's
// engine (the dispatch posts to the manager in the same domain; each message is delivered by
// the engine's inbound pass, as in its cycle):
//
// - StepRecKeyboardNote: a keyboard note-on in Step Rec mode through the dispatch's forward
//   (7608), the manager's mode handling and the event it makes, to the MonoNote's
//   addStepRecEvent; against StepRecDirect: the same note made and handed to addStepRecEvent
//   directly. Both empty the sequencer's list and end with the engine's inbound pass.
// - ManagerIdleCycle: the manager's serviceCycle with nothing queued; against EmptyHook: a
//   call through an empty virtual hook.
//
// For instruction counts:
//
//   valgrind --tool=callgrind --toggle-collect='*perfKeyboardNote*' --toggle-collect='*perfDirectNote*'
//       --toggle-collect='*perfIdleCycle*' --toggle-collect='*perfEmptyHook*' ./bench_PerfControllerBench

#include "base/Domain.h"
#include "base/EntityRef.h"
#include "base/HashMap.h"
#include "base/MemoryManager.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "model/device/MidiEndpoint.h"
#include "model/remote/EventMeta.h"
#include "model/remote/PerfCtlrSpec.h"
#include "model/remote/PerfRemoteDispatch.h"
#include "model/remote/PerfRemoteManager.h"
#include "model/session/Group.h"
#include "model/session/Session.h"
#include "module/sequencer/MonoNote.h"

#include "../tests/engine/audio/HygieneSession.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace ostrel_model;
using ostrel_base::String;
using ostrel_event::MidiEvent;
using ostrel_module::MonoNote;

namespace {

struct PcbHook {
    virtual ~PcbHook() = default;
    virtual void serviceCycle(RenderContext*) {}
};

struct PcbSetup {
    // The engine with a session of two stacks, a MonoNote in the second (the stack the
    // controller takes), its dispatch and manager signed in, in Step Rec mode.
    PcbSetup() : rig({.stacks = 2})
    {
        rig.bindEngine();
        rig.engine->registerModuleMeta(MonoNote::createModuleMeta(rig.mm));
        rig.buildStacks("Pcb", 2, [&](Group* group, uint32_t index) {
            if (index != 1)
                return;
            mono = rig.makeModule<MonoNote>(MonoNote::kRefStr);
            group->addModule(mono, -1);
        });
        rig.settle(2);
        rig.bindEngine();
        mm = rig.mm;
        sources = ostrel_base::HashMap::create(mm, 0, 3);
        sources->retain();
        keys = MidiEndpoint::create(mm);
        keys->setupForPort(String::create(mm, "Keys In"), "Keys In", MidiEndpoint::kDirInput);
        sources->set(String::create(mm, "Keys In"), keys);
        box = MidiEndpoint::create(mm);
        box->setupForPort(String::create(mm, "Box In"), "Box In", MidiEndpoint::kDirInput);
        sources->set(String::create(mm, "Box In"), box);
        PerfCtlrSpec* spec = PerfCtlrSpec::create(mm, 8, PerfCtlrSpec::kMidiForm);
        spec->setSetupType(20);
        spec->setMidiInputName(0, String::create(mm, "Box In"));
        spec->setMidiInputName(1, String::create(mm, "Keys In"));
        spec->setEventMeta(PerfCtlrSpec::kModeStepRec, MidiEventMeta::createNoteOn(mm, 3, -1));
        dispatch = dynamic_cast<PerfRemoteDispatch*>(spec->createRemoteDispatch(0, sources, sources, nullptr, nullptr));
        dispatch->retain();
        manager = dynamic_cast<PerfRemoteManager*>(spec->createRemoteManager(mm, 0, nullptr, nullptr));
        manager->retain();
        manager->addSession(rig.session);
        dispatch->registerRemoteManager(ostrel_base::EntityRef::create(mm, manager->getEntityId()));
        turn();
        dispatch->handleMidiEvent(box, MidiEvent::createNoteOn(mm, 0, 3.0f, 1.0f));
        turn();
        turn();
        note = MidiEvent::createNoteOn(mm, 0, 62.0f, 0.8f);
        note->retain();
        rig.engine->drainAutoreleasePool();
        if (!mono || manager->getCurrModule() != mono || manager->getMode() != PerfRemoteManager::kModeStepRec)
            std::abort();
    }
    ~PcbSetup()
    {
        rig.bindEngine();
        note->release();
        manager->shutdown();
        dispatch->shutdown();
        manager->release();
        dispatch->release();
        sources->releaseAll();
        sources->release();
        rig.engine->drainAutoreleasePool();
    }
    void turn()
    {
        rig.engine->processInboundEvents();
        rig.engine->drainAutoreleasePool();
    }

    ostrel_hygiene::HygieneRig rig;
    ostrel_base::MemoryManager* mm = nullptr;
    ostrel_base::HashMap* sources = nullptr;
    MidiEndpoint* keys = nullptr;
    MidiEndpoint* box = nullptr;
    MonoNote* mono = nullptr;
    PerfRemoteDispatch* dispatch = nullptr;
    PerfRemoteManager* manager = nullptr;
    MidiEvent* note = nullptr;
};

PcbSetup& pcb()
{
    static PcbSetup setup;
    return setup;
}

__attribute__((noinline)) void perfKeyboardNote(PcbSetup& s)
{
    s.dispatch->handleMidiEvent(s.keys, s.note);
    s.rig.engine->processInboundEvents();
    s.mono->getStepRecEvents()->removeAll();
}

__attribute__((noinline)) void perfDirectNote(PcbSetup& s)
{
    s.mono->addStepRecEvent(MidiEvent::createNoteOn(s.mm, 0, 62.0f, 0.8f));
    s.rig.engine->processInboundEvents();
    s.mono->getStepRecEvents()->removeAll();
}

__attribute__((noinline)) void perfIdleCycle(PcbSetup& s) { s.manager->serviceCycle(nullptr); }

__attribute__((noinline)) void perfEmptyHook(PcbHook* hook) { hook->serviceCycle(nullptr); }

void StepRecKeyboardNote(benchmark::State& state)
{
    PcbSetup& s = pcb();
    s.rig.bindEngine();
    for (auto _ : state) {
        perfKeyboardNote(s);
        s.rig.engine->drainAutoreleasePool();
    }
    if (s.mono->getStepRecEvents()->size() != 0)
        std::abort();
}

void StepRecDirect(benchmark::State& state)
{
    PcbSetup& s = pcb();
    s.rig.bindEngine();
    for (auto _ : state) {
        perfDirectNote(s);
        s.rig.engine->drainAutoreleasePool();
    }
}

void ManagerIdleCycle(benchmark::State& state)
{
    PcbSetup& s = pcb();
    s.rig.bindEngine();
    for (auto _ : state)
        perfIdleCycle(s);
}

void EmptyHook(benchmark::State& state)
{
    PcbHook hook;
    PcbHook* volatile target = &hook;
    for (auto _ : state)
        perfEmptyHook(target);
}

void pcbIterations(benchmark::internal::Benchmark* b)
{
    if (const char* text = std::getenv("PCB_ITERATIONS"))
        b->Iterations(std::atoi(text));
}

BENCHMARK(StepRecKeyboardNote)->Apply(pcbIterations);
BENCHMARK(StepRecDirect)->Apply(pcbIterations);
BENCHMARK(ManagerIdleCycle)->Apply(pcbIterations);
BENCHMARK(EmptyHook)->Apply(pcbIterations);

} // namespace
