#pragma once
// What one control of a control surface sends: the event kind (note, controller change,
// program change, OSC, unassigned) and, in the subclasses, the number or OSC address that
// tells the control apart. A set-up keeps them by control key; a dispatch asks them whether an
// incoming event is theirs (`matches`) and sends their on and off bytes to light a control.
//
// Threads: a meta belongs to the spec that holds it, on that spec's domain thread. `matches`
// neither allocates nor blocks.

#include "base/Object.h"

namespace ostrel_base {
class Event;
class String;
} // namespace ostrel_base

namespace ostrel_model {

class EventMeta : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("evmt");
    static constexpr const char* kClassName = "EventMeta";
    // Header and the event type.
    static constexpr uint32_t kSegmentSize = 8 + 4;

    static constexpr uint32_t kNote = 4001;
    static constexpr uint32_t kNoteOff = 4002;
    static constexpr uint32_t kControlChange = 4006;
    static constexpr uint32_t kProgramChange = 4009;
    static constexpr uint32_t kOsc = 4500;
    static constexpr uint32_t kUnassigned = 6009;

    static EventMeta* create(ostrel_base::MemoryManager* mm, uint32_t type);
    static EventMeta* cast(Object* o) { return dynamic_cast<EventMeta*>(o); }

    // The event's type equals this meta's.
    virtual bool matches(ostrel_base::Event* event);

    uint32_t getEventType() const { return eventType; }
    void setEventType(uint32_t t) { eventType = t; }
    uint32_t getControlKind() const { return controlKind; }
    void setControlKind(uint32_t k) { controlKind = k; }

    uint32_t getTypeCode() const override { return kTypeCode; }
    void init(uint32_t autorelease) override;
    // Holds no objects (a walk of a copy sent to another domain passes through it).
    void traverse(ostrel_base::Visitor* /*visitor*/, void* /*arg*/) override {}
    EventMeta* clone() override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Object::streamSize() + kSegmentSize; }

protected:
    void copyInto(EventMeta* other) const;

private:
    uint32_t eventType = 0;
    uint32_t controlKind = 1;
};

class MidiEventMeta : public EventMeta {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("mdem");
    static constexpr const char* kClassName = "MidiEventMeta";
    // Header, number, channel, reserved word, two byte-string references.
    static constexpr uint32_t kSegmentSize = 8 + 20;
    static constexpr int32_t kAnyChannel = -1;

    // Number, channel and reserved word 0, no byte strings.
    static MidiEventMeta* create(ostrel_base::MemoryManager* mm, uint32_t type);
    static MidiEventMeta* createControlChange(ostrel_base::MemoryManager* mm, int32_t number, int32_t channel);
    static MidiEventMeta* createNoteOn(ostrel_base::MemoryManager* mm, int32_t number, int32_t channel);
    static MidiEventMeta* createProgramChange(ostrel_base::MemoryManager* mm, int32_t number, int32_t channel);
    static MidiEventMeta* cast(Object* o) { return dynamic_cast<MidiEventMeta*>(o); }

    // A note meta takes a note-on and a note-off of its number; every other meta an event of
    // exactly its type and number. The channel is never compared: the dispatch filters it.
    bool matches(ostrel_base::Event* event) override;

    int32_t getNumber() const { return number; }
    void setNumber(int32_t n) { number = n; }
    int32_t getChannel() const { return channel; }
    void setChannel(int32_t c) { channel = c; }
    uint32_t getReserved() const { return reserved; }
    ostrel_base::String* getOnBytes() const { return onBytes; }
    void setOnBytes(ostrel_base::String* s);
    ostrel_base::String* getOffBytes() const { return offBytes; }
    void setOffBytes(ostrel_base::String* s);

    uint32_t getTypeCode() const override { return kTypeCode; }
    void init(uint32_t autorelease) override;
    void deInit() override;
    MidiEventMeta* clone() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return EventMeta::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;

private:
    int32_t number = 0;
    int32_t channel = 0;
    uint32_t reserved = 0;
    ostrel_base::String* onBytes = nullptr;
    ostrel_base::String* offBytes = nullptr;
};

class OscEventMeta : public EventMeta {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("oscm");
    static constexpr const char* kClassName = "OscEventMeta";
    // Header and the address reference.
    static constexpr uint32_t kSegmentSize = 8 + 4;

    // Type 4500 with a copy of `address` (null: no address, which matches nothing).
    static OscEventMeta* create(ostrel_base::MemoryManager* mm, const char* address);
    static OscEventMeta* cast(Object* o) { return dynamic_cast<OscEventMeta*>(o); }

    // An OSC event carrying exactly this meta's address; nothing while the address is null.
    bool matches(ostrel_base::Event* event) override;

    ostrel_base::String* getAddress() const { return address; }
    void setAddress(ostrel_base::String* s);

    uint32_t getTypeCode() const override { return kTypeCode; }
    void init(uint32_t autorelease) override;
    void deInit() override;
    OscEventMeta* clone() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return EventMeta::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;

private:
    ostrel_base::String* address = nullptr;
};

} // namespace ostrel_model
