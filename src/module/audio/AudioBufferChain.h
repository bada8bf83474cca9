#pragma once
// A list of audio buffers of equal length that belongs to exactly one owner: a second owner
// is refused (logged) and the first kept. Buffer n of a frame position is found by dividing
// the position by the frames of one buffer, rounded up.
//
// Threads: the domain of its owner; not streamed.

#include "base/Object.h"

#include <cstdint>

namespace ostrel_base {
class ArrayList;
}

namespace ostrel_model {

class MediaBufferAudio;

class AudioBufferChain : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("abch");
    static constexpr const char* kClassName = "AudioBufferChain";
    static constexpr uint32_t kListCapacity = 16;

    // An empty chain without owner; autoreleased.
    static AudioBufferChain* create(ostrel_base::MemoryManager* mm);

    uint32_t getTypeCode() const override { return kTypeCode; }
    void init(uint32_t autorelease) override;
    void deInit() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void print() override;

    // Not retained. Only the first owner is taken.
    void setOwner(ostrel_base::Object* owner);
    ostrel_base::Object* getOwner() const { return owner; }
    void setValue(uint32_t v) { value = v; }
    uint32_t getValue() const { return value; }
    void setFramesPerBuffer(uint32_t frames) { framesPerBuffer = frames; }
    uint32_t getFramesPerBuffer() const { return framesPerBuffer; }

    // Appends (retained).
    void addBuffer(MediaBufferAudio* buffer);
    uint32_t getNumBuffers() const;
    MediaBufferAudio* getBufferAt(uint32_t index) const;
    // Entry ceil(n / frames per buffer); null without a buffer length or past the end.
    MediaBufferAudio* getBufferForFrame(uint64_t n) const;

private:
    ostrel_base::ArrayList* buffers = nullptr;
    ostrel_base::Object* owner = nullptr;
    uint32_t value = 0;
    uint32_t framesPerBuffer = 0;
};

} // namespace ostrel_model
