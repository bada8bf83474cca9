#pragma once
// The set-up of a generic MIDI controller (set-up type 21): up to 16 knobs (keys 1..16) and 16
// buttons (keys 18..33) the user assigns; each assigned control the device plays is handed to
// the engine as if it came from a MIDI input, so MIDI-learned parameters follow it, and the
// learned parameters' reflections go back out to the device. No navigation, no pages.
//
// Threads: the domain that holds it (dispatcher or engine); other domains get clones.

#include "model/remote/ControllerSpec.h"

namespace ostrel_model {

class GenericCtlrSpec : public ControllerSpec {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("gncs");
    static constexpr const char* kClassName = "GenericCtlrSpec";
    static constexpr uint32_t kGenericSegmentSize = 8 + 4;
    static constexpr uint32_t kMidiForm = 4006;
    static constexpr uint32_t kFirstKnob = 1;
    static constexpr uint32_t kLastKnob = 17;
    static constexpr uint32_t kFirstButton = 18;
    static constexpr uint32_t kLastButton = 34;
    static constexpr uint32_t kAssignable = 16;

    // An empty spec (form 0), as a stream reader makes it.
    static GenericCtlrSpec* create(ostrel_base::MemoryManager* mm) { return ostrel_base::create<GenericCtlrSpec>(mm); }
    // A new spec of form `eventKind`: the MIDI form holds an unassigned control at 1..16 and 18..33.
    static GenericCtlrSpec* create(ostrel_base::MemoryManager* mm, uint32_t eventKind);

    // --- ControllerSpec ---
    GenericCtlrSpec* clone() override;
    RemoteDispatchInterface* createRemoteDispatch(uint32_t broadcast, ostrel_base::HashMap* sources,
                                                  ostrel_base::HashMap* destinations, ostrel_base::Object* ref1,
                                                  ostrel_base::Object* ref2) override;
    RemoteManagerInterface* createRemoteManager(ostrel_base::MemoryManager* mm, uint32_t index,
                                                ostrel_base::Object* ref1, ostrel_base::Object* ref2) override;
    ostrel_base::String* descriptionForKey(uint32_t key) override;
    uint32_t controlTypeForKey(uint32_t) override { return 3; }
    uint32_t needsMidiOutput() override { return 0; }
    uint32_t getIoMode() override { return 0; }
    uint32_t getNavIoType() override { return 1; }
    uint32_t usesMidiChannel() override { return eventKind == kMidiForm ? 1 : 0; }

    uint32_t getEventKind() const { return eventKind; }

    // --- Object ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kGenericSegmentSize; }
    uint32_t streamSize() override { return ControllerSpec::streamSize() + kGenericSegmentSize; }
    void print() override;

private:
    uint32_t eventKind = 0;
};

} // namespace ostrel_model
