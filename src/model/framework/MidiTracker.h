#pragma once
// Condenses the MIDI traffic of one port into an activity record for the interface: the last
// held note, the last pitch-bend or pressure event, the last controller and the last program
// change, each reported once after it changed. A report is either a list of five-value groups
// (appendActivityValues) or one 32-bit word (getActivityWord); each report empties the three
// last-event fields, while the set of held notes stays.
//
// Threads: the owning module's render pass on the engine's render thread; no locking, no
// logging. The held notes sit in a fixed array of their own (a port passes every note through
// here, and a copied event per note was most of the cost); the tracker keeps a reference to
// the last events of the other kinds and allocates nothing. Not saved or streamed.

#include "base/Object.h"
#include "event/MidiEvent.h"

#include <cstdint>

namespace ostrel_base {
class ParamValueArray;
}

namespace ostrel_model {

class MidiTracker : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("mtrk");
    static constexpr const char* kClassName = "MidiTracker";
    // The bit of the activity word that says a program change came.
    static constexpr uint32_t kProgramBit = 0x1000000;

    // The most notes held at once: a note-on beyond them is not held.
    static constexpr uint32_t kMaxHeldNotes = 12;

    // A tracker with no note held and nothing changed; autoreleased.
    static MidiTracker* create(ostrel_base::MemoryManager* mm);
    static MidiTracker* cast(Object* o) { return ostrel_base::objectCast<MidiTracker>(o); }

    void init(uint32_t autorelease) override;
    void deInit() override;
    uint32_t getTypeCode() const override { return kTypeCode; }
    // The tracker, then the event it shows the last held note in.
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;

    // Files the event: note-ons join and note-offs leave the held notes; pitch-wheel and
    // pressure, controller and program events become the last of their kind. Any other event
    // changes nothing.
    void trackEvent(ostrel_event::MidiEvent* event);
    // When something changed: appends the held-note group (tag, 4001, note, velocity,
    // channel + 1, or tag, 4002, 0.0, 0.0, 0 when nothing is held), then a group for each last
    // event that is set, and clears them. Every report starts with the held-note group, so the
    // receiver always learns whether a note is held.
    void appendActivityValues(ostrel_base::ParamValueArray* list, int32_t tag);
    // 0 when nothing changed; else controller byte << 16 | bend byte << 8 | program bit |
    // velocity byte of the last held note, and the last events are cleared.
    uint32_t getActivityWord();

    uint32_t getChanged() const { return changed; }
    void setChanged(uint32_t flag) { changed = flag; }
    uint32_t getNumHeldNotes() const { return heldCount; }
    // The last held note (the tracker's own event, rewritten at each call and valid until the
    // next), or null when no note is held.
    ostrel_event::MidiEvent* getLastHeldNote() const;

    ostrel_event::MidiEvent* getLastBend() const { return lastBend; }
    void setLastBend(ostrel_event::MidiEvent* event) { ostrel_base::assignRetained(lastBend, event); }
    ostrel_event::MidiEvent* getLastController() const { return lastController; }
    void setLastController(ostrel_event::MidiEvent* event) { ostrel_base::assignRetained(lastController, event); }
    ostrel_event::MidiEvent* getLastProgram() const { return lastProgram; }
    void setLastProgram(ostrel_event::MidiEvent* event) { ostrel_base::assignRetained(lastProgram, event); }
    void clearBendAndController();

private:
    // What an activity report reads of a held note-on.
    struct HeldNote {
        float data1;
        float data2;
        uint32_t channelWord;
    };
    // A note-on joins unless the notes are full or its whole note number is held already (the
    // first stays); a velocity-0 note-on ends the note instead.
    void holdNote(const ostrel_event::MidiEvent* event);
    void endNote(const ostrel_event::MidiEvent* event);
    int32_t indexOfNote(int32_t noteNumber) const;

    uint32_t changed = 0;
    HeldNote held[kMaxHeldNotes] = {};
    uint32_t heldCount = 0;
    ostrel_event::MidiEvent* lastHeld = nullptr;
    ostrel_event::MidiEvent* lastBend = nullptr;
    ostrel_event::MidiEvent* lastController = nullptr;
    ostrel_event::MidiEvent* lastProgram = nullptr;
};

} // namespace ostrel_model
