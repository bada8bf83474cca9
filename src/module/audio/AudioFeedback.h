#pragma once
// "Audio Feedback Assist": mixes an audio input with a feedback return so that a chain of
// modules can be fed back into itself without running away. Input and output levels (dB, the
// minimum -50 meaning silence) and mutes move smoothed gains sample by sample, so changes
// never click and a new module fades in; "Fbk Level" is a signed percentage of the return (a
// negative one inverts it); the sum passes a soft limiter that never exceeds +-0.6667.
//
// Threads: an engine-domain module; render never allocates, locks or does I/O.

#include "module/ModuleKit.h"
#include "module/audio/EffectModule.h"

namespace ostrel_module {

class AudioFeedback : public ModuleKit<AudioFeedback, EffectModule> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("afbk");
    static constexpr const char* kClassName = "AudioFeedback";
    static constexpr const char* kRefStr = "Ostl_AudioFbk";
    static constexpr const char* kName = "Audio Feedback Assist";
    static constexpr const char* kShortName = "AudioFeedbackAssist";
    static constexpr const char* kProtoName = "AudioFeedbackProto";
    static constexpr const char* kCtlrClassName = "ZCAudioFeedbackCtlr";
    static constexpr uint32_t kInputLevel = 367;
    static constexpr uint32_t kOutLevel = 112;
    static constexpr uint32_t kFbkLevel = 350;
    static constexpr uint32_t kInputMute = 279;
    static constexpr uint32_t kOutputMute = 58;
    static constexpr uint32_t kFbkMute = 41;
    static constexpr uint32_t kFbkInPort = 349;
    enum Offset : int32_t { kOffInputLevel = 1, kOffOutLevel, kOffFbkLevel, kOffInputMute, kOffOutputMute, kOffFbkMute };
    static constexpr float kSmoothing = 0.99f;
    static constexpr float kLimit = 0.6667f;

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);
    // The soft limiter: y - y^3 / 3 within the limits, +-0.6667 beyond.
    static float softLimit(float y)
    {
        if (y > kLimit)
            return kLimit;
        if (y < -kLimit)
            return -kLimit;
        return y - 0.3333f * y * y * y;
    }

    void initSelf() override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void render(ostrel_model::RenderContext* context) override;
    float getInputGain() const { return inputGain; }
    float getOutputGain() const { return outputGain; }

protected:
    const char* effectClassName() const override { return kClassName; }
    void buildGraph(ostrel_model::EngineContext*) override {}
    void pushAll() override {}
    void pushParam(uint32_t) override {}
    Chain chainKind() const override { return Chain::kPlain; }

private:
    // A level's gain: 10^(dB/20), 0 at the minimum or muted. The last level asked for and its
    // gain are kept in `cache`, so a level that stays costs no power per cycle.
    struct GainCache {
        float db = 0.0f;
        float gain = 1.0f;
    };
    static float levelGain(float db, bool muted, GainCache* cache);
    GainCache inputCache;
    GainCache outputCache;

    float inputGain = 0.0f;
    float outputGain = 0.0f;
};

} // namespace ostrel_module
