#pragma once
// What the LFO and the envelope share about the one parameter of another module that their
// output drives: the ParamModNode that does the driving, made when the module is set up for
// production, the re-targeting from the module's own target parameters ("ModuleId",
// "ParamId", "ParamIndex", "Mute Param Mod", "Data Rate", and the output range), and the
// subscription to the session's set-up event after which module numbers are valid.
//
// Threads: engine domain. Everything here may run on the render thread (parameter changes and
// events arrive there); finding the target is a patchbay and metadata lookup, nothing is
// allocated after the node exists.

#include "base/ParamValue.h"

#include <cstdint>

namespace ostrel_base {
class Visitor;
}

namespace ostrel_model {
class Module;
class RenderContext;
class MediaBuffer;
class StandardModule;
}

namespace ostrel_node {
class ParamModNode;
}

namespace ostrel_module {

class ModTargetLink {
public:
    // The target parameters every owner defines under these ids.
    static constexpr uint32_t kDataRate = 65;
    static constexpr uint32_t kModuleId = 120;
    static constexpr uint32_t kParamId = 121;
    static constexpr uint32_t kParamIndex = 123;
    static constexpr uint32_t kMinValue = 331;
    static constexpr uint32_t kMaxValue = 332;
    static constexpr uint32_t kMuteParamMod = 381;
    // The session's event after which module numbers are valid, and the panels' refresh.
    static constexpr uint32_t kSessionSetUp = 1118;
    static constexpr uint32_t kRefreshModules = 1751;

    // Makes the node (retained, owned by `owner`); nothing when it exists already.
    void create(ostrel_model::StandardModule* owner);
    void release();
    void traverse(ostrel_base::Visitor* visitor, void* arg);
    ostrel_node::ParamModNode* node() const { return pmNode; }

    // The node takes the owner's target parameters in the order module, index, parameter,
    // mute, data rate, then the target's range, then the owner's output range over it.
    void updateTargets(ostrel_model::StandardModule* owner);
    // The owner's after-set hook for the target parameters: true when `paramId` was one of
    // them (and the node followed it).
    bool paramWasSet(ostrel_model::StandardModule* owner, uint32_t paramId, const ostrel_base::ParamValue& value);
    void moduleWasDeleted(ostrel_model::Module* deleted);
    // The owner's output for this cycle, `frames` values of its first channel.
    void feed(ostrel_model::RenderContext* context, ostrel_model::MediaBuffer* buffer, uint32_t frames);
    // Subscribes `owner` to its session's set-up event when its group belongs to a session.
    static void subscribeToSession(ostrel_model::StandardModule* owner);

private:
    ostrel_node::ParamModNode* pmNode = nullptr;
};

} // namespace ostrel_module
