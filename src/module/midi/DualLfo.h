#pragma once
// The control-rate LFO module: two oscillators (voices A and B) and a third output that sums
// or multiplies them. A voice runs free in Hz (linear or on a note scale) or follows the clock
// input with a cycle of sixteenths, beats or bars; five waveforms share one pulse width that
// moves the half-cycle point and the speed of each half; a voice can be hard-synced every N
// beats, rectified, inverted, scaled and muted, and every output is mapped into one output
// range. Output A can drive a parameter of another module through a ParamModNode. The same
// class makes the one-voice "LFO" type: the catalogue gives it one voice.
//
// The run state follows the session's master clock (RunMode 0: it starts the clock when asked
// to run, asks it to stop when switched off) or its own switch (RunMode 1). Phases move only
// while running; a stopped LFO holds its last values and keeps feeding output A's target.
//
// Threads: engine domain only. render, events and parameter changes run on the render thread;
// nothing there allocates from the general heap or blocks (log lines go to the domain's log,
// clock commands come from the domain's pools).

#include "model/framework/StandardModule.h"
#include "module/ModuleKit.h"
#include "module/midi/ModTargetLink.h"

#include <cstdint>

namespace ostrel_model {
class ClockWatcher;
class RenderContext;
}

namespace ostrel_module {

class DualLfo : public ModuleKit<DualLfo> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("dlfo");
    static constexpr const char* kClassName = "DualLfo";
    // Segment header and the voice count.
    static constexpr uint32_t kSegmentSize = 8 + 4;

    // --- the module type's definition ---
    static constexpr const char* kRefStr = "Ostl_DualLfo";
    static constexpr const char* kSingleRefStr = "Ostl_Lfo";
    static constexpr const char* kName = "Dual LFO";
    static constexpr const char* kShortName = "DualLfo";
    static constexpr const char* kProtoName = "DualLfoProto";
    static constexpr const char* kCtlrClassName = "ZCDualLfoCtlr";

    // --- ports ---
    static constexpr uint32_t kClockInPort = 28;
    static constexpr uint32_t kOutAPort = 225;
    static constexpr uint32_t kOutBPort = 226;
    static constexpr uint32_t kOutMixPort = 227;

    // --- parameters ---
    static constexpr uint32_t kWaveform = 124;
    static constexpr uint32_t kPulseWidth = 125;
    static constexpr uint32_t kHardSync = 17;
    static constexpr uint32_t kBaseUnit = 126;
    static constexpr uint32_t kFrequency = 127;
    static constexpr uint32_t kStartPhase = 128;
    static constexpr uint32_t kRectify = 102;
    static constexpr uint32_t kInvert = 29;
    static constexpr uint32_t kLevel = 112;
    static constexpr uint32_t kMute = 58;
    static constexpr uint32_t kMixOp = 129;
    static constexpr uint32_t kScopeInput = 117;
    static constexpr uint32_t kReset = 130;
    static constexpr uint32_t kResetVoice = 425;
    static constexpr uint32_t kOutputValue = 12;
    static constexpr uint32_t kTimeValue = 329;
    static constexpr uint32_t kOutMin = ModTargetLink::kMinValue;
    static constexpr uint32_t kOutMax = ModTargetLink::kMaxValue;
    static constexpr uint32_t kRunMode = 143;
    static constexpr uint32_t kRunState = 150;
    static constexpr uint32_t kLockToClock = 552;

    // --- waveforms and units ---
    static constexpr uint32_t kSine = 0;
    static constexpr uint32_t kSquare = 1;
    static constexpr uint32_t kSaw = 2;
    static constexpr uint32_t kTriangle = 3;
    static constexpr uint32_t kRandom = 4;
    static constexpr uint32_t kUnitHz = 0;
    static constexpr uint32_t kUnitSixteenths = 1;
    static constexpr uint32_t kUnitBeats = 2;
    static constexpr uint32_t kUnitBars = 3;
    static constexpr uint32_t kUnitLogFreq = 4;

    // --- events ---
    static constexpr uint32_t kResetVoiceCommand = 1705;
    static constexpr uint32_t kSeqReset = 5001;
    static constexpr uint32_t kClockStartCommand = 7001;
    static constexpr uint32_t kClockReset = 7003;
    static constexpr uint32_t kClockWasReset = 7008;
    static constexpr uint32_t kStopRequest = 7012;

    // --- fixed figures ---
    static constexpr uint32_t kVoices = 2;
    static constexpr uint32_t kSineTableSize = 4096;
    static constexpr double kMinPeriodMs = 10.0;
    static constexpr float kScopeIntervalMs = 30.0f;
    static constexpr double kWatcherTimerBeats = 0.5;

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);

    // --- Object and lifecycle ---
    void initSelf() override;
    void deInit() override;
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return StandardModule::streamSize() + kSegmentSize; }
    void fileWasLoaded(ostrel_base::MemoryManager* mm) override;

    // --- production ---
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;
    void preProdSetup(ostrel_model::EngineContext* context) override;
    void initProdData() override;
    void moduleWasDeleted(ostrel_model::Module* deleted) override;
    void paramWasSet(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue& oldValue,
                     const ostrel_base::ParamValue& newValue) override;
    void autoConnect() override;
    void presetWillBeSet(int32_t presetNum) override;
    void presetWasSet(int32_t presetNum) override;
    void reset() override;
    void render(ostrel_model::RenderContext* context) override;

    // --- non-virtual operations ---
    void resetVoice(uint32_t voice);
    void updateModulationTargets();
    void calcPhaseIncrements(uint32_t beatsPerBar, float msPerCtlFrame, float tempo);
    void setNumVoices(uint32_t count) { numVoices = count == 0 ? 1 : (count > kVoices ? kVoices : count); }
    uint32_t getNumVoices() const { return numVoices; }

    // --- state, for the panel's owner and the tests ---
    uint32_t isRunningLfo() const { return running; }
    double getPhase(uint32_t voice) const { return voice < kVoices ? phase[voice] : 0.0; }
    double getPhaseIncrement(uint32_t voice) const { return voice < kVoices ? increment[voice] : 0.0; }
    double getPhaseOffset(uint32_t voice) const { return voice < kVoices ? offset[voice] : 0.0; }
    float getLastValue(uint32_t voice) const { return voice < kVoices ? lastValue[voice] : 0.0f; }
    ostrel_node::ParamModNode* getParamModNode() const { return target.node(); }
    ostrel_model::ClockWatcher* getClockWatcher(uint32_t voice) const
    {
        return voice < kVoices ? watchers[voice] : nullptr;
    }
    // The waveform value (-1..1) of `waveform` at phase `p` (degrees) with pulse-width angle
    // `pw` (degrees); the random waveform answers `held`.
    static float waveValue(uint32_t waveform, double p, double pw, float held, const float* table);
    // The clock units' whole cycle length: round(f), at least 1.
    static int32_t cycleLength(float f);

private:
    struct Offsets {
        int32_t bypass = -1, waveform = -1, pulseWidth = -1, hardSync = -1, baseUnit = -1, frequency = -1,
                startPhase = -1, rectify = -1, invert = -1, level = -1, mute = -1, mixOp = -1, scopeInput = -1,
                outMin = -1, outMax = -1, runMode = -1, runState = -1, outputValue = -1, timeValue = -1;
    };
    void initLfoState();
    void cacheOffsets();
    void releaseWatchers();
    // A command of `type` to the session's master clock; nothing without one.
    void sendToMasterClock(uint32_t type);
    void updateRunState(ostrel_model::RenderContext* context);
    void renderStopped(float* a, float* b, float* mix, uint32_t frames, float lo, float hi);
    void renderVoice(ostrel_model::RenderContext* context, uint32_t v, const double* clock, float* a, float* b,
                     float* mix, uint32_t frames, float lo, float hi);
    float mixOf(float a, float b, float lo, float hi);
    static float mixValue(bool product, float a, float b, float lo, float hi);
    // The scope's two values ("Output Value", "Time Value") stored and queued for the panel.
    void storeScope(uint32_t paramId, int32_t offset, float value);

    ostrel_model::ClockWatcher* watchers[kVoices] = {nullptr, nullptr}; // retained
    ModTargetLink target;
    const float* sineTable = nullptr;
    const ostrel_model::ModuleMeta* offsetsMeta = nullptr;
    Offsets off;
    uint32_t running = 0;
    uint32_t numVoices = kVoices;
    float lastValue[kVoices] = {0.0f, 0.0f};
    double phase[kVoices] = {0.0, 0.0};
    double increment[kVoices] = {0.5, 0.5};
    double offset[kVoices] = {0.0, 0.0};
    float scopeInterval = kScopeIntervalMs;
    float scopeTime = 0.0f;
    float held[kVoices] = {0.5f, 0.5f};
    uint32_t sineTableSize = kSineTableSize;
    uint32_t recalc = 0;
};

} // namespace ostrel_module
