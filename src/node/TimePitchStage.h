#pragma once
// A time-stretching and pitch-shifting stage that pulls its input from a source in blocks:
// the variable-speed tap runs its reading head through one of these so that speed and
// transposition can be set apart. Speed is a factor (2 plays twice as fast), transposition
// is in cents. The stage resamples the source itself, by linear interpolation as the
// resampling tap reads (a transposition p reads p source frames per frame, raising pitch and
// pace together), and has the Rubber Band library (real-time mode, two channels, no worker
// threads) stretch the result back to the speed at a pitch scale of 1: the library's own
// resampler, which it would otherwise run on every frame, is never used, and that resampler
// was over two fifths of what a stage cost.
//
// Everything the render path touches is made at set-up (create): the stretcher, sized for
// the largest block the engine renders, and the stage's input and output blocks; the
// stretcher is then run once through the extreme ratios so that its resampler has grown
// every buffer a later ratio change needs. render then only moves samples; it never
// allocates, locks or logs (with the finer engine, also across pitch and speed changes). The stretcher's start
// delay is dropped after every reset, so what is heard lines up with what is pulled; the
// stage still pulls ahead of what it plays (getInputLead).
//
// Threads: engine domain. create and the destructor run between render calls (set-up, or
// under the engine's model lock); render, setSpeed, setPitchCents and reset run on the
// render thread.

#include <cstdint>
#include <memory>

namespace RubberBand {
class RubberBandStretcher;
}

namespace ostrel_model {
struct AudioBufferList;
}

namespace ostrel_node {

class TimePitchStage {
public:
    // The library's two engines: the faster one (R2) and the finer one (R3), the latter also
    // with its short analysis window (well under half the cost and about two thirds of the
    // delay of its standard one). Only the finer engine keeps pitch and speed changes free of
    // heap calls: the faster one reallocates its analysis buffers in its setters whenever a
    // new ratio changes its window size.
    enum class Engine { kFaster, kFiner, kFinerShort };
    // The source fills `frames` frames (from frame 0) of every channel of `list`.
    using PullFunction = void (*)(void* refCon, uint32_t frames, ostrel_model::AudioBufferList* list);

    static constexpr uint32_t kChannels = 2;
    // The library works from 8 kHz to 192 kHz.
    static constexpr double kMinSampleRate = 8000.0;
    static constexpr double kMaxSampleRate = 192000.0;
    // Speeds are kept within this range; the stretcher is sized for it.
    static constexpr double kMinSpeed = 1.0 / 8.0;
    static constexpr double kMaxSpeed = 8.0;
    // Transpositions are kept within four octaves either way.
    static constexpr double kMaxCents = 4800.0;
    // The library's time ratio (transposition over speed) is kept within this, either way.
    static constexpr double kMaxTimeRatio = 32.0;

    // A stage for `maxFrames` frames per render call at most, pulling through `pull`; null
    // (nothing made) for a rate outside the library's range, no frames, no pull function, or
    // when the library cannot be set up.
    static std::unique_ptr<TimePitchStage> create(double sampleRate, uint32_t maxFrames, Engine engine,
                                                  PullFunction pull, void* refCon);
    ~TimePitchStage();
    TimePitchStage(const TimePitchStage&) = delete;
    TimePitchStage& operator=(const TimePitchStage&) = delete;

    // Writes frames offset .. frames - 1 of the first two channels of `out` (as many frames as
    // each channel holds), pulling the source as often as the stretcher needs input.
    void render(uint32_t frames, uint32_t offset, ostrel_model::AudioBufferList* out);

    // Clamped to kMinSpeed .. kMaxSpeed; a value that is not a number leaves the speed alone.
    void setSpeed(double speed);
    // Clamped to +-kMaxCents; a value that is not a number leaves the transposition alone.
    void setPitchCents(double cents);
    double getSpeed() const { return speed; }
    double getPitchCents() const { return cents; }

    // Drops what the stretcher holds and primes it with silence again; the stretcher's start
    // delay is then pulled through and dropped at the next render, so the first frame heard is
    // the first frame pulled after the reset (a stage reset together with its source plays
    // nothing of what it held before).
    void reset();
    // The stretcher's start delay: frames of output dropped after each reset, for which the
    // first render after it pulls that much more input.
    uint32_t getLatency() const;
    // How many source frames the stage has pulled beyond what its output so far has played:
    // the source's position less this is the source frame being heard.
    double getInputLead() const { return pulledSinceReset > heardSinceReset ? pulledSinceReset - heardSinceReset : 0.0; }
    // 2 for the faster engine, 3 for the finer one (either window).
    int getEngineVersion() const;
    uint32_t getMaxFrames() const { return maxFrames; }

private:
    TimePitchStage(uint32_t maxFrames, PullFunction pull, void* refCon);
    // Takes the stretcher once through the settings that make it grow its buffers, so that
    // later changes on the render thread find them large enough.
    void warmUp();
    // Processes silence until some output comes, and throws that output away.
    void runOneChunk();
    // Feeds the stretcher `frames` frames of silence.
    void primeWithSilence(uint32_t frames);
    // The library's time ratio for the current speed and transposition.
    void applyRatio();
    // Fills `frames` frames of the stretcher's input block, resampled from the source at the
    // transposition's step, pulling the source frames that takes.
    void resampleInto(uint32_t frames);
    // Frames the resampler can make in one block without overrunning its source block.
    uint32_t resampleRoom() const;
    // Pulls and processes one block of input.
    void feedOneBlock();
    // The channel pointers into `out` for a write of `count` frames at `at`; channels `out`
    // lacks (or that are too short) go to the discard block.
    void pointOutput(ostrel_model::AudioBufferList* out, uint32_t at, uint32_t count, float** to) const;

    std::unique_ptr<RubberBand::RubberBandStretcher> stretcher;
    PullFunction pull = nullptr;
    void* refCon = nullptr;
    uint32_t maxFrames = 0;
    // The largest input block handed to the stretcher at once.
    uint32_t maxInput = 0;
    double speed = 1.0;
    double cents = 0.0;
    double pitchRatio = 1.0; // source frames per resampled frame
    // The stretcher's input block, resampled from the source.
    std::unique_ptr<float[]> inputSamples;
    // Where output meant for a channel the caller's list lacks goes.
    std::unique_ptr<float[]> discard;
    // The resampler's source block: `sourceHeld` frames per channel from the front of each
    // channel (`sourceCapacity` frames), the read position `sourcePhase` frames into it.
    std::unique_ptr<float[]> sourceSamples;
    std::unique_ptr<unsigned char[]> sourceListBlock;
    ostrel_model::AudioBufferList* sourceList = nullptr;
    uint32_t sourceCapacity = 0;
    uint32_t sourceHeld = 0;
    double sourcePhase = 0.0;
    // Output frames still to drop after a reset (the start delay).
    uint32_t toDrop = 0;
    // Source frames pulled since the reset, and those the output delivered since stands for.
    double pulledSinceReset = 0.0;
    double heardSinceReset = 0.0;
};

} // namespace ostrel_node
