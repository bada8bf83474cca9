#include "base/ObjectInputStream.h"

#include "base/Domain.h"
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

} // namespace ostrel_base
