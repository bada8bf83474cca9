#pragma once
// What the MIDI input and output modules share: MIDI passes from the "MIDI In" port to the
// "MIDI Out" port unchanged and at its own control frame; Mute or Bypass stops it, ending
// the notes that went out and were not ended yet with note-offs at frame 0 of the first
// muted cycle; the input's activity (last held note, bend or pressure, controller, program)
// is published as one word in the "MIDI Activity" parameter for the panel. The two modules
// differ only in which side the patchbay connects to and in their automatic wiring.
//
// Threads: engine-domain modules; their definitions are built by the dispatcher at start-up.
// render runs on the render thread: the copies and note-offs come from the engine's pools,
// the activity change takes the pending array from the domain's manager; no lock, no log.

#include "model/framework/StandardModule.h"

#include <cstdint>

namespace ostrel_model {
class MidiTracker;
class NoteTracker;
}

namespace ostrel_module {

class MidiThruModule : public ostrel_model::StandardModule {
public:
    // Its own segment is a header only.
    static constexpr uint32_t kSegmentSize = 8;

    // --- port ids (each port's connections are stored in the parameter of the same id) ---
    static constexpr uint32_t kMidiInPort = 191;
    static constexpr uint32_t kMidiOutPort = 188;

    // --- parameters, in definition order after Bypass ---
    static constexpr uint32_t kMidiActivityParam = 495;
    static constexpr uint32_t kMuteParam = 334;
    static constexpr uint32_t kEffMuteParam = 215; // stored and offered; nothing here reads it
    // Value offsets the render reads by.
    static constexpr int32_t kBypassOffset = 0;
    static constexpr int32_t kMuteOffset = 4;

    // --- Object and lifecycle ---
    using StandardModule::init;
    // The standard module's fields, then both trackers made anew and the gate cleared.
    void initSelf() override;
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return StandardModule::streamSize() + kSegmentSize; }

    // The module-level properties of the standard module are not offered here.
    using StandardModule::setProperty;
    void setProperty(uint32_t propertyId, Object* value, Object* args) override;

    void render(ostrel_model::RenderContext* context) override;
    // The standard ports; the output keeps room to pass the input on without copies.
    void createPorts(ostrel_model::EngineContext* context) override;

    ostrel_model::NoteTracker* getNoteTracker() const { return noteTracker; }
    ostrel_model::MidiTracker* getMidiTracker() const { return midiTracker; }
    float getLastGate() const { return lastGate; }

protected:
    MidiThruModule() = default;
    // Deleted: the notes passed on and not ended get their note-offs at frame 0.
    void endSentNotes(ostrel_model::RenderContext* context) override;
    // The class name the stream line is logged under.
    virtual const char* streamLogName() const = 0;

private:
    void makeTrackers();
    // Tracks every event of `in`'s first `frames` frames and, with `out`, files its notes and
    // hands each on to the same frame of `out`: `out` reads `in`'s own chains when every event
    // reads as its copy would and `mayShare` (the cycle is rendered whole), else takes copies.
    void passEvents(ostrel_model::MediaBuffer* in, ostrel_model::MediaBuffer* out, uint32_t frames, bool mayShare);

    ostrel_model::NoteTracker* noteTracker = nullptr; // retained: notes passed on and not ended
    ostrel_model::MidiTracker* midiTracker = nullptr; // retained: the input's activity
    float lastGate = 0.0f;                            // 1 while MIDI passed in the last cycle
};

} // namespace ostrel_module
