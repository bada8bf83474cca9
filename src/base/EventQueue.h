#pragma once
// The queue family on which events cross from one domain's thread to another's. Each
// direction of a domain connection has its own queue: the owner domain's thread puts events
// on it, the peer domain's thread takes them off, and the queue moves the ownership of
// everything an event carries from the one to the other.
//
// Threads: `add` only on the owner domain's thread; `refill` and `remove` only on the peer
// domain's thread. The owner and peer are set while the connection is made, before either
// side uses the queue.
//
// Not built: a mutex-guarded ring form of the queue; the connections never use a ring queue.

#include "base/Object.h"

namespace ostrel_base {

class EventQueue : public Object {
public:
    static constexpr uint32_t kTypeCode = fourCC("evtq");
    static constexpr const char* kClassName = "EventQueue";

    // Status of add and remove.
    static constexpr int kOk = 0;
    static constexpr int kEmpty = 1; // remove: nothing is ready
    static constexpr int kFull = 2;  // add: no room; the event stays as it was, the caller's

    static EventQueue* cast(Object* o);
    uint32_t getTypeCode() const override { return kTypeCode; }

    // --- operations a queue adds after those of Object, in this order ---
    // Puts an event on the queue; the caller's reference to it passes to the queue. A full
    // queue answers kFull and leaves the event and the reference with the caller.
    virtual int add(Object* event) = 0;
    // Takes the next event off: kOk with the event (or with null for a dropped event),
    // kEmpty with null when nothing is ready.
    virtual int remove(Object** eventOut) = 0;
    // Makes the events added since the last refill ready for `remove`.
    virtual void refill() = 0;
    // Counters on the peer domain's thread, counting on past 2^32: the events the owner has
    // put on so far (as far as this thread sees them), and those taken off. Equal: nothing
    // waits. A queue that keeps no count answers 0 to both.
    virtual uint32_t addedCount() const { return 0; }
    virtual uint32_t takenCount() const { return 0; }
    // `init (capacity)` of the family, named apart from Object::init, which takes a u32 too.
    virtual void initWithCapacity(uint32_t capacity);

    void setOwnerDomain(Domain* domain) { ownerDomain = domain; }
    Domain* getOwnerDomain() const { return ownerDomain; }
    void setPeerDomain(Domain* domain) { peerDomain = domain; }
    Domain* getPeerDomain() const { return peerDomain; }

protected:
    // Domains live longer than their connections, so the queue holds them bare.
    Domain* ownerDomain = nullptr;
    Domain* peerDomain = nullptr;
};

} // namespace ostrel_base
