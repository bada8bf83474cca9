#pragma once
// A real dispatcher connected to an engine domain, with a user-interface peer that keeps what
// it is sent: for module tests whose module asks the dispatcher for work (a file to write) and
// waits for its answer. exchange() is one round: the engine's events to the dispatcher, a
// dispatcher cycle, the answers back to the engine and to the peer.
//
// Made after the engine (it connects the engine as the dispatcher's primary) and destroyed
// before it: the destructor runs a last exchange, drops the peer and disconnects the engine.

#include "base/Domain.h"
#include "engine/dispatcher/DispatcherCoreFixture.h"

#include <memory>

namespace ostrel_test {

class DispatcherLink {
public:
    explicit DispatcherLink(ostrel_base::Domain* engineDomain) : engine(engineDomain)
    {
        hub = std::make_unique<ostrel_engine_test::DispatcherUnderTest>();
        ostrel_base::Domain::setCurrentDomain(engine);
        engine->connectAsPrimaryToDomain(hub->d, 0, 0);
        engine->drainAutoreleasePool();
        ui = std::make_unique<ostrel_engine_test::KeepingPeer>(9, hub->d);
        ostrel_base::Domain::setCurrentDomain(engine);
    }
    ~DispatcherLink()
    {
        exchange();
        ui.reset();
        ostrel_base::Domain::setCurrentDomain(engine);
        engine->drainAutoreleasePool();
        engine->disconnectAsPrimaryToDomain(hub->d);
        engine->drainAutoreleasePool();
        hub.reset();
    }
    DispatcherLink(const DispatcherLink&) = delete;
    DispatcherLink& operator=(const DispatcherLink&) = delete;

    // Leaves the engine the current domain.
    void exchange()
    {
        ostrel_base::Domain::setCurrentDomain(engine);
        engine->drainAutoreleasePool();
        engine->sendAllOutbound();
        hub->d->runCycle();
        ostrel_base::Domain::setCurrentDomain(engine);
        engine->processInboundEvents();
        engine->drainAutoreleasePool();
        ui->cycle();
        ostrel_base::Domain::setCurrentDomain(engine);
    }
    ostrel_engine_test::KeepingPeer& peer() { return *ui; }

private:
    ostrel_base::Domain* engine;
    std::unique_ptr<ostrel_engine_test::DispatcherUnderTest> hub;
    std::unique_ptr<ostrel_engine_test::KeepingPeer> ui;
};

} // namespace ostrel_test
