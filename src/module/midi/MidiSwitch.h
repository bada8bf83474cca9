#pragma once
// The MIDI switch forwards one of four MIDI inputs (A to D) to its output. The selection
// advances every Beat Length beats of its clock input (Clocked), follows the CV Prog In
// voltage (Sequenced) or is set by hand (Manual); a rising edge on Trig In advances it in
// every mode. At every change the notes the switch forwarded and has not ended get their
// note-offs: in the frame of a switch the render made, before the new input's events; at
// frame 0 of the next cycle after a change from outside (panel, preset, automation).
//
// Threads: engine domain; render allocates the forwarded copies, the note-offs and tracker
// records from the engine's pools; a switch publishes Switch Value like any parameter change.

#include "module/midi/MidiProcBase.h"

namespace ostrel_model {
class ClockWatcher;
}

namespace ostrel_module {

class MidiSwitch : public ProcType<MidiSwitch> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("mdsw");
    static constexpr const char* kClassName = "MidiSwitch";
    static constexpr const char* kRefStr = "Ostl_MidiSwitch";
    static constexpr const char* kName = "MIDI Switch";
    static constexpr const char* kShortName = "MidiSwitch";
    static constexpr const char* kProtoName = "MidiSwitchProto";
    static constexpr const char* kCtlrClassName = "ZCMidiSwitchCtlr";

    static constexpr uint32_t kClockInPort = 28;
    static constexpr uint32_t kTrigInPort = 253;
    static constexpr uint32_t kCvProgInPort = 337;
    static constexpr uint32_t kMidiInAPort = 413; // B, C, D follow
    static constexpr uint32_t kMidiOutPort = 188;

    static constexpr uint32_t kSwitchModeParam = 178;
    static constexpr uint32_t kBeatLengthParam = 179;
    static constexpr uint32_t kProgRangeParam = 180;
    static constexpr uint32_t kSwitchValueParam = 181;
    enum Mode : int32_t { kClocked = 0, kSequenced = 1, kManual = 2 };
    static constexpr uint32_t kInputs = 4;

    static constexpr uint32_t kClockWasReset = 7008;
    static constexpr uint32_t kSequencerReset = 5001;

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);
    // The input a CV selects in Sequenced mode (NaN counts as 0).
    static int32_t selectionForCv(int32_t progRange, float cv);

    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;
    void paramWasSet(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue& oldValue,
                     const ostrel_base::ParamValue& newValue) override;
    // The clock input follows the group's clock.
    void autoConnect() override;
    // The clock watcher waits for a start; Clocked mode returns to A with a flush.
    void reset() override;
    void render(ostrel_model::RenderContext* context) override;

    ostrel_model::NoteTracker* getNoteTracker() const { return noteTracker; }
    uint32_t getBeatCount() const { return beatCount; }
    bool isFlushPending() const { return flushPending; }

protected:
    void resetState() override;
    // Deleted: every note sent and not ended gets its note-off at frame 0.
    void endSentNotes(ostrel_model::RenderContext* context) override;

private:
    uint32_t beatCount = 0;
    ostrel_model::ClockWatcher* clockWatcher = nullptr; // retained
    ostrel_model::NoteTracker* noteTracker = nullptr;   // retained: forwarded notes not ended
    bool flushPending = false;
    float lastTrig = 0.0f;
};

} // namespace ostrel_module
