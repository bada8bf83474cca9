/*
 * Implements the base command: it carries source, target, a value word and an undo number, and
 * streams them as one segment after the Event level. The undo operations here are placeholders
 * that log an error or return an empty label, for undoable subclasses to override.
 */
#include "base/Command.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/String.h"
#include "base/Visitor.h"

namespace ostrel_base {

Command* Command::create(MemoryManager* mm, const EntityId& source, const EntityId& target,
                         uint32_t type, uint64_t value)
{
    Command* command = Object::construct<Command>(mm);
    if (command)
        command->setup(source, target, type, value);
    return command;
}

Command* Command::cast(Object* o)
{
    if (!o)
        return nullptr;
    // The dynamic check accepts subclasses too, which comparing type codes would not. Null returns
    // earlier, without the message.
    if (Command* command = dynamic_cast<Command*>(o))
        return command;
    outPrintf("%s: illegal cast!\n", kClassName);
    return nullptr;
}

void Command::setup(const EntityId& newSource, const EntityId& newTarget, uint32_t type, uint64_t newValue)
{
    // Runs before the fields are stored, so initialisation cannot overwrite the arguments.
    initAutoreleased();
    eventType = type;
    source = newSource;
    target = newTarget;
    value = newValue;
    undoRefNum = 0;
}

String* Command::getUndoLabel() { return String::create(MM(), ""); }

Command* Command::getUndoCommand()
{
    logAt(kLogError, "Command.getUndoCommand, SUBCLASS SHOULD IMPLEMENT!");
    return nullptr;
}

void Command::setPrevValue(const ParamValue&)
{
    logAt(kLogError, "Command.setPrevValue, SUBCLASS SHOULD IMPLEMENT!");
}

void Command::setPrevValue(Object*)
{
    logAt(kLogError, "Command.setPrevValue (object), SUBCLASS SHOULD IMPLEMENT!");
}

void Command::reset()
{
    value = 0;
    undoRefNum = 0;
}

void Command::deInit()
{
    source = EntityId{};
    target = EntityId{};
    value = 0;
    undoRefNum = 0;
    // The base level ends last, after this level's fields are cleared.
    Event::deInit();
}

void Command::traverse(Visitor* visitor, void* arg) { visitor->apply(this, arg); }

void Command::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Event::initFromStream(in, refNum);
    // Qualified so that a subclass's reset does not run in the middle of reading.
    Command::reset();
    in->nextSegment();
    // A segment an older writer cut short leaves the later fields at their reset values.
    source = in->readEntityIdOrDefault(source);
    target = in->readEntityIdOrDefault(target);
    value = in->readULongOrDefault(value);
    // Stored as an unsigned word and cast back: -1 travels as 0xFFFFFFFFFFFFFFFF and returns as
    // -1.
    undoRefNum = int64_t(in->readULongOrDefault(uint64_t(undoRefNum)));
}

void Command::writeToStream(ObjectOutputStream* out)
{
    Event::writeToStream(out);
    // The four fields below take 32 bytes, which with the 8-byte header make the 40 of
    // kSegmentSize. Their order must match initFromStream.
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeEntityId(source);
    out->writeEntityId(target);
    out->writeULong(value);
    out->writeULong(uint64_t(undoRefNum));
}

} // namespace ostrel_base
