#pragma once
// NullAudioUnit: the null device's unit. No hardware: a timer thread of its own wakes once per
// buffer period at absolute times of CLOCK_MONOTONIC (so the wake-ups never drift), hands the
// callback silent input and throws the output away. Host times count frames: cycle k is
// stamped with the start time plus k buffers' worth of nanoseconds at the unit's rate. A
// wake-up more than a whole period late (a stalled machine) is counted and the clock is
// re-aligned to now instead of running a burst of catch-up cycles.
//
// Threads: set-up as AudioIOUnit; the callback runs on the unit's timer thread, which start
// creates and stop joins. Buffers are made at construction: the cycle allocates nothing.

#include "plat/audio/AudioIOUnit.h"

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace ostrel_plat {

class NullAudioUnit : public AudioIOUnit {
public:
    NullAudioUnit(uint32_t bufferFrames, uint32_t sampleRate, uint32_t numInputs, uint32_t numOutputs,
                  int realtimePriority = 0);
    ~NullAudioUnit() override;

    // The nanoseconds that `frames` frames last at `rate`, exact for any frame count.
    static uint64_t framesToNs(uint64_t frames, uint32_t rate);

private:
    bool startDevice() override;
    void stopDevice() override;
    void run();

    const int priority;
    std::vector<float> samples;
    std::vector<float*> inputPointers;
    std::vector<float*> outputPointers;
    std::atomic<bool> keepRunning{false};
    std::thread thread;
};

} // namespace ostrel_plat
