#pragma once
// AudioIOUnit: one open audio device that runs a render callback once per buffer. The engine
// drives it; three back-ends implement it: the JACK server (the cycle is the process callback
// of the process-wide JackClient), an ALSA PCM (a thread of the unit's own at the period
// size) and the null device (a timer thread, silent input). AudioIOUnit::open picks the
// back-end by the device id of the installed AudioDeviceLister.
//
// Every cycle the callback gets the frame count, one float buffer per input channel
// (non-interleaved), one float buffer per output channel (zero-filled just before the call)
// and the cycle's host time (HostTime ticks). The buffers hold `frames` samples and are only
// valid during the call.
//
// Device changes are never handled behind the engine's back: a new sample rate, a new buffer
// size and a device that went away each set a bit the engine polls between cycles
// (deviceChanges / takeDeviceChanges); a device that went away is also announced once through
// the device-gone handler, because a device that is gone may never run another cycle.
//
// Threads: open, start, stop, setRenderCallback, setDeviceGoneHandler and the destructor
// belong to set-up threads (the application's, the engine's set-up), never the callback; set
// the device-gone handler before start. The callback runs on the unit's I/O thread (JACK's
// process thread, the ALSA or timer thread); it must not block, allocate, do I/O or print,
// and the unit's own work around it allocates and prints nothing either (the ALSA unit's PCM
// transfers are that thread's device I/O): failures there are counted (counters()) for the
// owner to read. The getters and the change bits are atomics, readable from any thread, the
// callback included. One unit per device at a time: close a unit before opening its device
// again.

#include "plat/SyncTimeBase.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace ostrel_plat {

class AudioIOUnit : public SyncTimeBase {
public:
    // What one cycle hands the render callback.
    struct Cycle {
        uint32_t frames = 0;
        uint32_t numInputs = 0;
        uint32_t numOutputs = 0;
        const float* const* inputs = nullptr; // numInputs channels of `frames` samples
        float* const* outputs = nullptr;      // numOutputs channels, zero-filled
        uint64_t hostTime = 0;                // the cycle's host time (ns of CLOCK_MONOTONIC)
        uint32_t missedFrames = 0;            // device frames played with no cycle since the last (an xrun)
    };
    using RenderCallback = void (*)(void* context, const Cycle& cycle);
    // Called once, on a thread of the unit that is not the render path, when the device went
    // away. It must not stop or destroy the unit (hand the news on instead).
    using DeviceGoneHandler = void (*)(void* context, uint32_t deviceId);

    // The device-change bits.
    static constexpr uint32_t kRateChanged = 1u;
    static constexpr uint32_t kSizeChanged = 2u;
    static constexpr uint32_t kDeviceGone = 4u;

    // What the opener asks for. Devices that set their own size and rate (JACK) ignore both;
    // the others take what they can and report what they took.
    struct Request {
        uint32_t bufferFrames = 0; // 0: the device's current size
        double sampleRate = 0.0;   // 0: the device's current rate
        bool input = true;         // false: open no input side
        // false: open no output side, where the device can open its input alone (JACK: a
        // separate input registers capture ports only; no output ports of ours sit on the
        // server, connected to its playback, for a device that plays elsewhere).
        bool output = true;
        // The name of the process-wide JACK client if the unit is the first to open it.
        // AudioIOUnit::open puts the installed lister's name here (the application's, which
        // MIDI uses too); JackAudioUnit::open called directly takes it as given.
        std::string jackClientName = "ostrel";
        // SCHED_FIFO priority for the unit's own I/O thread (ALSA, null); 0 leaves it normal.
        // A refusal (no real-time rights) is survived and shows in isRealtime().
        int realtimePriority = 0;
    };

    // What went wrong on the I/O thread, counted, never printed there.
    struct Counters {
        uint64_t cycles = 0;     // callbacks run
        uint64_t xruns = 0;      // over- and underruns recovered
        uint64_t lateCycles = 0; // timer wake-ups a whole period late (the clock was re-aligned)
        uint64_t ioErrors = 0;   // other failed reads and writes
    };

    // Opens the device `deviceId` of the installed lister: 1 JACK, 2..997 an ALSA PCM, 998 the
    // null device. Null, with the reason in `why`, when no lister is installed, the id names no
    // device now, or the device refuses to open.
    static std::unique_ptr<AudioIOUnit> open(uint32_t deviceId, const Request& request, std::string* why = nullptr);

    virtual ~AudioIOUnit() = default;
    AudioIOUnit(const AudioIOUnit&) = delete;
    AudioIOUnit& operator=(const AudioIOUnit&) = delete;

    uint32_t deviceId() const { return id; }
    uint32_t numInputs() const { return inputs; }
    uint32_t numOutputs() const { return outputs; }
    // The negotiated size and rate; after a kSizeChanged or kRateChanged the new ones.
    uint32_t bufferFrames() const { return frames.load(std::memory_order_acquire); }
    uint32_t sampleRate() const { return rate.load(std::memory_order_acquire); }

    // Installs the callback (null: cycles run with silent output). Once this returns no cycle
    // calls the old pair any more, so its context may go.
    void setRenderCallback(RenderCallback callback, void* context);
    void setDeviceGoneHandler(DeviceGoneHandler handler, void* context);

    // Both idempotent. start answers false when the device does not start (or is gone); once
    // stop returns no cycle runs and the unit's thread, if any, has ended.
    bool start();
    void stop();
    bool isRunning() const { return running.load(std::memory_order_acquire); }

    // The change bits set since they were last taken; takeDeviceChanges clears them.
    uint32_t deviceChanges() const { return changes.load(std::memory_order_acquire); }
    uint32_t takeDeviceChanges() { return changes.exchange(0, std::memory_order_acq_rel); }
    bool isDeviceGone() const { return gone.load(std::memory_order_acquire); }

    Counters counters() const;

    // The unit as a sync clock's time base: the frames the device has played. Here the
    // frames of every cycle rendered before the running one (on the I/O thread: the first
    // frame of that cycle); a back-end with a frame clock of its own (JACK) answers that.
    uint64_t syncTimeNow() const override { return renderedFrames.load(std::memory_order_acquire); }
    double syncTicksPerSecond() const override { return double(sampleRate()); }
    uint64_t framesRendered() const { return renderedFrames.load(std::memory_order_acquire); }
    // Whether the I/O thread got the real-time priority asked for (always true for JACK, whose
    // thread is the server's business; false when none was asked for).
    bool isRealtime() const { return realtime.load(std::memory_order_relaxed); }

protected:
    AudioIOUnit(uint32_t deviceId, uint32_t numInputs, uint32_t numOutputs, uint32_t bufferFrames, uint32_t sampleRate);

    virtual bool startDevice() = 0;
    virtual void stopDevice() = 0;

    // One cycle, on the I/O thread: zero-fills the outputs and runs the callback.
    // `missedFrames`: what the device played past without a cycle since the last one, where it
    // can tell.
    void render(uint32_t cycleFrames, const float* const* in, float* const* out, uint64_t hostTime,
                uint32_t missedFrames = 0);
    // From the I/O or a notification thread.
    void markChanged(uint32_t bits) { changes.fetch_or(bits, std::memory_order_acq_rel); }
    void setBufferFrames(uint32_t n) { frames.store(n, std::memory_order_release); }
    void setSampleRate(uint32_t r) { rate.store(r, std::memory_order_release); }
    // The device went away: sets kDeviceGone and calls the handler, once. Not from the render
    // path (the handler may do anything but stop the unit).
    void markDeviceGone();
    void countXrun() { xruns.fetch_add(1, std::memory_order_relaxed); }
    void countLateCycle() { lateCycles.fetch_add(1, std::memory_order_relaxed); }
    void countIoError() { ioErrors.fetch_add(1, std::memory_order_relaxed); }
    void setRealtime(bool on) { realtime.store(on, std::memory_order_relaxed); }
    // Best effort: SCHED_FIFO at `priority` for the calling thread; false when refused.
    static bool promoteCallingThread(int priority);

private:
    struct Binding {
        std::atomic<RenderCallback> callback{nullptr};
        std::atomic<void*> context{nullptr};
    };
    // Waits (set-up threads only, at most `timeoutMs`) until no cycle that began before the
    // call still runs.
    void waitForCycle(uint32_t timeoutMs = 2000) const;

    const uint32_t id;
    const uint32_t inputs;
    const uint32_t outputs;
    std::atomic<uint32_t> frames;
    std::atomic<uint32_t> rate;
    std::atomic<uint32_t> changes{0};
    std::atomic<bool> gone{false};
    std::atomic<bool> running{false};
    std::atomic<bool> realtime{false};
    // Two bindings, the cycle reads the active one: the set-up side writes the other, flips,
    // and waits out the cycle that may still read the old one before writing it again.
    Binding bindings[2];
    std::atomic<uint32_t> activeBinding{0};
    std::atomic<uint64_t> cycleBracket{0}; // odd while a cycle runs
    std::atomic<DeviceGoneHandler> goneHandler{nullptr};
    std::atomic<void*> goneContext{nullptr};
    std::atomic<uint64_t> cycles{0};
    std::atomic<uint64_t> renderedFrames{0};
    std::atomic<uint64_t> xruns{0};
    std::atomic<uint64_t> lateCycles{0};
    std::atomic<uint64_t> ioErrors{0};
    std::mutex setupMutex; // set-up threads only: start, stop, callback swaps
};

} // namespace ostrel_plat
