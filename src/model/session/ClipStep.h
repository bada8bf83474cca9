#pragma once
// One step of a MIDI edit clip: the MIDI events that start in the step (the list's items)
// and the step's length in ticks, 840 to the quarter note. The step-grid sequencer's panel
// reads and edits the steps of its clip.
//
// Threads: the domain that holds the clip (the interface's, for the grid panel); editing
// retains, releases and logs, so it never runs on the render thread.

#include "base/ArrayList.h"

#include <cstdint>

namespace ostrel_event {
class MidiEvent;
}

namespace ostrel_model {

class ClipStep : public ostrel_base::ArrayList {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("clst");
    static constexpr const char* kClassName = "ClipStep";
    // Bytes of this level's segment: header and the length.
    static constexpr uint32_t kSegmentSize = 8 + 8;
    // Ticks of one quarter note: the length setDefaultTime gives.
    static constexpr double kTicksPerQuarter = 840.0;

    // A new step, autoreleased, with room for `capacity` events and length `time`.
    static ClipStep* create(ostrel_base::MemoryManager* mm, uint32_t capacity, double time);
    static ClipStep* cast(Object* o) { return ostrel_base::objectCast<ClipStep>(o); }

    // The in-place form of create, on a constructed step: autoreleased, empty, `capacity`
    // slots, length `time`.
    void initStep(uint32_t capacity, double time);

    double getTime() const { return time; }
    void setTime(double t) { time = t; }
    virtual void setDefaultTime() { time = kTicksPerQuarter; }

    // The first sequencer note (type 4020) whose note number, truncated, is `note`; null
    // when there is none.
    ostrel_event::MidiEvent* findNoteEvent(int32_t note);
    // Removes (and releases) the event findNoteEvent finds; nothing when there is none.
    void removeNoteEvent(int32_t note);

    // --- Object operations: the list's, then this level's segment ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return ArrayList::streamSize() + kSegmentSize; }
    void print() override;

private:
    int32_t indexOfNote(int32_t note);

    double time = 0.0;
};

} // namespace ostrel_model
