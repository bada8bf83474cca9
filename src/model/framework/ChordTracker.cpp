/*
 * Keeps note-on events in a list, put in by addNote and taken out by noteOff, with the whole note
 * number as the key that links the two. addNote uses indexOfNote to refuse a number already held
 * and, in a sorted tracker, sortedIndexFor to pick the place. Storing or ending a note raises the
 * changed flag, which stays up until setChanged or initTracker lowers it.
 */
#include "model/framework/ChordTracker.h"

#include "base/ArrayList.h"
#include "base/Visitor.h"
#include "event/MidiEvent.h"

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_event::MidiEvent;

namespace {

// The cast is unchecked, so the list must hold nothing but MidiEvent objects.
MidiEvent* noteAt(ArrayList* list, uint32_t index) { return static_cast<MidiEvent*>(list->get(index)); }

} // namespace

ChordTracker* ChordTracker::create(ostrel_base::MemoryManager* mm) { return ostrel_base::create<ChordTracker>(mm); }

void ChordTracker::init(uint32_t autorelease)
{
    Object::init(autorelease);
    initTracker();
}

void ChordTracker::initTracker()
{
    // Releasing first lets initTracker run again on a used tracker without leaking the old list.
    ostrel_base::releaseAndClear(notes);
    notes = ArrayList::create(ownerManager(), 0, kListCapacity);
    sorted = 0;
    maxNotes = kDefaultMaxNotes;
    changed = 0;
}

void ChordTracker::deInit()
{
    ostrel_base::releaseAndClear(notes);
    Object::deInit();
}

void ChordTracker::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    if (notes)
        notes->traverse(visitor, arg);
}

void ChordTracker::print()
{
    logAt(ostrel_base::kLogPlain, "ChordTracker: %d notes {\n", int(getNumNotes()));
    for (uint32_t i = 0; i < getNumNotes(); ++i)
        noteAt(notes, i)->print();
    logAt(ostrel_base::kLogPlain, "}");
}

uint32_t ChordTracker::getNumNotes() const { return notes ? notes->size() : 0; }

int32_t ChordTracker::indexOfNote(const MidiEvent* event) const
{
    const int32_t number = event->getNoteNumber();
    for (uint32_t i = 0; i < getNumNotes(); ++i)
        if (noteAt(notes, i)->getNoteNumber() == number)
            return int32_t(i);
    return -1;
}

uint32_t ChordTracker::sortedIndexFor(int32_t noteNumber) const
{
    const uint32_t count = getNumNotes();
    // With 60 64 67 held, 65 goes to index 2, before 67, and 70 goes to 3, the end.
    for (uint32_t i = 0; i < count; ++i)
        if (noteAt(notes, i)->getNoteNumber() > noteNumber)
            return i;
    return count;
}

void ChordTracker::addNote(MidiEvent* event, uint32_t copy)
{
    // Lowering maxNotes below the current count removes nothing; it only turns new notes away.
    if (!event || !notes || getNumNotes() >= maxNotes)
        return;
    if (event->getVelocity() == 0.0f) {
        noteOff(event);
        return;
    }
    if (indexOfNote(event) >= 0)
        return; // a repeated note-on keeps the first event
    changed = 1;
    MidiEvent* stored = copy ? event->clone() : event;
    if (!stored)
        return;
    if (sorted)
        notes->insertAt(stored, int32_t(sortedIndexFor(stored->getNoteNumber())));
    else
        notes->add(stored);
}

void ChordTracker::noteOff(MidiEvent* event)
{
    if (!event || !notes)
        return;
    const int32_t index = indexOfNote(event);
    if (index >= 0)
        notes->removeAt(uint32_t(index));
    changed = 1;
}

void ChordTracker::clear()
{
    if (notes)
        notes->releaseAll();
}

float ChordTracker::getLastNoteNum() const
{
    const uint32_t count = getNumNotes();
    // This is the event's own float value, while matching notes goes by the whole number from
    // getNoteNumber.
    return count ? noteAt(notes, count - 1)->getData1() : 0.0f;
}

} // namespace ostrel_model
