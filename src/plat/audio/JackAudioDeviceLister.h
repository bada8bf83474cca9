#pragma once
// The JACK server as one audio device: id 1, named "JACK". Its inputs are the server's
// physical capture ports and its outputs its physical playback ports (one single-channel
// stream per port, in the server's port order). Buffer size and sample rate are the server's:
// they are read, never set (setting the value the server already runs at is accepted, any
// other value is refused with kIllegalOperation). No clock sources, no exclusive use.
//
// The device talks to the server through the process-wide JackClient (the one MIDI and the
// audio callback use), never a client of its own, and never starts a server: with no server
// running the lister lists nothing and openDevice answers null. A device object only looks
// at the shared client (while MIDI or the audio unit holds it, queries cost no client
// set-up) and never keeps it: a device object that lives on (the dispatcher's device list)
// must not keep a client the server shut down, which would keep the process from reaching a
// server started since. At its next query it reaches the server that runs then (through a
// new process-wide client once every other holder let go too).
// Without one it is stale: 0 channels (empty stream configuration), kBadDevice for buffer
// size and sample rate, and its name stays "JACK".
//
// Threads: the dispatcher and the engine's device set-up, never the render callback (opening
// the client may block on the server).

#include "plat/AudioDeviceLister.h"

#include <jack/jack.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ostrel_plat {

class JackClient;

class JackAudioDevice : public AudioHardwareDevice {
public:
    static constexpr uint32_t kDeviceId = 1;
    static constexpr const char* kName = "JACK";

    // `clientName`: the name the process-wide client gets if this device is the first to open
    // it; `client`: the process-wide client when the caller has it (may be null).
    JackAudioDevice(std::string clientName, std::shared_ptr<JackClient> client);

    uint32_t getDeviceId() const override { return kDeviceId; }
    std::string getName() override { return kName; }
    // The name the process-wide client is opened with when this device (or a unit opened on
    // it) is the first to open it.
    const std::string& getClientName() const { return clientName; }
    bool usesVariableBufferFrameSizes() override { return false; }

    int32_t getHogModeOwner() override { return -1; }
    void setHogModeOwner(int32_t) override {}

    uint32_t getBufferFrameSize() override;
    void setBufferFrameSize(uint32_t frames) override;
    // The server's buffer size as both bounds.
    FrameSizeRange getBufferFrameSizeRange() override;
    bool isBufferFrameSizeSettable(AudioDeviceSide) override { return false; }
    bool isNominalSampleRateSettable(AudioDeviceSide) override { return false; }

    bool hasClockSourceControl() override { return false; }
    std::vector<uint32_t> getClockSources() override { return {}; }
    bool getClockSourceName(uint32_t, std::string&) override { return false; }
    uint32_t getCurrentClockSource() override { return 0; }
    void setCurrentClockSource(uint32_t) override {}

    double getNominalSampleRate() override;
    void setNominalSampleRate(double rate) override;
    // The server's rate as the one range.
    std::vector<SampleRateRange> getAvailableNominalSampleRates() override;

    // One single-channel entry per physical port of the side; empty without a server.
    std::vector<uint32_t> getStreamConfiguration(AudioDeviceSide side) override;
    // One stream per physical port, named by the port's full name.
    std::vector<AudioStreamDescription> getStreams(AudioDeviceSide side) override;

    // The full names of the server's physical audio ports of one side: capture ports for
    // the input side, playback ports for the output side.
    static std::vector<std::string> physicalPorts(jack_client_t* client, AudioDeviceSide side);

private:
    // The process-wide client while its server runs, else null.
    std::shared_ptr<JackClient> runningClient();
    // The same, or kBadDevice.
    std::shared_ptr<JackClient> requireClient();

    std::string clientName;
    std::mutex mutex;
    std::weak_ptr<JackClient> client; // guarded by mutex
};

class JackAudioDeviceLister : public AudioDeviceLister {
public:
    explicit JackAudioDeviceLister(std::string clientName);

    // {1} while a JACK server runs, else nothing.
    std::vector<uint32_t> getDeviceIds() override;
    // The JACK device for id 1 while a server runs; null otherwise.
    std::unique_ptr<AudioHardwareDevice> openDevice(uint32_t deviceId) override;

private:
    // The process-wide client while a server runs, else null.
    std::shared_ptr<JackClient> runningClient();

    std::string clientName;
};

} // namespace ostrel_plat
