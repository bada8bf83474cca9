// The multi-mode filter against the same run's reference, the bare ladder recursion written
// out as a plain loop (fixed coefficients, the same five-stage arithmetic and soft clip):
//
// - BM_MultiFilter: a MultiFilterNode low-pass over stereo audio, cutoff set directly (its
//   coefficients once per call).
// - BM_MultiFilterEnvelope: the same with a control-rate envelope, so the cutoff glides and
//   the coefficients are worked out again every control frame (8 samples).
// - BM_PlainLadder: the reference loop over the same buffers.
//
// Each at 64 and 512 frames per call; the "per_sample" counter is the time per frame and
// channel. Pin the run to one core and compare the figures of one run:
//
//   taskset -c 2 ./bench_MultiFilterBench
//
// or count instructions with callgrind (MULTIFILTERBENCH_ITERATIONS fixes the count):
//
//   MULTIFILTERBENCH_ITERATIONS=20000 valgrind --tool=callgrind --toggle-collect='*filterCycle*'
//       ./bench_MultiFilterBench --benchmark_filter='BM_MultiFilter/512'

#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "node/BufferNode.h"
#include "node/ConstNode.h"
#include "node/MultiFilterNode.h"
#include "node/NodeGraph.h"
#include "node/SignalMath.h"

#include "BenchEngine.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace ostrel_node;
using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;

namespace {

constexpr uint32_t kMaxFrames = 512;
constexpr uint32_t kChannels = 2;

ostrel_bench::BenchEngine& engine()
{
    static ostrel_bench::BenchEngine e;
    return e;
}

void setFrames(uint32_t frames) { engine().setFrames(44100.0, frames, 8); }

void shape(benchmark::internal::Benchmark* b)
{
    b->Arg(64)->Arg(512);
    if (const char* text = std::getenv("MULTIFILTERBENCH_ITERATIONS"))
        b->Iterations(std::atoi(text));
}

MediaBufferAudio* audio()
{
    MediaBufferAudio* b = MediaBufferAudio::create(engine().mm, MediaBuffer::kMediaAudio, 4, kMaxFrames, kChannels);
    b->retain();
    return b;
}

void fillInput(MediaBufferAudio* in)
{
    for (uint32_t c = 0; c < kChannels; ++c)
        for (uint32_t i = 0; i < kMaxFrames; ++i)
            in->getAudioBufferList()->channelData(c)[i] = float((i * 7 + c) % 23) / 23.0f - 0.5f;
}

void perSample(benchmark::State& state, uint32_t frames)
{
    const double samples = double(state.iterations()) * frames * kChannels;
    // Seconds per sample, printed with an SI prefix ("1.5n" is 1.5 ns).
    state.counters["per_sample"] =
        benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(int64_t(samples));
}

struct FilterNodes {
    explicit FilterNodes(bool withEnvelope)
    {
        ostrel_bench::BenchEngine& e = engine();
        graph = NodeGraph::create(e.mm);
        graph->retain();
        input = AudioInputNode::create(e.mm, graph, 0);
        ConstNode* env = nullptr;
        if (withEnvelope) {
            env = ConstNode::create(e.mm, graph, Node::kControlRate);
            env->setValue(0.5f);
        }
        filter = MultiFilterNode::create(e.mm, graph, input, env, nullptr, nullptr);
        filter->setEngineContext(e.ctx);
        filter->setCutoff(70.0f);
        filter->setResonance(0.5f);
        in = audio();
        out = audio();
        fillInput(in);
        input->setBuffer(in);
    }
    NodeGraph* graph = nullptr;
    AudioInputNode* input = nullptr;
    MultiFilterNode* filter = nullptr;
    MediaBufferAudio* in = nullptr;
    MediaBufferAudio* out = nullptr;
};

__attribute__((noinline)) void filterCycle(FilterNodes& f) { f.filter->render(engine().ctx, f.out); }

void runFilter(benchmark::State& state, bool withEnvelope)
{
    const uint32_t frames = uint32_t(state.range(0));
    setFrames(frames);
    FilterNodes f(withEnvelope);
    uint32_t cycle = 0;
    for (auto _ : state) {
        // The envelope's cutoff target moves now and then so the glide keeps working.
        if (withEnvelope && ++cycle % 64 == 0)
            f.filter->setCutoff(f.filter->getCutoff() == 70.0f ? 50.0f : 70.0f);
        filterCycle(f);
        benchmark::DoNotOptimize(f.out->getAudioBufferList()->channelData(0)[0]);
    }
    perSample(state, frames);
}

void BM_MultiFilter(benchmark::State& state) { runFilter(state, false); }
void BM_MultiFilterEnvelope(benchmark::State& state) { runFilter(state, true); }

// The reference: the ladder with fixed coefficients, nothing else.
struct PlainLadder {
    PlainLadder()
    {
        in = audio();
        out = audio();
        fillInput(in);
        const MultiFilterNode::Coefficients c = MultiFilterNode::coefficients(70.0f, 0.5f, 44100.0);
        p = c.p;
        k = c.k;
        g = c.g;
    }
    float state[5][kChannels] = {};
    float p = 0.0f, k = 0.0f, g = 0.0f;
    MediaBufferAudio* in = nullptr;
    MediaBufferAudio* out = nullptr;
};

__attribute__((noinline)) void plainCycle(PlainLadder& l, uint32_t frames)
{
    for (uint32_t c = 0; c < kChannels; ++c) {
        const float* x = l.in->getAudioBufferList()->channelData(c);
        float* y = l.out->getAudioBufferList()->channelData(c);
        float b0 = l.state[0][c], b1 = l.state[1][c], b2 = l.state[2][c], b3 = l.state[3][c], b4 = l.state[4][c];
        for (uint32_t i = 0; i < frames; ++i) {
            const float v = x[i] - l.g * b4;
            const float n1 = (v + b0) * l.p - l.k * b1;
            const float n2 = (n1 + b1) * l.p - l.k * b2;
            const float n3 = (n2 + b2) * l.p - l.k * b3;
            float n4 = (n3 + b3) * l.p - l.k * b4;
            n4 = n4 - n4 * n4 * n4 * 0.166667f;
            b0 = v;
            b1 = n1;
            b2 = n2;
            b3 = n3;
            b4 = n4;
            y[i] = n4;
        }
        l.state[0][c] = b0;
        l.state[1][c] = b1;
        l.state[2][c] = b2;
        l.state[3][c] = b3;
        l.state[4][c] = b4;
    }
}

void BM_PlainLadder(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    PlainLadder l;
    for (auto _ : state) {
        plainCycle(l, frames);
        benchmark::DoNotOptimize(l.out->getAudioBufferList()->channelData(0)[0]);
    }
    perSample(state, frames);
}

} // namespace

BENCHMARK(BM_MultiFilter)->Apply(shape);
BENCHMARK(BM_MultiFilterEnvelope)->Apply(shape);
BENCHMARK(BM_PlainLadder)->Apply(shape);
