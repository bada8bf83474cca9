/*
 * Builds, copies and streams a clock message. In setup, writeToStream and initFromStream the
 * Message part comes first and this class's three fields follow; deInit goes the other way round.
 */
#include "event/ClockMessage.h"

#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"

namespace ostrel_event {

ClockMessage* ClockMessage::create(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                   uint32_t type)
{
    ClockMessage* message = Object::construct<ClockMessage>(mm);
    if (message)
        message->setup(source, target, type);
    return message;
}

void ClockMessage::setup(const EntityId& newSource, const EntityId& newTarget, uint32_t type)
{
    Message::setup(newSource, newTarget, type, 0);
    position = 0.0;
    value2 = 0.0;
    intValue = 0;
}

void ClockMessage::deInit()
{
    position = 0.0;
    value2 = 0.0;
    intValue = 0;
    Message::deInit();
}

ClockMessage* ClockMessage::clone()
{
    ClockMessage* copy = create(MM(), source, target, eventType);
    if (!copy)
        return nullptr;
    // create leaves the value word at 0, so it has to be copied along with the three fields.
    copy->setValue(value);
    copy->position = position;
    copy->value2 = value2;
    copy->intValue = intValue;
    return copy;
}

void ClockMessage::writeToStream(ObjectOutputStream* out)
{
    Message::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
    // initFromStream reads in this same order. The segment is 8 + 4 + 4 + 4 = 20 bytes, so a new
    // field changes both methods and kSegmentSize.
    out->writeFloat(float(position));
    out->writeFloat(float(value2));
    out->writeUInt(intValue);
}

void ClockMessage::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Message::initFromStream(in, refNum);
    in->nextSegment();
    position = double(in->readFloatOrDefault(0.0f));
    value2 = double(in->readFloatOrDefault(0.0f));
    intValue = in->readUIntOrDefault(0);
}

} // namespace ostrel_event
