#pragma once
// One event of a step of a sequence as a sequencer describes it to its panel: a type and three
// numeric arguments. A note (type 4001, as a MIDI note-on) carries its note number in the first
// argument; the phrase sequencer's notes carry 0.5 in the other two.
//
// Threads: belongs to the domain that made it; the panel only ever reads a clone of its own.

#include "base/Event.h"

namespace ostrel_event {

class SeqEvent : public ostrel_base::Event {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("seqe");
    static constexpr const char* kClassName = "SeqEvent";
    static constexpr const char* kShortName = "SeqEvent";
    // Bytes of this level's segment: header and the three arguments.
    static constexpr uint32_t kSegmentSize = 8 + 12;
    // The type the sequence view draws as a note.
    static constexpr uint32_t kNoteType = 4001;

    // A new event from `mm`, autoreleased.
    static SeqEvent* create(ostrel_base::MemoryManager* mm, uint32_t type, float arg1, float arg2, float arg3);
    static SeqEvent* cast(Object* o) { return ostrel_base::objectCast<SeqEvent>(o); }

    // The event's initialiser: Event's, then the type.
    virtual void initWithType(uint32_t type);

    float getArg1() const { return arg1; }
    float getArg2() const { return arg2; }
    float getArg3() const { return arg3; }
    void setArg1(float v) { arg1 = v; }
    void setArg2(float v) { arg2 = v; }
    void setArg3(float v) { arg3 = v; }

    // --- Event and Object operations ---
    void reset() override;
    // An argument the record does not hold reads as 0.
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Event::streamSize() + kSegmentSize; }
    uint32_t getTypeCode() const override { return kTypeCode; }
    // Same type and arguments, in the event's own memory manager.
    Object* clone() override;
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void print() override;

private:
    float arg1 = 0.0f;
    float arg2 = 0.0f;
    float arg3 = 0.0f;
};

} // namespace ostrel_event
