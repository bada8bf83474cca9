#include "base/Integer.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/Visitor.h"

namespace ostrel_base {

Integer* Integer::create(MemoryManager* mm, int32_t value) { return create(mm, 1, value); }

Integer* Integer::create(MemoryManager* mm, uint32_t autorelease, int32_t value)
{
    Integer* obj = Object::construct<Integer>(mm);
    if (obj)
        obj->init(autorelease, value);
    return obj;
}

void Integer::init(uint32_t autorelease, int32_t v)
{
    Object::init(autorelease);
    value = v;
}

// --- stream form ---

void Integer::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Object::initFromStream(in, refNum);
    in->nextSegment();
    value = in->readIntOrDefault(0);
}

void Integer::writeToStream(ObjectOutputStream* out)
{
    Object::writeToStream(out);
    out->writeSegmentHeader(this, Integer::localStreamSize());
    out->writeInt(value);
}

uint32_t Integer::localStreamSize() { return ObjectOutputStream::kSegmentHeaderSize + 4; }

uint32_t Integer::streamSize() { return Object::streamSize() + Integer::localStreamSize(); }

void Integer::traverse(Visitor* visitor, void* arg) { visitor->apply(this, arg); }

Object* Integer::clone() { return create(MM(), value); }

Object* Integer::cloneWithMemoryManager(MemoryManager* mm) { return create(mm, value); }

bool Integer::equals(Object* other)
{
    return other && other->getTypeCode() == kTypeCode &&
           static_cast<Integer*>(other)->value == value;
}

int32_t Integer::compareTo(Object* other)
{
    // Both sides must be Integers; anything else would be read as if it were one.
    if (!other || other->getTypeCode() != kTypeCode) {
        logWarning("Integer.compareTo, other object is not an Integer\n");
        return 0;
    }
    const int32_t theirs = static_cast<Integer*>(other)->value;
    return value > theirs ? 1 : (value < theirs ? -1 : 0);
}

void Integer::print() { outPrintf("Integer[%d]", value); }

} // namespace ostrel_base
