/*
 * Decides whether an incoming event belongs to a control, and copies, saves and loads the data
 * that decision needs. The subclasses build on EventMeta in layers: each clone, write or read
 * handles the base part first and then its own fields, and each class has its own stream segment.
 * Fields must be read in the order they are written. Strings are held by reference count: the
 * setters take a reference, deInit gives it back, and in a stream they are written as separate
 * objects that the segment only refers to.
 */
#include "model/remote/EventMeta.h"

#include "base/Domain.h"
#include "base/Event.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "event/MidiEvent.h"
#include "event/OscEvent.h"

namespace ostrel_model {

using namespace ostrel_base;

namespace {

// A string reference from a file: anything else is left out with a line.
String* readMetaStringRef(ObjectInputStream* in, const char* what)
{
    // No reference is a normal case and gives null without a log line; only an object of another
    // type is reported.
    Object* obj = in->readObjectRefOrDefault(nullptr);
    if (!obj)
        return nullptr;
    if (auto* s = dynamic_cast<String*>(obj))
        return s;
    logInCurrentDomain(kLogError, "%s, not a String, tc: %s\n", what, typeCodeText(obj->getTypeCode()).text);
    return nullptr;
}

// Gives a cloned meta strings of its own, so it does not share them with the source.
String* metaStringCopy(String* s) { return s ? static_cast<String*>(s->clone()) : nullptr; }

} // namespace

// --- EventMeta ---

EventMeta* EventMeta::create(MemoryManager* mm, uint32_t type)
{
    EventMeta* meta = ostrel_base::create<EventMeta>(mm);
    if (meta)
        meta->eventType = type;
    return meta;
}

void EventMeta::init(uint32_t autorelease)
{
    Object::init(autorelease);
    eventType = 0;
    controlKind = 1;
}

bool EventMeta::matches(Event* event) { return event && event->getType() == eventType; }

// Copies the base fields only; the clone of each subclass calls this and then adds its own.
void EventMeta::copyInto(EventMeta* other) const
{
    other->eventType = eventType;
    other->controlKind = controlKind;
}

EventMeta* EventMeta::clone()
{
    EventMeta* copy = create(MM(), eventType);
    if (copy)
        copyInto(copy);
    return copy;
}

void EventMeta::writeToStream(ObjectOutputStream* out)
{
    Object::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
    // controlKind is not part of the segment. A clone keeps a control kind of 3, but a meta
    // written and read back has 1.
    out->writeUInt(eventType);
}

void EventMeta::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Object::initFromStream(in, refNum);
    controlKind = 1;
    // Moves on to this class's segment; each subclass does the same for its own after the base has
    // read.
    in->nextSegment();
    eventType = in->readUIntOrDefault(0);
}

// --- MidiEventMeta ---

MidiEventMeta* MidiEventMeta::create(MemoryManager* mm, uint32_t type)
{
    MidiEventMeta* meta = ostrel_base::create<MidiEventMeta>(mm);
    if (meta)
        meta->setEventType(type);
    return meta;
}

namespace {

MidiEventMeta* makeMidiEventMeta(MemoryManager* mm, uint32_t type, int32_t number, int32_t channel)
{
    MidiEventMeta* meta = MidiEventMeta::create(mm, type);
    if (meta) {
        meta->setNumber(number);
        meta->setChannel(channel);
    }
    return meta;
}

} // namespace

// This and the next two factories differ only in the event type they pass on.
MidiEventMeta* MidiEventMeta::createControlChange(MemoryManager* mm, int32_t number, int32_t channel)
{
    return makeMidiEventMeta(mm, kControlChange, number, channel);
}

MidiEventMeta* MidiEventMeta::createNoteOn(MemoryManager* mm, int32_t number, int32_t channel)
{
    // Despite the name, the meta also takes note-offs, because matches treats kNote as covering
    // both.
    return makeMidiEventMeta(mm, kNote, number, channel);
}

MidiEventMeta* MidiEventMeta::createProgramChange(MemoryManager* mm, int32_t number, int32_t channel)
{
    return makeMidiEventMeta(mm, kProgramChange, number, channel);
}

void MidiEventMeta::init(uint32_t autorelease)
{
    EventMeta::init(autorelease);
    number = 0;
    channel = 0;
    reserved = 0;
    // Clears the pointers without releasing anything, so this is for a new object. initFromStream
    // releases them instead, since it may meet strings already set.
    onBytes = nullptr;
    offBytes = nullptr;
}

void MidiEventMeta::deInit()
{
    releaseAndClear(onBytes);
    releaseAndClear(offBytes);
    EventMeta::deInit();
}

void MidiEventMeta::setOnBytes(String* s) { assignRetained(onBytes, s); }

void MidiEventMeta::setOffBytes(String* s) { assignRetained(offBytes, s); }

bool MidiEventMeta::matches(Event* event)
{
    // The cast gives null for a null event as well as for one that is not MIDI, so one test covers
    // both.
    auto* midi = dynamic_cast<ostrel_event::MidiEvent*>(event);
    if (!midi || int32_t(midi->getData1()) != number)
        return false;
    const uint32_t type = midi->getType();
    // With number 60, a kNote meta (4001) takes types 4001 and 4002 whose first data byte is 60. A
    // kControlChange meta (4006) with number 7 takes only type 4006 with first data byte 7. A meta
    // of type kNoteOff falls through to the exact comparison and does not take note-ons.
    if (getEventType() == kNote)
        return type == kNote || type == kNoteOff;
    return type == getEventType();
}

MidiEventMeta* MidiEventMeta::clone()
{
    MidiEventMeta* copy = create(MM(), getEventType());
    if (!copy)
        return nullptr;
    copyInto(copy);
    copy->number = number;
    copy->channel = channel;
    copy->reserved = reserved;
    copy->setOnBytes(metaStringCopy(onBytes));
    copy->setOffBytes(metaStringCopy(offBytes));
    return copy;
}

void MidiEventMeta::traverse(Visitor* visitor, void* arg)
{
    EventMeta::traverse(visitor, arg);
    // Either string may be null here; the visitor is handed it all the same.
    visitor->visit(onBytes, arg);
    visitor->visit(offBytes, arg);
}

uint32_t MidiEventMeta::totalStreamSize()
{
    // streamSize covers only this meta's own segments, so the strings written beside it are added.
    return streamSize() + totalStreamSizeOf(onBytes) + totalStreamSizeOf(offBytes);
}

void MidiEventMeta::writeReferencedObjects(ObjectOutputStream* out)
{
    EventMeta::writeReferencedObjects(out);
    // The strings go out as objects of their own, which the references in writeToStream then point
    // to.
    out->writeObject(onBytes);
    out->writeObject(offBytes);
}

void MidiEventMeta::writeToStream(ObjectOutputStream* out)
{
    EventMeta::writeToStream(out);
    // The size of 28 is the 8-byte header plus five 4-byte values: number, channel, reserved word
    // and two references. A new field has to change kSegmentSize, this method and initFromStream
    // together.
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeInt(number);
    out->writeInt(channel);
    out->writeUInt(reserved);
    out->writeObjectRef(onBytes);
    out->writeObjectRef(offBytes);
}

void MidiEventMeta::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    EventMeta::initFromStream(in, refNum);
    number = channel = 0;
    reserved = 0;
    // Drops strings from before the read, so none remain if the stream has no reference for them.
    releaseAndClear(onBytes);
    releaseAndClear(offBytes);
    in->nextSegment();
    number = in->readIntOrDefault(0);
    channel = in->readIntOrDefault(0);
    reserved = in->readUIntOrDefault(0);
    // A reference of the wrong type leaves this string null, and reading goes on with the next
    // one.
    setOnBytes(readMetaStringRef(in, "MidiEventMeta.initFromStream, on bytes"));
    setOffBytes(readMetaStringRef(in, "MidiEventMeta.initFromStream, off bytes"));
}

// --- OscEventMeta ---

OscEventMeta* OscEventMeta::create(MemoryManager* mm, const char* address)
{
    OscEventMeta* meta = ostrel_base::create<OscEventMeta>(mm);
    // A null address makes no String; clone relies on this and sets the address itself afterwards.
    if (meta && address)
        meta->setAddress(String::create(mm, address));
    return meta;
}

void OscEventMeta::init(uint32_t autorelease)
{
    EventMeta::init(autorelease);
    // Has to follow EventMeta::init, which sets the type to 0.
    setEventType(kOsc);
    address = nullptr;
}

void OscEventMeta::deInit()
{
    releaseAndClear(address);
    EventMeta::deInit();
}

void OscEventMeta::setAddress(String* s) { assignRetained(address, s); }

bool OscEventMeta::matches(Event* event)
{
    // Compares with kOsc itself and not with the stored event type, so a different type set or
    // loaded into this meta does not change what it takes.
    if (!address || !event || event->getType() != kOsc)
        return false;
    auto* osc = dynamic_cast<ostrel_event::OscEvent*>(event);
    // The whole address has to be equal: "/fader/1" does not take "/fader/10".
    return osc && osc->getAddress() && address->equals(osc->getAddress());
}

OscEventMeta* OscEventMeta::clone()
{
    OscEventMeta* copy = create(MM(), nullptr);
    if (!copy)
        return nullptr;
    copyInto(copy);
    copy->setAddress(metaStringCopy(address));
    return copy;
}

void OscEventMeta::traverse(Visitor* visitor, void* arg)
{
    EventMeta::traverse(visitor, arg);
    visitor->visit(address, arg);
}

uint32_t OscEventMeta::totalStreamSize() { return streamSize() + totalStreamSizeOf(address); }

void OscEventMeta::writeReferencedObjects(ObjectOutputStream* out)
{
    EventMeta::writeReferencedObjects(out);
    // Written ahead of the reference to it, like the byte strings of MidiEventMeta.
    out->writeObject(address);
}

void OscEventMeta::writeToStream(ObjectOutputStream* out)
{
    EventMeta::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeObjectRef(address);
}

void OscEventMeta::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    // The base takes the event type from the stream, replacing the kOsc that init set.
    EventMeta::initFromStream(in, refNum);
    releaseAndClear(address);
    in->nextSegment();
    setAddress(readMetaStringRef(in, "OscEventMeta.initFromStream, address"));
}

} // namespace ostrel_model
