/*
 * Fills, streams and tears down recording commands, whose three object references are retained on
 * the way in and released in deInit. Size count, object writing, field writing and reading all
 * take the objects in the order fileObject, recPath, object2, and the fields must be read as they
 * were written. The beat stays outside the stream, so it only reaches a receiver that gets the
 * command object itself.
 */
#include "event/RecordCommand.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectMeta.h"
#include "base/ObjectOutputStream.h"
#include "base/StreamFactory.h"
#include "base/String.h"
#include "base/Visitor.h"

#include <initializer_list>

namespace ostrel_event {

using ostrel_base::ObjectMeta;
using ostrel_base::String;

RecordCommand* RecordCommand::create(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                     uint32_t type, int32_t portId, Object* fileObject, Object* object2)
{
    RecordCommand* command = Object::construct<RecordCommand>(mm);
    if (command)
        command->setup(type, source, target, portId, fileObject, object2);
    return command;
}

ObjectMeta* RecordCommand::createObjectMeta(MemoryManager* mm)
{
    ObjectMeta* meta = ObjectMeta::create(mm, kTypeCode, kClassName, kShortName, uint32_t(sizeof(RecordCommand)));
    // The proc ties the type code to a function that builds a RecordCommand from a stream.
    if (meta)
        meta->setNewFromStreamProc(&ostrel_base::newFromStream<RecordCommand>);
    return meta;
}

// Here the type comes first, while create takes it after the target. Path, beat and take are put
// back to empty, so a start command must set them after this call, not before.
void RecordCommand::setup(uint32_t type, const EntityId& newSource, const EntityId& newTarget, int32_t newPortId,
                          Object* newFileObject, Object* newObject2)
{
    Command::setup(newSource, newTarget, type, 0);
    portId = newPortId;
    setFileObject(newFileObject);
    setRecPath(nullptr);
    setObject2(newObject2);
    beat = 0.0;
    take = 0;
}

void RecordCommand::deInit()
{
    ostrel_base::releaseAndClear(fileObject);
    ostrel_base::releaseAndClear(recPath);
    // Drops the command's reference to the record buffer. A receiver that needs the buffer for
    // longer than the command must retain it first.
    ostrel_base::releaseAndClear(object2);
    portId = 0;
    beat = 0.0;
    take = 0;
    Command::deInit();
}

void RecordCommand::print() { ostrel_base::outPrintf("RecordCommand[eventType: %d]\n", int(eventType)); }

void RecordCommand::traverse(Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(fileObject, arg);
    visitor->visit(recPath, arg);
    visitor->visit(object2, arg);
}

uint32_t RecordCommand::totalStreamSize()
{
    uint32_t total = streamSize();
    for (Object* obj : {fileObject, recPath, object2})
        total += totalStreamSizeOf(obj);
    return total;
}

void RecordCommand::writeReferencedObjects(ObjectOutputStream* out)
{
    Command::writeReferencedObjects(out);
    for (Object* obj : {fileObject, recPath, object2})
        if (obj)
            out->writeObject(obj);
}

void RecordCommand::writeToStream(ObjectOutputStream* out)
{
    Command::writeToStream(out);
    // Header 8 plus five 4-byte fields makes the 28 of kSegmentSize. A port id of -1 goes out as
    // 4294967295 and is cast back to -1 on reading.
    out->writeSegmentHeader(this, kSegmentSize);
    // The port id is a widened signed 16-bit number; its bits go out unchanged.
    out->writeUInt(uint32_t(portId));
    out->writeObjectRef(fileObject);
    out->writeObjectRef(recPath);
    out->writeObjectRef(object2);
    out->writeUInt(take);
}

void RecordCommand::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Command::initFromStream(in, refNum);
    // A fresh command: nothing held yet, so the fields are simply forgotten.
    fileObject = nullptr;
    recPath = nullptr;
    object2 = nullptr;
    // Not in the segment, so a start or stop command read from a stream has lost its position.
    beat = 0.0;
    in->nextSegment();
    // A segment an older writer cut short leaves the later fields at 0 or null.
    portId = int32_t(in->readUIntOrDefault(0));
    // Only text is taken as a name; anything else is left out.
    fileObject = in->readHeldObjectRefOf<String>();
    recPath = in->readHeldObjectRefOf<String>();
    // Any class is accepted here, so users of the buffer must check its type themselves.
    object2 = in->readHeldObjectRef();
    // Written last, so it is the first field lost when a segment is short: one that ends after
    // object2 reads as take 0.
    take = in->readUIntOrDefault(0);
}

} // namespace ostrel_event
