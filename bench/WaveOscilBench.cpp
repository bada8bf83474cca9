// The wavetable oscillator against a hand-written loop of the same core arithmetic, in one run:
// a table of 3 series x 8 waveforms of 2048 samples, morph position 0.4 (two series blended),
// pitch 60 and a constant phase modulation of 0.3 frames per sample. The hand loop reads the
// two waveforms at the truncated phase, blends them and steps the phase with the plain
// one-subtraction wrap; the node adds the input renders, the table look-up, the second
// waveform's own index and a wrap that holds for any phase.
//
// Time per item is ns per sample (Google Benchmark's items_per_second inverted). Each side
// renders through one out-of-line function (waveNodeCycle, waveHandCycle), so callgrind can
// count their instructions:
//
//   valgrind --tool=callgrind --toggle-collect='*waveNodeCycle*' ./bench_WaveOscilBench
//       --benchmark_filter='BM_WaveOscilNode/64$'
//
// At set-up both sides render one cycle from the same phase and are compared.

#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "node/ConstNode.h"
#include "node/PolyNode.h"
#include "node/SignalMath.h"
#include "node/WaveOscilNode.h"
#include "node/WaveTable.h"

#include "BenchEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace ostrel_node;
using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;
using ostrel_model::Waveform;
using ostrel_model::WaveSeries;
using ostrel_model::WaveTable;

namespace {

constexpr uint32_t kControlRate = 8;
constexpr double kSampleRate = 44100.0;
constexpr uint32_t kSeries = 3;
constexpr uint32_t kOctaves = 8;
constexpr uint32_t kLength = 2048;
constexpr float kPosition = 0.4f;
constexpr float kModulation = 0.3f;
constexpr float kPitch = 60.0f;

struct Rig : ostrel_bench::BenchEngine {
    explicit Rig(uint32_t frames)
    {
        setFrames(kSampleRate, frames, kControlRate);
        samples.assign(kSeries, std::vector<std::vector<float>>(kOctaves, std::vector<float>(kLength)));
        table = WaveTable::create(mm);
        table->retain();
        for (uint32_t s = 0; s < kSeries; ++s) {
            WaveSeries* series = WaveSeries::create(mm);
            for (uint32_t w = 0; w < kOctaves; ++w) {
                for (uint32_t k = 0; k < kLength; ++k)
                    samples[s][w][k] = std::sin(float(k) * 0.00306796f * float(w + 1)) * float(s + 1);
                series->setWaveformAt(Waveform::createWithSamples(mm, samples[s][w].data(), kLength), w);
            }
            table->addSeries(series);
        }
        PolyNode* poly = PolyNode::create(mm, nullptr);
        poly->retain();
        ConstNode* pitch = control(kPitch, frames / kControlRate, Node::kControlRate);
        ConstNode* position = control(kPosition, frames / kControlRate, Node::kControlRate);
        ConstNode* modulation = control(kModulation, frames, Node::kAudioRate);
        osc = WaveOscilNode::create(mm, nullptr, poly, pitch, position, modulation);
        osc->retain();
        osc->setEngineContext(ctx);
        osc->setWaveTable(table);
        // The node's own increment (note 60 until the first render, which keeps it).
        handStep = osc->getPhaseIncrement() + double(kModulation);
        out = MediaBufferAudio::create(mm, MediaBuffer::kMediaAudio, 4, frames, 1);
        out->retain();
        hand.assign(frames, 0.0f);
        domain->drainAutoreleasePool();
    }
    ConstNode* control(float value, uint32_t frames, uint32_t rate)
    {
        ConstNode* node = ConstNode::create(mm, nullptr, rate);
        node->retain();
        node->setBuffer(MediaBuffer::create(mm, MediaBuffer::kMediaCv, 4, frames));
        node->setValue(value);
        return node;
    }

    std::vector<std::vector<std::vector<float>>> samples;
    WaveTable* table = nullptr;
    WaveOscilNode* osc = nullptr;
    MediaBufferAudio* out = nullptr;
    std::vector<float> hand;
    double handPhase = 0.0;
    double handStep = 0.0;
};

__attribute__((noinline)) void waveNodeCycle(Rig& rig) { rig.osc->render(rig.ctx, rig.out); }

// The same read, blend and step, written out for the one table the rig plays.
__attribute__((noinline)) void waveHandCycle(Rig& rig, uint32_t frames)
{
    const float s = float(kSeries - 1) * kPosition;
    const uint32_t i = uint32_t(s);
    const float f = s - float(i);
    const uint32_t octave = uint32_t(std::trunc(kPitch)) / 12;
    const float* a = rig.samples[i][octave].data();
    const float* b = rig.samples[i + 1][octave].data();
    const double step = rig.handStep;
    double p = rig.handPhase;
    float* out = rig.hand.data();
    for (uint32_t k = 0; k < frames; ++k) {
        const uint32_t idx = uint32_t(p);
        out[k] = a[idx] * (1.0f - f) + b[idx] * f;
        p += step;
        if (p >= double(kLength))
            p -= double(kLength);
    }
    rig.handPhase = p;
}

void checkAgreement(Rig& rig, uint32_t frames)
{
    rig.handPhase = rig.osc->getPhase();
    waveNodeCycle(rig);
    waveHandCycle(rig, frames);
    const float* node = rig.out->getAudioBufferList()->channelData(0);
    for (uint32_t k = 0; k < frames; ++k)
        if (std::fabs(node[k] - rig.hand[k]) > 1e-4f) {
            std::fprintf(stderr, "WaveOscilBench: node and hand loop differ at %u: %f %f\n", k, double(node[k]),
                         double(rig.hand[k]));
            std::abort();
        }
}

void BM_WaveOscilNode(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    Rig rig(frames);
    checkAgreement(rig, frames);
    for (auto _ : state) {
        waveNodeCycle(rig);
        benchmark::DoNotOptimize(rig.out->getAudioBufferList()->channelData(0)[0]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * frames);
}

void BM_WaveOscilHand(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    Rig rig(frames);
    for (auto _ : state) {
        waveHandCycle(rig, frames);
        benchmark::DoNotOptimize(rig.hand[0]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * frames);
}

BENCHMARK(BM_WaveOscilNode)->Arg(64)->Arg(512);
BENCHMARK(BM_WaveOscilHand)->Arg(64)->Arg(512);

} // namespace
