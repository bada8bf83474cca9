// What other domains ask of the dispatcher about the domains themselves: pairing an engine
// domain with its interface domain as siblings, tearing such a pair down, and connecting the
// dispatcher to a further domain.
//
// Connection changes never run inside the dispatcher's inbound drain: the drain walks the
// connection table, and a connection made or ended under it would be drained half-made, or
// after its queue is gone. A connect request therefore waits in a small queue that the cycle
// empties right after the drain; a tear-down that arrives through a connection waits on the
// pending list, which the same cycle handles after the drain.
//
// Threads: the dispatcher's thread only.

#include "engine/dispatcher/Dispatcher.h"
#include "engine/dispatcher/DispatcherEventRows.h"

#include "base/ArrayList.h"
#include "base/DomainConnection.h"
#include "base/Event.h"
#include "base/Integer.h"
#include "base/MemoryManager.h"
#include "base/PointerWrapper.h"

namespace ostrel_model {

using namespace ostrel_base;

namespace event_rows {

// The sender names itself: its own domain id is taken from the event's source, and only the
// sibling's id travels in the payload, in the second slot.
void setDomainSibling(Dispatcher& d, Event* event)
{
    if (auto* sibling = payloadAs<Integer>(d, event, Slot::kSecond))
        d.setDomainSibling(sourceOf(event).domain, uint32_t(sibling->getValue()));
}

void shutdownSiblingDomains(Dispatcher& d, Event* event)
{
    auto* first = payloadAs<Integer>(d, event, Slot::kFirst);
    // Read only when the first id is good, so a malformed event gets one report line instead of
    // two.
    auto* second = first ? payloadAs<Integer>(d, event, Slot::kSecond) : nullptr;
    if (!second)
        return;
    // A held mutex is the sign that this row runs from inside the drain. The event is parked
    // whole, and nothing has been touched yet when it comes round again.
    if (d.mutexHeldByThisThread()) {
        d.log("Dispatcher.shutdownSiblingDomains, asked during the drain: after it, from the pending list\n");
        d.addPendingEvent(event);
        return;
    }
    // Neither domain's objects may be taken for the dispatcher's while they are ended.
    Domain* bound = Domain::getCurrentDomain();
    Domain::setCurrentDomain(nullptr);
    d.shutdownSiblingDomains(uint32_t(first->getValue()), uint32_t(second->getValue()));
    // Puts back whatever was bound before, which may be no domain at all.
    Domain::setCurrentDomain(bound);
}

void connectToDomainAsPrimary(Dispatcher& d, Event* event)
{
    d.log("Dispatcher, handle kConnectToDomainAsPrimary, cmd: %p\n", static_cast<void*>(event));
    auto* service = payloadAs<Integer>(d, event, Slot::kFirst);
    auto* wrapper = service ? payloadAs<PointerWrapper>(d, event, Slot::kSecond) : nullptr;
    if (!wrapper)
        return;
    // The cast is unchecked at run time: the sender must have wrapped a Domain pointer and nothing
    // else.
    auto* target = static_cast<Domain*>(wrapper->getPointer());
    // A null target gets id 0 here and goes on to queueConnectAsPrimary, which logs and drops it.
    const uint32_t id = target ? target->getDomainId() : 0;
    // Set for ids 20 to 59: domain 20 gives 1, while 60 and the engine domain 2 give 0.
    const uint32_t backdoor = isExtraEngineId(id) ? 1 : 0;
    d.log("Dispatcher, handle kConnectToDomainAsPrimary, targDom: %p id: %d setupBD: %d\n",
          static_cast<void*>(target), int(id), int(backdoor));
    d.queueConnectAsPrimary(target, uint32_t(service->getValue()), backdoor);
}

} // namespace event_rows

namespace {

// True for the extra engines only; domain 2 counts as no engine here. The result is used for a log
// line and decides nothing.
bool isEngine(Domain* domain) { return event_rows::isExtraEngineId(domain->getDomainId()); }

void logPoolSizes(Dispatcher& d, const char* when, Domain* const (&pair)[2])
{
    for (uint32_t i = 0; i < 2; ++i)
        d.log("@.. %s, domain%d: %d pool size: %d\n", when, int(i + 1), int(pair[i]->getDomainId()),
              int(pair[i]->getAutoreleasePoolSize()));
}

} // namespace

// --- siblings ---

void Dispatcher::setDomainSibling(uint32_t domainId, uint32_t siblingId)
{
    log("@@@ Dispatcher.setDomainSibling, domId: %d siblingId: %d\n", int(domainId), int(siblingId));
    // Each domain's connection learns the other's id: for 20 and 9, connection 20 gets 9 and
    // connection 9 gets 20. The halves are independent, so a missing connection is logged and the
    // other one is still set.
    const uint32_t ids[2][2] = {{domainId, siblingId}, {siblingId, domainId}};
    for (const auto& pair : ids) {
        if (DomainConnection* connection = getConnection(pair[0]))
            connection->setSiblingDomainId(pair[1]);
        else
            logError("@@@ Dispatcher.setDomainSibling, domId: %d NO DOMAIN FOUND!\n", int(pair[0]));
    }
}

// The dispatcher may be either end of a connection, so the peer is whichever end is not the
// dispatcher. Both lines are printf formats taking one %d, passed in so that the log names the
// caller.
Domain* Dispatcher::peerOfConnection(uint32_t domainId, const char* missingLine, const char* noDomainLine)
{
    DomainConnection* connection = getConnection(domainId);
    if (!connection) {
        logError(missingLine, int(domainId));
        return nullptr;
    }
    Domain* peer = connection->getPrimaryDomain() == this ? connection->getTargetDomain()
                                                          : connection->getPrimaryDomain();
    // A connection whose both ends are the dispatcher is refused too; otherwise the caller would
    // go on to destroy the dispatcher itself.
    if (!peer || peer == this) {
        logError(noDomainLine, int(domainId));
        return nullptr;
    }
    return peer;
}

// The side that made a connection owns it and its memory queues, so that side ends it.
void Dispatcher::disconnectPair(Domain* first, Domain* second)
{
    // Looked up in the first domain's own table. Finding nothing is only logged, so a tear-down
    // carries on when the siblings were never connected.
    DomainConnection* connection = first->getConnection(second->getDomainId());
    if (!connection) {
        log("@.. domains %d and %d are not connected\n", int(first->getDomainId()), int(second->getDomainId()));
        return;
    }
    Domain* primary = connection->getPrimaryDomain() == second ? second : first;
    Domain* other = primary == first ? second : first;
    log("@.. disconnect, primary: %d other: %d primary is engine: %d\n", int(primary->getDomainId()),
        int(other->getDomainId()), isEngine(primary) ? 1 : 0);
    primary->disconnectAsPrimaryToDomain(other);
}

void Dispatcher::disconnectFromDispatcher(Domain* domain)
{
    log("@.. disconnect dispatcher from domain: %d\n", int(domain->getDomainId()));
    disconnectPair(this, domain);
}

// Both peers are resolved before anything is changed, so an unknown second id leaves the first
// domain untouched. After that the order matters: objects and pools, memory queues, connections,
// domains, and the memory managers last.
void Dispatcher::shutdownSiblingDomains(uint32_t domainId1, uint32_t domainId2)
{
    logInfo("@@@ Dispatcher.shutdownSiblingDomains: %d and %d\n", int(domainId1), int(domainId2));
    static constexpr const char* kMissing = "@.. Dispatcher.shutdownSiblingDomains, NO DOMAIN FOUND for domId: %d\n";
    static constexpr const char* kNoDomain = "@.. Dispatcher.shutdownSiblingDomains, NO DOMAIN PTR for domId: %d\n";
    Domain* first = peerOfConnection(domainId1, kMissing, kNoDomain);
    Domain* second = first ? peerOfConnection(domainId2, kMissing, kNoDomain) : nullptr;
    if (!second)
        return;
    // Two equal ids, such as 20 and 20, end up here; going on would destroy the same domain twice.
    if (first == second) {
        logError("@.. Dispatcher.shutdownSiblingDomains, a domain is no sibling of itself: %d\n", int(domainId1));
        return;
    }
    Domain* pair[2] = {first, second};
    for (Domain* domain : pair)
        domain->releaseForeignObjects();
    logPoolSizes(*this, "after release foreign obj", pair);
    for (Domain* domain : pair)
        domain->clearARPool();
    logPoolSizes(*this, "after first pool clear", pair);
    // The first domain's pool was emptied before the second's, so this second pass catches
    // whatever clearing the second put back into the first.
    for (Domain* domain : pair)
        domain->clearARPool();
    log("@.. do shutdown, domain1: %p domain2: %p this: %p\n", static_cast<void*>(first), static_cast<void*>(second),
        static_cast<void*>(this));
    // Fetched now because the domains can no longer be asked once they are destroyed, and the
    // managers must outlive them.
    MemoryManager* managers[2] = {first->getMemoryManager(), second->getMemoryManager()};
    // Done while the connections still stand, since the memory queues belong to them and go when
    // they are ended.
    for (MemoryManager* mm : managers)
        if (mm)
            mm->drainMemoryQueues();
    logPoolSizes(*this, "memory cleanup done", pair);
    log("@.. disconn siblings\n");
    // The siblings' own connection ends first, then each one's link to the dispatcher. All of it
    // comes before destroy(), because disconnecting calls into both domains.
    disconnectPair(first, second);
    for (Domain* domain : pair)
        disconnectFromDispatcher(domain);
    log("@.. deinit & delete\n");
    for (Domain* domain : pair)
        domain->destroy();
    // Siblings may share one memory manager; emptying the second slot keeps it from being
    // destroyed twice.
    if (managers[1] == managers[0])
        managers[1] = nullptr;
    for (MemoryManager* mm : managers)
        if (mm)
            mm->destroy();
    logInfo("@@@ Dispatcher.shutdownSiblingDomains: %d and %d, DONE\n", int(domainId1), int(domainId2));
    logInfo("@@@ Dispatcher.shutdownSiblingDomains, conns left: %d\n", int(getNumConnections()));
}

// --- connects asked for by other domains ---

bool Dispatcher::queueConnectAsPrimary(Domain* target, uint32_t service, uint32_t backdoor)
{
    // Checked first, because the line for a full queue and connectQueuedDomains both read the
    // target's id without a test.
    if (!target) {
        logError("Dispatcher, connect as primary without a target domain; dropped\n");
        return false;
    }
    // When the queue is full the newest request is lost and those already waiting are kept.
    if (queuedConnectCount == kMaxQueuedConnects) {
        logError("Dispatcher, connect to domain %d: %d connects wait already; dropped\n", int(target->getDomainId()),
                 int(kMaxQueuedConnects));
        return false;
    }
    // The count doubles as the index of the next free slot. The target has to stay alive until the
    // cycle reaches connectQueuedDomains, which uses it again.
    queuedConnects[queuedConnectCount++] = QueuedConnect{target, service, backdoor};
    return true;
}

// Runs the waiting requests in the order they came.
void Dispatcher::connectQueuedDomains()
{
    const uint32_t count = queuedConnectCount;
    queuedConnectCount = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const QueuedConnect request = queuedConnects[i];
        queuedConnects[i] = QueuedConnect{};
        const uint32_t id = request.target->getDomainId();
        // Tested here and not when queueing, since a connection can appear during the wait: of two
        // requests for domain 20, the first connects and the second is dropped.
        if (getConnection(id)) {
            logError("Dispatcher, connect to domain %d: connected already; dropped\n", int(id));
            continue;
        }
        // A failed connect is logged and not queued again; the remaining requests still run.
        if (!connectAsPrimaryToDomain(request.target, request.service, request.backdoor))
            logError("Dispatcher, connect to domain %d failed\n", int(id));
    }
}

} // namespace ostrel_model
