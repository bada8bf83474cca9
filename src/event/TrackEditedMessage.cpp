/*
 * Builds the message in one step, copies it and moves it to and from a stream. create lets the
 * inherited setup take type, value and the two entity ids, then assigns the four fields of this
 * level itself; clone reuses create with the current values. On the stream, this level's segment
 * follows what Message writes, and both directions keep the same field order.
 */
#include "event/TrackEditedMessage.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/StreamFactory.h"

namespace ostrel_event {

TrackEditedMessage* TrackEditedMessage::create(MemoryManager* mm, uint32_t type, int64_t value,
                                               const EntityId& source, const EntityId& target, int32_t clip,
                                               int32_t other, double from, double to)
{
    TrackEditedMessage* message = construct<TrackEditedMessage>(mm);
    if (!message)
        return nullptr;
    message->setup(source, target, type, value);
    message->clipId = clip;
    message->otherId = other;
    message->start = from;
    message->end = to;
    return message;
}

void TrackEditedMessage::reset()
{
    Message::reset();
    clipId = 0;
    otherId = 0;
    start = 0.0;
    end = 0.0;
}

TrackEditedMessage* TrackEditedMessage::clone()
{
    // The copy comes from this message's own memory manager and is null if construction fails; the
    // log then shows 0 for it. Addresses are narrowed to unsigned, so a 64-bit pointer appears
    // only by its low part.
    TrackEditedMessage* copy = create(MM(), eventType, value, source, target, clipId, otherId, start, end);
    log("TrackEditedMessage.clone, this: %x clone: %x", unsigned(uintptr_t(this)), unsigned(uintptr_t(copy)));
    return copy;
}

void TrackEditedMessage::print() { ostrel_base::outPrintf("TrackEditedMessage[eventType: %d]\n", int(eventType)); }

void TrackEditedMessage::writeToStream(ObjectOutputStream* out)
{
    Message::writeToStream(out);
    out->writeSegmentHeader(this, TrackEditedMessage::localStreamSize());
    out->writeInt(clipId);
    out->writeInt(otherId);
    out->writeDouble(start);
    out->writeDouble(end);
}

void TrackEditedMessage::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Message::initFromStream(in, refNum);
    in->nextSegment();
    clipId = in->readInt();
    otherId = in->readInt();
    start = in->readDouble();
    end = in->readDouble();
}

Object* TrackEditedMessage::newFromStreamProc(MemoryManager* mm, ObjectInputStream* in, uint32_t refNum)
{
    ostrel_base::outPrintf("TrackEditedMessage, newFromStreamProc\n");
    return ostrel_base::newFromStream<TrackEditedMessage>(mm, in, refNum);
}

} // namespace ostrel_event
