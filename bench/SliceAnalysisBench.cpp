// The sampler's transient slicing on the dispatcher's thread, against a reference in the same
// run:
//
// - BM_SliceAnalysis: `RuzirIdaveze::runSliceAnalysisAuto` over a 60-s stereo buffer at 48 kHz
//   (a pluck-like burst every 0.5 s over low noise: 120 onsets, 64 slices kept), 1024-frame
//   blocks of channel 0 through the envelope follower and the peak picker, the list built.
// - BM_EnvFollowerOnly: the reference, the same 1024-frame blocks of channel 0 copied and run
//   through an `EnvFollowerNode` with the same attack and release, nothing else. The ratio of
//   the two is the share of the peak picker and the list.
//
// The ns_per_frame counter is wall time per analysed frame (Google Benchmark prints it with an
// "s" suffix; the value is in nanoseconds). Pin the run to one core:
//
//   taskset -c 2 ./build/release/bench/bench_SliceAnalysisBench
//
// or count instructions with callgrind, one analysis and one reference pass each (the toggles
// collect only inside the two measured calls):
//
//   SLICEBENCH_ITERATIONS=1 valgrind --tool=callgrind --toggle-collect='*sliceBenchAnalysis*'
//       ./build/release/bench/bench_SliceAnalysisBench --benchmark_filter=BM_SliceAnalysis
//   SLICEBENCH_ITERATIONS=1 valgrind --tool=callgrind --toggle-collect='*sliceBenchFollower*'
//       ./build/release/bench/bench_SliceAnalysisBench --benchmark_filter=BM_EnvFollowerOnly

#include "base/ArrayList.h"
#include "engine/AllLayers.h"
#include "model/framework/MediaBufferAudio.h"
#include "module/sampler/RuzirIdaveze.h"
#include "node/EnvFollowerNode.h"
#include "node/Node.h"
#include "node/NodeGraph.h"

#include "BenchEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using ostrel_module::RuzirIdaveze;

constexpr double kRate = 48000.0;
constexpr uint32_t kFrames = 60 * 48000;
constexpr uint32_t kMinLenFrames = 2400; // 50 ms, the default "Slice Min Length"

void fixedIterations(benchmark::internal::Benchmark* b)
{
    ostrel_bench::iterationsFromEnvironment(b, "SLICEBENCH_ITERATIONS");
}

struct SliceBenchSetup {
    SliceBenchSetup()
    {
        ostrel_model::installAllLayers();
        engine.setFrames(kRate, 256, 4);
        audio = engine.audio(2, kFrames);
        // A burst every 0.5 s: noise under an exponential decay over a -50 dB floor, the
        // channels alike but not equal (the analysis reads channel 0 only).
        uint32_t seed = 12345;
        auto noise = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return float(int32_t(seed)) * (1.0f / 2147483648.0f);
        };
        for (uint32_t c = 0; c < 2; ++c) {
            float* d = ostrel_bench::channelOf(audio, c);
            for (uint32_t i = 0; i < kFrames; ++i) {
                const uint32_t since = i % 24000;
                d[i] = 0.003f * noise() + 0.8f * std::exp(-float(since) / 4000.0f) * noise();
            }
        }
        graph = engine.keep(ostrel_node::NodeGraph::create(engine.mm));
        follower = engine.keep(ostrel_node::EnvFollowerNode::create(engine.mm, graph, ostrel_node::Node::kAudioRate,
                                                                    nullptr, RuzirIdaveze::kSliceAttackMs,
                                                                    RuzirIdaveze::kSliceReleaseMs));
        follower->setEngineContext(engine.ctx);
        // Checked once: the analysis finds the bursts (the first 64 of 120), so the figure is
        // one of the real work. (Called directly: the callgrind toggle counts only the
        // measured calls.)
        ostrel_base::ArrayList* list = RuzirIdaveze::runSliceAnalysisAuto(
            engine.mm, engine.ctx, 0, audio, kFrames, RuzirIdaveze::kMaxSlices, kMinLenFrames, 0.7f);
        if (!list || list->size() != RuzirIdaveze::kMaxSlices) {
            std::fprintf(stderr, "SliceAnalysisBench: %u slices, not %u\n", list ? unsigned(list->size()) : 0u,
                         unsigned(RuzirIdaveze::kMaxSlices));
            std::abort();
        }
        engine.domain->drainAutoreleasePool();
    }

    __attribute__((noinline)) ostrel_base::ArrayList* sliceBenchAnalysis()
    {
        return RuzirIdaveze::runSliceAnalysisAuto(engine.mm, engine.ctx, 0, audio, kFrames, RuzirIdaveze::kMaxSlices,
                                                  kMinLenFrames, 0.7f);
    }

    // The same blocks through the follower alone: copy, zero the rest of a short block, follow.
    __attribute__((noinline)) float sliceBenchFollower()
    {
        const float* samples = ostrel_bench::channelOf(audio, 0);
        for (uint32_t p = 0; p < kFrames; p += RuzirIdaveze::kSliceBlockFrames) {
            const uint32_t count = std::min(RuzirIdaveze::kSliceBlockFrames, kFrames - p);
            std::memcpy(in, samples + p, count * sizeof(float));
            std::fill(in + count, in + RuzirIdaveze::kSliceBlockFrames, 0.0f);
            follower->processChannel(in, out, 0, RuzirIdaveze::kSliceBlockFrames);
            benchmark::DoNotOptimize(out);
        }
        return out[0];
    }

    ostrel_bench::BenchEngine engine;
    ostrel_model::MediaBufferAudio* audio = nullptr;
    ostrel_node::NodeGraph* graph = nullptr;
    ostrel_node::EnvFollowerNode* follower = nullptr;
    float in[RuzirIdaveze::kSliceBlockFrames] = {};
    float out[RuzirIdaveze::kSliceBlockFrames] = {};
};

SliceBenchSetup& sliceBenchSetup()
{
    static SliceBenchSetup setup;
    return setup;
}

void perFrame(benchmark::State& state)
{
    state.counters["ns_per_frame"] = benchmark::Counter(double(state.iterations()) * kFrames,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SliceAnalysis(benchmark::State& state)
{
    SliceBenchSetup& s = sliceBenchSetup();
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.sliceBenchAnalysis());
        s.engine.domain->drainAutoreleasePool();
    }
    perFrame(state);
}
BENCHMARK(BM_SliceAnalysis)->Unit(benchmark::kMillisecond)->Apply(fixedIterations);

void BM_EnvFollowerOnly(benchmark::State& state)
{
    SliceBenchSetup& s = sliceBenchSetup();
    for (auto _ : state)
        benchmark::DoNotOptimize(s.sliceBenchFollower());
    perFrame(state);
}
BENCHMARK(BM_EnvFollowerOnly)->Unit(benchmark::kMillisecond)->Apply(fixedIterations);

} // namespace
