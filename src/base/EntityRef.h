#pragma once
// An entity id carried as an object: the key of every map keyed by entity, and the value
// that hands an id to code that takes objects.
//
// Threads: used only on the thread of its domain; a reference stored as a hash-map key must
// not change its id while it is stored.

#include "base/EntityId.h"
#include "base/Object.h"

namespace ostrel_base {

class EntityRef : public Object {
public:
    static constexpr uint32_t kTypeCode = fourCC("eref");
    static constexpr const char* kClassName = "EntityRef";
    // Entities and references share one stream tag; the type code tells them apart.
    static constexpr const char* kShortName = "Ent";

    // Autoreleased; the second form is retained (owned by the caller) when `autorelease` is 0.
    static EntityRef* create(MemoryManager* mm, const EntityId& id);
    static EntityRef* create(MemoryManager* mm, uint32_t autorelease, const EntityId& id);
    static EntityRef* cast(Object* o) { return objectCast<EntityRef>(o); }

    using Object::init;
    // The in-place init of an allocated reference.
    virtual void init(uint32_t autorelease, const EntityId& id);

    const EntityId& getEntityId() const { return entityId; }
    void setEntityId(const EntityId& id) { entityId = id; }

    // --- Object operations ---
    void initFromStream(ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ObjectOutputStream* out) override;
    // The segment header and the 8-byte id.
    uint32_t localStreamSize() override { return 16; }
    uint32_t streamSize() override { return Object::streamSize() + EntityRef::localStreamSize(); }
    void traverse(Visitor* visitor, void* arg) override;
    uint32_t getTypeCode() const override { return kTypeCode; }
    Object* clone() override;
    Object* cloneWithMemoryManager(MemoryManager* mm) override;
    bool equals(Object* other) override;
    // The single-number form of the id.
    uint64_t hash() override { return entityId.toNumber(); }
    void print() override;

private:
    EntityId entityId;
};

} // namespace ostrel_base
