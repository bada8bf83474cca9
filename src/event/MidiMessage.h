#pragma once
// A message that carries one MIDI event between entities; its event type is the type of the
// event it carries. When the message moves to another domain the event moves with it, to the
// receiving domain's memory manager.
//
// Threads: one domain at a time, as every event; the carried event belongs to the same domain
// as the message and must not be touched by the sender once the message is queued.

#include "base/Message.h"
#include "event/MidiEvent.h"

namespace ostrel_event {

using ostrel_base::EntityId;

class MidiMessage : public ostrel_base::Message {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("mmsg");
    static constexpr const char* kClassName = "MidiMessage";
    static constexpr const char* kShortName = "MidiMsg";
    // Bytes of this level's segment: header, the event reference and the 64-bit word.
    static constexpr uint32_t kSegmentSize = 8 + 4 + 8;

    // A message from `mm` carrying `event` (retained; may be null, then type 0), the
    // message's type being the event's. Autoreleased.
    static MidiMessage* create(MemoryManager* mm, const EntityId& source, const EntityId& target,
                               MidiEvent* event, uint64_t word);
    // Anything but a MidiMessage prints "MidiMessage: illegal cast!"; null stays null.
    static MidiMessage* cast(Object* o) { return ostrel_base::objectCast<MidiMessage>(o); }
    // The read factory of the class record: prints "MidiMessage, newFromStreamProc".
    static Object* newFromStreamProc(MemoryManager* mm, ObjectInputStream* in, uint32_t refNum);
    static ostrel_base::ObjectMeta* createObjectMeta(MemoryManager* mm);

    // The in-place form of create, on an allocated message.
    using Message::setup;
    void setup(const EntityId& source, const EntityId& target, MidiEvent* event, uint64_t word);

    MidiEvent* getMidiEvent() const { return midiEvent; }
    // Releases the event held before and retains the new one (null allowed).
    void setMidiEvent(MidiEvent* event) { ostrel_base::assignRetained(midiEvent, event); }
    uint64_t getWord() const { return word; }
    void setWord(uint64_t w) { word = w; }

    // --- Message, Event and Object operations ---
    // The event must be a MidiEvent: anything else reads as none (the cast says so). Prints
    // "MidiMessage.initFromStream".
    void initFromStream(ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ObjectOutputStream* out) override;
    void writeToStream(ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Message::streamSize() + kSegmentSize; }
    // The record and the carried event's.
    uint32_t totalStreamSize() override;
    // The runtime's work, then the same on the carried event.
    void setDomain(Object* domain) override;
    void traverse(Visitor* visitor, void* arg) override;
    void clearMemoryManager() override;
    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;
    // A new message in this message's memory manager with the same type, source, target,
    // value and word, carrying a clone of the event: a clone goes to a subscriber of its own,
    // possibly in another domain, so it never shares the event with the original.
    MidiMessage* clone() override;
    void print() override;

private:
    MidiEvent* midiEvent = nullptr;
    uint64_t word = 0;
};

} // namespace ostrel_event
