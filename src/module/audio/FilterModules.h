#pragma once
// The filter, amplifier and envelope modules: "Lp Filter" (LpFilter, a resonant four-pole
// low-pass), "MultiMode Filter" (MultiFilter: low-, high- or band-pass, its cutoff moved by a
// control voltage, coefficients once per control frame), "VCA" (CvAmp: one gain per control
// frame from a control voltage), "Pan & Volume" (PanVol: fader volume, pan and mute with
// gliding gains), "Envelope Follower" (EnvFollower: the level of both channels as a control
// voltage) and AudioEnvelope (an attack-hold-decay-sustain-release envelope triggered by a
// control voltage, read from older projects; catalogued nowhere).
//
// Every output channel a cycle does not write is silence: a filter whose input and output
// differ in channel count filters one channel and zeroes the others (one "ch!" line per
// change of the counts), a bypassed envelope writes silence. Control inputs are read with
// anything that is not a finite number taken as 0, and stored values are held to their
// ranges, so no filter memory ever takes a NaN from outside.
//
// Threads: engine-domain modules (see EffectModule).

#include "module/ModuleKit.h"
#include "module/audio/EffectModule.h"

#include <cstdint>

namespace ostrel_model {
class MediaBuffer;
}

namespace ostrel_node {
class EnvelopeNode;
class InputNode;
class LpFilterNode;
class MultiFilterNode;
class PanVolNode;
class VcaNode;
}

namespace ostrel_module {

class LpFilter : public ModuleKit<LpFilter, EffectModule> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("lpfl");
    static constexpr const char* kClassName = "LpFilter";
    static constexpr const char* kRefStr = "Ostl_LpFilter";
    static constexpr const char* kName = "LpFilter";
    static constexpr const char* kShortName = "LpFilter";
    static constexpr const char* kProtoName = "LpFilterProto";
    static constexpr const char* kCtlrClassName = "ZCLpFilterCtlr";
    static constexpr uint32_t kCutoff = 434;
    static constexpr uint32_t kResonance = 435;
    static constexpr uint32_t kLevelInPort = 438;
    enum Offset : int32_t { kOffCutoff = 1, kOffResonance };

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);

    void render(ostrel_model::RenderContext* context) override;
    ostrel_node::LpFilterNode* getFilterNode() const { return filter; }

protected:
    const char* effectClassName() const override { return kClassName; }
    void buildGraph(ostrel_model::EngineContext* context) override;
    void pushAll() override;
    void pushParam(uint32_t paramId) override;
    void releaseNodes() override;

private:
    ostrel_node::InputNode* audioInput = nullptr;   // retained
    ostrel_node::InputNode* levelInput = nullptr;   // retained
    ostrel_node::LpFilterNode* filter = nullptr;    // retained
};

class MultiFilter : public ModuleKit<MultiFilter, EffectModule> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("mufl");
    static constexpr const char* kClassName = "MultiFilter";
    static constexpr const char* kRefStr = "Ostl_MultiFilter";
    static constexpr const char* kName = "MultiFilter";
    static constexpr const char* kShortName = "MultiFilter";
    static constexpr const char* kProtoName = "MultiFilterProto";
    static constexpr const char* kCtlrClassName = "ZCMultiFilterCtlr";
    static constexpr uint32_t kCutoff = 434;
    static constexpr uint32_t kResonance = 435;
    static constexpr uint32_t kMode = 554;
    static constexpr uint32_t kAdjustAmount = 555;
    static constexpr uint32_t kAdjustPort = 507;
    enum Offset : int32_t { kOffCutoff = 1, kOffResonance, kOffMode, kOffAdjustAmount };

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);

    void render(ostrel_model::RenderContext* context) override;
    ostrel_node::MultiFilterNode* getFilterNode() const { return filter; }

protected:
    const char* effectClassName() const override { return kClassName; }
    void buildGraph(ostrel_model::EngineContext* context) override;
    void pushAll() override;
    void pushParam(uint32_t paramId) override;
    void releaseNodes() override;
    Chain chainKind() const override { return Chain::kLinked; }
    void reinitializeOwnBuffers(ostrel_model::EngineContext* context) override;

private:
    ostrel_node::InputNode* audioInput = nullptr;  // retained
    ostrel_node::InputNode* adjustInput = nullptr; // retained
    ostrel_node::MultiFilterNode* filter = nullptr; // retained
    ostrel_model::MediaBuffer* adjustScratch = nullptr; // retained
    // The channel counts of the last cycle whose input and output differed (0, 0: none).
    uint32_t mismatchIn = 0;
    uint32_t mismatchOut = 0;
};

class CvAmp : public ModuleKit<CvAmp, EffectModule> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("cvca");
    static constexpr const char* kClassName = "CvAmp";
    static constexpr const char* kRefStr = "Ostl_CvAmp";
    static constexpr const char* kName = "VCA";
    static constexpr const char* kShortName = "VCA";
    static constexpr const char* kProtoName = "CvAmpProto";
    static constexpr const char* kCtlrClassName = "ZCCvAmpCtlr";
    static constexpr uint32_t kAmount = 420;
    static constexpr uint32_t kBaseVolume = 436;
    static constexpr uint32_t kCvInPort = 253;
    static constexpr uint32_t kMaxChannels = 8;
    enum Offset : int32_t { kOffAmount = 1, kOffBaseVolume };

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);

    void render(ostrel_model::RenderContext* context) override;
    ostrel_node::VcaNode* getVcaNode() const { return vca; }

protected:
    const char* effectClassName() const override { return kClassName; }
    void buildGraph(ostrel_model::EngineContext* context) override;
    void pushAll() override;
    void pushParam(uint32_t paramId) override;
    void releaseNodes() override;
    Chain chainKind() const override { return Chain::kPlain; }
    void reinitializeOwnBuffers(ostrel_model::EngineContext* context) override;

private:
    ostrel_node::InputNode* audioInput = nullptr; // retained
    ostrel_node::InputNode* cvInput = nullptr;    // retained
    ostrel_node::VcaNode* vca = nullptr;          // retained
    ostrel_model::MediaBuffer* cvScratch = nullptr; // retained
};

class PanVol : public ModuleKit<PanVol, EffectModule> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("pvol");
    static constexpr const char* kClassName = "PanVol";
    static constexpr const char* kRefStr = "Ostl_PanVol";
    static constexpr const char* kName = "PanVol";
    static constexpr const char* kShortName = "PanVol";
    static constexpr const char* kProtoName = "PanVolProto";
    static constexpr const char* kCtlrClassName = "ZCPanVolCtlr";
    static constexpr uint32_t kVolume = 437;
    static constexpr uint32_t kPan = 209;
    static constexpr uint32_t kMute = 381;
    static constexpr uint32_t kPanInPort = 1000;
    enum Offset : int32_t { kOffVolume = 1, kOffPan, kOffMute };

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);

    void render(ostrel_model::RenderContext* context) override;
    // The framework's check of the stored reference, then an audio input marks the input
    // changed: the next render takes its channel count.
    void portWasConnected(ostrel_model::Port* ownPort, ostrel_model::Port* otherPort) override;
    ostrel_node::PanVolNode* getPanNode() const { return pan; }
    bool inputChanged() const { return inputChangedFlag; }

protected:
    const char* effectClassName() const override { return kClassName; }
    void buildGraph(ostrel_model::EngineContext* context) override;
    void pushAll() override;
    void pushParam(uint32_t paramId) override;
    void releaseNodes() override;
    Chain chainKind() const override { return Chain::kPlain; }
    uint32_t chainInParam() const override { return kPanInPort; }

private:
    ostrel_node::InputNode* input = nullptr; // retained
    ostrel_node::PanVolNode* pan = nullptr;  // retained
    bool inputChangedFlag = false;
};

class EnvFollower : public ModuleKit<EnvFollower, EffectModule> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("evfm");
    static constexpr const char* kClassName = "EnvFollower";
    static constexpr const char* kRefStr = "Ostl_EnvFollower";
    static constexpr const char* kName = "Envelope Follower";
    static constexpr const char* kShortName = "EnvFollow";
    static constexpr const char* kProtoName = "EnvFollowerProto";
    static constexpr const char* kCtlrClassName = "ZCEnvFollowerCtlr";
    static constexpr uint32_t kAttack = 266;
    static constexpr uint32_t kRelease = 270;
    static constexpr uint32_t kCvOutPort = 254;
    // What a time of 0 stands for, in milliseconds.
    static constexpr float kShortestTime = 0.001f;
    enum Offset : int32_t { kOffAttack = 1, kOffRelease };

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);

    void render(ostrel_model::RenderContext* context) override;
    uint32_t getFollowerId() const { return followerId; }

protected:
    const char* effectClassName() const override { return kClassName; }
    void buildGraph(ostrel_model::EngineContext* context) override;
    void pushAll() override;
    void pushParam(uint32_t paramId) override;
    void releaseNodes() override;
    void reinitializeOwnBuffers(ostrel_model::EngineContext* context) override;

private:
    uint32_t inputIds[2] = {0, 0};
    uint32_t followerId = 0;
    uint32_t outputId = 0;
    // Two silent channels, read by the right input when the input has one channel only.
    ostrel_model::MediaBuffer* silence = nullptr; // retained
};

class AudioEnvelope : public ModuleKit<AudioEnvelope, EffectModule> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("aenv");
    static constexpr const char* kClassName = "AudioEnvelope";
    static constexpr const char* kRefStr = "Ostl_AudioEnvelope";
    static constexpr const char* kName = "AudioEnvelope";
    static constexpr const char* kShortName = "AudioEnvelope";
    static constexpr const char* kProtoName = "AudioEnvelopeProto";
    static constexpr const char* kCtlrClassName = "ZCAudioEnvelopeCtlr";
    static constexpr uint32_t kAttack = 266;
    static constexpr uint32_t kHold = 269;
    static constexpr uint32_t kDecay = 267;
    static constexpr uint32_t kSustain = 268;
    static constexpr uint32_t kRelease = 270;
    static constexpr uint32_t kReleaseCurve = 274;
    static constexpr uint32_t kTrigPort = 253;
    enum Offset : int32_t { kOffAttack = 1, kOffHold, kOffDecay, kOffSustain, kOffRelease, kOffReleaseCurve };

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);

    void render(ostrel_model::RenderContext* context) override;
    ostrel_node::EnvelopeNode* getEnvelopeNode() const { return envelope; }

protected:
    const char* effectClassName() const override { return kClassName; }
    void buildGraph(ostrel_model::EngineContext* context) override;
    void pushAll() override;
    void pushParam(uint32_t paramId) override;
    void releaseNodes() override;
    void reinitializeOwnBuffers(ostrel_model::EngineContext* context) override;

private:
    ostrel_node::InputNode* trigger = nullptr;     // retained
    ostrel_node::EnvelopeNode* envelope = nullptr; // retained
    ostrel_model::MediaBuffer* trigScratch = nullptr; // retained
};

} // namespace ostrel_module
