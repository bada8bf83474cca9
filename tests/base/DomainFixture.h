#pragma once
// Helpers for tests that run several domains: an entity that records what it is handed, and
// one domain cycle in the order every domain's loop follows.

#include "BaseFixture.h"

#include "base/Command.h"
#include "base/Entity.h"
#include "base/Event.h"
#include "base/Message.h"

#include <vector>

namespace ostrel_test {

class Recorder : public ostrel_base::Entity {
public:
    static Recorder* make(ostrel_base::MemoryManager* mm, uint16_t type)
    {
        Recorder* r = ostrel_base::Object::construct<Recorder>(mm);
        r->initWithScope(0, type);
        return r;
    }
    void handleEvent(ostrel_base::Event* event, uint64_t*, uint64_t*) override
    {
        types.push_back(event->getType());
        if (auto* c = dynamic_cast<ostrel_base::Command*>(event))
            values.push_back(c->getValue());
        else if (auto* m = dynamic_cast<ostrel_base::Message*>(event))
            values.push_back(uint64_t(m->getValue()));
        if (onEvent)
            onEvent(event);
    }
    void deInit() override
    {
        types.~vector();
        values.~vector();
        new (&types) std::vector<uint32_t>();
        new (&values) std::vector<uint64_t>();
        Entity::deInit();
    }
    std::vector<uint32_t> types;
    std::vector<uint64_t> values;
    void (*onEvent)(ostrel_base::Event*) = nullptr;
};

// One cycle of a domain on the calling thread: bind, drain inbound, empty the pool, flush.
inline void runCycle(TestDomain& d)
{
    d.bind();
    d.domain->processInboundEvents();
    d.domain->drainAutoreleasePool();
    d.domain->sendAllOutbound();
    d.domain->sendAllBackdoor();
}

// A domain connected to the engine (domain 2) with a recording entity there, the set-up most
// routing tests start from; the recorder is released and the domains disconnected at the end.
struct EngineLink {
    explicit EngineLink(uint32_t senderId) : sender(senderId), engine(2)
    {
        sender.domain->connectAsPrimaryToDomain(engine.domain, 0, 0);
        engine.bind();
        sink = Recorder::make(engine.mm, 7);
        sink->retain();
    }
    ~EngineLink()
    {
        engine.bind();
        sink->release();
        sender.domain->disconnectAsPrimaryToDomain(engine.domain);
    }
    TestDomain sender;
    TestDomain engine;
    Recorder* sink = nullptr;
};

inline ostrel_base::EntityId idOf(ostrel_base::Entity* e) { return e->getEntityId(); }

} // namespace ostrel_test
