#pragma once
// The logic side of a generic MIDI controller, in an engine domain: each forwarded control
// (7614) becomes a MIDI event handed to the engine's local MIDI entry, which completes a
// pending MIDI learn with it and then reaches the learned parameters; the engine's reflections
// of learned values are queued back to the device.
//
// Threads: the engine's render thread.

#include "model/remote/RemoteManagerBase.h"

namespace ostrel_model {

class GenericCtlrSpec;

class GenericRemoteManager : public RemoteManagerBase {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("prfm");

    static GenericRemoteManager* make(ostrel_base::MemoryManager* mm, GenericCtlrSpec* spec, uint32_t index);

    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;
    void update(RenderContext*) override { sendMidiIfNeeded(); }
    uint32_t reflectsLearnedValues() override { return 1; }
    void reflectLearnedValue(ostrel_base::Object* message) override;

    uint32_t getTypeCode() const override { return kTypeCode; }

private:
    void forwardMidi(ostrel_base::Event* event);
};

} // namespace ostrel_model
