#pragma once
// The "Gate Generator" module: turns trigger pulses into gates whose length, and optional
// delay before them, are musical note values measured on its clock input. Rising trigger
// edges are counted towards Input Divide; the edge that reaches it starts the delay (Delay
// Mode on) or opens the gate at once. State 0 waits for a trigger, 1 delays, 2 holds the gate
// open. The trigger is not looked at while delaying or open, so one held high through the
// gate does not retrigger. A stop, a clock reset or a panic returns it to waiting; the edge
// count survives.
//
// Threads: an engine-domain module; render and handleEvent run on the engine's thread and
// allocate nothing.

#include "module/midi/CvModuleKit.h"

namespace ostrel_model {
class ClockWatcher;
}

namespace ostrel_module {

class GateGen : public CvModule<GateGen> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("ggen");
    static constexpr const char* kClassName = "GateGen";

    static constexpr const char* kRefStr = "Ostl_GateGen";
    static constexpr const char* kName = "Gate Generator";
    static constexpr const char* kShortName = "GateGen";
    static constexpr const char* kProtoName = "GateGenProto";
    static constexpr const char* kCtlrClassName = "ZCGateGenCtlr";

    static constexpr uint32_t kClockInPort = 28;
    static constexpr uint32_t kTriggerInPort = 253;
    static constexpr uint32_t kGateOutPort = 254;
    static constexpr uint32_t kRunStateParam = 150;
    static constexpr uint32_t kInputDivideParam = 201;
    static constexpr uint32_t kGateDelayParam = 545;
    static constexpr uint32_t kDelayModeParam = 546;
    static constexpr uint32_t kGateLengthParam = 19;
    static constexpr int32_t kBypassOffset = 0;
    static constexpr int32_t kInputDivideOffset = 2;
    static constexpr int32_t kGateDelayOffset = 3;
    static constexpr int32_t kDelayModeOffset = 4;
    static constexpr int32_t kGateLengthOffset = 5;

    // The engine messages that return the module to waiting.
    static constexpr uint32_t kClockStop = 7002;
    static constexpr uint32_t kClockReset = 7003;
    static constexpr uint32_t kTransportPanic = 7007;

    enum State : uint32_t { kWaiting = 0, kDelaying = 1, kOpen = 2 };

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);
    // Beats of note value `index` (0 to 18); any other index is one beat.
    static double noteValueBeats(int32_t index);

    void initSelf() override;
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;
    // Subscribes to the stop, clock-reset and panic messages of its engine.
    void initProdData() override;
    // Clock In Port from the clock output of the nearest module above it.
    void autoConnect() override;
    void reset() override;
    void render(ostrel_model::RenderContext* context) override;

    uint32_t getState() const { return state; }
    uint32_t getTriggerCount() const { return triggerCount; }
    float getLastTrigger() const { return lastTrigger; }
    ostrel_model::ClockWatcher* getWatcher() const { return watcher; }

private:
    void makeWatcher();

    ostrel_model::ClockWatcher* watcher = nullptr; // retained
    uint32_t state = kWaiting;
    uint32_t triggerCount = 0;
    float lastTrigger = 0.0f;
};

} // namespace ostrel_module
