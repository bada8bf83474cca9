#pragma once
// The world of the engine's session and master-channel tests: an AppEngine (domain 2) with a
// render context of 256 frames in 32 control frames and a master patchbay holding the two
// master busses (200 main, 201 alternate) and three audio direct ports (0, 2, 4); a hub
// stand-in (domain 1) that keeps every event that reaches its entity; a meter whose levels
// the test sets; and a listener for the engine's property publications. Everything runs on
// the test thread, one domain cycle at a time.

#include "model/device/RegistrarFixture.h"

#include "base/ArrayList.h"
#include "base/Event.h"
#include "base/String.h"
#include "base/ParamValueArray.h"
#include "engine/audio/AppEngine.h"
#include "event/ModelEditCommand.h"
#include "event/OfflineCommand.h"
#include "event/PropertyChangedMessage.h"
#include "model/framework/AudioDirectPort.h"
#include "model/device/CadmoDomain.h"
#include "model/device/RenderContext.h"
#include "model/framework/Patchbay.h"
#include "model/framework/Port.h"
#include "model/framework/PortMeta.h"
#include "model/framework/PortMeter.h"
#include "model/session/Session.h"

#include <vector>

namespace ostrel_engine_sess_test {

using ostrel_base::Domain;
using ostrel_base::EntityId;
using ostrel_base::Event;
using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_model::AppEngine;
using ostrel_model::Patchbay;
using ostrel_model::Port;
using ostrel_model::PortKey;
using ostrel_model::RenderContext;
using ostrel_model::Session;

constexpr EntityId kHub{1, 0, 1, 1};
constexpr EntityId kUi{9, 0, 1, 1};
constexpr uint32_t kFrames = 256;
constexpr uint32_t kControlRate = 8;

// Keeps (retained) every event delivered to its own entity.
class HubDomain : public ostrel_model::CadmoDomain {
public:
    static HubDomain* make(MemoryManager* mm)
    {
        auto* d = Object::construct<HubDomain>(nullptr);
        d->memoryManager = mm;
        d->initDomain(1, 0);
        return d;
    }
    void handleEvent(Event* event, uint64_t*, uint64_t*) override
    {
        event->retain();
        got.push_back(event);
    }
    void forget()
    {
        for (Event* e : got)
            e->release();
        got.clear();
    }
    void deInit() override
    {
        forget();
        CadmoDomain::deInit();
    }
    // The events of `type`, in arrival order.
    std::vector<Event*> ofType(uint32_t type) const
    {
        std::vector<Event*> out;
        for (Event* e : got)
            if (e->getType() == type)
                out.push_back(e);
        return out;
    }
    std::vector<Event*> got;
};

class SettableMeter : public ostrel_model::PortMeter {
public:
    void beginCycle(RenderContext*) override {}
    void render(RenderContext*, ostrel_model::MediaBuffer*) override {}
    float getOutputLevel(uint32_t output) override { return output < 2 ? levels[output] : 0.0f; }
    void reinitializeBuffers(ostrel_model::EngineContext*) override {}
    float levels[2] = {0.0f, 0.0f};
};

inline std::vector<SettableMeter*>& madeMeters()
{
    static std::vector<SettableMeter*> meters;
    return meters;
}

inline ostrel_model::PortMeter* makeSettableMeter(MemoryManager* mm, ostrel_model::EngineContext*, Port*)
{
    auto* m = Object::construct<SettableMeter>(mm);
    m->init(0);
    madeMeters().push_back(m);
    return m;
}

// The engine's property publications it hears: id and value, retained.
class PropertyListener : public ostrel_base::Entity {
public:
    static PropertyListener* make(MemoryManager* mm)
    {
        auto* l = Object::construct<PropertyListener>(mm);
        l->initWithScope(0, 9);
        return l;
    }
    void handleEvent(Event* event, uint64_t*, uint64_t*) override
    {
        auto* msg = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event);
        if (!msg)
            return;
        ids.push_back(msg->getPropertyId());
        for (Object* o : {msg->getValueObject(), msg->getArgObject()})
            if (o)
                o->retain();
        values.push_back(msg->getValueObject());
        args.push_back(msg->getArgObject());
    }
    void forget()
    {
        for (auto* list : {&values, &args})
            for (Object* o : *list)
                if (o)
                    o->release();
        values.clear();
        args.clear();
        ids.clear();
    }
    size_t count(uint32_t id) const
    {
        size_t n = 0;
        for (uint32_t i : ids)
            n += i == id;
        return n;
    }
    Object* last(uint32_t id) const
    {
        for (size_t i = ids.size(); i-- > 0;)
            if (ids[i] == id)
                return values[i];
        return nullptr;
    }
    // The argument of the last publication of `id`, or null.
    Object* lastArg(uint32_t id) const
    {
        for (size_t i = ids.size(); i-- > 0;)
            if (ids[i] == id)
                return args[i];
        return nullptr;
    }
    std::vector<uint32_t> ids;
    std::vector<Object*> values;
    std::vector<Object*> args;
};

class EngineSessionTest : public ostrel_model_test::RegistrarTest {
protected:
    void SetUp() override
    {
        RegistrarTest::SetUp();
        previousFactory = Port::getMeterFactory();
        Port::setMeterFactory(makeSettableMeter);
        madeMeters().clear();
        Domain::setCurrentDomain(nullptr);
        hubMm = MemoryManager::create(1u << 20, false);
        engMm = MemoryManager::create(1u << 20, false);
        hub = HubDomain::make(hubMm);
        engine = AppEngine::create(engMm, kHub, nullptr);
        hub->addObjectMetas(registrar->getMetas());
        engine->addObjectMetas(registrar->getMetas());
        bindEngine();
        engine->connectAsPrimaryToDomain(hub, 0, 0);
        engine->drainAutoreleasePool();
        context = RenderContext::create(engMm, engine);
        context->setupRates(48000.0, kControlRate, kFrames, kFrames / kControlRate);
        context->setCycleFrames(kFrames);
        engine->setRenderContext(context);
        patchbay = Patchbay::create(engMm, 111, context, nullptr, -1);
        patchbay->setupZeroedPortsAndBuffers();
        engine->setMasterPatchbay(patchbay);
        for (uint32_t bus : {200u, 201u})
            patchbay->addPort(Port::create(engMm, PortKey::make(2, 1, int32_t(bus), -1), meta(1), patchbay, context,
                                           nullptr));
        for (int32_t index : {0, 2, 4})
            patchbay->addPort(ostrel_model::AudioDirectPort::create(engMm, PortKey::make(2, 0, index, -1), meta(0),
                                                                    patchbay, context));
        listener = PropertyListener::make(engMm);
        listener->retain();
        for (uint32_t id = 6105; id <= 6113; ++id)
            engine->subscribeToProperty(listener->getEntityId(), engine->getEntityId(), id);
        engine->subscribeToProperty(listener->getEntityId(), engine->getEntityId(), 6045);
        engine->drainAutoreleasePool();
    }
    void TearDown() override
    {
        bindEngine();
        engine->closeAllSessions();
        listener->forget();
        engine->removeEntity(listener);
        listener->release();
        engine->drainAutoreleasePool();
        engine->disconnectAsPrimaryToDomain(hub);
        engine->drainAutoreleasePool();
        engine->destroy();
        Domain::setCurrentDomain(hub);
        hub->forget();
        hub->drainAutoreleasePool();
        hub->destroy();
        Domain::setCurrentDomain(nullptr);
        engMm->destroy();
        hubMm->destroy();
        Port::setMeterFactory(previousFactory);
        dom.bind();
        RegistrarTest::TearDown();
    }

    ostrel_model::PortMeta* meta(uint32_t direction)
    {
        auto* m = ostrel_model::PortMeta::create(engMm);
        m->setType(2);
        m->setDirection(direction);
        m->setNumChannels(2);
        return m;
    }

    void bindEngine() { Domain::setCurrentDomain(engine); }
    void bindHub() { Domain::setCurrentDomain(hub); }

    // The engine's events reach the hub.
    void flushEngine()
    {
        bindEngine();
        engine->drainAutoreleasePool();
        engine->sendAllOutbound();
        bindHub();
        hub->processInboundEvents();
        hub->drainAutoreleasePool();
        bindEngine();
    }
    // The hub's events reach the engine, which handles them.
    void flushHub()
    {
        bindHub();
        hub->drainAutoreleasePool();
        hub->sendAllOutbound();
        bindEngine();
        engine->processInboundEvents();
        engine->drainAutoreleasePool();
    }
    void deliver(Event* event)
    {
        bindEngine();
        uint64_t r1 = 0, r2 = 0;
        engine->handleEvent(event, &r1, &r2);
    }
    // The dispatcher's part of an offline command, done on the test thread: the work entity's
    // offline handler runs in the hub's domain, and the command goes back marked done.
    int32_t runOffline(ostrel_event::OfflineCommand* command)
    {
        bindHub();
        auto* entity = command->getData();
        const int32_t ok = entity ? entity->handleOfflineEvent(command) : 0;
        command->setDone(1);
        command->setTarget(command->getEngineId());
        hub->sendEvent(command, 2);
        // The hub's own reference goes with the command.
        for (size_t i = 0; i < hub->got.size(); ++i)
            if (hub->got[i] == command) {
                hub->got.erase(hub->got.begin() + long(i));
                command->release();
                break;
            }
        flushHub();
        return ok;
    }
    // The last offline command of `type` the hub received, or null.
    ostrel_event::OfflineCommand* lastOffline(uint32_t type) const
    {
        std::vector<Event*> list = hub->ofType(type);
        return list.empty() ? nullptr : dynamic_cast<ostrel_event::OfflineCommand*>(list.back());
    }
    // A session of the engine's domain, added through the add-session edit and, unless told
    // otherwise, prepared by the hub.
    Session* addSession(const char* name, bool prepare = true);

    MemoryManager* hubMm = nullptr;
    MemoryManager* engMm = nullptr;
    HubDomain* hub = nullptr;
    AppEngine* engine = nullptr;
    RenderContext* context = nullptr;
    Patchbay* patchbay = nullptr;
    PropertyListener* listener = nullptr;
    ostrel_model::PortMeterFactory previousFactory = nullptr;
};

inline Session* EngineSessionTest::addSession(const char* name, bool prepare)
{
    bindEngine();
    Session* session = Session::create(engMm, ostrel_base::String::create(engMm, name));
    deliver(ostrel_event::ModelEditCommand::create1002(engMm, kUi, engine->getEntityId(), session, 7));
    flushEngine();
    if (prepare) {
        if (ostrel_event::OfflineCommand* setup = lastOffline(ostrel_event::OfflineCommand::kOlSetupSessionForRender))
            runOffline(setup);
    }
    bindEngine();
    return session;
}

} // namespace ostrel_engine_sess_test
