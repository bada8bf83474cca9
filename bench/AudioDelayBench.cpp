// The gliding delay line against the same run's reference, a plain stereo circular delay
// written out (fixed integer delay, no interpolation, no feedback shaping):
//
// - BM_AudioDelayGlide: an AudioDelayNode rendering 512 stereo frames per cycle while its read
//   head glides (the target flips between 2000 and 200 frames every 64 cycles, so most cycles
//   run the slewed step).
// - BM_AudioDelaySteady: the same node at a constant delay.
// - BM_PlainDelay: the reference loop over the same buffers.
//
// Pin the run to one core and compare the three in the same output:
//
//   taskset -c 2 ./bench_AudioDelayBench
//
// or count instructions per frame with callgrind (AUDIODELAYBENCH_ITERATIONS fixes the count):
//
//   AUDIODELAYBENCH_ITERATIONS=2000 valgrind --tool=callgrind --toggle-collect='*delayNodeCycle*'
//       ./bench_AudioDelayBench --benchmark_filter=BM_AudioDelayGlide

#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "node/AudioDelayNode.h"
#include "node/BufferNode.h"
#include "node/NodeGraph.h"

#include "BenchEngine.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

using namespace ostrel_node;
using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;

namespace {

constexpr uint32_t kFrames = 512;
constexpr uint32_t kChannels = 2;
constexpr uint32_t kLine = 88200;

ostrel_bench::BenchEngine& engine()
{
    static ostrel_bench::BenchEngine e = [] {
        ostrel_bench::BenchEngine b;
        b.setFrames(44100.0, kFrames, 8);
        return b;
    }();
    return e;
}

void fixedIterations(benchmark::internal::Benchmark* b) { ostrel_bench::iterationsFromEnvironment(b, "AUDIODELAYBENCH_ITERATIONS"); }

MediaBufferAudio* audio(uint32_t frames)
{
    MediaBufferAudio* b = MediaBufferAudio::create(engine().mm, MediaBuffer::kMediaAudio, 4, frames, kChannels);
    b->retain();
    return b;
}

void fillInput(MediaBufferAudio* in)
{
    for (uint32_t c = 0; c < kChannels; ++c)
        for (uint32_t i = 0; i < kFrames; ++i)
            in->getAudioBufferList()->channelData(c)[i] = float((i * 7 + c) % 23) / 23.0f - 0.5f;
}

struct DelayNodes {
    DelayNodes()
    {
        ostrel_bench::BenchEngine& e = engine();
        graph = NodeGraph::create(e.mm);
        graph->retain();
        input = AudioInputNode::create(e.mm, graph, 0);
        delay = AudioDelayNode::create(e.mm, graph, input);
        delay->allocDelayBuffer(e.ctx, kChannels, 2.0f);
        delay->setLenInSamp(2000);
        delay->resetState();
        in = audio(kFrames);
        out = audio(kFrames);
        fillInput(in);
        input->setBuffer(in);
    }
    NodeGraph* graph = nullptr;
    AudioInputNode* input = nullptr;
    AudioDelayNode* delay = nullptr;
    MediaBufferAudio* in = nullptr;
    MediaBufferAudio* out = nullptr;
};

__attribute__((noinline)) void delayNodeCycle(DelayNodes& d)
{
    d.delay->render(engine().ctx, d.out);
}

void BM_AudioDelayGlide(benchmark::State& state)
{
    DelayNodes d;
    uint64_t cycle = 0;
    for (auto _ : state) {
        if (cycle++ % 64 == 0)
            d.delay->setLenInSamp(d.delay->getLenInSamp() == 2000 ? 200 : 2000);
        delayNodeCycle(d);
        benchmark::DoNotOptimize(d.out->getAudioBufferList()->channelData(0)[0]);
    }
    state.counters["frames"] = benchmark::Counter(double(state.iterations()) * kFrames * kChannels);
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames * kChannels);
}

void BM_AudioDelaySteady(benchmark::State& state)
{
    DelayNodes d;
    for (auto _ : state) {
        delayNodeCycle(d);
        benchmark::DoNotOptimize(d.out->getAudioBufferList()->channelData(0)[0]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames * kChannels);
}

// The reference: a fixed delay, one read and one write per sample.
struct PlainDelay {
    PlainDelay() : line(size_t(kLine) * kChannels, 0.0f)
    {
        in = audio(kFrames);
        out = audio(kFrames);
        fillInput(in);
    }
    std::vector<float> line;
    uint32_t write = 2000;
    uint32_t read = 0;
    MediaBufferAudio* in = nullptr;
    MediaBufferAudio* out = nullptr;
};

__attribute__((noinline)) void plainDelayCycle(PlainDelay& p)
{
    uint32_t w = p.write;
    uint32_t r = p.read;
    for (uint32_t c = 0; c < kChannels; ++c) {
        const float* x = p.in->getAudioBufferList()->channelData(c);
        float* y = p.out->getAudioBufferList()->channelData(c);
        float* line = p.line.data() + size_t(c) * kLine;
        w = p.write;
        r = p.read;
        for (uint32_t i = 0; i < kFrames; ++i) {
            y[i] = line[r];
            line[w] = x[i];
            if (++r == kLine)
                r = 0;
            if (++w == kLine)
                w = 0;
        }
    }
    p.write = w;
    p.read = r;
}

void BM_PlainDelay(benchmark::State& state)
{
    PlainDelay p;
    for (auto _ : state) {
        plainDelayCycle(p);
        benchmark::DoNotOptimize(p.out->getAudioBufferList()->channelData(0)[0]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames * kChannels);
}

} // namespace

BENCHMARK(BM_AudioDelayGlide)->Apply(fixedIterations);
BENCHMARK(BM_AudioDelaySteady)->Apply(fixedIterations);
BENCHMARK(BM_PlainDelay)->Apply(fixedIterations);
