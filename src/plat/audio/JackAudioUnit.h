#pragma once
// JackAudioUnit: the JACK server as the engine's audio device. The cycle is the process
// callback of the process-wide JackClient (the one MIDI rides on), so audio and MIDI of one
// cycle share a time base: the unit installs the client's render hook while it runs.
//
// At open the unit registers one audio input port per physical capture port ("audio_in_<n>")
// and one output port per physical playback port ("audio_out_<n>") and connects them one to
// one: capture_n to audio_in_n, audio_out_n to playback_n. Size and rate are JACK's and never
// set. A new buffer size announced by the server is recorded on JACK's notification thread
// (kSizeChanged: a change is pending) and taken over at the start of the first cycle that runs
// at it: from that cycle on bufferFrames() answers the new size and kSizeChanged is set again,
// so the render callback sees the flag, the new size and buffers of that size together. A new
// rate sets kRateChanged. A server that goes away calls no cycle again; a watcher thread of
// the unit notices (JackClient tells its participants nothing of a shut-down), sets
// kDeviceGone and calls the device-gone handler.
//
// Only one unit may run at a time: the render hook is the client's one. Output ports are
// zero-filled in every cycle the hook does not run (before start, after stop), so a stopped
// unit plays silence rather than its last buffer.
//
// Threads: set-up as AudioIOUnit; the cycle runs on JACK's process thread, the size and rate
// announcements on JACK's notification thread, the watcher on its own thread.

#include "plat/audio/AudioIOUnit.h"
#include "plat/midi/JackClient.h"

#include <jack/jack.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ostrel_plat {

class JackAudioUnit : public AudioIOUnit, private JackClient::Participant {
public:
    static constexpr uint32_t kWatchIntervalMs = 20;

    // Opens the process-wide client (never starts a server), registers and connects the ports.
    static std::unique_ptr<JackAudioUnit> open(const Request& request, std::string* why);
    ~JackAudioUnit() override;

    // The full names of our ports ("ostrel:audio_out_1").
    std::string inputPortName(uint32_t channel) const;
    std::string outputPortName(uint32_t channel) const;
    // The size the server announced last; cycles run at it from the next one on.
    uint32_t announcedBufferFrames() const { return pendingFrames.load(); }
    // JACK's own frame clock: the first frame of the running cycle on the process thread, an
    // estimate of the current frame elsewhere.
    uint64_t syncTimeNow() const override;
    // Connections to physical ports that the server refused at open.
    uint32_t failedConnections() const { return refusedConnections; }

private:
    JackAudioUnit(std::shared_ptr<JackClient> client, uint32_t numInputs, uint32_t numOutputs);

    bool registerPorts(std::string* why);
    void connectPorts(const std::vector<std::string>& capture, const std::vector<std::string>& playback);
    void unregisterPorts();

    bool startDevice() override;
    void stopDevice() override;

    static void processHook(void* context, uint32_t nframes, uint64_t cycleStartNs);
    // JackClient::Participant, on JACK's threads.
    void prepareOutputs(uint32_t nframes) override;
    void bufferSizeChanged(uint32_t nframes) override;
    void sampleRateChanged(uint32_t rate) override;

    void watch();

    std::shared_ptr<JackClient> jack;
    std::vector<jack_port_t*> inputPorts;
    std::vector<jack_port_t*> outputPorts;
    // This cycle's port buffers, fetched by prepareOutputs for the hook (process thread only).
    std::vector<float*> inputBuffers;
    std::vector<float*> outputBuffers;
    std::atomic<uint32_t> pendingFrames{0};
    std::atomic<bool> hookInstalled{false};
    // The server frame time our next cycle should start at (process thread only).
    uint64_t nextFrameTime = 0;
    bool frameTimeKnown = false;
    uint32_t refusedConnections = 0;

    std::mutex watchMutex;
    std::condition_variable watchWake;
    bool closing = false; // guarded by watchMutex
    std::thread watcher;
};

} // namespace ostrel_plat
