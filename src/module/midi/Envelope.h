#pragma once
// The AHDSR envelope module: a gate on its CV input (or a trigger, a reset, its run switch)
// starts an attack-hold-decay-sustain-release envelope computed once per control frame. The
// attack, decay and release bend by a curve exponent each; attack, hold and decay always run
// to their end, sustain holds while the gate is high, and the release falls from the sustain
// level. The output is mapped into an output range and can drive a parameter of another
// module through a ParamModNode; the panel sees the stage and value about ten times a second.
//
// Threads: engine domain only. render, events and parameter changes run on the render thread;
// nothing there allocates from the general heap or blocks.

#include "model/framework/StandardModule.h"
#include "module/ModuleKit.h"
#include "module/midi/ModTargetLink.h"

#include <cstdint>

namespace ostrel_module {

class Envelope : public ModuleKit<Envelope> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("benv");
    static constexpr const char* kClassName = "Envelope";
    static constexpr uint32_t kSegmentSize = 8;

    static constexpr const char* kRefStr = "Ostl_Envelope";
    static constexpr const char* kName = "AHDSR Envelope";
    static constexpr const char* kShortName = "Envelope";
    static constexpr const char* kProtoName = "EnvelopeProto";
    static constexpr const char* kCtlrClassName = "ZCEnvelopeCtlr";

    // --- ports ---
    static constexpr uint32_t kGateInPort = 52;
    static constexpr uint32_t kCvOutPort = 254;

    // --- parameters ---
    static constexpr uint32_t kAttack = 266;
    static constexpr uint32_t kAttackCurve = 272;
    static constexpr uint32_t kHoldTime = 269;
    static constexpr uint32_t kDecay = 267;
    static constexpr uint32_t kDecayCurve = 273;
    static constexpr uint32_t kSustain = 268;
    static constexpr uint32_t kRelease = 270;
    static constexpr uint32_t kReleaseCurve = 274;
    static constexpr uint32_t kEnvRange = 275;
    static constexpr uint32_t kTimeMode = 276;
    static constexpr uint32_t kEnvMode = 277;
    static constexpr uint32_t kOutMin = ModTargetLink::kMinValue;
    static constexpr uint32_t kOutMax = ModTargetLink::kMaxValue;
    static constexpr uint32_t kCurrValue = 382;
    static constexpr uint32_t kTimeValue = 329;
    static constexpr uint32_t kCurrStage = 383;
    static constexpr uint32_t kReset = 130;
    static constexpr uint32_t kRunState = 150;

    // --- stages ---
    static constexpr uint32_t kIdle = 0;
    static constexpr uint32_t kAttackStage = 1;
    static constexpr uint32_t kHoldStage = 2;
    static constexpr uint32_t kDecayStage = 3;
    static constexpr uint32_t kSustainStage = 4;
    static constexpr uint32_t kReleaseStage = 5;

    // --- events ---
    static constexpr uint32_t kTrigger = 5018;
    static constexpr uint32_t kSeqReset = 5001;

    static constexpr float kDisplayIntervalMs = 100.0f;
    static constexpr float kInitialIncrement = 0.01f;

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);

    // --- Object and lifecycle ---
    void initSelf() override;
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return StandardModule::streamSize() + kSegmentSize; }

    // --- production ---
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;
    void preProdSetup(ostrel_model::EngineContext* context) override;
    void initProdData() override;
    void moduleWasDeleted(ostrel_model::Module* deleted) override;
    void paramWasSet(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue& oldValue,
                     const ostrel_base::ParamValue& newValue) override;
    void autoConnect() override;
    void presetWasSet(int32_t presetNum) override;
    void render(ostrel_model::RenderContext* context) override;
    // A learnt controller's 0..1 on a time covers 1, 10 or 100 seconds by "Env Range".
    void setParamFromNormalized(uint32_t paramId, uint32_t index, float value) override;
    void handleOscAssn(uint32_t paramId, uint32_t index, float value) override;

    // --- non-virtual operations ---
    // c >= 0: 8c + 1, else 0.9c + 1.
    static float curveExponent(float amount);
    float calcCurveExponent(uint32_t curveParamId);
    float calcIncrement(uint32_t stage, float msPerCtlFrame);
    void setStage(uint32_t stage, float msPerCtlFrame);
    void startAttack();
    void stepStage(float gate, float msPerCtlFrame);
    float calcValue();
    // The value of the current stage and position with sustain level `sustain`.
    float valueAt(float sustain) const;
    void updateModulationTargets();

    uint32_t getStage() const { return stage; }
    float getPosition() const { return position; }
    float getIncrement() const { return increment; }
    float getExponent(uint32_t which) const { return which < 3 ? exponent[which] : 0.0f; }
    ostrel_node::ParamModNode* getParamModNode() const { return target.node(); }

private:
    void initEnvelopeState();
    // Milliseconds per control frame of the module's engine context, or 0 without one.
    float frameMs() const;
    bool isTimeParam(uint32_t paramId) const;

    ModTargetLink target;
    uint32_t stage = kIdle;
    float position = 0.0f;
    float increment = kInitialIncrement;
    // Frames stepped in the stage: the position is steps x increment, so a stage of thousands
    // of frames follows its curve without the drift of a running float sum.
    uint32_t steps = 0;
    float exponent[3] = {1.0f, 1.0f, 1.0f}; // attack, decay, release
    float lastGate = 0.0f;
    float displayInterval = kDisplayIntervalMs;
    float displayTime = 0.0f;
};

} // namespace ostrel_module
