#pragma once
// A JACK client of the test's own that plays a sine on one audio output ("<name>:out") and
// listens on two audio inputs ("<name>:in_1", "<name>:in_2"), for tests that feed an
// application's capture ports and hear its playback ports through the server, as another
// program on the user's JACK graph would.
//
// The process callback only computes the sine and keeps, per input, the loudest sample and the
// sum of squares since the last reset (atomics the test reads while the server runs).

#include <jack/jack.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

namespace ostrel_test {

class JackAudioPeer {
public:
    static constexpr uint32_t kInputs = 2;

    JackAudioPeer(double frequency, float amplitude) : frequency(frequency), amplitude(amplitude) {}
    ~JackAudioPeer() { close(); }
    JackAudioPeer(const JackAudioPeer&) = delete;
    JackAudioPeer& operator=(const JackAudioPeer&) = delete;

    // Opens the client `name` on the default server and activates it; false with `why`.
    bool open(const std::string& name, std::string* why);
    void close();
    // Connects `from` to `to` (full port names); false with `why`.
    bool connect(const std::string& from, const std::string& to, std::string* why);
    // Whether the server has a port of that full name.
    bool hasPort(const std::string& name) const;

    std::string outputPort() const { return clientName + ":out"; }
    std::string inputPort(uint32_t index) const { return clientName + ":in_" + std::to_string(index + 1); }

    // Starts a fresh measurement: the cycles, peaks and sums count from the next cycle.
    void reset() { resetsAsked.fetch_add(1, std::memory_order_acq_rel); }
    // Cycles measured since the last reset took effect; 0 until the process callback took it
    // over (before that the counts are still those of the measurement before, which on a
    // loaded machine, where setting up takes long, may already be past what a test waits for).
    uint64_t cycles() const
    {
        if (resetsDone.load(std::memory_order_acquire) != resetsAsked.load(std::memory_order_acquire))
            return 0;
        return measuredCycles.load(std::memory_order_acquire);
    }
    float peak(uint32_t input) const { return peaks[input].load(std::memory_order_acquire); }
    // The root mean square of the input since the reset (0 before any frame).
    double rms(uint32_t input) const;
    // The median of the input's cycle-by-cycle root mean squares since the reset (the first
    // kKeptCycles): the level the input holds, whatever a few cycles the server skipped for a
    // client that ran late on a loaded machine (they read as silence) did to the whole.
    double medianCycleRms(uint32_t input) const;
    static constexpr uint32_t kKeptCycles = 1024;

private:
    static int process(jack_nframes_t nframes, void* arg);

    const double frequency;
    const float amplitude;
    std::string clientName;
    jack_client_t* client = nullptr;
    jack_port_t* out = nullptr;
    std::array<jack_port_t*, kInputs> in{};
    double phase = 0.0;
    double sampleRate = 48000.0;
    // Resets asked for by the test and taken over by the process callback, which zeroes the
    // counts before it publishes the number it took over.
    std::atomic<uint64_t> resetsAsked{0};
    std::atomic<uint64_t> resetsDone{0};
    std::atomic<uint64_t> measuredCycles{0};
    std::atomic<uint64_t> measuredFrames{0};
    std::array<std::atomic<float>, kInputs> peaks{};
    std::array<std::atomic<double>, kInputs> squares{};
    std::array<std::array<std::atomic<float>, kKeptCycles>, kInputs> cycleRms{};
};

} // namespace ostrel_test
