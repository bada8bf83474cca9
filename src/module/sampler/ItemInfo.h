#pragma once
// The records a sampler keeps per zone and per buffer share this base: a name and a colour.
// Records stream (with the module), clone (when a module is copied) and are visited by the
// module's traverse.
//
// Threads: the module's domain (the engine while the session plays); made from the module's
// memory manager; never touched by the render path except through plain reads.

#include "base/Object.h"

namespace ostrel_base {
class Color;
class String;
}

namespace ostrel_model {

class ItemInfo : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("iinf");
    static constexpr const char* kClassName = "ItemInfo";
    // Own segment: header and two references.
    static constexpr uint32_t kSegmentSize = 8 + 8;

    static ItemInfo* create(ostrel_base::MemoryManager* mm);
    static ItemInfo* cast(Object* o) { return ostrel_base::objectCast<ItemInfo>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    void init(uint32_t autorelease) override;
    void deInit() override;
    Object* clone() override { return cloneWithMemoryManager(MM()); }
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Object::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;

    ostrel_base::String* getName() const { return name; }
    void setName(ostrel_base::String* s);
    void setNameChars(const char* text);
    ostrel_base::Color* getColor() const { return color; }
    void setColor(ostrel_base::Color* c);

protected:
    // Copies name and colour into `copy` (cloned into `mm`).
    void cloneItemInto(ItemInfo* copy, ostrel_base::MemoryManager* mm);

private:
    ostrel_base::String* name = nullptr;
    ostrel_base::Color* color = nullptr;
};

} // namespace ostrel_model
