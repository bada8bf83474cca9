/*
 * Keeps an ordered list of chords with a name and one further object of any class, all retained by
 * the family. Chords are appended with addChord and looked up by position with getChord, which
 * checks both the range and the class of the entry. A list that arrives from a stream passes
 * through checkedChords before the family takes it, while setChords on its own stores a list
 * unchecked. Cloning copies the held objects into the given memory manager.
 */
#include "model/framework/ChordFamily.h"

#include "base/ArrayList.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "model/framework/Chord.h"

#include <initializer_list>

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::String;

namespace {

template <class T>
T* chordFamilyCloneIn(T* obj, MemoryManager* mm)
{
    return obj ? static_cast<T*>(obj->cloneWithMemoryManager(mm)) : nullptr;
}

} // namespace

ChordFamily* ChordFamily::create(MemoryManager* mm) { return ostrel_base::create<ChordFamily>(mm); }

void ChordFamily::init(uint32_t autorelease)
{
    Object::init(autorelease);
    // Made up front with room for 16 chords; addChord makes a list again if setChords or a stream
    // left the field null.
    chords = ArrayList::create(MM(), 0, kChordCapacity);
}

void ChordFamily::deInit()
{
    releaseAndClear(chords);
    releaseAndClear(name);
    releaseAndClear(extra);
    Object::deInit();
}

void ChordFamily::setName(String* value) { ostrel_base::assignRetained(name, value); }

void ChordFamily::setNameFromText(const char* text) { setName(text ? String::create(MM(), text) : nullptr); }

void ChordFamily::setExtra(Object* value) { ostrel_base::assignRetained(extra, value); }

void ChordFamily::setChords(ArrayList* value) { ostrel_base::assignRetained(chords, value); }

// --- chords ---

void ChordFamily::addChord(Chord* chord)
{
    if (!chords)
        chords = ArrayList::create(MM(), 0, kChordCapacity);
    if (chords)
        chords->add(chord);
}

uint32_t ChordFamily::getNumChords() const { return chords ? chords->size() : 0; }

Chord* ChordFamily::getChord(uint32_t index) const
{
    // With 3 chords, index 3 gives null. A null entry kept by checkedChords does too, so a null
    // result is possible even below getNumChords.
    if (!chords || index >= chords->size())
        return nullptr;
    return dynamic_cast<Chord*>(chords->get(index));
}

// --- Object operations ---

void ChordFamily::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(chords, arg);
    visitor->visit(name, arg);
    visitor->visit(extra, arg);
}

Object* ChordFamily::clone() { return cloneWithMemoryManager(MM()); }

Object* ChordFamily::cloneWithMemoryManager(MemoryManager* mm)
{
    ChordFamily* copy = ostrel_base::create<ChordFamily>(mm);
    if (!copy)
        return nullptr;
    // A family whose list is null gets a copy with a null list, although init gives a new family
    // an empty one.
    ostrel_base::assignRetained(copy->chords, chordFamilyCloneIn(chords, mm));
    ostrel_base::assignRetained(copy->name, chordFamilyCloneIn(name, mm));
    ostrel_base::assignRetained(copy->extra, chordFamilyCloneIn(extra, mm));
    return copy;
}

void ChordFamily::print()
{
    ostrel_base::outPrintf("ChordFamily[%s, %u chords]\n", name ? name->getChars() : "", getNumChords());
}

// --- stream form ---

ArrayList* ChordFamily::checkedChords(ArrayList* list)
{
    if (!list)
        return nullptr;
    for (uint32_t i = 0; i < list->size(); ++i) {
        Object* entry = list->get(i);
        // Null entries stay in the list, so they do not shift the chords after them.
        if (!entry || dynamic_cast<Chord*>(entry))
            continue;
        logError("ChordFamily.initFromStream, entry %u is not a Chord, left out\n", i);
        // Stepping back makes the loop look at the entry that moved into the freed place. At i = 0
        // the unsigned counter wraps to its maximum and the loop's ++i brings it back to 0, so the
        // next entry is still checked.
        list->removeAt(i--);
    }
    return list;
}

void ChordFamily::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    Object::initFromStream(in, refNum);
    in->nextSegment();
    Object* readChords = in->readObjectRefOrDefault(nullptr);
    Object* readName = in->readObjectRefOrDefault(nullptr);
    // Any class is accepted for this reference, so it has no cast and no part in the check below.
    Object* readExtra = in->readObjectRefOrDefault(nullptr);
    auto* typedChords = dynamic_cast<ArrayList*>(readChords);
    auto* typedName = dynamic_cast<String*>(readName);
    if ((readChords && !typedChords) || (readName && !typedName))
        logError("ChordFamily.initFromStream, a field of the wrong class was dropped\n");
    setChords(checkedChords(typedChords));
    setName(typedName);
    setExtra(readExtra);
}

void ChordFamily::writeReferencedObjects(ostrel_base::ObjectOutputStream* out)
{
    Object::writeReferencedObjects(out);
    // The casts give the braced list a single element type; extra is an Object pointer already.
    // Nulls are skipped here, but writeToStream still writes a reference for them, which keeps the
    // segment at its fixed size.
    for (Object* held : {static_cast<Object*>(chords), static_cast<Object*>(name), extra})
        if (held)
            out->writeObject(held);
}

void ChordFamily::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    Object::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
    // The chord list comes before the name, and initFromStream reads in this order.
    out->writeObjectRef(chords);
    out->writeObjectRef(name);
    out->writeObjectRef(extra);
}

uint32_t ChordFamily::totalStreamSize()
{
    return streamSize() + ostrel_base::totalStreamSizeOf(chords) + ostrel_base::totalStreamSizeOf(name) +
           ostrel_base::totalStreamSizeOf(extra);
}

} // namespace ostrel_model
