#pragma once
// The logic side of a mixer surface, in an engine domain: applies each parameter command
// (7598) to the stack at its stack index (the session's group index - 1: the first group is
// never a mixer channel) through the stack's output module, the stack itself or the engine's
// outputs, and brings the session to its mixer view when the bank changes (7599). Nothing is
// sent back to the device.
//
// Threads: the engine's render thread.

#include "model/remote/RemoteManagerBase.h"

namespace ostrel_model {

class Group;
class MixerCtlrSpec;
class StandardModule;

class MixerRemoteManager : public RemoteManagerBase {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("mxrm");
    static constexpr uint32_t kSessionMixerView = 3;

    static MixerRemoteManager* make(ostrel_base::MemoryManager* mm, MixerCtlrSpec* spec, uint32_t index);

    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;

    // The session's group at column + section x 8 + 1, or null.
    Group* getGroup(uint32_t column, uint32_t section);
    void handleRemoteSetParam(uint32_t stackIndex, uint32_t paramId, uint32_t index, float value);
    void handleRemoteCommand(ostrel_base::Event* command);

    uint32_t getTypeCode() const override { return kTypeCode; }

private:
    void setSwitch(StandardModule* module, uint32_t paramId, uint32_t index, float value);
    void setScaled(StandardModule* module, uint32_t paramId, uint32_t index, float value);
    void setSwitchProperty(ostrel_base::Entity* entity, uint32_t propertyId, float value);
    void stepPreset(Group* group, float value, int32_t step);
    void handleOutputParam(uint32_t paramId, float value);
};

} // namespace ostrel_model
