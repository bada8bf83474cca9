#pragma once
// The keyboard: the model side of an on-screen keyboard. Its state is 24 note slots stored as
// parameters; the panel's keyboard, incoming MIDI notes and the pads of a control surface
// fill and empty them, and whenever the slots change the module ends the notes that left the
// set and starts those that joined it, all at frame 0 of the next cycle (note-offs first).
// Hold latches notes, mono keeps one, and the transport's panic sends all-notes-off on all
// 16 channels.
//
// Threads: engine domain only: panel changes, control-surface calls and render arrive there
// one at a time. Render allocates only the events it sends (from the engine's pools); the
// sounding list has room for every slot, so it never grows in render.

#include "module/midi/MidiProcBase.h"

#include <cstdint>

namespace ostrel_base {
class ArrayList;
}

namespace ostrel_module {

class Keyboard : public ProcType<Keyboard> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("keyb");
    static constexpr const char* kClassName = "Keyboard";
    static constexpr const char* kRefStr = "Ostl_Keyboard";
    static constexpr const char* kName = "Keyboard";
    static constexpr const char* kShortName = "Keyboard";
    static constexpr const char* kProtoName = "KeyboardProto";
    static constexpr const char* kCtlrClassName = "ZCKeyboardCtlr";

    static constexpr uint32_t kMidiInPort = 191;
    static constexpr uint32_t kMidiOutPort = 188;

    static constexpr uint32_t kMute = 33;
    static constexpr uint32_t kHold = 475;
    static constexpr uint32_t kMode = 490;
    static constexpr uint32_t kClear = 425;
    static constexpr uint32_t kNoteOffsets = 476;
    static constexpr uint32_t kBaseOctave = 37;
    static constexpr uint32_t kVelBase = 38;
    static constexpr uint32_t kMidiChannel = 35;
    static constexpr uint32_t kNoteVelocity = 714;

    static constexpr uint32_t kSlots = 24;
    static constexpr int32_t kEmptySlot = -1;
    static constexpr int32_t kMaxOffset = 60;
    static constexpr float kEmptyVelocity = 0.75f;
    static constexpr uint32_t kListCapacity = 8;
    static constexpr uint32_t kChannels = 16;
    // The pad keyboard's press colour.
    static constexpr uint32_t kPressedPadColour = 15;

    static constexpr uint32_t kTransportPanic = 7007;
    static constexpr uint32_t kClockStop = 7002;
    static constexpr uint32_t kTransportReset = 7003;

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);

    // --- Object and lifecycle ---
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;

    // --- module protocol ---
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;
    void initProdData() override;
    void paramWasSet(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue& oldValue,
                     const ostrel_base::ParamValue& newValue) override;
    void presetWasSet(int32_t presetNum) override;
    void autoConnect() override;
    void render(ostrel_model::RenderContext* context) override;

    // --- the pad grid ---
    void gr_RackNavTo(ostrel_model::GridRemote* manager) override;
    void gr_HandleRemoteMidiEvent(ostrel_model::GridRemote* manager, ostrel_event::MidiEvent* event) override;
    uint32_t gr_AcceptsRemoteMidi(ostrel_model::GridRemote*) override { return 1; }
    void gr_UpdateFullGrid(ostrel_model::GridRemote* manager, uint32_t* colours, uint32_t columns,
                           uint32_t rows) override;
    void getPageButtonColors(ostrel_model::GridRemote* manager, uint32_t* colours, uint32_t count) override;
    // A press without velocity: the pad plays at "Vel Base".
    uint32_t gr_HandleGridPress(ostrel_model::GridRemote* manager, uint32_t row, uint32_t column, uint32_t pressed,
                                uint32_t* colour, uint32_t* style) override;
    // A press from a velocity-sensitive pad plays at the pad's own velocity.
    uint32_t gr_HandleGridButtonWithVelocity(ostrel_model::GridRemote* manager, float velocity, uint32_t row,
                                             uint32_t column, uint32_t pressed, uint32_t* colour,
                                             uint32_t* style) override;
    // A pad of the keyboard layout pressed or released at `velocity`: a note on or off joins
    // the pad list, the pad lights (15) or gets its layout colour back. Answers 0.
    uint32_t gridButton(ostrel_model::GridRemote* manager, uint32_t row, uint32_t column, uint32_t pressed,
                        float velocity);

    // --- slots ---
    // A note-on (n, velocity): into the first empty slot, or, with Hold, out of its slot.
    void addNote(float note, float velocity);
    // A note-off (only without Hold): the first slot holding the note is emptied.
    void removeNote(float note);
    int32_t slotOffset(uint32_t slot);
    uint32_t soundingCount() const;
    uint32_t padListCount() const;
    uint32_t isDirty() const { return dirty; }
    uint32_t isPanicPending() const { return panic; }

protected:
    void resetState() override;
    // Deleted: every note sent and not ended gets its note-off at frame 0.
    void endSentNotes(ostrel_model::RenderContext* context) override;

private:
    void emptySlot(uint32_t slot);
    void emptyAllSlots();
    int32_t offsetFor(float note);
    void resync(ostrel_model::MediaBuffer* out);

    ostrel_base::ArrayList* sounding = nullptr; // retained; the note-ons sent and not ended
    ostrel_base::ArrayList* pads = nullptr;     // retained; events from a control surface
    // The key whose press filled each slot and the offset it wrote there (kEmptySlot: none):
    // its release empties that slot even when Base Octave changed while it was held.
    int16_t slotKey[kSlots];
    int16_t slotKeyOffset[kSlots];
    uint32_t panic = 0;
    uint32_t dirty = 0;
};

} // namespace ostrel_module
