#pragma once
// The "Clock Offset" module: shifts a clock signal (a beat position per control frame) by a
// fraction of a beat, so that a sequencer fed from it runs early or late. The result may be
// negative; a bypassed module outputs position 0.0, not its input.
//
// Threads: an engine-domain module; render runs on the render thread and only reads and
// writes port buffers.

#include "module/midi/CvModuleKit.h"

namespace ostrel_module {

class ClockOffset : public CvModule<ClockOffset> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("clko");
    static constexpr const char* kClassName = "ClockOffset";

    static constexpr const char* kRefStr = "Ostl_ClockOffset";
    static constexpr const char* kName = "Clock Offset";
    static constexpr const char* kShortName = "ClockOffset";
    static constexpr const char* kProtoName = "ClockOffsetProto";
    static constexpr const char* kCtlrClassName = "ZCClockOffsetCtlr";

    static constexpr uint32_t kClockInPort = 211;
    static constexpr uint32_t kClockOutPort = 336;
    static constexpr uint32_t kOffsetParam = 104;
    static constexpr int32_t kBypassOffset = 0;
    static constexpr int32_t kOffsetOffset = 1;

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);

    void render(ostrel_model::RenderContext* context) override;
};

} // namespace ostrel_module
