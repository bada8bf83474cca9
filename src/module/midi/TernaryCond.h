#pragma once
// The "Ternary Conditional" module: frame by frame, the output follows the if-true input where
// the condition is not zero (+0.0 and -0.0 are both zero) and the if-false input elsewhere.
// An unconnected input reads its parameter; the last inputs and output are mirrored into the
// parameters. While all three inputs repeat the previous cycle's last values the output
// repeats "Output".
//
// The stand-in buffers for unconnected inputs hold the engine context's control frames per
// buffer and follow buffer-size changes; a cycle they cannot cover writes zeros.
//
// Threads: an engine-domain module; render runs on the render thread and allocates only the
// parameter changes it queues, from the domain's manager.

#include "module/midi/CvModuleKit.h"

namespace ostrel_module {

class TernaryCond : public CvModule<TernaryCond> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("terc");
    static constexpr const char* kClassName = "TernaryCond";

    static constexpr const char* kRefStr = "Ostl_TernaryCond";
    static constexpr const char* kName = "Ternary Conditional";
    static constexpr const char* kShortName = "TernaryCond";
    static constexpr const char* kProtoName = "TernaryCondProto";
    static constexpr const char* kCtlrClassName = "ZCTernaryCondCtlr";

    static constexpr uint32_t kConditionPort = 83;
    static constexpr uint32_t kIfTruePort = 85;
    static constexpr uint32_t kIfFalsePort = 86;
    static constexpr uint32_t kCvOutPort = 254;
    static constexpr uint32_t kConditionParam = 507;
    static constexpr uint32_t kIfTrueParam = 508;
    static constexpr uint32_t kIfFalseParam = 510;
    static constexpr uint32_t kOutputParam = 509;
    static constexpr int32_t kBypassOffset = 0;
    static constexpr int32_t kOutputOffset = 4;

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);

    void initSelf() override;
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void preProdSetup(ostrel_model::EngineContext* context) override;
    void reinitializeBuffers(ostrel_model::EngineContext* context) override;
    void render(ostrel_model::RenderContext* context) override;

    float getLast(uint32_t k) const { return k < 3 ? last[k] : 0.0f; }
    uint32_t getInputBufFrames() const { return standIn.frames; }

private:
    float last[3] = {0.0f, 0.0f, 0.0f}; // condition, if-true, if-false
    StandInBuffers<3> standIn;
};

} // namespace ostrel_module
