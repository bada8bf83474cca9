// The variable-speed tap at 48 kHz, one stereo tap over a looped tone, 64 and 512 frames per
// cycle:
//
// - BM_VarTapTimePitch_<engine>/<frames>: time-pitch mode at +7 semitones, speed 1, through
//   the stage made with the faster engine (R2), the finer one (R3), or the finer one with its
//   short window (R3 short, the node's default).
// - BM_VarTapResample/<frames>: resampling mode at the same transposition (rate 2^(7/12)):
//   the tap on its own, the cost the stage adds to.
// - BM_LerpLoop/<frames>: the reference, a plain loop doing the tap's arithmetic (a linear
//   interpolation per sample and channel at a fractional step, wrapped over the loop).
// - BM_StretcherAlone/<frames>: the floor under the time-pitch tap, Rubber Band on its own
//   with the stage's options (finer engine, short window, real time, no threads) and time
//   ratio, fed straight from the tap's tone already resampled as the stage resamples it
//   (computed before timing), output taken in blocks of <frames>. What the tap costs beyond
//   this is the stage's own share: the tap, the resampling and the hand-over to and from
//   the library.
//
// Counters: ns_per_sample (time per output frame, both channels), core_pct_48k (the share
// of one core a tap takes at 48 kHz, in percent) and latency_frames (the stage's delay). Output comes in bursts: the stage
// processes one analysis hop every few 64-frame cycles, so these are averages over many
// cycles; the stage is warmed up (its start pad and first hops) before timing.
//
// Run pinned to one core:
//   taskset -c 2 ./bench_VarTapBench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
//
// On a loaded machine count instructions instead; every render goes through renderCycle:
//   VARTAPBENCH_ITERATIONS=500 valgrind --tool=callgrind --toggle-collect='*renderCycle*'
//       ./bench_VarTapBench --benchmark_filter='BM_VarTapTimePitch_FinerShort/512/'
// and divide the collected instructions by 500 x 512 (frames). (A fixed iteration count
// adds "/iterations:N" to the names, hence the filter's trailing slash.) The same toggle with
// the filter 'BM_StretcherAlone/512/' gives the library's own count for the same cycles.

#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "node/TapNode.h"
#include "node/TimePitchStage.h"
#include "node/VarTapNode.h"

#include "BenchEngine.h"

#include <benchmark/benchmark.h>
#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using namespace ostrel_node;
using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;

namespace {

constexpr double kSampleRate = 48000.0;
constexpr uint32_t kControlRate = 8;
constexpr uint32_t kLoopFrames = 48000;
constexpr float kSemitones = 7.0f;
constexpr uint32_t kWarmCycles = 64;

ostrel_bench::BenchEngine& engine()
{
    static ostrel_bench::BenchEngine e;
    return e;
}

std::vector<float> tone(uint32_t n)
{
    std::vector<float> s(n);
    for (uint32_t i = 0; i < n; ++i)
        s[i] = float(0.5 * std::sin(2.0 * M_PI * 480.0 * double(i) / kSampleRate));
    return s;
}

MediaBufferAudio* stereoLoop()
{
    ostrel_bench::BenchEngine& e = engine();
    MediaBufferAudio* b = MediaBufferAudio::create(e.mm, MediaBuffer::kMediaAudio, 4, kLoopFrames, 2);
    b->retain();
    const std::vector<float> s = tone(kLoopFrames);
    for (uint32_t c = 0; c < 2; ++c)
        std::copy(s.begin(), s.end(), b->getChannelBase(c));
    return b;
}

void setCounters(benchmark::State& state, uint32_t frames)
{
    const double samples = double(state.iterations()) * double(frames);
    state.counters["ns_per_sample"] =
        benchmark::Counter(samples * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // seconds per frame x 48000 frames per second x 100 %
    state.counters["core_pct_48k"] = benchmark::Counter(
        samples / (kSampleRate * 100.0), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One tap node of `mode` over the loop, set for `frames` per cycle, warmed up.
struct TapSetup {
    TapSetup(uint32_t mode, uint32_t frames, TimePitchStage::Engine stageEngine)
    {
        ostrel_bench::BenchEngine& e = engine();
        e.setFrames(kSampleRate, frames, kControlRate);
        node = VarTapNode::create(e.mm, nullptr, mode);
        node->retain();
        node->setStageEngine(stageEngine);
        loop = stereoLoop();
        node->setBuffer(loop);
        node->setEngineContext(e.ctx);
        node->setAuPitch(float(std::exp2(kSemitones / 12.0)), kSemitones);
        out = MediaBufferAudio::create(e.mm, MediaBuffer::kMediaAudio, 4, frames, 2);
        out->retain();
        for (uint32_t i = 0; i < kWarmCycles; ++i)
            node->render(e.ctx, out);
    }
    ~TapSetup()
    {
        node->release();
        out->release();
        loop->release();
    }
    VarTapNode* node = nullptr;
    MediaBufferAudio* loop = nullptr;
    MediaBufferAudio* out = nullptr;
};

__attribute__((noinline)) void renderCycle(VarTapNode* node, MediaBufferAudio* out)
{
    node->render(engine().ctx, out);
}

void fixedIterations(benchmark::internal::Benchmark* b) { ostrel_bench::iterationsFromEnvironment(b, "VARTAPBENCH_ITERATIONS"); }

void runTap(benchmark::State& state, uint32_t mode, TimePitchStage::Engine stageEngine)
{
    const uint32_t frames = uint32_t(state.range(0));
    TapSetup s(mode, frames, stageEngine);
    if (mode == VarTapNode::kModeTimePitch && !s.node->getTimePitchStage()) {
        state.SkipWithError("no time-pitch stage");
        return;
    }
    for (auto _ : state) {
        renderCycle(s.node, s.out);
        benchmark::DoNotOptimize(s.out->getAudioBufferList()->channelData(0)[frames - 1]);
    }
    setCounters(state, frames);
    state.counters["latency_frames"] = double(s.node->getLatency());
}

void BM_VarTapTimePitch_Faster(benchmark::State& state)
{
    runTap(state, VarTapNode::kModeTimePitch, TimePitchStage::Engine::kFaster);
}
void BM_VarTapTimePitch_Finer(benchmark::State& state)
{
    runTap(state, VarTapNode::kModeTimePitch, TimePitchStage::Engine::kFiner);
}
void BM_VarTapTimePitch_FinerShort(benchmark::State& state)
{
    runTap(state, VarTapNode::kModeTimePitch, TimePitchStage::Engine::kFinerShort);
}
void BM_VarTapResample(benchmark::State& state)
{
    runTap(state, VarTapNode::kModeResample, TimePitchStage::Engine::kFaster);
}

// The tap's arithmetic written out: two channels, linear interpolation at a fractional step,
// wrapped at the loop's end.
__attribute__((noinline)) double lerpCycle(const float* const* in, float* const* out, uint32_t frames, double p,
                                          double step)
{
    for (uint32_t c = 0; c < 2; ++c) {
        double q = p;
        for (uint32_t k = 0; k < frames; ++k) {
            const uint32_t i = uint32_t(q);
            const uint32_t j = i + 1 < kLoopFrames ? i + 1 : 0;
            const float x = float(q - double(i));
            out[c][k] = in[c][i] + (in[c][j] - in[c][i]) * x;
            q += step;
            if (q >= double(kLoopFrames))
                q -= double(kLoopFrames);
        }
        if (c == 1)
            p = q;
    }
    return p;
}

void BM_LerpLoop(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    const std::vector<float> s = tone(kLoopFrames);
    const float* in[2] = {s.data(), s.data()};
    std::vector<float> a(frames), b(frames);
    float* out[2] = {a.data(), b.data()};
    const double step = std::exp2(kSemitones / 12.0);
    double p = 0.0;
    for (auto _ : state) {
        p = lerpCycle(in, out, frames, p, step);
        benchmark::DoNotOptimize(a[frames - 1]);
    }
    setCounters(state, frames);
}

// The library with the stage's options and ratio at +7 semitones, speed 1, on what the stage
// hands it: the loop's tone read by linear interpolation at the transposition's step. (The
// library's time depends on its input at equal instruction counts: on a pure tone at the
// same pitch it runs about a tenth faster than on the interpolated one, whose faint images
// make its peak picking and median filters branch less predictably.) The input covers twelve
// passes of the loop, ending within half a step of a whole pass, so that its wrap is seamless.
std::vector<float> resampledLoop()
{
    const std::vector<float> s = tone(kLoopFrames);
    const double step = std::exp2(kSemitones / 12.0);
    std::vector<float> in(size_t(std::lround(12.0 * double(kLoopFrames) / step)));
    double x = 0.0;
    for (float& v : in) {
        const uint32_t i = uint32_t(x);
        const uint32_t j = i + 1 < kLoopFrames ? i + 1 : 0;
        v = s[i] + (s[j] - s[i]) * float(x - double(i));
        x += step;
        if (x >= double(kLoopFrames))
            x -= double(kLoopFrames);
    }
    return in;
}

// One cycle's output, feeding the library what it asks for.
void stretchCycle(RubberBand::RubberBandStretcher& s, const std::vector<float>& in, size_t& at, float* const* out,
                  uint32_t frames)
{
    uint32_t done = 0;
    while (done < frames) {
        const int ready = s.available();
        if (ready > 0) {
            const uint32_t n = std::min(uint32_t(ready), frames - done);
            float* to[2] = {out[0] + done, out[1] + done};
            s.retrieve(to, n);
            done += n;
            continue;
        }
        const size_t n = std::clamp<size_t>(s.getSamplesRequired(), 1, in.size() - at);
        const float* from[2] = {in.data() + at, in.data() + at};
        s.process(from, n, false);
        at = at + n == in.size() ? 0 : at + n;
    }
}

// The timed cycles only (the warm-up calls stretchCycle directly), so that the callgrind
// toggle below counts the same cycles as the tap's.
__attribute__((noinline)) void renderCycleStretcherAlone(RubberBand::RubberBandStretcher& s,
                                                         const std::vector<float>& in, size_t& at, float* const* out,
                                                         uint32_t frames)
{
    stretchCycle(s, in, at, out, frames);
}

void BM_StretcherAlone(benchmark::State& state)
{
    using RubberBand::RubberBandStretcher;
    const uint32_t frames = uint32_t(state.range(0));
    const double step = std::exp2(kSemitones / 12.0);
    const std::vector<float> in = resampledLoop();
    RubberBandStretcher s(size_t(kSampleRate), 2,
                          RubberBandStretcher::OptionProcessRealTime | RubberBandStretcher::OptionThreadingNever |
                              RubberBandStretcher::OptionEngineFiner | RubberBandStretcher::OptionWindowShort);
    s.setMaxProcessSize(8192);
    s.setTimeRatio(step);
    std::vector<float> a(frames), b(frames);
    float* out[2] = {a.data(), b.data()};
    size_t at = 0;
    for (uint32_t i = 0; i < kWarmCycles; ++i)
        stretchCycle(s, in, at, out, frames);
    for (auto _ : state) {
        renderCycleStretcherAlone(s, in, at, out, frames);
        benchmark::DoNotOptimize(a[frames - 1]);
    }
    setCounters(state, frames);
}

} // namespace

BENCHMARK(BM_VarTapTimePitch_Faster)->Arg(64)->Arg(512)->Apply(fixedIterations);
BENCHMARK(BM_VarTapTimePitch_Finer)->Arg(64)->Arg(512)->Apply(fixedIterations);
BENCHMARK(BM_VarTapTimePitch_FinerShort)->Arg(64)->Arg(512)->Apply(fixedIterations);
BENCHMARK(BM_VarTapResample)->Arg(64)->Arg(512)->Apply(fixedIterations);
BENCHMARK(BM_LerpLoop)->Arg(64)->Arg(512)->Apply(fixedIterations);
BENCHMARK(BM_StretcherAlone)->Arg(64)->Arg(512)->Apply(fixedIterations);
