/*
 * Builds parameter requests, carries them through streams and derives the command that reverses
 * them. The factories all end in createWithType, which constructs the command and fills it through
 * setup; prevValue is stored later through setPrevValue, and getUndoCommand reads it together with
 * eventType to choose the reverse request. Both values may name objects, so storing, clearing,
 * walking, copying and writing them goes through OwnedParamValue. In a stream the named objects go
 * first, then the base part, then this level's segment, which initFromStream reads back in the
 * same field order.
 */
#include "event/ParamChangeCommand.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "event/OwnedParamValue.h"

#include <cstdio>

namespace ostrel_event {

// --- factories: every one is the general form with the fields its request does not use left
// at index 0 and integer 0 ---

ParamChangeCommand* ParamChangeCommand::createWithType(MemoryManager* mm, const EntityId& source,
                                                       const EntityId& target, uint32_t type, uint32_t paramId,
                                                       uint32_t index, const ParamValue& value, uint64_t senderRef)
{
    ParamChangeCommand* command = Object::construct<ParamChangeCommand>(mm);
    // A failed construction skips the setup and is returned as null, so callers that go on to use
    // the command, as getUndoCommand and clone do, check it first.
    if (command)
        command->setup(source, target, type, paramId, index, value, senderRef);
    return command;
}

ParamChangeCommand* ParamChangeCommand::create(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                               uint32_t paramId, uint32_t index, const ParamValue& value,
                                               uint64_t senderRef)
{
    return createWithType(mm, source, target, kSetParam, paramId, index, value, senderRef);
}

ParamChangeCommand* ParamChangeCommand::createGetParam(MemoryManager* mm, const EntityId& source,
                                                       const EntityId& target, uint32_t paramId, uint32_t index,
                                                       uint64_t senderRef)
{
    // The default value is integer 0 and names no object, so a read request holds no extra
    // reference.
    return createWithType(mm, source, target, kGetParam, paramId, index, ParamValue(), senderRef);
}

ParamChangeCommand* ParamChangeCommand::createGetPortRefs(MemoryManager* mm, const EntityId& source,
                                                          const EntityId& target, uint32_t paramId,
                                                          uint64_t senderRef)
{
    return createWithType(mm, source, target, kGetPortRefs, paramId, 0, ParamValue(), senderRef);
}

ParamChangeCommand* ParamChangeCommand::createAddPortRef(MemoryManager* mm, const EntityId& source,
                                                         const EntityId& target, uint32_t paramId,
                                                         const ParamValue& portRef, uint64_t senderRef)
{
    // The port reference travels in the value slot, and the index is fixed at 0; a caller that
    // needs another index has to use createWithType.
    return createWithType(mm, source, target, kAddPortRef, paramId, 0, portRef, senderRef);
}

ParamChangeCommand* ParamChangeCommand::createRemovePortRef(MemoryManager* mm, const EntityId& source,
                                                            const EntityId& target, uint32_t paramId,
                                                            const ParamValue& portRef, uint64_t senderRef)
{
    return createWithType(mm, source, target, kRemovePortRef, paramId, 0, portRef, senderRef);
}

ParamChangeCommand* ParamChangeCommand::createClearPortRef(MemoryManager* mm, const EntityId& source,
                                                           const EntityId& target, uint32_t paramId,
                                                           const ParamValue& portRef, uint64_t senderRef)
{
    return createWithType(mm, source, target, kClearPortRef, paramId, 0, portRef, senderRef);
}

ParamChangeCommand* ParamChangeCommand::createCopyToAllPresets(MemoryManager* mm, const EntityId& source,
                                                               const EntityId& target, uint32_t paramId,
                                                               uint32_t index, uint64_t senderRef)
{
    return createWithType(mm, source, target, kCopyToAllPresets, paramId, index, ParamValue(), senderRef);
}

ParamChangeCommand* ParamChangeCommand::createSetDefault(MemoryManager* mm, const EntityId& source,
                                                         const EntityId& target, uint32_t paramId, uint32_t index,
                                                         uint64_t senderRef)
{
    return createWithType(mm, source, target, kSetDefault, paramId, index, ParamValue(), senderRef);
}

void ParamChangeCommand::setup(const EntityId& newSource, const EntityId& newTarget, uint32_t type,
                               uint32_t newParamId, uint32_t newIndex, const ParamValue& value, uint64_t senderRef)
{
    Command::setup(newSource, newTarget, type, senderRef);
    paramId = newParamId;
    index = newIndex;
    // Both slots are overwritten without a release, so setup must run on a command that holds no
    // object yet; on one in use, the old references would never be given back.
    paramValue = ParamValue();
    prevValue = ParamValue();
    OwnedParamValue::store(paramValue, value);
    // Reset here, so a caller that wants a particular preset has to call setPresetNum after setup,
    // not before.
    presetNum = kCurrentPreset;
}

void ParamChangeCommand::setParamValue(const ParamValue& v) { OwnedParamValue::store(paramValue, v); }

// Takes its own reference to a named object, so the old value stays usable for undo after the
// caller lets go of it. For add and clear requests the kind of this value also decides which undo
// is built.
void ParamChangeCommand::setPrevValue(const ParamValue& value) { OwnedParamValue::store(prevValue, value); }

// --- undo ---

ostrel_base::String* ParamChangeCommand::getUndoLabel()
{
    if (eventType != kSetParam)
        return Command::getUndoLabel();
    char text[160];
    // The fixed text is 51 characters and each of the five numbers takes at most 11, so the
    // longest label is 106 characters plus the terminator and fits in 160. The low words are
    // printed as signed numbers: one with all bits set shows as -1.
    snprintf(text, sizeof text, "Undo event: %d param: %d index: %d intValue: %d prevValue: %d", int(eventType),
             int(paramId), int(index), int32_t(paramValue.lowWord()), int32_t(prevValue.lowWord()));
    return ostrel_base::String::create(MM(), text);
}

Command* ParamChangeCommand::getUndoCommand()
{
    switch (eventType) {
    // For example, a change from 10 to 20 made with presetNum 3 gives a command that sets 10 with
    // presetNum 3. The undo has sender reference 0 and its own prevValue starts at integer 0.
    case kSetParam: {
        // Back to the value before the change, in the preset that was current when it was made.
        ParamChangeCommand* undo =
            createWithType(MM(), source, target, kSetParam, paramId, index, OwnedParamValue::copyOf(prevValue), 0);
        if (undo)
            undo->setPresetNum(presetNum);
        return undo;
    }
    // The port reference cases use createWithType and not the special factories, because those
    // would replace the index with 0.
    case kAddPortRef:
        log("ParamChangeCommand.getUndoCommand, for kAddPortRef...\n");
        // A reference that replaced another (a single connection) gives the other back.
        if (prevValue.isPortRef())
            return createWithType(MM(), source, target, kAddPortRef, paramId, index,
                                  OwnedParamValue::copyOf(prevValue), 0);
        // Nothing was replaced, so the reference that was added, still in paramValue, is the one
        // to remove.
        return createWithType(MM(), source, target, kRemovePortRef, paramId, index,
                              OwnedParamValue::copyOf(paramValue), 0);
    // paramValue names the reference that was removed, so no prevValue is needed to add it again.
    case kRemovePortRef:
        log("ParamChangeCommand.getUndoCommand, for kRemovePortRef...\n");
        return createWithType(MM(), source, target, kAddPortRef, paramId, index,
                              OwnedParamValue::copyOf(paramValue), 0);
    case kClearPortRef:
        // A single connection's reference the clear took away is connected again; with none
        // (nothing was connected) the undo clears again, which changes nothing.
        if (prevValue.isPortRef() && prevValue.getModuleId() != 0)
            return createWithType(MM(), source, target, kAddPortRef, paramId, index,
                                  OwnedParamValue::copyOf(prevValue), 0);
        return createWithType(MM(), source, target, kClearPortRef, paramId, index,
                              OwnedParamValue::copyOf(paramValue), 0);
    // Other requests, such as reads and copies to every preset, are left to the base class.
    default:
        return Command::getUndoCommand();
    }
}

// --- Object operations ---

ParamChangeCommand* ParamChangeCommand::clone()
{
    // A named object is cloned too, so the two commands do not share it. The sender reference is
    // passed as 0.
    ParamChangeCommand* copy =
        createWithType(MM(), source, target, eventType, paramId, index, OwnedParamValue::copyOf(paramValue), 0);
    // Copied separately because setup has just put the new command on the current preset.
    if (copy)
        copy->setPresetNum(presetNum);
    return copy;
}

void ParamChangeCommand::print() { ostrel_base::outPrintf("ParamChangeCommand[eventType: %d]\n", int(eventType)); }

// Gives back the references that store or adopt left with this command, then lets the base class
// finish. Clearing leaves integer 0 in both slots, so a second call finds no object to release.
void ParamChangeCommand::deInit()
{
    OwnedParamValue::clear(paramValue);
    OwnedParamValue::clear(prevValue);
    paramId = 0;
    index = 0;
    presetNum = kCurrentPreset;
    Command::deInit();
}

// Visits the command first, then the objects its two values name. A further field that can hold an
// object would need handling here and in deInit, totalStreamSize and writeReferencedObjects.
void ParamChangeCommand::traverse(Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    OwnedParamValue::visitObject(visitor, paramValue, arg);
    OwnedParamValue::visitObject(visitor, prevValue, arg);
}

uint32_t ParamChangeCommand::totalStreamSize()
{
    // Must count the same objects that writeReferencedObjects writes, or the announced size and
    // the written bytes differ.
    return streamSize() + OwnedParamValue::objectStreamSize(paramValue) + OwnedParamValue::objectStreamSize(prevValue);
}

void ParamChangeCommand::writeReferencedObjects(ObjectOutputStream* out)
{
    Command::writeReferencedObjects(out);
    OwnedParamValue::writeObject(out, paramValue);
    OwnedParamValue::writeObject(out, prevValue);
}

void ParamChangeCommand::writeToStream(ObjectOutputStream* out)
{
    Command::writeToStream(out);
    // The fields below have to add up to kSegmentSize: 8 for the header, 4 and 4 for the ids, 12
    // for each value and 4 for the preset, 44 in all. A new field changes that constant and
    // initFromStream as well.
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeUInt(paramId);
    out->writeUInt(index);
    out->writeValue(paramValue);
    out->writeValue(prevValue);
    out->writeInt(presetNum);
}

void ParamChangeCommand::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Command::initFromStream(in, refNum);
    // Emptied without a release, so adopt finds no old object below; the command being read must
    // not hold one yet.
    paramValue = ParamValue();
    prevValue = ParamValue();
    // Moves on from the base part to this level's segment, so it has to come after the base class
    // has read its own.
    in->nextSegment();
    paramId = in->readUIntOrDefault(0);
    index = in->readUIntOrDefault(0);
    // The reader hands over a reference to an object value's object.
    OwnedParamValue::adopt(paramValue, in->readValueOrDefault(ParamValue()));
    OwnedParamValue::adopt(prevValue, in->readValueOrDefault(ParamValue()));
    // Records of writers that stopped before the preset number mean the current preset.
    presetNum = in->readIntOrDefault(kCurrentPreset);
}

} // namespace ostrel_event
