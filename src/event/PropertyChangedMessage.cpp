/*
 * Builds, copies and streams an event that carries a property's value together with the arguments
 * it was asked with. Both are held objects and either may be null. create hands them to setup, and
 * clone passes copies of them back through create. Streaming writes the two objects first and then
 * a segment that refers to them, value before args, the reverse of the parameter order in create.
 */
#include "event/PropertyChangedMessage.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/Visitor.h"

namespace ostrel_event {

PropertyChangedMessage* PropertyChangedMessage::create(MemoryManager* mm, const EntityId& source,
                                                       const EntityId& target, uint32_t propertyId, Object* args,
                                                       Object* value)
{
    PropertyChangedMessage* message = Object::construct<PropertyChangedMessage>(mm);
    if (message)
        message->setup(source, target, propertyId, args, value);
    return message;
}

void PropertyChangedMessage::setup(const EntityId& newSource, const EntityId& newTarget, uint32_t newPropertyId,
                                   Object* args, Object* value)
{
    Message::setup(newSource, newTarget, kPropertyChanged, 0);
    propertyId = newPropertyId;
    index = 0;
    // The pointers are nulled without a release, so setup must not run on a message that already
    // holds objects. The setters then start from null.
    argObject = nullptr;
    valueObject = nullptr;
    setArgObject(args);
    setValueObject(value);
}

PropertyChangedMessage* PropertyChangedMessage::clone()
{
    PropertyChangedMessage* copy =
        create(MM(), source, target, propertyId, cloneOrNull(argObject), cloneOrNull(valueObject));
    if (copy) {
        // create has just set the type to kPropertyChanged and the index to 0, so a message
        // carrying another type or index needs both put back.
        copy->setType(eventType);
        copy->setIndex(index);
    }
    return copy;
}

void PropertyChangedMessage::print()
{
    ostrel_base::outPrintf("PropertyChangedMessage[eventType: %d]\n", int(eventType));
}

void PropertyChangedMessage::deInit()
{
    // Releasing also leaves the pointers null, so the message no longer names objects it has given
    // up.
    releaseAndClear(argObject);
    releaseAndClear(valueObject);
    propertyId = 0;
    index = 0;
    Message::deInit();
}

void PropertyChangedMessage::traverse(Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(valueObject, arg);
    visitor->visit(argObject, arg);
}

uint32_t PropertyChangedMessage::totalStreamSize()
{
    return streamSize() + totalStreamSizeOf(valueObject) + totalStreamSizeOf(argObject);
}

void PropertyChangedMessage::writeReferencedObjects(ObjectOutputStream* out)
{
    Message::writeReferencedObjects(out);
    // Null objects are left out here, and writeToStream still writes a reference for each, which
    // keeps the segment's layout fixed.
    if (valueObject)
        out->writeObject(valueObject);
    if (argObject)
        out->writeObject(argObject);
}

void PropertyChangedMessage::writeToStream(ObjectOutputStream* out)
{
    Message::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeUInt(propertyId);
    out->writeObjectRef(valueObject);
    out->writeObjectRef(argObject);
    // The index goes last and is signed; the reader takes it in the same place and falls back to 0
    // when the segment ends before it.
    out->writeInt(index);
}

void PropertyChangedMessage::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Message::initFromStream(in, refNum);
    index = 0;
    argObject = nullptr;
    valueObject = nullptr;
    in->nextSegment();
    propertyId = in->readUIntOrDefault(0);
    // The value comes first, as written. Both reads yield the same kind of reference, so a swap
    // would go unnoticed and exchange value and args.
    valueObject = in->readHeldObjectRef();
    argObject = in->readHeldObjectRef();
    index = in->readIntOrDefault(0);
}

} // namespace ostrel_event
