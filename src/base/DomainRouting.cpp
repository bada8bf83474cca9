// The road of an event: from the sender's handler through the outbound list of a connection,
// across the queue, through the receiver's inbound drain to the target entity's handleEvent.
//
// Threads: sendEvent, the outbound lists and the flush run on the sending domain's thread;
// the drain on the receiving domain's thread, which only try-locks the domain's mutex so a
// real-time thread never waits for a connection change (the price is a skipped drain).

#include "base/Domain.h"

#include "base/ArrayList.h"
#include "base/AtomicQueue.h"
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

uint32_t Domain::nextHopTo(uint32_t targetDomainId) const
{
    const bool viaHub = domainId != kHubDomainId && routeViaHub && targetDomainId != kSchedulerDomainId &&
                        domainId != kSchedulerDomainId;
    return viaHub ? kHubDomainId : targetDomainId;
}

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
    const uint32_t nextHop = nextHopTo(targetDomainId);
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

void Domain::setLocalRouter(EventHandler router, void* context)
{
    localRouter = router;
    localRouterContext = context;
}

void Domain::deliverLocal(Event* event)
{
    if (!event)
        return;
    if (localRouter) {
        uint64_t result1 = 0, result2 = 0;
        localRouter(this, event, &result1, &result2, localRouterContext);
        return;
    }
    deliverToEntity(event);
}

void Domain::deliverToEntity(Event* event)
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
    // A deferred event holds back everything that came after it on its connection.
    const bool held = !backdoor && deferredInbound.event && deferredInbound.from == drainingConnection;
    while (!held && taken < maxEventsPerCycle && (backdoor || !isInboundPaused())) {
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
        if (backdoor) {
            deliverLocal(event);
            continue;
        }
        drainingEvent = event;
        routeInbound(event);
        drainingEvent = nullptr;
        if (deferredInbound.event && deferredInbound.from == drainingConnection)
            break;
    }
    return taken;
}

bool Domain::deferBehindOtherInbound(Event* event)
{
    if (!event || event != drainingEvent || drainingConnection >= kNoConnection || deferredInbound.event)
        return false;
    DeferredInbound& d = deferredInbound;
    d.waits = 0;
    const uint32_t count = connections->size();
    for (uint32_t i = 0; i < count && i < kConnectionCapacity; ++i) {
        auto* conn = static_cast<DomainConnection*>(connections->get(i));
        EventQueue* in = conn && i != drainingConnection ? conn->getInQueue() : nullptr;
        if (!in)
            continue;
        const uint32_t added = in->addedCount();
        if (added == in->takenCount())
            continue;
        if (d.waits == kMaxDeferredWaits) {
            logError("Domain.deferBehindOtherInbound, more than %d queues hold events; domain %d not waited for\n",
                     int(kMaxDeferredWaits), int(i));
            continue;
        }
        d.connection[d.waits] = i;
        d.mark[d.waits] = added;
        ++d.waits;
    }
    if (d.waits == 0)
        return false;
    event->retain();
    d.event = event;
    d.from = drainingConnection;
    d.drains = 0;
    log("Domain.deferBehindOtherInbound, event type: %d from domain: %d waits for %d queues\n",
        int(event->getType()), int(d.from), int(d.waits));
    return true;
}

// At the end of a drain: the deferred event goes to its handler once every other in-queue
// has given up the events it held when the event was taken.
bool Domain::releaseDeferredInbound()
{
    DeferredInbound& d = deferredInbound;
    if (!d.event)
        return false;
    bool caughtUp = true;
    for (uint32_t w = 0; w < d.waits && caughtUp; ++w) {
        DomainConnection* conn = getConnection(d.connection[w]);
        EventQueue* in = conn ? conn->getInQueue() : nullptr;
        // A connection that went away holds nothing to wait for.
        if (in && int32_t(in->takenCount() - d.mark[w]) < 0)
            caughtUp = false;
    }
    if (!caughtUp && ++d.drains < kMaxDeferredDrains)
        return false;
    Event* event = d.event;
    if (!caughtUp)
        logError("Domain: %d, event type: %d waited %d drains for the other in-queues; handled now\n", int(domainId),
                 int(event->getType()), int(d.drains));
    d.event = nullptr;
    d.from = kNoConnection;
    routeInbound(event);
    event->release();
    return true;
}

void Domain::processBackdoorEvents(DomainConnection* connection)
{
    if (connection && connection->getBackdoorInQueue())
        drainQueue(connection->getBackdoorInQueue(), true);
}

bool Domain::signalsInbound(const EventQueue* queue) const
{
    return queue->getTypeCode() == AtomicQueue::kTypeCode && queue->getPeerDomain() == this;
}

void Domain::processInboundEvents()
{
    // Nothing was put on an in-queue since the last drain left them empty: the cycle walks no
    // connection and takes no mutex.
    if (inboundWaiting.load(std::memory_order_acquire) == 0 && !deferredInbound.event) {
        lastInboundCount = 0;
        return;
    }
    if (!takeMutex(false))
        return;
    // Taken back before the queues are read: an event made ready from now on sets it again,
    // and one made ready before is seen by the refills below (its store came before the
    // signal this exchange read).
    inboundWaiting.exchange(0, std::memory_order_acq_rel);
    bool left = !inboundSignalled;
    const uint32_t count = connections->size();
    for (uint32_t i = 0; i < count; ++i) {
        auto* conn = static_cast<DomainConnection*>(connections->get(i));
        if (!conn)
            continue;
        if (EventQueue* backdoor = conn->getBackdoorInQueue()) {
            processBackdoorEvents(conn);
            left = left || backdoor->addedCount() != backdoor->takenCount();
        }
        EventQueue* in = conn->getInQueue();
        if (isInboundPaused()) {
            left = left || in;
            continue;
        }
        if (in) {
            drainingConnection = i;
            lastInboundCount = drainQueue(in, false);
            drainingConnection = kNoConnection;
            left = left || in->addedCount() != in->takenCount();
        }
    }
    if (deferredInbound.event && !isInboundPaused())
        releaseDeferredInbound();
    if (left)
        inboundWaiting.store(1, std::memory_order_relaxed);
    giveMutex();
}

void Domain::sendAllOutbound()
{
    if (!poolDrained)
        return; // still owned by the sender's pool: flushed after the next successful drain
    // User messages raised before an interface was connected go with the first flush after.
    if (heldUserMessages)
        releaseHeldUserMessages();
    // Nothing sent and nothing kept back since the last flush: no list to walk.
    if (!outboundWaiting.load(std::memory_order_relaxed) && outboundSignalled.load(std::memory_order_relaxed)) {
        hubHolds = 0;
        return;
    }
    outboundWaiting.store(false, std::memory_order_relaxed);
    // The hub's connection last: an event sent straight to a domain is then on that domain's
    // queue before anything sent through the hub in the same cycle can be forwarded to it,
    // and a domain that orders its handling by its in-queues (deferBehindOtherInbound) sees it.
    DomainConnection* hub = domainId != kHubDomainId ? getConnection(kHubDomainId) : nullptr;
    bool peerBehind = false;
    for (uint32_t i = 0; i < getNumConnections(); ++i)
        if (auto* conn = static_cast<DomainConnection*>(liveConnections->get(i)); conn != hub) {
            conn->sendAllOutbound();
            peerBehind = peerBehind || conn->outboundCount() > 0;
        }
    if (!hub) {
        if (peerBehind)
            outboundWaiting.store(true, std::memory_order_relaxed);
        return;
    }
    if (hubWaitsForPeers && peerBehind && hub->outboundCount() > 0) {
        if (hubHolds < kMaxHubHolds) {
            ++hubHolds;
            outboundWaiting.store(true, std::memory_order_relaxed);
            return;
        }
        if (hubHolds == kMaxHubHolds) {
            logError("Domain: %d, a peer took no events for %u flushes; the hub's go on without waiting\n",
                     int(domainId), unsigned(kMaxHubHolds));
            ++hubHolds;
        }
    } else {
        hubHolds = 0;
    }
    hub->sendAllOutbound();
    if (peerBehind || hub->outboundCount() > 0)
        outboundWaiting.store(true, std::memory_order_relaxed);
}

void Domain::sendAllBackdoor()
{
    if (!poolDrained)
        return;
    for (uint32_t i = 0; i < getNumConnections(); ++i)
        static_cast<DomainConnection*>(liveConnections->get(i))->sendAllBackdoor();
}

} // namespace ostrel_base
