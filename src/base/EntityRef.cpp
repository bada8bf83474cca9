/*
 * Wraps an entity id in an object that can be streamed, cloned and compared by value. It holds the
 * four numbers only and never looks up the entity, so a reference may name one that does not
 * exist.
 */
#include "base/EntityRef.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/Visitor.h"

namespace ostrel_base {

EntityRef* EntityRef::create(MemoryManager* mm, const EntityId& id) { return create(mm, 1, id); }

EntityRef* EntityRef::create(MemoryManager* mm, uint32_t autorelease, const EntityId& id)
{
    EntityRef* ref = Object::construct<EntityRef>(mm);
    if (ref)
        ref->init(autorelease, id);
    return ref;
}

void EntityRef::init(uint32_t autorelease, const EntityId& id)
{
    Object::init(autorelease);
    entityId = id;
}

// A reference keeps the id exactly as written: ids read from one file keep the scope they
// were written with until the model remaps them.
void EntityRef::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Object::initFromStream(in, refNum);
    in->nextSegment();
    entityId = in->readEntityId();
}

void EntityRef::writeToStream(ObjectOutputStream* out)
{
    Object::writeToStream(out);
    out->writeSegmentHeader(this, EntityRef::localStreamSize());
    out->writeEntityId(entityId);
}

void EntityRef::traverse(Visitor* visitor, void* arg) { visitor->apply(this, arg); }

// The copy is autoreleased, since the two-argument create passes 1.
Object* EntityRef::clone() { return create(MM(), entityId); }

Object* EntityRef::cloneWithMemoryManager(MemoryManager* mm) { return create(mm, entityId); }

bool EntityRef::equals(Object* other)
{
    return other && other->getTypeCode() == kTypeCode &&
           static_cast<EntityRef*>(other)->entityId == entityId;
}

void EntityRef::print()
{
    outPrintf("EntityRef[%u.%u.%u.%u]", unsigned(entityId.domain), unsigned(entityId.scope),
              unsigned(entityId.type), unsigned(entityId.id));
}

} // namespace ostrel_base
