#pragma once
// A dispatcher bound to the test thread, with every class record, a temporary HOME (the
// patchbay set-up file lands there), a MIDI client of the test's choosing, and two recording
// application domains connected to it as the engine (2) and the interface (9) are, so a test
// can see what the dispatcher sends them.

#include "model/device/CadmoDomainFixture.h"

#include "base/ArrayList.h"
#include "base/DomainConnection.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/StandardEvents.h"
#include "engine/AllLayers.h"
#include "engine/dispatcher/Dispatcher.h"
#include "engine/dispatcher/FakeMidiClient.h"
#include "event/MidiEvent.h"
#include "event/PropertyChangedMessage.h"
#include "model/device/CadmoObjectRegistrar.h"
#include "model/device/MidiEndpoint.h"
#include "model/framework/PatchbaySpec.h"
#include "model/framework/PortSpec.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ostrel_engine_test {

// What an application domain received, reduced to plain values while the event is alive.
struct Received {
    uint32_t type = 0;
    uint32_t propertyId = 0;
    ostrel_base::EntityId source;
    bool hasArg = false;
    bool hasValue = false;
    // The value, when it is a list: the type code of each entry.
    std::vector<uint32_t> valueCodes;
    // The value's entries when they are maps (size) or a set-up (MIDI inputs).
    std::vector<uint32_t> valueSizes;
    // A MIDI or OSC value.
    uint32_t valueType = 0;
    uint32_t valueChannel = 0;
    // The argument, when it is a list: its size.
    uint32_t argSize = 0;
};

// A CadmoDomain that records every event delivered to its own entity.
class RecordingDomain : public ostrel_model::CadmoDomain {
public:
    static RecordingDomain* make(ostrel_base::MemoryManager* mm, uint32_t id, std::vector<Received>* log)
    {
        auto* d = ostrel_base::Object::construct<RecordingDomain>(nullptr);
        d->memoryManager = mm;
        d->initDomain(id, 0);
        d->received = log;
        return d;
    }
    void handleEvent(ostrel_base::Event* event, uint64_t*, uint64_t*) override;

    std::vector<Received>* received = nullptr;
};

inline void RecordingDomain::handleEvent(ostrel_base::Event* event, uint64_t*, uint64_t*)
{
    using namespace ostrel_base;
    Received r;
    r.type = event->getType();
    Object* arg = nullptr;
    Object* value = nullptr;
    if (auto* m = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event)) {
        r.propertyId = m->getPropertyId();
        r.source = m->getSource();
        arg = m->getArgObject();
        value = m->getValueObject();
    } else if (auto* c = dynamic_cast<StandardCommand*>(event)) {
        r.source = c->getSource();
        arg = c->getArgObject();
        value = c->getValueObject();
    } else if (auto* sm = dynamic_cast<StandardMessage*>(event)) {
        r.source = sm->getSource();
        arg = sm->getArgObject();
        value = sm->getValueObject();
    }
    r.hasArg = arg != nullptr;
    r.hasValue = value != nullptr;
    if (auto* list = dynamic_cast<ArrayList*>(arg))
        r.argSize = list->size();
    if (auto* list = dynamic_cast<ArrayList*>(value)) {
        for (uint32_t i = 0; i < list->size(); ++i) {
            Object* o = list->get(i);
            r.valueCodes.push_back(o ? o->getTypeCode() : 0);
            if (auto* map = dynamic_cast<HashMap*>(o))
                r.valueSizes.push_back(map->size());
            else if (auto* spec = dynamic_cast<ostrel_model::PatchbaySpec*>(o))
                r.valueSizes.push_back(spec->getSpecList(0, 1)->size());
        }
    }
    if (auto* e = dynamic_cast<Event*>(value)) {
        r.valueType = e->getType();
        if (auto* midi = dynamic_cast<ostrel_event::MidiEvent*>(e))
            r.valueChannel = midi->getChannel();
    }
    received->push_back(r);
}

// `Base` is the test class the fixture builds on: ::testing::Test, or the JACK server fixture.
template <class Base>
class DispatcherFixture : public Base {
protected:
    using Dispatcher = ostrel_model::Dispatcher;

    void SetUp() override
    {
        Base::SetUp();
        if (this->IsSkipped() || this->HasFatalFailure())
            return;
        ostrel_model::installAllLayers();
        Dispatcher::midiSetupChangedFlag().store(0);
        mm = ostrel_base::MemoryManager::create(Dispatcher::kMemoryManagerBlock, false);
        dispatcher = Dispatcher::create(mm, Dispatcher::kAppRunMode);
        bind();
        dispatcher->setLogLevel(ostrel_base::kLogPlain);
        registrar = ostrel_model::CadmoObjectRegistrar::create(mm);
        registrar->retain();
        registrar->registerAll(0);
        dispatcher->addObjectMetas(registrar->getMetas());

        engineMm = ostrel_base::MemoryManager::create(1 << 20, false);
        engine = RecordingDomain::make(engineMm, 2, &engineReceived);
        engine->addObjectMetas(registrar->getMetas());
        uiMm = ostrel_base::MemoryManager::create(1 << 20, false);
        ui = RecordingDomain::make(uiMm, 9, &uiReceived);
        ui->addObjectMetas(registrar->getMetas());
        bind();
        dispatcher->connectAsPrimaryToDomain(engine, 1, 1);
        ui->connectAsPrimaryToDomain(dispatcher, 0, 0);

        auto client = std::make_unique<FakeMidiClient>();
        fake = client.get();
        dispatcher->setMidiClient(std::move(client));
        logs.take();
    }

    void TearDown() override
    {
        if (!dispatcher)
            return;
        bind();
        dispatcher->shutdownMidi();
        dispatcher->setRcsMidiLearnCmd(nullptr);
        dispatcher->setRcsOscLearnCmd(nullptr);
        deliver();
        bind();
        dispatcher->disconnectAsPrimaryToDomain(engine);
        ui->disconnectAsPrimaryToDomain(dispatcher);
        for (RecordingDomain* d : {engine, ui}) {
            ostrel_base::Domain::setCurrentDomain(d);
            d->drainAutoreleasePool();
            d->destroy();
        }
        bind();
        dispatcher->drainAutoreleasePool();
        registrar->release();
        dispatcher->drainAutoreleasePool();
        dispatcher->destroy();
        ostrel_base::Domain::setCurrentDomain(nullptr);
        engineMm->destroy();
        uiMm->destroy();
        mm->destroy();
        Dispatcher::midiSetupChangedFlag().store(0);
    }

    void bind() { ostrel_base::Domain::setCurrentDomain(dispatcher); }

    // Ends the dispatcher's cycle and lets the engine and the interface take what it sent.
    void deliver()
    {
        bind();
        dispatcher->drainAutoreleasePool();
        dispatcher->sendAllOutbound();
        for (RecordingDomain* d : {engine, ui}) {
            ostrel_base::Domain::setCurrentDomain(d);
            d->processInboundEvents();
            d->drainAutoreleasePool();
            d->sendAllOutbound();
        }
        bind();
        dispatcher->processInboundEvents();
        dispatcher->drainAutoreleasePool();
    }

    ostrel_model::MidiEndpoint* source(const char* name)
    {
        return ostrel_model::MidiEndpoint::cast(
            dispatcher->getMidiSources()->get(ostrel_base::String::create(mm, name)));
    }
    ostrel_model::MidiEndpoint* destination(const char* name)
    {
        return ostrel_model::MidiEndpoint::cast(
            dispatcher->getMidiDestinations()->get(ostrel_base::String::create(mm, name)));
    }

    // A master set-up holding MIDI inputs for these device names (index = position).
    ostrel_model::PatchbaySpec* masterWithInputs(const std::vector<const char*>& devices)
    {
        auto* spec = ostrel_model::PatchbaySpec::create(mm, uint32_t(-1));
        for (uint32_t i = 0; i < devices.size(); ++i) {
            auto* port = ostrel_model::PortSpec::create(mm);
            port->setType(1);
            port->setDirection(0);
            port->setIndex(i);
            port->setName(ostrel_base::String::create(mm, devices[i]));
            port->setDeviceName(ostrel_base::String::create(mm, devices[i]));
            spec->addPortSpec(port);
        }
        return spec;
    }

    ostrel_test::ScopedHome home;
    ostrel_test::LogCapture logs;
    // What the fake control surfaces were asked to do; outlives the dispatcher.
    ostrel_model_test::Journal journal;
    ostrel_base::MemoryManager* mm = nullptr;
    ostrel_base::MemoryManager* engineMm = nullptr;
    ostrel_base::MemoryManager* uiMm = nullptr;
    Dispatcher* dispatcher = nullptr;
    ostrel_model::CadmoObjectRegistrar* registrar = nullptr;
    RecordingDomain* engine = nullptr;
    RecordingDomain* ui = nullptr;
    std::vector<Received> engineReceived;
    std::vector<Received> uiReceived;
    FakeMidiClient* fake = nullptr;
};

using DispatcherMidiTest = DispatcherFixture<::testing::Test>;

} // namespace ostrel_engine_test
