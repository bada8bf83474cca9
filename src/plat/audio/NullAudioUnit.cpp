/*
 * Runs the render callback from a timer thread and discards what it produces. startDevice raises
 * the run flag and starts the thread, run loops through render and an absolute sleep, and
 * stopDevice lowers the flag and joins. One sample block, laid out at construction, holds the
 * silent input followed by the output.
 */
#include "plat/audio/NullAudioUnit.h"

#include "plat/HostTime.h"
#include "plat/audio/NullAudioDevice.h"

#include <time.h>

#include <cerrno>
#include <cstring>

namespace ostrel_plat {

namespace {

timespec toTimespec(uint64_t ns)
{
    timespec t{};
    t.tv_sec = time_t(ns / HostTime::kTicksPerSecond);
    t.tv_nsec = long(ns % HostTime::kTicksPerSecond);
    return t;
}

void nullAudioUnitSleepUntil(uint64_t ns)
{
    const timespec when = toTimespec(ns);
    // The deadline is absolute, so a signal only means sleeping again towards the same moment; a
    // deadline already past returns at once.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &when, nullptr) == EINTR) {
    }
}

} // namespace

NullAudioUnit::NullAudioUnit(uint32_t bufferFrames, uint32_t sampleRate, uint32_t numInputs, uint32_t numOutputs,
                             int realtimePriority)
    : AudioIOUnit(NullAudioDevice::kDeviceId, numInputs, numOutputs, bufferFrames, sampleRate),
      priority(realtimePriority),
      samples(size_t(numInputs + numOutputs) * bufferFrames, 0.0f)
{
    for (uint32_t c = 0; c < numInputs; ++c)
        inputPointers.push_back(samples.data() + size_t(c) * bufferFrames);
    for (uint32_t c = 0; c < numOutputs; ++c)
        outputPointers.push_back(samples.data() + size_t(numInputs + c) * bufferFrames);
}

// Stops here, while stopDevice still resolves to this class: a std::thread destroyed while
// joinable ends the process.
NullAudioUnit::~NullAudioUnit() { stop(); }

uint64_t NullAudioUnit::framesToNs(uint64_t frames, uint32_t rate)
{
    if (rate == 0)
        return 0;
    // Whole seconds and the rest apart, so long runs neither overflow nor round away.
    return frames / rate * HostTime::kTicksPerSecond + frames % rate * HostTime::kTicksPerSecond / rate;
}

bool NullAudioUnit::startDevice()
{
    // Raised before the thread exists, or run could see false and leave at once.
    keepRunning.store(true);
    thread = std::thread([this] { run(); });
    return true;
}

void NullAudioUnit::stopDevice()
{
    keepRunning.store(false);
    if (thread.joinable())
        thread.join();
}

void NullAudioUnit::run()
{
    setRealtime(promoteCallingThread(priority));
    const uint32_t frames = bufferFrames();
    const uint32_t rate = sampleRate();
    const uint64_t period = framesToNs(frames, rate);
    uint64_t origin = HostTime::now();
    uint64_t framesDone = 0;
    while (keepRunning.load(std::memory_order_acquire)) {
        const uint64_t due = origin + framesToNs(framesDone, rate);
        for (float* in : inputPointers)
            std::memset(in, 0, sizeof(float) * frames);
        render(frames, inputPointers.data(), outputPointers.data(), due);
        framesDone += frames;
        const uint64_t next = origin + framesToNs(framesDone, rate);
        const uint64_t now = HostTime::now();
        // At 512 frames and 44100 Hz a period is 11,609,977 ns, so the first cycle must end more
        // than 23,219,954 ns after origin to count as late.
        if (now > next + period) {
            countLateCycle();
            origin = now;
            framesDone = 0;
            continue;
        }
        nullAudioUnitSleepUntil(next);
    }
}

} // namespace ostrel_plat
