#pragma once
// The root of every event: a number saying what happened or what is asked, and nothing else.
// Commands (requests) and messages (notifications) derive from it; the router looks only at
// the kind queries and the target.
//
// Threads: an event belongs to one domain at a time (the creator until it is queued, the
// receiver after it is taken off); only that domain's thread touches it. Nothing here
// allocates from the general heap while the event has a memory manager.

#include "base/EntityId.h"
#include "base/Object.h"

namespace ostrel_base {

class Event : public Object {
public:
    static constexpr uint32_t kTypeCode = fourCC("Evnt");
    static constexpr const char* kClassName = "Event";
    static constexpr const char* kShortName = "Evnt";
    // Bytes of this level's segment: header and the event type.
    static constexpr uint32_t kSegmentSize = 8 + 4;

    // Accepts an Event or any subclass; anything else prints "Event: illegal cast!".
    static Event* cast(Object* o);

    // The subscription key of an event: type*100000 + subType*1000 + index, computed in
    // unsigned 32-bit arithmetic so every domain forms the same key.
    static constexpr uint32_t makeEventKey(uint32_t type, uint32_t subType, uint32_t index)
    {
        return type * 100000u + subType * 1000u + index;
    }

    uint32_t getType() const { return eventType; }
    void setType(uint32_t type) { eventType = type; }

    // --- operations events add after those of Object, in this order ---
    // Clears what a fresh or freshly read event must not carry over; Event clears the type.
    virtual void reset();
    // 1 for commands and their subclasses, else 0.
    virtual uint32_t isCommand() const { return 0; }
    // 1 for messages and their subclasses, else 0.
    virtual uint32_t isMessage() const { return 0; }
    // A third kind no event class claims; every event answers 0.
    virtual uint32_t isOtherKind() const { return 0; }
    // The entity the event is for; 0.0.0.0 for an event that is neither kind.
    virtual EntityId getTarget() const { return EntityId{}; }

    // --- Object operations ---
    void initFromStream(ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Object::streamSize() + kSegmentSize; }
    // Visits the event itself.
    void traverse(Visitor* visitor, void* arg) override;
    uint32_t getTypeCode() const override { return kTypeCode; }
    // The Object init, then reset.
    void initAutoreleased() override;
    void deInit() override;
    // eventType * 100000; events published with qualifiers add them.
    uint64_t hash() override { return makeEventKey(eventType, 0, 0); }

protected:
    uint32_t eventType = 0;
};

} // namespace ostrel_base
