/*
 * Carries three plain words, flags and two parameter values, either of which may name an object.
 * Everything that touches such an object goes through OwnedParamValue, so copying, visiting,
 * sizing, writing and releasing treat both values alike, paramValue first. Objects are written
 * before the segment whose values refer to them.
 */
#include "event/RemoteParamCommand.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/Visitor.h"
#include "event/OwnedParamValue.h"

namespace ostrel_event {

RemoteParamCommand* RemoteParamCommand::create(MemoryManager* mm, uint32_t type, const EntityId& source,
                                               const EntityId& target, uint32_t w1, uint32_t w2, uint32_t w3,
                                               const ParamValue& value, uint32_t newFlags)
{
    RemoteParamCommand* command = Object::construct<RemoteParamCommand>(mm);
    if (command)
        command->setup(type, source, target, w1, w2, w3, value, newFlags);
    return command;
}

void RemoteParamCommand::setup(uint32_t type, const EntityId& newSource, const EntityId& newTarget, uint32_t w1,
                               uint32_t w2, uint32_t w3, const ParamValue& value, uint32_t newFlags)
{
    Command::setup(newSource, newTarget, type, 0);
    setWords(w1, w2, w3);
    // Plain assignment blanks both values without releasing an object they might name, so this
    // must run only on a command that holds none yet.
    paramValue = ParamValue();
    prevValue = ParamValue();
    OwnedParamValue::store(paramValue, value);
    flags = newFlags;
}

void RemoteParamCommand::setWords(uint32_t w1, uint32_t w2, uint32_t w3)
{
    word1 = w1;
    word2 = w2;
    word3 = w3;
}

void RemoteParamCommand::setParamValue(const ParamValue& v) { OwnedParamValue::store(paramValue, v); }

void RemoteParamCommand::setPrevValue(const ParamValue& value) { OwnedParamValue::store(prevValue, value); }

RemoteParamCommand* RemoteParamCommand::clone()
{
    // copyOf gives the new command its own value instead of sharing the original's, and MM()
    // places it with the original's memory manager. create has no argument for the previous value,
    // so that one follows separately, and only if there is a copy to set it on.
    RemoteParamCommand* copy =
        create(MM(), eventType, source, target, word1, word2, word3, OwnedParamValue::copyOf(paramValue), flags);
    if (copy)
        copy->setPrevValue(OwnedParamValue::copyOf(prevValue));
    return copy;
}

void RemoteParamCommand::print() { ostrel_base::outPrintf("RemoteParamCommand[eventType: %d]\n", int(eventType)); }

void RemoteParamCommand::deInit()
{
    // Both values are cleared while they still name their objects; blanking them by assignment
    // would leak those references.
    OwnedParamValue::clear(paramValue);
    OwnedParamValue::clear(prevValue);
    setWords(0, 0, 0);
    flags = 0;
    Command::deInit();
}

void RemoteParamCommand::traverse(Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    OwnedParamValue::visitObject(visitor, paramValue, arg);
    OwnedParamValue::visitObject(visitor, prevValue, arg);
}

uint32_t RemoteParamCommand::totalStreamSize()
{
    // The values themselves are already counted in streamSize, at 12 bytes each; only the objects
    // they name are added here.
    return streamSize() + OwnedParamValue::objectStreamSize(paramValue) + OwnedParamValue::objectStreamSize(prevValue);
}

void RemoteParamCommand::writeReferencedObjects(ObjectOutputStream* out)
{
    Command::writeReferencedObjects(out);
    OwnedParamValue::writeObject(out, paramValue);
    OwnedParamValue::writeObject(out, prevValue);
}

void RemoteParamCommand::writeToStream(ObjectOutputStream* out)
{
    Command::writeToStream(out);
    // Header 8, three words 12, two values 24 and flags 4 make the 48 of kSegmentSize.
    // initFromStream depends on this exact order.
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeUInt(word1);
    out->writeUInt(word2);
    out->writeUInt(word3);
    out->writeValue(paramValue);
    out->writeValue(prevValue);
    out->writeUInt(flags);
}

void RemoteParamCommand::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Command::initFromStream(in, refNum);
    // Blanked first so that adopt below finds no leftover object in either value.
    paramValue = ParamValue();
    prevValue = ParamValue();
    in->nextSegment();
    word1 = in->readUIntOrDefault(0);
    word2 = in->readUIntOrDefault(0);
    word3 = in->readUIntOrDefault(0);
    // Values from the reader go through adopt, whereas setup and the setters use store for values
    // handed in by a caller. A segment that ends after the three words leaves both values at their
    // default and flags at 0.
    OwnedParamValue::adopt(paramValue, in->readValueOrDefault(ParamValue()));
    OwnedParamValue::adopt(prevValue, in->readValueOrDefault(ParamValue()));
    flags = in->readUIntOrDefault(0);
}

} // namespace ostrel_event
