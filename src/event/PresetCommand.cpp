/*
 * Builds and streams the preset requests, which differ only in event type and in which of two
 * numbers they fill. Each named factory calls create, which constructs the command and hands the
 * fields to setup. Both numbers are plain words, so there is no held object to release, visit or
 * write ahead of the command. Its stream segment follows the base class's, and the reader takes
 * the two numbers in the order they were written.
 */
#include "event/PresetCommand.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/StreamFactory.h"
#include "base/Visitor.h"

namespace ostrel_event {

PresetCommand* PresetCommand::create(MemoryManager* mm, uint32_t type, const EntityId& source,
                                     const EntityId& target, uint32_t presetNum, uint32_t selectNum)
{
    PresetCommand* command = construct<PresetCommand>(mm);
    if (command)
        command->setup(type, source, target, presetNum, selectNum);
    return command;
}

PresetCommand* PresetCommand::createSnapshot(MemoryManager* mm, const EntityId& source, const EntityId& target)
{
    // A snapshot names no preset, so both numbers stay 0.
    return create(mm, kSnapshotPreset, source, target, 0, 0);
}

PresetCommand* PresetCommand::createDuplicate(MemoryManager* mm, const EntityId& source, const EntityId& target)
{
    return create(mm, kDuplicatePreset, source, target, 0, 0);
}

PresetCommand* PresetCommand::createSelect(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                           uint32_t selectNum)
{
    // The number goes in the last place: selecting 5 gives presetNum 0 and selectNum 5, while
    // deleting 5 gives presetNum 5 and selectNum 0. Both are uint32_t, so the compiler will not
    // notice a swap.
    return create(mm, kSelectPreset, source, target, 0, selectNum);
}

PresetCommand* PresetCommand::createDelete(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                           uint32_t presetNum)
{
    return create(mm, kDeletePreset, source, target, presetNum, 0);
}

void PresetCommand::setup(uint32_t type, const EntityId& newSource, const EntityId& newTarget,
                          uint32_t newPresetNum, uint32_t newSelectNum)
{
    // The base setup takes the type after the addresses, whereas this one takes it first; the
    // final 0 is the value word.
    Command::setup(newSource, newTarget, type, 0);
    presetNum = newPresetNum;
    selectNum = newSelectNum;
}

void PresetCommand::deInit()
{
    presetNum = 0;
    selectNum = 0;
    Command::deInit();
}

void PresetCommand::print() { ostrel_base::outPrintf("PresetCommand[eventType: %d]\n", int(eventType)); }

void PresetCommand::traverse(Visitor* visitor, void* arg) { visitor->apply(this, arg); }

void PresetCommand::writeToStream(ObjectOutputStream* out)
{
    Command::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeUInt(presetNum);
    out->writeUInt(selectNum);
}

void PresetCommand::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Command::initFromStream(in, refNum);
    ostrel_base::outPrintf("PresetCommand.initFromStream\n");
    // Steps from the base class's segment to this one, so it has to come after the base read and
    // before the fields.
    in->nextSegment();
    presetNum = in->readUIntOrDefault(0);
    selectNum = in->readUIntOrDefault(0);
}

Object* PresetCommand::newFromStreamProc(MemoryManager* mm, ObjectInputStream* in, uint32_t refNum)
{
    ostrel_base::outPrintf("PresetCommand, newFromStreamProc\n");
    return ostrel_base::newFromStream<PresetCommand>(mm, in, refNum);
}

} // namespace ostrel_event
