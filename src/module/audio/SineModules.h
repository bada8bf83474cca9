#pragma once
// The two modules built on a running sine: SineOsc, a stereo sine oscillator, and RingMod, a
// ring modulator whose carrier is such a sine, mixed with the dry input. Either is tuned by
// "Frequency" in hertz or by "Note Number" (440 x 2^(n/12 - 4.75) Hz), whichever changed
// last; a preset switch plays the stored "Note Number". The sines run at the engine's rate, so
// note 57 is 440 Hz at any rate.
//
// Threads: engine-domain modules (see EffectModule): the graph is built between render calls,
// render never allocates, locks or does I/O.

#include "module/ModuleKit.h"
#include "module/audio/EffectModule.h"

#include <cstdint>

namespace ostrel_module {

class SineOsc : public ModuleKit<SineOsc, EffectModule> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("sosm");
    static constexpr const char* kClassName = "SineOsc";
    static constexpr const char* kRefStr = "Ostl_SineOsc";
    static constexpr const char* kName = "SineOsc";
    static constexpr const char* kShortName = "SineOsc";
    static constexpr const char* kProtoName = "SineOscProto";
    static constexpr const char* kCtlrClassName = "ZCSineOscCtlr";
    static constexpr uint32_t kFrequency = 127;
    static constexpr uint32_t kNoteNumber = 504;
    enum Offset : int32_t { kOffFrequency = 1, kOffNoteNumber };

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);
    // Bypassed (or before the graph exists) the output is silent.
    void render(ostrel_model::RenderContext* context) override;
    // The frequency both oscillators play; 0 before the graph exists.
    float getFrequency();

protected:
    const char* effectClassName() const override { return kClassName; }
    void buildGraph(ostrel_model::EngineContext* context) override;
    void pushAll() override;
    void pushParam(uint32_t paramId) override;
    void releaseNodes() override;

private:
    void setFrequency(float hz);
    uint32_t oscIds[2] = {};
    uint32_t outputIds[2] = {};
};

class RingMod : public ModuleKit<RingMod, EffectModule> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("rmod");
    static constexpr const char* kClassName = "RingMod";
    static constexpr const char* kRefStr = "Ostl_RingMod";
    static constexpr const char* kName = "RingMod";
    static constexpr const char* kShortName = "RingMod";
    static constexpr const char* kProtoName = "RingModProto";
    static constexpr const char* kCtlrClassName = "ZCRingModCtlr";
    static constexpr uint32_t kAmount = 420;
    static constexpr uint32_t kFrequency = 127;
    static constexpr uint32_t kNoteNumber = 504;
    static constexpr uint32_t kWetDryMix = 419;
    enum Offset : int32_t { kOffAmount = 1, kOffFrequency, kOffNoteNumber, kOffWetDryMix };

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);
    // Bypassed, the input is copied to the output.
    void render(ostrel_model::RenderContext* context) override;
    float getCarrierFrequency();

protected:
    const char* effectClassName() const override { return kClassName; }
    void buildGraph(ostrel_model::EngineContext* context) override;
    void pushAll() override;
    void pushParam(uint32_t paramId) override;
    void releaseNodes() override;
    Chain chainKind() const override { return Chain::kLinked; }

private:
    template <class F>
    void forEachModulator(F apply);
    uint32_t inputIds[2] = {};
    uint32_t ringIds[2] = {};
    uint32_t outputIds[2] = {};
};

// Note n as hertz: 440 x 2^(n/12 - 4.75).
float sineNoteToFreq(float note);

} // namespace ostrel_module
