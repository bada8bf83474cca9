/*
 * Adds an engine id, a flag word, an unowned work entity and a retained extraEvents object to what
 * StandardCommand carries. setup leaves the last three blank, so a sender sets them after create
 * or setup, not before. Streaming is layered: StandardCommand's part runs first and this level's
 * follows, with the reader taking the fields in the order the writer put them.
 */
#include "event/OfflineCommand.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/Visitor.h"

namespace ostrel_event {

OfflineCommand* OfflineCommand::create(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                       const EntityId& engineId, uint32_t type, Object* argObject,
                                       Object* valueObject)
{
    OfflineCommand* command = Object::construct<OfflineCommand>(mm);
    if (command)
        command->setup(type, source, target, engineId, argObject, valueObject);
    return command;
}

void OfflineCommand::setup(uint32_t type, const EntityId& newSource, const EntityId& newTarget,
                           const EntityId& newEngineId, Object* argObject, Object* valueObject)
{
    StandardCommand::setup(type, newSource, newTarget, argObject, valueObject);
    engineId = newEngineId;
    data = nullptr;
    flags = 0;
    // Goes through the setter so that an object kept from an earlier use is released, not just
    // forgotten.
    setExtraEvents(nullptr);
}

// The mask may hold several bits, which all go the same way. Starting from flags 18, setFlag(16,
// 0) gives 2, while setFlag(1, 5) gives 19 because `on` counts only as zero or non-zero.
uint32_t OfflineCommand::setFlag(uint32_t mask, uint32_t on)
{
    if (on)
        flags |= mask;
    else
        flags &= ~mask;
    return flags;
}

void OfflineCommand::reset()
{
    data = nullptr;
    flags = 0;
}

void OfflineCommand::deInit()
{
    ostrel_base::releaseAndClear(extraEvents);
    engineId = EntityId{};
    data = nullptr;
    flags = 0;
    StandardCommand::deInit();
}

void OfflineCommand::print() { ostrel_base::outPrintf("OfflineCommand[eventType: %d]\n", int(eventType)); }

void OfflineCommand::traverse(Visitor* visitor, void* arg)
{
    StandardCommand::traverse(visitor, arg);
    visitor->visit(extraEvents, arg);
}

uint32_t OfflineCommand::totalStreamSize()
{
    return StandardCommand::totalStreamSize() + (extraEvents ? extraEvents->totalStreamSize() : 0);
}

void OfflineCommand::writeReferencedObjects(ObjectOutputStream* out)
{
    StandardCommand::writeReferencedObjects(out);
    if (extraEvents)
        out->writeObject(extraEvents);
}

void OfflineCommand::writeToStream(ObjectOutputStream* out)
{
    StandardCommand::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeUInt(flags);
    out->writeEntityId(engineId);
    out->writeObjectRef(extraEvents);
}

void OfflineCommand::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    // The work entity lives in the writer's domain only: a read command never names one.
    OfflineCommand::reset();
    StandardCommand::initFromStream(in, refNum);
    extraEvents = nullptr;
    in->nextSegment();
    flags = in->readUIntOrDefault(0);
    engineId = in->readEntityIdOrDefault(EntityId{});
    extraEvents = in->readObjectRefOrDefault(nullptr);
    // The retain balances the release in deInit; without it the command would give up a reference
    // it never took.
    if (extraEvents)
        extraEvents->retain();
}

} // namespace ostrel_event
