/*
 * Holds a port definition as plain values plus one retained name, and gives it its life cycle,
 * copying and stream form. A clone starts as a new object with default values, which copyInto then
 * overwrites field by field. On a stream the name goes out ahead of the segment that refers to it.
 * Writing and reading are purely positional, so writeToStream and initFromStream must list the
 * fields in the same order.
 */
#include "model/framework/PortMeta.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/String.h"
#include "base/Visitor.h"

namespace ostrel_model {

using namespace ostrel_base;

PortMeta* PortMeta::create(MemoryManager* mm) { return ostrel_base::create<PortMeta>(mm); }

PortMeta* PortMeta::cast(Object* o)
{
    if (!o)
        return nullptr;
    if (PortMeta* meta = dynamic_cast<PortMeta*>(o))
        return meta;
    // Reached only by an object that is neither a PortMeta nor derived from it.
    return objectCast<PortMeta>(o); // logs the mismatch
}

void PortMeta::init(uint32_t autorelease)
{
    Object::init(autorelease);
    // Set without a release, so init must run before a name is retained.
    name = nullptr;
    type = 0;
    subType = 0;
    direction = kDirOutput;
    index = 0;
    portId = 0;
    numChannels = 1;
    auxId = 0;
    flags = 0;
    viewX = kViewAuto;
    viewY = kViewAuto;
}

void PortMeta::deInit()
{
    releaseAndClear(name);
    Object::deInit();
}

void PortMeta::setName(String* s) { assignRetained(name, s); }

const char* PortMeta::getNameCStr() const { return name ? name->getChars() : nullptr; }

String* PortMeta::copyName() { return name ? static_cast<String*>(name->clone()) : nullptr; }

// --- object operations ---

void PortMeta::copyInto(PortMeta* copy, MemoryManager* mm) const
{
    // If the name cannot be cloned, the copy stays nameless but still gets the other fields.
    if (name) {
        if (Object* n = name->cloneWithMemoryManager(mm))
            copy->setName(static_cast<String*>(n));
    }
    copy->type = type;
    copy->subType = subType;
    copy->direction = direction;
    copy->index = index;
    copy->portId = portId;
    copy->numChannels = numChannels;
    copy->auxId = auxId;
    copy->flags = flags;
    copy->viewX = viewX;
    copy->viewY = viewY;
}

PortMeta* PortMeta::clone() { return cloneWithMemoryManager(MM()); }

PortMeta* PortMeta::cloneWithMemoryManager(MemoryManager* mm)
{
    // Makes a plain PortMeta, so a subclass must override this to keep its own type and fields;
    // clone() then follows through the virtual call.
    PortMeta* copy = create(mm);
    if (copy)
        copyInto(copy, mm);
    return copy;
}

void PortMeta::traverse(Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(name, arg);
}

void PortMeta::print() { outPrintf("PortMeta[]"); }

// --- stream form ---

uint32_t PortMeta::totalStreamSize() { return streamSize() + (name ? name->totalStreamSize() : 0); }

void PortMeta::writeReferencedObjects(ObjectOutputStream* out)
{
    Object::writeReferencedObjects(out);
    out->writeObject(name);
}

void PortMeta::writeToStream(ObjectOutputStream* out)
{
    Object::writeToStream(out);
    // Eleven 4-byte values follow the 8-byte header: 8 + 44 = 52. A field added here must also
    // raise kSegmentSize.
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeObjectRef(name);
    out->writeUInt(type);
    out->writeUInt(subType);
    out->writeUInt(direction);
    out->writeUInt(index);
    out->writeUInt(portId);
    out->writeUInt(numChannels);
    out->writeInt(auxId);
    out->writeUInt(flags);
    out->writeFloat(viewX);
    out->writeFloat(viewY);
}

void PortMeta::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    // The Object level runs init: every field starts as in a new PortMeta.
    Object::initFromStream(in, refNum);
    in->nextSegment();
    Object* obj = in->readObjectRef();
    // A null reference takes neither branch and leaves the port nameless. A wrong class is only
    // logged, and reading goes on with the next field.
    if (String* s = dynamic_cast<String*>(obj)) {
        setName(s);
    } else if (obj) {
        logError("PortMeta.initFromStream, name is not a String, tc: %s\n",
                 ostrel_base::typeCodeText(obj->getTypeCode()).text);
    }
    type = in->readUInt();
    subType = in->readUInt();
    direction = in->readUInt();
    index = in->readUInt();
    portId = in->readUInt();
    numChannels = in->readUInt();
    auxId = in->readInt();
    flags = in->readUIntOrDefault(0);
    viewX = in->readFloatOrDefault(kViewAuto);
    viewY = in->readFloatOrDefault(kViewAuto);
}

} // namespace ostrel_model
