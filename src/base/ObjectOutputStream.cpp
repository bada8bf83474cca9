#include "base/ObjectOutputStream.h"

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
}

void ObjectOutputStream::traverse(Visitor* visitor, void* arg) { visitor->apply(this, arg); }

void ObjectOutputStream::setError(uint32_t code)
{
    if (code == 0 || error == 0)
        error = code;
}

} // namespace ostrel_base
