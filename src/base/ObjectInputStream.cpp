#include "base/ObjectInputStream.h"

#include "base/Domain.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/Visitor.h"

namespace ostrel_base {

ObjectInputStream* ObjectInputStream::cast(Object* o)
{
    // Every reader shares this interface whatever its own type code.
    if (ObjectInputStream* in = dynamic_cast<ObjectInputStream*>(o))
        return in;
    return objectCast<ObjectInputStream>(o);
}

void ObjectInputStream::init(uint32_t autorelease)
{
    Object::init(autorelease);
    entityScope = 0;
    streamId = 0;
    buildVersion = kCurrentBuildVersion;
    error = 0;
    scratchKey = Integer::create(MM(), 0, 0);
    objects = HashMap::create(MM(), 0, kObjectBuckets);
    nestings = HashMap::create(MM(), 0, kObjectBuckets);
    openRecords = 0;
    deepestReference = 0;
}

void ObjectInputStream::deInit()
{
    releaseAndClear(scratchKey);
    releaseAndClear(objects);
    releaseAndClear(nestings);
    Object::deInit();
}

void ObjectInputStream::traverse(Visitor* visitor, void* arg) { visitor->apply(this, arg); }

void ObjectInputStream::setError(uint32_t code)
{
    if (code == 0 || error == 0)
        error = code;
}

Domain* ObjectInputStream::recordDomain() const
{
    if (Domain* domain = getDomain())
        return domain;
    return Domain::getCurrentDomain();
}

void ObjectInputStream::remember(uint32_t refNum, Object* obj)
{
    if (!objects)
        return;
    Integer* key = Integer::create(MM(), 0, int32_t(refNum));
    objects->set(key, obj);
    key->release();
}

Object* ObjectInputStream::rememberedObject(uint32_t refNum, const char* tag)
{
    if (refNum == 0)
        return nullptr;
    Object* obj = nullptr;
    if (objects && scratchKey) {
        scratchKey->setValue(int32_t(refNum));
        obj = objects->get(scratchKey);
    }
    if (!obj) {
        logError("%s: no value for refnum: %d\n", tag, int(refNum));
        return nullptr;
    }
    if (openRecords > 0) {
        uint32_t nesting = 1;
        if (nestings)
            if (Integer* stored = static_cast<Integer*>(nestings->get(scratchKey)))
                nesting = uint32_t(stored->getValue());
        if (nesting > deepestReference)
            deepestReference = nesting;
    }
    return obj;
}

void ObjectInputStream::forgetObjects()
{
    if (objects)
        objects->releaseAll();
    if (nestings)
        nestings->releaseAll();
}

uint32_t ObjectInputStream::beginRecord()
{
    const uint32_t outer = deepestReference;
    deepestReference = 0;
    ++openRecords;
    return outer;
}

uint32_t ObjectInputStream::endRecord(uint32_t outer)
{
    const uint32_t nesting = deepestReference + 1;
    deepestReference = outer;
    --openRecords;
    // An embedded record is referred to by the record around it.
    if (openRecords > 0 && nesting > deepestReference)
        deepestReference = nesting;
    return nesting;
}

bool ObjectInputStream::acceptNesting(uint32_t refNum, uint32_t nesting, const char* tag)
{
    if (nesting > kMaxNesting) {
        logError("%s: record (refnum %u) nests deeper than %u levels, the stream is damaged\n", tag, refNum,
                 kMaxNesting);
        setError(kErrorReadPastRecord);
        return false;
    }
    if (nesting > 1 && nestings) {
        Integer* key = Integer::create(MM(), 0, int32_t(refNum));
        Integer* value = Integer::create(MM(), 0, int32_t(nesting));
        nestings->set(key, value);
        key->release();
        value->release();
    }
    return true;
}

} // namespace ostrel_base
