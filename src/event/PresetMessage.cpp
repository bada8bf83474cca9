/*
 * Builds, copies and streams the report on a preset, which holds up to two objects, name and
 * detail, beside its numbers. The creators run through setup, which takes no deletedNum or detail,
 * so create1114 and clone fill those in afterwards. Both objects are retained when set and
 * released in deInit. For a stream they are written ahead of the message, whose segment then only
 * refers to them.
 */
#include "event/PresetMessage.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/StreamFactory.h"
#include "base/String.h"
#include "base/Visitor.h"

namespace ostrel_event {

PresetMessage* PresetMessage::create(MemoryManager* mm, uint32_t type, const EntityId& source,
                                     const EntityId& target, uint32_t presetNum, Object* name, int32_t presetId,
                                     uint32_t word2, uint32_t word3)
{
    PresetMessage* message = construct<PresetMessage>(mm);
    if (message)
        message->setup(type, source, target, presetNum, name, presetId, word2, word3);
    return message;
}

PresetMessage* PresetMessage::create1108(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                         uint32_t presetNum, Object* name, int32_t presetId, uint32_t word2,
                                         uint32_t word3)
{
    return create(mm, kPresetChanged, source, target, presetNum, name, presetId, word2, word3);
}

PresetMessage* PresetMessage::create1114(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                         uint32_t deletedNum, uint32_t presetNum)
{
    // setup zeroes deletedNum, so it can be set only after create returns. Deleting preset 4 while
    // 2 becomes current gives deletedNum 4 and presetNum 2.
    PresetMessage* message = create(mm, kPresetDeleted, source, target, presetNum, nullptr, kNoPresetId, 0, 0);
    if (message)
        message->deletedNum = deletedNum;
    return message;
}

void PresetMessage::setup(uint32_t type, const EntityId& newSource, const EntityId& newTarget,
                          uint32_t newPresetNum, Object* newName, int32_t newPresetId, uint32_t newWord2,
                          uint32_t newWord3)
{
    Message::setup(newSource, newTarget, type, 0);
    deletedNum = 0;
    presetNum = newPresetNum;
    word2 = newWord2;
    word3 = newWord3;
    presetId = newPresetId;
    setName(newName);
}

void PresetMessage::deInit()
{
    // The held references are given up before the base class clears its own part.
    releaseAndClear(name);
    releaseAndClear(detail);
    deletedNum = 0;
    presetNum = 0;
    word2 = 0;
    word3 = 0;
    // Back to -1, the field's initial value, since 0 would not read as "no preset".
    presetId = kNoPresetId;
    Message::deInit();
}

PresetMessage* PresetMessage::clone()
{
    // The type is passed on here, so it needs no restoring, but setup zeroes the value word and
    // deletedNum; both are copied below, once the construction is known to have succeeded.
    PresetMessage* copy =
        create(MM(), eventType, source, target, presetNum, cloneOrNull(name), presetId, word2, word3);
    if (copy) {
        copy->deletedNum = deletedNum;
        copy->value = value;
        copy->setDetail(cloneOrNull(detail));
    }
    return copy;
}

void PresetMessage::print() { ostrel_base::outPrintf("PresetMessage[eventType: %d]\n", int(eventType)); }

void PresetMessage::traverse(Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(name, arg);
    visitor->visit(detail, arg);
}

uint32_t PresetMessage::totalStreamSize()
{
    // Has to count the same objects that writeReferencedObjects writes; an object added to one
    // belongs in the other.
    return streamSize() + totalStreamSizeOf(name) + totalStreamSizeOf(detail);
}

void PresetMessage::writeReferencedObjects(ObjectOutputStream* out)
{
    Message::writeReferencedObjects(out);
    // A null name or detail is skipped here, yet its reference is still written in the segment, so
    // the later fields keep their places.
    if (name)
        out->writeObject(name);
    if (detail)
        out->writeObject(detail);
}

void PresetMessage::writeToStream(ObjectOutputStream* out)
{
    Message::writeToStream(out);
    // The segment is 36 bytes: an 8-byte header, four words (16), the name reference, presetId and
    // the detail reference at 4 each.
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeUInt(presetNum);
    out->writeUInt(word2);
    out->writeUInt(word3);
    out->writeUInt(deletedNum);
    out->writeObjectRef(name);
    out->writeInt(presetId);
    out->writeObjectRef(detail);
}

void PresetMessage::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Message::initFromStream(in, refNum);
    ostrel_base::outPrintf("PresetMessage.initFromStream\n");
    in->nextSegment();
    presetNum = in->readUIntOrDefault(0);
    word2 = in->readUIntOrDefault(0);
    word3 = in->readUIntOrDefault(0);
    deletedNum = in->readUIntOrDefault(0);
    // Only text is taken as a name; anything else (or a dangling reference) is left out.
    name = in->readHeldObjectRefOf<ostrel_base::String>();
    presetId = in->readIntOrDefault(kNoPresetId);
    // Unlike the name, no particular class is asked for. The held form of the read matters because
    // deInit later releases this pointer.
    detail = in->readHeldObjectRef();
}

Object* PresetMessage::newFromStreamProc(MemoryManager* mm, ObjectInputStream* in, uint32_t refNum)
{
    ostrel_base::outPrintf("PresetMessage, newFromStreamProc\n");
    return ostrel_base::newFromStream<PresetMessage>(mm, in, refNum);
}

} // namespace ostrel_event
