// The road of an event: from the sender's handler through the outbound list of a connection,
// across the queue, through the receiver's inbound drain to the target entity's handleEvent.
//
// Threads: sendEvent, the outbound lists and the flush run on the sending domain's thread;
// the drain on the receiving domain's thread, which only try-locks the domain's mutex so a
// real-time thread never waits for a connection change (the price is a skipped drain).

#include "base/Domain.h"

#include "base/ArrayList.h"
#include "base/DomainConnection.h"
#include "base/Entity.h"
#include "base/Event.h"
#include "base/EventQueue.h"
#include "base/Log.h"

#include <mutex>

namespace ostrel_base {

namespace {
// The MIDI scheduler's domain: never routed through the hub.
constexpr uint32_t kSchedulerDomainId = 5;
constexpr uint32_t kHubDomainId = 1;
} // namespace

void Domain::sendEvent(Event* event, uint32_t targetDomainId)
{
    if (!event || event->getRefCount() == 0) {
        logError("Domain.sendEvent, bad event: %p\n", static_cast<void*>(event));
        return;
    }
    if (targetDomainId == domainId) {
        deliverLocal(event);
        return;
    }
    const bool viaHub = domainId != kHubDomainId && routeViaHub && targetDomainId != kSchedulerDomainId &&
                        domainId != kSchedulerDomainId;
    const uint32_t nextHop = viaHub ? kHubDomainId : targetDomainId;
    DomainConnection* conn = getConnection(nextHop);
    if (!conn) {
        logError("Invalid sendEvent target domain: %d this domain: %d (%p) event type: %d\n", int(nextHop),
                 int(domainId), static_cast<void*>(this), int(event->getType()));
        return;
    }
    conn->addOutbound(event);
}

void Domain::postEvent(Event* event)
{
    if (!event) {
        logError("Domain.sendEvent, bad event: %p\n", static_cast<void*>(event));
        return;
    }
    sendEvent(event, event->getTarget().domain);
}

void Domain::sendEventToTarget(Event* event) { postEvent(event); }

void Domain::sendBackdoorEvent(Event* event, uint32_t targetDomainId)
{
    if (!event || event->getRefCount() == 0) {
        logError("Domain.sendEvent, bad event: %p\n", static_cast<void*>(event));
        return;
    }
    if (targetDomainId == domainId) {
        logError("Domain::sendBackdoorEvent: %p targ: %d SELF SEND NOT ALLOWED\n", static_cast<void*>(event),
                 int(targetDomainId));
        return;
    }
    DomainConnection* conn = getConnection(targetDomainId);
    if (!conn) {
        logError("Invalid sendBackdoorEvent target domain: %d this domain: %d (%p) event type: %d\n",
                 int(targetDomainId), int(domainId), static_cast<void*>(this), int(event->getType()));
        return;
    }
    conn->addBackdoorOutbound(event);
}

void Domain::deliverLocal(Event* event)
{
    if (!event)
        return;
    const bool command = event->isCommand();
    if (!command && !event->isMessage())
        return;
    const EntityId target = event->getTarget();
    Entity* entity = getEntity(target);
    if (!entity) {
        if (command)
            logError("Domain: %d, Missing entity for command: %d target id: %d\n", int(domainId),
                     int(event->getType()), int(target.id));
        else
            logError("Missing entity for message, eventType: %d target: %d.%d.%d.%d\n", int(event->getType()),
                     int(target.domain), int(target.scope), int(target.type), int(target.id));
        return;
    }
    uint64_t result1 = 0, result2 = 0;
    entity->handleEvent(event, &result1, &result2);
}

void Domain::routeInbound(Event* event)
{
    if (!event)
        return;
    const uint32_t targetDomain = event->getTarget().domain;
    if (event->isCommand() && targetDomain != domainId)
        sendEventToTarget(event); // the hub forwards
    else if (event->isMessage() && targetDomain != domainId)
        sendEvent(event, targetDomain);
    else if (!holdBackInbound(event))
        deliverLocal(event);
}

// Takes up to maxEventsPerCycle events off one queue; returns how many it took.
uint32_t Domain::drainQueue(EventQueue* queue, bool backdoor)
{
    uint32_t taken = 0;
    bool refilled = false;
    while (taken < maxEventsPerCycle && (backdoor || !isInboundPaused())) {
        Object* item = nullptr;
        if (queue->remove(&item) == EventQueue::kEmpty) {
            if (refilled)
                break;
            queue->refill();
            refilled = true;
            if (queue->remove(&item) == EventQueue::kEmpty)
                break;
        }
        ++taken; // a dropped (null) event counts against the limit too
        auto* event = dynamic_cast<Event*>(item);
        if (backdoor)
            deliverLocal(event);
        else
            routeInbound(event);
    }
    return taken;
}

void Domain::processBackdoorEvents(DomainConnection* connection)
{
    if (connection && connection->getBackdoorInQueue())
        drainQueue(connection->getBackdoorInQueue(), true);
}

void Domain::processInboundEvents()
{
    if (!takeMutex(false))
        return;
    const uint32_t count = connections->size();
    for (uint32_t i = 0; i < count; ++i) {
        auto* conn = static_cast<DomainConnection*>(connections->get(i));
        if (!conn)
            continue;
        if (conn->getBackdoorInQueue())
            processBackdoorEvents(conn);
        if (isInboundPaused())
            continue;
        if (EventQueue* in = conn->getInQueue())
            lastInboundCount = drainQueue(in, false);
    }
    giveMutex();
}

void Domain::sendAllOutbound()
{
    if (!poolDrained)
        return; // still owned by the sender's pool: flushed after the next successful drain
    for (uint32_t i = 0; i < getNumConnections(); ++i)
        static_cast<DomainConnection*>(liveConnections->get(i))->sendAllOutbound();
}

void Domain::sendAllBackdoor()
{
    if (!poolDrained)
        return;
    for (uint32_t i = 0; i < getNumConnections(); ++i)
        static_cast<DomainConnection*>(liveConnections->get(i))->sendAllBackdoor();
}

} // namespace ostrel_base
