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
}

void ObjectInputStream::deInit()
{
    releaseAndClear(scratchKey);
    releaseAndClear(objects);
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
    if (!obj)
        logError("%s: no value for refnum: %d\n", tag, int(refNum));
    return obj;
}

void ObjectInputStream::forgetObjects()
{
    if (objects)
        objects->releaseAll();
}

} // namespace ostrel_base
