#pragma once
// The "Scale & Offset" module: output = input x Scale + Offset on every control frame, the
// multiplication first, in single precision. Bypassed it outputs 0, not its input.
//
// Threads: an engine-domain module; render runs on the render thread and only reads and
// writes port buffers.

#include "module/midi/CvModuleKit.h"

namespace ostrel_module {

class ScaleOffset : public CvModule<ScaleOffset> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("scof");
    static constexpr const char* kClassName = "ScaleOffset";

    static constexpr const char* kRefStr = "Ostl_ScaleOffset";
    static constexpr const char* kName = "Scale & Offset";
    static constexpr const char* kShortName = "ScaleOffset";
    static constexpr const char* kProtoName = "ScaleOffsetProto";
    static constexpr const char* kCtlrClassName = "ZCScaleOffsetCtlr";

    static constexpr uint32_t kCvInPort = 253;
    static constexpr uint32_t kCvOutPort = 254;
    static constexpr uint32_t kScaleParam = 103;
    static constexpr uint32_t kOffsetParam = 104;
    static constexpr int32_t kBypassOffset = 0;
    static constexpr int32_t kScaleOffset = 1;
    static constexpr int32_t kOffsetOffset = 2;

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);

    void render(ostrel_model::RenderContext* context) override;
};

} // namespace ostrel_module
