// The looper's sample voice in the middle of a crossfade (both taps reading a stereo sample
// with interpolation, mixed along the phase, then the velocity gain), against the same run's
// reference: a plain loop doing the same arithmetic (two interpolated stereo reads, the mix,
// the gain) over the same sample.
//
// - BM_SampleVoiceCrossfade/64 and /512: the node, frames per cycle as the argument; the
//   crossfade is made to last the whole run (a scrub with a very long jump fade).
// - BM_PlainCrossfade/64 and /512: the reference.
//
// The ns_per_sample counter is wall time per output frame (both channels); being an inverted
// rate, Google Benchmark prints it with an "s" suffix, but the value is in nanoseconds. Pin the
// run to one core and compare in the same output:
//
//   taskset -c 2 ./bench_SampleVoiceBench
//
// or count instructions with callgrind (SAMPLEVOICEBENCH_ITERATIONS fixes the count):
//
//   SAMPLEVOICEBENCH_ITERATIONS=20000 valgrind --tool=callgrind ./bench_SampleVoiceBench
//       --benchmark_filter=BM_SampleVoiceCrossfade/512

#include "model/device/AudioBufferList.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "node/AudioSampleNode.h"
#include "node/NodeGraph.h"

#include "BenchEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

using namespace ostrel_node;
using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;

namespace {

constexpr uint32_t kChannels = 2;
constexpr uint32_t kSampleFrames = 441000;

ostrel_bench::BenchEngine& engine()
{
    static ostrel_bench::BenchEngine e;
    return e;
}

void fixedIterations(benchmark::internal::Benchmark* b)
{
    b->Arg(64)->Arg(512);
    ostrel_bench::iterationsFromEnvironment(b, "SAMPLEVOICEBENCH_ITERATIONS");
}

MediaBufferAudio* audio(uint32_t frames)
{
    MediaBufferAudio* b = MediaBufferAudio::create(engine().mm, MediaBuffer::kMediaAudio, 4, frames, kChannels);
    b->retain();
    return b;
}

MediaBufferAudio* sineSample()
{
    static MediaBufferAudio* s = [] {
        MediaBufferAudio* b = audio(kSampleFrames);
        for (uint32_t c = 0; c < kChannels; ++c)
            for (uint32_t i = 0; i < kSampleFrames; ++i)
                b->getAudioBufferList()->channelData(c)[i] = std::sin(float(i) * 0.0628f + float(c));
        return b;
    }();
    return s;
}

void perSample(benchmark::State& state, uint32_t frames)
{
    state.counters["ns_per_sample"] = benchmark::Counter(
        double(frames) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_SampleVoiceCrossfade(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    ostrel_bench::BenchEngine& e = engine();
    e.setFrames(44100.0, frames, 8);
    NodeGraph* graph = NodeGraph::create(e.mm);
    graph->retain();
    AudioSampleNode* node = AudioSampleNode::create(e.mm, graph, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    node->retain();
    node->setEngineContext(e.ctx);
    node->setBuffer(sineSample(), 0);
    node->setNoteNumber(61.0f); // a fractional increment: every read interpolates
    node->setVelocitySensitivity(0.5f);
    node->setVelocity(0.8f);
    node->setLoopStartPercent(0.0f);
    node->setLoopEndPercent(100.0f);
    node->resetState();
    node->recalcPitch();
    node->recalcIndexes();
    node->recalcCrossFade();
    node->setScrubTime(1e9f);
    node->setScrubPosition(50.0f);
    MediaBufferAudio* out = audio(frames);
    node->render(e.ctx, out);
    if (!(node->getCrossFadePhase() > 0.0f)) {
        state.SkipWithError("no crossfade running");
        return;
    }
    for (auto _ : state) {
        node->render(e.ctx, out);
        benchmark::DoNotOptimize(out->getAudioBufferList()->channelData(0)[frames - 1]);
    }
    if (!(node->getCrossFadePhase() > 0.0f))
        state.SkipWithError("crossfade ended during the run");
    perSample(state, frames);
    node->release();
    graph->release();
    out->release();
}
BENCHMARK(BM_SampleVoiceCrossfade)->Apply(fixedIterations);

void BM_PlainCrossfade(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    MediaBufferAudio* sample = sineSample();
    MediaBufferAudio* out = audio(frames);
    const float* in[kChannels] = {sample->getAudioBufferList()->channelData(0),
                                  sample->getAudioBufferList()->channelData(1)};
    double pa = 1000.0, pb = 220500.0;
    const double rate = 1.0594630943592953;
    float phase = 0.0f;
    const float step = 1e-9f, gain = 0.7f;
    for (auto _ : state) {
        float ph = phase;
        double a0 = pa, b0 = pb;
        for (uint32_t c = 0; c < kChannels; ++c) {
            float* o = out->getAudioBufferList()->channelData(c);
            const float* s = in[c];
            double a = a0, b = b0;
            ph = phase;
            for (uint32_t k = 0; k < frames; ++k) {
                const uint32_t ia = uint32_t(a), ib = uint32_t(b);
                const float fa = float(a - ia), fb = float(b - ib);
                const float va = s[ia] + (s[ia + 1] - s[ia]) * fa;
                const float vb = s[ib] + (s[ib + 1] - s[ib]) * fb;
                o[k] = (va + (vb - va) * ph) * gain;
                ph += step;
                a += rate;
                b += rate;
                if (a >= kSampleFrames - 2)
                    a = 0.0;
                if (b >= kSampleFrames - 2)
                    b = 0.0;
            }
            pa = a;
            pb = b;
        }
        phase = ph;
        benchmark::DoNotOptimize(out->getAudioBufferList()->channelData(0)[frames - 1]);
    }
    perSample(state, frames);
    out->release();
}
BENCHMARK(BM_PlainCrossfade)->Apply(fixedIterations);

} // namespace
