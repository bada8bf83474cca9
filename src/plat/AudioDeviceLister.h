#pragma once
// The audio hardware as the model sees it: the list of devices, and one open device with the
// properties the engine and the preferences ask about (buffer size, clock sources, sample
// rates, stream layout, exclusive use). The JACK, ALSA and null back-ends implement
// AudioDeviceLister and AudioHardwareDevice; the model reaches whichever one start-up
// installed through AudioDeviceLister::installed().
//
// Failures: every query of AudioHardwareDevice throws AudioHardwareError when the device or
// its driver refuses; callers catch it where they have a sensible answer of their own.
//
// Threads: the installed lister and the devices it opens are used by the dispatcher (when it
// reads the device list) and by the engine during its device set-up, never inside the render
// callback; implementations must allow calls from both threads. install() itself is meant for
// start-up and tests, before any domain asks.

#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace ostrel_plat {

// The two sides of a device.
enum class AudioDeviceSide : uint32_t { kInput = 0, kOutput = 1 };

struct FrameSizeRange {
    uint32_t minimum = 0;
    uint32_t maximum = 0;
};

struct SampleRateRange {
    double minimum = 0.0;
    double maximum = 0.0;
};

// One stream of a device side: the channels it carries start at `startingChannel` (1-based).
struct AudioStreamDescription {
    std::string name;
    uint32_t startingChannel = 1;
    uint32_t numDataSources = 0;
};

class AudioHardwareError : public std::runtime_error {
public:
    // The device id names no device (any more).
    static constexpr int32_t kBadDevice = 1;
    // The device does not have the property asked about.
    static constexpr int32_t kUnknownProperty = 2;
    // The device refused a value or an index.
    static constexpr int32_t kIllegalOperation = 3;
    // The sound server or driver failed.
    static constexpr int32_t kBackendFailure = 4;

    AudioHardwareError(int32_t code, const std::string& what) : std::runtime_error(what), errorCode(code) {}
    int32_t code() const { return errorCode; }

private:
    int32_t errorCode;
};

// One device, opened by id. Every query may throw AudioHardwareError.
class AudioHardwareDevice {
public:
    virtual ~AudioHardwareDevice() = default;

    virtual uint32_t getDeviceId() const = 0;
    virtual std::string getName() = 0;

    // True when the device may call back with fewer frames than its buffer size.
    virtual bool usesVariableBufferFrameSizes() = 0;

    // The process id that has exclusive use of the device, -1 when nobody has.
    virtual int32_t getHogModeOwner() = 0;
    // Takes exclusive use for `pid`; -1 gives it back.
    virtual void setHogModeOwner(int32_t pid) = 0;

    virtual uint32_t getBufferFrameSize() = 0;
    virtual void setBufferFrameSize(uint32_t frames) = 0;
    // kUnknownProperty when the device reports no range.
    virtual FrameSizeRange getBufferFrameSizeRange() = 0;
    virtual bool isBufferFrameSizeSettable(AudioDeviceSide side) = 0;
    virtual bool isNominalSampleRateSettable(AudioDeviceSide side) = 0;

    // False when the device has no clock-source selection at all.
    virtual bool hasClockSourceControl() = 0;
    // The ids of the selectable clock sources; kUnknownProperty when they cannot be listed.
    virtual std::vector<uint32_t> getClockSources() = 0;
    // The UTF-8 name of a clock source into `name`; false when no name can be made for it.
    virtual bool getClockSourceName(uint32_t sourceId, std::string& name) = 0;
    virtual uint32_t getCurrentClockSource() = 0;
    virtual void setCurrentClockSource(uint32_t sourceId) = 0;

    virtual double getNominalSampleRate() = 0;
    virtual void setNominalSampleRate(double rate) = 0;
    // kUnknownProperty when the device does not list its rates.
    virtual std::vector<SampleRateRange> getAvailableNominalSampleRates() = 0;

    // The channel count of each buffer of the side's stream configuration.
    virtual std::vector<uint32_t> getStreamConfiguration(AudioDeviceSide side) = 0;
    virtual std::vector<AudioStreamDescription> getStreams(AudioDeviceSide side) = 0;
};

class AudioDeviceLister {
public:
    virtual ~AudioDeviceLister() = default;

    // The ids of the devices present now, in the back-end's order.
    virtual std::vector<uint32_t> getDeviceIds() = 0;
    // A device object for `deviceId`, owned by the caller; null when the back-end has no
    // device of that id.
    virtual std::unique_ptr<AudioHardwareDevice> openDevice(uint32_t deviceId) = 0;

    // The lister start-up installed, or null when none is (then no device can be opened).
    static AudioDeviceLister* installed() { return current.load(std::memory_order_acquire); }
    // Installs `lister` (null uninstalls); the caller keeps it alive while installed.
    // Returns the lister installed before.
    static AudioDeviceLister* install(AudioDeviceLister* lister)
    {
        return current.exchange(lister, std::memory_order_acq_rel);
    }

    // A device object from the installed lister, or null.
    static std::unique_ptr<AudioHardwareDevice> openInstalled(uint32_t deviceId)
    {
        AudioDeviceLister* lister = installed();
        return lister ? lister->openDevice(deviceId) : nullptr;
    }

private:
    static inline std::atomic<AudioDeviceLister*> current{nullptr};
};

} // namespace ostrel_plat
