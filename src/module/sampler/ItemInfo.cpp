/*
 * Holds a record's optional name and colour as counted references and carries them through
 * cloning, visiting and streaming. Derived records call these methods for the base part and add
 * their own fields around them. The segment stores name before colour, and reading must keep that
 * order.
 */
#include "module/sampler/ItemInfo.h"

#include "base/Color.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/String.h"
#include "base/Visitor.h"

namespace ostrel_model {

using ostrel_base::Color;
using ostrel_base::String;

ItemInfo* ItemInfo::create(ostrel_base::MemoryManager* mm) { return ostrel_base::create<ItemInfo>(mm); }

void ItemInfo::init(uint32_t autorelease)
{
    Object::init(autorelease);
    // Nulled without a release, so running this on a record that already holds a name or colour
    // would leak them.
    name = nullptr;
    color = nullptr;
}

void ItemInfo::deInit()
{
    ostrel_base::releaseAndClear(name);
    ostrel_base::releaseAndClear(color);
    Object::deInit();
}

void ItemInfo::cloneItemInto(ItemInfo* copy, ostrel_base::MemoryManager* mm)
{
    // A null field is skipped, not cleared, in the copy; a fresh copy has null there already.
    if (name)
        copy->setName(static_cast<String*>(name->cloneWithMemoryManager(mm)));
    if (color)
        copy->setColor(static_cast<Color*>(color->cloneWithMemoryManager(mm)));
}

ostrel_base::Object* ItemInfo::cloneWithMemoryManager(ostrel_base::MemoryManager* mm)
{
    ItemInfo* copy = create(mm);
    if (!copy)
        return nullptr;
    cloneItemInto(copy, mm);
    log("ItemInfo.clone, this: %p clone: %p \n", static_cast<void*>(this), static_cast<void*>(copy));
    return copy;
}

void ItemInfo::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    if (name)
        visitor->visit(name, arg);
    if (color)
        visitor->visit(color, arg);
}

uint32_t ItemInfo::totalStreamSize()
{
    // streamSize() is virtual, so a derived record's segments are counted here too.
    return streamSize() + ostrel_base::totalStreamSizeOf(name) + ostrel_base::totalStreamSizeOf(color);
}

void ItemInfo::writeReferencedObjects(ostrel_base::ObjectOutputStream* out)
{
    Object::writeReferencedObjects(out);
    if (name)
        out->writeObject(name);
    if (color)
        out->writeObject(color);
}

void ItemInfo::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    Object::writeToStream(out);
    // 16 bytes: header 8, two references of 4. The virtual localStreamSize() would give 44 for a
    // BufferInfo.
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeObjectRef(name);
    out->writeObjectRef(color);
}

void ItemInfo::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    Object::initFromStream(in, refNum);
    ostrel_base::releaseAndClear(name);
    ostrel_base::releaseAndClear(color);
    in->nextSegment();
    // Assigned directly because the reference arrives already held; setName would retain it again.
    name = in->readHeldObjectRefOf<String>();
    color = in->readHeldObjectRefOf<Color>();
}

void ItemInfo::setName(String* s) { ostrel_base::assignRetained(name, s); }

void ItemInfo::setNameChars(const char* text) { setName(text ? String::create(MM(), text) : nullptr); }

void ItemInfo::setColor(Color* c) { ostrel_base::assignRetained(color, c); }

} // namespace ostrel_model
