#include "base/ObjectOutputStream.h"

#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/Long.h"
#include "base/String.h"
#include "base/Visitor.h"

namespace ostrel_base {

uint32_t ObjectOutputStream::stringCapacity(String* s)
{
    if (!s)
        return String::capacityFor(0);
    const uint32_t needed = String::capacityFor(s->length());
    const uint32_t cap = s->capacity();
    return cap >= s->length() + 1 ? cap : needed;
}

uint32_t ObjectOutputStream::stringSize(String* s) { return 4 + stringCapacity(s); }

ObjectOutputStream* ObjectOutputStream::cast(Object* o)
{
    // Every writer shares this interface whatever its own type code.
    if (ObjectOutputStream* out = dynamic_cast<ObjectOutputStream*>(o))
        return out;
    return objectCast<ObjectOutputStream>(o);
}

void ObjectOutputStream::init(uint32_t autorelease)
{
    Object::init(autorelease);
    version = 0;
    error = 0;
    nextRefNum = 1;
    scratchKey = Long::create(MM(), 0, 0);
    refNums = HashMap::create(MM(), 0, kRefNumBuckets);
}

void ObjectOutputStream::deInit()
{
    releaseAndClear(scratchKey);
    releaseAndClear(refNums);
    Object::deInit();
}

void ObjectOutputStream::traverse(Visitor* visitor, void* arg) { visitor->apply(this, arg); }

void ObjectOutputStream::setError(uint32_t code)
{
    if (code == 0 || error == 0)
        error = code;
}

// --- reference numbers ---

uint32_t ObjectOutputStream::getRefNum(Object* obj)
{
    if (!obj || !refNums || !scratchKey)
        return 0;
    scratchKey->setValue(int64_t(reinterpret_cast<intptr_t>(obj)));
    Integer* num = static_cast<Integer*>(refNums->get(scratchKey));
    return num ? uint32_t(num->getValue()) : 0;
}

uint32_t ObjectOutputStream::assignRefNum(Object* obj)
{
    const uint32_t refNum = nextRefNum++;
    if (!refNums)
        return refNum;
    // Made owned and handed to the table, so a long stream does not fill the autorelease pool.
    Long* key = Long::create(MM(), 0, int64_t(reinterpret_cast<intptr_t>(obj)));
    Integer* num = Integer::create(MM(), 0, int32_t(refNum));
    refNums->set(key, num);
    key->release();
    num->release();
    growRefNums();
    return refNum;
}

// A fixed bucket count made each look-up walk longer chains as the stream grew: writing cost
// per object rose with the size of the project. The table grows with what it holds.
void ObjectOutputStream::growRefNums()
{
    if (refNums->size() <= 2 * refNums->getBucketCount())
        return;
    HashMap* grown = HashMap::create(MM(), 0, 4 * refNums->getBucketCount() + 1);
    if (!grown)
        return;
    for (HashMapEntry& e : *refNums)
        grown->set(e.key, e.value);
    refNums->release();
    refNums = grown;
}

void ObjectOutputStream::forgetRefNums()
{
    nextRefNum = 1;
    if (refNums)
        refNums->releaseAll();
}

} // namespace ostrel_base
