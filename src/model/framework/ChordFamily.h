#pragma once
// A named family of chords ("Triad"), in menu order: a chord's position in its family and the
// family's position in the chord library are the values the chord sequencer stores. A third
// reference is kept and streamed but nothing sets it.
//
// Threads: the dispatcher builds the library on its own thread and keeps it; every other
// domain works on a clone of its own, on its own thread. It takes no lock.

#include "base/Object.h"

namespace ostrel_base {
class ArrayList;
class String;
} // namespace ostrel_base

namespace ostrel_model {

class Chord;

class ChordFamily : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("chfm");
    static constexpr const char* kClassName = "ChordFamily";
    // Bytes of the segment: the header and three references (chords, name, extra).
    static constexpr uint32_t kSegmentSize = 8 + 12;
    static constexpr uint32_t kChordCapacity = 16;

    // A new family, autoreleased, without name or chords.
    static ChordFamily* create(ostrel_base::MemoryManager* mm);
    static ChordFamily* cast(Object* o) { return ostrel_base::objectCast<ChordFamily>(o); }

    // Appends the chord (retained).
    void addChord(Chord* chord);
    uint32_t getNumChords() const;
    // The chord at `index`, or null past the end.
    Chord* getChord(uint32_t index) const;
    ostrel_base::ArrayList* getChords() const { return chords; }
    void setChords(ostrel_base::ArrayList* value);

    ostrel_base::String* getName() const { return name; }
    void setName(ostrel_base::String* value);
    void setNameFromText(const char* text);
    ostrel_base::Object* getExtra() const { return extra; }
    void setExtra(ostrel_base::Object* value);

    // --- Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    void init(uint32_t autorelease) override;
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    // Name, extra reference and chord list cloned (the list's clone clones its chords).
    Object* clone() override;
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void print() override;
    // Stream form: the referenced objects first, then one segment (chords, name, extra).
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Object::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;

private:
    // A chord list read from a stream keeps only its chords; anything else is logged and left out.
    ostrel_base::ArrayList* checkedChords(ostrel_base::ArrayList* list);

    ostrel_base::ArrayList* chords = nullptr;
    ostrel_base::String* name = nullptr;
    ostrel_base::Object* extra = nullptr;
};

} // namespace ostrel_model
