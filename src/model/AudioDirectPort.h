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

#include "base/Object.h"
#include "model/AudioBufferList.h"

#include <cstdint>

namespace ostrel_base {
class ArrayList;
}

namespace ostrel_model {

class AudioEndpoint;
class PortMeta;
class RenderContext;

// The part of a patchbay port that a direct port builds on: its key, its definition, the
// level settings and the media buffer it reads or fills in the current cycle, and the two
// cycle hooks the patchbay calls on every port. It holds only what direct ports use; the
// patchbay's full port class (connections, metering, recording) takes this place when it
// comes, and AudioDirectPort then derives from it unchanged.
class DirectPortBase : public ostrel_base::Object {
public:
    // Media type, direction, index among the ports of that direction, and owning module's
    // number (all ones for the master patchbay's ports).
    struct Key {
        uint16_t type = 0;
        uint16_t direction = 0;
        uint16_t index = 0;
        uint16_t moduleNumber = 0xFFFF;
    };

    void init(uint32_t autorelease) override;
    // Releases the definition.
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;

    // Stores the key and the definition (retained).
    void initPort(const Key& key, PortMeta* meta);
    const Key& getPortKey() const { return key; }
    PortMeta* getPortMeta() const { return portMeta; }

    // The level a direct output mixes at, 1.0 after init.
    float getLevel() const { return level; }
    void setLevel(float v) { level = v; }
    // The level actually applied at the end of the last cycle, 1.0 after init.
    float getSmoothedLevel() const { return smoothedLevel; }
    void setSmoothedLevel(float v) { smoothedLevel = v; }
    // Non-zero silences a direct output (it ramps down to 0).
    uint32_t getOfflineSwitch() const { return offlineSwitch; }
    void setOfflineSwitch(uint32_t v) { offlineSwitch = v; }

    // The port's media buffer: one non-interleaved float channel per buffer; not owned. The
    // engine sets it when it (re)builds its buffers.
    void setMediaBuffer(AudioBufferList* buffers) { mediaBuffer = buffers; }
    // The media buffer for the cycle of `ctx`, or null.
    virtual AudioBufferList* getAudioBufferList(RenderContext* ctx);

    // The cycle's start and end steps, run by the patchbay on every port.
    virtual void releaseMidiEvents(RenderContext* ctx);
    virtual void postRender(RenderContext* ctx);

private:
    Key key;
    PortMeta* portMeta = nullptr;
    float level = 1.0f;
    float smoothedLevel = 1.0f;
    uint32_t offlineSwitch = 0;
    AudioBufferList* mediaBuffer = nullptr;
};

class AudioDirectPort : public DirectPortBase {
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

    // A direct port with the key and definition, an empty endpoint list; autoreleased.
    static AudioDirectPort* create(ostrel_base::MemoryManager* mm, const Key& key, PortMeta* meta);
    static AudioDirectPort* cast(Object* o) { return ostrel_base::objectCast<AudioDirectPort>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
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

    // Output port of the patchbay: copies device input into the port's buffer.
    void releaseMidiEvents(RenderContext* ctx) override;
    // Input port of the patchbay: mixes the port's buffer into the device's output.
    void postRender(RenderContext* ctx) override;

private:
    void copyDeviceInput(RenderContext* ctx);
    void mixToDevice(RenderContext* ctx);

    ostrel_base::ArrayList* endpoints = nullptr;
};

} // namespace ostrel_model
