// The feedback assist, mono extraction (sum) and sine oscillator modules' renders against
// hand-written loops of the same work, in one run, at 64, 256 and 512 frames a cycle:
//
// - BM_AudioFeedbackModule / BM_AudioFeedbackHand: two channels, per-sample gain smoothing,
//   the feedback return mixed in, the soft limiter.
// - BM_MonoExtractModule / BM_MonoExtractHand: half the sum of a stereo pair to both outputs.
// - BM_SineOscModule / BM_SineOscHand: a recursive sine into both channels.
//
// Inputs come from another module's output port, whose buffer the bench fills and never
// renders. ns_per_sample is wall time per frame. Count instructions with a fixed count:
//
//   UTILITYBENCH_ITERATIONS=2000 valgrind --tool=callgrind ./bench_UtilityModulesBench
//       --benchmark_filter=BM_MonoExtract

#include "engine/AllLayers.h"
#include "model/framework/Port.h"
#include "module/audio/AudioFeedback.h"
#include "module/audio/MonoExtract.h"
#include "module/audio/SineModules.h"
#include "node/Node.h"

#include "BenchEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace ostrel_module;
using ostrel_model::Port;

namespace {

// One engine shared by the module benchmarks. It is built on the first call, after the layers are
// installed, and is held through a pointer that is never deleted, so no static destructor tears it
// down at exit.
ostrel_bench::BenchEngine& engine()
{
    static ostrel_bench::BenchEngine* e = [] {
        ostrel_model::installAllLayers();
        return new ostrel_bench::BenchEngine();
    }();
    return *e;
}

// Each argument is the frame count of one cycle, which the benchmarks read back as state.range(0).
void setup(benchmark::internal::Benchmark* b)
{
    ostrel_bench::iterationsFromEnvironment(b, "UTILITYBENCH_ITERATIONS");
    b->Arg(64)->Arg(256)->Arg(512);
}

void perSample(benchmark::State& state, uint32_t frames)
{
    // The library multiplies the value by the iterations, divides by the time and then inverts,
    // which leaves nanoseconds per frame. For example, 1000 iterations of 256 frames give
    // 0.000256; if they took 0.000256 s, the result is 1 ns.
    state.counters["ns_per_sample"] = benchmark::Counter(
        double(frames) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

float* portChannel(ostrel_model::StandardModule* m, uint32_t portId, uint32_t c)
{
    uint32_t n = 0;
    return ostrel_node::channelSamples(m->getPortById(portId)->getBuffer(engine().ctx), c, &n);
}

// Builds a module ready to render. The engine's frame count must be set before this call, because
// the context is handed over here and preProdSetup runs against it.
template <class T>
T* make()
{
    ostrel_bench::BenchEngine& e = engine();
    T* m = e.keep(T::create(e.mm));
    m->setUpAsNewModule(T::createModuleMeta(e.mm), T::kName);
    m->setEngineContext(e.ctx);
    m->preProdSetup(e.ctx);
    return m;
}

void connect(Port* out, Port* in)
{
    out->addConnection(in);
    in->addConnection(out);
}

// A source module's stereo output, filled once, connected to `port` of `m`.
void feed(ostrel_model::StandardModule* m, uint32_t port, uint32_t frames, float phase)
{
    MonoExtract* source = make<MonoExtract>();
    connect(source->getPortById(193), m->getPortById(port));
    // The channels lie one radian apart. With phase 0 they carry the same samples as l and r in
    // Buffers, and with phase 2 the first channel carries those of f.
    for (uint32_t c = 0; c < 2; ++c) {
        float* x = portChannel(source, 193, c);
        for (uint32_t i = 0; i < frames; ++i)
            x[i] = 0.4f * std::sin(float(i) * 0.031f + float(c) + phase);
    }
}

// Inputs l, r and f and outputs a and b for the hand-written loops, each one cycle long. The same
// input is reused in every iteration.
struct Buffers {
    explicit Buffers(uint32_t frames) : l(frames), r(frames), f(frames), a(frames), b(frames)
    {
        for (uint32_t i = 0; i < frames; ++i) {
            l[i] = 0.4f * std::sin(float(i) * 0.031f);
            r[i] = 0.4f * std::sin(float(i) * 0.031f + 1.0f);
            f[i] = 0.4f * std::sin(float(i) * 0.031f + 2.0f);
        }
    }
    std::vector<float> l, r, f, a, b;
};

// --- feedback assist ---

void BM_AudioFeedbackModule(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    // The engine is shared, so the cycle length left by the previous benchmark has to be replaced
    // before any module is made.
    engine().setFrames(48000.0, frames, 8);
    AudioFeedback* m = make<AudioFeedback>();
    feed(m, 192, frames, 0.0f);
    feed(m, AudioFeedback::kFbkInPort, frames, 2.0f);
    m->setFloatParam(AudioFeedback::kFbkLevel, -50.0f);
    for (auto _ : state)
        m->render(engine().ctx);
    perSample(state, frames);
}
BENCHMARK(BM_AudioFeedbackModule)->Apply(setup);

// Both gains approach 1 by one hundredth of the remaining distance per sample: from 0 they go to
// 0.01, then 0.0199, and reach about 0.47 after 64 samples. gi and go carry them from one cycle to
// the next.
__attribute__((noinline)) void feedbackHand(Buffers& x, uint32_t frames, float& gi, float& go)
{
    const float take = 1.0f - 0.99f, factor = -0.5f;
    float endI = gi, endO = go;
    const float* ins[2] = {x.l.data(), x.r.data()};
    float* outs[2] = {x.a.data(), x.b.data()};
    for (int c = 0; c < 2; ++c) {
        // Each channel restarts from the cycle's opening gains, so both get the same ramp. Writing
        // gi and go back inside the channel loop would start the second channel where the first
        // one ended.
        float i1 = gi, o1 = go;
        for (uint32_t k = 0; k < frames; ++k) {
            i1 = 0.99f * i1 + take;
            o1 = 0.99f * o1 + take;
            outs[c][k] = AudioFeedback::softLimit((ins[c][k] * i1 + x.f[k] * factor) * o1);
        }
        endI = i1;
        endO = o1;
    }
    gi = endI;
    go = endO;
}

void BM_AudioFeedbackHand(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    Buffers x(frames);
    // Kept outside the timed loop, so the ramp from silence happens once and later cycles run with
    // gains close to 1.
    float gi = 0.0f, go = 0.0f;
    for (auto _ : state) {
        feedbackHand(x, frames, gi, go);
        benchmark::DoNotOptimize(x.a.data());
    }
    perSample(state, frames);
}
BENCHMARK(BM_AudioFeedbackHand)->Apply(setup);

// --- mono extraction ---

void BM_MonoExtractModule(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    engine().setFrames(48000.0, frames, 8);
    MonoExtract* m = make<MonoExtract>();
    feed(m, 192, frames, 0.0f);
    for (auto _ : state)
        m->render(engine().ctx);
    perSample(state, frames);
}
BENCHMARK(BM_MonoExtractModule)->Apply(setup);

__attribute__((noinline)) void monoHand(Buffers& x, uint32_t frames)
{
    for (uint32_t k = 0; k < frames; ++k)
        x.a[k] = 0.5f * (x.l[k] + x.r[k]);
    // The sum is worked out once and then copied: inputs 0.2 and 0.4 put 0.3 in both outputs.
    for (uint32_t k = 0; k < frames; ++k)
        x.b[k] = x.a[k];
}

void BM_MonoExtractHand(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    Buffers x(frames);
    for (auto _ : state) {
        monoHand(x, frames);
        benchmark::DoNotOptimize(x.b.data());
    }
    perSample(state, frames);
}
BENCHMARK(BM_MonoExtractHand)->Apply(setup);

// --- sine oscillator ---

void BM_SineOscModule(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    engine().setFrames(48000.0, frames, 8);
    SineOsc* m = make<SineOsc>();
    m->setFloatParam(SineOsc::kNoteNumber, 57.0f);
    for (auto _ : state)
        m->render(engine().ctx);
    perSample(state, frames);
}
BENCHMARK(BM_SineOscModule)->Apply(setup);

// Each sample follows from the two before it, sin(n*w) = 2*cos(w)*sin((n-1)*w) - sin((n-2)*w), so
// no sine is called per sample. k2 must be 2*cos(w) for the same w that seeded y1 and y2.
__attribute__((noinline)) void sineHand(Buffers& x, uint32_t frames, double& y1, double& y2, double k2)
{
    for (float* out : {x.a.data(), x.b.data()}) {
        double a = y1, b = y2;
        for (uint32_t k = 0; k < frames; ++k) {
            const double y = k2 * a - b;
            out[k] = float(y);
            b = a;
            a = y;
        }
        // The state advances only after the last output. Both channels therefore start from the
        // same y1 and y2 and hold identical samples, and the next cycle continues without a jump.
        if (out == x.b.data()) {
            y1 = a;
            y2 = b;
        }
    }
}

void BM_SineOscHand(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    Buffers x(frames);
    const double w = 6.283185307179586 * 440.0 / 48000.0;
    // The two samples before time zero. With them the first output is 2*cos(w)*sin(-w) - sin(-2*w)
    // = 0 and the second is sin(w).
    double y1 = std::sin(-w), y2 = std::sin(-2.0 * w);
    for (auto _ : state) {
        sineHand(x, frames, y1, y2, 2.0 * std::cos(w));
        benchmark::DoNotOptimize(x.b.data());
    }
    perSample(state, frames);
}
BENCHMARK(BM_SineOscHand)->Apply(setup);

} // namespace
