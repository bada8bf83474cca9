#pragma once
// A small control surface made of the control-surface bases, for the tests: its spec is a
// file kind (it stands in for the generic MIDI set-up, whose class comes later), its dispatch
// hands every accepted MIDI event and every OSC event on to its managers, and its manager keeps
// what it is sent.

#include "base/ArrayList.h"
#include "base/ClassRow.h"
#include "base/StandardEvents.h"
#include "event/MidiEvent.h"
#include "model/remote/ControllerSpec.h"
#include "model/remote/RemoteDispatch.h"
#include "model/remote/RemoteManagerBase.h"

#include <atomic>
#include <vector>

namespace ostrel_remote_test {

class TestSurfaceSpec : public ostrel_model::ControllerSpec {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("gncs");
    static constexpr const char* kClassName = "TestSurfaceSpec";

    static TestSurfaceSpec* create(ostrel_base::MemoryManager* mm) { return ostrel_base::create<TestSurfaceSpec>(mm); }
    uint32_t getTypeCode() const override { return kTypeCode; }
    uint32_t usesMidiChannel() override { return 1; }
    uint32_t needsMidiOutput() override { return needsOutput; }
    // Two MIDI sections ("Controls" and "Keys") when twoSections is set.
    uint32_t getIoMode() override { return twoSections ? 3 : ControllerSpec::getIoMode(); }
    uint32_t getEditIoType() override { return twoSections ? 1 : ControllerSpec::getEditIoType(); }
    TestSurfaceSpec* clone() override
    {
        TestSurfaceSpec* copy = create(MM());
        copy->copyFrom(this);
        copy->needsOutput = needsOutput;
        copy->twoSections = twoSections;
        return copy;
    }
    ostrel_model::RemoteDispatchInterface* createRemoteDispatch(uint32_t mode, ostrel_base::HashMap* sources,
                                                                ostrel_base::HashMap* destinations, Object*,
                                                                Object*) override;
    ostrel_model::RemoteManagerInterface* createRemoteManager(ostrel_base::MemoryManager* mm, uint32_t, Object*,
                                                              Object*) override;

    uint32_t needsOutput = 1;
    uint32_t twoSections = 0;
};

class TestSurfaceDispatch : public ostrel_model::RemoteDispatch {
public:
    static TestSurfaceDispatch* make(ostrel_base::MemoryManager* mm, ostrel_model::ControllerSpec* spec,
                                     ostrel_base::HashMap* sources, ostrel_base::HashMap* destinations,
                                     uint32_t broadcast)
    {
        auto* d = Object::construct<TestSurfaceDispatch>(mm);
        d->setup(spec, sources, destinations, broadcast);
        return d;
    }
    // Every accepted event goes to the managers as a list of one.
    void handleMidiEvent(Object*, ostrel_event::MidiEvent* event) override
    {
        ++handled;
        auto* list = ostrel_base::ArrayList::create(MM(), 1);
        list->add(event);
        sendMidiListToManager(0, list);
    }
    void handleOscEvent(ostrel_base::Event* event, Object* from) override { queueOscEvent(from, event); }
    void resetController() override { order.push_back(getNumManagers() == 0 ? 'r' : 'R'); }
    void newRemoteManagerRegistered(uint32_t index) override { order.push_back(char('0' + index)); }
    void managersChanged() override { order.push_back('c'); }

    uint32_t handled = 0;
    std::vector<char> order;
};

class TestSurfaceManager : public ostrel_model::RemoteManagerBase {
public:
    static TestSurfaceManager* make(ostrel_base::MemoryManager* mm, ostrel_model::ControllerSpec* spec)
    {
        auto* m = Object::construct<TestSurfaceManager>(mm);
        m->setup(spec, 0);
        return m;
    }
    void handleWrappedMidiEvent(Object* events) override
    {
        auto* list = dynamic_cast<ostrel_base::ArrayList*>(events);
        for (uint32_t i = 0; list && i < list->size(); ++i)
            if (auto* e = dynamic_cast<ostrel_event::MidiEvent*>(list->get(i))) {
                notes.push_back(int(e->getData1()));
                if (echoes.load(std::memory_order_relaxed))
                    echo(e);
            }
        RemoteManagerBase::handleWrappedMidiEvent(events);
    }
    void handleEvent(ostrel_base::Event* event, uint64_t* r1, uint64_t* r2) override
    {
        codes.push_back(event->getType());
        RemoteManagerBase::handleEvent(event, r1, r2);
    }
    // A note made in this manager's domain: the event handed over belongs to the dispatch's.
    void echo(ostrel_event::MidiEvent* e)
    {
        const uint32_t channel = e->getChannel();
        if (e->isNoteOn())
            queueMidi(ostrel_event::MidiEvent::createNoteOn(MM(), channel, e->getData1(), e->getData2()));
        else if (e->isNoteOff())
            queueMidi(ostrel_event::MidiEvent::createNoteOff(MM(), channel, e->getData1(), e->getData2()));
    }
    std::vector<int> notes;
    std::vector<uint32_t> codes;
    // Every manager sends each event it is handed back to its surface: a test on a running
    // application reads what the manager got from the surface's output.
    static inline std::atomic<bool> echoes{false};
};

inline ostrel_model::RemoteDispatchInterface* TestSurfaceSpec::createRemoteDispatch(uint32_t mode,
                                                                                   ostrel_base::HashMap* sources,
                                                                                   ostrel_base::HashMap* destinations,
                                                                                   Object*, Object*)
{
    return TestSurfaceDispatch::make(MM(), this, sources, destinations, mode);
}

inline ostrel_model::RemoteManagerInterface* TestSurfaceSpec::createRemoteManager(ostrel_base::MemoryManager* mm,
                                                                                 uint32_t, Object*, Object*)
{
    return TestSurfaceManager::make(mm, this);
}

// The test surface's class row: registered by the fixtures before the registrar's registerAll.
// It shares the generic set-up's code and is ordered after that class's row, so in the tests'
// programs the generic set-up files read back as this surface.
inline constexpr ostrel_base::ClassRow kTestSurfaceRows[] = {
    ostrel_base::streamableRow<TestSurfaceSpec>(198, "GenericCtlrSpec"),
};

} // namespace ostrel_remote_test
