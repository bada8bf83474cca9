/*
 * Gives property commands their contents, moves them through streams and drops what they hold. The
 * factories all end in setup: the plain ones by way of create, the learn requests by way of
 * createLearn, which wraps the parameter index in an Integer first. Writing takes two steps, the
 * carried objects first and then a segment of fields that refers to them, and initFromStream reads
 * that segment back in the same order. The two object pointers are the shared state: setup and the
 * setters retain through them, and deInit releases through them.
 */
#include "event/PropertyCommand.h"

#include "base/Integer.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/Visitor.h"

namespace ostrel_event {

PropertyCommand* PropertyCommand::create(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                         uint32_t type, uint32_t propertyId, Object* args, Object* value)
{
    PropertyCommand* command = Object::construct<PropertyCommand>(mm);
    // If construct gives null, no setup runs and the caller gets the null back, so callers of the
    // factories built on this one must check for it.
    if (command)
        command->setup(source, target, type, propertyId, args, value);
    return command;
}

// The setters release whatever the two pointers held before, so both must be null or hold a
// counted reference when this runs. The caller keeps its own references to args and value.
void PropertyCommand::setup(const EntityId& newSource, const EntityId& newTarget, uint32_t type,
                            uint32_t newPropertyId, Object* args, Object* value)
{
    Command::setup(newSource, newTarget, type, 0);
    propertyId = newPropertyId;
    setArgObject(args);
    setValueObject(value);
}

PropertyCommand* PropertyCommand::createGet(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                            uint32_t propertyId)
{
    return create(mm, source, target, kGetProperty, propertyId, nullptr, nullptr);
}

PropertyCommand* PropertyCommand::createGetWithArg(MemoryManager* mm, const EntityId& source,
                                                   const EntityId& target, uint32_t propertyId, Object* args)
{
    return create(mm, source, target, kGetProperty, propertyId, args, nullptr);
}

PropertyCommand* PropertyCommand::createSet(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                            uint32_t propertyId, Object* args, Object* value)
{
    return create(mm, source, target, kSetProperty, propertyId, args, value);
}

PropertyCommand* PropertyCommand::createLearnMidiAssign(MemoryManager* mm, const EntityId& source,
                                                        const EntityId& target, uint32_t propertyId)
{
    return create(mm, source, target, kLearnMidiAssign, propertyId, nullptr, nullptr);
}

// The parameter index travels as the args Integer; the command's own index stays 0.
PropertyCommand* PropertyCommand::createLearn(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                              uint32_t type, uint32_t paramId, int32_t index)
{
    // Built directly rather than through create, so that the Integer is only made once there is a
    // command to hold it.
    PropertyCommand* command = Object::construct<PropertyCommand>(mm);
    if (!command)
        return nullptr;
    // Only type 3012 logs; the other five types that come through here stay silent.
    if (type == kUnlearnOsc)
        command->log("PropertyCommand, new osc UNLEARN\n");
    // For createLearnOsc with paramId 12 and index 3 this gives type 3011, property id 12, args
    // Integer(3) and a null value. A receiver must therefore take the parameter index from the
    // args object, since getIndex returns 0.
    command->setup(source, target, type, paramId, ostrel_base::Integer::create(mm, index), nullptr);
    return command;
}

PropertyCommand* PropertyCommand::createLearnMidi(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                                  uint32_t paramId, int32_t index)
{
    return createLearn(mm, source, target, kLearnMidi, paramId, index);
}

PropertyCommand* PropertyCommand::createUnlearnMidi(MemoryManager* mm, const EntityId& source,
                                                    const EntityId& target, uint32_t paramId, int32_t index)
{
    return createLearn(mm, source, target, kUnlearnMidi, paramId, index);
}

PropertyCommand* PropertyCommand::create3007(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                             uint32_t paramId, int32_t index)
{
    return createLearn(mm, source, target, k3007, paramId, index);
}

PropertyCommand* PropertyCommand::create3008(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                             uint32_t paramId, int32_t index)
{
    return createLearn(mm, source, target, k3008, paramId, index);
}

PropertyCommand* PropertyCommand::createLearnOsc(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                                 uint32_t paramId, int32_t index)
{
    return createLearn(mm, source, target, kLearnOsc, paramId, index);
}

PropertyCommand* PropertyCommand::createUnlearnOsc(MemoryManager* mm, const EntityId& source,
                                                   const EntityId& target, uint32_t paramId, int32_t index)
{
    return createLearn(mm, source, target, kUnlearnOsc, paramId, index);
}

// --- Event and Object operations ---

void PropertyCommand::reset()
{
    Command::reset();
    index = 0;
    // On a command that already held objects, this would lose both references and leak them;
    // deInit is the method that gives them up. The property id is left as it was.
    argObject = nullptr;
    valueObject = nullptr;
}

void PropertyCommand::deInit()
{
    // Clearing the pointers along with the release keeps a later setter or deInit from releasing
    // the same object twice.
    releaseAndClear(argObject);
    releaseAndClear(valueObject);
    propertyId = 0;
    index = 0;
    Command::deInit();
}

void PropertyCommand::print() { ostrel_base::outPrintf("PropertCommand[eventType: %d]\n", int(eventType)); }

void PropertyCommand::traverse(Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    // The value comes before the args here, the reverse of the order used in streams.
    visitor->visit(valueObject, arg);
    visitor->visit(argObject, arg);
}

uint32_t PropertyCommand::totalStreamSize()
{
    return streamSize() + totalStreamSizeOf(argObject) + totalStreamSizeOf(valueObject);
}

void PropertyCommand::writeReferencedObjects(ObjectOutputStream* out)
{
    Command::writeReferencedObjects(out);
    // A null object writes nothing here, but writeToStream still writes its reference, so the
    // segment keeps its fixed length.
    if (argObject)
        out->writeObject(argObject);
    if (valueObject)
        out->writeObject(valueObject);
}

void PropertyCommand::writeToStream(ObjectOutputStream* out)
{
    Command::writeToStream(out);
    // The four fields below take 4 bytes each, which with the 8-byte header makes the 24 of
    // kSegmentSize. A field added here must also be added to that constant and, at the same place,
    // to initFromStream.
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeUInt(propertyId);
    out->writeObjectRef(argObject);
    out->writeObjectRef(valueObject);
    out->writeInt(index);
}

void PropertyCommand::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Command::initFromStream(in, refNum);
    index = 0;
    argObject = nullptr;
    valueObject = nullptr;
    // Moves on from the segment the base class has read to the one written by writeToStream above.
    in->nextSegment();
    propertyId = in->readUIntOrDefault(0);
    // Assigned directly, not through the setter: the reference arrives already held for this
    // command, and a second retain would never be matched in deInit.
    argObject = in->readHeldObjectRef();
    valueObject = in->readHeldObjectRef();
    index = in->readIntOrDefault(0);
}

} // namespace ostrel_event
