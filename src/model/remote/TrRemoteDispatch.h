#pragma once
// The device side of a transport controller: an incoming MIDI or OSC message is matched
// against the controls 1 to 10 (the lowest matching key wins) and sent to the current
// manager as a transport command (7566: key, value).
//
// Threads: the dispatcher's thread.

#include "model/remote/RemoteDispatch.h"

namespace ostrel_model {

class TransportCtlrSpec;

class TrRemoteDispatch : public RemoteDispatch {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("trrd");
    static constexpr uint32_t kRmTransportCommand = 7566;

    static TrRemoteDispatch* make(ostrel_base::MemoryManager* mm, TransportCtlrSpec* spec, uint32_t broadcast,
                                  ostrel_base::HashMap* sources, ostrel_base::HashMap* destinations);

    void handleMidiEvent(ostrel_base::Object* source, ostrel_event::MidiEvent* event) override;
    void handleOscEvent(ostrel_base::Event* event, ostrel_base::Object* argument) override;

    uint32_t getTypeCode() const override { return kTypeCode; }

private:
    TransportCtlrSpec* trSpec() const;
    // The first key 1..10 whose control matches, or 0.
    uint32_t matchingKey(ostrel_base::Event* event);
    void sendCommand(ostrel_base::Event* event, uint32_t key);
};

} // namespace ostrel_model
