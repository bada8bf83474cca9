/*
 * Fills, copies and streams a port definition that adds two words of its own to PortMeta. In init,
 * cloning, writing and reading the PortMeta part runs first, and the two words follow in one
 * segment of their own.
 */
#include "model/framework/BusPortMeta.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"

namespace ostrel_model {

using namespace ostrel_base;

BusPortMeta* BusPortMeta::create(MemoryManager* mm) { return ostrel_base::create<BusPortMeta>(mm); }

BusPortMeta* BusPortMeta::cast(Object* o)
{
    if (!o)
        return nullptr;
    if (o->getTypeCode() == kTypeCode)
        return static_cast<BusPortMeta*>(o);
    outPrintf("BusPortMeta: illegal cast!\n");
    return nullptr;
}

void BusPortMeta::init(uint32_t autorelease)
{
    PortMeta::init(autorelease);
    busIndex = 0;
    busAuxId = 0;
}

BusPortMeta* BusPortMeta::clone() { return cloneWithMemoryManager(MM()); }

BusPortMeta* BusPortMeta::cloneWithMemoryManager(MemoryManager* mm)
{
    BusPortMeta* copy = create(mm);
    if (!copy)
        return nullptr;
    // copyInto is called for the inherited part; the two own words are copied by hand, so a new
    // field has to be added here as well as in init and both stream methods.
    copyInto(copy, mm);
    copy->busIndex = busIndex;
    copy->busAuxId = busAuxId;
    return copy;
}

void BusPortMeta::print() { outPrintf("BusPortMeta[]"); }

void BusPortMeta::writeToStream(ObjectOutputStream* out)
{
    PortMeta::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
    // Same order as initFromStream reads: index, then aux id, 4 bytes each, which with the 8-byte
    // header makes the 16 of kSegmentSize.
    out->writeUInt(busIndex);
    out->writeInt(busAuxId);
}

void BusPortMeta::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    PortMeta::initFromStream(in, refNum);
    busIndex = 0;
    busAuxId = 0;
    in->nextSegment();
    busIndex = in->readUIntOrDefault(0);
    busAuxId = in->readIntOrDefault(0);
}

} // namespace ostrel_model
