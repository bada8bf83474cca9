#pragma once
// One audio device as the engine drives it: the device's id and the platform's device object
// for it, through which the engine reads and sets the sample rate, buffer size, clock source
// and exclusive use, and counts channels.
//
// Failures: a refused query throws ostrel_plat::AudioHardwareError to the caller, except that
// reading the current clock source answers 0 and setting the clock source or the sample rate
// logs the refusal. A device whose id the installed lister does not know (or with no lister
// installed) has no device object: every query then fails as for a vanished device.
//
// Threads: the engine's domain, during its device set-up (never inside the render callback:
// the queries go to the sound server and may block or throw).

#include "base/Object.h"
#include "plat/AudioDeviceLister.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ostrel_base {
class String;
}

namespace ostrel_model {

class AudioDevice : public ostrel_base::Allocator {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("audv");
    static constexpr const char* kClassName = "AudioDevice";
    // Longest clock-source name kept, in bytes.
    static constexpr uint32_t kClockSourceNameLimit = 127;

    // A device for `deviceId`, autoreleased, with its platform device object opened now.
    // Logs "AudioDevice.init, devId: %d caDevice: %p".
    static AudioDevice* create(ostrel_base::MemoryManager* mm, uint32_t deviceId);
    static AudioDevice* cast(Object* o) { return ostrel_base::objectCast<AudioDevice>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    void init(uint32_t autorelease) override;
    // Frees the platform device object.
    void deInit() override;

    uint32_t getDeviceId() const { return deviceId; }
    ostrel_plat::AudioHardwareDevice* getPlatformDevice() const { return platformDevice; }

    uint32_t usesVariableIOBufferSize();
    // The process that has exclusive use, -1 when nobody has.
    int32_t getHogModeOwner();
    // Takes exclusive use for this process; 1 when this process holds it afterwards.
    uint32_t takeHogMode();
    // Gives exclusive use back when this process holds it.
    void releaseHogMode();
    uint32_t getIOBufferSize();
    void setIOBufferSize(uint32_t frames);
    void getIOBufferSizeRange(uint32_t& minFrames, uint32_t& maxFrames);
    uint32_t isIOBufferSizeSettable();
    uint32_t isSampleRateSettable();
    uint32_t getNumberAvailableClockSources();
    // The id of the clock source at `index`; 0 past the end of the list.
    uint32_t getAvailableClockSourceByIndex(uint32_t index);
    // The source's name, cut to 127 bytes at a character boundary, autoreleased; null when
    // the device has no name for it.
    ostrel_base::String* getClockSourceNameForID(uint32_t sourceId);
    // 0 when the device refuses the query.
    uint32_t getCurrentClockSourceID();
    // A refusal logs "ZCoreAudioDevice: err setting clock source %d".
    void setCurrentClockSourceByID(uint32_t sourceId);
    double getNominalSampleRate();
    // A refusal logs "ZCoreAudioDevice: err setting sample rate: %f".
    void setNominalSampleRate(double rate);
    uint32_t getNumberNominalSampleRateRanges();
    // The range at `index`; 0 to 0 past the end of the list.
    void getNominalSampleRateRangeByIndex(uint32_t index, double& minRate, double& maxRate);
    // The sum of the channel counts of the output side's stream configuration.
    uint32_t getTotalNumberOutputChannels();
    // Logs the input side's streams: their count, and each one's name, first channel and
    // number of data sources.
    void logInputStreams();

private:
    // The device object, or an AudioHardwareError for a device that has none.
    ostrel_plat::AudioHardwareDevice& device();

    uint32_t deviceId = 0;
    ostrel_plat::AudioHardwareDevice* platformDevice = nullptr; // owned
};

// Helpers the device classes share.
namespace audio_device_detail {

// The device object, or an AudioHardwareError (kBadDevice) naming `deviceId` when it is null.
ostrel_plat::AudioHardwareDevice& require(ostrel_plat::AudioHardwareDevice* device, uint32_t deviceId);
// A new device object for `deviceId` from the installed lister, owned by the caller, or null.
ostrel_plat::AudioHardwareDevice* open(uint32_t deviceId);
// The sum of the channel counts of a stream configuration, saturating instead of wrapping.
uint32_t sumChannels(const std::vector<uint32_t>& configuration);
// A string of `text`, cut to at most `limit` bytes without splitting a UTF-8 character;
// autoreleased in `mm`.
ostrel_base::String* makeLimitedString(ostrel_base::MemoryManager* mm, const std::string& text, uint32_t limit);
// How many bytes of `text` fit in `limit` without splitting a UTF-8 character.
size_t utf8PrefixLength(const std::string& text, size_t limit);

} // namespace audio_device_detail

} // namespace ostrel_model
