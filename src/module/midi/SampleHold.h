#pragma once
// The "Sample & Hold" module: an eight-stage shift register. On each rising trigger edge
// from exactly 0 the stages shift up by one and stage 0 takes the CV input; the stages drive
// the eight CV outputs and are mirrored into "Out Value" for the panel. Bypassed, every output
// carries 0 while the stages keep their values. A clock reset (7008, handed on by the group)
// or a sequencer reset (5001) clears the stages.
//
// Threads: an engine-domain module; render and handleEvent run on the engine's thread, and
// the "Out Value" changes take memory only from the domain's manager.

#include "module/midi/CvModuleKit.h"

namespace ostrel_module {

class SampleHold : public CvModule<SampleHold> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("shdl");
    static constexpr const char* kClassName = "SampleHold";

    static constexpr const char* kRefStr = "Ostl_SampleHold";
    static constexpr const char* kName = "Sample & Hold";
    static constexpr const char* kShortName = "SampleHold";
    static constexpr const char* kProtoName = "SampleHoldProto";
    static constexpr const char* kCtlrClassName = "ZCSampleHoldCtlr";

    static constexpr uint32_t kStages = 8;
    static constexpr uint32_t kCvInPort = 337;
    static constexpr uint32_t kTrigInPort = 338;
    static constexpr uint32_t kCvOut1Port = 351; // to 358
    static constexpr uint32_t kOutValueParam = 271;
    static constexpr int32_t kBypassOffset = 0;
    static constexpr uint32_t kClockWasReset = 7008;
    static constexpr uint32_t kSequencerReset = 5001;

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);

    void initSelf() override;
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;
    void reset() override;
    void render(ostrel_model::RenderContext* context) override;

    float getStage(uint32_t k) const { return k < kStages ? stages[k] : 0.0f; }
    float getPrevTrigger() const { return prevTrigger; }

private:
    float prevTrigger = 0.0f;
    float stages[kStages] = {};
};

} // namespace ostrel_module
