/*
 * Records parameter moves as pairs in one flat value array, plays them back in a loop, and saves
 * or restores them through object streams. Recording and playback share the cursor, an array slot
 * index that advances by two: event n holds its offset in slot 2n and its value in slot 2n + 1. A
 * take starts from resetTimes and setStart, grows through addEvent and closes with endRecording,
 * which hands the cursor over to render. Pairs read from a stream pass the same value test as
 * recorded ones, so render can walk the array without checking kinds.
 */
#include "model/framework/RtaEventTrack.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/Visitor.h"

#include <cmath>
#include <initializer_list>

namespace ostrel_model {

using namespace ostrel_base;

namespace {

// Bad event pairs of one stream record that get a line of their own; the rest are counted.
constexpr uint32_t kDroppedEventLines = 8;

bool isPlayableValue(const ParamValue& v) { return v.hasValidKind() && !v.isObject(); }

} // namespace

// --- creation ---

RtaEventTrack* RtaEventTrack::create(MemoryManager* mm, uint32_t paramId, int32_t index)
{
    RtaEventTrack* track = ostrel_base::create<RtaEventTrack>(mm);
    if (!track)
        return nullptr;
    track->paramId = paramId;
    track->index = index;
    track->events = ParamValueArray::create(track->MM(), 0, kEventCapacity);
    return track;
}

void RtaEventTrack::init(uint32_t autorelease)
{
    // The events pointer is set to null without a release, so this must not run on a track that
    // still holds an array.
    Object::init(autorelease);
    paramId = 0;
    index = 0;
    start = 0.0;
    end = 0.0;
    lastPosition = 0.0;
    cursor = 0;
    recNum = 0;
    events = nullptr;
    state = kStopped;
    rewindCount = 0;
}

void RtaEventTrack::deInit()
{
    releaseAndClear(events);
    Object::deInit();
}

void RtaEventTrack::traverse(Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(events, arg);
}

void RtaEventTrack::print()
{
    outPrintf("RtaEventTrack[paramId: %u index: %d events: %u state: %u]", unsigned(paramId), int(index),
              unsigned(getNumEvents()), unsigned(state));
}

// --- fields and events ---

void RtaEventTrack::setState(uint32_t newState)
{
    log("RtaEventTrack.setState: %d\n", int(newState));
    state = newState;
}

void RtaEventTrack::clearEvents()
{
    // The cursor is untouched here. Reusing the track for a new take also needs resetTimes, or
    // addEvent would go on writing at the old slot.
    if (events)
        events->clear();
}

void RtaEventTrack::resetTimes()
{
    cursor = 0;
    start = 0.0;
    end = 0.0;
}

void RtaEventTrack::addEvent(const ParamValue& value, double time)
{
    // Offsets are relative to start, so start must be set before the first event: with start 8.0,
    // a move at beat 10.5 is stored as 2.5. The finite check follows the narrowing to float
    // because a NaN offset would never compare below a position and would hold up every event
    // after it.
    const float offset = float(time - start);
    if (!std::isfinite(offset) || !isPlayableValue(value)) {
        logError("RtaTrack rec param event refused, paramId: %d time: %f kind: %d\n", int(paramId), time,
                 int(value.getKind()));
        return;
    }
    if (!events)
        events = ParamValueArray::create(MM(), 0, kEventCapacity);
    // An event fills the slots cursor and cursor + 1, so the second one has to be within the
    // array's index limit as well.
    if (!events || cursor + 1 > ParamValueArray::kMaxIndex) {
        logError("RtaTrack rec param event, no room, paramId: %d idx: %d\n", int(paramId), int(cursor));
        return;
    }
    events->setValue(cursor, ParamValue::fromFloat(offset));
    events->setValue(cursor + 1, value);
    cursor += 2;
    log("RtaTrack rec param event, paramId: %d atOffsetTime: %f, new idx: %d\n", int(paramId), double(offset),
        int(cursor));
}

void RtaEventTrack::endRecording(float endTime)
{
    end = endTime;
    // Until now the cursor was the next slot to write; playback needs it as the next slot to read,
    // starting from the first event.
    cursor = 0;
    setState(kPlaying);
    log("RtaEventTrack.rtaRecEnded, start: %f end: %f\n", start, end);
}

// A NaN in start or end makes the comparison false and gives 0, which render treats as nothing to
// play.
float RtaEventTrack::getLength() const { return end > start ? float(end - start) : 0.0f; }

// --- playback ---

void RtaEventTrack::render(RtaParamTarget* target, double time)
{
    // The state is not consulted here; the length is the gate. After resetTimes and a setStart at
    // 0 or later, end is not after start, so render returns before it can move the cursor that
    // addEvent is using.
    const float length = getLength();
    // A track without a length has nothing to loop over; the modulo by it would give NaN, and
    // a NaN position would never pass an event again.
    if (!target || !(length > 0.0f) || !std::isfinite(length) || !std::isfinite(time))
        return;
    // With start 4 and end 8, time 13 gives fmod(13, 4) = 1. Adding one length keeps times up to a
    // length before start positive; for earlier ones fmod turns negative and the next step lifts
    // it: time -2 gives -2, then 2.
    float position = std::fmod(float(time - start + double(length)), length);
    if (position < 0.0f)
        position += length;
    if (!std::isfinite(position))
        return;
    // The loop wrapped, or the transport was moved back: play from the first event again.
    if (double(position) < lastPosition) {
        ++rewindCount;
        cursor = 0;
    }
    const uint32_t count = events ? events->getCount() : 0;
    bool passed = false;
    ParamValue latest;
    // Only the latest of the events passed in one cycle matters: the earlier ones would be
    // overwritten before anybody heard them. An event exactly at the position waits a cycle.
    while (cursor + 1 < count && events->getValue(cursor).getFloat() < position) {
        latest = events->getValue(cursor + 1);
        passed = true;
        cursor += 2;
    }
    if (passed)
        target->setParamById(paramId, uint32_t(index), latest, kPlaybackNotify, kPlaybackSource, kPlaybackFlags);
    lastPosition = position;
}

// --- stream form ---

uint32_t RtaEventTrack::totalStreamSize() { return streamSize() + (events ? events->totalStreamSize() : 0); }

void RtaEventTrack::writeReferencedObjects(ObjectOutputStream* out)
{
    Object::writeReferencedObjects(out);
    out->writeObject(events);
}

void RtaEventTrack::writeToStream(ObjectOutputStream* out)
{
    log("RtaEventTrack.writeToStream, this: %p state: %d\n", static_cast<void*>(this), int(state));
    Object::writeToStream(out);
    // The fields follow in the order initFromStream reads them, so a change to one side needs the
    // same change in the other and in kSegmentSize.
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeUInt(paramId);
    out->writeInt(index);
    out->writeDouble(start);
    out->writeDouble(end);
    out->writeObjectRef(events);
    out->writeInt(int32_t(state));
}

void RtaEventTrack::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Object::initFromStream(in, refNum);
    in->nextSegment();
    paramId = in->readUInt();
    index = in->readInt();
    start = in->readDouble();
    end = in->readDouble();
    Object* obj = in->readObjectRefOrDefault(nullptr);
    const int32_t readState = in->readIntOrDefault(int32_t(kStopped));
    if (obj) {
        if (ParamValueArray* array = dynamic_cast<ParamValueArray*>(obj)) {
            assignRetained(events, array);
            dropBadEvents();
        } else {
            logError("RtaEventTrack.initFromStream, events of paramId: %u are not a value array, tc: %s\n",
                     unsigned(paramId), ostrel_base::typeCodeText(obj->getTypeCode()).text);
        }
    }
    // The check is made on the signed value, so negative numbers are caught before the cast to
    // unsigned.
    if (readState < int32_t(kStopped) || readState > int32_t(kPlaying)) {
        logError("RtaEventTrack.initFromStream, paramId: %u bad state: %d, stopped\n", unsigned(paramId),
                 int(readState));
        state = kStopped;
    } else {
        state = uint32_t(readState);
    }
}

// Compacts the array in place; events must not be null. The write slot kept never runs ahead of
// the read slot i, so no unread pair is overwritten. With three pairs and the second one bad, the
// third moves from slots 4 and 5 to 2 and 3, kept ends at 4, and the count is cut from 6 to 4.
void RtaEventTrack::dropBadEvents()
{
    const uint32_t count = events->getCount();
    uint32_t kept = 0;
    uint32_t dropped = 0;
    for (uint32_t i = 0; i < count; i += 2) {
        const ParamValue time = events->getValue(i);
        const ParamValue value = events->getValue(i + 1);
        // False for a time left without a value at the end of an odd count: with 5 values, i = 4
        // has no partner and is dropped.
        const bool whole = i + 1 < count;
        if (whole && time.isFloat() && std::isfinite(time.getFloat()) && isPlayableValue(value)) {
            events->setValue(kept, time);
            events->setValue(kept + 1, value);
            kept += 2;
            continue;
        }
        // An object value read from a stream holds a reference of its own: give it back.
        for (const ParamValue& v : {time, value}) {
            if (Object* held = v.getObject())
                held->release();
        }
        if (dropped++ < kDroppedEventLines)
            logError("RtaEventTrack.initFromStream, paramId: %u dropping bad event at %u\n", unsigned(paramId),
                     unsigned(i / 2));
    }
    // Twenty bad pairs give eight single lines and this total; eight or fewer have each been
    // logged already.
    if (dropped > kDroppedEventLines)
        logError("RtaEventTrack.initFromStream, paramId: %u dropped %u bad events in all\n", unsigned(paramId),
                 unsigned(dropped));
    // Shrink the count to the pairs kept; removing from the end never moves a value.
    while (events->getCount() > kept)
        events->removeAt(events->getCount() - 1);
}

} // namespace ostrel_model
