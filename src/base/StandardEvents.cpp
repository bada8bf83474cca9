/*
 * Implements a command and a message that carry two optional objects, an argument and a value,
 * beside the fields of their base event. setup and the setters retain the objects, clone gives the
 * new event clones of them, and deInit releases them. In a stream the objects go first, then the
 * base level, then this level's segment with two reference numbers, and initFromStream reads the
 * levels in that same order. The command adds the undo of a redo event, the message a subscription
 * key that includes the pressed key.
 */
#include "base/StandardEvents.h"

#include "base/Integer.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/Visitor.h"

namespace ostrel_base {

namespace {

// The carried objects go first, so the event's record can name them by reference number.
void writeCarried(ObjectOutputStream* out, Object* argObject, Object* valueObject)
{
    // A null object has no record of its own; only its reference appears later, in the event's
    // segment.
    if (argObject)
        out->writeObject(argObject);
    if (valueObject)
        out->writeObject(valueObject);
}

uint32_t carriedTotal(Object* argObject, Object* valueObject)
{
    return totalStreamSizeOf(argObject) + totalStreamSizeOf(valueObject);
}

// A reference is written for a null object too, so the segment keeps its fixed 16 bytes.
// initFromStream reads the argument before the value, so this order is part of the stream form.
void writeCarriedRefs(ObjectOutputStream* out, Object* argObject, Object* valueObject)
{
    out->writeObjectRef(argObject);
    out->writeObjectRef(valueObject);
}

} // namespace

// --- StandardCommand ---

StandardCommand* StandardCommand::create(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                         uint32_t type, Object* argObject, Object* valueObject)
{
    StandardCommand* command = Object::construct<StandardCommand>(mm);
    if (command)
        command->setup(type, source, target, argObject, valueObject);
    return command;
}

void StandardCommand::setup(uint32_t type, const EntityId& newSource, const EntityId& newTarget,
                            Object* newArg, Object* newValue)
{
    Command::setup(newSource, newTarget, type, 0);
    setArgObject(newArg);
    setValueObject(newValue);
}

Command* StandardCommand::getUndoCommand()
{
    // Only a redo is handled here. Its undo carries no objects, because the undo number alone
    // names the earlier command: type 1044 with undo number 7 gives type 1043 with undo number 7.
    if (eventType != kProxyRedoCommand)
        return Command::getUndoCommand();
    StandardCommand* undo = create(MM(), source, target, kProxyUndoCommand, nullptr, nullptr);
    if (undo)
        undo->setUndoRefNum(undoRefNum);
    return undo;
}

void StandardCommand::reset()
{
    Command::reset();
    argObject = nullptr;
    valueObject = nullptr;
}

void StandardCommand::deInit()
{
    releaseAndClear(argObject);
    releaseAndClear(valueObject);
    Command::deInit();
}

StandardCommand* StandardCommand::clone()
{
    StandardCommand* copy =
        create(MM(), source, target, eventType, cloneOrNull(argObject), cloneOrNull(valueObject));
    // create takes no undo number, so it is copied afterwards; without it the copy would not refer
    // to the same earlier command.
    if (copy)
        copy->setUndoRefNum(undoRefNum);
    return copy;
}

void StandardCommand::print() { outPrintf("StandardCommand[eventType: %d]\n", int(eventType)); }

void StandardCommand::traverse(Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(argObject, arg);
    visitor->visit(valueObject, arg);
}

uint32_t StandardCommand::totalStreamSize() { return streamSize() + carriedTotal(argObject, valueObject); }

void StandardCommand::writeReferencedObjects(ObjectOutputStream* out)
{
    Command::writeReferencedObjects(out);
    writeCarried(out, argObject, valueObject);
}

void StandardCommand::writeToStream(ObjectOutputStream* out)
{
    Command::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
    writeCarriedRefs(out, argObject, valueObject);
}

void StandardCommand::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Command::initFromStream(in, refNum);
    // Only this level's fields are forgotten: the command's value and undo number are read.
    argObject = nullptr;
    valueObject = nullptr;
    in->nextSegment();
    // Stored directly, without the setters' retain; deInit later releases one reference on each.
    argObject = in->readHeldObjectRef();
    valueObject = in->readHeldObjectRef();
}

// --- StandardMessage ---

StandardMessage* StandardMessage::create(MemoryManager* mm, uint32_t type, const EntityId& source,
                                         const EntityId& target, Object* argObject, Object* valueObject)
{
    StandardMessage* message = Object::construct<StandardMessage>(mm);
    if (message)
        message->setup(type, source, target, argObject, valueObject);
    return message;
}

void StandardMessage::setup(uint32_t type, const EntityId& newSource, const EntityId& newTarget,
                            Object* newArg, Object* newValue)
{
    // The base fields are set, with value word 0, before the objects are stored. The setters
    // release whatever a field held, so both fields must be null or hold an owned reference at
    // this point.
    Message::setup(newSource, newTarget, type, 0);
    setArgObject(newArg);
    setValueObject(newValue);
}

void StandardMessage::reset()
{
    // The fields are nulled without a release, so running this on a message that still holds
    // objects would lose their references.
    Message::reset();
    argObject = nullptr;
    valueObject = nullptr;
}

void StandardMessage::deInit()
{
    releaseAndClear(argObject);
    releaseAndClear(valueObject);
    Message::deInit();
}

StandardMessage* StandardMessage::clone()
{
    return create(MM(), eventType, source, target, cloneOrNull(argObject), cloneOrNull(valueObject));
}

// For a key press whose Integer is 65, the key is made from 9008, 0 and 65. A negative code enters
// as its unsigned 32-bit form, and a missing or non-Integer value counts as 0.
uint64_t StandardMessage::hash()
{
    if (eventType != kComputerKey)
        return Event::hash();
    // Subscribers listen for one key each, so the key code is part of the key. A message
    // without a key code is filed under the bare type rather than read as one.
    int32_t keyCode = 0;
    if (valueObject && valueObject->getTypeCode() == Integer::kTypeCode)
        keyCode = static_cast<Integer*>(valueObject)->getValue();
    else
        logWarning("StandardMessage.hash, event %d carries no Integer key code", int(eventType));
    return makeEventKey(eventType, 0, uint32_t(keyCode));
}

void StandardMessage::print() { outPrintf("StandardMessage[eventType: %d]\n", int(eventType)); }

void StandardMessage::traverse(Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(argObject, arg);
    visitor->visit(valueObject, arg);
}

uint32_t StandardMessage::totalStreamSize() { return streamSize() + carriedTotal(argObject, valueObject); }

void StandardMessage::writeReferencedObjects(ObjectOutputStream* out)
{
    Message::writeReferencedObjects(out);
    writeCarried(out, argObject, valueObject);
}

void StandardMessage::writeToStream(ObjectOutputStream* out)
{
    Message::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
    writeCarriedRefs(out, argObject, valueObject);
}

void StandardMessage::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Message::initFromStream(in, refNum);
    argObject = nullptr;
    valueObject = nullptr;
    in->nextSegment();
    argObject = in->readHeldObjectRef();
    valueObject = in->readHeldObjectRef();
}

} // namespace ostrel_base
