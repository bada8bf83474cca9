#include "base/DomainConnection.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/Event.h"
#include "base/EventQueue.h"
#include "base/HashMap.h"
#include "base/Log.h"
#include "base/Visitor.h"

namespace ostrel_base {

namespace {
constexpr uint32_t kOfflineCommandCode = fourCC("oflc");
}

DomainConnection* DomainConnection::create(MemoryManager* mm, EventQueue* in, EventQueue* out)
{
    DomainConnection* conn = ostrel_base::create<DomainConnection>(mm);
    if (!conn)
        return nullptr;
    conn->log("DomainConn, inQ: %p outQ: %p\n", static_cast<void*>(in), static_cast<void*>(out));
    assignRetained(conn->inQueue, in);
    assignRetained(conn->outQueue, out);
    conn->outbound = ArrayList::create(mm, 0, kOutboundCapacity);
    conn->backdoorOutbound = ArrayList::create(mm, 0, kOutboundCapacity);
    conn->attachments = HashMap::create(mm, 0, kAttachmentBuckets);
    return conn;
}

void DomainConnection::deInit()
{
    releaseAndClear(inQueue);
    releaseAndClear(outQueue);
    releaseAndClear(backdoorInQueue);
    releaseAndClear(backdoorOutQueue);
    releaseAndClear(outbound);
    releaseAndClear(backdoorOutbound);
    releaseAndClear(peerConnection);
    releaseAndClear(attachments);
    primaryDomain = targetDomain = nullptr;
    Object::deInit();
}

void DomainConnection::traverse(Visitor* visitor, void* arg) { visitor->apply(this, arg); }

void DomainConnection::setBackdoorQueues(EventQueue* in, EventQueue* out)
{
    assignRetained(backdoorInQueue, in);
    assignRetained(backdoorOutQueue, out);
}

void DomainConnection::setPeerConnection(DomainConnection* peer) { assignRetained(peerConnection, peer); }

void DomainConnection::setAttachment(Object* key, Object* obj)
{
    if (attachments && key && obj)
        attachments->set(key, obj);
}

Object* DomainConnection::getAttachment(Object* key) { return attachments && key ? attachments->get(key) : nullptr; }

void DomainConnection::addOutbound(Object* event)
{
    outbound->add(event);
    if (primaryDomain)
        primaryDomain->noteOutboundEvent();
}
void DomainConnection::addBackdoorOutbound(Object* event) { backdoorOutbound->add(event); }
uint32_t DomainConnection::outboundCount() const
{
    return outbound ? outbound->size() - outboundBacklog.start : 0;
}

uint32_t DomainConnection::backdoorOutboundCount() const
{
    return backdoorOutbound ? backdoorOutbound->size() - backdoorBacklog.start : 0;
}

namespace {

// Moves the entries from `first` on to the front of the list, in order, without retaining or
// releasing: the list holds the same references, now at the start, and later adds append
// after them. Nothing is allocated.
void keepFrom(ArrayList* list, uint32_t first)
{
    const uint32_t count = list->size();
    const uint32_t kept = count - first;
    for (uint32_t i = 0; i < kept; ++i)
        list->setUnretained(i, list->get(first + i));
    for (uint32_t i = kept; i < count; ++i)
        list->clearUnretained(i);
    // The tail slots are empty now, so taking them off releases nothing.
    while (list->size() > kept)
        list->removeAt(list->size() - 1);
}

} // namespace

void DomainConnection::flush(ArrayList* list, EventQueue* queue, const char* offlineLine, Backlog& backlog)
{
    const uint32_t count = list->size();
    for (uint32_t i = backlog.start; i < count; ++i) {
        Object* event = list->get(i);
        if (!event)
            continue;
        if (event != backlog.refused) {
            if (event->getTypeCode() == kOfflineCommandCode)
                log(offlineLine, static_cast<void*>(event), int(event->getRefCount()));
            if (event->getRefCount() != 1) {
                const auto* typed = dynamic_cast<Event*>(event);
                // Sent from the render thread too: through the domain's log (its ring there).
                logInCurrentDomain(kLogError,
                                   "MEM ERR, DomConn.sendAllOutbound, refCount is bad, event: %p type: %d refCnt: %d\n",
                                   static_cast<void*>(event), typed ? int(typed->getType()) : 0,
                                   int(event->getRefCount()));
            }
        }
        if (queue->add(event) == EventQueue::kFull) {
            // The peer is behind: this event and the rest wait for the next flush. The sent
            // part before them is given back once it is half the list.
            backlog.refused = event;
            backlog.start = i;
            if (i >= count - i) {
                keepFrom(list, i);
                backlog.start = 0;
            }
            return;
        }
        list->clearUnretained(i);
    }
    backlog = Backlog{};
    list->removeAll(); // every slot is empty: nothing is released
}

void DomainConnection::sendAllOutbound()
{
    if (outQueue && outboundCount())
        flush(outbound, outQueue, ">>>OC DomCon sendEvent oc: %p rc: %d\n", outboundBacklog);
}

void DomainConnection::sendAllBackdoor()
{
    if (backdoorOutQueue && backdoorOutboundCount())
        flush(backdoorOutbound, backdoorOutQueue, ">>>OC DomCon sendBackdoor oc: %p rc: %d\n", backdoorBacklog);
}

} // namespace ostrel_base
