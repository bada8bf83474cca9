#pragma once
// One note of a MIDI clip of the grid sequencer: a MIDI event with the note's length in the
// clip and its selection flags. The clip model makes its notes with channel 0, length 0 (the
// clip's default step) and velocity 0.5.
//
// Not in the class table: no stream creates one; createObjectMeta makes its class record for
// a domain that wants to read them.
//
// Threads: as MidiEvent, used on the thread of the domain that owns the clip.

#include "event/MidiEvent.h"

namespace ostrel_event {

class MidiSeqEvent : public MidiEvent {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("msev");
    static constexpr const char* kClassName = "MidiSeqEvent";
    static constexpr const char* kShortName = "MidiSeqEvent";
    // Bytes of this level's segment: header and the length.
    static constexpr uint32_t kSegmentSize = 8 + 8;
    // The flag bit of a selected note.
    static constexpr uint32_t kSelected = 1;

    // A sequencer note (type 4020) from `mm`, autoreleased, flags 0.
    static MidiSeqEvent* create(MemoryManager* mm, uint32_t channel, int64_t length, float note, float velocity);
    static MidiSeqEvent* createWithType(MemoryManager* mm, uint32_t type, uint32_t channel, int64_t length,
                                        float note, float velocity);
    // Anything but a MidiSeqEvent prints "MidiSeqEvent: illegal cast!"; null stays null.
    static MidiSeqEvent* cast(Object* o) { return ostrel_base::objectCast<MidiSeqEvent>(o); }
    static ostrel_base::ObjectMeta* createObjectMeta(MemoryManager* mm);

    // The in-place form of createWithType, on an allocated event.
    using MidiEvent::setup;
    void setup(uint32_t type, uint32_t channel, int64_t length, float note, float velocity);

    // The note's length in the clip, a whole number; 0 means the clip's step length.
    double getLength() const { return length; }
    // Keeps the whole part (0 for a value that is not a number).
    void setLength(double v);
    uint32_t getFlags() const { return flags; }
    uint32_t testFlags(uint32_t mask) const { return flags & mask; }
    void setFlags(uint32_t mask) { flags |= mask; }
    void clearFlags(uint32_t mask) { flags &= ~mask; }

    // --- MidiEvent, Event and Object operations ---
    // MidiEvent's reset, and length and flags 0.
    void reset() override;
    // The length reads back as a whole number; flags are not streamed and read as 0.
    void initFromStream(ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ObjectOutputStream* out) override;
    void writeToStream(ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return MidiEvent::streamSize() + kSegmentSize; }
    void traverse(Visitor* visitor, void* arg) override;
    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;
    // As MidiEvent's clone, with the length; the copy starts unselected (flags 0).
    MidiSeqEvent* clone() override;
    void print() override;

private:
    // The length written to streams: toward zero, within the 64-bit range.
    int64_t wholeLength() const;

    double length = 0.0;
    uint32_t flags = 0;
};

} // namespace ostrel_event
