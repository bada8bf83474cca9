#pragma once
// The multichannel audio form of a media buffer: one contiguous block of 32-bit float
// samples, channel i starting at sample i x capacity, presented as an AudioBufferList with one
// single-channel buffer per channel. Windows move the list's pointers and sizes over the
// block; copies are block copies and the mix is a vector add. An external list (a device's
// or a plug-in host's buffers) can stand in for the own list towards readers.
//
// Never streamed; it has no class record of its own.
//
// Threads: engine domain only (render thread, or graph building under the engine's model
// lock); sample buffers of the looper are made by the dispatcher and handed over. Per-cycle
// operations never allocate, lock or log to standard I/O directly. The sample block comes
// from the C heap at creation (large, and optionally page-aligned and locked into memory so
// the render thread never page-faults on it); the small list comes from the domain's pools.

#include "model/device/AudioBufferList.h"
#include "model/framework/MediaBuffer.h"

#include <cstddef>
#include <cstring>

namespace ostrel_model {

class MediaBufferAudio : public MediaBuffer {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("mbfa");
    static constexpr const char* kClassName = "MediaBufferAudio";

    MediaBufferAudio() { audioSelf = this; }
    // Channels one buffer can hold.
    static constexpr uint32_t kMaxChannels = 12;

    // `frames` frames of `channels` channels, samples zeroed from the C heap; autoreleased.
    static MediaBufferAudio* create(ostrel_base::MemoryManager* mm, uint32_t type, uint32_t elementSize,
                                    uint32_t frames, uint32_t channels);
    // As create; with `lock` the samples are page-aligned and locked into physical memory
    // (the locked flag says whether locking worked; the buffer works either way).
    static MediaBufferAudio* createWithLock(ostrel_base::MemoryManager* mm, uint32_t type, uint32_t elementSize,
                                            uint32_t frames, uint32_t channels, bool lock);
    // Type 2, 4-byte samples, the engine's audio frames per buffer.
    static MediaBufferAudio* createForEngineContext(ostrel_base::MemoryManager* mm, EngineContext* engineContext,
                                                    uint32_t channels);
    // Accepts a MediaBufferAudio and the looper's buffer.
    static MediaBufferAudio* cast(Object* o);

    // --- accessors ---
    // The external list when one is set, else the own list.
    AudioBufferList* getAudioBufferList() const { return audioList; }
    AudioBufferList* getOwnBufferList() const { return ownList; }
    // Buffers of getAudioBufferList.
    uint32_t getNumChannels() const;
    float* getSampleMemory() const { return sampleMemory; }
    uint32_t getSampleMemorySize() const { return sampleMemorySize; }
    uint32_t isLocked() const { return locked; }
    // Start of channel `i`'s samples in the block; null past the channels.
    float* getChannelBase(uint32_t i) const
    {
        return i < ownChannels && i < kMaxChannels ? channelBase[i] : nullptr;
    }
    void setExternalBufferList(AudioBufferList* list)
    {
        externalList = list;
        updateActiveList();
    }
    AudioBufferList* getExternalBufferList() const { return externalList; }
    // Sampler zones that use this buffer.
    void incrementZoneRefCount() { ++zoneRefCount; }
    // Never below 0: a decrement at 0 is logged and ignored.
    void decrementZoneRefCount();
    int32_t getZoneRefCount() const { return zoneRefCount; }
    void setZoneRefCount(int32_t count) { zoneRefCount = count; }

    // Points every channel at `frames` samples from sample `offset` (cut to the block) and
    // makes that the frame count.
    void setWindow(uint32_t frames, uint32_t offset);

    // --- Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    // Frees the list, unlocks and frees the samples, then the base part.
    void deInit() override;
    void print() override;

    // --- buffer operations ---
    // The samples live outside the base block: nothing of them is streamed.
    uint32_t getSampleByteSize() override { return 0; }
    void readSamples(ostrel_base::ObjectInputStream*) override {}
    void writeSamples(ostrel_base::ObjectOutputStream*) override {}
    // Zeroes the frame count's samples of every channel; the write position stays.
    void clearBuffer() override;
    // zeroBufferData(capacity).
    void releaseMidiEvents() override;
    // Zeroes min(frame count, frames) samples of every channel of the own list; write
    // position 0.
    void zeroBufferData(uint32_t frames) override;
    void resetWritePosition() override { writePosition = 0; }
    // Appends samples `startFrame` .. the render slice's frame count of every channel of the
    // source's list after the frames already written; both must have as many channels.
    uint32_t copyFrom(MediaBuffer* source, RenderContext* renderContext, uint32_t startFrame) override;
    // Every own buffer: one channel, `frames` samples (cut to the window).
    void setChannelFrames(uint32_t frames) override;
    // Adds the source's samples into this buffer over this buffer's frame count, for the
    // smaller channel count of the two own lists. The source must be an audio buffer with at
    // least as many frames.
    void addFrom(MediaBuffer* source) override;
    // The first `channels` channels only of releaseMidiEvents, clearBuffer and addFrom: the
    // same samples of those channels, the further ones left as they are. For a reader that
    // takes only the first channels (a voice pool feeding a mono pan stage).
    // Both inline, with the C library's block set: a voice pool clears its mix and its voice
    // buffer every cycle, and for one channel the calls weighed more than the clearing.
    void releaseMidiEventsInChannels(uint32_t channels)
    {
        const uint32_t frames = viewFrames();
        zeroOwnChannels(capacity < frames ? capacity : frames, channels);
        writePosition = 0;
    }
    void clearChannels(uint32_t channels) { zeroOwnChannels(viewFrames(), channels); }
    void addFromChannels(MediaBuffer* source, uint32_t channels);
    void setWindowForContext(RenderContext* renderContext) override;
    // Every own buffer's byte size: the render slice's audio frames.
    void setByteSizeForContext(RenderContext* renderContext) override;
    // The first sample of channel 0 of the own list; 0 without channels.
    float getValue() override;

protected:
    // After the object init: the base part without data, the own list and the sample block.
    void initAudio(uint32_t type, uint32_t elementSize, uint32_t frames, uint32_t channels, bool lock);

private:
    // zeroBufferData over the first `channels` channels of the own list.
    void zeroChannelData(uint32_t frames, uint32_t channels);
    // `frames` samples of each of the first `channels` channels of the own list set to +0.
    void zeroOwnChannels(uint32_t frames, uint32_t channels)
    {
        if (!ownList || frames == 0)
            return;
        const uint32_t count = ownList->mNumberBuffers < channels ? ownList->mNumberBuffers : channels;
        for (uint32_t i = 0; i < count; ++i) {
            if (float* samples = ownList->channelData(i))
                std::memset(samples, 0, size_t(frames) * sizeof(float));
        }
    }
    bool allocSamples(bool lock);
    void allocLockedSamples();
    void freeSamples();
    bool allocOwnList(uint32_t channels);
    void freeOwnList();
    // Samples the window leaves from its start to the end of the block.
    uint32_t windowRoom() const { return viewOffset < capacity ? capacity - viewOffset : 0; }
    void setOwnByteSizes(uint32_t frames);
    void updateActiveList() { audioList = externalList ? externalList : ownList; }

    float* sampleMemory = nullptr;
    uint32_t locked = 0;
    uint32_t sampleMemorySize = 0;
    float* channelBase[kMaxChannels] = {};
    AudioBufferList* externalList = nullptr;
    int32_t zoneRefCount = 0;
    AudioBufferList* ownList = nullptr;
    ostrel_base::MemoryManager* listManager = nullptr;
    uint32_t ownChannels = 0;
};

} // namespace ostrel_model
