#pragma once
// The DLS synth's back end of HostedUnit: a 16-part General MIDI player on FluidSynth, playing
// an SF2 bank (and a DLS bank where the library reads one). One stereo output bus, a MIDI
// input, two parameters (0 tuning in cents, every channel's fine tune; 1 level in dB, the
// synth's gain) and two settings (interpolation, polyphony).
//
// FluidSynth takes no sample offsets: a cycle's MIDI waits in a fixed queue and render runs
// the synth in sub-blocks split at the frames that carry events, so each event sounds at its
// frame. The synth is made without its internal lock and is only called on the render thread.
//
// A new bank is loaded into a second synth off the render thread (prepareBank: the file is
// checked first, so a folder, a pipe or a damaged file never reaches the library), given the
// 16 channels' instruments and the settings, and offered (offerBank); the render thread takes
// it between two cycles, and the one it replaced is freed by the next set-up call
// (collectRetired), never on the render thread. A failed load leaves the playing bank alone.
// The notes held at the swap go on in the new synth: the render thread keeps each channel's
// held keys, controllers, pitch bend and pressure as they reach the synth and plays them into
// the new one in the cycle it takes over, so a swap under held notes leaves no gap.
//
// Threads: opened, prepared, collected on set-up threads (main or dispatcher); the cycle and
// parameter stores on the render thread, which never allocates, locks or prints here.

#include "plat/lv2/HostedUnit.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ostrel_plat {

struct FluidInstrument {
    uint32_t id = 0; // bank MSB << 16 | LSB << 8 | program
    std::string name;
};

// One synth with one bank, made off the render thread.
struct FluidCore;

class FluidUnit : public HostedUnit {
public:
    static constexpr uint32_t kParamTuning = 0;
    static constexpr uint32_t kParamLevel = 1;
    static constexpr uint32_t kMaxEvents = 512;
    // The level at which the synth plays at the library's own default gain.
    static constexpr float kReferenceLevelDb = 10.0f;
    static constexpr const char* kDefaultBank = "/usr/share/sounds/sf2/default-GM.sf2";
    static constexpr const char* kIdentifier = "fluidsynth:dls";

    // A synth at `rate` for blocks up to `maxBlock`, playing `bankPath` ("" for the default
    // General MIDI bank, which also plays when `bankPath` cannot be read; none when that is
    // missing too). Null, with the reason, when the library
    // is missing.
    static std::unique_ptr<FluidUnit> open(double rate, uint32_t maxBlock, const std::string& bankPath,
                                           std::string* error);
    ~FluidUnit() override;

    // --- banks (set-up threads) ---
    // Whether `path` names a bank file that may be handed to the library: a regular file, not
    // empty. False with the reason otherwise.
    static bool bankFileUsable(const std::string& path, std::string* error);
    // A new synth with the bank of `path`, the given instruments (per channel) and the unit's
    // current settings; null with the reason when the file is unusable or the library refuses it.
    FluidCore* prepareBank(const std::string& path, const std::array<uint32_t, 16>& instruments, std::string* error);
    // Hands a prepared synth to the render thread (a synth offered earlier and not yet taken is
    // retired). Takes ownership.
    void offerBank(FluidCore* core);
    // Frees the synths the render thread has let go of; true when the offered one was taken.
    bool collectRetired();
    static void freeCore(FluidCore* core);
    // The instruments of the bank playing (or last offered) now, in the bank's order.
    std::vector<FluidInstrument> instruments() const;
    // The same without a copy (the engine's thread reads them once a load was answered).
    uint32_t instrumentCount() const;
    const FluidInstrument& instrumentAt(uint32_t index) const;
    std::string bankPath() const;
    // Interpolation from the unit's quality 0..4 (from the next cycle); polyphony from a CPU
    // share 0..100 (from the next bank prepared: the library resizes its tables for it).
    void setQuality(int32_t quality);
    void setMaxCpu(float percent);
    // Whether the bank has an instrument of that id (a missing one plays the bank's fallback).
    bool hasInstrument(uint32_t id) const;

    // --- HostedUnit ---
    const std::string& identifier() const override { return id; }
    double sampleRate() const override { return rate; }
    uint32_t maxBlockLength() const override { return maxBlock; }
    uint32_t busCount(uint32_t scope) const override { return scope == kScopeOutput ? 1 : 0; }
    uint32_t busChannelCount(uint32_t scope, uint32_t bus) const override;
    std::vector<std::pair<int16_t, int16_t>> supportedChannelCounts() const override { return {{0, 2}}; }
    const std::vector<HostedParamInfo>& parameters() const override { return params; }
    const HostedParamInfo* findParameter(uint32_t paramId) const override;
    const std::vector<std::string>& descriptionRepairs() const override { return repairs; }
    bool acceptsMidi() const override { return true; }
    bool acceptsTimePosition() const override { return false; }
    bool getParameter(uint32_t paramId, float* value) const override;
    bool setParameter(uint32_t paramId, float value, const HostedUnitListener* sender = nullptr) override;
    void setListener(HostedUnitListener* l) override { listener = l; }
    double latencySeconds() const override { return 0.0; }
    bool initialize() override;
    void uninitialize() override { active = false; }
    bool isInitialized() const override { return active; }
    float* inputChannel(uint32_t, uint32_t) override { return nullptr; }
    const float* outputChannel(uint32_t bus, uint32_t channel) const override;
    float* const* inputChannels(uint32_t, uint32_t* channels) override;
    const float* const* outputChannels(uint32_t bus, uint32_t* channels) const override;
    void beginCycle(uint32_t frames) override;
    bool sendMidi(const uint8_t* bytes, uint32_t length, uint32_t offset) override;
    bool sendTimePosition(const HostedTimePosition&, uint32_t) override { return false; }
    int32_t render(uint32_t frames) override;
    bool postEvent(const void*, uint32_t) override { return false; }
    void runPluginOnly(uint32_t frames) override;
    uint32_t eventOutputCount() const override { return 0; }
    const void* eventOutput(uint32_t) const override { return nullptr; }
    std::string captureState(const std::string&) override { return std::string(); }
    bool restoreState(const std::string&, const std::string&, std::string* error) override;
    bool stateMatches(const std::string&) const override { return false; }
    std::vector<HostedPreset> factoryPresets() override { return {}; }
    uint32_t factoryPresetCount() const override { return 0; }
    const char* factoryPresetName(uint32_t) const override { return nullptr; }
    bool applyFactoryPreset(uint32_t, std::string* error) override;
    uint32_t drainLog(LogSink, void*) override { return 0; }
    uint64_t droppedLogLines() const override { return 0; }

    // The events the last cycles could not queue (the queue was full).
    uint64_t droppedEvents() const { return dropped; }
    // Sub-blocks the last render ran the synth in (tests and benchmarks read it).
    uint32_t lastRunCount() const { return runs; }

private:
    struct Event {
        uint32_t offset;
        uint8_t bytes[3];
        uint8_t length;
    };
    FluidUnit() = default;
    void takeOfferedBank();
    // Every setting into `core` (set-up threads: a new synth).
    void applySettings(FluidCore* core);
    // Only the settings changed since the last cycle (render thread).
    void applyChangedSettings();
    void play(const Event& e);
    // What `e` changes in the channel state a new synth is given at a swap.
    void track(const Event& e);
    // The tracked channel state into `s` (the synth just swapped in).
    void replayChannels(FluidCore* fresh);
    void runSynth(uint32_t from, uint32_t frames);

    std::string id = kIdentifier;
    double rate = 48000.0;
    uint32_t maxBlock = 4096;
    bool active = false;
    std::vector<HostedParamInfo> params;
    std::vector<std::string> repairs;
    HostedUnitListener* listener = nullptr;
    FluidCore* core = nullptr;                     // render thread's
    std::atomic<FluidCore*> offered{nullptr};      // set-up -> render
    std::atomic<FluidCore*> retired{nullptr};      // render -> set-up
    FluidCore* lastOffered = nullptr;              // set-up thread's view of the newest bank
    std::vector<float> left, right;
    float* outs[2] = {nullptr, nullptr};
    std::array<Event, kMaxEvents> events{};
    uint32_t eventCount = 0;
    uint32_t cycleFrames = 0;
    uint32_t runs = 0;
    uint64_t dropped = 0;
    std::atomic<float> tuning{0.0f};
    std::atomic<float> level{kReferenceLevelDb};
    std::atomic<int32_t> interp{7};
    std::atomic<int32_t> polyphony{256};
    // Bits of the settings changed since the render thread last applied them.
    static constexpr uint32_t kChangedGain = 1, kChangedTuning = 2, kChangedInterp = 4;
    std::atomic<uint32_t> changed{0};
    // Channel state the render thread tracks (see track): a held key's velocity (0: none), the
    // keys let go while the sustain pedal held them, controller values (kUnset: never sent),
    // pitch bend and channel pressure.
    static constexpr uint8_t kUnset = 0xFF;
    struct ChannelState {
        uint8_t velocity[128];
        uint8_t releasedUnderPedal[128];
        uint8_t controller[128];
        uint16_t bend;
        uint8_t pressure;
    };
    std::array<ChannelState, 16> channels{};
};

} // namespace ostrel_plat
