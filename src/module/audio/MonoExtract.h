#pragma once
// "Mono Extraction": a mono signal from a stereo pair on both output channels: half the left,
// half the right, half their sum, or half either difference ("Extract Mode" 0 to 4). Outside
// those rules (a pair that is not stereo, a mode out of range) the output is silent. Bypassed,
// the input passes; a mono input reaches both outputs.
//
// Threads: an engine-domain module; render never allocates, locks or does I/O.

#include "module/ModuleKit.h"
#include "module/audio/EffectModule.h"

namespace ostrel_module {

class MonoExtract : public ModuleKit<MonoExtract, EffectModule> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("monx");
    static constexpr const char* kClassName = "MonoExtract";
    static constexpr const char* kRefStr = "Ostl_MonoEx";
    static constexpr const char* kName = "Mono Extraction";
    static constexpr const char* kShortName = "MonoExtraction";
    static constexpr const char* kProtoName = "MonoExtractProto";
    static constexpr const char* kCtlrClassName = "ZCMonoExtractCtlr";
    static constexpr uint32_t kExtractMode = 368;
    enum Offset : int32_t { kOffExtractMode = 1 };
    enum Mode : int32_t { kLeft = 0, kRight, kSum, kRightMinusLeft, kLeftMinusRight };

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);
    void render(ostrel_model::RenderContext* context) override;

protected:
    const char* effectClassName() const override { return kClassName; }
    void buildGraph(ostrel_model::EngineContext*) override {}
    void pushAll() override {}
    void pushParam(uint32_t) override {}
    Chain chainKind() const override { return Chain::kPlain; }

private:
    void renderBypass(ostrel_model::MediaBuffer* in, ostrel_model::MediaBuffer* out, uint32_t frames);
};

} // namespace ostrel_module
