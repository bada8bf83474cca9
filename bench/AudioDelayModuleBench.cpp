// The "Audio Delay" module's render against a hand-written stereo ring-buffer delay of the
// same length in the same run:
//
// - BM_AudioDelayModule/64 and /512: the whole module's render (bypass read, tempo check,
//   input and output ports, the delay node into the output port's buffer) at a fixed length of
//   2000 frames, feedback 50 %, mix 50 %.
// - BM_HandRingDelay/64 and /512: the same arithmetic written out: read, soft-clipped feedback
//   write, wet/dry sum, two positions that wrap.
// - BM_AudioDelayModuleGliding/512: the module while its length flips between 2000 and 200
//   frames every 64 cycles (most cycles run the gliding read head).
//
// Before timing, the module's output is checked against the hand loop's: a figure of a wrong
// result is worth nothing. ns_per_sample is wall time per stereo frame (Google Benchmark
// prints it with an "s" suffix; the value is in nanoseconds). Pin the run to one core:
//
//   taskset -c 2 ./bench_AudioDelayModuleBench
//
// or count instructions (AUDIODELAYMODULEBENCH_ITERATIONS fixes the count):
//
//   AUDIODELAYMODULEBENCH_ITERATIONS=2000 valgrind --tool=callgrind
//       ./bench_AudioDelayModuleBench --benchmark_filter=BM_AudioDelayModule/512

#include "engine/AllLayers.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/Port.h"
#include "module/audio/DelayModules.h"
#include "node/AudioDelayNode.h"

#include "BenchEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using ostrel_model::MediaBuffer;
using ostrel_model::Port;
using ostrel_module::AudioDelay;
using D = ostrel_module::TempoDelayBase;

namespace {

constexpr double kRate = 48000.0;
constexpr uint32_t kLength = 2000;
constexpr uint32_t kChannels = 2;

ostrel_bench::BenchEngine& engine()
{
    static ostrel_bench::BenchEngine* e = [] {
        ostrel_model::installAllLayers();
        return new ostrel_bench::BenchEngine();
    }();
    return *e;
}

void fixedIterations(benchmark::internal::Benchmark* b)
{
    ostrel_bench::iterationsFromEnvironment(b, "AUDIODELAYMODULEBENCH_ITERATIONS");
}

void perSample(benchmark::State& state, uint32_t frames)
{
    state.counters["ns_per_sample"] = benchmark::Counter(
        double(frames) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

float* portChannel(ostrel_model::StandardModule* m, uint32_t portId, uint32_t c)
{
    uint32_t n = 0;
    return ostrel_node::channelSamples(m->getPortById(portId)->getBuffer(engine().ctx), c, &n);
}

// A delay fed from another module's output port, whose buffer the bench fills and never
// renders: the delay reads it as it reads any connection.
struct DelayRig {
    explicit DelayRig(uint32_t frames)
    {
        ostrel_bench::BenchEngine& e = engine();
        e.setFrames(kRate, frames, 8);
        source = make();
        delay = make();
        Port* out = source->getPortById(193);
        Port* in = delay->getPortById(192);
        out->addConnection(in);
        in->addConnection(out);
        delay->setFloatParam(D::kFeedback, 50.0f);
        delay->setFloatParam(D::kWetDryMix, 50.0f);
        // 2000 frames: 2000 tenths of a millisecond at 10 kHz would not do at 48 kHz; a
        // length of units of 1/48 ms is not offered, so the line length is set on the node.
        delay->setIntParam(D::kBaseUnit, 20);
        delay->setIntParam(D::kDelayLength, 1);
        delay->render(e.ctx);
        delay->getDelayNode()->setLenInSamp(kLength);
        delay->getDelayNode()->resetState();
        for (uint32_t c = 0; c < kChannels; ++c) {
            float* x = portChannel(source, 193, c);
            for (uint32_t i = 0; i < frames; ++i)
                x[i] = 0.4f * std::sin(float(i) * 0.031f + float(c));
        }
    }
    AudioDelay* make()
    {
        ostrel_bench::BenchEngine& e = engine();
        AudioDelay* m = e.keep(AudioDelay::create(e.mm));
        m->setUpAsNewModule(AudioDelay::createModuleMeta(e.mm), AudioDelay::kName);
        m->setEngineContext(e.ctx);
        m->preProdSetup(e.ctx);
        return m;
    }
    AudioDelay* source = nullptr;
    AudioDelay* delay = nullptr;
};

// The reference: the node's arithmetic written out for a fixed whole-frame delay.
struct HandDelay {
    HandDelay(uint32_t lineFrames, uint32_t frames) : line(size_t(lineFrames) * kChannels, 0.0f), length(lineFrames)
    {
        in.assign(size_t(frames) * kChannels, 0.0f);
        out.assign(size_t(frames) * kChannels, 0.0f);
        for (uint32_t c = 0; c < kChannels; ++c)
            for (uint32_t i = 0; i < frames; ++i)
                in[size_t(c) * frames + i] = 0.4f * std::sin(float(i) * 0.031f + float(c));
    }
    std::vector<float> line, in, out;
    uint32_t length;
    uint32_t write = kLength;
    uint32_t read = 0;
};

__attribute__((noinline)) void handCycle(HandDelay& h, uint32_t frames)
{
    const float feedback = 0.5f, wet = 0.5f, dry = 0.5f;
    uint32_t w = h.write, r = h.read;
    for (uint32_t c = 0; c < kChannels; ++c) {
        const float* x = h.in.data() + size_t(c) * frames;
        float* y = h.out.data() + size_t(c) * frames;
        float* line = h.line.data() + size_t(c) * h.length;
        w = h.write;
        r = h.read;
        for (uint32_t i = 0; i < frames; ++i) {
            const float s = line[r];
            const float f = feedback * s;
            line[w] = x[i] + f - f * f * f * 0.166667f;
            y[i] = s * wet + x[i] * dry;
            if (++r == h.length)
                r = 0;
            if (++w == h.length)
                w = 0;
        }
    }
    h.write = w;
    h.read = r;
}

__attribute__((noinline)) void moduleCycle(AudioDelay* d) { d->render(engine().ctx); }

// The module against the hand loop over a few cycles: the same samples within float rounding.
void checkAgainstHand(uint32_t frames)
{
    DelayRig rig(frames);
    HandDelay hand(rig.delay->getDelayNode()->getDelayBufferLength(), frames);
    bool same = true;
    for (int cycle = 0; cycle < 12; ++cycle) {
        moduleCycle(rig.delay);
        handCycle(hand, frames);
        for (uint32_t c = 0; c < kChannels; ++c) {
            const float* y = portChannel(rig.delay, 193, c);
            for (uint32_t i = 0; i < frames; ++i)
                same = same && std::fabs(y[i] - hand.out[size_t(c) * frames + i]) <= 1e-6f;
        }
    }
    ostrel_bench::checkSame("AudioDelayModuleBench", same, "fixed-length output");
}

void BM_AudioDelayModule(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    checkAgainstHand(frames);
    DelayRig rig(frames);
    for (auto _ : state) {
        moduleCycle(rig.delay);
        benchmark::DoNotOptimize(portChannel(rig.delay, 193, 0)[0]);
    }
    perSample(state, frames);
}

void BM_HandRingDelay(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    DelayRig rig(frames);
    HandDelay hand(rig.delay->getDelayNode()->getDelayBufferLength(), frames);
    for (auto _ : state) {
        handCycle(hand, frames);
        benchmark::DoNotOptimize(hand.out[0]);
    }
    perSample(state, frames);
}

void BM_AudioDelayModuleGliding(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    DelayRig rig(frames);
    uint64_t cycle = 0;
    for (auto _ : state) {
        if (cycle++ % 64 == 0) {
            ostrel_node::AudioDelayNode* node = rig.delay->getDelayNode();
            node->setLenInSamp(node->getLenInSamp() == kLength ? 200 : kLength);
        }
        moduleCycle(rig.delay);
        benchmark::DoNotOptimize(portChannel(rig.delay, 193, 0)[0]);
    }
    perSample(state, frames);
}

} // namespace

BENCHMARK(BM_AudioDelayModule)->Arg(64)->Arg(512)->Apply(fixedIterations);
BENCHMARK(BM_HandRingDelay)->Arg(64)->Arg(512)->Apply(fixedIterations);
BENCHMARK(BM_AudioDelayModuleGliding)->Arg(512)->Apply(fixedIterations);
