#pragma once
// "Audio Switch" with N inputs (2, 4 or 8, one type identifier each): passes one input to its
// output and moves between inputs with a linear crossfade of "Crossfade Rate" milliseconds (0
// switches on the frame). The input is chosen per control frame by "Switch Mode": beats of the
// clock input counted to "Beat Length" (0), the "CV Prog In" value in one of three "Prog
// Range" forms (1), or by hand (2); a rising edge on "Trig In" steps it in every mode. The
// choice is written back to "Switch Value", so panels and presets follow. A clock reset (7008)
// or a sequencer reset (5001) drops a running fade and, in clock mode, returns to input 1.
//
// Only the channels every audio port has are switched; the output's other channels are
// silence. While no fade runs the input is copied in blocks; per-frame work happens only while
// a fade runs. A cycle in which nothing can move the choice (the usual one) is one block copy
// per channel, with the unconnected control inputs not read at all.
//
// Threads: an engine-domain module; render, parameter changes and events run on the engine's
// thread. Render allocates nothing from the general heap and never locks or prints; the
// "Switch Value" change it queues comes from the domain's pools.

#include "module/ModuleKit.h"

#include <cstdint>

namespace ostrel_base {
class String;
}

namespace ostrel_model {
class ClockWatcher;
}

namespace ostrel_module {

class AudioSwitch : public ModuleKit<AudioSwitch> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("ausw");
    static constexpr const char* kClassName = "AudioSwitch";
    // Own segment: header and N.
    static constexpr uint32_t kSegmentSize = 8 + 4;

    static constexpr const char* kName = "Audio Switch";
    static constexpr const char* kShortName = "AudioSwitch";
    static constexpr const char* kProtoName = "AudioSwitchProto";
    static constexpr const char* kCtlrClassName = "ZCAudioSwitchCtlr";
    static constexpr uint32_t kSizes[] = {2, 4, 8};
    static constexpr uint32_t kDefaultSize = 4;
    static constexpr uint32_t kMaxInputs = 8;

    // --- ports and parameters ---
    static constexpr uint32_t kClockInPort = 28;
    static constexpr uint32_t kTrigInPort = 253;
    static constexpr uint32_t kProgInPort = 62;
    static constexpr uint32_t kFirstInPort = 1000;
    static constexpr uint32_t kAudioOutPort = 1064;
    static constexpr uint32_t kSwitchModeParam = 178;
    static constexpr uint32_t kBeatLengthParam = 179;
    static constexpr uint32_t kProgRangeParam = 180;
    static constexpr uint32_t kSwitchValueParam = 181;
    static constexpr uint32_t kCrossfadeParam = 553;
    enum Offset : int32_t {
        kOffBypass = 0, kOffSwitchMode, kOffBeatLength, kOffProgRange, kOffSwitchValue, kOffCrossfade
    };
    enum Mode : int32_t { kClocked = 0, kCvProgram = 1, kManual = 2 };
    enum Range : int32_t { kBipolar = 0, kUnipolar = 1, kInputNumbers = 2 };
    static constexpr uint32_t kPropNumInputs = 1069;
    static constexpr uint32_t kClockReset = 7008;
    static constexpr uint32_t kSequencerReset = 5001;
    static constexpr float kMaxCrossfadeMs = 100.0f;

    // A switch of `n` inputs, autoreleased.
    static AudioSwitch* createSized(ostrel_base::MemoryManager* mm, uint32_t n);
    template <uint32_t N>
    static ostrel_model::StandardModule* createOfSize(ostrel_base::MemoryManager* mm)
    {
        return createSized(mm, N);
    }
    static ostrel_model::ModuleMeta* makeModuleMeta(ostrel_base::MemoryManager* mm, uint32_t n);
    template <uint32_t N>
    static ostrel_model::ModuleMeta* createModuleMetaOfSize(ostrel_base::MemoryManager* mm)
    {
        return makeModuleMeta(mm, N);
    }
    // The catalogue's default instance: the smallest switch.
    static ostrel_base::Object* createStoredDefault(ostrel_base::MemoryManager* mm);
    // "Ostl_AudioSwitch%d".
    static const char* refStrFor(uint32_t n);
    // The size a type identifier names; the default size for any other.
    static uint32_t sizeForRefStr(ostrel_base::String* refStr);
    // The CV program's choice for value `c` (NaN read as 0) before a trigger and the clamp.
    static int32_t progValue(int32_t range, float c, uint32_t n);

    // --- Object and lifecycle ---
    void initSelf() override;
    void deInit() override;
    ostrel_base::Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return StandardModule::streamSize() + kSegmentSize; }

    // --- module protocol ---
    // The ports made, then looked up once for render.
    void preProdSetup(ostrel_model::EngineContext* context) override;
    // Production start: the fade length computed, the current input from "Switch Value".
    void initProdData() override;
    void paramWasSet(uint32_t paramId, uint32_t index, const ostrel_model::ParamValue& oldValue,
                     const ostrel_model::ParamValue& newValue) override;
    // The clock to the group's clock; the first input and the output into the audio chain.
    void autoConnect() override;
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;
    void reset() override;
    void render(ostrel_model::RenderContext* context) override;
    // 1069: an Integer of N.
    ostrel_base::Object* getProperty(uint32_t propertyId, ostrel_base::Object* args) override;

    // --- the crossfade ---
    void startCrossfade(int32_t to);
    void updateCrossfadeIncrement();
    void cancelCrossfade();
    void finishCrossfade();

    // --- state, for tests and the panel ---
    uint32_t getNumInputs() const { return numInputs; }
    int32_t getCurrentInput() const { return currentInput; }
    int32_t getFromInput() const { return fromInput; }
    int32_t getToInput() const { return toInput; }
    float getFadePos() const { return fadePos; }
    float getIncrement() const { return increment; }
    uint32_t getBeatCount() const { return beatCount; }

private:
    // N as a bound the arrays can take.
    uint32_t inputCount() const;
    int32_t clampValue(int32_t v) const;
    // The rate as the fade may use it: NaN 0, within 0..100.
    float crossfadeMs();
    void setNumInputs(uint32_t n) { numInputs = n; }
    // The ports render reads, by slot: found once the set-up has made them (held by the port
    // lists); until then looked up on every call.
    enum PortSlot : uint32_t {
        kSlotOut = 0, kSlotTrig, kSlotProg, kSlotClock, kSlotFirstIn, kSlotCount = kSlotFirstIn + kMaxInputs
    };
    ostrel_model::Port* findPort(uint32_t slot);
    ostrel_model::MediaBuffer* slotBuffer(ostrel_model::RenderContext* context, uint32_t slot);
    // The usual cycle: no fade runs and nothing can move the choice within it (see the
    // render file). Copies the playing input and returns true; false, having written nothing,
    // when the cycle needs the per-control-frame render. Only once the ports were found.
    bool renderSteady(ostrel_model::RenderContext* context, ostrel_model::MediaBuffer* out);
    // The per-control-frame render: the choice, fades, bypass.
    void renderControlFrames(ostrel_model::RenderContext* context, ostrel_model::MediaBuffer* out);
    // Channels from `firstChannel` on, and every channel's frames from `firstFrame` to `all`,
    // silenced: nothing of an earlier cycle stays in the output.
    void silenceOutput(ostrel_model::MediaBuffer* out, uint32_t firstChannel, uint32_t firstFrame, uint32_t all);

    uint32_t numInputs = kDefaultSize;
    uint32_t beatCount = 0;
    ostrel_model::ClockWatcher* clockWatcher = nullptr; // retained
    float lastTrig = 0.0f;
    int32_t shownValue = -1;
    float increment = 0.001f;
    float fadePos = 0.0f;
    int32_t fromInput = -1;
    int32_t toInput = -1;
    int32_t currentInput = -1;
    ostrel_model::Port* ports[kSlotCount] = {};
    bool portsFound = false;
};

} // namespace ostrel_module
