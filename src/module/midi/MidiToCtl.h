#pragma once
// MIDI to CV: the messages of one MIDI channel become nine control voltages (last note, gate
// as the count of held notes, velocity, pitch bend, channel pressure and four chosen
// controllers), with activity lights for the panel as display parameters that go dark 100 ms
// after their last message.
//
// Threads: engine domain; render allocates nothing but the parameter changes the lights
// publish (the domain's pending array).

#include "module/midi/MidiProcBase.h"

namespace ostrel_module {

class MidiToCtl : public ProcType<MidiToCtl> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("mtoc");
    static constexpr const char* kClassName = "MidiToCtl";
    static constexpr const char* kRefStr = "Ostl_MidiToCtl";
    static constexpr const char* kName = "MIDI To CV";
    static constexpr const char* kShortName = "MidiToCV";
    static constexpr const char* kProtoName = "MidiToCtlProto";
    static constexpr const char* kCtlrClassName = "ZCMidiToCtlCtlr";

    static constexpr uint32_t kMidiInPort = 191;
    // CV outputs by index: note 0, gate 1, bend 2, velocity 3, pressure 4, CC A..D 5..8.
    enum Output : uint32_t { kNoteOut, kGateOut, kBendOut, kVelocityOut, kPressureOut, kCcAOut, kOutputs = 9 };

    static constexpr uint32_t kMuteParam = 58; // stored and offered; the conversion does not read it
    static constexpr uint32_t kChannelParam = 35;
    static constexpr uint32_t kCcNumParam = 133;
    static constexpr uint32_t kNoteLedParam = 376;
    static constexpr uint32_t kBendLedParam = 377;
    static constexpr uint32_t kPressureLedParam = 378;
    static constexpr uint32_t kCcAnyLedParam = 380;
    static constexpr uint32_t kCcLedParam = 379;
    static constexpr uint32_t kCcModeParam = 761;

    static constexpr uint32_t kClockReset = 7003;
    static constexpr uint32_t kTransportPanic = 7007;
    static constexpr float kLedMs = 100.0f;
    static constexpr float kCcStep = 0.01f;

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);
    // A controller's new output value from message value c (0..1) and the output's value p.
    static float ccValue(int32_t mode, float c, float p);

    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;
    void initProdData() override;
    void autoConnect() override;
    void render(ostrel_model::RenderContext* context) override;

    float getGate() const { return gate; }
    float getVelocity() const { return velocity; }
    float getCc(uint32_t k) const { return k < 4 ? cc[k] : 0.0f; }
    float getTimer(uint32_t k) const { return k < 7 ? timers[k] : 0.0f; }

protected:
    void resetState() override;

private:
    // The timers in the order they are counted down: CcAny, Bend, Pressure, Cc A..D.
    enum Timer : uint32_t { kCcAnyTimer, kBendTimer, kPressureTimer, kCcTimerA, kTimers = 7 };
    void light(uint32_t paramId, uint32_t index, bool indexed, float value);

    float note = 60.0f;
    float gate = 0.0f;
    float velocity = 0.5f;
    float bend = 0.0f;
    float pressure = 0.0f;
    float cc[4] = {};
    float timers[kTimers] = {};
};

} // namespace ostrel_module
