#include "event/MidiEvent.h"

#include "base/Log.h"
#include "base/String.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectMeta.h"
#include "base/ObjectOutputStream.h"
#include "base/StreamFactory.h"
#include "base/Visitor.h"
#include "event/MidiSeqEvent.h"

#include <cmath>

namespace ostrel_event {

using ostrel_base::kLogPanic;
using ostrel_base::ObjectMeta;
using ostrel_base::outPrintf;

namespace {

// A float toward zero as an int, without the undefined behaviour of converting a value out
// of range: not-a-number gives 0, anything beyond the int range its nearest end.
int32_t truncToInt(float v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0f)
        return INT32_MAX;
    if (v <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(v);
}

} // namespace

// --- factories ---

MidiEvent* MidiEvent::create(MemoryManager* mm, uint32_t type, uint32_t channel, float d1, float d2)
{
    MidiEvent* event = Object::construct<MidiEvent>(mm);
    if (event) {
        // Fresh from its constructor, the event holds no chain and no data object and every
        // field is what the event reset gives it: only the object's init runs. Modules make
        // events every cycle, so the reset's calls are worth leaving out.
        event->Object::initAutoreleased();
        event->setFields(type, channel, d1, d2);
    }
    return event;
}

void MidiEvent::setup(uint32_t type, uint32_t channel, float d1, float d2)
{
    initAutoreleased();
    setFields(type, channel, d1, d2);
}

void MidiEvent::setFields(uint32_t type, uint32_t channel, float d1, float d2)
{
    eventType = type;
    channelWord = channel;
    data1 = d1;
    data2 = d2;
    tag = -1;
    time = 0.0;
}

MidiEvent* MidiEvent::createNoteOn(MemoryManager* mm, uint32_t channel, float note, float velocity)
{
    return create(mm, kNoteOn, channel, note, velocity);
}

MidiEvent* MidiEvent::createNoteOff(MemoryManager* mm, uint32_t channel, float note, float velocity)
{
    return create(mm, kNoteOff, channel, note, velocity);
}

MidiEvent* MidiEvent::createPitchWheel(MemoryManager* mm, uint32_t channel, float value)
{
    return create(mm, kPitchWheel, channel, 0.0f, value);
}

MidiEvent* MidiEvent::createPolyPressure(MemoryManager* mm, uint32_t channel, float note, float pressure)
{
    return create(mm, kPolyPressure, channel, note, pressure);
}

MidiEvent* MidiEvent::createChannelPressure(MemoryManager* mm, uint32_t channel, float pressure)
{
    return create(mm, kChannelPressure, channel, 0.0f, pressure);
}

MidiEvent* MidiEvent::createControlChange(MemoryManager* mm, uint32_t channel, uint32_t controller, float value)
{
    return create(mm, kControlChange, channel, float(controller), value);
}

MidiEvent* MidiEvent::createAllNotesOff(MemoryManager* mm, uint32_t channel)
{
    return create(mm, kControlChange, channel, float(kAllNotesOffController), 0.0f);
}

MidiEvent* MidiEvent::createRpn(MemoryManager* mm, uint32_t channel, float value)
{
    return create(mm, kRpn, channel, 0.0f, value);
}

MidiEvent* MidiEvent::createNrpn(MemoryManager* mm, uint32_t channel, uint32_t msb, uint32_t lsb, float value)
{
    return create(mm, kNrpn, channel, float(combine7Bit(msb, lsb)), value);
}

MidiEvent* MidiEvent::createProgramChange(MemoryManager* mm, uint32_t channel, uint32_t program)
{
    return create(mm, kProgramChange, channel, float(program), 0.0f);
}

MidiEvent* MidiEvent::createMidiString(MemoryManager* mm, String* hexText)
{
    MidiEvent* event = create(mm, kMidiString, 0, 0.0f, 0.0f);
    if (event)
        event->setDataObject(hexText);
    return event;
}

MidiEvent* MidiEvent::createEmpty(MemoryManager* mm) { return create(mm, kEmpty, 0, 0.0f, 0.0f); }

MidiEvent* MidiEvent::cast(Object* o)
{
    static constexpr uint32_t kCodes[] = {kTypeCode, MidiSeqEvent::kTypeCode};
    return ostrel_base::objectCastAny<MidiEvent>(o, kCodes);
}

ObjectMeta* MidiEvent::createObjectMeta(MemoryManager* mm)
{
    ObjectMeta* meta = ObjectMeta::create(mm, kTypeCode, kClassName, kShortName, uint32_t(sizeof(MidiEvent)));
    if (meta)
        meta->setNewFromStreamProc(&ostrel_base::newFromStream<MidiEvent>);
    return meta;
}

int32_t MidiEvent::getNoteNumber() const { return truncToInt(data1); }

// --- chains ---

uint32_t MidiEvent::chainLength(bool* loop)
{
    if (loop)
        *loop = false;
    const MidiEvent* seen[kCheckedLinks + 1] = {};
    uint32_t count = 0;
    for (const MidiEvent* event = this; event && count < kMaxCountedChain; event = event->next) {
        if (loop && count <= kCheckedLinks) {
            for (uint32_t i = 0; i < count; ++i) {
                if (seen[i] == event) {
                    *loop = true;
                    logAt(kLogPanic, "MidiEvent RECURSION ERROR");
                    return count;
                }
            }
            seen[count] = event;
        }
        ++count;
    }
    return count;
}

bool MidiEvent::isInChain(const MidiEvent* event) const
{
    const MidiEvent* link = next;
    for (uint32_t i = 0; link && i < kCheckedLinks; ++i, link = link->next)
        if (link == event)
            return true;
    return false;
}

// Each event holds the next, so letting go of the first one ends the chain. Done one link at
// a time: a frame may hold thousands of events, and releasing each from inside the deInit of
// the one before would nest that deep on the stack.
void MidiEvent::releaseChain(MidiEvent* event)
{
    while (event) {
        MidiEvent* after = nullptr;
        const bool lastReference = event->getRefCount() == 1;
        if (lastReference) {
            // This event dies now: take its link so its deInit has no chain to walk.
            after = event->next;
            event->next = nullptr;
        }
        if (!event->homeManager() && lastReference)
            event->destroy(); // an event of the general heap ends with destroy
        else
            event->release();
        event = after;
    }
}

// --- life cycle ---

void MidiEvent::clearFields()
{
    MidiEvent* chain = next;
    next = nullptr;
    inBuffer = false;
    releaseChain(chain);
    ostrel_base::releaseAndClear(dataObject);
    channelWord = 0;
    data1 = 0.0f;
    data2 = 0.0f;
    tag = 0;
    time = 0.0;
}

void MidiEvent::reset()
{
    Event::reset();
    clearFields();
}

void MidiEvent::deInit()
{
    clearFields();
    Event::deInit();
}

void MidiEvent::copyInto(MidiEvent* copy)
{
    copy->time = time;
    // The copy goes where the original does not (another subscriber, another domain), so it
    // carries a data object of its own.
    copy->setDataObject(dataObject ? dataObject->clone() : nullptr);
}

MidiEvent* MidiEvent::clone()
{
    MidiEvent* copy = create(MM(), eventType, channelWord, data1, data2);
    if (copy)
        copyInto(copy);
    return copy;
}

bool MidiEvent::equals(Object* other)
{
    if (!other || other->getTypeCode() != getTypeCode())
        return false;
    const MidiEvent* o = static_cast<const MidiEvent*>(other);
    if (o->eventType != eventType)
        return false;
    if (eventType == kMidiString) {
        if (!dataObject || !o->dataObject)
            return dataObject == o->dataObject;
        return dataObject->equals(o->dataObject);
    }
    return channelWord == o->channelWord && data1 == o->data1 && data2 == o->data2;
}

uint64_t MidiEvent::hash()
{
    uint32_t number = 0;
    switch (eventType) {
    case kNoteOn:
    case kNoteOff:
    case kControlChange:
    case kNrpn:
    case kProgramChange:
        number = uint32_t(truncToInt(data1));
        break;
    default:
        break;
    }
    return makeEventKey(eventType, channelWord, number);
}

void MidiEvent::print()
{
    outPrintf("[MIDI ev: %d ", int(eventType));
    const char* kind = eventType == kControlChange ? " CC "
                       : eventType == kNoteOff     ? " NOTE Off "
                       : eventType == kNoteOn      ? " NOTE ON "
                                                   : nullptr;
    if (kind)
        outPrintf("%s%d %u %f", kind, int(truncToInt(data1)), channelWord, double(data2));
    else
        outPrintf(" DATA: %d %f %f ", int(channelWord), double(data1), double(data2));
    outPrintf("]\n");
}

// --- streams ---

void MidiEvent::traverse(Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(dataObject, arg);
}

uint32_t MidiEvent::totalStreamSize()
{
    return streamSize() + (dataObject ? dataObject->totalStreamSize() : 0);
}

void MidiEvent::writeReferencedObjects(ObjectOutputStream* out)
{
    Event::writeReferencedObjects(out);
    if (dataObject)
        out->writeObject(dataObject);
}

void MidiEvent::writeToStream(ObjectOutputStream* out)
{
    Event::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeUInt(channelWord);
    out->writeFloat(data1);
    out->writeFloat(data2);
    out->writeObjectRef(dataObject);
    out->writeDouble(time);
}

void MidiEvent::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Event::initFromStream(in, refNum);
    clearFields();
    in->nextSegment();
    channelWord = in->readUIntOrDefault(0);
    data1 = in->readFloatOrDefault(0.0f);
    data2 = in->readFloatOrDefault(0.0f);
    // The stream keeps its own reference to what it read; the event takes one more.
    dataObject = in->readObjectRefOrDefault(nullptr);
    if (dataObject)
        dataObject->retain();
    time = in->readDoubleOrDefault(0.0);
}

} // namespace ostrel_event
