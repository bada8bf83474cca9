/*
 * Gives objects integer tags by using their position in one list as the tag, and carries that list
 * through cloning and streaming. Nothing else is stored, so every method works on the list alone.
 * Positions are emptied but not closed up, which keeps the remaining tags valid, and numTags
 * counts the empty ones too.
 */
#include "model/framework/TaggedMap.h"

#include "base/ArrayList.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/Visitor.h"

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::MemoryManager;
using ostrel_base::Object;

TaggedMap* TaggedMap::create(MemoryManager* mm) { return ostrel_base::create<TaggedMap>(mm); }

void TaggedMap::init(uint32_t autorelease)
{
    Object::init(autorelease);
    items = ArrayList::create(MM(), 0, kCapacity);
}

void TaggedMap::deInit()
{
    releaseAndClear(items);
    Object::deInit();
}

int32_t TaggedMap::addItem(Object* item)
{
    // The list can be missing here if an earlier creation got no memory, so an addition tries once
    // more before giving up.
    if (!items)
        items = ArrayList::create(MM(), 0, kCapacity);
    if (!items)
        return -1;
    // With tags 0, 1 and 2 in use, removing 1 makes the next addition answer 1 again, and the one
    // after that 3.
    const uint32_t tag = items->firstOpenIndex();
    items->set(tag, item);
    return int32_t(tag);
}

void TaggedMap::removeTag(int32_t tag)
{
    // The sign is tested before the cast, since -1 would become 4294967295. Storing null instead
    // of taking the entry out leaves later objects at their tags.
    if (items && tag >= 0 && uint32_t(tag) < items->size())
        items->set(uint32_t(tag), nullptr);
}

Object* TaggedMap::getItem(int32_t tag) const
{
    return items && tag >= 0 ? items->get(uint32_t(tag)) : nullptr;
}

uint32_t TaggedMap::numTags() const { return items ? items->size() : 0; }

TaggedMap* TaggedMap::cloneInto(MemoryManager* mm) { return static_cast<TaggedMap*>(cloneWithMemoryManager(mm)); }

void TaggedMap::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(items, arg);
}

Object* TaggedMap::clone() { return cloneWithMemoryManager(MM()); }

Object* TaggedMap::cloneWithMemoryManager(MemoryManager* mm)
{
    TaggedMap* copy = create(mm);
    if (!copy)
        return nullptr;
    if (items)
        ostrel_base::assignRetained(copy->items, static_cast<ArrayList*>(items->cloneWithMemoryManager(mm)));
    return copy;
}

void TaggedMap::print() { ostrel_base::outPrintf("TaggedMap[%u tags]\n", numTags()); }

void TaggedMap::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    // Reads in the order writeToStream writes: the base part, the segment header, then the list
    // reference.
    Object::initFromStream(in, refNum);
    in->nextSegment();
    Object* read = in->readObjectRefOrDefault(nullptr);
    // A null reference gives an empty map without a log line; only an object of another class is
    // reported.
    auto* list = dynamic_cast<ArrayList*>(read);
    if (read && !list)
        logError("TaggedMap.initFromStream, the list is of the wrong class, read as empty\n");
    ostrel_base::assignRetained(items, list ? list : ArrayList::create(MM(), kCapacity));
}

void TaggedMap::writeReferencedObjects(ostrel_base::ObjectOutputStream* out)
{
    Object::writeReferencedObjects(out);
    if (items)
        out->writeObject(items);
}

void TaggedMap::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    Object::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeObjectRef(items);
}

uint32_t TaggedMap::totalStreamSize() { return streamSize() + ostrel_base::totalStreamSizeOf(items); }

} // namespace ostrel_model
