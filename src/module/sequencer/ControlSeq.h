#pragma once
// The control-value step sequencer: each step holds a number, and while the sequence plays the
// module writes, per control frame, the current step's value (held for the step or ramped
// towards the next step's value, optionally smoothed), a one-frame trigger at every step and
// the number of the current step. Beside its outputs it can drive one parameter of another
// module of the session through a ParamModNode; choosing that parameter makes its range the
// value range of the steps. Steps, clocking, play and stop, reset and locate are the
// Sequencer base's.
//
// The kind of value on CV Out (CtlOutSubtype) renames that port in the module's own copy of
// its definition, never in the type's: the type's definition is shared by every module of the
// type and read by other domains. The catalogue's interval sequencer is made that way too, and
// the modules cloned from it carry the copy.
//
// Threads: as Sequencer: engine domain only; render allocates nothing and takes no lock.

#include "module/ModuleKit.h"
#include "module/midi/ModTargetLink.h"
#include "module/sequencer/Sequencer.h"

namespace ostrel_model {
class ClockWatcher;
class PortMeta;
}

namespace ostrel_module {

class ControlSeq : public ModuleKit<ControlSeq, Sequencer> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("cseq");
    static constexpr const char* kClassName = "ControlSeq";
    static constexpr uint32_t kSegmentSize = 8;

    // --- the module type's definition ---
    static constexpr const char* kRefStr = "Ostl_CtlSeq";
    static constexpr const char* kName = "CV Sequencer";
    static constexpr const char* kShortName = "CtlSeq";
    static constexpr const char* kProtoName = "CtlSeqProto";
    static constexpr const char* kCtlrClassName = "ZCControlSeqCtlr";

    // --- ports ---
    static constexpr uint32_t kClockInPortId = 28;
    static constexpr uint32_t kTriggerInPortId = 142;
    static constexpr uint32_t kCvOutPortId = 185;
    static constexpr uint32_t kTriggerOutPortId = 431;
    static constexpr uint32_t kStepNumOutPortId = 432;

    // --- own parameters ---
    static constexpr uint32_t kRange = 18;
    static constexpr uint32_t kSeqMinValue = 24;
    static constexpr uint32_t kSeqMaxValue = 25;
    static constexpr uint32_t kInvert = 29;
    static constexpr uint32_t kStepInterpMode = 175;
    static constexpr uint32_t kCtlOutSubtype = 216;
    static constexpr uint32_t kSlew = 105;
    static constexpr uint32_t kStepCurveValue = 278;
    static constexpr uint32_t kTriggerOutParam = 431;
    static constexpr uint32_t kCurrStepOutParam = 432;
    static constexpr uint32_t kCustomMinValue = 331;
    static constexpr uint32_t kCustomMaxValue = 332;
    static constexpr uint32_t kLabelMode = 384;
    static constexpr uint32_t kModuleId = 120;
    static constexpr uint32_t kParamId = 121;
    static constexpr uint32_t kParamIndex = 123;
    static constexpr uint32_t kMuteParamMod = 381;
    static constexpr uint32_t kDataRate = 65;

    // --- values ---
    static constexpr int32_t kCustomRange = 999;
    static constexpr int32_t kInterpLinear = 2;
    static constexpr int32_t kSubtypeInterval = 1;
    static constexpr int32_t kSubtypeVelocity = 4;
    static constexpr int32_t kSubtypeDivide = 5;
    // The step timer's first length, before any step set one.
    static constexpr double kInitialStepTimer = 0.25;

    // --- events ---
    static constexpr uint32_t kRangeDefaultEvent = 5010;
    static constexpr uint32_t kRandomizeEvent = 2012;
    static constexpr uint32_t kSessionSetUpEvent = ModTargetLink::kSessionSetUp;
    static constexpr uint32_t kRefreshTargetsEvent = ModTargetLink::kRefreshModules;

    // create, createStoredDefault, cast, clone and print come with the module kit; a clone
    // makes its own modulation node when it is set up for production.
    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);

    // The name of CV Out for a CtlOutSubtype value.
    static const char* ctlOutName(int32_t subtype);
    // The position of an own parameter in the value list, -1 for any other id or before the
    // first createModuleMeta.
    static int32_t ownParamPosition(uint32_t paramId);

    // --- Object and lifecycle ---
    void initSelf() override;
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Sequencer::streamSize() + kSegmentSize; }
    // The sequencer's load (its own definition rebuilt from the type's), then CV Out named
    // again after the stored CtlOutSubtype.
    void fileWasLoaded(ostrel_base::MemoryManager* mm) override;

    // --- module protocol ---
    void preProdSetup(ostrel_model::EngineContext* context) override;
    void initProdData() override;
    void moduleWasDeleted(ostrel_model::Module* deleted) override;
    void presetWasSet(int32_t presetNum) override;
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;
    void paramWasSet(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue& oldValue,
                     const ostrel_base::ParamValue& newValue) override;
    void autoConnect() override;
    void render(ostrel_model::RenderContext* context) override;
    void getParamRangeAsFloat(uint32_t paramId, int32_t index, ostrel_model::ParamMeta* meta, float* min,
                              float* max) override;
    void setParamFromNormalized(uint32_t paramId, uint32_t index, float value) override;
    void handleOscAssn(uint32_t paramId, uint32_t index, float value) override;

    // --- the sequencer's hooks ---
    void seqReset() override;
    void resetSteps(uint32_t doReset, uint32_t resetGenerator, uint32_t resetOutputs) override;
    void locateDone(uint32_t atStepStart, float beat, float stepLength, float offset) override;

    // --- own operations ---
    // The node takes the target parameters (module, index, parameter, mute, data rate, the
    // target's range, then the custom range over it).
    void updateModulationTargets();
    // After an edit of the current or next step's value in the middle of a step: the ramp
    // aims from the interpolated point at the next step's value.
    void updateRampForStepChange(int32_t step);
    // Every step to the value that lies in the current range and is nearest to 0.
    void setStepsToRangeDefault();

    ostrel_model::ClockWatcher* getStepTimer() const { return stepTimer; }
    ostrel_node::ParamModNode* getModNode() const { return modTarget.node(); }
    float getRampValue() const { return rampValue; }
    float getRampSlope() const { return rampSlope; }
    float getOutputMemory() const { return outputMemory; }

private:
    void makeRuntimeObjects();
    // Step values are kept whole with Quantize on or interval output.
    bool roundsSteps();
    void stepValueWasSet(int32_t step, float oldValue, float newValue);
    // CV Out's definition in the module's own copy: subtype and name of `subtype`; no copy is
    // made while the effective definition already says so.
    void applyCtlOutSubtype(int32_t subtype);
    // StepValue from a normalised 0..1 value over SeqMinValue..SeqMaxValue.
    float stepFromNormalized(float value, bool round);
    int32_t ownInt(uint32_t paramId);
    float ownFloat(uint32_t paramId);

    ostrel_model::ClockWatcher* stepTimer = nullptr;
    ModTargetLink modTarget;
    float rampValue = 0.0f;
    float outputMemory = 0.0f;
    float rampSlope = 0.0f;
    double lastBeat = 0.0;
};

} // namespace ostrel_module
