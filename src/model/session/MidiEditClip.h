#pragma once
// A clip whose items are steps: the note grid of the step-grid sequencer's panel. Each item
// of the data list is a ClipStep holding the MIDI events that start in that step; the steps
// carry no beat locations (the location list stays empty). Streams like the other clips but
// is never read from a file (no class record makes one).
//
// Threads: the domain that holds the panel's clip (the interface's); edits clone, release
// and log, so never on the render thread.

#include "model/session/Clip.h"

#include <cstdint>

namespace ostrel_event {
class MidiEvent;
}

namespace ostrel_model {

class ClipStep;

class MidiEditClip : public Clip {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("mcl2");
    static constexpr const char* kClassName = "MidiEditClip";
    static constexpr uint32_t kSegmentSize = 8;
    // Room for events each new step starts with.
    static constexpr uint32_t kStepCapacity = 4;

    // A MIDI clip of `numSteps` empty steps, each `stepLength` ticks long; autoreleased.
    static MidiEditClip* create(ostrel_base::MemoryManager* mm, uint32_t numSteps, double stepLength);
    static MidiEditClip* cast(Object* o) { return ostrel_base::objectCast<MidiEditClip>(o); }

    using Clip::init;
    // Clip::init with one list slot per step, then the steps.
    void init(uint32_t mediaType, uint32_t numSteps, double stepLength);

    uint32_t getNumSteps() const { return getNumItems(); }
    // The step at `index`; null outside the clip (or where a damaged list holds no step).
    ClipStep* getStep(int32_t index) const;
    // Appends a clone of `event` to the step; an index outside the clip logs an error and
    // changes nothing. False when nothing was added.
    bool addMidiEvent(ostrel_event::MidiEvent* event, int32_t stepIndex);
    // The step's first sequencer note of number `note`; null outside the clip.
    ostrel_event::MidiEvent* findNoteAtStep(int32_t stepIndex, int32_t note) const;
    // Removes and releases that note; nothing outside the clip.
    void deleteNoteAtStep(int32_t stepIndex, int32_t note);

    // --- Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Clip::streamSize() + MidiEditClip::localStreamSize(); }
    void deInit() override;
    void print() override;

protected:
    // Steps have no locations: only the capture index is checked.
    void checkReadLists() override;

private:
    bool isStepIndex(int32_t index) const { return index >= 0 && uint32_t(index) < getNumSteps(); }
};

} // namespace ostrel_model
