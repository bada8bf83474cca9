#pragma once
// A named chord: semitone offsets above its root in the order the notes are listed ("Maj" is
// 0 4 7), and a tag that nothing reads. The chord library is a list of ChordFamily, each a
// named list of chords.
//
// Threads: the dispatcher builds the library on its own thread and keeps it; every other
// domain works on a clone of its own, on its own thread. It takes no lock.

#include "base/Object.h"

namespace ostrel_base {
class ArrayList;
class String;
} // namespace ostrel_base

namespace ostrel_model {

class Chord : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("chrd");
    static constexpr const char* kClassName = "Chord";
    // Bytes of the segment: the header and three references (name, intervals, tag).
    static constexpr uint32_t kSegmentSize = 8 + 12;
    static constexpr uint32_t kIntervalCapacity = 4;
    static constexpr const char* kDefaultTag = "Std";

    // A new chord, autoreleased, named `name` (retained; may be null), without intervals,
    // tagged "Std".
    static Chord* create(ostrel_base::MemoryManager* mm, ostrel_base::String* name);
    static Chord* cast(Object* o) { return ostrel_base::objectCast<Chord>(o); }

    // Appends an Integer; the list is made (room for 4) on the first interval.
    void addInterval(int32_t semitones);
    uint32_t getNumIntervals() const;
    // Interval `i`, or 0 past the end.
    int32_t getInterval(uint32_t i) const;

    ostrel_base::String* getName() const { return name; }
    ostrel_base::ArrayList* getIntervals() const { return intervals; }
    ostrel_base::String* getTag() const { return tag; }
    void setName(ostrel_base::String* value);
    void setNameFromText(const char* text);
    void setIntervals(ostrel_base::ArrayList* value);
    void setTag(ostrel_base::String* value);

    // --- Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    void init(uint32_t autorelease) override;
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    // Name, interval list and tag cloned.
    Object* clone() override;
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void print() override;
    // Stream form: the referenced objects first, then one segment (name, intervals, tag). A
    // reader starts from no intervals and tag "Std".
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Object::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;

private:
    ostrel_base::String* name = nullptr;
    ostrel_base::ArrayList* intervals = nullptr;
    ostrel_base::String* tag = nullptr;
};

} // namespace ostrel_model
