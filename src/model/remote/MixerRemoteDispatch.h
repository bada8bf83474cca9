#pragma once
// The device side of a mixer surface: each matched control becomes one parameter command
// (7598) for the current manager, addressed by stack index = bank x 8 + channel; the bank keys
// change the bank (and tell the managers, 7599). MIDI faders, pan and sends of a bank that was
// left are ignored until they reach or cross the value they last had in that bank.
//
// Controller messages (faders, knobs, and buttons sending controllers) are held until the
// dispatcher's cycle ends and sent then, one command per control with its last value: a
// surface sending at full rate costs the engine one command per control and cycle, and
// nothing queues up. Notes and program changes go at once, after the held moves.
//
// Banks: 0 to 3 (the reach of the "Set Bank" keys), starting at 0; eight channels a bank
// whatever the spec's width.
//
// Threads: the dispatcher's thread.

#include "model/remote/RemoteDispatch.h"

namespace ostrel_model {

class MixerCtlrSpec;

class MixerRemoteDispatch : public RemoteDispatch {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("mxrd");
    static constexpr uint32_t kRmParamCommand = 7598;
    static constexpr uint32_t kRmSetBank = 7599;
    static constexpr uint32_t kNumBanks = 4;
    static constexpr uint32_t kChannelsPerBank = 8;

    static MixerRemoteDispatch* make(ostrel_base::MemoryManager* mm, MixerCtlrSpec* spec, uint32_t broadcast,
                                     ostrel_base::HashMap* sources, ostrel_base::HashMap* destinations);

    void handleMidiEvent(ostrel_base::Object* source, ostrel_event::MidiEvent* event) override;
    void handleOscEvent(ostrel_base::Event* event, ostrel_base::Object* argument) override;

    void setMixerBank(uint32_t bank);
    void incrMixerBank();
    void decrMixerBank();
    void sendRemoteParamCommand(uint32_t stackIndex, uint32_t paramId, uint32_t index, float value);
    // Sends the held controller moves, in the order their controls first moved.
    void flushHeldMoves();
    void update(RenderContext* context) override;

    uint32_t getBank() const { return bank; }
    uint32_t getNumHeldMoves() const { return numHeldMoves; }
    uint32_t getNumBanks() const { return numBanks; }
    uint32_t getTypeCode() const override { return kTypeCode; }

private:
    MixerCtlrSpec* mixerSpec() const;
    void commandForKey(uint32_t key, float value, bool hold);
    void holdMove(uint32_t stackIndex, uint32_t paramId, uint32_t index, float value);

    struct MixerHeldMove {
        uint32_t stackIndex;
        uint32_t paramId;
        uint32_t index;
        float value;
    };
    // Room for every control of a full bank moving in one cycle; a further control sends the
    // held ones first.
    static constexpr uint32_t kMaxHeldMoves = 64;
    MixerHeldMove mixerHeldMoves[kMaxHeldMoves] = {};
    uint32_t numHeldMoves = 0;

    uint32_t numBanks = kNumBanks;
    uint32_t bank = 0;
    uint32_t channelsPerBank = kChannelsPerBank;
};

} // namespace ostrel_model
