#include "node/TimePitchStage.h"

#include "model/device/AudioBufferList.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace ostrel_node {

using ostrel_model::AudioBufferList;
using RubberBand::RubberBandStretcher;

namespace {

// Input blocks of up to this many frames per channel: enough for the fastest speed over the
// largest engine buffer, and what the stretcher is told to expect at most.
constexpr uint32_t kMaxInputFrames = 8192;
// A render that gets no output after this many input blocks gives up and writes silence
// (only a broken stretcher would get here; it keeps the render thread from spinning).
constexpr uint32_t kMaxIdleFeeds = 64;

RubberBandStretcher::Options optionsFor(TimePitchStage::Engine engine)
{
    // At a pitch scale of 1 the library resamples only when asked for consistency across
    // pitch changes; the pitch is never its to change here.
    RubberBandStretcher::Options options =
        RubberBandStretcher::OptionProcessRealTime | RubberBandStretcher::OptionThreadingNever;
    switch (engine) {
    case TimePitchStage::Engine::kFaster: return options | RubberBandStretcher::OptionEngineFaster;
    case TimePitchStage::Engine::kFiner: return options | RubberBandStretcher::OptionEngineFiner;
    case TimePitchStage::Engine::kFinerShort:
        return options | RubberBandStretcher::OptionEngineFiner | RubberBandStretcher::OptionWindowShort;
    }
    return options;
}

// The library writes its notes to standard error by default, some of them from inside
// process; nothing may print on the render thread, and what it reports (buffers it grows at
// set-up) is expected.
struct QuietLogger : RubberBandStretcher::Logger {
    void log(const char*) override {}
    void log(const char*, double) override {}
    void log(const char*, double, double) override {}
};

} // namespace

TimePitchStage::TimePitchStage(uint32_t frames, PullFunction function, void* ref)
    : pull(function), refCon(ref), maxFrames(frames), maxInput(std::max(frames, kMaxInputFrames))
{
}

TimePitchStage::~TimePitchStage() = default;

std::unique_ptr<TimePitchStage> TimePitchStage::create(double sampleRate, uint32_t maxFrames, Engine engine,
                                                       PullFunction pull, void* refCon)
{
    if (!(sampleRate >= kMinSampleRate && sampleRate <= kMaxSampleRate) || maxFrames == 0 || !pull)
        return nullptr;
    std::unique_ptr<TimePitchStage> stage(new (std::nothrow) TimePitchStage(maxFrames, pull, refCon));
    if (!stage)
        return nullptr;
    // The library reports its own failures (out of memory) by exceptions; none may leave here.
    try {
        stage->stretcher = std::make_unique<RubberBandStretcher>(
            size_t(sampleRate), size_t(kChannels), std::make_shared<QuietLogger>(), optionsFor(engine));
        stage->stretcher->setMaxProcessSize(stage->maxInput);
        stage->inputSamples = std::make_unique<float[]>(size_t(stage->maxInput) * kChannels);
        stage->discard = std::make_unique<float[]>(stage->maxFrames);
        stage->sourceCapacity = stage->maxInput + 4;
        stage->sourceSamples = std::make_unique<float[]>(size_t(stage->sourceCapacity) * kChannels);
        stage->sourceListBlock = std::make_unique<unsigned char[]>(AudioBufferList::byteSizeFor(kChannels));
    } catch (...) {
        return nullptr;
    }
    stage->sourceList = reinterpret_cast<AudioBufferList*>(stage->sourceListBlock.get());
    stage->sourceList->mNumberBuffers = kChannels;
    for (uint32_t c = 0; c < kChannels; ++c) {
        stage->sourceList->mBuffers[c].mNumberChannels = 1;
        stage->sourceList->mBuffers[c].mData = nullptr;
        stage->sourceList->mBuffers[c].mDataByteSize = 0;
    }
    stage->warmUp();
    stage->reset();
    return stage;
}

void TimePitchStage::warmUp()
{
    // Whatever the library sizes by the time ratio is grown here, at the extreme ratios and
    // one just off 1, twice each, rather than on the render thread at the first such change.
    const double nearOne = 96000.0 / 95999.0;
    const double ratios[] = {kMaxTimeRatio, 1.0 / kMaxTimeRatio, nearOne, 1.0 / nearOne};
    for (int pass = 0; pass < 2; ++pass) {
        for (double ratio : ratios) {
            stretcher->setTimeRatio(ratio);
            runOneChunk();
        }
    }
    stretcher->setTimeRatio(1.0);
    runOneChunk();
}

void TimePitchStage::runOneChunk()
{
    std::fill(inputSamples.get(), inputSamples.get() + size_t(maxInput) * kChannels, 0.0f);
    const float* channels[kChannels];
    for (uint32_t c = 0; c < kChannels; ++c)
        channels[c] = inputSamples.get() + size_t(c) * maxInput;
    for (uint32_t feeds = 0; feeds < kMaxIdleFeeds && stretcher->available() <= 0; ++feeds) {
        const size_t n = std::clamp<size_t>(stretcher->getSamplesRequired(), 1, maxInput);
        stretcher->process(channels, n, false);
    }
    float* to[kChannels] = {discard.get(), discard.get()};
    for (int ready = stretcher->available(); ready > 0; ready = stretcher->available())
        stretcher->retrieve(to, std::min<size_t>(size_t(ready), maxFrames));
}

int TimePitchStage::getEngineVersion() const { return stretcher->getEngineVersion(); }

uint32_t TimePitchStage::getLatency() const { return uint32_t(stretcher->getStartDelay()); }

void TimePitchStage::setSpeed(double value)
{
    if (std::isnan(value))
        return;
    speed = std::clamp(value, kMinSpeed, kMaxSpeed);
    applyRatio();
}

void TimePitchStage::applyRatio()
{
    // The stretcher takes the ratio of output to input duration: its input already runs
    // pitchRatio times faster than the source.
    stretcher->setTimeRatio(std::clamp(pitchRatio / speed, 1.0 / kMaxTimeRatio, kMaxTimeRatio));
}

void TimePitchStage::setPitchCents(double value)
{
    if (std::isnan(value))
        return;
    cents = std::clamp(value, -kMaxCents, kMaxCents);
    pitchRatio = std::exp2(cents / 1200.0);
    applyRatio();
}

void TimePitchStage::reset()
{
    stretcher->reset();
    primeWithSilence(uint32_t(stretcher->getPreferredStartPad()));
    toDrop = uint32_t(stretcher->getStartDelay());
    pulledSinceReset = heardSinceReset = 0.0;
    sourceHeld = 0;
    sourcePhase = 0.0;
}

void TimePitchStage::primeWithSilence(uint32_t frames)
{
    std::fill(inputSamples.get(), inputSamples.get() + size_t(maxInput) * kChannels, 0.0f);
    const float* channels[kChannels];
    for (uint32_t c = 0; c < kChannels; ++c)
        channels[c] = inputSamples.get() + size_t(c) * maxInput;
    while (frames > 0) {
        const uint32_t n = std::min(frames, maxInput);
        stretcher->process(channels, n, false);
        frames -= n;
    }
}

uint32_t TimePitchStage::resampleRoom() const
{
    // Frame k reads source frames trunc(phase + k x step) and the one after.
    const double room = (double(sourceCapacity) - 2.0 - sourcePhase) / pitchRatio + 1.0;
    return room < 1.0 ? 1u : room > double(maxInput) ? maxInput : uint32_t(room);
}

void TimePitchStage::resampleInto(uint32_t frames)
{
    const double step = pitchRatio;
    const double lastAt = sourcePhase + double(frames - 1) * step;
    const double endAt = sourcePhase + double(frames) * step;
    // Enough source frames for the last frame's pair, and for where the next block starts.
    const uint32_t needed = std::min(sourceCapacity, std::max(uint32_t(lastAt) + 2, uint32_t(endAt) + 1));
    if (needed > sourceHeld) {
        const uint32_t count = needed - sourceHeld;
        for (uint32_t c = 0; c < kChannels; ++c) {
            float* at = sourceSamples.get() + size_t(c) * sourceCapacity + sourceHeld;
            // A mono source writes one channel: the other must not carry an older block.
            std::fill(at, at + count, 0.0f);
            sourceList->mBuffers[c].mData = at;
            sourceList->mBuffers[c].mDataByteSize = count * uint32_t(sizeof(float));
        }
        pull(refCon, count, sourceList);
        sourceHeld = needed;
        pulledSinceReset += double(count);
    }
    for (uint32_t c = 0; c < kChannels; ++c) {
        const float* src = sourceSamples.get() + size_t(c) * sourceCapacity;
        float* dst = inputSamples.get() + size_t(c) * maxInput;
        double x = sourcePhase;
        for (uint32_t k = 0; k < frames; ++k, x += step) {
            const uint32_t i = uint32_t(x);
            const float s0 = src[i];
            dst[k] = s0 + (src[i + 1] - s0) * float(x - double(i));
        }
    }
    // The frames before the next block's first pair are done with.
    const uint32_t used = std::min(uint32_t(endAt), sourceHeld);
    sourcePhase = endAt - double(used);
    const uint32_t left = sourceHeld - used;
    for (uint32_t c = 0; c < kChannels && left > 0; ++c) {
        float* src = sourceSamples.get() + size_t(c) * sourceCapacity;
        std::copy(src + used, src + sourceHeld, src);
    }
    sourceHeld = left;
}

void TimePitchStage::feedOneBlock()
{
    size_t wanted = stretcher->getSamplesRequired();
    // Asking for nothing while the output is short only happens between blocks: one frame
    // moves it on.
    const uint32_t n = std::min(uint32_t(std::clamp<size_t>(wanted, 1, maxInput)), resampleRoom());
    resampleInto(n);
    const float* channels[kChannels];
    for (uint32_t c = 0; c < kChannels; ++c)
        channels[c] = inputSamples.get() + size_t(c) * maxInput;
    stretcher->process(channels, n, false);
}

void TimePitchStage::pointOutput(AudioBufferList* out, uint32_t at, uint32_t count, float** to) const
{
    for (uint32_t c = 0; c < kChannels; ++c) {
        float* data = out ? out->channelData(c) : nullptr;
        to[c] = data && out->channelFrames(c) >= at + count ? data + at : discard.get();
    }
}

void TimePitchStage::render(uint32_t frames, uint32_t offset, AudioBufferList* out)
{
    // A channel shorter than the call bounds it: frames it cannot take are not made.
    for (uint32_t c = 0; c < kChannels && out; ++c)
        if (out->channelData(c))
            frames = std::min(frames, out->channelFrames(c));
    if (offset >= frames)
        return;
    uint32_t at = offset;
    uint32_t idleFeeds = 0;
    while (at < frames) {
        const int ready = stretcher->available();
        if (ready <= 0) {
            if (++idleFeeds > kMaxIdleFeeds)
                break;
            feedOneBlock();
            continue;
        }
        idleFeeds = 0;
        if (toDrop > 0) {
            const uint32_t count = std::min({uint32_t(ready), toDrop, maxFrames});
            float* to[kChannels] = {discard.get(), discard.get()};
            stretcher->retrieve(to, count);
            toDrop -= count;
            continue;
        }
        const uint32_t count = std::min({uint32_t(ready), frames - at, maxFrames});
        float* to[kChannels];
        pointOutput(out, at, count, to);
        stretcher->retrieve(to, count);
        at += count;
        heardSinceReset += double(count) * speed;
    }
    if (at >= frames)
        return;
    for (uint32_t c = 0; c < kChannels && out; ++c) {
        float* data = out->channelData(c);
        if (data)
            std::fill(data + at, data + frames, 0.0f);
    }
}

} // namespace ostrel_node
