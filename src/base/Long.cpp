/*
 * Boxes a 64-bit integer as an object that can be compared, cloned and streamed. Its stream form
 * is the base class's data followed by one segment with the value, and reading follows the same
 * order as writing.
 */
#include "base/Long.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/Visitor.h"

namespace ostrel_base {

Long* Long::create(MemoryManager* mm, int64_t value) { return create(mm, 1, value); }

Long* Long::create(MemoryManager* mm, uint32_t autorelease, int64_t value)
{
    Long* obj = Object::construct<Long>(mm);
    if (!obj)
        return nullptr;
    obj->init(autorelease);
    obj->value = value;
    return obj;
}

// --- stream form ---

void Long::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Object::initFromStream(in, refNum);
    in->nextSegment();
    value = in->readLongOrDefault(0);
}

void Long::writeToStream(ObjectOutputStream* out)
{
    Object::writeToStream(out);
    out->writeSegmentHeader(this, Long::localStreamSize());
    out->writeLong(value);
}

// Must match what writeToStream puts out: the segment header and the value's 8 bytes.
uint32_t Long::localStreamSize() { return ObjectOutputStream::kSegmentHeaderSize + 8; }

uint32_t Long::streamSize() { return Object::streamSize() + Long::localStreamSize(); }

void Long::traverse(Visitor* visitor, void* arg) { visitor->apply(this, arg); }

Object* Long::clone() { return create(MM(), value); }

bool Long::equals(Object* other)
{
    return other && other->getTypeCode() == kTypeCode && static_cast<Long*>(other)->value == value;
}

int32_t Long::compareTo(Object* other)
{
    // A null or another type also gives 0, so 0 alone does not prove equality; equals returns
    // false there.
    if (!other || other->getTypeCode() != kTypeCode) {
        logWarning("Long.compareTo, other object is not a Long\n");
        return 0;
    }
    const int64_t theirs = static_cast<Long*>(other)->value;
    // Compared rather than subtracted, as the difference of two int64_t values can overflow.
    return value > theirs ? 1 : (value < theirs ? -1 : 0);
}

void Long::print() { outPrintf("Long[%ld]", long(value)); }

} // namespace ostrel_base
