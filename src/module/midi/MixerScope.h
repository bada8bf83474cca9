#pragma once
// The "Mixer Scope" module: mixes three CV inputs, each with its level, mute and solo, through
// two sum-or-product stages (A with B, then C with that) into one CV output, and every 100 ms
// of frame time reports one selected signal to its panel through "Output Value": an input
// after its level, the first stage, the output or the auxiliary input.
//
// Threads: an engine-domain module; render runs on the render thread and sets the scope value
// at most once per 100 ms, taking memory only from the domain's manager.

#include "module/midi/CvModuleKit.h"

namespace ostrel_module {

class MixerScope : public CvModule<MixerScope> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("mixs");
    static constexpr const char* kClassName = "MixerScope";

    static constexpr const char* kRefStr = "Ostl_MixerScope";
    static constexpr const char* kName = "Mixer Scope";
    static constexpr const char* kShortName = "MixerScope";
    static constexpr const char* kProtoName = "MixerScopeProto";
    static constexpr const char* kCtlrClassName = "ZCMixerScopeCtlr";

    static constexpr uint32_t kInputs = 3;
    static constexpr uint32_t kCvInAPort = 83; // B 84, C 85
    static constexpr uint32_t kCvAuxInPort = 86;
    static constexpr uint32_t kCvOutPort = 254;
    static constexpr uint32_t kLevelParam = 112;
    static constexpr uint32_t kMuteParam = 58;
    static constexpr uint32_t kSoloParam = 113;
    static constexpr uint32_t kMixOpAParam = 115;
    static constexpr uint32_t kMixOpBParam = 116;
    static constexpr uint32_t kScopeInputParam = 117;
    static constexpr uint32_t kOutputValueParam = 12;
    static constexpr float kScopeIntervalMs = 100.0f;

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);

    void initSelf() override;
    void render(ostrel_model::RenderContext* context) override;

    float getScopeTime() const { return scopeTime; }

private:
    float scopeInterval = kScopeIntervalMs;
    float scopeTime = 0.0f;
};

} // namespace ostrel_module
