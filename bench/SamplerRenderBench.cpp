// The sampler's render, each against a reference in the same run:
//
// - BM_ZoneVoices/64 and /256: one zone's graph with eight sounding voices (a looping mono
//   sample read with linear interpolation, amplitude and filter envelopes in their attack, a
//   low-pass filter whose cutoff the filter envelope moves as the reference's does, the pan
//   and volume stage), frames per cycle as the argument.
// - BM_ZoneIdle/64 and /256: the same zone with no voice sounding.
// - BM_PlainVoices/64 and /256: the reference, a hand-written loop doing the same work: eight
//   interpolated looping reads, each through an envelope and the same four-pole ladder filter
//   (coefficients once a control frame, following a filter envelope), summed and panned.
// - BM_Module32Zones / BM_Module2Zones: the whole module render (routing, zones, meters, master
//   gain) with two sounding zones among 32, against two zones only: the cost of silent zones.
// - BM_MasterGainSettled / BM_PlainMultiply: the settled master gain on 256 frames of two
//   channels against a plain multiply loop; BM_MasterGainGlide the gliding form.
//
// The ns_per_frame counter is wall time per output frame (Google Benchmark prints it with an
// "s" suffix; the value is in nanoseconds). Pin the run to one core:
//
//   taskset -c 2 ./build/release/bench/bench_SamplerRenderBench
//
// or count instructions with callgrind (SAMPLERBENCH_ITERATIONS fixes the count):
//
//   SAMPLERBENCH_ITERATIONS=2000 valgrind --tool=callgrind ./build/release/bench/bench_SamplerRenderBench
//       --benchmark_filter='BM_ZoneVoices/256'

#include "engine/AllLayers.h"
#include "event/MidiEvent.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/MediaBufferAudioNg.h"
#include "module/sampler/BufferInfo.h"
#include "module/sampler/RuzirIdaveze.h"
#include "module/sampler/ZoneInfo.h"
#include "node/FanoutNode.h"
#include "node/NodeGraph.h"
#include "node/PolyNode.h"

#include "BenchEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using ostrel_base::ParamValue;
using ostrel_module::RuzirIdaveze;

constexpr uint32_t kSampleFrames = 44100;

void fixedIterations(benchmark::internal::Benchmark* b)
{
    ostrel_bench::iterationsFromEnvironment(b, "SAMPLERBENCH_ITERATIONS");
}

void perFrame(benchmark::State& state, uint32_t frames)
{
    state.counters["ns_per_frame"] = benchmark::Counter(double(state.iterations()) * frames,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A sampler whose buffer 0 holds a mono sine of one second, with `zones` zones on it.
struct SamplerRig {
    SamplerRig(uint32_t zones, uint32_t frames)
    {
        ostrel_model::installAllLayers();
        engine = new ostrel_bench::BenchEngine();
        engine->setFrames(44100.0, frames, 4);
        m = engine->keep(RuzirIdaveze::create(engine->mm));
        m->setUpAsNewModule(RuzirIdaveze::createModuleMeta(engine->mm), RuzirIdaveze::kName);
        m->setEngineContext(engine->ctx);
        m->setNumZones(zones);
        for (uint32_t z = 0; z < zones; ++z)
            m->setupNewZone(z, 0, 0, 0, 0, 0.0f, 100.0f);
        auto* audio = ostrel_model::MediaBufferAudioNg::create(nullptr, ostrel_model::MediaBuffer::kMediaAudio, 4,
                                                                kSampleFrames, 1, 0);
        float* s = audio->getAudioBufferList()->channelData(0);
        for (uint32_t i = 0; i < audio->getNumFrames(); ++i)
            s[i] = std::sin(float(i) * 2.0f * 3.14159265f * 440.0f / 44100.0f);
        m->getBufferInfo(0)->setSampleRate(44100.0f);
        m->makeNewAudioBufferActive(0, audio);
        for (uint32_t z = 0; z < zones; ++z) {
            m->getZoneInfo(z)->setZoneParam(5023, ParamValue::fromFloat(90.0f)); // the filter works
            m->getZoneInfo(z)->setZoneParam(5026, ParamValue::fromInt(1));
            // The reference's filter envelope moves its cutoff by 36 semitones at full level:
            // without an amount the zone's envelope would move nothing, and a cutoff at rest
            // costs the voices no new coefficients.
            m->getZoneInfo(z)->setZoneParam(5024, ParamValue::fromFloat(36.0f));
            m->getZoneInfo(z)->setZoneParam(5018, ParamValue::fromFloat(10.0f)); // a 10 s attack: moving
            m->getZoneInfo(z)->setZoneParam(5034, ParamValue::fromFloat(10.0f));
            m->getZoneInfo(z)->setZoneParam(5051, ParamValue::fromFloat(0.3f));
        }
        m->preProdSetup(engine->ctx);
        m->initProdData();
    }
    // `voices` notes on zone z straight into its pool, tagged as the render tags them.
    void sound(uint32_t z, uint32_t voices)
    {
        ostrel_node::PolyNode* poly = m->getZoneInfo(z)->getPolyNode();
        for (uint32_t v = 0; v < voices; ++v) {
            ostrel_event::MidiEvent* e = ostrel_event::MidiEvent::createNoteOn(engine->mm, 0, 60.0f + v, 1.0f);
            e->setTag(int32_t(z));
            poly->handleNoteEvent(e, 0);
        }
        engine->domain->drainAutoreleasePool();
    }
    void renderZone(uint32_t z)
    {
        ostrel_model::ZoneInfo* zone = m->getZoneInfo(z);
        zone->getNodeGraph()->beginCycle(engine->ctx);
        benchmark::DoNotOptimize(zone->getFanoutNode()->render(engine->ctx, nullptr));
    }
    ostrel_bench::BenchEngine* engine = nullptr;
    RuzirIdaveze* m = nullptr;
};

void zoneBench(benchmark::State& state, uint32_t voices)
{
    const uint32_t frames = uint32_t(state.range(0));
    static SamplerRig* rigs[2][2] = {};
    SamplerRig*& rig = rigs[voices ? 1 : 0][frames == 64 ? 0 : 1];
    if (!rig) {
        rig = new SamplerRig(1, frames);
        rig->sound(0, voices);
    }
    for (auto _ : state)
        rig->renderZone(0);
    perFrame(state, frames);
}

void BM_ZoneVoices(benchmark::State& state) { zoneBench(state, 8); }
BENCHMARK(BM_ZoneVoices)->Arg(64)->Arg(256)->Apply(fixedIterations);

void BM_ZoneIdle(benchmark::State& state) { zoneBench(state, 0); }
BENCHMARK(BM_ZoneIdle)->Arg(64)->Arg(256)->Apply(fixedIterations);

// The reference: eight looping interpolated reads, each through an amplitude envelope and the
// voice's filter (a four-pole ladder with a soft-clipped last stage, its cutoff following a
// filter envelope and its coefficients worked out once a control frame of 4 frames, as the
// filter node works them out), summed and panned to two channels.
void BM_PlainVoices(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    constexpr uint32_t kControlFrame = 4;
    constexpr float kRate = 44100.0f;
    std::vector<float> sample(kSampleFrames + 1);
    for (uint32_t i = 0; i <= kSampleFrames; ++i)
        sample[i] = std::sin(float(i) * 2.0f * 3.14159265f * 440.0f / 44100.0f);
    struct Voice {
        double pos = 0.0;
        double inc = 1.0;
        float env = 0.0f, fenv = 0.0f;
        float b[5] = {};
    };
    Voice voices[8];
    for (uint32_t v = 0; v < 8; ++v)
        voices[v].inc = std::pow(2.0, v / 12.0);
    std::vector<float> left(frames), right(frames), mix(frames);
    const float cutoff = 90.0f, envAmount = 36.0f, resonance = 0.3f, gainL = 0.6f, gainR = 0.8f;
    for (auto _ : state) {
        std::fill(mix.begin(), mix.end(), 0.0f);
        for (Voice& v : voices) {
            for (uint32_t from = 0; from < frames; from += kControlFrame) {
                v.fenv += 0.0004f * (1.0f - v.fenv);
                const float note = std::min(cutoff + envAmount * v.fenv, 135.0f);
                const float fc = std::min(std::exp2(note * 0.08333333f - 4.7499995f) * 440.0f, 0.45f * kRate);
                const float f = 2.0f * fc / kRate;
                const float q = 1.0f - f;
                const float p = f + 0.8f * f * q;
                const float k = 2.0f * p - 1.0f;
                const float g = resonance * (1.0f + 0.5f * q * (f + 5.6f * q * q));
                float b0 = v.b[0], b1 = v.b[1], b2 = v.b[2], b3 = v.b[3], b4 = v.b[4];
                for (uint32_t i = from; i < from + kControlFrame; ++i) {
                    const uint32_t at = uint32_t(v.pos);
                    const float frac = float(v.pos - at);
                    const float x = sample[at] + frac * (sample[at + 1] - sample[at]);
                    v.pos += v.inc;
                    if (v.pos >= double(kSampleFrames))
                        v.pos -= double(kSampleFrames);
                    const float in = x - g * b4;
                    const float n1 = (in + b0) * p - k * b1;
                    const float n2 = (n1 + b1) * p - k * b2;
                    const float n3 = (n2 + b2) * p - k * b3;
                    float n4 = (n3 + b3) * p - k * b4;
                    n4 = n4 - n4 * n4 * n4 * 0.166667f;
                    b0 = in;
                    b1 = n1;
                    b2 = n2;
                    b3 = n3;
                    b4 = n4;
                    v.env += 0.0001f * (1.0f - v.env);
                    mix[i] += n4 * v.env;
                }
                v.b[0] = b0;
                v.b[1] = b1;
                v.b[2] = b2;
                v.b[3] = b3;
                v.b[4] = b4;
            }
        }
        for (uint32_t i = 0; i < frames; ++i) {
            left[i] = mix[i] * gainL;
            right[i] = mix[i] * gainR;
        }
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    perFrame(state, frames);
}
BENCHMARK(BM_PlainVoices)->Arg(64)->Arg(256)->Apply(fixedIterations);

void moduleBench(benchmark::State& state, uint32_t zones)
{
    static SamplerRig* rigs[2] = {};
    SamplerRig*& rig = rigs[zones > 2 ? 1 : 0];
    if (!rig) {
        rig = new SamplerRig(zones, 256);
        rig->sound(0, 4);
        rig->sound(1, 4);
    }
    for (auto _ : state)
        rig->m->render(rig->engine->ctx);
    perFrame(state, 256);
}

void BM_Module32Zones(benchmark::State& state) { moduleBench(state, 32); }
BENCHMARK(BM_Module32Zones)->Apply(fixedIterations);

void BM_Module2Zones(benchmark::State& state) { moduleBench(state, 2); }
BENCHMARK(BM_Module2Zones)->Apply(fixedIterations);

struct GainRig {
    std::vector<float> l = std::vector<float>(256, 0.5f);
    std::vector<float> r = std::vector<float>(256, 0.5f);
    float* channels[2] = {l.data(), r.data()};
};

void BM_MasterGainSettled(benchmark::State& state)
{
    GainRig g;
    for (auto _ : state) {
        benchmark::DoNotOptimize(RuzirIdaveze::applyMasterGain(g.channels, 2, 256, 1.0f, 1.0f));
        benchmark::ClobberMemory();
    }
    perFrame(state, 256);
}
BENCHMARK(BM_MasterGainSettled)->Apply(fixedIterations);

void BM_PlainMultiply(benchmark::State& state)
{
    GainRig g;
    float k = 1.0f;
    benchmark::DoNotOptimize(k);
    for (auto _ : state) {
        for (float* c : g.channels)
            for (uint32_t i = 0; i < 256; ++i)
                c[i] *= k;
        benchmark::ClobberMemory();
    }
    perFrame(state, 256);
}
BENCHMARK(BM_PlainMultiply)->Apply(fixedIterations);

void BM_MasterGainGlide(benchmark::State& state)
{
    GainRig g;
    for (auto _ : state) {
        // Never settles: from 0 towards 1 every time.
        benchmark::DoNotOptimize(RuzirIdaveze::applyMasterGain(g.channels, 2, 256, 0.0f, 1.0f));
        benchmark::ClobberMemory();
    }
    perFrame(state, 256);
}
BENCHMARK(BM_MasterGainGlide)->Apply(fixedIterations);

} // namespace

BENCHMARK_MAIN();
