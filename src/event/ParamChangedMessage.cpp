/*
 * Builds, copies and streams an event that carries one parameter value. The value may name an
 * object, so storing, clearing, visiting and sizing it go through OwnedParamValue, while paramId
 * and index are plain words. A clone passes through create and so through setup. In a stream the
 * named object goes out in writeReferencedObjects and the message's own segment in writeToStream,
 * whose field order initFromStream must repeat.
 */
#include "event/ParamChangedMessage.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/Visitor.h"
#include "event/OwnedParamValue.h"

namespace ostrel_event {

ParamChangedMessage* ParamChangedMessage::create(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                                 uint32_t paramId, uint32_t index, const ParamValue& value)
{
    ParamChangedMessage* message = Object::construct<ParamChangedMessage>(mm);
    if (message)
        message->setup(source, target, paramId, index, value);
    return message;
}

void ParamChangedMessage::setup(const EntityId& newSource, const EntityId& newTarget, uint32_t newParamId,
                                uint32_t newIndex, const ParamValue& value)
{
    Message::setup(newSource, newTarget, kParamChanged, 0);
    paramId = newParamId;
    index = newIndex;
    // Overwrites the value without OwnedParamValue::clear, so an object held from earlier use
    // would not be given up here; setup belongs on a newly built message.
    paramValue = ParamValue();
    OwnedParamValue::store(paramValue, value);
}

void ParamChangedMessage::setParamValue(const ParamValue& v) { OwnedParamValue::store(paramValue, v); }

ParamChangedMessage* ParamChangedMessage::clone()
{
    // create stamps type 2003. Without the setType below, a type 2008 message with paramId 3 and
    // index 1 would change its key from 200803001 to 200303001.
    ParamChangedMessage* copy = create(MM(), source, target, paramId, index, OwnedParamValue::copyOf(paramValue));
    // A message published under another type keeps it, so the clone matches the same key.
    if (copy)
        copy->setType(eventType);
    return copy;
}

void ParamChangedMessage::print() { ostrel_base::outPrintf("ParamChangedMessage[eventType: %d]\n", int(eventType)); }

void ParamChangedMessage::deInit()
{
    OwnedParamValue::clear(paramValue);
    paramId = 0;
    index = 0;
    Message::deInit();
}

void ParamChangedMessage::traverse(Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    OwnedParamValue::visitObject(visitor, paramValue, arg);
}

uint32_t ParamChangedMessage::totalStreamSize() { return streamSize() + OwnedParamValue::objectStreamSize(paramValue); }

void ParamChangedMessage::writeReferencedObjects(ObjectOutputStream* out)
{
    Message::writeReferencedObjects(out);
    OwnedParamValue::writeObject(out, paramValue);
}

void ParamChangedMessage::writeToStream(ObjectOutputStream* out)
{
    Message::writeToStream(out);
    // The header and fields add up to 28 bytes (8 + 4 + 4 + 12), so a field added here must also
    // change kSegmentSize and the reader.
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeUInt(paramId);
    out->writeUInt(index);
    out->writeValue(paramValue);
}

void ParamChangedMessage::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Message::initFromStream(in, refNum);
    paramValue = ParamValue();
    in->nextSegment();
    paramId = in->readUIntOrDefault(0);
    index = in->readUIntOrDefault(0);
    OwnedParamValue::adopt(paramValue, in->readValueOrDefault(ParamValue()));
}

} // namespace ostrel_event
