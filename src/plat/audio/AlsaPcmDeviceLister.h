#pragma once
// The ALSA PCM devices as audio devices, ids 2 to 997: every PCM device of every sound card,
// named as ALSA's own device hints name it ("hw:CARD=PCH,DEV=0"), a name that stays the same
// across reboots and card reordering. On a machine with no card, the stand-in PCMs (ALSA's
// "null" device by default) that open through alsa-lib are listed instead, so the list is
// never empty where alsa-lib works.
//
// Ids: a name gets the next free id the first time it is seen and keeps it for the lister's
// life; an id is never reused, so an id whose device went away stays stale (openDevice answers
// null for it) rather than coming to name another device. Past id 997 new names are left out.
//
// Channels are read from the PCM's hardware parameters, one side at a time. A side that does
// not open (no such stream, the device went away or is busy, e.g. held by a JACK server)
// answers an empty stream configuration: 0 channels, never an exception. A PCM that takes any
// channel count (a plug-in such as "null") counts as stereo. Buffer size and sample rate are
// this process's choice for the device (the PCM is not running while it is listed), shared by
// every device object of the id and checked against what the PCM accepts; the other queries
// throw AudioHardwareError kBadDevice when neither side of the PCM opens. No clock sources,
// no exclusive use.
//
// Threads: the dispatcher and the engine's device set-up, never the render callback (alsa-lib
// opens files and allocates). Calls into alsa-lib are serialised within the process.

#include "plat/AudioDeviceLister.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ostrel_plat {

class AlsaPcmDevice : public AudioHardwareDevice {
public:
    // Counts above this mean the PCM converts any channel count; it is then counted as stereo.
    static constexpr uint32_t kAnyChannelCountAbove = 256;
    static constexpr uint32_t kStereo = 2;
    // Buffer sizes offered are kept within these bounds whatever the PCM would take.
    static constexpr uint32_t kMinFrames = 16;
    static constexpr uint32_t kMaxFrames = 8192;
    static constexpr uint32_t kDefaultFrames = 512;
    static constexpr double kDefaultSampleRate = 48000.0;
    // The rates offered, each where the PCM accepts it.
    static constexpr double kCommonRates[] = {44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0};

    // This process's choice of buffer size and rate for one PCM; 0 until one is set, then the
    // device's defaults apply.
    struct Settings {
        std::atomic<uint32_t> bufferFrames{0};
        std::atomic<double> sampleRate{0.0};
    };

    AlsaPcmDevice(uint32_t deviceId, std::string pcmName, std::shared_ptr<Settings> settings);

    uint32_t getDeviceId() const override { return deviceId; }
    std::string getName() override { return pcmName; }
    bool usesVariableBufferFrameSizes() override { return false; }

    int32_t getHogModeOwner() override { return -1; }
    void setHogModeOwner(int32_t) override {}

    // 512 (kept within the range) until one is set.
    uint32_t getBufferFrameSize() override;
    // kIllegalOperation outside getBufferFrameSizeRange.
    void setBufferFrameSize(uint32_t frames) override;
    // The PCM's period sizes within kMinFrames to kMaxFrames.
    FrameSizeRange getBufferFrameSizeRange() override;
    bool isBufferFrameSizeSettable(AudioDeviceSide side) override;
    bool isNominalSampleRateSettable(AudioDeviceSide side) override;

    bool hasClockSourceControl() override { return false; }
    std::vector<uint32_t> getClockSources() override { return {}; }
    bool getClockSourceName(uint32_t, std::string&) override { return false; }
    uint32_t getCurrentClockSource() override { return 0; }
    void setCurrentClockSource(uint32_t) override {}

    // 48000 when the PCM takes it, else its first offered rate, until one is set.
    double getNominalSampleRate() override;
    // kIllegalOperation for a rate the PCM refuses.
    void setNominalSampleRate(double rate) override;
    // Each of kCommonRates the PCM accepts, as a one-rate range.
    std::vector<SampleRateRange> getAvailableNominalSampleRates() override;

    // One stream with the side's channels; empty when the side does not open.
    std::vector<uint32_t> getStreamConfiguration(AudioDeviceSide side) override;
    std::vector<AudioStreamDescription> getStreams(AudioDeviceSide side) override;

    // What one side of the PCM accepts, read from its hardware parameters.
    struct Capabilities {
        uint32_t channels = 0;
        FrameSizeRange frames;
        std::vector<double> rates;
    };
    // False (and `caps` untouched) when the side does not open.
    static bool probe(const std::string& pcmName, AudioDeviceSide side, Capabilities& caps);
    // True when either side of the PCM opens now.
    static bool opens(const std::string& pcmName);

private:
    // The capabilities of the output side, else the input side; kBadDevice when neither opens.
    Capabilities capabilities();

    uint32_t deviceId;
    std::string pcmName;
    std::shared_ptr<Settings> settings;
};

class AlsaPcmDeviceLister : public AudioDeviceLister {
public:
    static constexpr uint32_t kFirstId = 2;
    static constexpr uint32_t kLastId = 997;

    // `standInNames`: the PCMs listed, when they open, on a machine without sound cards.
    explicit AlsaPcmDeviceLister(std::vector<std::string> standInNames = {"null"});

    // The ids of the PCMs present now: card devices in card and device order, else the
    // stand-ins that open.
    std::vector<uint32_t> getDeviceIds() override;
    // Null for an id that names no PCM present now (never given out, or its PCM went away).
    std::unique_ptr<AudioHardwareDevice> openDevice(uint32_t deviceId) override;

    // The PCM names of the sound cards' devices now, in card and device order.
    static std::vector<std::string> cardPcmNames();

private:
    struct Entry {
        std::string name;
        std::shared_ptr<AlsaPcmDevice::Settings> settings;
    };

    // The names present now.
    std::vector<std::string> presentNames();
    // The id of `name`, given out now when it is new; 0 when the ids are used up.
    uint32_t idFor(const std::string& name);

    std::vector<std::string> standIns;
    std::mutex mutex;
    std::vector<Entry> entries; // entry i has id kFirstId + i
};

} // namespace ostrel_plat
