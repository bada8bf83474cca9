/*
 * Implements a command that holds counted references to a MIDI buffer, an endpoint and a third
 * object. Only the buffer takes part in traversal, size and streaming; the other two live with the
 * command in memory and are null after a read. Writing and reading each handle the base class's
 * part before this level's segment, which consists of the buffer reference alone.
 */
#include "event/MidiScheduleCommand.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectMeta.h"
#include "base/ObjectOutputStream.h"
#include "base/StreamFactory.h"
#include "base/Visitor.h"

namespace ostrel_event {

using ostrel_base::ObjectMeta;

MidiScheduleCommand* MidiScheduleCommand::create(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                                 uint32_t type, Object* midiBuffer)
{
    MidiScheduleCommand* command = Object::construct<MidiScheduleCommand>(mm);
    if (command)
        command->setup(type, source, target, midiBuffer);
    return command;
}

ObjectMeta* MidiScheduleCommand::createObjectMeta(MemoryManager* mm)
{
    ObjectMeta* meta =
        ObjectMeta::create(mm, kTypeCode, kClassName, kShortName, uint32_t(sizeof(MidiScheduleCommand)));
    if (meta)
        meta->setNewFromStreamProc(&ostrel_base::newFromStream<MidiScheduleCommand>);
    return meta;
}

void MidiScheduleCommand::setup(uint32_t type, const EntityId& newSource, const EntityId& newTarget,
                                Object* newBuffer)
{
    // The type comes first in this setup but third in the base class's.
    Command::setup(newSource, newTarget, type, 0);
    setMidiBuffer(newBuffer);
    // Clearing both here means a command that is set up again keeps no endpoint or third object
    // from its earlier use, so callers must set them after setup.
    setEndpoint(nullptr);
    setObject3(nullptr);
}

void MidiScheduleCommand::deInit()
{
    // All three references are given up here, including the two that are never streamed, before
    // the base class tears down its own part.
    ostrel_base::releaseAndClear(midiBuffer);
    ostrel_base::releaseAndClear(endpoint);
    ostrel_base::releaseAndClear(object3);
    Command::deInit();
}

void MidiScheduleCommand::print()
{
    ostrel_base::outPrintf("MidiScheduleCommand[eventType: %d]\n", int(eventType));
}

void MidiScheduleCommand::traverse(Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(midiBuffer, arg);
}

uint32_t MidiScheduleCommand::totalStreamSize()
{
    // Without a buffer the size is just the command's own record; with one, the buffer's whole
    // size is added to match writeReferencedObjects.
    return streamSize() + (midiBuffer ? midiBuffer->totalStreamSize() : 0);
}

void MidiScheduleCommand::writeReferencedObjects(ObjectOutputStream* out)
{
    Command::writeReferencedObjects(out);
    if (midiBuffer)
        out->writeObject(midiBuffer);
}

void MidiScheduleCommand::writeToStream(ObjectOutputStream* out)
{
    Command::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
    // Writes only a reference; the buffer's contents go out through writeReferencedObjects.
    out->writeObjectRef(midiBuffer);
}

void MidiScheduleCommand::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Command::initFromStream(in, refNum);
    // The pointers are overwritten without a release, so the command must not hold any objects
    // yet.
    midiBuffer = nullptr;
    endpoint = nullptr;
    object3 = nullptr;
    in->nextSegment();
    midiBuffer = in->readObjectRefOrDefault(nullptr);
    // The stream keeps its own reference to what it read; the command takes one more.
    if (midiBuffer)
        midiBuffer->retain();
}

} // namespace ostrel_event
