#pragma once
// Objects kept under small, stable number tags: the position of an object in the map's list
// is its tag. A removed tag leaves a hole that the next addition fills, lowest first, so the
// tags in use stay dense. The chord sequencer keeps the names of its steps' chords here, so a
// step's chord can be found again by name in a library whose order changed.
//
// Threads: used only by the thread of the domain that holds it; no lock.

#include "base/Object.h"

namespace ostrel_base {
class ArrayList;
} // namespace ostrel_base

namespace ostrel_model {

class TaggedMap : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("tagm");
    static constexpr const char* kClassName = "TaggedMap";
    // Bytes of the segment: the header and one reference (the list).
    static constexpr uint32_t kSegmentSize = 8 + 4;
    static constexpr uint32_t kCapacity = 8;

    // A new, empty map, autoreleased.
    static TaggedMap* create(ostrel_base::MemoryManager* mm);
    static TaggedMap* cast(Object* o) { return ostrel_base::objectCast<TaggedMap>(o); }

    // Stores the object (retained) at the first empty position and answers that tag; -1 when
    // no memory could be had.
    int32_t addItem(Object* item);
    // Empties the tag's position (releasing its object); a tag outside the list is ignored.
    void removeTag(int32_t tag);
    // The object under the tag, or null for an empty position or a tag outside the list.
    Object* getItem(int32_t tag) const;
    // Positions in the list (the highest tag plus 1).
    uint32_t numTags() const;
    ostrel_base::ArrayList* getItems() const { return items; }

    // A new map from `mm` holding a clone of the list, positions kept.
    TaggedMap* cloneInto(ostrel_base::MemoryManager* mm);

    // --- Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    void init(uint32_t autorelease) override;
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    Object* clone() override;
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void print() override;
    // Stream form: the list first, then one segment with its reference. A reference that is not
    // a list is logged and read as an empty map.
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Object::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;

private:
    ostrel_base::ArrayList* items = nullptr;
};

} // namespace ostrel_model
