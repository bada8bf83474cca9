/*
 * Boxes a port key as a streamable, clonable object whose equality and hash come from the key
 * alone. Creation and both clones go through create, which constructs the object and then fills it
 * with initWithKey. Writing and reading mirror each other: the base part, then one segment of four
 * words in a fixed order, so the two must change together.
 */
#include "model/framework/PortRefObject.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/Visitor.h"

namespace ostrel_base {

using ostrel_model::PortKey;

PortRefObject* PortRefObject::create(MemoryManager* mm, const PortKey& key)
{
    PortRefObject* ref = Object::construct<PortRefObject>(mm);
    if (ref)
        ref->initWithKey(1, key);
    return ref;
}

void PortRefObject::initWithKey(uint32_t autorelease, const PortKey& k)
{
    // This has to come before the assignment, because init resets the key to an empty one.
    init(autorelease);
    key = k;
}

void PortRefObject::init(uint32_t autorelease)
{
    Object::init(autorelease);
    key = PortKey{};
}

bool PortRefObject::equals(Object* other)
{
    if (!other || other->getTypeCode() != kTypeCode)
        return false;
    return static_cast<PortRefObject*>(other)->key == key;
}

uint64_t PortRefObject::hash()
{
    // Equal keys give equal hashes: direction 1, type 2, index 3, module 4 gives 1 + 20 + 300 +
    // 40000 = 40321. Different keys may collide, so equals still decides. A negative sum wraps to
    // a large unsigned value.
    const int64_t h = int64_t(key.direction) + 10 * int64_t(key.type) + 100 * int64_t(key.signedIndex()) +
                      10000 * int64_t(key.signedModuleNumber());
    return uint64_t(h);
}

void PortRefObject::traverse(Visitor* visitor, void* arg) { visitor->apply(this, arg); }

PortRefObject* PortRefObject::clone() { return create(MM(), key); }

PortRefObject* PortRefObject::cloneWithMemoryManager(MemoryManager* mm) { return create(mm, key); }

void PortRefObject::print()
{
    outPrintf("PortRefObject[%d.%d.%d.%d]", key.type, key.direction, key.signedIndex(), key.signedModuleNumber());
}

void PortRefObject::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Object::initFromStream(in, refNum);
    log("PortRefObj, init from stream\n");
    // Steps from the base part to the segment that writeToStream opened with its header.
    in->nextSegment();
    const uint32_t type = in->readUInt();
    log(">portType: %u\n", unsigned(type));
    const uint32_t direction = in->readUInt();
    const int32_t index = in->readInt();
    const int32_t moduleNumber = in->readInt();
    key = PortKey::make(type, direction, index, moduleNumber);
    log("PortRefObj, init from stream, pf: %d.%d.%d.%d\n", key.type, key.direction, key.signedIndex(),
        key.signedModuleNumber());
}

void PortRefObject::writeToStream(ObjectOutputStream* out)
{
    log("PortRefObj, write to stream, pf: %d.%d.%d.%d\n", key.type, key.direction, key.signedIndex(),
        key.signedModuleNumber());
    Object::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeUInt(key.type);
    out->writeUInt(key.direction);
    out->writeInt(key.signedIndex());
    out->writeInt(key.signedModuleNumber());
    log("PortRefObj, write to stream,  DONE\n");
}

} // namespace ostrel_base
