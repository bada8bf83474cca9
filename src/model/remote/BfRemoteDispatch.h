#pragma once
// The device side of a looper pedal board: it stays deaf until a manager reports a sampler
// module, then matches each pedal message against the board's controls (the looper's keys
// first, navigation last) and sends the current manager the key and its value (7558), or asks
// for the next sampler module (7559). OSC sent to the board is only logged.
//
// Input: only messages the base accepted (the board's endpoint and channel) arrive here, whole
// and decoded; anything that matches no learnt control is dropped without a message.
//
// Threads: the dispatcher's thread.

#include "model/remote/RemoteDispatch.h"

namespace ostrel_model {

class BrevaneFootCtlrSpec;

class BfRemoteDispatch : public RemoteDispatch {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("bfrd");
    // Between dispatch and manager.
    static constexpr uint32_t kBfPedalCommand = 7558;
    static constexpr uint32_t kBfNextModule = 7559;
    static constexpr uint32_t kBfResetNavigation = 7562;

    static BfRemoteDispatch* make(ostrel_base::MemoryManager* mm, BrevaneFootCtlrSpec* spec, uint32_t broadcast,
                                  ostrel_base::HashMap* sources, ostrel_base::HashMap* destinations);

    void newRemoteManagerRegistered(uint32_t index) override;
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;
    void handleMidiEvent(ostrel_base::Object* source, ostrel_event::MidiEvent* event) override;
    void handleOscEvent(ostrel_base::Event* event, ostrel_base::Object* argument) override;
    void update(RenderContext*) override {}
    void managersChanged() override {}
    void print() override;

    // Asks the manager (manager 0, or the current one when broadcasting) for the next sampler.
    virtual void findNextZEvovModule();
    // A manager's answer: a non-zero found wakes the board (and, broadcasting, makes the
    // answering manager current).
    virtual void handleNextMultiSampModuleMessage(ostrel_base::Event* message);

    // -1 while no sampler was found for the board, then 1.
    int32_t getCurrBfMod() const { return currBfMod; }

    uint32_t getTypeCode() const override { return kTypeCode; }

private:
    BrevaneFootCtlrSpec* bfSpec() const;
    // The first key in the board's match order whose control matches, or 0.
    uint32_t matchingKey(ostrel_base::Event* event);

    int32_t currBfMod = -1;
};

} // namespace ostrel_model
