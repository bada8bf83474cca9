#pragma once
// One side of the connection between two domains: the queues in each direction, the
// outbound lists filled during a cycle, and the optional back-door pair.
//
// Threads: the outbound lists and the flush belong to the primary domain's thread; the
// in-queues are drained by the same thread. Set-up and tear-down run under both domains'
// mutexes (Domain::connectAsPrimaryToDomain).

#include "base/Object.h"

namespace ostrel_base {

class ArrayList;
class Domain;
class EventQueue;
class HashMap;

class DomainConnection : public Object {
public:
    static constexpr uint32_t kTypeCode = fourCC("dcon");
    static constexpr const char* kClassName = "DomainConnection";
    static constexpr uint32_t kOutboundCapacity = 1024;
    static constexpr uint32_t kAttachmentBuckets = 17;

    static DomainConnection* create(MemoryManager* mm, EventQueue* inQueue, EventQueue* outQueue);
    static DomainConnection* cast(Object* o) { return objectCast<DomainConnection>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;
    void traverse(Visitor* visitor, void* arg) override;

    EventQueue* getInQueue() const { return inQueue; }
    EventQueue* getOutQueue() const { return outQueue; }
    void setBackdoorQueues(EventQueue* in, EventQueue* out);
    EventQueue* getBackdoorInQueue() const { return backdoorInQueue; }
    EventQueue* getBackdoorOutQueue() const { return backdoorOutQueue; }
    void setPrimaryDomain(Domain* domain) { primaryDomain = domain; }
    Domain* getPrimaryDomain() const { return primaryDomain; }
    void setTargetDomain(Domain* domain) { targetDomain = domain; }
    Domain* getTargetDomain() const { return targetDomain; }
    void setPeerConnection(DomainConnection* peer);
    DomainConnection* getPeerConnection() const { return peerConnection; }
    void setPeerState(uint32_t state) { peerState = state; }
    uint32_t getPeerState() const { return peerState; }
    void setSiblingDomainId(uint32_t id) { siblingDomainId = id; }
    uint32_t getSiblingDomainId() const { return siblingDomainId; }
    void setAttachment(Object* key, Object* obj);
    Object* getAttachment(Object* key);

    // Appends and retains; nothing crosses threads until the flush.
    void addOutbound(Object* event);
    void addBackdoorOutbound(Object* event);
    // Hands every outbound event to the out-queue in the order added; the list's reference
    // passes to the queue.
    void sendAllOutbound();
    void sendAllBackdoor();
    uint32_t outboundCount() const;

private:
    void flush(ArrayList* list, EventQueue* queue, const char* offlineLine);

    EventQueue* inQueue = nullptr;
    EventQueue* outQueue = nullptr;
    ArrayList* outbound = nullptr;
    EventQueue* backdoorInQueue = nullptr;
    EventQueue* backdoorOutQueue = nullptr;
    ArrayList* backdoorOutbound = nullptr;
    Domain* primaryDomain = nullptr;
    Domain* targetDomain = nullptr;
    uint32_t peerState = 0;
    DomainConnection* peerConnection = nullptr;
    uint32_t siblingDomainId = 0;
    HashMap* attachments = nullptr;
};

} // namespace ostrel_base
