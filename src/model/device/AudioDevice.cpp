/*
 * Wraps one platform audio device, found by its id, and turns its answers into plain integers,
 * doubles and strings. create opens the device, and this object owns it until deInit deletes it.
 * In between, queries and settings go through device(), which throws when nothing was opened.
 * Hardware errors travel on to the caller, except that the clock source and sample rate setters
 * log them and the current clock source then reads as 0.
 */
#include "model/device/AudioDevice.h"

#include "base/Log.h"
#include "base/String.h"

#include <limits>
#include <unistd.h>

namespace ostrel_model {

using ostrel_base::MemoryManager;
using ostrel_base::String;
using ostrel_plat::AudioDeviceSide;
using ostrel_plat::AudioHardwareDevice;
using ostrel_plat::AudioHardwareError;

// --- shared helpers ---

namespace audio_device_detail {

AudioHardwareDevice& require(AudioHardwareDevice* device, uint32_t deviceId)
{
    if (!device)
        throw AudioHardwareError(AudioHardwareError::kBadDevice,
                                 "no audio device with id " + std::to_string(deviceId));
    return *device;
}

// release() passes ownership out as a raw pointer, so the receiver has to delete it.
AudioHardwareDevice* open(uint32_t deviceId)
{
    return ostrel_plat::AudioDeviceLister::openInstalled(deviceId).release();
}

// Adds in 64 bits and clamps: {2, 6} gives 8, an empty configuration 0, and {4294967295, 1} gives
// 4294967295 instead of 0.
uint32_t sumChannels(const std::vector<uint32_t>& configuration)
{
    uint64_t sum = 0;
    for (uint32_t channels : configuration)
        sum += channels;
    // A driver reporting absurd counts must not wrap round to a small number.
    return sum > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max() : uint32_t(sum);
}

// Longest cut of at most limit bytes that splits no UTF-8 character. For the bytes 61 C3 A9 and
// limit 2, text[2] is the continuation byte A9, so n steps back to 1, where C3 is a lead byte, and
// just the 61 is kept. Reading text[n] stays in range because the text is longer than limit by
// then.
size_t utf8PrefixLength(const std::string& text, size_t limit)
{
    if (text.size() <= limit)
        return text.size();
    size_t n = limit;
    // Step back over continuation bytes (10xxxxxx) so the cut falls before a lead byte.
    while (n > 0 && (uint8_t(text[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

String* makeLimitedString(MemoryManager* mm, const std::string& text, uint32_t limit)
{
    return String::createWithLength(mm, text.c_str(), uint32_t(utf8PrefixLength(text, limit)));
}

} // namespace audio_device_detail


// --- AudioDevice ---

AudioDevice* AudioDevice::create(MemoryManager* mm, uint32_t deviceId)
{
    AudioDevice* d = ostrel_base::create<AudioDevice>(mm);
    if (!d)
        return nullptr;
    d->deviceId = deviceId;
    // A null result does not fail create: the object is still returned, and its first use through
    // device() throws kBadDevice with the id.
    d->platformDevice = audio_device_detail::open(deviceId);
    d->log("AudioDevice.init, devId: %d caDevice: %p\n", int(deviceId), static_cast<void*>(d->platformDevice));
    return d;
}

void AudioDevice::init(uint32_t autorelease)
{
    Allocator::init(autorelease);
    deviceId = 0;
    platformDevice = nullptr;
}

void AudioDevice::deInit()
{
    delete platformDevice;
    platformDevice = nullptr;
    Allocator::deInit();
}

AudioHardwareDevice& AudioDevice::device() { return audio_device_detail::require(platformDevice, deviceId); }

uint32_t AudioDevice::usesVariableIOBufferSize() { return device().usesVariableBufferFrameSizes() ? 1 : 0; }

int32_t AudioDevice::getHogModeOwner() { return device().getHogModeOwner(); }

// Asks for exclusive use only if this process does not hold it yet, then reads the owner back, so
// the result tells what the device reports and not what was requested. With pid 501 and an owner
// that stays 77 after the request, it returns 0.
uint32_t AudioDevice::takeHogMode()
{
    const int32_t self = int32_t(getpid());
    AudioHardwareDevice& d = device();
    if (d.getHogModeOwner() != self)
        d.setHogModeOwner(self);
    return d.getHogModeOwner() == self ? 1 : 0;
}

void AudioDevice::releaseHogMode()
{
    AudioHardwareDevice& d = device();
    // Only give back what this process holds: another program's exclusive use is not ours.
    if (d.getHogModeOwner() == int32_t(getpid()))
        d.setHogModeOwner(-1);
}

uint32_t AudioDevice::getIOBufferSize() { return device().getBufferFrameSize(); }

void AudioDevice::setIOBufferSize(uint32_t frames) { device().setBufferFrameSize(frames); }

void AudioDevice::getIOBufferSizeRange(uint32_t& minFrames, uint32_t& maxFrames)
{
    const ostrel_plat::FrameSizeRange range = device().getBufferFrameSizeRange();
    minFrames = range.minimum;
    maxFrames = range.maximum;
}

uint32_t AudioDevice::isIOBufferSizeSettable()
{
    return device().isBufferFrameSizeSettable(AudioDeviceSide::kInput) ? 1 : 0;
}

uint32_t AudioDevice::isSampleRateSettable()
{
    return device().isNominalSampleRateSettable(AudioDeviceSide::kOutput) ? 1 : 0;
}

uint32_t AudioDevice::getNumberAvailableClockSources() { return uint32_t(device().getClockSources().size()); }

uint32_t AudioDevice::getAvailableClockSourceByIndex(uint32_t index)
{
    // The index is checked against the same snapshot it reads from, since the list may have
    // changed after an earlier count; out of range gives 0.
    const std::vector<uint32_t> sources = device().getClockSources();
    return index < sources.size() ? sources[index] : 0;
}

String* AudioDevice::getClockSourceNameForID(uint32_t sourceId)
{
    std::string name;
    if (!device().getClockSourceName(sourceId, name))
        return nullptr;
    return audio_device_detail::makeLimitedString(MM(), name, kClockSourceNameLimit);
}

uint32_t AudioDevice::getCurrentClockSourceID()
{
    // device() sits inside the try as well, so a device that was never opened also reads as 0.
    try {
        return device().getCurrentClockSource();
    } catch (const AudioHardwareError&) {
        return 0;
    }
}

void AudioDevice::setCurrentClockSourceByID(uint32_t sourceId)
{
    try {
        device().setCurrentClockSource(sourceId);
    } catch (const AudioHardwareError&) {
        logError("ZCoreAudioDevice: err setting clock source %d\n", int(sourceId));
    }
}

double AudioDevice::getNominalSampleRate() { return device().getNominalSampleRate(); }

void AudioDevice::setNominalSampleRate(double rate)
{
    // A failure ends in the log, so a caller that needs the outcome has to read the rate back.
    try {
        device().setNominalSampleRate(rate);
    } catch (const AudioHardwareError&) {
        logError("ZCoreAudioDevice: err setting sample rate: %f\n", rate);
    }
}

uint32_t AudioDevice::getNumberNominalSampleRateRanges()
{
    return uint32_t(device().getAvailableNominalSampleRates().size());
}

void AudioDevice::getNominalSampleRateRangeByIndex(uint32_t index, double& minRate, double& maxRate)
{
    // An index past the end sets both rates to 0.0.
    const std::vector<ostrel_plat::SampleRateRange> ranges = device().getAvailableNominalSampleRates();
    minRate = index < ranges.size() ? ranges[index].minimum : 0.0;
    maxRate = index < ranges.size() ? ranges[index].maximum : 0.0;
}

uint32_t AudioDevice::getTotalNumberOutputChannels()
{
    return audio_device_detail::sumChannels(device().getStreamConfiguration(AudioDeviceSide::kOutput));
}

void AudioDevice::logInputStreams()
{
    const std::vector<ostrel_plat::AudioStreamDescription> streams = device().getStreams(AudioDeviceSide::kInput);
    log("AudioDevice.numStreams: %d\n", int(streams.size()));
    for (const ostrel_plat::AudioStreamDescription& s : streams)
        log(".. stream name: %s startCh: %d numDS: %d\n", s.name.c_str(), int(s.startingChannel),
            int(s.numDataSources));
}

} // namespace ostrel_model
