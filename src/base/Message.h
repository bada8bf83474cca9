#pragma once
// A notification from a source entity to a target entity: an event type and a free signed
// 64-bit value. Every message class is set up through `setup`, so each starts autoreleased
// in the domain whose thread creates it.
//
// Threads: one domain at a time, as every event; building one allocates only from the
// creating domain's memory manager.

#include "base/Event.h"

namespace ostrel_base {

class Message : public Event {
public:
    static constexpr uint32_t kTypeCode = fourCC("msg ");
    static constexpr const char* kClassName = "Message";
    static constexpr const char* kShortName = "Msg";
    // Bytes of this level's segment: header, source, target and value.
    static constexpr uint32_t kSegmentSize = 8 + 8 + 8 + 8;

    // A plain message from `mm`, set up with the arguments (autoreleased).
    static Message* create(MemoryManager* mm, const EntityId& source, const EntityId& target,
                           uint32_t type, int64_t value);
    // Accepts a Message or any subclass; anything else prints "Message: illegal cast!".
    static Message* cast(Object* o);

    // --- operations messages add after those of Event, in this order ---
    // Inits the message autoreleased, then stores the arguments.
    virtual void setup(const EntityId& source, const EntityId& target, uint32_t type, int64_t value);
    virtual EntityId getSource() const { return source; }

    void setSource(const EntityId& id) { source = id; }
    void setTarget(const EntityId& id) { target = id; }
    int64_t getValue() const { return value; }
    void setValue(int64_t v) { value = v; }

    // --- Event and Object operations ---
    // Clears the value; the type stays.
    void reset() override;
    uint32_t isMessage() const override { return 1; }
    EntityId getTarget() const override { return target; }
    void initFromStream(ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Event::streamSize() + kSegmentSize; }
    void traverse(Visitor* visitor, void* arg) override;
    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;
    // A new plain Message in this message's memory manager with the same type, source,
    // target and value.
    Message* clone() override;
    void print() override;

protected:
    EntityId source;
    EntityId target;
    int64_t value = 0;
};

} // namespace ostrel_base
