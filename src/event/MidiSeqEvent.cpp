/*
 * Makes, copies, prints and streams the notes of a MIDI clip as an extension of MidiEvent.
 * Creation and cloning both run through createWithType and setup, so a note starts there with its
 * flags at 0. The length is kept as a double, but cloning and writing both take it through
 * wholeLength, so a copy and a stream record carry the same clamped 64-bit integer.
 */
#include "event/MidiSeqEvent.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectMeta.h"
#include "base/ObjectOutputStream.h"
#include "base/StreamFactory.h"

#include <cmath>

namespace ostrel_event {

using ostrel_base::ObjectMeta;
using ostrel_base::outPrintf;

MidiSeqEvent* MidiSeqEvent::create(MemoryManager* mm, uint32_t channel, int64_t length, float note, float velocity)
{
    return createWithType(mm, kSeqNote, channel, length, note, velocity);
}

MidiSeqEvent* MidiSeqEvent::createWithType(MemoryManager* mm, uint32_t type, uint32_t channel, int64_t length,
                                           float note, float velocity)
{
    MidiSeqEvent* event = Object::construct<MidiSeqEvent>(mm);
    if (event)
        event->setup(type, channel, length, note, velocity);
    return event;
}

ObjectMeta* MidiSeqEvent::createObjectMeta(MemoryManager* mm)
{
    ObjectMeta* meta = ObjectMeta::create(mm, kTypeCode, kClassName, kShortName, uint32_t(sizeof(MidiSeqEvent)));
    if (meta)
        meta->setNewFromStreamProc(&ostrel_base::newFromStream<MidiSeqEvent>);
    return meta;
}

void MidiSeqEvent::setup(uint32_t type, uint32_t channel, int64_t newLength, float note, float velocity)
{
    MidiEvent::setup(type, channel, note, velocity);
    // A double holds every whole number exactly only up to 2^53; a longer length may be rounded
    // here.
    length = double(newLength);
    flags = 0;
}

// Truncates toward zero, so 3.7 becomes 3 and -3.7 becomes -3; an infinity becomes 0 just as NaN
// does.
void MidiSeqEvent::setLength(double v) { length = std::isfinite(v) ? std::trunc(v) : 0.0; }

// Converting a double outside the 64-bit range is undefined in C++, so NaN and huge values are
// caught before the cast.
int64_t MidiSeqEvent::wholeLength() const
{
    // Only NaN compares unequal to itself.
    if (!(length == length))
        return 0;
    if (length >= 9.2e18)
        return INT64_MAX;
    if (length <= -9.2e18)
        return INT64_MIN;
    return int64_t(length);
}

void MidiSeqEvent::reset()
{
    MidiEvent::reset();
    length = 0.0;
    flags = 0;
}

void MidiSeqEvent::deInit()
{
    length = 0.0;
    flags = 0;
    MidiEvent::deInit();
}

MidiSeqEvent* MidiSeqEvent::clone()
{
    MidiSeqEvent* copy = createWithType(MM(), eventType, channelWord, wholeLength(), data1, data2);
    if (copy)
        copyInto(copy);
    return copy;
}

void MidiSeqEvent::print()
{
    if (eventType == kSeqNote)
        outPrintf("        Note %d (%3.2f) Ch%d\n", int(getNoteNumber()), double(data2), int(channelWord));
    else
        outPrintf("        MidiSeqEvent, type %d\n", int(eventType));
}

void MidiSeqEvent::traverse(Visitor* visitor, void* arg) { MidiEvent::traverse(visitor, arg); }

void MidiSeqEvent::writeReferencedObjects(ObjectOutputStream* out) { MidiEvent::writeReferencedObjects(out); }

void MidiSeqEvent::writeToStream(ObjectOutputStream* out)
{
    MidiEvent::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeLong(wholeLength());
}

void MidiSeqEvent::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    MidiEvent::initFromStream(in, refNum);
    length = 0.0;
    // The segment has no place for flags, so a note read back is unselected.
    flags = 0;
    in->nextSegment();
    length = double(in->readLongOrDefault(0));
}

} // namespace ostrel_event
