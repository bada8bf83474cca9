#pragma once
// One side of the connection between two domains: the queues in each direction, the
// outbound lists filled during a cycle, and the optional back-door pair.
//
// A full out-queue (the peer is more than its capacity behind) leaves the rest of a flush in
// the outbound list, in the primary domain's own memory, until the peer catches up: a sender
// that keeps adding while `outboundCount` grows spends its own pools (the engine's are locked
// and finite) on the backlog.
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
    void setPeerState(uint32_t state)
    {
        peerState = state;
        peerStateReported = true;
    }
    uint32_t getPeerState() const { return peerState; }
    // Whether the peer has reported a state yet: the initial 0 is no report of "stopped".
    bool hasPeerReportedState() const { return peerStateReported; }
    void setSiblingDomainId(uint32_t id) { siblingDomainId = id; }
    uint32_t getSiblingDomainId() const { return siblingDomainId; }
    void setAttachment(Object* key, Object* obj);
    Object* getAttachment(Object* key);

    // Appends and retains; nothing crosses threads until the flush.
    void addOutbound(Object* event);
    void addBackdoorOutbound(Object* event);
    // Hands the outbound events to the out-queue in the order added; the list's reference
    // passes to the queue. When the queue is full (the peer has not drained it), the event it
    // refuses and every later one stay in the list, in order and still held by it, and go
    // first at the next flush: nothing is lost, nothing overtakes.
    void sendAllOutbound();
    void sendAllBackdoor();
    // Events in the outbound list: added this cycle, or kept back by a full queue.
    uint32_t outboundCount() const;
    uint32_t backdoorOutboundCount() const;

private:
    // Where a list's unsent events begin, and the event the queue refused at the last flush
    // (already checked and logged).
    struct Backlog {
        uint32_t start = 0;
        Object* refused = nullptr; // not retained: the list holds it
    };
    void flush(ArrayList* list, EventQueue* queue, const char* offlineLine, Backlog& backlog);

    EventQueue* inQueue = nullptr;
    EventQueue* outQueue = nullptr;
    ArrayList* outbound = nullptr;
    EventQueue* backdoorInQueue = nullptr;
    EventQueue* backdoorOutQueue = nullptr;
    ArrayList* backdoorOutbound = nullptr;
    Domain* primaryDomain = nullptr;
    Domain* targetDomain = nullptr;
    uint32_t peerState = 0;
    bool peerStateReported = false;
    DomainConnection* peerConnection = nullptr;
    uint32_t siblingDomainId = 0;
    HashMap* attachments = nullptr;
    // Events a full queue refused stay in their list from `start` on; the slots before it
    // are empty and are reclaimed once they are half the list, so a long backlog costs a
    // flush only the events it sends.
    Backlog outboundBacklog;
    Backlog backdoorBacklog;
};

} // namespace ostrel_base
