/*
 * Holds one list of objects and streams it by reference: the list goes out ahead of the holder,
 * whose own segment carries only the reference. Setting up makes an empty list, and reading a
 * stream or cloning swaps another list in through the same setter. The accessors put up with a
 * missing list: the count is then 0, a lookup yields null and an added item is ignored.
 */
#include "module/sequencer/SeqMeta.h"

#include "base/ArrayList.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/Visitor.h"

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::MemoryManager;
using ostrel_base::Object;

SeqMeta* SeqMeta::create(MemoryManager* mm) { return ostrel_base::create<SeqMeta>(mm); }

void SeqMeta::init(uint32_t autorelease)
{
    Object::init(autorelease);
    ostrel_base::assignRetained(items, ArrayList::create(MM(), kItemCapacity));
}

void SeqMeta::deInit()
{
    ostrel_base::releaseAndClear(items);
    Object::deInit();
}

void SeqMeta::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(items, arg);
}

Object* SeqMeta::clone() { return cloneWithMemoryManager(MM()); }

Object* SeqMeta::cloneWithMemoryManager(MemoryManager* mm)
{
    SeqMeta* copy = create(mm);
    // The new holder already has the empty list made by its init; setItems puts the copied list in
    // its place.
    if (copy && items)
        copy->setItems(ArrayList::cast(items->cloneWithMemoryManager(mm)));
    return copy;
}

void SeqMeta::print() { ostrel_base::outPrintf("SeqMeta[]"); }

void SeqMeta::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    Object::initFromStream(in, refNum);
    log("SeqMeta.initFromStream\n");
    in->nextSegment();
    Object* read = in->readObjectRefOrDefault(nullptr);
    auto* list = dynamic_cast<ArrayList*>(read);
    // Only an object of another type is reported. A null reference passes without a log line and
    // leaves the held list as it is.
    if (read && !list) {
        logError("SeqMeta.initFromStream, items is not a list, dropped\n");
        return;
    }
    if (list)
        setItems(list);
}

void SeqMeta::writeReferencedObjects(ostrel_base::ObjectOutputStream* out)
{
    Object::writeReferencedObjects(out);
    out->writeObject(items);
}

void SeqMeta::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    Object::writeToStream(out);
    // The segment is 12 bytes, 8 of header and 4 of reference; streamSize counts the same
    // constant, so both must change together.
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeObjectRef(items);
}

uint32_t SeqMeta::totalStreamSize() { return streamSize() + ostrel_base::totalStreamSizeOf(items); }

uint32_t SeqMeta::getCount() const { return items ? items->size() : 0; }

void SeqMeta::add(Object* item)
{
    if (items)
        items->add(item);
}

Object* SeqMeta::getAt(uint32_t index) const { return items ? items->get(index) : nullptr; }

void SeqMeta::setItems(ArrayList* list) { ostrel_base::assignRetained(items, list); }

} // namespace ostrel_model
