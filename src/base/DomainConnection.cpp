#include "base/DomainConnection.h"

#include "base/ArrayList.h"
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

void DomainConnection::addOutbound(Object* event) { outbound->add(event); }
void DomainConnection::addBackdoorOutbound(Object* event) { backdoorOutbound->add(event); }
uint32_t DomainConnection::outboundCount() const { return outbound ? outbound->size() : 0; }

void DomainConnection::flush(ArrayList* list, EventQueue* queue, const char* offlineLine)
{
    const uint32_t count = list->size();
    for (uint32_t i = 0; i < count; ++i) {
        Object* event = list->get(i);
        if (!event)
            continue;
        if (event->getTypeCode() == kOfflineCommandCode)
            log(offlineLine, static_cast<void*>(event), int(event->getRefCount()));
        if (event->getRefCount() != 1) {
            const auto* typed = dynamic_cast<Event*>(event);
            outPrintf("MEM ERR, DomConn.sendAllOutbound, refCount is bad, event: %p type: %d refCnt: %d\n",
                      static_cast<void*>(event), typed ? int(typed->getType()) : 0, int(event->getRefCount()));
        }
        queue->add(event);
        list->clearUnretained(i);
    }
    list->removeAll();
}

void DomainConnection::sendAllOutbound()
{
    if (outQueue && outbound->size())
        flush(outbound, outQueue, ">>>OC DomCon sendEvent oc: %p rc: %d\n");
}

void DomainConnection::sendAllBackdoor()
{
    if (backdoorOutQueue && backdoorOutbound->size())
        flush(backdoorOutbound, backdoorOutQueue, ">>>OC DomCon sendBackdoor oc: %p rc: %d\n");
}

} // namespace ostrel_base
