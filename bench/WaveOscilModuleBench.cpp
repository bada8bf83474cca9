// The wavetable oscillator module's whole render against a hand-written loop of its core work,
// in one run, at 64 and 256 frames a cycle: a table of 3 series x 8 waveforms of 2048 samples,
// "Timbre" 0.4 (series 0 and 1 blended with weight 0.8), note 60 in free mode, and audio-rate
// FM from another module's output at "FM Amount" 0.5.
//
// - BM_WaveOscilModule: `WaveOscil::render` (ports fetched, the cycle's pitch with its glide
//   and the timbre worked out, the graph's cycle, the oscillator with the FM input scaled in
//   its own loop, the second channel cleared).
// - BM_WaveOscilHand: two waveforms read at the truncated phase, blended by the morph weight,
//   the phase stepped by the increment plus the scaled FM sample and wrapped.
//
// ns_per_sample is wall time per frame. Count instructions with a fixed count:
//
//   WAVEOSCILBENCH_ITERATIONS=2000 valgrind --tool=callgrind ./bench_WaveOscilModuleBench
//       --benchmark_filter=BM_WaveOscil

#include "engine/AllLayers.h"
#include "model/framework/Port.h"
#include "module/audio/MonoExtract.h"
#include "module/audio/WaveOscil.h"
#include "node/Node.h"
#include "node/WaveOscilNode.h"
#include "node/WaveTable.h"

#include "BenchEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace ostrel_module;
using ostrel_model::Port;
using ostrel_model::Waveform;
using ostrel_model::WaveSeries;
using ostrel_model::WaveTable;

namespace {

constexpr uint32_t kSeries = 3;
constexpr uint32_t kOctaves = 8;
constexpr uint32_t kLength = 2048;
constexpr float kTimbre = 0.4f;
constexpr float kFmAmount = 0.5f;
constexpr float kNote = 60.0f;

ostrel_bench::BenchEngine& engine()
{
    static ostrel_bench::BenchEngine* e = [] {
        ostrel_model::installAllLayers();
        return new ostrel_bench::BenchEngine();
    }();
    return *e;
}

void setup(benchmark::internal::Benchmark* b)
{
    ostrel_bench::iterationsFromEnvironment(b, "WAVEOSCILBENCH_ITERATIONS");
    b->Arg(64)->Arg(256);
}

void perSample(benchmark::State& state, uint32_t frames)
{
    state.counters["ns_per_sample"] = benchmark::Counter(
        double(frames) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

float sampleAt(uint32_t series, uint32_t octave, uint32_t k)
{
    return std::sin(float(k) * 0.00306796f * float(octave + 1)) * float(series + 1);
}

// The FM signal: small, so the phase moves a fraction of a table sample more or less per frame.
float fmAt(uint32_t i) { return 0.3f * std::sin(float(i) * 0.031f); }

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

WaveTable* makeTable()
{
    ostrel_bench::BenchEngine& e = engine();
    WaveTable* table = e.keep(WaveTable::create(e.mm));
    std::vector<float> w(kLength);
    for (uint32_t s = 0; s < kSeries; ++s) {
        WaveSeries* series = WaveSeries::create(e.mm);
        for (uint32_t o = 0; o < kOctaves; ++o) {
            for (uint32_t k = 0; k < kLength; ++k)
                w[k] = sampleAt(s, o, k);
            series->setWaveformAt(Waveform::createWithSamples(e.mm, w.data(), kLength), o);
        }
        table->addSeries(series);
    }
    return table;
}

void BM_WaveOscilModule(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    engine().setFrames(48000.0, frames, 8);
    WaveOscil* m = make<WaveOscil>();
    m->installWaveTable(makeTable(), true);
    m->setIntParam(WaveOscil::kTuningMode, 1);
    m->setFloatParam(WaveOscil::kAbsoluteTuning, kNote);
    m->setFloatParam(WaveOscil::kTimbre, kTimbre);
    m->setFloatParam(WaveOscil::kFmAmount, kFmAmount);
    // Set up again as the engine does before rendering: the graph takes the table installed.
    m->preProdSetup(engine().ctx);
    // Another module's output port, filled once, as the FM source.
    MonoExtract* source = make<MonoExtract>();
    Port* out = source->getPortById(193);
    Port* in = m->getPortById(WaveOscil::kFmInPort);
    out->addConnection(in);
    in->addConnection(out);
    uint32_t n = 0;
    float* fm = ostrel_node::channelSamples(out->getBuffer(engine().ctx), 0, &n);
    for (uint32_t i = 0; i < frames && i < n; ++i)
        fm[i] = fmAt(i);
    m->render(engine().ctx);
    if (std::fabs(m->getOscillator()->getPhaseIncrement() - double(WaveOscil::noteToFreq(kNote)) * 2048.0 / 48000.0) >
        1e-3)
        state.SkipWithError("the module does not play the note asked");
    for (auto _ : state)
        m->render(engine().ctx);
    perSample(state, frames);
}
BENCHMARK(BM_WaveOscilModule)->Apply(setup);

struct HandRig {
    // Note 60 reads octave 5 of series 0 and 1.
    explicit HandRig(uint32_t frames) : a(kLength), b(kLength), fm(frames), out(frames)
    {
        for (uint32_t k = 0; k < kLength; ++k) {
            a[k] = sampleAt(0, 5, k);
            b[k] = sampleAt(1, 5, k);
        }
        for (uint32_t i = 0; i < frames; ++i)
            fm[i] = fmAt(i);
    }
    std::vector<float> a, b, fm, out;
    double phase = 0.0;
};

__attribute__((noinline)) void waveOscilHand(HandRig& r, uint32_t frames, double increment, float weight)
{
    const float keep = 1.0f - weight;
    const double length = double(kLength);
    double phase = r.phase;
    for (uint32_t k = 0; k < frames; ++k) {
        const uint32_t i = uint32_t(phase);
        r.out[k] = r.a[i] * keep + r.b[i] * weight;
        phase += increment + double(r.fm[k] * kFmAmount);
        if (phase >= length)
            phase -= length;
        else if (phase < 0.0)
            phase += length;
    }
    r.phase = phase;
}

void BM_WaveOscilHand(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    HandRig rig(frames);
    const double increment = double(WaveOscil::noteToFreq(kNote)) * 2048.0 / 48000.0;
    const float t = float(kSeries - 1) * kTimbre;
    const float weight = t - std::floor(t);
    for (auto _ : state) {
        waveOscilHand(rig, frames, increment, weight);
        benchmark::DoNotOptimize(rig.out.data());
    }
    perSample(state, frames);
}
BENCHMARK(BM_WaveOscilHand)->Apply(setup);

} // namespace
