#include "plat/audio/AudioIOUnit.h"

#include "plat/AudioDeviceLister.h"
#include "plat/audio/AlsaPcmAudioUnit.h"
#include "plat/audio/AlsaPcmDeviceLister.h"
#include "plat/audio/JackAudioDeviceLister.h"
#include "plat/audio/JackAudioUnit.h"
#include "plat/audio/NullAudioDevice.h"
#include "plat/audio/NullAudioUnit.h"

#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace ostrel_plat {

namespace {

void audioIOUnitSetReason(std::string* why, const std::string& text)
{
    if (why)
        *why = text;
}

// Asks the device for the requested size and rate where it takes them, and answers what it
// runs at afterwards: a device that refuses a value keeps its own, and the unit opens at that.
bool negotiate(AudioHardwareDevice& device, const AudioIOUnit::Request& request, uint32_t& frames, uint32_t& rate,
               std::string* why)
{
    try {
        if (request.sampleRate > 0.0 && device.getNominalSampleRate() != request.sampleRate)
            device.setNominalSampleRate(request.sampleRate);
    } catch (const AudioHardwareError&) {
        // Refused: the device's own rate is the answer.
    }
    try {
        if (request.bufferFrames > 0 && device.getBufferFrameSize() != request.bufferFrames)
            device.setBufferFrameSize(request.bufferFrames);
    } catch (const AudioHardwareError&) {
        // Refused: the device's own size is the answer.
    }
    try {
        frames = device.getBufferFrameSize();
        const double nominal = device.getNominalSampleRate();
        rate = nominal > 0.0 ? uint32_t(std::lround(nominal)) : 0;
    } catch (const AudioHardwareError& e) {
        audioIOUnitSetReason(why, std::string("device does not answer: ") + e.what());
        return false;
    }
    if (frames == 0 || rate == 0) {
        audioIOUnitSetReason(why, "device reports no buffer size or sample rate");
        return false;
    }
    return true;
}

uint32_t channelsOf(AudioHardwareDevice& device, AudioDeviceSide side)
{
    uint32_t sum = 0;
    try {
        for (uint32_t channels : device.getStreamConfiguration(side))
            sum += channels;
    } catch (const AudioHardwareError&) {
        return 0;
    }
    return sum;
}

} // namespace

std::unique_ptr<AudioIOUnit> AudioIOUnit::open(uint32_t deviceId, const Request& request, std::string* why)
{
    AudioDeviceLister* lister = AudioDeviceLister::installed();
    if (!lister) {
        audioIOUnitSetReason(why, "no audio device lister installed");
        return nullptr;
    }
    std::unique_ptr<AudioHardwareDevice> device = lister->openDevice(deviceId);
    if (!device) {
        audioIOUnitSetReason(why, "no audio device " + std::to_string(deviceId));
        return nullptr;
    }
    if (deviceId == JackAudioDevice::kDeviceId) {
        // The unit rides on the process-wide client under the name the installed lister gives
        // it, as MIDI does: when a server comes back and audio reaches it before MIDI, the
        // client the unit opens is the application's, not one of another name that MIDI
        // would then join.
        Request named = request;
        if (auto* jack = dynamic_cast<JackAudioDevice*>(device.get()))
            named.jackClientName = jack->getClientName();
        return JackAudioUnit::open(named, why);
    }
    uint32_t frames = 0;
    uint32_t rate = 0;
    if (!negotiate(*device, request, frames, rate, why))
        return nullptr;
    if (deviceId == NullAudioDevice::kDeviceId) {
        const uint32_t inputs = request.input ? channelsOf(*device, AudioDeviceSide::kInput) : 0;
        const uint32_t outputs = request.output ? channelsOf(*device, AudioDeviceSide::kOutput) : 0;
        return std::make_unique<NullAudioUnit>(frames, rate, inputs, outputs, request.realtimePriority);
    }
    if (deviceId >= AlsaPcmDeviceLister::kFirstId && deviceId <= AlsaPcmDeviceLister::kLastId)
        return AlsaPcmAudioUnit::open(deviceId, device->getName(), frames, rate, request, why);
    audioIOUnitSetReason(why, "no audio unit for device " + std::to_string(deviceId));
    return nullptr;
}

AudioIOUnit::AudioIOUnit(uint32_t deviceId, uint32_t numInputs, uint32_t numOutputs, uint32_t bufferFrames,
                         uint32_t sampleRate)
    : id(deviceId), inputs(numInputs), outputs(numOutputs), frames(bufferFrames), rate(sampleRate)
{
}

void AudioIOUnit::setRenderCallback(RenderCallback callback, void* context)
{
    std::lock_guard<std::mutex> lock(setupMutex);
    const uint32_t next = 1 - activeBinding.load();
    bindings[next].callback.store(callback);
    bindings[next].context.store(context);
    activeBinding.store(next);
    // A cycle that read the old index may still call the old pair: once it is over, the old
    // context is free and the old slot may be written by the next swap.
    waitForCycle();
}

void AudioIOUnit::setDeviceGoneHandler(DeviceGoneHandler handler, void* context)
{
    goneHandler.store(nullptr);
    goneContext.store(context);
    goneHandler.store(handler);
}

bool AudioIOUnit::start()
{
    std::lock_guard<std::mutex> lock(setupMutex);
    if (running.load())
        return true;
    if (gone.load() || !startDevice())
        return false;
    running.store(true, std::memory_order_release);
    return true;
}

void AudioIOUnit::stop()
{
    std::lock_guard<std::mutex> lock(setupMutex);
    if (!running.load())
        return;
    stopDevice();
    running.store(false, std::memory_order_release);
}

AudioIOUnit::Counters AudioIOUnit::counters() const
{
    Counters c;
    c.cycles = cycles.load(std::memory_order_relaxed);
    c.xruns = xruns.load(std::memory_order_relaxed);
    c.lateCycles = lateCycles.load(std::memory_order_relaxed);
    c.ioErrors = ioErrors.load(std::memory_order_relaxed);
    return c;
}

void AudioIOUnit::render(uint32_t cycleFrames, const float* const* in, float* const* out, uint64_t hostTime,
                         uint32_t missedFrames)
{
    cycleBracket.fetch_add(1);
    for (uint32_t c = 0; c < outputs; ++c)
        std::memset(out[c], 0, sizeof(float) * cycleFrames);
    const Binding& binding = bindings[activeBinding.load()];
    if (RenderCallback callback = binding.callback.load()) {
        Cycle cycle;
        cycle.frames = cycleFrames;
        cycle.numInputs = inputs;
        cycle.numOutputs = outputs;
        cycle.inputs = in;
        cycle.outputs = out;
        cycle.hostTime = hostTime;
        cycle.missedFrames = missedFrames;
        callback(binding.context.load(), cycle);
    }
    renderedFrames.fetch_add(cycleFrames, std::memory_order_acq_rel);
    cycles.fetch_add(1, std::memory_order_relaxed);
    cycleBracket.fetch_add(1);
}

void AudioIOUnit::markDeviceGone()
{
    markChanged(kDeviceGone);
    if (gone.exchange(true))
        return;
    if (DeviceGoneHandler handler = goneHandler.load())
        handler(goneContext.load(), id);
}

void AudioIOUnit::waitForCycle(uint32_t timeoutMs) const
{
    const uint64_t then = cycleBracket.load();
    if (!(then & 1))
        return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (cycleBracket.load() == then && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
}

bool AudioIOUnit::promoteCallingThread(int priority)
{
    if (priority <= 0)
        return false;
    sched_param param{};
    param.sched_priority = priority;
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

} // namespace ostrel_plat
