#pragma once
// Condenses the MIDI traffic of one port into an activity record for the interface: the last
// held note, the last pitch-bend or pressure event, the last controller and the last program
// change, each reported once after it changed. A report is either a list of five-value groups
// (appendActivityValues) or one 32-bit word (getActivityWord); each report empties the three
// last-event fields, while the set of held notes stays.
//
// Threads: the owning module's render pass on the engine's render thread; no locking, no
// logging. The held notes sit in a fixed array of their own (a port passes every note through
// here, and a copied event per note was most of the cost); the last event of each other kind
// is copied into an event the tracker owns (made with the tracker), so tracking retains and
// releases nothing and allocates nothing. Not saved or streamed.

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
    // changes nothing. Inline: a port passes every event through here; only notes leave it.
    [[gnu::always_inline]] void trackEvent(const ostrel_event::MidiEvent* event)
    {
        if (!event)
            return;
        using ostrel_event::MidiEvent;
        const uint32_t type = event->getType();
        if (type == MidiEvent::kNoteOn || type == MidiEvent::kNoteOff) {
            if (!trackNote(event))
                return;
        } else if (type >= MidiEvent::kPitchWheel && type <= MidiEvent::kChannelPressure) {
            remember(kBendSet, lastBend, event);
        } else if (type == MidiEvent::kProgramChange || type == MidiEvent::kSysEx) {
            remember(kProgramSet, lastProgram, event);
        } else if (type >= MidiEvent::kControlChange && type <= MidiEvent::kNrpn) {
            remember(kControllerSet, lastController, event);
        } else {
            return;
        }
        changed = 1;
    }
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

    // The last event of each kind, or null when none came since the last report: the
    // tracker's own event carrying the type, channel word and data values of the one tracked
    // (valid while the tracker lives). A setter copies those fields; null forgets the kind.
    ostrel_event::MidiEvent* getLastBend() const { return shownIf(kBendSet, lastBend); }
    void setLastBend(const ostrel_event::MidiEvent* event) { remember(kBendSet, lastBend, event); }
    ostrel_event::MidiEvent* getLastController() const { return shownIf(kControllerSet, lastController); }
    void setLastController(const ostrel_event::MidiEvent* event)
    {
        remember(kControllerSet, lastController, event);
    }
    ostrel_event::MidiEvent* getLastProgram() const { return shownIf(kProgramSet, lastProgram); }
    void setLastProgram(const ostrel_event::MidiEvent* event) { remember(kProgramSet, lastProgram, event); }
    void clearBendAndController() { recent &= ~(kBendSet | kControllerSet); }

private:
    // What an activity report reads of a held note-on; `number` is data1 as a whole note
    // number, worked out once when the note comes.
    struct HeldNote {
        float data1;
        float data2;
        uint32_t channelWord;
        int32_t number;
    };
    // Which of the last-event copies are set.
    static constexpr uint32_t kBendSet = 1;
    static constexpr uint32_t kControllerSet = 2;
    static constexpr uint32_t kProgramSet = 4;

    // A note-on or note-off: held or ended; false (nothing changed) for a note-on whose
    // velocity is neither above 0 nor 0. Inline with the rest of the note work: every note a
    // port passes comes here.
    bool trackNote(const ostrel_event::MidiEvent* event)
    {
        // The note-on of velocity 0 ends its note; one of a velocity below 0 (or not a number)
        // is neither an on nor an off.
        const float velocity = event->getVelocity();
        const bool on = event->getType() == ostrel_event::MidiEvent::kNoteOn;
        if (on && velocity > 0.0f)
            holdNote(event);
        else if (!on || velocity == 0.0f)
            endNote(event);
        else
            return false;
        return true;
    }
    // A note-on joins unless the notes are full or its whole note number is held already (the
    // first stays).
    void holdNote(const ostrel_event::MidiEvent* event)
    {
        if (heldCount >= kMaxHeldNotes)
            return;
        const int32_t number = wholeNote(event->getData1());
        if (indexOfNote(number) >= 0)
            return;
        held[heldCount++] = HeldNote{event->getData1(), event->getData2(), event->getChannelWord(), number};
    }
    void endNote(const ostrel_event::MidiEvent* event)
    {
        const int32_t index = indexOfNote(wholeNote(event->getData1()));
        if (index < 0)
            return;
        for (uint32_t i = uint32_t(index) + 1; i < heldCount; ++i)
            held[i - 1] = held[i];
        --heldCount;
    }
    // The event's note number as getNoteNumber gives it, worked in single precision: no float
    // lies between the largest int32 and 2^31, so the two limits are the same comparisons.
    static int32_t wholeNote(float v)
    {
        if (v > -2147483648.0f && v < 2147483648.0f) [[likely]]
            return int32_t(v);
        if (!(v == v))
            return 0;
        return v > 0.0f ? INT32_MAX : INT32_MIN;
    }
    int32_t indexOfNote(int32_t noteNumber) const
    {
        for (uint32_t i = 0; i < heldCount; ++i)
            if (held[i].number == noteNumber)
                return int32_t(i);
        return -1;
    }
    ostrel_event::MidiEvent* shownIf(uint32_t bit, ostrel_event::MidiEvent* copy) const
    {
        return (recent & bit) ? copy : nullptr;
    }
    void remember(uint32_t bit, ostrel_event::MidiEvent* copy, const ostrel_event::MidiEvent* event)
    {
        if (!event || !copy) {
            recent &= ~bit;
            return;
        }
        copy->setType(event->getType());
        copy->setChannel(event->getChannelWord());
        copy->setData1(event->getData1());
        copy->setData2(event->getData2());
        recent |= bit;
    }
    // Takes the copy of a kind for a report: null when it is not set; it is unset afterwards.
    const ostrel_event::MidiEvent* takeRecent(uint32_t bit, const ostrel_event::MidiEvent* copy)
    {
        if (!(recent & bit))
            return nullptr;
        recent &= ~bit;
        return copy;
    }

    uint32_t changed = 0;
    uint32_t recent = 0;
    HeldNote held[kMaxHeldNotes] = {};
    uint32_t heldCount = 0;
    ostrel_event::MidiEvent* lastHeld = nullptr;
    // Owned (made at init): each holds the fields of the last event of its kind.
    ostrel_event::MidiEvent* lastBend = nullptr;
    ostrel_event::MidiEvent* lastController = nullptr;
    ostrel_event::MidiEvent* lastProgram = nullptr;
};

} // namespace ostrel_model
