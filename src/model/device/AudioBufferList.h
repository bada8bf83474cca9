#pragma once
// The list of non-interleaved audio channel buffers that audio media buffers, device ports,
// plug-in hosts and DSP nodes hand each other: one AudioBuffer per channel, each with its
// sample pointer and its size in bytes. Laid out the way audio plug-in and device code
// expects, so a list can be passed through to them unchanged.
//
// A list is one block: the header and mNumberBuffers entries; make one with byteSizeFor.
//
// Threads: plain data; whoever owns the list decides. Reading and writing it never
// allocates or locks, so the render thread uses lists freely.

#include <cstddef>
#include <cstdint>

namespace ostrel_model {

struct AudioBuffer {
    uint32_t mNumberChannels; // interleaved channels in this buffer: always 1 here
    uint32_t mDataByteSize;   // bytes of samples mData points at
    void* mData;
};

struct AudioBufferList {
    uint32_t mNumberBuffers;
    AudioBuffer mBuffers[1]; // mNumberBuffers entries: the block is allocated to hold them

    // Bytes of a list block with `buffers` entries (at least the header and one entry).
    static constexpr size_t byteSizeFor(uint32_t buffers)
    {
        return offsetof(AudioBufferList, mBuffers) + sizeof(AudioBuffer) * (buffers ? buffers : 1);
    }
    AudioBuffer* buffers() { return mBuffers; }
    const AudioBuffer* buffers() const { return mBuffers; }
    // Samples of buffer `i` as floats; null when the list has no such buffer.
    float* channelData(uint32_t i) const
    {
        return i < mNumberBuffers ? static_cast<float*>(mBuffers[i].mData) : nullptr;
    }
    // Whole float samples buffer `i` holds; 0 when the list has no such buffer.
    uint32_t channelFrames(uint32_t i) const
    {
        return i < mNumberBuffers ? mBuffers[i].mDataByteSize / uint32_t(sizeof(float)) : 0;
    }
};

} // namespace ostrel_model
