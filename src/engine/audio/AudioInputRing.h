#pragma once
// AudioInputRing: carries the audio of a separate input device to the engine's render thread.
// The input device runs its own I/O thread at its own pace; the ring holds four periods, each
// slot with sample buffers of its own. The input thread fills the next free slot and then
// publishes it; the render thread takes the oldest published slot once per cycle, and plays
// silence when none is ready. Nothing is read from a slot that was not published, and a slot
// is never written while the render thread may still read it.
//
// Input therefore reaches the engine with a latency of at most a few buffers. A period that
// finds every slot unread is dropped (the input thread never waits), and a cycle that finds
// none ready is silent; both are counted.
//
// Threads: init on a set-up thread while neither side runs; write on one input thread; read on
// the render thread; the counters from any thread. write and read neither block nor allocate.

#include <atomic>
#include <cstdint>
#include <vector>

namespace ostrel_model {

class AudioInputRing {
public:
    static constexpr uint32_t kSlots = 4;

    // Room for `channels` channels of up to `frames` frames in every slot; empties the ring.
    void init(uint32_t channels, uint32_t frames);
    uint32_t getChannels() const { return channels; }
    uint32_t getCapacityFrames() const { return capacity; }

    // Input thread: one period of `frames` frames from `inputs` (planar, `numInputs` channels;
    // missing channels are silent, frames past the capacity are cut). False when the ring was
    // full and the period was dropped.
    bool write(const float* const* inputs, uint32_t numInputs, uint32_t frames);
    // Render thread: the oldest published period into `out` (`numOut` channels of `frames`
    // frames); whatever it does not cover, or everything when no period is ready, is silence.
    // False when no period was ready.
    bool read(float* const* out, uint32_t numOut, uint32_t frames);

    uint64_t getDroppedPeriods() const { return dropped.load(std::memory_order_relaxed); }
    uint64_t getSilentCycles() const { return silent.load(std::memory_order_relaxed); }

private:
    float* slotChannel(uint32_t slot, uint32_t channel) { return samples.data() + (size_t(slot) * channels + channel) * capacity; }

    uint32_t channels = 0;
    uint32_t capacity = 0;
    std::vector<float> samples;
    uint32_t slotFrames[kSlots] = {};
    // Periods published by the input thread and taken by the render thread, as running counts:
    // slot = count % kSlots.
    std::atomic<uint64_t> published{0};
    std::atomic<uint64_t> taken{0};
    std::atomic<uint64_t> dropped{0};
    std::atomic<uint64_t> silent{0};
};

} // namespace ostrel_model
