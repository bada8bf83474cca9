#pragma once
// The audio devices of this machine, the lister the application installs: id 1 the JACK
// server (while one runs), ids 2 to 997 the ALSA PCM devices, 998 "Null Audio", listed in
// that order. A device keeps its id and its name for the lister's life.
//
// An unknown or stale id (a JACK server that stopped, a PCM that went away, an id nothing was
// ever given) opens no device: openDevice answers null, and countChannels answers 0 for it.
// The device objects themselves answer 0 channels (never an exception) once their device has
// gone, so listing and channel counting never throw; the other device queries keep the
// AudioHardwareError of the lister interface for callers that catch it.
//
// Threads: the dispatcher and the engine's device set-up, never the render callback.

#include "plat/AudioDeviceLister.h"
#include "plat/audio/AlsaPcmDeviceLister.h"
#include "plat/audio/JackAudioDeviceLister.h"
#include "plat/audio/NullAudioDevice.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ostrel_plat {

class SystemAudioDevices : public AudioDeviceLister {
public:
    struct Options {
        // The name of the process-wide JACK client if the device lister is the first to open it;
        // the same name the MIDI client is opened with.
        std::string jackClientName = "ostrel";
        // The ALSA PCMs listed on a machine without sound cards, where they open.
        std::vector<std::string> alsaStandIns = {"null"};
    };

    SystemAudioDevices();
    explicit SystemAudioDevices(Options options);

    // JACK's id while a server runs, then the ALSA PCMs present, then 998.
    std::vector<uint32_t> getDeviceIds() override;
    // Null for an unknown or stale id.
    std::unique_ptr<AudioHardwareDevice> openDevice(uint32_t deviceId) override;

    // The channels of one side of a device; 0 for an unknown or stale id. Never throws.
    uint32_t countChannels(uint32_t deviceId, AudioDeviceSide side);
    // The device to play through when the user chose none: the first device in list order
    // with output channels (JACK, else the first ALSA PCM, else the null device).
    uint32_t defaultOutputDeviceId();

    // The buffer size and rate every device object of the null device shares (the null
    // device's clock follows them).
    std::shared_ptr<NullAudioDevice::Settings> nullDeviceSettings() const { return nullSettings; }

private:
    JackAudioDeviceLister jack;
    AlsaPcmDeviceLister alsa;
    std::shared_ptr<NullAudioDevice::Settings> nullSettings;
};

} // namespace ostrel_plat
