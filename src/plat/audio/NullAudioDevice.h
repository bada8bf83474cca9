#pragma once
// The device that is always there: "Null Audio", 2 inputs and 2 outputs, no hardware behind
// it. The application falls back to it when neither a JACK server nor an ALSA PCM is
// available, so it starts (and renders, clocked by a timer) on a machine without sound.
//
// Its buffer size and sample rate are only numbers the engine's timer follows; every device
// object of the null device shares them through one NullAudioDevice::Settings, so what the
// preferences set is what the engine reads. It has no clock sources and no exclusive use.
//
// Threads: any (the dispatcher and the engine's device set-up); the shared settings are atomic.
// Nothing here blocks, but device objects are made with new: not for the render callback.

#include "plat/AudioDeviceLister.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace ostrel_plat {

class NullAudioDevice : public AudioHardwareDevice {
public:
    static constexpr uint32_t kDeviceId = 998;
    static constexpr const char* kName = "Null Audio";
    static constexpr uint32_t kChannels = 2;
    static constexpr uint32_t kMinFrames = 32;
    static constexpr uint32_t kMaxFrames = 4096;
    static constexpr uint32_t kDefaultFrames = 512;
    static constexpr double kDefaultSampleRate = 44100.0;
    static constexpr std::array<double, 4> kSampleRates{44100.0, 48000.0, 88200.0, 96000.0};

    // The settings every device object of the null device shares.
    struct Settings {
        std::atomic<uint32_t> bufferFrames{kDefaultFrames};
        std::atomic<double> sampleRate{kDefaultSampleRate};
    };

    explicit NullAudioDevice(std::shared_ptr<Settings> settings);

    uint32_t getDeviceId() const override { return kDeviceId; }
    std::string getName() override { return kName; }
    bool usesVariableBufferFrameSizes() override { return false; }

    // Nobody ever has exclusive use; asking for it changes nothing.
    int32_t getHogModeOwner() override { return -1; }
    void setHogModeOwner(int32_t) override {}

    uint32_t getBufferFrameSize() override;
    // kIllegalOperation outside kMinFrames to kMaxFrames.
    void setBufferFrameSize(uint32_t frames) override;
    FrameSizeRange getBufferFrameSizeRange() override { return {kMinFrames, kMaxFrames}; }
    bool isBufferFrameSizeSettable(AudioDeviceSide) override { return true; }
    bool isNominalSampleRateSettable(AudioDeviceSide) override { return true; }

    // No clock-source selection: no sources, current source 0, setting one does nothing.
    bool hasClockSourceControl() override { return false; }
    std::vector<uint32_t> getClockSources() override { return {}; }
    bool getClockSourceName(uint32_t, std::string&) override { return false; }
    uint32_t getCurrentClockSource() override { return 0; }
    void setCurrentClockSource(uint32_t) override {}

    double getNominalSampleRate() override;
    // kIllegalOperation for a rate not in kSampleRates.
    void setNominalSampleRate(double rate) override;
    std::vector<SampleRateRange> getAvailableNominalSampleRates() override;

    // One stream of two channels on each side.
    std::vector<uint32_t> getStreamConfiguration(AudioDeviceSide side) override;
    std::vector<AudioStreamDescription> getStreams(AudioDeviceSide side) override;

private:
    std::shared_ptr<Settings> settings;
};

} // namespace ostrel_plat
