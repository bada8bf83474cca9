/*
 * Builds, copies, prints and streams an event made of a type and three floats. Creation runs
 * initWithType first, which clears the whole event, and fills in the arguments afterwards; cloning
 * goes back through the same path. Reading and writing each let the base class handle its own part
 * before this level's segment.
 */
#include "event/SeqEvent.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"

namespace ostrel_event {

SeqEvent* SeqEvent::create(ostrel_base::MemoryManager* mm, uint32_t type, float a1, float a2, float a3)
{
    SeqEvent* event = ostrel_base::create<SeqEvent>(mm);
    if (!event)
        return nullptr;
    event->initWithType(type);
    event->arg1 = a1;
    event->arg2 = a2;
    event->arg3 = a3;
    return event;
}

void SeqEvent::initWithType(uint32_t type)
{
    reset();
    eventType = type;
}

void SeqEvent::reset()
{
    Event::reset();
    arg1 = arg2 = arg3 = 0.0f;
}

ostrel_base::Object* SeqEvent::clone() { return cloneWithMemoryManager(MM()); }

ostrel_base::Object* SeqEvent::cloneWithMemoryManager(ostrel_base::MemoryManager* mm)
{
    return create(mm, eventType, arg1, arg2, arg3);
}

void SeqEvent::print()
{
    ostrel_base::outPrintf("SeqEvent[type: %u args: %f %f %f]\n", eventType, double(arg1), double(arg2),
                           double(arg3));
}

void SeqEvent::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    Event::initFromStream(in, refNum);
    // Moves on from the base's data to this level's segment; the three reads must keep the order
    // writeToStream uses.
    in->nextSegment();
    arg1 = in->readFloatOrDefault(0.0f);
    arg2 = in->readFloatOrDefault(0.0f);
    arg3 = in->readFloatOrDefault(0.0f);
}

void SeqEvent::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    Event::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeFloat(arg1);
    out->writeFloat(arg2);
    out->writeFloat(arg3);
}

} // namespace ostrel_event
