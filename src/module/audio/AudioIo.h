#pragma once
// "Audio Input" and "Audio Output": the two stereo modules that join a stack's audio to the
// outside. Neither talks to a device: the outside end is a patchbay port (a channel pair of
// the audio device, or any other audio port) reached through a hidden port of the module,
// whose port-reference parameter holds the key of the port at the other end. Both apply a
// fader volume and a mute through a per-frame gain ramp (10 % of the remaining distance a
// frame), fall back to one vector multiply (or a plain copy at unity) once the gain has
// settled, and meter their output into "Audio Levels".
//
// Every output channel either module does not fill in a cycle is silence: an unconnected or
// bypassed module, and channels beyond what the input holds, write zeros, never last cycle's
// samples again.
//
// Threads: engine-domain modules; render and parameter changes run on the engine's thread and
// never allocate, lock or print. The definition is built where the catalogue is built.

#include "module/ModuleKit.h"

#include <cstdint>

namespace ostrel_module {

// What the two share: definition rows, gains, render and the empty own segment.
class AudioIoModule : public ostrel_model::StandardModule {
public:
    // Its own segment is a header only.
    static constexpr uint32_t kSegmentSize = 8;

    // --- ports and parameters (the same ids in both) ---
    static constexpr uint32_t kAudioInPort = 192;
    static constexpr uint32_t kAudioOutPort = 193;
    static constexpr uint32_t kMuteParam = 58;
    static constexpr uint32_t kVolumeParam = 437;
    static constexpr uint32_t kLevelsParam = 333;
    // Stored positions, in definition order.
    enum Offset : int32_t { kOffBypass = 0, kOffSrcPort, kOffDestPort, kOffMute, kOffVolume, kOffLevels };

    // Below this distance the gain counts as settled.
    static constexpr float kSettled = 0.0001f;
    static constexpr float kRampKeep = 0.9f;
    // The float value of 1 - 0.9: with it, a ramp toward 1 lands on 1 exactly.
    static constexpr float kRampTake = 0.100000024f;

    // --- Object and lifecycle ---
    void initSelf() override;
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return StandardModule::streamSize() + kSegmentSize; }

    // --- module protocol ---
    // Metering switched on for "Audio Out" and the port lists rebuilt, so the port is measured
    // after each render.
    void preProdSetup(ostrel_model::EngineContext* context) override;
    void paramWasSet(uint32_t paramId, uint32_t index, const ostrel_model::ParamValue& oldValue,
                     const ostrel_model::ParamValue& newValue) override;
    // The stored values pushed again, after a preset change or when the module is set up.
    void reapplyCurrPreset();
    void presetWasSet(int32_t presetNum) override;
    // "Audio Src Port" to the group's audio stream at the module's place.
    void autoConnect() override;
    void render(ostrel_model::RenderContext* context) override;

    // targetGain from "Mute" and "Audio Out Volume"; nothing while the module is in no group.
    void updateGain();
    float getTargetGain() const { return targetGain; }
    float getCurrentGain() const { return currentGain; }

protected:
    AudioIoModule() = default;
    // The port that must be connected for the module to render: the input module's "Audio
    // Out", the output module's "Audio In".
    virtual uint32_t drivingPort() const = 0;
    // The output module plays whole fader positions.
    virtual bool isOutputModule() const = 0;
    virtual const char* ioClassName() const = 0;

private:
    void silence(ostrel_model::MediaBuffer* out, uint32_t fromChannel, uint32_t frames);
    // Bypass exactly 1, read from the current preset's slot as the by-offset read does.
    bool bypassed() const;
    // After anything that writes a gain or finds the ports: whether the next cycle may take
    // the settled-at-unity copy.
    void noteUnity()
    {
        unityCopy = ports[0] && ports[1] && targetGain == 1.0f && currentGain == 1.0f;
    }
    void sendLevels(ostrel_model::Port* outPort);
    // The two audio ports, looked up once the set-up has made them (held by the port lists).
    ostrel_model::Port* audioPort(uint32_t direction);

    ostrel_model::Port* ports[2] = {};
    // The direction of the port that must be connected, for the unity copy (set with ports).
    uint32_t drivingDir = 0;
    // Both gains exactly 1 and both ports found: a cycle is the channels copied as they stand.
    // Only a flag: what the copy reads (buffers, channel lists, frames) is read every cycle,
    // since buffers are remade, windowed and cut without the module hearing of it.
    bool unityCopy = false;

    float targetGain = 1.0f;
    // From silence: a module that starts playing fades in.
    float currentGain = 0.0f;
};

class AudioIn : public ModuleKit<AudioIn, AudioIoModule> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("adin");
    static constexpr const char* kClassName = "AudioIn";
    static constexpr const char* kRefStr = "Ostl_AudioIn";
    static constexpr const char* kName = "Audio Input";
    static constexpr const char* kShortName = "AudioIn";
    static constexpr const char* kProtoName = "AudioInProto";
    static constexpr const char* kCtlrClassName = "ZCAudioInCtlr";

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);

protected:
    uint32_t drivingPort() const override { return kAudioOutPort; }
    bool isOutputModule() const override { return false; }
    const char* ioClassName() const override { return kClassName; }
};

class AudioOut : public ModuleKit<AudioOut, AudioIoModule> {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("aout");
    static constexpr const char* kClassName = "AudioOut";
    static constexpr const char* kRefStr = "Ostl_AudioOut";
    static constexpr const char* kName = "Audio Output";
    static constexpr const char* kShortName = "AudioOut";
    static constexpr const char* kProtoName = "AudioOutProto";
    static constexpr const char* kCtlrClassName = "ZCAudioOutCtlr";

    static ostrel_model::ModuleMeta* createModuleMeta(ostrel_base::MemoryManager* mm);

protected:
    uint32_t drivingPort() const override { return kAudioInPort; }
    bool isOutputModule() const override { return true; }
    const char* ioClassName() const override { return kClassName; }
};

} // namespace ostrel_module
