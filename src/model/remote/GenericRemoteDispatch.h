#pragma once
// The device side of a generic MIDI controller: a control change, note-on or note-off from
// the surface's input that matches an assigned knob or button goes to the managers as a
// forwarded MIDI command (7614); everything else is dropped. Output queued by the manager
// (learned values reflected back) is written at each handling and each cycle.
//
// Threads: the dispatcher's thread.

#include "model/remote/RemoteDispatch.h"

namespace ostrel_event {
class RemoteParamCommand;
}

namespace ostrel_model {

class GenericCtlrSpec;

class GenericRemoteDispatch : public RemoteDispatch {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("gcfd");
    static constexpr uint32_t kRmForwardMidi = 7614;

    static GenericRemoteDispatch* make(ostrel_base::MemoryManager* mm, GenericCtlrSpec* spec, uint32_t broadcast,
                                       ostrel_base::HashMap* sources, ostrel_base::HashMap* destinations);

    void handleMidiEvent(ostrel_base::Object* source, ostrel_event::MidiEvent* event) override;
    void update(RenderContext*) override { flush(); }

    uint32_t getTypeCode() const override { return kTypeCode; }

private:
    // To manager 0, or a copy to each when broadcasting.
    void sendCommandToManagers(ostrel_event::RemoteParamCommand* command);
};

} // namespace ostrel_model
