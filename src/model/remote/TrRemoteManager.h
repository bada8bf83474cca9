#pragma once
// The logic side of a transport controller, in an engine domain: a transport command (7566)
// acts on the session's master clock (stop, play, record, groove amount) or through the
// manager's shared actions (automation recording, rewind, panic). A key counts as pressed
// when its value is above 0.
//
// Threads: the engine's render thread.

#include "model/remote/RemoteManagerBase.h"

namespace ostrel_model {

class Module;
class TransportCtlrSpec;

class TrRemoteManager : public RemoteManagerBase {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("trrm");
    static constexpr uint32_t kGrooveAmount = 572;

    static TrRemoteManager* make(ostrel_base::MemoryManager* mm, TransportCtlrSpec* spec, uint32_t index);

    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;
    void handleRemoteCommand(ostrel_base::Event* event);

    uint32_t getTypeCode() const override { return kTypeCode; }

private:
    void withoutSession(uint32_t key, float value);
    void onClock(Module* clock, uint32_t key, float value);
};

} // namespace ostrel_model
