/*
 * Joins three sources of devices into one list and sends each id back to the source it came from.
 * Channel counting and the default choice both go through openDevice, so a device that cannot be
 * opened counts as having no channels. The null device objects opened here share one settings
 * block, made in the constructor.
 */
#include "plat/audio/SystemAudioDevices.h"

namespace ostrel_plat {

SystemAudioDevices::SystemAudioDevices() : SystemAudioDevices(Options{}) {}

SystemAudioDevices::SystemAudioDevices(Options options)
    : jack(options.jackClientName), alsa(options.alsaStandIns), nullSettings(std::make_shared<NullAudioDevice::Settings>())
{
}

std::vector<uint32_t> SystemAudioDevices::getDeviceIds()
{
    std::vector<uint32_t> ids = jack.getDeviceIds();
    const std::vector<uint32_t> pcms = alsa.getDeviceIds();
    ids.insert(ids.end(), pcms.begin(), pcms.end());
    ids.push_back(NullAudioDevice::kDeviceId);
    return ids;
}

std::unique_ptr<AudioHardwareDevice> SystemAudioDevices::openDevice(uint32_t deviceId)
{
    if (deviceId == JackAudioDevice::kDeviceId)
        return jack.openDevice(deviceId);
    if (deviceId >= AlsaPcmDeviceLister::kFirstId && deviceId <= AlsaPcmDeviceLister::kLastId)
        return alsa.openDevice(deviceId);
    if (deviceId == NullAudioDevice::kDeviceId)
        return std::make_unique<NullAudioDevice>(nullSettings);
    return nullptr;
}

uint32_t SystemAudioDevices::countChannels(uint32_t deviceId, AudioDeviceSide side)
{
    std::unique_ptr<AudioHardwareDevice> device = openDevice(deviceId);
    if (!device)
        return 0;
    // Summed in 64 bits and capped at the end, so a huge total cannot wrap round to a small one.
    uint64_t sum = 0;
    try {
        for (uint32_t channels : device->getStreamConfiguration(side))
            sum += channels;
    } catch (const AudioHardwareError&) {
        return 0;
    }
    return sum > UINT32_MAX ? UINT32_MAX : uint32_t(sum);
}

uint32_t SystemAudioDevices::defaultOutputDeviceId()
{
    // With neither JACK nor PCMs the list is just 998, whose two outputs make it the answer.
    for (uint32_t id : getDeviceIds())
        if (countChannels(id, AudioDeviceSide::kOutput) > 0)
            return id;
    return NullAudioDevice::kDeviceId;
}

} // namespace ostrel_plat
