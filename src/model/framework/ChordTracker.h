#pragma once
// The set of MIDI notes held down on one input: the note-on events themselves, at most one per
// whole note number, in arrival order or (when sorted) in ascending note order, and never more
// than maxNotes of them. Sequencers read it to know which keys are down; the MIDI activity
// tracker of a port keeps one to report the last held note.
//
// Threads: the domain that owns it, normally the engine's render thread. The list is made once
// with room for 16 notes and the limit defaults to 12, so holding notes never grows it; a
// copied note-on comes from the event's memory manager. No locking, no logging but print.

#include "base/Object.h"

#include <cstdint>

namespace ostrel_base {
class ArrayList;
}

namespace ostrel_event {
class MidiEvent;
}

namespace ostrel_model {

class ChordTracker : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("ctrk");
    static constexpr const char* kClassName = "ChordTracker";
    static constexpr uint32_t kListCapacity = 16;
    static constexpr uint32_t kDefaultMaxNotes = 12;

    // An empty, unsorted tracker holding at most 12 notes; autoreleased.
    static ChordTracker* create(ostrel_base::MemoryManager* mm);
    static ChordTracker* cast(Object* o) { return ostrel_base::objectCast<ChordTracker>(o); }

    // Object init, then the tracker's own fields.
    void init(uint32_t autorelease) override;
    // The tracker's fields without the object init.
    void initTracker();
    void deInit() override;
    uint32_t getTypeCode() const override { return kTypeCode; }
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void print() override;

    // addNote with a copy of the event.
    void noteOn(ostrel_event::MidiEvent* event) { addNote(event, 1); }
    // Holds the note unless the set is full or already holds it. A velocity-0 note-on ends the
    // held note instead (when the set is not full). With `copy` 0 the event itself is kept.
    void addNote(ostrel_event::MidiEvent* event, uint32_t copy);
    // Lets go of the held note with the event's whole note number, if any; velocity and the
    // limit play no part.
    void noteOff(ostrel_event::MidiEvent* event);
    void clear();

    uint32_t getNumNotes() const;
    // The held note-on events; callers read the list and never change it.
    ostrel_base::ArrayList* getNotes() const { return notes; }
    // The note number of the last event of the list (the highest held note when sorted);
    // 0.0 when nothing is held.
    float getLastNoteNum() const;

    // Changing the order does not reorder notes already held.
    void setSorted(uint32_t flag) { sorted = flag; }
    uint32_t getSorted() const { return sorted; }
    void setMaxNotes(uint32_t n) { maxNotes = n; }
    uint32_t getMaxNotes() const { return maxNotes; }
    uint32_t isChanged() const { return changed; }
    void setChanged(uint32_t flag) { changed = flag; }

private:
    // The index of the first held note with the same whole note number, or -1.
    int32_t indexOfNote(const ostrel_event::MidiEvent* event) const;
    // Where a note goes in a sorted set: before the first held note with a higher whole number.
    uint32_t sortedIndexFor(int32_t noteNumber) const;

    ostrel_base::ArrayList* notes = nullptr;
    uint32_t sorted = 0;
    uint32_t maxNotes = kDefaultMaxNotes;
    uint32_t changed = 0;
};

} // namespace ostrel_model
