#pragma once
// A patchbay port bound straight to device channels. An output port of the patchbay (one
// that modules read) copies the device's input channels into its buffer at the start of each
// cycle; an input port (one that modules feed) mixes its buffer into the device's output
// channels at the end of each cycle, at the port's level, ramping smoothly when the level or
// the offline switch changes so that no click is heard.
//
// Threads: the engine's domain. create, setAudioEndpoint and deInit belong to the engine's
// set-up; the two cycle hooks run inside the render callback and allocate nothing, lock
// nothing and do no I/O (a frame-count mismatch is reported through the domain's log).

#include "model/device/AudioBufferList.h"
#include "model/framework/Port.h"

#include <cstdint>

namespace ostrel_base {
class ArrayList;
}

namespace ostrel_model {

class AudioEndpoint;
class EngineContext;
class PortMeta;
class PortPatchbay;
class RenderContext;

class AudioDirectPort : public Port {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("adpt");
    static constexpr const char* kClassName = "AudioDirectPort";
    // Highest channel count an endpoint may be set for: a wild index must not grow the list
    // without bound.
    static constexpr uint32_t kMaxChannels = 1024;
    // The per-frame ramp: g = g * kRampKeep + kRampStep * target.
    static constexpr float kRampKeep = 0.99f;
    static constexpr float kRampStep = 0.00999999f;
    // Closer than this to the target, the level is applied as it stands.
    static constexpr float kRampDone = 0.0001f;

    // A direct port: Port's init with the key, definition (retained), patchbay and engine
    // context (the buffer is sized from it), no module; an empty endpoint list. Autoreleased.
    static AudioDirectPort* create(ostrel_base::MemoryManager* mm, const PortKey& key, PortMeta* meta,
                                   PortPatchbay* patchbay, EngineContext* engineContext);
    static AudioDirectPort* cast(Object* o) { return ostrel_base::objectCast<AudioDirectPort>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    using Port::init;
    // Creates the endpoint list (capacity 2).
    void init(uint32_t autorelease) override;
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;

    // Binds the port's channel `channel` to a device channel (null unbinds). Logs
    // "ADP, setAudioEndpoint: %x, ch: %d".
    void setAudioEndpoint(uint32_t channel, AudioEndpoint* endpoint);
    uint32_t getNumEndpoints() const;
    // The endpoint of channel `index`, null where none is set.
    AudioEndpoint* getAudioEndpoint(uint32_t index) const;

    // The level a direct output mixes at (the port's gain), 1.0 after init.
    float getLevel() const { return getGain(); }
    void setLevel(float v) { setGain(v); }
    // The level actually applied at the end of the last cycle (the port's current gain).
    float getSmoothedLevel() const { return getCurrentGain(); }
    void setSmoothedLevel(float v) { setCurrentGain(v); }
    // Non-zero silences a direct output (it ramps down to 0): the port's muted flag.
    uint32_t getOfflineSwitch() const { return isMuted(); }
    void setOfflineSwitch(uint32_t v) { setMuted(v); }

    // The channel list of the port's own media buffer (the device's or host's list when one
    // was set on it with setExternalBufferList), or null without an audio buffer.
    AudioBufferList* getAudioBufferList() const;

    // Output port of the patchbay: copies device input into the port's buffer, then Port's
    // cycle start.
    void releaseMidiEvents(RenderContext* ctx) override;
    // Input port of the patchbay: mixes the port's buffer into the device's output, then
    // Port's cycle end.
    void postRender(RenderContext* ctx) override;

private:
    void copyDeviceInput(RenderContext* ctx);
    // True when the mix into the device was made with the copy (copyAndMixAtUnity).
    bool gatherConnections(RenderContext* ctx);
    bool copyAndMixAtUnity(AudioBufferList* in, AudioBufferList* to, uint32_t frames);
    void mixToDevice(RenderContext* ctx);

    ostrel_base::ArrayList* endpoints = nullptr;
    // 1 once a connection fed the port: when the last one goes, the port is silenced once.
    uint32_t fedByConnections = 0;
};

} // namespace ostrel_model
