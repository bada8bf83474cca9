/*
 * A ring for one writer and one reader, holding planar float blocks in one flat vector. write
 * fills a slot and then advances published; read empties it and then advances taken. Each side
 * stores only its own count and learns of the other's progress through an acquire load.
 */
#include "engine/audio/AudioInputRing.h"

#include <algorithm>
#include <cstring>

namespace ostrel_model {

void AudioInputRing::init(uint32_t numChannels, uint32_t frames)
{
    channels = numChannels;
    capacity = frames;
    samples.assign(size_t(kSlots) * channels * capacity, 0.0f);
    std::fill(std::begin(slotFrames), std::end(slotFrames), 0u);
    published.store(0, std::memory_order_relaxed);
    taken.store(0, std::memory_order_relaxed);
    dropped.store(0, std::memory_order_relaxed);
    silent.store(0, std::memory_order_relaxed);
}

bool AudioInputRing::write(const float* const* inputs, uint32_t numInputs, uint32_t frames)
{
    // The difference of the two running counts is the number of unread slots: published 6 and
    // taken 2 gives 4, so the period is dropped; with taken 3, slot 6 % 4 = 2 is filled.
    const uint64_t next = published.load(std::memory_order_relaxed);
    // Acquire: the render thread is done with every slot it counted as taken.
    if (next - taken.load(std::memory_order_acquire) >= kSlots || capacity == 0) {
        dropped.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    const uint32_t slot = uint32_t(next % kSlots);
    const uint32_t n = std::min(frames, capacity);
    for (uint32_t c = 0; c < channels; ++c) {
        float* to = slotChannel(slot, c);
        if (inputs && c < numInputs && inputs[c])
            std::memcpy(to, inputs[c], sizeof(float) * n);
        else
            std::memset(to, 0, sizeof(float) * n);
    }
    slotFrames[slot] = n;
    // Release: the samples are in place before the slot counts as published.
    published.store(next + 1, std::memory_order_release);
    return true;
}

bool AudioInputRing::read(float* const* out, uint32_t numOut, uint32_t frames)
{
    const uint64_t next = taken.load(std::memory_order_relaxed);
    const bool ready = published.load(std::memory_order_acquire) > next;
    const uint32_t slot = uint32_t(next % kSlots);
    // The slot counts as taken even when fewer frames are asked for than it holds.
    const uint32_t have = ready ? std::min(slotFrames[slot], frames) : 0;
    for (uint32_t c = 0; c < numOut; ++c) {
        if (!out || !out[c])
            continue;
        if (have && c < channels)
            std::memcpy(out[c], slotChannel(slot, c), sizeof(float) * have);
        // First frame to silence: 256 frames read for a cycle of 512 zero the frames from 256 on,
        // and a channel the ring lacks is zeroed from 0.
        const uint32_t from = c < channels ? have : 0;
        std::memset(out[c] + from, 0, sizeof(float) * (frames - from));
    }
    if (!ready) {
        silent.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    // Release: the slot has been read before the input thread may fill it again.
    taken.store(next + 1, std::memory_order_release);
    return true;
}

} // namespace ostrel_model
