/*
 * Carries one MIDI event and a 64-bit word from a source to a target. A message is filled either
 * by setup, reached through create, or by initFromStream, reached through the read factory, and it
 * holds a counted reference to its event until deInit. Domain and memory manager changes, size and
 * writing run the base class's part first and then extend to the event, if there is one.
 */
#include "event/MidiMessage.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectMeta.h"
#include "base/ObjectOutputStream.h"
#include "base/Visitor.h"

namespace ostrel_event {

using ostrel_base::ObjectMeta;
using ostrel_base::outPrintf;

MidiMessage* MidiMessage::create(MemoryManager* mm, const EntityId& source, const EntityId& target,
                                 MidiEvent* event, uint64_t word)
{
    MidiMessage* message = Object::construct<MidiMessage>(mm);
    if (message)
        message->setup(source, target, event, word);
    return message;
}

Object* MidiMessage::newFromStreamProc(MemoryManager* mm, ObjectInputStream* in, uint32_t refNum)
{
    outPrintf("MidiMessage, newFromStreamProc\n");
    MidiMessage* message = Object::construct<MidiMessage>(mm);
    if (message)
        message->initFromStream(in, refNum);
    return message;
}

ObjectMeta* MidiMessage::createObjectMeta(MemoryManager* mm)
{
    ObjectMeta* meta = ObjectMeta::create(mm, kTypeCode, kClassName, kShortName, uint32_t(sizeof(MidiMessage)));
    if (meta)
        meta->setNewFromStreamProc(&newFromStreamProc);
    return meta;
}

void MidiMessage::setup(const EntityId& newSource, const EntityId& newTarget, MidiEvent* event, uint64_t newWord)
{
    // The type is taken from the event at this moment; a message without an event gets type 0.
    Message::setup(newSource, newTarget, event ? event->getType() : 0, 0);
    setMidiEvent(event);
    word = newWord;
}

void MidiMessage::deInit()
{
    ostrel_base::releaseAndClear(midiEvent);
    word = 0;
    Message::deInit();
}

MidiMessage* MidiMessage::clone()
{
    // The event is cloned first so that the two messages never share one; a message without an
    // event gives a copy without one.
    MidiEvent* eventCopy = midiEvent ? midiEvent->clone() : nullptr;
    MidiMessage* copy = create(MM(), source, target, eventCopy, word);
    if (copy) {
        // create has just derived the type from the cloned event, so a type set separately on this
        // message has to be copied afterwards.
        copy->setType(eventType);
        copy->setValue(value);
    }
    return copy;
}

void MidiMessage::print() { outPrintf("MidiMessage[eventType: %d]\n", int(eventType)); }

void MidiMessage::setDomain(Object* domain)
{
    Message::setDomain(domain);
    if (midiEvent)
        midiEvent->setDomain(domain);
}

void MidiMessage::clearMemoryManager()
{
    Message::clearMemoryManager();
    if (midiEvent)
        midiEvent->clearMemoryManager();
}

void MidiMessage::traverse(Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(midiEvent, arg);
}

// Counts the event's full size because writeReferencedObjects puts its record in the stream,
// besides the 4-byte reference inside this segment.
uint32_t MidiMessage::totalStreamSize() { return streamSize() + (midiEvent ? midiEvent->totalStreamSize() : 0); }

void MidiMessage::writeReferencedObjects(ObjectOutputStream* out)
{
    Message::writeReferencedObjects(out);
    if (midiEvent)
        out->writeObject(midiEvent);
}

void MidiMessage::writeToStream(ObjectOutputStream* out)
{
    Message::writeToStream(out);
    // The order is fixed: initFromStream reads the reference and then the word, so a change here
    // needs the same change there and in kSegmentSize.
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeObjectRef(midiEvent);
    out->writeULong(word);
}

void MidiMessage::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Message::initFromStream(in, refNum);
    // Plain assignment releases nothing, so this expects a newly constructed message, as
    // newFromStreamProc supplies.
    midiEvent = nullptr;
    word = 0;
    in->nextSegment();
    midiEvent = MidiEvent::cast(in->readObjectRefOrDefault(nullptr));
    // The stream keeps its own reference to what it read; the message takes one more.
    if (midiEvent)
        midiEvent->retain();
    word = in->readULongOrDefault(0);
    outPrintf("MidiMessage.initFromStream\n");
}

} // namespace ostrel_event
