/*
 * Reads and writes one shared settings block, so a size or rate set through any device object is
 * what every other object holding that block reads next. The setters check first and throw without
 * storing, so a refused value leaves the old one in place.
 */
#include "plat/audio/NullAudioDevice.h"

#include <algorithm>

namespace ostrel_plat {

NullAudioDevice::NullAudioDevice(std::shared_ptr<Settings> shared) : settings(std::move(shared))
{
    // Without a shared block the object gets a private one, so the methods below never meet a null
    // pointer.
    if (!settings)
        settings = std::make_shared<Settings>();
}

uint32_t NullAudioDevice::getBufferFrameSize() { return settings->bufferFrames.load(); }

void NullAudioDevice::setBufferFrameSize(uint32_t frames)
{
    if (frames < kMinFrames || frames > kMaxFrames)
        throw AudioHardwareError(AudioHardwareError::kIllegalOperation,
                                 "Null Audio: buffer size " + std::to_string(frames) + " out of range");
    settings->bufferFrames.store(frames);
}

double NullAudioDevice::getNominalSampleRate() { return settings->sampleRate.load(); }

void NullAudioDevice::setNominalSampleRate(double rate)
{
    // The comparison is exact: the rate has to equal a listed one, so 44100.5 throws.
    if (std::find(kSampleRates.begin(), kSampleRates.end(), rate) == kSampleRates.end())
        throw AudioHardwareError(AudioHardwareError::kIllegalOperation,
                                 "Null Audio: sample rate " + std::to_string(rate) + " not offered");
    settings->sampleRate.store(rate);
}

std::vector<SampleRateRange> NullAudioDevice::getAvailableNominalSampleRates()
{
    std::vector<SampleRateRange> ranges;
    for (double rate : kSampleRates)
        ranges.push_back({rate, rate});
    return ranges;
}

std::vector<uint32_t> NullAudioDevice::getStreamConfiguration(AudioDeviceSide) { return {kChannels}; }

std::vector<AudioStreamDescription> NullAudioDevice::getStreams(AudioDeviceSide)
{
    return {AudioStreamDescription{kName, 1, 0}};
}

} // namespace ostrel_plat
