#pragma once
// The set-up of the generic OSC controller (set-up type 11): no control list; any OSC client
// on the set-up's port sets module parameters by module name ("/Ostrel/SetParam/...") and
// selects stack presets by stack name ("/Ostrel/SetPreset/..."), and every other message is
// offered to the modules that learnt its address. It makes the OSC dispatch and manager.
//
// Threads: the domain that holds it (dispatcher or engine); other domains get clones.

#include "model/remote/ControllerSpec.h"

namespace ostrel_model {

class OscCtlrSpec : public ControllerSpec {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("oscs");
    static constexpr const char* kClassName = "OscCtlrSpec";
    static constexpr uint32_t kOscSegmentSize = 8;

    static OscCtlrSpec* create(ostrel_base::MemoryManager* mm) { return ostrel_base::create<OscCtlrSpec>(mm); }

    // --- ControllerSpec ---
    OscCtlrSpec* clone() override;
    RemoteDispatchInterface* createRemoteDispatch(uint32_t broadcast, ostrel_base::HashMap* sources,
                                                  ostrel_base::HashMap* destinations, ostrel_base::Object* ref1,
                                                  ostrel_base::Object* ref2) override;
    RemoteManagerInterface* createRemoteManager(ostrel_base::MemoryManager* mm, uint32_t index,
                                                ostrel_base::Object* ref1, ostrel_base::Object* ref2) override;
    uint32_t needsMidiOutput() override { return 0; }
    uint32_t getIoMode() override { return 0; }
    uint32_t getNavIoType() override { return 2; }
    uint32_t getEditIoType() override { return 0; }
    uint32_t hasControlSetup() override { return 0; }
    uint32_t usesMidiChannel() override { return 0; }

    // --- Object ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kOscSegmentSize; }
    uint32_t streamSize() override { return ControllerSpec::streamSize() + kOscSegmentSize; }
    void print() override;
};

} // namespace ostrel_model
