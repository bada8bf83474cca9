/*
 * Carries the event type through init, streaming and teardown, as the base level that commands and
 * messages build on.
 */
#include "base/Event.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/Visitor.h"

namespace ostrel_base {

Event* Event::cast(Object* o)
{
    if (!o)
        return nullptr;
    // Event subclasses carry type codes of their own, so the class, not the code, decides.
    if (Event* event = dynamic_cast<Event*>(o))
        return event;
    outPrintf("%s: illegal cast!\n", kClassName);
    return nullptr;
}

void Event::reset() { eventType = 0; }

void Event::initAutoreleased()
{
    Object::initAutoreleased();
    // A virtual call, so a subclass's reset also runs here and must work right after the Object
    // init.
    reset();
}

void Event::deInit()
{
    eventType = 0;
    Object::deInit();
}

void Event::traverse(Visitor* visitor, void* arg) { visitor->apply(this, arg); }

void Event::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Object::initFromStream(in, refNum);
    in->nextSegment();
    // A record without a type gives 0, the same value reset leaves.
    eventType = in->readUIntOrDefault(0);
}

void Event::writeToStream(ObjectOutputStream* out)
{
    Object::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeUInt(eventType);
}

} // namespace ostrel_base
