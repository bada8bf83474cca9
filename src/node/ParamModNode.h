#pragma once
// Drives one parameter of another module of the session with a control-rate signal. The
// owner (a control sequencer, an LFO, an envelope, the parameter modulator) names the target
// by module number and parameter id (and a 1-based element index for an array parameter) and
// hands the node its control values each cycle; the node maps them into the parameter's
// range, rounds them for an integer parameter, and sets the parameter through the target
// module's ordinary setters: at most once per data-rate period (100, 30 or 10 ms) and only
// when the value changed, so a slow modulation sends few changes.
//
// The target module is found in the patchbay the owner's group answers (its session's, or
// the group's own outside a session), or in that patchbay's parents. A deleted target clears
// the node. The node lives outside any graph and is never rendered through one.
//
// Threads: engine domain. applyValues runs on the render thread, and so may the setters (a
// parameter change reaching the owner during the render cycle re-targets the node): none of
// them allocates or locks; finding the target is a patchbay and metadata lookup.

#include "node/Node.h"

namespace ostrel_base {
class Entity;
}

namespace ostrel_model {
class Module;
class ParamMeta;
}

namespace ostrel_node {

class ParamModNode : public Node {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("pmnd");
    static constexpr const char* kClassName = "ParamModNode";
    // The periods of data-rate modes 0, 1 and anything else, in milliseconds.
    static constexpr uint32_t kPeriodSlowMs = 100;
    static constexpr uint32_t kPeriodMediumMs = 30;
    static constexpr uint32_t kPeriodFastMs = 10;

    // Index 1, data-rate mode 0 (100 ms), range 0..1, no target. Modules pass no graph.
    // Autoreleased.
    static ParamModNode* create(ostrel_base::MemoryManager* mm, NodeGraph* graph);
    static ParamModNode* cast(Object* o) { return ostrel_base::objectCast<ParamModNode>(o); }

    // --- Object and node operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    // Releases both target references, then the node's part.
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    uint32_t needsBeginCycle() override { return 0; }

    // --- the owner: not retained (the owner holds the node) ---
    void setOwnerModule(ostrel_model::Module* module) { owner = module; }
    ostrel_model::Module* getOwnerModule() const { return owner; }

    // --- the target ---
    // A new number releases the target module and clears the parameter id.
    void setModuleId(uint32_t number);
    uint32_t getModuleId() const { return moduleId; }
    // A new id releases the parameter metadata and looks the target up again.
    void setParamId(uint32_t paramId);
    uint32_t getParamId() const { return paramId; }
    // 1-based; 0 and 1 both address element 0.
    void setParamIndex(uint32_t index) { paramIndex = index; }
    uint32_t getParamIndex() const { return paramIndex; }
    // With both a module number and a parameter id set: finds the module through the owner's
    // group and the parameter in the module's definition. Not found: the module number is
    // cleared (or, for an unknown parameter, the module let go).
    void setupTargetParam();
    // The target module's range of the parameter becomes its own range and the mapped range;
    // a one-based integer parameter (flag 0x100) is mapped over min + 1 .. max + 1.
    void setMinMaxFromParamMeta();
    // When `deleted` is the target module: no target, index 0, last value 0.
    void handleModuleDeleted(ostrel_base::Entity* deleted);

    ostrel_model::Module* getTargetModule() const { return targetModule; }
    void setTargetModule(ostrel_model::Module* module);
    ostrel_model::ParamMeta* getParamMeta() const { return paramMeta; }
    void setParamMeta(ostrel_model::ParamMeta* meta);

    // --- sending ---
    // 1: send nothing.
    void setMuted(uint32_t flag) { muted = flag; }
    uint32_t getMuted() const { return muted; }
    // Mode 0: every 100 ms at most, 1: 30 ms, anything else: 10 ms.
    void setDataRate(uint32_t mode);
    uint32_t getDataRate() const { return dataRate; }
    uint32_t getPeriodMs() const { return periodMs; }
    // With autoscale, inputs -1..1 map onto the min..max range.
    void setAutoScale(uint32_t flag) { autoScale = flag; }
    uint32_t getAutoScale() const { return autoScale; }
    void setMinValue(float value);
    float getMinValue() const { return minValue; }
    void setMaxValue(float value);
    float getMaxValue() const { return maxValue; }
    float getParamMin() const { return paramMin; }
    float getParamMax() const { return paramMax; }
    float getLastValue() const { return lastValue; }
    float getTimeSinceSendMs() const { return timeSinceSend; }

    // --- options an owner may set (all off for a new node) ---
    // The next frame at which a send is due sends even an unchanged value (once).
    void setForceNextSend(uint32_t flag) { forceNextSend = flag; }
    uint32_t getForceNextSend() const { return forceNextSend; }
    // Also clamp to the mapped range (min..max, shifted down for a one-based parameter) before
    // the parameter's own range: an owner whose user sets the range keeps its sends inside it.
    void setClampToMappedRange(uint32_t flag) { clampToMapped = flag; }
    uint32_t getClampToMappedRange() const { return clampToMapped; }
    // The send's own frame counts towards the next period (a period of N frames sends every
    // N frames rather than every N + 1).
    void setSendFrameCounts(uint32_t flag) { sendFrameCounts = flag; }
    uint32_t getSendFrameCounts() const { return sendFrameCounts; }

    // One value per control frame, `count` of them: each period's value is mapped and set
    // when it changed. Nothing happens without a target, when muted, or without values.
    // Answers how many values were sent (the last is getLastValue).
    uint32_t applyValues(ostrel_model::RenderContext* renderContext, const float* values, uint32_t count);
    // The first channel of `buffer`, at most `frames` values of it.
    uint32_t applyValues(ostrel_model::RenderContext* renderContext, ostrel_model::MediaBuffer* buffer,
                         uint32_t frames);

protected:
    const char* nodeClassName() const override { return kClassName; }

private:
    void initParamMod(NodeGraph* graph);
    // The module numbered `number` in the patchbay of the owner's group, or null.
    ostrel_model::Module* findTargetModule(uint32_t number) const;
    void releaseTarget();
    // The input value as the parameter takes it: mapped, rounded, shifted and clamped.
    float mapValue(float input);
    void sendValue(float value);

    ostrel_model::Module* owner = nullptr;
    uint32_t moduleId = 0;
    uint32_t paramId = 0;
    uint32_t paramIndex = 1;
    uint32_t muted = 0;
    uint32_t dataRate = 0;
    uint32_t periodMs = kPeriodSlowMs;
    uint32_t autoScale = 0;
    float minValue = 0.0f;
    float maxValue = 1.0f;
    float paramMin = 0.0f;
    float paramMax = 0.0f;
    float lastValue = 0.0f;
    float timeSinceSend = 0.0f;
    uint32_t forceNextSend = 0;
    uint32_t clampToMapped = 0;
    uint32_t sendFrameCounts = 0;
    ostrel_model::Module* targetModule = nullptr;
    ostrel_model::ParamMeta* paramMeta = nullptr;
};

} // namespace ostrel_node
