// The mixer and the pan/volume node against hand-written loops of the same arithmetic, in one
// run:
//
// - Mixer: an 8-input stereo MixerNode whose inputs are handed-in buffers (as a module's port
//   buffers reach its graph), each with its own gain; against out = sum of in_i x g_i.
// - PanVol: a stereo PanVolNode over a mono source, kept gliding all the time (the pan flips
//   between hard left and hard right every cycle, so both channels ramp per sample); against
//   the glide g = g x s + t x (1 - s) written out, times the input.
//
// Time per item is ns per channel-sample (Google Benchmark's items_per_second inverted).
// In the timed loops each side renders through one out-of-line function (mixerNodeCycle,
// mixerHandCycle, ...), so callgrind can count exactly their instructions:
//
//   MIXERBENCH_ITERATIONS=2000 valgrind --tool=callgrind --toggle-collect='*mixerNodeCycle*'
//       ./bench_MixerNodeBench --benchmark_filter='BM_MixerNode/64$'
//
// At set-up each pair is rendered side by side from identical state and compared.

#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/device/RenderContext.h"
#include "node/BufferNode.h"
#include "node/MixerNode.h"
#include "node/PanVolNode.h"
#include "node/SignalMath.h"
#include "node/VolumeNode.h"

#include "BenchEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace ostrel_node;
using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;
using ostrel_model::RenderContext;

namespace {

constexpr uint32_t kInputs = 8;
// At this rate a block of 64 frames spans 8 control frames and one of 512 spans 64.
constexpr uint32_t kControlRate = 8;
constexpr double kSampleRate = 44100.0;

struct Engine : ostrel_bench::BenchEngine {
    // Hides the three-argument base call, so the benchmarks here can vary the block length only
    // and share one sample rate and control rate.
    void setFrames(uint32_t frames) { BenchEngine::setFrames(kSampleRate, frames, kControlRate); }
};

// One engine is built on the first call and shared by all benchmarks of the process. It keeps the
// block length of whichever benchmark ran last, so each one calls setFrames before it builds a
// setup or renders.
Engine& engine()
{
    static Engine e;
    return e;
}

void fixedIterations(benchmark::internal::Benchmark* b) { ostrel_bench::iterationsFromEnvironment(b, "MIXERBENCH_ITERATIONS"); }

float* ch(MediaBufferAudio* b, uint32_t c) { return ostrel_bench::channelOf(b, c); }

void check(bool ok, const char* what) { ostrel_bench::checkSame("MixerNodeBench", ok, what); }

// Node and hand loop both take their gains from here, so the two sides cannot drift apart. Input 0
// gets 0.1, input 7 gets 0.45, and the eight add up to 2.2.
float gainOf(uint32_t i) { return 0.1f + 0.05f * float(i); }

// --- mixer ---

struct MixerSetup {
    // The engine must already be set to the same frame count, because the buffers are sized from
    // the argument while the render context comes from the engine.
    explicit MixerSetup(uint32_t frames)
    {
        Engine& e = engine();
        node = e.keep(MixerNode::create(e.mm, nullptr, Node::kAudioRate, 2));
        for (uint32_t k = 0; k < kInputs; ++k) {
            inputs[k] = e.audio(2, frames);
            // Each input's phase advances by k + 3 steps per sample and channel 1 is shifted by 7,
            // so swapped inputs or channels would show up in the comparison. For input 0 the first
            // sample is sin(0.003) on channel 0 and sin(0.010) on channel 1.
            for (uint32_t c = 0; c < 2; ++c)
                for (uint32_t i = 0; i < frames; ++i)
                    ch(inputs[k], c)[i] = std::sin(0.001f * float((i + 1) * (k + 3) + 7 * c));
            AudioInputNode* in = AudioInputNode::create(e.mm, nullptr, 0);
            in->setBuffer(inputs[k]);
            node->addInput(in);
            // The gain is addressed by input index, so it relies on the input just added being
            // number k.
            node->setInputGain(k, gainOf(k));
        }
        node->setEngineContext(e.ctx);
        out = e.audio(2, frames);
    }
    MixerNode* node = nullptr;
    MediaBufferAudio* inputs[kInputs] = {};
    MediaBufferAudio* out = nullptr;
};

__attribute__((noinline)) void mixerNodeCycle(MixerSetup& s, RenderContext* ctx) { s.node->render(ctx, s.out); }

// Indexed as in[input][channel]. The output is cleared first and the inputs are then added in
// ascending order; another order could round differently in float.
__attribute__((noinline)) void mixerHandCycle(const float* const (*in)[2], float* const* out, uint32_t n)
{
    for (uint32_t c = 0; c < 2; ++c) {
        float* o = out[c];
        for (uint32_t i = 0; i < n; ++i)
            o[i] = 0.0f;
        for (uint32_t k = 0; k < kInputs; ++k) {
            const float* x = in[k][c];
            const float g = gainOf(k);
            for (uint32_t i = 0; i < n; ++i)
                o[i] = x[i] * g + o[i];
        }
    }
}

struct MixerHand {
    // The input pointers borrow the setup's buffers, so the setup must outlive this object. The
    // output pointers lead into its own vectors, so a copy would still write to the original's
    // storage.
    MixerHand(MixerSetup& s, uint32_t frames) : data(2, std::vector<float>(frames))
    {
        for (uint32_t k = 0; k < kInputs; ++k)
            for (uint32_t c = 0; c < 2; ++c)
                in[k][c] = ch(s.inputs[k], c);
        for (uint32_t c = 0; c < 2; ++c)
            out[c] = data[c].data();
    }
    const float* in[kInputs][2];
    float* out[2];
    std::vector<std::vector<float>> data;
};

// Works on a setup of its own, leaving the timed one untouched. Rounding differences up to 1e-6
// are accepted here, whereas the pan/volume check demands equal samples.
void checkMixer(uint32_t frames)
{
    MixerSetup s(frames);
    MixerHand h(s, frames);
    mixerNodeCycle(s, engine().ctx);
    mixerHandCycle(h.in, h.out, frames);
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < frames; ++i)
            check(std::fabs(ch(s.out, c)[i] - h.out[c][i]) <= 1e-6f, "mixer");
}

void BM_MixerNode(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    engine().setFrames(frames);
    checkMixer(frames);
    MixerSetup s(frames);
    RenderContext* ctx = engine().ctx;
    for (auto _ : state) {
        mixerNodeCycle(s, ctx);
        // Makes the compiler treat the rendered samples as observed, so it cannot drop the stores.
        benchmark::ClobberMemory();
    }
    // A plain total, not a rate, to divide an instruction count by: 2000 iterations of 64 frames
    // give 256,000 channel-samples.
    state.counters["units"] = double(state.iterations()) * 2 * frames;
    state.SetItemsProcessed(int64_t(state.iterations()) * 2 * frames);
}

void BM_MixerHand(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    engine().setFrames(frames);
    checkMixer(frames);
    // Needed only for its input buffers; the timed loop never renders its node.
    MixerSetup s(frames);
    MixerHand h(s, frames);
    for (auto _ : state) {
        mixerHandCycle(h.in, h.out, frames);
        benchmark::ClobberMemory();
    }
    state.counters["units"] = double(state.iterations()) * 2 * frames;
    state.SetItemsProcessed(int64_t(state.iterations()) * 2 * frames);
}

// --- pan and volume, always gliding ---

struct PanVolSetup {
    explicit PanVolSetup(uint32_t frames)
    {
        Engine& e = engine();
        input = e.audio(1, frames);
        for (uint32_t i = 0; i < frames; ++i)
            ch(input, 0)[i] = std::sin(0.01f * float(i));
        AudioInputNode* in = e.keep(AudioInputNode::create(e.mm, nullptr, 0));
        in->setBuffer(input);
        node = e.keep(PanVolNode::create(e.mm, nullptr, in, e.audio(1, frames)));
        // The output buffer is reused every cycle and the hand loop assigns its samples, so the
        // two can match only if the node overwrites as well.
        node->setReplaceOutput(Node::kOutputReplace);
        out = e.audio(2, frames);
    }
    MediaBufferAudio* input = nullptr;
    PanVolNode* node = nullptr;
    MediaBufferAudio* out = nullptr;
    float pan = 1.0f;
};

__attribute__((noinline)) void panVolNodeCycle(PanVolSetup& s, RenderContext* ctx)
{
    // Flipped before use, so the first cycle runs at -1 although the field starts at 1. The hand
    // version does the same and must be called equally often to stay in step.
    s.pan = -s.pan;
    s.node->setPan(s.pan);
    s.node->render(ctx, s.out);
}

// The hand-written twin: the same two glides, targets recomputed the same way.
struct PanVolHand {
    PanVolHand(PanVolSetup& s, uint32_t frames) : data(2, std::vector<float>(frames)), in(ch(s.input, 0))
    {
        for (uint32_t c = 0; c < 2; ++c)
            out[c] = data[c].data();
        far = dbToGainOf(-20.0f);
    }
    static float dbToGainOf(float position) { return ostrel_model::dbToGain(ostrel_model::faderPosToDb(position)); }
    std::vector<std::vector<float>> data;
    const float* in;
    float* out[2];
    // Both gains start from silence, so the first cycle fades in on both channels.
    float g[2] = {0.0f, 0.0f};
    float far = 0.0f;
    float pan = 1.0f;
};

__attribute__((noinline)) void panVolHandCycle(PanVolHand& h, uint32_t n)
{
    h.pan = -h.pan;
    // Pan -1 gives the targets {1, far} and pan +1 gives {far, 1}.
    const float t[2] = {h.pan > 0.0f ? h.far : 1.0f, h.pan < 0.0f ? h.far : 1.0f};
    const float s = 0.99f;
    for (uint32_t c = 0; c < 2; ++c) {
        // The precision of each step matters for the exact comparison: g * s is rounded to float,
        // the share is added in double, and the sum is rounded back to float.
        const double share = double(t[c]) * (1.0 - double(s));
        float g = h.g[c];
        float* o = h.out[c];
        // Tested once per cycle, before the ramp. A channel this close to its target uses the
        // target for the whole block and leaves the stored gain as it is.
        if (std::fabs(t[c] - g) < 0.0001f) {
            for (uint32_t i = 0; i < n; ++i)
                o[i] = h.in[i] * t[c];
            continue;
        }
        for (uint32_t i = 0; i < n; ++i) {
            // The gain moves before it is applied. From 0 towards 1 the first samples get 0.01 and
            // 0.0199; after 64 samples about 47% of the way is covered.
            g = float(double(g * s) + share);
            o[i] = h.in[i] * g;
        }
        // Carried into the next cycle, so the ramp turns round from where it stopped instead of
        // jumping.
        h.g[c] = g;
    }
}

void checkPanVol(uint32_t frames)
{
    PanVolSetup s(frames);
    PanVolHand h(s, frames);
    // Three cycles run the pan through -1, +1, -1, which covers the start from silence and a
    // reversal in each direction.
    for (int cycle = 0; cycle < 3; ++cycle) {
        panVolNodeCycle(s, engine().ctx);
        panVolHandCycle(h, frames);
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < frames; ++i)
                check(ch(s.out, c)[i] == h.out[c][i], "pan/volume");
    }
}

void BM_PanVolNode(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    engine().setFrames(frames);
    checkPanVol(frames);
    // A fresh setup, so the timed glide does not continue from the gains the check left behind.
    PanVolSetup s(frames);
    RenderContext* ctx = engine().ctx;
    for (auto _ : state) {
        panVolNodeCycle(s, ctx);
        benchmark::ClobberMemory();
    }
    state.counters["units"] = double(state.iterations()) * 2 * frames;
    state.SetItemsProcessed(int64_t(state.iterations()) * 2 * frames);
}

void BM_PanVolHand(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    engine().setFrames(frames);
    checkPanVol(frames);
    PanVolSetup s(frames);
    PanVolHand h(s, frames);
    for (auto _ : state) {
        panVolHandCycle(h, frames);
        benchmark::ClobberMemory();
    }
    state.counters["units"] = double(state.iterations()) * 2 * frames;
    state.SetItemsProcessed(int64_t(state.iterations()) * 2 * frames);
}

} // namespace

// A cycle yields 128 channel-samples at 64 frames and 1024 at 512, so a fixed cost per render call
// weighs eight times as much per item in the short block.
BENCHMARK(BM_MixerNode)->Arg(64)->Arg(512)->Apply(fixedIterations);
BENCHMARK(BM_MixerHand)->Arg(64)->Arg(512)->Apply(fixedIterations);
BENCHMARK(BM_PanVolNode)->Arg(64)->Arg(512)->Apply(fixedIterations);
BENCHMARK(BM_PanVolHand)->Arg(64)->Arg(512)->Apply(fixedIterations);
