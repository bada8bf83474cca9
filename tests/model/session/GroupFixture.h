#pragma once
// Groups built of real parts for the group tests: the two application domains of the module
// tests (dispatcher 1 bound to the thread, engine 2), groups made in the dispatcher, modules
// of the test module type, and a probe module whose answers to the group's questions
// (sequencer, port-search stop) a test sets. A small session stands in where a group needs
// one (it only counts the "changed" marks).
//
// Threads: the test thread, bound to the dispatcher domain.

#include "model/framework/TestModuleType.h"

#include "base/ArrayList.h"
#include "base/Integer.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "event/PropertyChangedMessage.h"
#include "model/framework/ModuleSession.h"
#include "model/session/Group.h"
#include "model/session/PresetDetail.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel_model_test {

using ostrel_model::Group;
using ostrel_model::PresetDetail;

// The number an Integer property value holds; a marker value for anything else.
inline int32_t intOf(Object* o)
{
    auto* i = dynamic_cast<ostrel_base::Integer*>(o);
    return i ? i->getValue() : -12345;
}

// A test module that can declare itself the preset-boundary reference and stop port
// searches.
class ProbeModule : public TestModule {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("tprb");
    static constexpr const char* kClassName = "ProbeModule";

    static ProbeModule* make(MemoryManager* mm, ModuleMeta* meta, const char* name)
    {
        ProbeModule* m = Object::construct<ProbeModule>(mm);
        m->initInScope(0);
        m->setModuleMeta(meta);
        if (meta && meta->getRefStr())
            m->setRefStr(meta->getRefStr());
        m->createAuxPresets();
        m->setCurrPresetInOwnPool(0, 0);
        if (name)
            m->setName(ostrel_base::String::create(mm, name));
        return m;
    }

    uint32_t getTypeCode() const override { return kTypeCode; }
    Object* clone() override { return cloneAs<ProbeModule>(MM()); }
    Object* cloneWithMemoryManager(MemoryManager* mm) override { return cloneAs<ProbeModule>(mm); }
    uint32_t isSequencer() override { return sequencer; }
    uint32_t stopsPortSearch(uint32_t, uint32_t, uint32_t) override { return stops; }
    void moduleWillMove() override { moves.push_back("will"); }
    void moduleWasMoved() override { moves.push_back("was"); }
    void reset() override
    {
        ++resets;
        TestModule::reset();
    }
    void setTrackEnabled(uint32_t enabled) override
    {
        trackEnabled = enabled;
        TestModule::setTrackEnabled(enabled);
    }
    void portRefParamConnected(uint32_t paramId) override { relayed.push_back(paramId); }
    // The first data byte of every MIDI event a surface's manager hands over.
    void handleWrappedMidiEvent(ostrel_model::RemoteManager*, Object* events) override
    {
        auto* list = dynamic_cast<ostrel_base::ArrayList*>(events);
        for (uint32_t i = 0; list && i < list->size(); ++i)
            if (auto* e = dynamic_cast<ostrel_event::MidiEvent*>(list->get(i)))
                wrappedNotes.push_back(int(e->getData1()));
    }

    uint32_t sequencer = 0;
    uint32_t stops = 0;
    uint32_t resets = 0;
    uint32_t trackEnabled = 0;
    std::vector<std::string> moves;
    std::vector<uint32_t> relayed;
    std::vector<int> wrappedNotes;
};

// An interface stand-in: the property ids of the property changes it receives, in order.
class PropertyListener : public ostrel_base::Entity {
public:
    static PropertyListener* make(MemoryManager* mm)
    {
        auto* l = Object::construct<PropertyListener>(mm);
        l->initWithScope(0, 9);
        return l;
    }
    void handleEvent(ostrel_base::Event* event, uint64_t*, uint64_t*) override
    {
        if (auto* msg = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event))
            ids.push_back(msg->getPropertyId());
    }
    std::vector<uint32_t> ids;
};

// A session that only counts how often it was marked changed.
class CountingSession : public ostrel_model::ModuleSession {
public:
    void setChangedWithNotify() override { ++changes; }
    int changes = 0;
};

class GroupTest : public StandardModuleTest {
protected:
    void SetUp() override
    {
        StandardModuleTest::SetUp();
        for (AppDomain* d : {&engine, &disp}) {
            d->bind();
            ostrel_base::ArrayList* extra = ostrel_base::ArrayList::create(d->mm, 1);
            ostrel_base::ObjectMeta* om = ostrel_base::ObjectMeta::create(
                d->mm, ProbeModule::kTypeCode, ProbeModule::kClassName, "Probe", uint32_t(sizeof(ProbeModule)));
            om->setNewFromStreamProc(&ostrel_base::newFromStream<ProbeModule>);
            extra->add(om);
            d->domain->addObjectMetas(extra);
        }
        disp.bind();
    }

    // A retained group of the dispatcher domain.
    Group* makeGroup(const char* name = "Stack 1")
    {
        Group* g = Group::create(mm(), ostrel_base::String::create(mm(), name));
        g->retain();
        held.push_back(g);
        return g;
    }
    // A probe module named `name` appended to `g`.
    ProbeModule* addProbe(Group* g, const char* name)
    {
        ProbeModule* m = ProbeModule::make(mm(), dispMeta(), name);
        g->addModule(m, -1);
        return m;
    }
    // The names of the group's modules, top to bottom.
    static std::vector<std::string> names(Group* g)
    {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < g->getNumModules(); ++i) {
            ostrel_base::String* n = g->getModuleAt(i) ? g->getModuleAt(i)->getName() : nullptr;
            out.push_back(n ? n->getChars() : "?");
        }
        return out;
    }

    void TearDown() override
    {
        disp.bind();
        for (Group* g : held)
            g->release();
        held.clear();
        StandardModuleTest::TearDown();
    }

    std::vector<Group*> held;
};

} // namespace ostrel_model_test
