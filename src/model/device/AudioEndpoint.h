#pragma once
// One channel of an audio device as the engine's render cycle sees it: the channel's index,
// its direction and, for the current cycle, the device's buffer for that channel and the
// number of frames it holds. Direct audio ports read device input from, and mix their output
// into, these buffers.
//
// Threads: the engine's domain. The engine creates endpoints during its device set-up and
// points them at the device's buffers inside the render callback; the buffer setters and
// getters allocate nothing, lock nothing and do no I/O.

#include "base/Object.h"
#include "model/device/AudioBufferList.h"

#include <cstdint>

namespace ostrel_base {
class String;
}

namespace ostrel_model {

class AudioEndpoint : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("aude");
    static constexpr const char* kClassName = "AudioEndpoint";

    static constexpr uint32_t kDirInput = 1;
    static constexpr uint32_t kDirOutput = 2;

    // An output endpoint of stream 0, channel 0, without name or buffer; autoreleased.
    static AudioEndpoint* create(ostrel_base::MemoryManager* mm);
    static AudioEndpoint* cast(Object* o) { return ostrel_base::objectCast<AudioEndpoint>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    void init(uint32_t autorelease) override;
    void deInit() override;
    // A new endpoint with a clone of the name and the same direction and stream; channel,
    // frame count and buffer start afresh (the clone belongs to no device cycle yet).
    Object* clone() override;
    Object* cloneWithMemoryManager(ostrel_base::MemoryManager* mm) override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    // Prints "AudioEndpoint[]".
    void print() override;

    // Retains the new name and releases the old one; null clears.
    void setName(ostrel_base::String* s);
    ostrel_base::String* getName() const { return name; }
    void setDirection(uint32_t v) { direction = v; }
    uint32_t getDirection() const { return direction; }
    void setStream(uint32_t v) { stream = v; }
    uint32_t getStream() const { return stream; }
    void setChannel(uint32_t v) { channel = v; }
    uint32_t getChannel() const { return channel; }
    void setFrameCount(uint32_t v) { frameCount = v; }
    uint32_t getFrameCount() const { return frameCount; }
    // The device's buffer for this channel in the current cycle; not owned.
    void setBuffer(AudioBuffer* b) { buffer = b; }
    AudioBuffer* getBuffer() const { return buffer; }
    // The buffer's samples, or null without a buffer or without sample data.
    float* getSamples() const { return buffer ? static_cast<float*>(buffer->mData) : nullptr; }
    // Whole samples the buffer holds; 0 without a buffer or without sample data.
    uint32_t getSampleCapacity() const
    {
        return getSamples() ? buffer->mDataByteSize / uint32_t(sizeof(float)) : 0;
    }

private:
    ostrel_base::String* name = nullptr;
    uint32_t direction = kDirOutput;
    uint32_t stream = 0;
    uint32_t channel = 0;
    uint32_t frameCount = 0;
    AudioBuffer* buffer = nullptr;
};

} // namespace ostrel_model
