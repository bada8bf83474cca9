#pragma once
// A dispatcher made as the start-up makes it, peer application domains that record what
// reaches their own entity, and one cycle of a peer on the calling thread. Shared by the
// dispatcher's single-thread and concurrency tests.

#include "base/Command.h"
#include "base/Domain.h"
#include "base/String.h"
#include "base/StandardEvents.h"
#include "base/Event.h"
#include "base/MemoryManager.h"
#include "base/Message.h"
#include "engine/dispatcher/Dispatcher.h"
#include "model/device/CadmoDomain.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel_engine_test {

// A new manager made while no domain is bound to the thread: a manager made while a domain is
// bound lands in that domain's autorelease pool, whose next drain would end it.
inline ostrel_base::MemoryManager* newManager(uint32_t maxBlock)
{
    ostrel_base::Domain* bound = ostrel_base::Domain::getCurrentDomain();
    ostrel_base::Domain::setCurrentDomain(nullptr);
    ostrel_base::MemoryManager* mm = ostrel_base::MemoryManager::create(maxBlock, false);
    ostrel_base::Domain::setCurrentDomain(bound);
    return mm;
}

struct Delivered {
    uint32_t type = 0;
    int64_t value = 0;
    ostrel_base::EntityId source;
};

// A CadmoDomain recording every event delivered to its own entity (n.0.1.1).
class PeerDomain : public ostrel_model::CadmoDomain {
public:
    static PeerDomain* make(ostrel_base::MemoryManager* mm, uint32_t id)
    {
        auto* d = ostrel_base::Object::construct<PeerDomain>(nullptr);
        d->memoryManager = mm;
        d->initDomain(id, 0);
        return d;
    }
    void handleEvent(ostrel_base::Event* event, uint64_t*, uint64_t*) override
    {
        Delivered r;
        r.type = event->getType();
        if (auto* c = dynamic_cast<ostrel_base::Command*>(event)) {
            r.value = int64_t(c->getValue());
            r.source = c->getSource();
        } else if (auto* m = dynamic_cast<ostrel_base::Message*>(event)) {
            r.value = m->getValue();
            r.source = m->getSource();
        }
        received->push_back(r);
    }
    void deInit() override
    {
        delete received;
        received = nullptr;
        CadmoDomain::deInit();
    }
    std::vector<Delivered>* received = new std::vector<Delivered>();
};

// Objects cross domains and are released by whichever domain holds them last, so a domain's
// memory manager must outlive every domain that may still hold its objects. A peer that ends
// while a dispatcher under test lives hands its manager here; the dispatcher's tear-down
// destroys them after the dispatcher has ended.
inline std::vector<ostrel_base::MemoryManager*>& lateManagers()
{
    static std::vector<ostrel_base::MemoryManager*> managers;
    return managers;
}
inline int& dispatchersUnderTest()
{
    static int alive = 0;
    return alive;
}
inline void retireManager(ostrel_base::MemoryManager* mm)
{
    if (dispatchersUnderTest() > 0)
        lateManagers().push_back(mm);
    else
        mm->destroy();
}

// A peer domain with its own memory manager, connected as primary to `hub` (when given).
// Single-threaded use: the owner binds and cycles it.
struct Peer {
    explicit Peer(uint32_t id, ostrel_base::Domain* hub = nullptr, uint32_t maxBlock = 1u << 20)
    {
        // Made with no other domain bound: what a domain makes at init comes from the bound
        // domain's manager otherwise.
        ostrel_base::Domain::setCurrentDomain(nullptr);
        mm = newManager(maxBlock);
        domain = PeerDomain::make(mm, id);
        if (hub)
            connect(hub);
    }
    ~Peer()
    {
        bind();
        if (hub)
            domain->disconnectAsPrimaryToDomain(hub);
        domain->drainAutoreleasePool();
        domain->destroy();
        ostrel_base::Domain::setCurrentDomain(nullptr);
        retireManager(mm);
    }
    void connect(ostrel_base::Domain* to)
    {
        hub = to;
        bind();
        domain->connectAsPrimaryToDomain(to, 0, 0);
        // The connection's memory queues start in this domain's pool; they leave it here,
        // before another thread may look at them.
        domain->drainAutoreleasePool();
    }
    void bind() { ostrel_base::Domain::setCurrentDomain(domain); }
    // Inbound events, pool, outbound: one cycle on the calling thread.
    void cycle()
    {
        bind();
        domain->processInboundEvents();
        domain->drainAutoreleasePool();
        domain->sendAllOutbound();
        domain->sendAllBackdoor();
    }
    std::vector<Delivered>& received() { return *domain->received; }

    ostrel_base::MemoryManager* mm = nullptr;
    PeerDomain* domain = nullptr;
    ostrel_base::Domain* hub = nullptr;
};

// The dispatcher with its own 2 MiB manager, as the start-up makes it; destroyed last.
struct DispatcherUnderTest {
    DispatcherUnderTest()
    {
        ostrel_base::Domain::setCurrentDomain(nullptr);
        mm = newManager(ostrel_model::Dispatcher::kMemoryManagerBlock);
        d = ostrel_model::Dispatcher::create(mm, ostrel_model::Dispatcher::kAppRunMode);
        ++dispatchersUnderTest();
    }
    ~DispatcherUnderTest()
    {
        bind();
        d->drainAutoreleasePool();
        d->destroy();
        ostrel_base::Domain::setCurrentDomain(nullptr);
        if (--dispatchersUnderTest() == 0) {
            for (ostrel_base::MemoryManager* late : lateManagers())
                late->destroy();
            lateManagers().clear();
        }
        mm->destroy();
    }
    void bind() { ostrel_base::Domain::setCurrentDomain(d); }
    // The part of a cycle that hands events over: pool, outbound lists.
    void flush()
    {
        bind();
        d->drainAutoreleasePool();
        d->sendAllOutbound();
        d->sendAllBackdoor();
    }

    ostrel_base::MemoryManager* mm = nullptr;
    ostrel_model::Dispatcher* d = nullptr;
};

// A peer whose entity keeps (retains) every event delivered to it, so a test can look at the
// objects an answer carries; let go before it disconnects, so their blocks still find their way
// home.
class KeepingDomain : public PeerDomain {
public:
    static KeepingDomain* make(ostrel_base::MemoryManager* mm, uint32_t id)
    {
        auto* d = ostrel_base::Object::construct<KeepingDomain>(nullptr);
        d->memoryManager = mm;
        d->initDomain(id, 0);
        return d;
    }
    void handleEvent(ostrel_base::Event* event, uint64_t* r1, uint64_t* r2) override
    {
        PeerDomain::handleEvent(event, r1, r2);
        event->retain();
        kept->push_back(event);
    }
    void releaseKept()
    {
        for (ostrel_base::Event* event : *kept)
            event->release();
        kept->clear();
    }
    void deInit() override
    {
        releaseKept();
        delete kept;
        kept = nullptr;
        PeerDomain::deInit();
    }
    std::vector<ostrel_base::Event*>* kept = new std::vector<ostrel_base::Event*>();
};

struct KeepingPeer {
    // `backdoor`: the connection has the back-door queues an engine's has.
    KeepingPeer(uint32_t id, ostrel_base::Domain* hubDomain, uint32_t maxBlock = 1u << 20, uint32_t backdoor = 0)
        : hub(hubDomain)
    {
        ostrel_base::Domain::setCurrentDomain(nullptr);
        mm = newManager(maxBlock);
        domain = KeepingDomain::make(mm, id);
        bind();
        domain->connectAsPrimaryToDomain(hub, 0, backdoor);
        domain->drainAutoreleasePool();
    }
    ~KeepingPeer()
    {
        bind();
        domain->releaseKept();
        domain->drainAutoreleasePool();
        domain->disconnectAsPrimaryToDomain(hub);
        domain->drainAutoreleasePool();
        domain->destroy();
        ostrel_base::Domain::setCurrentDomain(nullptr);
        retireManager(mm);
    }
    void bind() { ostrel_base::Domain::setCurrentDomain(domain); }
    void cycle()
    {
        bind();
        domain->processInboundEvents();
        domain->drainAutoreleasePool();
        domain->sendAllOutbound();
        domain->sendAllBackdoor();
    }
    std::vector<ostrel_base::Event*>& kept() { return *domain->kept; }
    std::vector<Delivered>& received() { return *domain->received; }
    // The kept events of one type.
    std::vector<ostrel_base::Event*> keptOfType(uint32_t type)
    {
        std::vector<ostrel_base::Event*> out;
        for (ostrel_base::Event* e : kept())
            if (e->getType() == type)
                out.push_back(e);
        return out;
    }
    // The texts of the user errors this (interface) peer was sent.
    std::vector<std::string> userErrors()
    {
        std::vector<std::string> out;
        for (ostrel_base::Event* e : keptOfType(ostrel_base::Domain::kUserErrorEvent)) {
            auto* m = dynamic_cast<ostrel_base::StandardMessage*>(e);
            auto* text = m ? dynamic_cast<ostrel_base::String*>(m->getValueObject()) : nullptr;
            out.push_back(text ? text->getChars() : "");
        }
        return out;
    }

    ostrel_base::MemoryManager* mm = nullptr;
    KeepingDomain* domain = nullptr;
    ostrel_base::Domain* hub = nullptr;
};

} // namespace ostrel_engine_test
