#pragma once
// The device side of a performance controller: reads the box of keys and knobs on the first
// input and the keyboard on the second, lights the box's keys through the set-up's on and off
// bytes, and forwards commands to the managers: mode and operation keys (7603), stepping
// (7604, 7605) and stack keys (7615) to manager 0, stack knobs (7606) and keyboard events
// (7608) to the current manager, global knobs and buttons (7607) to manager 0 or, when
// broadcasting, to every manager. Its own mode (the lit mode key) follows its mode keys and
// the managers' 7611 notices.
//
// Only keys 1 to 5 are mode keys here: the managers take modes 1 to 5 and nothing else.
//
// Threads: the dispatcher's thread.

#include "model/remote/RemoteDispatch.h"

namespace ostrel_event {
class MidiEvent;
class RemoteParamCommand;
} // namespace ostrel_event

namespace ostrel_model {

class PerfCtlrSpec;

class PerfRemoteDispatch : public RemoteDispatch {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("prfd");
    // Events between the dispatch and its managers.
    static constexpr uint32_t kRmKeyCommand = 7603;
    static constexpr uint32_t kRmPrevStack = 7604;
    static constexpr uint32_t kRmNextStack = 7605;
    static constexpr uint32_t kRmStackKnob = 7606;
    static constexpr uint32_t kRmGlobalControl = 7607;
    static constexpr uint32_t kRmKeysEvent = 7608;
    static constexpr uint32_t kRmModeChanged = 7611;
    static constexpr uint32_t kRmSelectStack = 7615;
    static constexpr uint32_t kRmOldManager = 7530;
    static constexpr uint32_t kRmNewManager = 7532;

    static PerfRemoteDispatch* make(ostrel_base::MemoryManager* mm, PerfCtlrSpec* spec, uint32_t broadcast,
                                    ostrel_base::HashMap* sources, ostrel_base::HashMap* destinations);

    // --- RemoteDispatch ---
    void handleMidiEvent(ostrel_base::Object* source, ostrel_event::MidiEvent* event) override;
    void handleOscEvent(ostrel_base::Event*, ostrel_base::Object*) override {}
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;
    void newRemoteManagerRegistered(uint32_t index) override;
    void setCurrGroupValue(int32_t value) override;

    // --- own operations ---
    void incrementStack();
    void sendKeyCommand(uint32_t managerIndex, uint32_t key, int32_t value);
    void forwardMidiEvent(uint32_t managerIndex, ostrel_event::MidiEvent* event, uint32_t type);
    void forwardMidiEventToAll(ostrel_event::MidiEvent* event, uint32_t type);

    uint32_t getMode() const { return mode; }
    uint32_t getMuteState() const { return muteState; }

    uint32_t getTypeCode() const override { return kTypeCode; }
    void print() override;

private:
    void handleControlsEvent(ostrel_event::MidiEvent* event);
    void handleModeKey(uint32_t key);
    MidiEventMeta* metaForKey(uint32_t key) const;
    ostrel_event::RemoteParamCommand* commandFor(ostrel_event::MidiEvent* event, uint32_t type);

    uint32_t mode = 1;
    uint32_t muteState = 0;
};

} // namespace ostrel_model
