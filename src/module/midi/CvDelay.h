#pragma once
// The "CV Delay" module: delays a control signal by Delay Length units of BaseUnit (a note
// value at the current tempo, a tenth of a millisecond or a millisecond), through a
// control-rate delay line ten seconds long. When the tempo or the unit makes the line too
// short for the length asked for, Delay Length comes down to what fits (maxDelayUnits,
// published as property 1044). Bypassed, the input passes unchanged.
//
// Threads: an engine-domain module. The graph and the line are made in production set-up
// (and remade when the rates change); render runs on the render thread and allocates only the
// property value it publishes when the longest delay changes, from the domain's manager.

#include "module/midi/CvModuleKit.h"

namespace ostrel_node {
class AudioDelayNode;
class InputNode;
class NodeGraph;
}

namespace ostrel_module {

class CvDelay : public CvModule<CvDelay> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("cvdl");
    static constexpr const char* kClassName = "CvDelay";

    static constexpr const char* kRefStr = "Ostl_CvDelay";
    static constexpr const char* kName = "CV Delay";
    static constexpr const char* kShortName = "CvDelay";
    static constexpr const char* kProtoName = "CvDelayProto";
    static constexpr const char* kCtlrClassName = "ZCCvDelayCtlr";

    static constexpr uint32_t kCvInPort = 1128;
    static constexpr uint32_t kCvOutPort = 1192;
    static constexpr uint32_t kDelayLengthParam = 16;
    static constexpr uint32_t kBaseUnitParam = 126;
    static constexpr uint32_t kSlewParam = 105;
    static constexpr int32_t kBypassOffset = 0;
    static constexpr int32_t kDelayLengthOffset = 1;
    static constexpr int32_t kBaseUnitOffset = 2;
    static constexpr int32_t kSlewOffset = 3;
    static constexpr uint32_t kPropMaxDelayUnits = 1044;
    static constexpr uint32_t kLastBaseUnit = 20;
    // The line holds ten seconds of control frames.
    static constexpr uint32_t kLineSeconds = 10;
    // The tempo a recalculation takes before any cycle has told the module one.
    static constexpr double kDefaultTempo = 120.0;

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);
    // Control frames of one unit: `baseUnit` is taken clamped to 0..20.
    static double unitFramesFor(int32_t baseUnit, double sampleRate, uint32_t controlRate, double tempo);
    // Control frames of the line at these rates: 10 x ceil(sample rate / control rate).
    static uint32_t lineFramesFor(double sampleRate, uint32_t controlRate);

    void initSelf() override;
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void preProdSetup(ostrel_model::EngineContext* context) override;
    void reinitializeBuffers(ostrel_model::EngineContext* context) override;
    Object* getProperty(uint32_t propertyId, Object* args) override;
    void paramWasSet(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue& oldValue,
                     const ostrel_base::ParamValue& newValue) override;
    void presetWasSet(int32_t presetNum) override;
    void render(ostrel_model::RenderContext* context) override;

    // Unit length, longest delay and the node's length from the parameters, the rates and the
    // last tempo; lowers Delay Length when it no longer fits.
    void recalcDelayLength();

    uint32_t getMaxDelayUnits() const { return maxDelayUnits; }
    double getUnitFrames() const { return unitFrames; }
    double getLastTempo() const { return lastTempo; }
    ostrel_node::AudioDelayNode* getDelayNode() const { return delayNode; }

private:
    void releaseGraph();
    // A new line for the context's rates, handed to the delay node; false without one.
    bool makeLine(ostrel_model::EngineContext* context);

    ostrel_node::NodeGraph* nodeGraph = nullptr;      // retained
    ostrel_node::InputNode* inputNode = nullptr;      // retained
    ostrel_node::AudioDelayNode* delayNode = nullptr; // retained
    uint32_t maxDelayUnits = 0;
    double lastTempo = 0.0;
    double unitFrames = 0.0;
    double sampleRate = 0.0;
    uint32_t controlRate = 0;
    // Lowering Delay Length runs the recalculation again through the parameter hook.
    bool recalculating = false;
};

} // namespace ostrel_module
