#pragma once
// Four small MIDI generators:
// - CcGen and NrpnGen turn each of two CV inputs into a controller (CC) or NRPN stream;
// - PitchBender turns one CV input into pitch-wheel messages;
// - ProgChange sends a program change, optionally after a bank select, when told to.
// The converters sample their input once per control frame, map it into the message's range
// and send only when the quantised value changed, at most once per data-rate interval (100,
// 50 or 20 ms); CcGen and NrpnGen send every active input's value unconditionally on the first
// unbypassed render after creation, loading or a clock start.
//
// Threads: engine domain; render allocates one event per message sent from the engine's pools
// and nothing else. ProgChange queues its messages when an event, a parameter change or a
// preset asks (engine thread) and sends them at frame 0 of the next render.

#include "event/MidiEvent.h"
#include "model/framework/PresetStamp.h"
#include "module/midi/MidiProcBase.h"

namespace ostrel_base {
class ArrayList;
}

namespace ostrel_module {

class CtlGenBase : public MidiProcModule {
public:
    static constexpr uint32_t kCvIn1Port = 83;
    static constexpr uint32_t kCvIn2Port = 84;
    static constexpr uint32_t kMidiOutPort = 188;
    static constexpr uint32_t kChannelParam = 35;
    static constexpr uint32_t kBaseValueParam = 63;
    static constexpr uint32_t kScaleParam = 64; // CcGen "Ctl Scale", NrpnGen "Min Value" (the full-input value)
    static constexpr uint32_t kMuteParam = 58;
    static constexpr uint32_t kDataRateParam = 65;
    static constexpr uint32_t kScaleModeParam = 328;
    static constexpr uint32_t kClockStart = 7001;

    // The interval of a "Data Rate" value in ms: 0 100, 1 50, 2 20 (out of range: the nearest).
    static float dataRateInterval(int32_t rate);

    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;
    void initProdData() override;
    void autoConnect() override;
    void render(ostrel_model::RenderContext* context) override;

    bool getForceSend() const { return forceSend; }
    float getElapsed() const { return elapsed; }
    float getLastValue(uint32_t input) const { return input < 2 ? last[input] : 0.0f; }

protected:
    CtlGenBase() = default;
    void resetState() override;
    // Per input, once per cycle before its frames.
    virtual void readInput(uint32_t input) = 0;
    // The value v of input sample x, 0..1.
    virtual double mapValue(double x) const = 0;
    // The change test's integer of a value.
    virtual int32_t quantize(double v) const = 0;
    virtual ostrel_event::FreshMidiEvent makeEvent(uint32_t channel, float v) = 0;

    // What the render works out from the current preset, kept while the preset holds the same
    // values (see PresetStamp).
    using PresetStamp = ostrel_model::PresetStamp;
    // True when `stamp` still matches the current preset; else `stamp` takes it and is false.
    bool stampHolds(PresetStamp& stamp) const;

    // The render's parameter reads: by the slot offset of the current preset's definition,
    // found once per definition, so a cycle does not look every parameter up by id; a value
    // that is not a held element of an array slot is read by id as before.
    int32_t genIntParam(uint32_t paramId, uint32_t index);
    float genFloatParam(uint32_t paramId, uint32_t index);
    int32_t genIntParam(uint32_t paramId);

    double base = 0.0, scale = 0.0;
    int32_t mode = 0;

private:
    static constexpr uint32_t kCachedOffsets = 8;
    // The slot offset of `paramId` in the current preset (-1 when it has none).
    int32_t offsetOf(uint32_t paramId);
    // Reads `settings` from the current preset.
    void readSettings();

    // The parameters the cycle reads, as of `settingsStamp`.
    struct Settings {
        bool bypassed = false;
        float interval = 100.0f;
        bool muted[2] = {};
        uint32_t channel[2] = {};
    };
    Settings settings;
    PresetStamp settingsStamp;

    const ostrel_model::ModuleMeta* offsetsMeta = nullptr;
    uint32_t offsetIds[kCachedOffsets] = {};
    int32_t offsets[kCachedOffsets] = {};
    uint32_t offsetCount = 0;
    bool forceSend = true;
    float elapsed = 0.0f;
    float last[2] = {};
};

class CcGen : public ProcType<CcGen, CtlGenBase> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("ccg ");
    static constexpr const char* kClassName = "CcGen";
    static constexpr const char* kRefStr = "Ostl_CcGen";
    static constexpr const char* kName = "CC Gen";
    static constexpr const char* kShortName = "CcGen";
    static constexpr const char* kProtoName = "CcGenProto";
    static constexpr const char* kCtlrClassName = "ZCCcGenCtlr";
    static constexpr uint32_t kControllerParam = 61;

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);
    // The value of sample x for (mode, B, S) with B and S already divided by 127.
    static double ccValue(int32_t mode, double base, double scale, double x);

protected:
    void readInput(uint32_t input) override;
    double mapValue(double x) const override { return ccValue(mode, base, scale, x); }
    int32_t quantize(double v) const override;
    ostrel_event::FreshMidiEvent makeEvent(uint32_t channel, float v) override;

private:
    // One input's parameters, as of `stamp`.
    struct InputSettings {
        PresetStamp stamp;
        uint32_t controller = 1;
        double base = 0.0, scale = 0.0;
        int32_t mode = 0;
    };
    InputSettings inputs[2];
    uint32_t controller = 1;
};

class NrpnGen : public ProcType<NrpnGen, CtlGenBase> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("nrg ");
    static constexpr const char* kClassName = "NrpnGen";
    static constexpr const char* kRefStr = "Ostl_NrpnGen";
    static constexpr const char* kName = "NRPN Gen";
    static constexpr const char* kShortName = "NrpnGen";
    static constexpr const char* kProtoName = "NrpnGenProto";
    static constexpr const char* kCtlrClassName = "ZCNrpnGenCtlr";
    static constexpr uint32_t kMsbParam = 66;
    static constexpr uint32_t kLsbParam = 67;
    // 127 x 127: the value that writes data bytes 127 and 0.
    static constexpr double kFullScale = 16129.0;

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);
    // As CcGen::ccValue for NRPN (B and S divided by 16129), limited to 0..1.
    static double nrpnValue(int32_t mode, double base, double scale, double x);

protected:
    void readInput(uint32_t input) override;
    double mapValue(double x) const override { return nrpnValue(mode, base, scale, x); }
    int32_t quantize(double v) const override;
    ostrel_event::FreshMidiEvent makeEvent(uint32_t channel, float v) override;

private:
    // One input's parameters, as of `stamp`.
    struct InputSettings {
        PresetStamp stamp;
        uint32_t msb = 0, lsb = 0;
        double base = 0.0, scale = 0.0;
        int32_t mode = 0;
    };
    InputSettings inputs[2];
    uint32_t msb = 0, lsb = 0;
};

class PitchBender : public ProcType<PitchBender> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("bend");
    static constexpr const char* kClassName = "PitchBender";
    static constexpr const char* kRefStr = "Ostl_PitchBender";
    static constexpr const char* kName = "Pitch Bender";
    static constexpr const char* kShortName = "PitchBender";
    static constexpr const char* kProtoName = "PitchBenderProto";
    static constexpr const char* kCtlrClassName = "ZCPitchBenderCtlr";

    static constexpr uint32_t kCvInPort = 83;
    static constexpr uint32_t kMidiOutPort = 188;
    static constexpr uint32_t kChannelParam = 35;
    static constexpr uint32_t kBaseValueParam = 63;
    static constexpr uint32_t kScaleParam = 64;
    static constexpr uint32_t kBendRangeParam = 73;
    static constexpr uint32_t kMuteParam = 58;
    static constexpr uint32_t kDataRateParam = 65;
    static constexpr uint32_t kAutoScaleParam = 176;

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);
    // The wheel value of sample x: clamp(x s R + b, -R, R), divided by R with AutoScale.
    static double bendValue(double x, double scale, double base, int32_t range, bool autoScale);

    void autoConnect() override;
    void render(ostrel_model::RenderContext* context) override;
    float getLastValue() const { return last; }

protected:
    void resetState() override;

private:
    float elapsed = 0.0f;
    float last = 0.0f;
};

class ProgChange : public ProcType<ProgChange> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("pgch");
    static constexpr const char* kClassName = "ProgChange";
    static constexpr const char* kRefStr = "Ostl_ProgChange";
    static constexpr const char* kName = "Program Change";
    static constexpr const char* kShortName = "ProgChange";
    static constexpr const char* kProtoName = "ProgChangeProto";
    static constexpr const char* kCtlrClassName = "ZCProgChangeCtlr";

    static constexpr uint32_t kMidiOutPort = 188;
    static constexpr uint32_t kChannelParam = 35;
    static constexpr uint32_t kMsbParam = 92;
    static constexpr uint32_t kLsbParam = 93;
    static constexpr uint32_t kProgramParam = 94;
    static constexpr uint32_t kSendOnResetParam = 95;
    static constexpr uint32_t kSendOnPresetParam = 96;
    static constexpr uint32_t kSendNowParam = 494;
    static constexpr uint32_t kSendModeParam = 97;
    static constexpr uint32_t kClockWasReset = 7008;
    static constexpr uint32_t kSendRequest = 1701;
    static constexpr uint32_t kPendingCapacity = 4;

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);

    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void handleEvent(ostrel_base::Event* event, uint64_t* result1, uint64_t* result2) override;
    void paramWasSet(uint32_t paramId, uint32_t index, const ostrel_base::ParamValue& oldValue,
                     const ostrel_base::ParamValue& newValue) override;
    void presetWasSet(int32_t presetNum) override;
    void autoConnect() override;
    void render(ostrel_model::RenderContext* context) override;

    // Appends one complete set (bank select when SendMode is on, then the program change).
    void queueMessages();
    uint32_t pendingCount() const;

protected:
    void resetState() override;

private:
    ostrel_base::ArrayList* pending = nullptr; // retained
};

} // namespace ostrel_module
