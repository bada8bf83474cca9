#pragma once
// The logic side of the generic OSC controller, in an engine domain: "/Ostrel/SetParam"
// commands set a parameter of the first module of the given name (the value in the
// parameter's own units, clamped; integers truncated first), "/Ostrel/SetPreset" commands
// select a stack preset by stack name, and every other message goes to the engine's OSC
// handling (learn, then the modules that learnt its address).
//
// Names found are cached (one entry per name found; unknown names cost one search each and
// are not kept); the caches are emptied whenever a module or a stack is removed. An index
// outside the parameter's values is refused, logged once per sender (the first 32 senders).
//
// Threads: the engine's render thread.

#include "model/remote/RemoteManagerBase.h"

namespace ostrel_base {
class HashMap;
class String;
} // namespace ostrel_base

namespace ostrel_event {
class OscEvent;
}

namespace ostrel_model {

class IpPortAddr;
class OscCtlrSpec;
class StandardModule;

class OscRemoteManager : public RemoteManagerBase {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("osrm");
    static constexpr uint32_t kCacheBuckets = 67;
    static constexpr uint32_t kMaxNameLength = 255;
    static constexpr uint32_t kMaxRefusals = 32;
    static constexpr uint32_t kRmOscEvent = 4503;
    static constexpr uint32_t kRmOscEvents = 4506;

    static OscRemoteManager* make(ostrel_base::MemoryManager* mm, OscCtlrSpec* spec, uint32_t index);

    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;
    void handleGroupRemoved(const ostrel_base::EntityId& eid) override;
    void handleModuleRemoved(const ostrel_base::EntityId& eid) override;

    virtual void handleOscEvent(ostrel_event::OscEvent* event);
    virtual void handleOscSetParam(ostrel_event::OscEvent* event);
    virtual void handleOscSetPreset(ostrel_event::OscEvent* event);

    uint32_t getNumCachedModules() const;
    uint32_t getNumCachedStacks() const;
    // The senders told about a refused index so far.
    uint32_t getNumRefusedSenders() const { return numRefused; }
    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;

private:
    void initCaches();
    StandardModule* findModuleNamed(ostrel_base::String* name);
    Group* findStackNamed(ostrel_base::String* name);
    bool inCurrentSession(Group* group) const;
    void setParam(StandardModule* module, uint32_t paramId, int32_t index, float value);
    void refuse(uint32_t paramId, int32_t index);

    ostrel_base::HashMap* moduleCache = nullptr;
    ostrel_base::HashMap* stackCache = nullptr;
    // The peers already told about a refused index.
    uint64_t refusedHosts[kMaxRefusals]{};
    uint32_t refusedPorts[kMaxRefusals]{};
    uint32_t numRefused = 0;
    // The peer of the event being handled (null: none known).
    IpPortAddr* currentSender = nullptr;
};

} // namespace ostrel_model
