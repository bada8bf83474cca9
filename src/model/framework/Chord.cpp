/*
 * Keeps a chord as three retained references: a name, a list of Integer offsets and a tag. The
 * setters swap a reference through assignRetained, and deInit gives back what the fields still
 * hold. The interval list may be missing, so addInterval makes it on demand and getNumIntervals
 * and getInterval read a missing one as empty. Streaming writes the held objects and a segment of
 * references to them, which initFromStream reads back in the same order.
 */
#include "model/framework/Chord.h"

#include "base/ArrayList.h"
#include "base/Integer.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/String.h"
#include "base/Visitor.h"

#include <initializer_list>

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::Integer;
using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::String;

namespace {

template <class T>
T* chordCloneIn(T* obj, MemoryManager* mm)
{
    return obj ? static_cast<T*>(obj->cloneWithMemoryManager(mm)) : nullptr;
}

} // namespace

Chord* Chord::create(MemoryManager* mm, String* name)
{
    Chord* chord = ostrel_base::create<Chord>(mm);
    if (chord)
        chord->setName(name);
    return chord;
}

void Chord::init(uint32_t autorelease)
{
    Object::init(autorelease);
    // Made with autorelease 0, so the field keeps the creation reference that deInit releases;
    // going through setTag would retain it once more.
    tag = String::create(MM(), 0, kDefaultTag);
}

void Chord::deInit()
{
    releaseAndClear(name);
    releaseAndClear(intervals);
    releaseAndClear(tag);
    Object::deInit();
}

void Chord::setName(String* value) { ostrel_base::assignRetained(name, value); }

void Chord::setNameFromText(const char* text) { setName(text ? String::create(MM(), text) : nullptr); }

void Chord::setIntervals(ArrayList* value) { ostrel_base::assignRetained(intervals, value); }

void Chord::setTag(String* value) { ostrel_base::assignRetained(tag, value); }

// --- intervals ---

void Chord::addInterval(int32_t semitones)
{
    if (!intervals)
        intervals = ArrayList::create(MM(), 0, kIntervalCapacity);
    if (intervals)
        intervals->add(Integer::create(MM(), semitones));
}

uint32_t Chord::getNumIntervals() const { return intervals ? intervals->size() : 0; }

int32_t Chord::getInterval(uint32_t i) const
{
    // An entry that is not an Integer also reads as 0, the same value as the root, so callers need
    // getNumIntervals to tell them apart: for 0 4 7, index 0 gives 0 with a count of 3.
    auto* value = intervals ? dynamic_cast<Integer*>(intervals->get(i)) : nullptr;
    return value ? value->getValue() : 0;
}

// --- Object operations ---

void Chord::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(name, arg);
    visitor->visit(intervals, arg);
    visitor->visit(tag, arg);
}

Object* Chord::clone() { return cloneWithMemoryManager(MM()); }

Object* Chord::cloneWithMemoryManager(MemoryManager* mm)
{
    Chord* copy = ostrel_base::create<Chord>(mm);
    if (!copy)
        return nullptr;
    // These replace whatever the new object was set up with, so a null tag stays null in the copy
    // instead of turning into the default.
    ostrel_base::assignRetained(copy->name, chordCloneIn(name, mm));
    ostrel_base::assignRetained(copy->intervals, chordCloneIn(intervals, mm));
    ostrel_base::assignRetained(copy->tag, chordCloneIn(tag, mm));
    return copy;
}

void Chord::print()
{
    ostrel_base::outPrintf("Chord[%s:", name ? name->getChars() : "");
    for (uint32_t i = 0; i < getNumIntervals(); ++i)
        ostrel_base::outPrintf(" %d", int(getInterval(i)));
    ostrel_base::outPrintf("]\n");
}

// --- stream form ---

void Chord::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    Object::initFromStream(in, refNum);
    // The defaults go in before the references are read, because they are the fallbacks handed to
    // readObjectRefOrDefault below.
    setIntervals(ArrayList::create(MM(), kIntervalCapacity));
    setTag(String::create(MM(), kDefaultTag));
    in->nextSegment();
    Object* readName = in->readObjectRefOrDefault(nullptr);
    Object* readIntervals = in->readObjectRefOrDefault(intervals);
    Object* readTag = in->readObjectRefOrDefault(tag);
    auto* typedName = dynamic_cast<String*>(readName);
    auto* typedIntervals = dynamic_cast<ArrayList*>(readIntervals);
    auto* typedTag = dynamic_cast<String*>(readTag);
    // A null reference passes quietly; only an object that fails its cast is logged. Its field
    // then ends up null, not at the default, because the setters below store the failed cast.
    if ((readName && !typedName) || (readIntervals && !typedIntervals) || (readTag && !typedTag))
        logError("Chord.initFromStream, a field of the wrong class was dropped\n");
    setName(typedName);
    setIntervals(typedIntervals);
    setTag(typedTag);
}

void Chord::writeReferencedObjects(ostrel_base::ObjectOutputStream* out)
{
    Object::writeReferencedObjects(out);
    for (Object* held : {static_cast<Object*>(name), static_cast<Object*>(intervals), static_cast<Object*>(tag)})
        if (held)
            out->writeObject(held);
}

void Chord::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    Object::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
    // The order must match the reads in initFromStream, and the number of references must match
    // kSegmentSize.
    out->writeObjectRef(name);
    out->writeObjectRef(intervals);
    out->writeObjectRef(tag);
}

uint32_t Chord::totalStreamSize()
{
    return streamSize() + ostrel_base::totalStreamSizeOf(name) + ostrel_base::totalStreamSizeOf(intervals) +
           ostrel_base::totalStreamSizeOf(tag);
}

} // namespace ostrel_model
