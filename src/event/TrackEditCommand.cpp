/*
 * Funnels the four factories through one helper that constructs the command and hands the fields
 * to setup, so they differ in the type code and in which fields they leave at zero. The stream
 * code puts this level's segment after Command's, and the reader must take the fields in the order
 * the writer puts them. The class record's entry point prints a line and leaves construction and
 * reading to the shared stream factory.
 */
#include "event/TrackEditCommand.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/StreamFactory.h"

namespace ostrel_event {

// Returns null when construction fails, and the factories pass that null on to their callers.
TrackEditCommand* TrackEditCommand::made(MemoryManager* mm, const EntityId& s, const EntityId& t, uint32_t type,
                                         int32_t clip, int32_t preset, double from, double to)
{
    TrackEditCommand* command = construct<TrackEditCommand>(mm);
    if (command)
        command->setup(s, t, type, clip, preset, from, to);
    return command;
}

TrackEditCommand* TrackEditCommand::createInsert(MemoryManager* mm, const EntityId& s, const EntityId& t,
                                                 int32_t clip, int32_t preset, double from, double to)
{
    return made(mm, s, t, kInsert, clip, preset, from, to);
}

TrackEditCommand* TrackEditCommand::createRestore(MemoryManager* mm, const EntityId& s, const EntityId& t,
                                                  int32_t clip, int32_t preset, double from, double to)
{
    return made(mm, s, t, kRestore, clip, preset, from, to);
}

TrackEditCommand* TrackEditCommand::createDelete(MemoryManager* mm, const EntityId& s, const EntityId& t,
                                                 int32_t clip)
{
    // A delete names its block by clip id alone, so preset and times are sent as zero.
    return made(mm, s, t, kDelete, clip, 0, 0.0, 0.0);
}

TrackEditCommand* TrackEditCommand::createMoved(MemoryManager* mm, const EntityId& s, const EntityId& t,
                                                int32_t clip, double from, double to)
{
    return made(mm, s, t, kMove, clip, 0, from, to);
}

void TrackEditCommand::setup(const EntityId& s, const EntityId& t, uint32_t type, int32_t clip, int32_t preset,
                             double from, double to)
{
    Command::setup(s, t, type, 0);
    clipId = clip;
    presetId = preset;
    start = from;
    end = to;
    relocate = 0;
}

void TrackEditCommand::reset()
{
    Command::reset();
    clipId = 0;
    presetId = 0;
    start = 0.0;
    end = 0.0;
    relocate = 0;
}

void TrackEditCommand::print() { ostrel_base::outPrintf("TrackEditCommand[eventType: %d]\n", int(eventType)); }

void TrackEditCommand::writeToStream(ObjectOutputStream* out)
{
    Command::writeToStream(out);
    // The qualified call skips virtual dispatch: a subclass that overrides localStreamSize would
    // otherwise put its own size in this segment's header. Here it is 36 bytes, an 8-byte header
    // and 28 of fields.
    out->writeSegmentHeader(this, TrackEditCommand::localStreamSize());
    out->writeInt(clipId);
    out->writeInt(presetId);
    out->writeDouble(start);
    out->writeDouble(end);
    out->writeUInt(relocate);
}

void TrackEditCommand::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Command::initFromStream(in, refNum);
    ostrel_base::outPrintf("TrackEditCommand.initFromStream\n");
    in->nextSegment();
    clipId = in->readInt();
    presetId = in->readInt();
    start = in->readDouble();
    end = in->readDouble();
    relocate = in->readUInt();
}

Object* TrackEditCommand::newFromStreamProc(MemoryManager* mm, ObjectInputStream* in, uint32_t refNum)
{
    ostrel_base::outPrintf("TrackEditCommand, newFromStreamProc\n");
    return ostrel_base::newFromStream<TrackEditCommand>(mm, in, refNum);
}

} // namespace ostrel_event
