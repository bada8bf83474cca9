#pragma once
// The logic side of a performance controller, in an engine domain: keeps the current stack
// (a group of the session, by its index) and its first module that accepts performance
// control, and applies the dispatch's commands to it: the keyboard mode (1 Off, 2 real-time
// record, 3 step record, 4 transpose, 5 thru; written into the sequencer's "Input Mode" as
// mode - 1), the operation keys, the group's presets, the keyboard's notes by mode, and the
// stack and global knobs, which reach MIDI-learned parameters through the engine's MIDI entry
// on channels of their own (17 for the global controls, 18 + the group number for a stack).
//
// Stepping visits the stacks the stack keys address (group indexes 1 to the last) in order
// both ways, wrapping from the last to the first and back; the session's first group (its
// master section) is never stepped to. Every change of stack returns the mode to Off first.
//
// Threads: the engine's render thread. Nothing here blocks or allocates from the general
// heap; events and MIDI come from the engine's memory manager.

#include "base/EntityId.h"
#include "model/remote/RemoteManagerBase.h"

namespace ostrel_event {
class RemoteParamCommand;
}

namespace ostrel_model {

class Group;
class Module;
class PerfCtlrSpec;
class PerfControlled;

class PerfRemoteManager : public RemoteManagerBase {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("prfm");
    // Keyboard modes.
    static constexpr uint32_t kModeOff = 1;
    static constexpr uint32_t kModeRtRec = 2;
    static constexpr uint32_t kModeStepRec = 3;
    static constexpr uint32_t kModeTranspose = 4;
    static constexpr uint32_t kModeThru = 5;
    // Sequencer parameters it sets.
    static constexpr uint32_t kInvert = 29;
    static constexpr uint32_t kMainMute = 33;
    static constexpr uint32_t kEvolveX = 547;
    static constexpr uint32_t kEvolveY = 548;
    static constexpr uint32_t kEvolveZ = 549;
    static constexpr uint32_t kGenerate = 566;
    static constexpr uint32_t kDoubleSeq = 702;
    static constexpr uint32_t kSemitoneOffset = 711;
    static constexpr uint32_t kClearSeq = 766;
    static constexpr uint32_t kInputMode = 767;
    static constexpr uint32_t kShiftLeft = 5002;
    static constexpr uint32_t kShiftRight = 5003;
    // The channels the knobs' events carry: outside the sixteen of MIDI, for learn and the
    // engine's subscribers only.
    static constexpr uint32_t kGlobalChannel = 17;
    static constexpr uint32_t kStackChannelBase = 18;
    static constexpr int32_t kMaxTranspose = 24;

    static PerfRemoteManager* make(ostrel_base::MemoryManager* mm, PerfCtlrSpec* spec, uint32_t index);

    // --- RemoteManagerBase ---
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;
    void addSession(Session* session) override;
    void resetNavigation() override;
    void handleGroupAdded(const ostrel_base::EntityId& eid) override;
    void handleGroupRemoved(const ostrel_base::EntityId& eid) override;
    void handleModuleAdded(const ostrel_base::EntityId& eid) override;
    void handleModuleRemoved(const ostrel_base::EntityId& eid) override;
    void setCurrModule(Module* module, int32_t index) override;

    // --- own operations ---
    virtual void uiSetCurrentGroupIndex(int32_t index);
    // The session's group at column + 8 x section (from index 0), or null.
    virtual Group* getGroup(uint32_t column, uint32_t section);
    void handleKeyCommand(ostrel_event::RemoteParamCommand* command);
    void handleKnobEvent(ostrel_event::RemoteParamCommand* command, uint32_t global);
    void handleKeysEvent(ostrel_event::RemoteParamCommand* command);
    // To the next stack with a performance module in `direction` (+1 or -1); nothing without one.
    void stepStack(int32_t direction);
    // The first performance module of the next such stack in `direction`, and its index.
    Module* findStack(int32_t direction, int32_t* index);
    // Stack key n: the session's group n + 1.
    void selectStack(int32_t n);
    // Modes 1 to 5, with a current module; any other mode is refused with a line.
    void setMode(uint32_t m, uint32_t notify);
    void performOp(uint32_t key, int32_t value);

    uint32_t getMode() const { return mode; }
    // The current stack's index in the session's group list, -1 when none.
    int32_t getStackIndex() const { return stackIndex; }
    // The first module of `group` that accepts performance control, or null.
    Module* firstPerfModule(Group* group) const;

    uint32_t getTypeCode() const override { return kTypeCode; }
    void print() override;

private:
    void setModuleInt(uint32_t paramId, int32_t value);
    void pulse(uint32_t paramId);
    void toggleSeqMute();
    void stepPreset(int32_t step);
    void announceCurrModuleGroup();
    void returnToOff();
    // Makes `group` (at `index`) current with its first performance module.
    void takeStack(Group* group, int32_t index, bool announce);
    void forwardToEngine(ostrel_event::MidiEvent* event);

    uint32_t mode = kModeOff;
    int32_t stackIndex = -1;
    // The current module as the controller plays it (null when it takes no notes).
    PerfControlled* currPerf = nullptr;
    // A group or module going away is passed over while the next stack is looked for: the
    // notice can come before the session or group lets go of it.
    ostrel_base::EntityId leavingGroup{};
    ostrel_base::EntityId leavingModule{};
};

} // namespace ostrel_model
