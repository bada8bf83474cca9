#pragma once
// The device side of the generic OSC controller: keeps the OSC messages of its spec's port and
// hands them to its manager once per dispatcher cycle (one as 4503, more as lists of up to ten
// in 4506). It handles no MIDI.
//
// Threads: the dispatcher's thread.

#include "model/remote/RemoteDispatch.h"

namespace ostrel_model {

class OscCtlrSpec;

class OscRemoteDispatch : public RemoteDispatch {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("osrd");

    static OscRemoteDispatch* make(ostrel_base::MemoryManager* mm, OscCtlrSpec* spec, uint32_t broadcast,
                                   ostrel_base::HashMap* sources, ostrel_base::HashMap* destinations);

    void handleOscEvent(ostrel_base::Event* event, ostrel_base::Object* argument) override;
    void handleMidiEvent(ostrel_base::Object*, ostrel_event::MidiEvent*) override {}
    void update(RenderContext*) override;

    uint32_t getTypeCode() const override { return kTypeCode; }
};

} // namespace ostrel_model
