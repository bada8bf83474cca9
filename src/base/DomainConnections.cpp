// Connecting and disconnecting domains. These run on whatever thread sets the application
// up (the main thread at start-up, the dispatcher on request), under both domains' mutexes,
// never on the engine's render thread: they wait for a domain that is in the middle of its
// drain rather than fail. A change the dispatcher makes while handling a request runs inside
// its own drain, which already holds the dispatcher's mutex.

#include "base/Domain.h"

#include "base/ArrayList.h"
#include "base/AtomicMemQueue.h"
#include "base/AtomicQueue.h"
#include "base/DomainConnection.h"
#include "base/Log.h"
#include "base/MemoryManager.h"

#include <mutex>
#include <thread>
#include <utility>

namespace ostrel_base {

namespace {

// Both domains' mutexes for one connection change, taken without waiting on this thread's
// own drain and without a deadlock against a change running the other way round: the
// initiating domain's first when both must be waited for, backing off and retrying while the
// second is busy.
class PairLock {
public:
    PairLock(Domain* self, Domain* other) : first(self), second(other)
    {
        const bool haveFirst = self->mutexHeldByThisThread();
        const bool haveSecond = other->mutexHeldByThisThread();
        if (haveFirst || haveSecond) {
            // One is held further up this thread's stack: wait for the other alone.
            if (!haveFirst)
                takenFirst = first->takeMutex(true);
            if (!haveSecond)
                takenSecond = second->takeMutex(true);
            return;
        }
        for (;;) {
            takenFirst = first->takeMutex(true);
            takenSecond = second->takeMutex(false);
            if (takenSecond)
                return;
            first->giveMutex();
            takenFirst = false;
            std::swap(first, second); // wait for the busy one next
            std::this_thread::yield();
        }
    }
    ~PairLock()
    {
        if (takenSecond)
            second->giveMutex();
        if (takenFirst)
            first->giveMutex();
    }
    PairLock(const PairLock&) = delete;
    PairLock& operator=(const PairLock&) = delete;

private:
    Domain* first;
    Domain* second;
    bool takenFirst = false;
    bool takenSecond = false;
};

} // namespace

void Domain::onConnect(Domain*) {}
void Domain::onDisconnect(Domain*) {}

DomainConnection* Domain::getConnection(uint32_t id) const
{
    if (!connections || id >= connections->size())
        return nullptr;
    return static_cast<DomainConnection*>(connections->get(id));
}

uint32_t Domain::getNumConnections() const { return liveConnections ? liveConnections->size() : 0; }

void Domain::printConnections()
{
    log("Domain.printConnections\n");
    for (uint32_t i = 0; i < getNumConnections(); ++i) {
        auto* conn = static_cast<DomainConnection*>(liveConnections->get(i));
        log("dconn: %p primary: %u target: %u\n", static_cast<void*>(conn),
            conn->getPrimaryDomain() ? conn->getPrimaryDomain()->getDomainId() : 0,
            conn->getTargetDomain() ? conn->getTargetDomain()->getDomainId() : 0);
    }
}

void Domain::rebuildLiveConnections()
{
    liveConnections->removeAll();
    for (uint32_t i = 0; i < connections->size(); ++i)
        if (Object* conn = connections->get(i))
            liveConnections->add(conn);
    // The fast path of the drain holds only while every in-queue tells of its events; a new
    // connection may bring events already waiting, so the next drain walks them all.
    inboundSignalled = true;
    for (uint32_t i = 0; i < liveConnections->size(); ++i) {
        auto* conn = static_cast<DomainConnection*>(liveConnections->get(i));
        if (conn->getInQueue() && !signalsInbound(conn->getInQueue()))
            inboundSignalled = false;
        if (conn->getBackdoorInQueue() && !signalsInbound(conn->getBackdoorInQueue()))
            inboundSignalled = false;
    }
    inboundWaiting.store(1, std::memory_order_release);
    bool allTell = true;
    for (uint32_t i = 0; i < liveConnections->size(); ++i)
        if (static_cast<DomainConnection*>(liveConnections->get(i))->getPrimaryDomain() != this)
            allTell = false;
    outboundSignalled.store(allTell, std::memory_order_relaxed);
    outboundWaiting.store(true, std::memory_order_relaxed);
    log("Domain.rebuildConnectionRenderList, id: %u num to render: %u\n", domainId, liveConnections->size());
}

// The side that made a connection holds it; the peer's entry is a bare pointer kept alive by
// the maker's peerConnection.
void Domain::setConnection(uint32_t peerId, DomainConnection* connection, bool retain)
{
    DomainConnection* old = getConnection(peerId);
    if (old)
        connections->clearUnretained(peerId);
    if (connection) {
        if (retain)
            connection->retain();
        connections->setUnretained(peerId, connection);
    }
    if (old && oldRetained(peerId))
        old->release();
    retainedConnections[peerId] = connection && retain;
    rebuildLiveConnections();
}

bool Domain::oldRetained(uint32_t peerId) const { return retainedConnections[peerId]; }

bool Domain::connectAsPrimaryToDomain(Domain* other, uint32_t service, uint32_t backdoor)
{
    if (!other || other == this || other->domainId > kMaxDomainId || domainId > kMaxDomainId)
        return false;
    log("Domain.connectAsPrimaryToDomain, thisDomId: %d theirDomId: %d service: %d backdoor: %d\n",
        int(domainId), int(other->domainId), int(service), int(backdoor));
    PairLock locks(this, other);
    log(".. got locks\n");
    MemoryManager* mm = memoryManager;
    auto makeQueue = [&](Domain* owner, Domain* peer) {
        AtomicQueue* q = AtomicQueue::create(mm, kQueueCapacity);
        q->setOwnerDomain(owner);
        q->setPeerDomain(peer);
        return q;
    };
    AtomicQueue* q1 = makeQueue(other, this);
    AtomicQueue* q2 = makeQueue(this, other);
    DomainConnection* a = DomainConnection::create(mm, q1, q2);
    DomainConnection* b = DomainConnection::create(mm, q2, q1);
    a->setPrimaryDomain(this);
    a->setTargetDomain(other);
    b->setPrimaryDomain(other);
    b->setTargetDomain(this);
    a->setPeerConnection(b);
    log(".. dConnA: %p dConnB: %p\n", static_cast<void*>(a), static_cast<void*>(b));
    if (backdoor) {
        log("Domain.connectAsPrimaryToDomain, setup backdoor queues\n");
        AtomicQueue* q3 = makeQueue(other, this);
        AtomicQueue* q4 = makeQueue(this, other);
        a->setBackdoorQueues(q3, q4);
        b->setBackdoorQueues(q4, q3);
    }
    setConnection(other->domainId, a, true);
    other->setConnection(domainId, b, false);
    connectMemQueues(other);
    if (service)
        serviceDomains->add(other);
    onConnect(other);
    other->onConnect(this);
    log(".. all done\n");
    return true;
}

void Domain::connectMemQueues(Domain* other)
{
    log("Domain.connectMemQueues\n");
    log("Domain.connectMemQueues, use AtomicMemQueue\n");
    AtomicMemQueue* to = AtomicMemQueue::create(memoryManager, AtomicMemQueue::kDefaultCapacity);
    AtomicMemQueue* from = AtomicMemQueue::create(memoryManager, AtomicMemQueue::kDefaultCapacity);
    log("Domain.connectMemQueues, src: %u target: %u memQTo: %p memQFrom: %p\n", domainId, other->domainId,
        static_cast<void*>(to), static_cast<void*>(from));
    memoryManager->addMemoryQueueToRead(from, other->domainId, 1);
    memoryManager->addMemoryQueueForDomain(to, other->domainId, 1);
    other->memoryManager->addMemoryQueueToRead(to, domainId, 0);
    other->memoryManager->addMemoryQueueForDomain(from, domainId, 0);
    // From now on each side may hold blocks of the other's manager.
    memoryManager->addBlockHolder(other->domainId);
    other->memoryManager->addBlockHolder(domainId);
    log("Domain.connectMemQueues DONE\n");
}

void Domain::disconnectMemQueues(Domain* other)
{
    other->memoryManager->removeMemoryQueueToRead(domainId, 0);
    other->memoryManager->removeMemoryQueueForDomain(domainId, 0);
    memoryManager->removeMemoryQueueToRead(other->domainId, 1);
    memoryManager->removeMemoryQueueForDomain(other->domainId, 1);
    memoryManager->removeBlockHolder(other->domainId);
    other->memoryManager->removeBlockHolder(domainId);
}

void Domain::disconnectAsPrimaryToDomain(Domain* other)
{
    if (!other)
        return;
    log("Domain.disconnectAsPrimaryToDomain, thisDomId: %d theirDomId: %d\n", int(domainId),
        int(other->domainId));
    PairLock locks(this, other);
    log(".. disconnect: self lock: %d\n", 0);
    log(".. disconnect: target lock: %d\n", 0);
    onDisconnect(other);
    other->onDisconnect(this);
    log(".. disconnect: notification done\n");
    if (domainId == 1)
        serviceDomains->remove(other);
    DomainConnection* a = getConnection(other->domainId);
    if (a)
        a->retain(); // keep it alive for the rest of the call
    log(".. disconnect: remove conns\n");
    other->setConnection(domainId, nullptr, false);
    setConnection(other->domainId, nullptr, false);
    log(".. disconnect: remove mem conns\n");
    disconnectMemQueues(other);
    if (a)
        a->release();
    log(".. disconnect: all done\n");
}

bool Domain::connectOneWayToDomain(uint32_t targetDomainId, EventQueue* inQueue, EventQueue* outQueue)
{
    if (targetDomainId > kMaxDomainId)
        return false;
    const bool taken = !mutexHeldByThisThread() && takeMutex(true);
    DomainConnection* conn = DomainConnection::create(memoryManager, inQueue, outQueue);
    conn->setPrimaryDomain(this);
    conn->setTargetDomain(this);
    setConnection(targetDomainId, conn, true);
    if (taken)
        giveMutex();
    log("Domain: %d 1-way inputQ: %p outputQ: %p\n", int(domainId), static_cast<void*>(inQueue),
        static_cast<void*>(outQueue));
    return true;
}

} // namespace ostrel_base
