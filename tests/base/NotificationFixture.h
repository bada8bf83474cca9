#pragma once
// Helpers for subscription tests: stand-ins for the property- and parameter-change messages
// (same keys as the real ones), an entity that records every notification it is handed, and
// a domain whose own entity behaves as the application's domains do: it registers what the
// subscribe commands ask for and fans incoming notifications out to its local subscribers.

#include "BaseFixture.h"

#include "base/ArrayList.h"
#include "base/Entity.h"
#include "base/Event.h"
#include "base/Integer.h"
#include "base/Message.h"
#include "base/NotificationManager.h"
#include "base/ParamValue.h"
#include "base/StandardEvents.h"
#include "base/Visitor.h"

#include <functional>
#include <vector>

namespace ostrel_test {

// A property change: keyed (3001, propertyId, 0), carrying its own copies of args and value.
class TestPropertyMessage : public ostrel_base::Message {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("tpcm");
    uint32_t getTypeCode() const override { return kTypeCode; }

    static TestPropertyMessage* make(ostrel_base::MemoryManager* mm, const ostrel_base::EntityId& source,
                                     const ostrel_base::EntityId& target, uint32_t propertyId, int32_t index,
                                     ostrel_base::Object* args, ostrel_base::Object* value)
    {
        auto* m = ostrel_base::Object::construct<TestPropertyMessage>(mm);
        m->setup(source, target, 3001, 0);
        m->propertyId = propertyId;
        m->index = index;
        ostrel_base::assignRetained(m->argObject, args);
        ostrel_base::assignRetained(m->valueObject, value);
        return m;
    }
    static ostrel_base::Message* maker(ostrel_base::MemoryManager* mm, const ostrel_base::EntityId& source,
                                       const ostrel_base::EntityId& target, uint32_t propertyId, int32_t index,
                                       ostrel_base::Object* args, ostrel_base::Object* value)
    {
        return make(mm, source, target, propertyId, index, args, value);
    }
    uint64_t hash() override { return makeEventKey(eventType, propertyId, 0); }
    TestPropertyMessage* clone() override
    {
        return make(MM(), source, target, propertyId, index, copyOf(argObject), copyOf(valueObject));
    }
    // The carried objects travel with the message and change domain with it.
    void traverse(ostrel_base::Visitor* visitor, void* arg) override
    {
        visitor->apply(this, arg);
        visitor->visit(argObject, arg);
        visitor->visit(valueObject, arg);
    }
    void deInit() override
    {
        releaseAndClear(argObject);
        releaseAndClear(valueObject);
        Message::deInit();
    }

    uint32_t propertyId = 0;
    int32_t index = 0;
    ostrel_base::Object* argObject = nullptr;
    ostrel_base::Object* valueObject = nullptr;

private:
    static ostrel_base::Object* copyOf(ostrel_base::Object* o) { return o ? o->clone() : nullptr; }
};

// A parameter message keyed (type, paramId, index): 2003 for a change, 2001 for what a
// parameter subscription matches.
class TestParamMessage : public ostrel_base::Message {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("tprm");
    uint32_t getTypeCode() const override { return kTypeCode; }

    static TestParamMessage* make(ostrel_base::MemoryManager* mm, uint32_t type, const ostrel_base::EntityId& source,
                                  const ostrel_base::EntityId& target, uint32_t paramId, uint32_t index,
                                  const ostrel_base::ParamValue& value)
    {
        auto* m = ostrel_base::Object::construct<TestParamMessage>(mm);
        m->setup(source, target, type, 0);
        m->paramId = paramId;
        m->index = index;
        m->paramValue = value;
        return m;
    }
    static ostrel_base::Message* maker(ostrel_base::MemoryManager* mm, const ostrel_base::EntityId& source,
                                       const ostrel_base::EntityId& target, uint32_t paramId, uint32_t index,
                                       const ostrel_base::ParamValue& value)
    {
        return make(mm, 2003, source, target, paramId, index, value);
    }
    uint64_t hash() override { return makeEventKey(eventType, paramId, index); }
    TestParamMessage* clone() override { return make(MM(), eventType, source, target, paramId, index, paramValue); }

    uint32_t paramId = 0;
    uint32_t index = 0;
    ostrel_base::ParamValue paramValue;
};

inline void installTestMessageMakers()
{
    ostrel_base::NotificationManager::setMessageMakers(TestPropertyMessage::maker, TestParamMessage::maker);
}

// What a listener saw of one notification.
struct Seen {
    const ostrel_base::Event* event; // valid only until its domain's pool is drained
    uint32_t typeCode;
    uint32_t type;
    ostrel_base::EntityId source;
    ostrel_base::EntityId target;
    int64_t value; // the value word, or the Integer value object of a standard message
};

// An entity that records every event it is handed and may run a reaction.
class Listener : public ostrel_base::Entity {
public:
    static Listener* make(ostrel_base::MemoryManager* mm, uint16_t type)
    {
        Listener* l = ostrel_base::Object::construct<Listener>(mm);
        l->initWithScope(0, type);
        return l;
    }
    void handleEvent(ostrel_base::Event* event, uint64_t*, uint64_t*) override
    {
        auto* m = dynamic_cast<ostrel_base::Message*>(event);
        int64_t value = m ? m->getValue() : 0;
        if (auto* sm = dynamic_cast<ostrel_base::StandardMessage*>(event))
            if (auto* boxed = dynamic_cast<ostrel_base::Integer*>(sm->getValueObject()))
                value = boxed->getValue();
        seen.push_back(Seen{event, event->getTypeCode(), event->getType(), m ? m->getSource() : ostrel_base::EntityId{},
                            event->getTarget(), value});
        if (onEvent)
            onEvent(this, event);
    }
    void deInit() override
    {
        seen.~vector();
        onEvent.~function();
        new (&seen) std::vector<Seen>();
        new (&onEvent) std::function<void(Listener*, ostrel_base::Event*)>();
        Entity::deInit();
    }
    size_t count() const { return seen.size(); }
    const ostrel_base::EntityId& id() const { return getEntityId(); }

    std::vector<Seen> seen;
    std::function<void(Listener*, ostrel_base::Event*)> onEvent;
};

// A domain whose own entity registers subscribe commands and fans notifications out.
class FanOutDomain : public ostrel_base::Domain {
public:
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override
    {
        if (handleSubscribeCommand(event)) {
            ++commandsHandled;
            return;
        }
        if (event && event->isMessage() && event->getType() != kRemoveNotificationsForEntity) {
            arrived.push_back(event);
            publishEvent(event);
            return;
        }
        Domain::handleEvent(event, result1, result2);
    }
    // Notifications that reached the domain's own entity (valid until the pool is drained).
    std::vector<const ostrel_base::Event*> arrived;
    uint32_t commandsHandled = 0;
};

// A memory manager and a FanOutDomain with its notification manager, bound to the caller.
struct NotifyDomain {
    explicit NotifyDomain(uint32_t id)
    {
        mm = ostrel_base::MemoryManager::create(1 << 20, false);
        domain = ostrel_base::Object::construct<FanOutDomain>(mm);
        domain->initDomain(id, 0);
        domain->createNotificationManager();
        ostrel_base::Domain::setCurrentDomain(domain);
    }
    ~NotifyDomain()
    {
        ostrel_base::Domain::setCurrentDomain(domain);
        domain->drainAutoreleasePool();
        domain->releaseNotificationManager();
        domain->destroy();
        ostrel_base::Domain::setCurrentDomain(nullptr);
        mm->destroy();
    }
    NotifyDomain(const NotifyDomain&) = delete;
    NotifyDomain& operator=(const NotifyDomain&) = delete;

    void bind() { ostrel_base::Domain::setCurrentDomain(domain); }
    // One cycle in the order of every domain's loop, in two halves so a test can look at
    // what arrived before the pool frees it.
    void receive()
    {
        bind();
        domain->arrived.clear();
        domain->processInboundEvents();
    }
    void finish()
    {
        bind();
        domain->drainAutoreleasePool();
        domain->sendAllOutbound();
        domain->sendAllBackdoor();
    }
    void cycle()
    {
        receive();
        finish();
    }
    ostrel_base::NotificationManager* manager() { return domain->getNotificationManager(); }
    ostrel_base::EntityId self() const { return domain->getEntityId(); }
    Listener* listener(uint16_t type)
    {
        bind();
        return Listener::make(mm, type);
    }

    ostrel_base::MemoryManager* mm = nullptr;
    FanOutDomain* domain = nullptr;
};

// Runs cycles of the given domains in turn until nothing is left in flight (a few rounds).
inline void settle(std::initializer_list<NotifyDomain*> domains, int rounds = 3)
{
    for (int i = 0; i < rounds; ++i)
        for (NotifyDomain* d : domains)
            d->cycle();
}

} // namespace ostrel_test
