/*
 * Builds, pairs, clones, streams and prints the events of a timeline. Each class handles only its
 * own fields and calls the level above for the rest, so a stream holds one segment per class
 * level, base first, and reading has to take them in that same order. Only the forward link of a
 * block is streamed; after loading, linkBack has to run on the start event before its partner
 * knows it again. Clones carry no links at all, so whoever clones a block must pair the copies.
 * References are retained when set or read and released in deInit.
 */
#include "model/session/TimelineEvent.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/Visitor.h"
#include "event/MidiEvent.h"

#include <cstdint>

namespace ostrel_model {

namespace {
// Keeps only the low 32 bits of a pointer on 64-bit platforms, enough to match log lines with each
// other but not a usable address.
unsigned word(const void* p) { return unsigned(reinterpret_cast<uintptr_t>(p)); }
} // namespace

TimelineEvent* TimelineEvent::cast(Object* o)
{
    // The accepted types are listed by code, so a new subclass must be added here as well.
    static constexpr uint32_t kCodes[] = {kTypeCode, ostrel_event::PresetTlEvent::kTypeCode,
                                          ostrel_event::MidiTlEvent::kTypeCode};
    return ostrel_base::objectCastAny<TimelineEvent>(o, kCodes);
}

// Leaves both links as they are; pairing is a separate step.
void TimelineEvent::init(uint32_t type, uint32_t newId, int32_t newLayer, double newTime)
{
    eventType = type;
    id = newId;
    layer = newLayer;
    time = newTime;
}

void TimelineEvent::linkBack()
{
    if (nextRelated)
        nextRelated->setPrevRelated(this);
}

void TimelineEvent::setPrevRelated(TimelineEvent* event) { ostrel_base::assignRetained(prevRelated, event); }

void TimelineEvent::setNextRelated(TimelineEvent* event)
{
    log("TimelineEvent.setNextRelated, curr: %p new: %p", static_cast<void*>(nextRelated), static_cast<void*>(event));
    ostrel_base::assignRetained(nextRelated, event);
}

void TimelineEvent::clearLinks()
{
    ostrel_base::releaseAndClear(prevRelated);
    ostrel_base::releaseAndClear(nextRelated);
}

void TimelineEvent::reset()
{
    Event::reset();
    time = 0.0;
    id = 0;
    layer = 0;
    prevRelated = nullptr;
    nextRelated = nullptr;
}

void TimelineEvent::deInit()
{
    clearLinks();
    time = 0.0;
    id = 0;
    layer = 0;
    Event::deInit();
}

// Compares rather than subtracts, so extreme layers cannot overflow: layer 2 against 5 gives -1,
// equal layers give 0. Time and id play no part, and an object that is no timeline event falls to
// the base comparison.
int32_t TimelineEvent::compareTo(Object* other)
{
    TimelineEvent* that = dynamic_cast<TimelineEvent*>(other);
    if (!that)
        return Event::compareTo(other);
    return layer < that->layer ? -1 : (layer > that->layer ? 1 : 0);
}

// Links stay out because they would tie the copy to the original's partner instead of to its
// clone.
void TimelineEvent::copyInto(TimelineEvent* copy) { copy->init(eventType, id, layer, time); }

TimelineEvent* TimelineEvent::clone()
{
    TimelineEvent* copy = ostrel_base::create<TimelineEvent>(MM());
    if (copy)
        copyInto(copy);
    return copy;
}

// Has to count the same objects that writeReferencedObjects writes. prevRelated is left out of
// both, since following it would lead from the end event back to the start.
uint32_t TimelineEvent::totalStreamSize() { return streamSize() + ostrel_base::totalStreamSizeOf(nextRelated); }

void TimelineEvent::writeReferencedObjects(ObjectOutputStream* out)
{
    Event::writeReferencedObjects(out);
    if (nextRelated)
        out->writeObject(nextRelated);
}

void TimelineEvent::writeToStream(ObjectOutputStream* out)
{
    log("TimelineEvent.writeToStream");
    Event::writeToStream(out);
    // The qualified call is needed: a virtual one on a PresetTlEvent would give that class's 12
    // bytes instead of the 28 of this segment.
    out->writeSegmentHeader(this, TimelineEvent::localStreamSize());
    // The order time, id, reference, layer must match initFromStream, and a change here also
    // changes kSegmentSize.
    out->writeDouble(time);
    out->writeUInt(id);
    out->writeObjectRef(nextRelated);
    out->writeUInt(uint32_t(layer));
}

void TimelineEvent::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Event::initFromStream(in, refNum);
    log("TimelineEvent.initSelf, this: %x", word(this));
    in->nextSegment();
    time = in->readDouble();
    id = in->readUInt();
    // Only another timeline event can end a block; anything else reads as no link.
    Object* next = in->readObjectRef();
    nextRelated = dynamic_cast<TimelineEvent*>(next);
    // An event linked to itself would hold its own reference and never be freed, so the link is
    // dropped before the retain.
    if (nextRelated == this)
        nextRelated = nullptr;
    // This retain balances the release in clearLinks.
    if (nextRelated)
        nextRelated->retain();
    layer = int32_t(in->readUInt());
    log("TimelineEvent.initFromStream, this: %x id: %d nextRel: %x", word(this), int(id), word(nextRelated));
}

} // namespace ostrel_model

namespace ostrel_event {

namespace {
unsigned word(const void* p) { return unsigned(reinterpret_cast<uintptr_t>(p)); }
} // namespace

// --- PresetTlEvent ---

PresetTlEvent* PresetTlEvent::create(MemoryManager* mm, uint32_t type, uint32_t newId, int32_t newLayer,
                                     int32_t preset, double newTime)
{
    PresetTlEvent* event = ostrel_base::create<PresetTlEvent>(mm);
    if (event)
        event->init(type, newId, newLayer, preset, newTime);
    return event;
}

void PresetTlEvent::init(uint32_t type, uint32_t newId, int32_t newLayer, int32_t preset, double newTime)
{
    TimelineEvent::init(type, newId, newLayer, newTime);
    presetId = preset;
}

void PresetTlEvent::reset()
{
    TimelineEvent::reset();
    presetId = -1;
}

PresetTlEvent* PresetTlEvent::clone()
{
    return create(MM(), eventType, id, layer, presetId, time);
}

void PresetTlEvent::print()
{
    // Four beats to the bar; bars and beats count from 1.
    const int bar = int(time * 0.25) + 1;
    // The fraction of a beat is dropped: time 5.5 gives bar int(1.375) + 1 = 2 and beat int(6.5) -
    // 4 * 1 = 2, while time 0 gives 1:1.
    const int beat = int(time + 1.0) - 4 * int(time * 0.25);
    char head[64];
    // The end text is padded to the width of a start with a two-digit preset id, so the columns
    // after it line up.
    if (eventType == kBlockStart)
        snprintf(head, sizeof head, "AT %4d:%2d START Preset %2d ", bar, beat, int(presetId));
    else if (eventType == kBlockEnd)
        snprintf(head, sizeof head, "AT %4d:%2d END Preset      ", bar, beat);
    else
        snprintf(head, sizeof head, "eventType: %d ", int(eventType));
    ostrel_base::outPrintf("PTlEv, %s id: %2d layer: %2d self: %10p prevRel: %10p nextRel: %10p ts: %f\n", head,
                           int(id), int(layer), static_cast<void*>(this), static_cast<void*>(prevRelated),
                           static_cast<void*>(nextRelated), time);
}

void PresetTlEvent::writeToStream(ObjectOutputStream* out)
{
    TimelineEvent::writeToStream(out);
    out->writeSegmentHeader(this, PresetTlEvent::localStreamSize());
    out->writeInt(presetId);
}

void PresetTlEvent::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    // Keeps the event at "no preset" while the base levels are being read.
    presetId = -1;
    TimelineEvent::initFromStream(in, refNum);
    in->nextSegment();
    presetId = in->readInt();
    log("PresetTlEvent.initFromStream, this: %x pid: %d", word(this), int(presetId));
}

// --- MidiTlEvent ---

MidiTlEvent* MidiTlEvent::create(MemoryManager* mm, uint32_t type, uint32_t newId, int32_t newLayer,
                                 MidiEvent* event, double newTime)
{
    MidiTlEvent* made = ostrel_base::create<MidiTlEvent>(mm);
    if (made)
        made->init(type, newId, newLayer, event, newTime);
    return made;
}

void MidiTlEvent::init(uint32_t type, uint32_t newId, int32_t newLayer, MidiEvent* event, double newTime)
{
    TimelineEvent::init(type, newId, newLayer, newTime);
    setMidiEvent(event);
}

// Releases whatever midiEvent held, so the field must be null or a retained event beforehand;
// reset and the initializer see to that on a fresh event.
void MidiTlEvent::setMidiEvent(MidiEvent* event) { ostrel_base::assignRetained(midiEvent, event); }

void MidiTlEvent::reset()
{
    TimelineEvent::reset();
    // Only forgets the pointer, without a release, so reset is for an event that holds nothing
    // yet; deInit is the one that lets go.
    midiEvent = nullptr;
}

void MidiTlEvent::deInit()
{
    ostrel_base::releaseAndClear(midiEvent);
    TimelineEvent::deInit();
}

MidiTlEvent* MidiTlEvent::clone()
{
    // The copy may go to another domain: it needs a MIDI event of its own.
    MidiEvent* eventCopy = midiEvent ? midiEvent->clone() : nullptr;
    return create(MM(), eventType, id, layer, eventCopy, time);
}

void MidiTlEvent::print()
{
    // Note number 0 is also printed when no MIDI event is held.
    ostrel_base::outPrintf("MTlEv, at: %f id: %d type: %d noteNum: %d\n", time, int(id), int(eventType),
                           midiEvent ? int(midiEvent->getNoteNumber()) : 0);
}

// Block links are not visited at this level, only the MIDI event, which is passed on even when
// null.
void MidiTlEvent::traverse(Visitor* visitor, void* arg)
{
    TimelineEvent::traverse(visitor, arg);
    visitor->visit(midiEvent, arg);
}

// Adds the MIDI event because writeReferencedObjects writes it too; the two must change together.
uint32_t MidiTlEvent::totalStreamSize()
{
    return TimelineEvent::totalStreamSize() + ostrel_base::totalStreamSizeOf(midiEvent);
}

void MidiTlEvent::writeReferencedObjects(ObjectOutputStream* out)
{
    TimelineEvent::writeReferencedObjects(out);
    if (midiEvent)
        out->writeObject(midiEvent);
}

void MidiTlEvent::writeToStream(ObjectOutputStream* out)
{
    TimelineEvent::writeToStream(out);
    out->writeSegmentHeader(this, MidiTlEvent::localStreamSize());
    out->writeObjectRef(midiEvent);
}

void MidiTlEvent::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    TimelineEvent::initFromStream(in, refNum);
    in->nextSegment();
    // A null reference or an object of another type leaves the event without a MIDI event, which
    // the other methods here allow for.
    midiEvent = dynamic_cast<MidiEvent*>(in->readObjectRef());
    if (midiEvent)
        midiEvent->retain();
}

} // namespace ostrel_event
