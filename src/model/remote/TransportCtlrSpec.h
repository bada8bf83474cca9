#pragma once
// The set-up of a transport controller (set-up types 9 and 13): buttons, faders or OSC
// addresses that run the session's master clock (stop, play, record, automation recording,
// rewind, panic, groove amount). Controls are keyed 1 to 10; a new spec holds an empty control
// for the keys 1-5, 8 and 10. It makes the transport dispatch and manager.
//
// Threads: the domain that holds it (dispatcher or engine); other domains get clones.

#include "model/remote/ControllerSpec.h"

namespace ostrel_model {

class TransportCtlrSpec : public ControllerSpec {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("trcs");
    static constexpr const char* kClassName = "TransportCtlrSpec";
    static constexpr uint32_t kTrSegmentSize = 8 + 4;
    static constexpr uint32_t kMidiForm = 4006;
    static constexpr uint32_t kOscForm = 4500;
    static constexpr uint32_t kFirstKey = 1;
    static constexpr uint32_t kLastKey = 10;
    enum Key : uint32_t {
        kStop = 1,
        kPlay = 2,
        kRecord = 3,
        kRtaRec = 4,
        kRewind = 5,
        kLoop = 6,
        kExitLoop = 7,
        kPanic = 8,
        kExternalSync = 9,
        kGroove = 10,
    };

    // An empty spec (form 0), as a stream reader makes it.
    static TransportCtlrSpec* create(ostrel_base::MemoryManager* mm)
    {
        return ostrel_base::create<TransportCtlrSpec>(mm);
    }
    // A new spec of form `eventType` with its default controls.
    static TransportCtlrSpec* create(ostrel_base::MemoryManager* mm, uint32_t eventType);

    // --- ControllerSpec ---
    TransportCtlrSpec* clone() override;
    RemoteDispatchInterface* createRemoteDispatch(uint32_t broadcast, ostrel_base::HashMap* sources,
                                                  ostrel_base::HashMap* destinations, ostrel_base::Object* ref1,
                                                  ostrel_base::Object* ref2) override;
    RemoteManagerInterface* createRemoteManager(ostrel_base::MemoryManager* mm, uint32_t index,
                                                ostrel_base::Object* ref1, ostrel_base::Object* ref2) override;
    ostrel_base::String* descriptionForKey(uint32_t key) override;
    uint32_t needsMidiOutput() override { return 0; }
    uint32_t getIoMode() override { return 0; }
    uint32_t getNavIoType() override;
    uint32_t getEditIoType() override { return 0; }
    uint32_t usesMidiChannel() override { return eventType == kMidiForm ? 1 : 0; }

    // The control value of `event` matched at `key` (see the .cpp).
    float valueForEvent(ostrel_base::Event* event, uint32_t key);
    uint32_t getEventType() const { return eventType; }

    // --- Object ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kTrSegmentSize; }
    uint32_t streamSize() override { return ControllerSpec::streamSize() + kTrSegmentSize; }
    void print() override;

private:
    uint32_t eventType = 0;
};

} // namespace ostrel_model
