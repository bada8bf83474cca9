#pragma once
// A streamable holder of one list of objects. The list is handed to the stream before the
// holder, so that it is written once and referenced wherever else the same stream holds it.
//
// Threads: the domain that owns it; never on the render path (streaming allocates).

#include "base/Object.h"

#include <cstdint>

namespace ostrel_base {
class ArrayList;
}

namespace ostrel_model {

class SeqMeta : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("seqm");
    static constexpr const char* kClassName = "SeqMeta";
    // The segment: header and the list's reference.
    static constexpr uint32_t kSegmentSize = 8 + 4;
    static constexpr uint32_t kItemCapacity = 12;

    // A new holder with an empty list; autoreleased.
    static SeqMeta* create(ostrel_base::MemoryManager* mm);
    // Anything but a SeqMeta logs "SeqMeta: illegal cast!" and yields null.
    static SeqMeta* cast(Object* o) { return ostrel_base::objectCast<SeqMeta>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    using Object::init;
    // Makes the list.
    void init(uint32_t autorelease) override;
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    // A new holder with a copy of the list.
    Object* clone() override;
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void print() override;

    // The list reference read replaces the held list (a reference that is not a list is
    // dropped with a log line and the holder keeps an empty one).
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Object::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;

    uint32_t getCount() const;
    void add(Object* item);
    Object* getAt(uint32_t index) const;
    // Retains the new list and releases the old one.
    void setItems(ostrel_base::ArrayList* list);
    ostrel_base::ArrayList* getItems() const { return items; }

private:
    ostrel_base::ArrayList* items = nullptr;
};

} // namespace ostrel_model
