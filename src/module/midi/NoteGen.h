#pragma once
// The note generator turns control voltages into MIDI notes: a pitch input (semitones above a
// base note), a gate and a velocity play one main note, and two optional sub-notes at fixed or
// CV-controlled offsets follow it on their own channels. A rising gate starts the notes, a
// falling gate ends them; in legato mode a pitch change while the gate is high starts the new
// notes before ending the old ones. Each held slot is emptied as its note-off goes out, so no
// note-off is sent twice and none reaches a newer note of the same number.
//
// Threads: engine domain; render allocates the events it sends from the engine's pools.

#include "module/midi/MidiProcBase.h"

namespace ostrel_module {

class NoteGen : public ProcType<NoteGen> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("nteg");
    static constexpr const char* kClassName = "NoteGen";
    static constexpr const char* kRefStr = "Ostl_NoteGen";
    static constexpr const char* kName = "Note Generator";
    static constexpr const char* kShortName = "NoteGen";
    static constexpr const char* kProtoName = "NoteGenProto";
    static constexpr const char* kCtlrClassName = "ZCNoteGenCtlr";

    // --- ports (and their reference parameters) ---
    static constexpr uint32_t kIntervalPort = 51;
    static constexpr uint32_t kGatePort = 52;
    static constexpr uint32_t kVelocityPort = 53;
    static constexpr uint32_t kSub1OffsetPort = 43;
    static constexpr uint32_t kSub2OffsetPort = 48;
    static constexpr uint32_t kMidiOutPort = 188;

    // --- parameters ---
    static constexpr uint32_t kMuteParam = 33;
    static constexpr uint32_t kBaseNoteParam = 36;
    static constexpr uint32_t kBaseOctaveParam = 37;
    static constexpr uint32_t kVelBaseParam = 38;
    static constexpr uint32_t kVelScaleParam = 39;
    static constexpr uint32_t kBaseNoteNumberParam = 54;
    static constexpr uint32_t kLegatoParam = 55;
    static constexpr uint32_t kQuantizeModeParam = 56;
    static constexpr uint32_t kChannelParam = 35;
    static constexpr uint32_t kSub1MuteParam = 41;
    static constexpr uint32_t kSub1OffsetParam = 42;
    static constexpr uint32_t kSub1ChannelParam = 45;
    static constexpr uint32_t kSub2MuteParam = 46;
    static constexpr uint32_t kSub2OffsetParam = 47;
    static constexpr uint32_t kSub2ChannelParam = 50;

    static constexpr uint32_t kTransportPanic = 7007;
    static constexpr uint32_t kClockStop = 7002;
    static constexpr uint32_t kClockReset = 7003;
    static constexpr uint32_t kSlots = 3;

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);

    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;
    void initProdData() override;
    void paramWasSet(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue& oldValue,
                     const ostrel_base::ParamValue& newValue) override;
    void autoConnect() override;
    void reset() override;
    void setTrackEnabled(uint32_t enabled) override;
    void render(ostrel_model::RenderContext* context) override;

    // The note-on last sent for slot 0 (main), 1 and 2 (sub-notes) and not yet ended.
    ostrel_event::MidiEvent* getHeld(uint32_t slot) const { return slot < kSlots ? held[slot] : nullptr; }
    float getLastNote() const { return lastNote; }
    float getLastGate() const { return lastGate; }

protected:
    void resetState() override;
    // Deleted: every note sent and not ended gets its note-off at frame 0.
    void endSentNotes(ostrel_model::RenderContext* context) override;

private:
    // Note-offs at `frame` for the held slots, each slot emptied.
    void endHeld(ostrel_model::MediaBuffer* out, uint32_t frame);
    static void sendOffs(StandardModule* self, ostrel_event::MidiEvent* const* events, ostrel_model::MediaBuffer* out,
                         uint32_t frame);
    void hold(uint32_t slot, ostrel_event::MidiEvent* event);

    ostrel_event::MidiEvent* held[kSlots] = {}; // retained copies
    float lastNote = 0.0f;
    float lastGate = 0.0f;
    uint32_t panicRequest = 0;
    uint32_t allOffRequest = 0;
};

} // namespace ostrel_module
