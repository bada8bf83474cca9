/*
 * Builds, reads and writes messages. Both create and clone go through setup, which makes the
 * message autoreleased before its fields are stored, while a message read from a stream gets its
 * state from initFromStream instead. Reading and writing first hand over to Event and then handle
 * one segment of their own, so the field order in the two methods must stay the same.
 */
#include "base/Message.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/Visitor.h"

namespace ostrel_base {

Message* Message::create(MemoryManager* mm, const EntityId& source, const EntityId& target,
                         uint32_t type, int64_t value)
{
    Message* message = Object::construct<Message>(mm);
    if (message)
        message->setup(source, target, type, value);
    return message;
}

Message* Message::cast(Object* o)
{
    // Null comes back as null silently; only an object of another class prints the line below.
    if (!o)
        return nullptr;
    if (Message* message = dynamic_cast<Message*>(o))
        return message;
    outPrintf("%s: illegal cast!\n", kClassName);
    return nullptr;
}

void Message::setup(const EntityId& newSource, const EntityId& newTarget, uint32_t type, int64_t newValue)
{
    initAutoreleased();
    eventType = type;
    source = newSource;
    target = newTarget;
    value = newValue;
}

void Message::reset() { value = 0; }

void Message::deInit()
{
    source = EntityId{};
    target = EntityId{};
    value = 0;
    Event::deInit();
}

void Message::traverse(Visitor* visitor, void* arg) { visitor->apply(this, arg); }

Message* Message::clone() { return create(MM(), source, target, eventType, value); }

void Message::print() { outPrintf("[Message]"); }

void Message::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Event::initFromStream(in, refNum);
    // Qualified, so a subclass's reset does not run here; it makes 0 the read default for the
    // value.
    Message::reset();
    in->nextSegment();
    source = in->readEntityIdOrDefault(source);
    target = in->readEntityIdOrDefault(target);
    // Written as an unsigned word; the bits come back unchanged.
    value = int64_t(in->readULongOrDefault(uint64_t(value)));
}

void Message::writeToStream(ObjectOutputStream* out)
{
    Event::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeEntityId(source);
    out->writeEntityId(target);
    out->writeULong(uint64_t(value));
}

} // namespace ostrel_base
