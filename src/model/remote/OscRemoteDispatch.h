#pragma once
// The device side of the generic OSC controller: keeps the OSC messages of its spec's port and
// hands them to its manager once per dispatcher cycle (one as 4503, more as lists of up to ten
// in 4506). It handles no MIDI. Each message carries its senders for the manager's refusal
// lines: one peer address with 4503, a list of them (in the events' order) with 4506.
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
    void queueOscEvent(ostrel_base::Object* sourceAddr, ostrel_base::Event* event) override;
    void flushOscEvents() override;
    void deInit() override;

    uint32_t getTypeCode() const override { return kTypeCode; }

private:
    // The peer of each pending event, in step with the base's pending events (a peer of
    // address 0, port 0 when the event came without one).
    ostrel_base::ArrayList* pendingSenders = nullptr;
};

} // namespace ostrel_model
