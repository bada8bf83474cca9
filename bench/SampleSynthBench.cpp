// The sample synth's and the drum kit's voices against hand-written loops in the same run.
//
// - BM_SampleSynthVoices/64 and /256: eight sounding voices of the sample synth's voice graph
//   (SampleVoiceKit: clip looping a stereo sample, amplitude envelope and filter envelope both
//   in a long attack, low-pass filter, one modulation slot LFO -> cutoff), pool and pan/volume
//   stage, frames per cycle as the argument.
// - BM_HandVoices/64 and /256: the same work per sample written out for eight voices: a
//   linear read with the same increment, the two envelope multiplies, the same ladder filter
//   equations (coefficients per control frame), the pan gains.
// - BM_SampleSynthIdle/256: the same graph with no voice sounding.
// - BM_DrumKitParts/256: the drum kit's render of eight parts (eight pools of eight voices,
//   each part's stage into its own output, one-shot samples), every part hit on every
//   sixteenth at 120 bpm (a hit cuts the part's previous one: eight voices sound), then the
//   main mix of the eight stereo outputs. Compare per cycle with BM_SampleSynthVoices/256.
// - BM_DrumKitMainMix/256 and BM_HandMainMix/256: the main mix alone (the kit's vector add per
//   part and channel) against a hand-written multiply-add loop.
// - BM_SampleSynthModule/64 and /256: the whole module's render (its MIDI input read, the
//   voices of BM_SampleSynthVoices set through its parameters, its output port written):
//   compare with BM_SampleSynthVoices for what the module adds to its voices.
// - BM_DrumKitModule/256: the whole drum kit module's render with the hits of
//   BM_DrumKitParts (eight parts, one-shot samples, every part hit on every sixteenth).
//
// ns_per_sample is wall time per output frame; Google Benchmark prints it with an "s" suffix,
// but the value is in nanoseconds. Pin the run to one core and compare in one output:
//
//   taskset -c 2 ./bench_SampleSynthBench
//
// or count instructions (SAMPLESYNTHBENCH_ITERATIONS fixes the count):
//
//   SAMPLESYNTHBENCH_ITERATIONS=2000 valgrind --tool=callgrind ./bench_SampleSynthBench
//       --benchmark_filter=BM_SampleSynthVoices/256

#include "base/String.h"
#include "base/VectorOps.h"
#include "engine/AllLayers.h"
#include "event/MidiEvent.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/Port.h"
#include "module/audio/AudioPlayer.h"
#include "module/audio/DrumKit.h"
#include "module/audio/SampleVoiceKit.h"
#include "node/AudioClipNode.h"
#include "node/MultiFilterNode.h"
#include "node/NodeGraph.h"
#include "node/PanVolNode.h"
#include "node/PolyNode.h"
#include "node/SynthNode.h"

#include "BenchEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace ostrel_node;
using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;
using ostrel_module::SampleModIds;
using ostrel_module::SampleVoiceKit;
using ostrel_module::SampleVoicePart;
using P = ostrel_module::SampleVoiceParams;

namespace {

constexpr uint32_t kVoices = 8;
constexpr uint32_t kSampleFrames = 96000;
constexpr double kRate = 48000.0;
constexpr uint32_t kControlRate = 8;

ostrel_bench::BenchEngine& engine()
{
    static ostrel_bench::BenchEngine* e = [] {
        ostrel_model::installAllLayers();
        return new ostrel_bench::BenchEngine();
    }();
    return *e;
}

void perSample(benchmark::State& state, uint32_t frames)
{
    state.counters["ns_per_sample"] = benchmark::Counter(
        double(frames) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

MediaBufferAudio* stereoSample()
{
    static MediaBufferAudio* s = [] {
        MediaBufferAudio* b = engine().audio(2, kSampleFrames);
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < kSampleFrames; ++i)
                ostrel_bench::channelOf(b, c)[i] = 0.5f * std::sin(float(i) * 0.0571f + float(c));
        return b;
    }();
    return s;
}

// One pool of eight voices as the modules build it (SampleVoiceKit::buildPart), with its stage.
struct VoicePool {
    SampleVoiceKit kit;
    SampleVoicePart part;
    PolyNode* pool = nullptr;

    void build(ostrel_bench::BenchEngine& e, uint32_t loopMode, uint32_t constLoopPitch)
    {
        if (!kit.buildPart(&part, e.mm, nullptr, e.ctx, kVoices, constLoopPitch))
            std::abort();
        pool = part.pool;
        MediaBufferAudio* s = stereoSample();
        part.giveSample(kit, s, 44100.0f);
        for (uint32_t v = 0; v < kVoices; ++v) {
            SynthNode* voice = pool->getVoice(v);
            // Both envelopes in an attack of 100 s: they move on every sample of the run.
            kit.applyParam(voice, P::kAttack, 20.0f);
            kit.applyParam(voice, P::kEnv2Attack, 20.0f);
            kit.applyParam(voice, P::kFilterMode, 1.0f);
            kit.applyParam(voice, P::kCutoff, 80.0f);
            kit.applyParam(voice, P::kFilterEnvAmt, 20.0f);
            kit.applyParam(voice, P::kResonance, 0.3f);
            kit.applyParam(voice, P::kLoopMode, float(loopMode));
            kit.applyParam(voice, P::kLoopStart, 10.0f);
            kit.applyParam(voice, P::kLoopEnd, 90.0f);
            kit.applyParam(voice, P::kLfoFreq, 0.5f);
        }
        kit.connectSlot(pool, 0, SampleModIds::kLfo1, SampleModIds::kDestCutoff, 0.3f);
    }
    // A note on the pool, started as the module's callback starts it.
    void note(ostrel_bench::BenchEngine& e, float n)
    {
        ostrel_event::MidiEvent* on = ostrel_event::MidiEvent::createNoteOn(e.mm, 0, n, 0.9f);
        const uint32_t before = pool->getNumActiveVoices();
        pool->handleNoteEvent(on, 0);
        if (pool->getNumActiveVoices() > before) {
            const int32_t sources[2] = {SampleModIds::kLfo1, 0};
            kit.startNote(pool->getActiveVoice(pool->getNumActiveVoices() - 1), n, 0.9f, 0.0f, sources);
        }
    }
    void render(ostrel_bench::BenchEngine& e, MediaBuffer* out) { part.render(e.ctx, out); }
};

void voicesFixed(benchmark::internal::Benchmark* b)
{
    b->Arg(64)->Arg(256);
    ostrel_bench::iterationsFromEnvironment(b, "SAMPLESYNTHBENCH_ITERATIONS");
}

void cycle256(benchmark::internal::Benchmark* b)
{
    b->Arg(256);
    ostrel_bench::iterationsFromEnvironment(b, "SAMPLESYNTHBENCH_ITERATIONS");
}

void BM_SampleSynthVoices(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    ostrel_bench::BenchEngine& e = engine();
    e.setFrames(kRate, frames, kControlRate);
    VoicePool v;
    v.build(e, 1, 0);
    for (uint32_t n = 0; n < kVoices; ++n)
        v.note(e, float(55 + n));
    MediaBufferAudio* out = e.audio(2, frames);
    v.render(e, out);
    if (v.pool->getNumActiveVoices() != kVoices) {
        state.SkipWithError("not eight voices sounding");
        return;
    }
    for (auto _ : state) {
        v.render(e, out);
        benchmark::DoNotOptimize(ostrel_bench::channelOf(out, 0)[frames - 1]);
    }
    if (v.pool->getNumActiveVoices() != kVoices)
        state.SkipWithError("voices ended during the run");
    perSample(state, frames);
    e.domain->drainAutoreleasePool();
}
BENCHMARK(BM_SampleSynthVoices)->Apply(voicesFixed);

void BM_SampleSynthIdle(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    ostrel_bench::BenchEngine& e = engine();
    e.setFrames(kRate, frames, kControlRate);
    VoicePool v;
    v.build(e, 1, 0);
    MediaBufferAudio* out = e.audio(2, frames);
    for (auto _ : state) {
        v.render(e, out);
        benchmark::DoNotOptimize(ostrel_bench::channelOf(out, 0)[frames - 1]);
    }
    perSample(state, frames);
    e.domain->drainAutoreleasePool();
}
BENCHMARK(BM_SampleSynthIdle)->Apply(cycle256);

// The hand-written eight voices: per sample a linear read, two envelope multiplies, the ladder,
// the pan gains; coefficients per control frame from the filter envelope and the LFO.
void BM_HandVoices(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    MediaBufferAudio* sample = stereoSample();
    MediaBufferAudio* out = engine().audio(2, frames);
    const float* in[2] = {ostrel_bench::channelOf(sample, 0), ostrel_bench::channelOf(sample, 1)};
    struct Voice {
        double pos = 10000.0;
        double inc = 1.0;
        float env1 = 0.0f, env2 = 0.0f, lfo = 0.0f;
        float b[2][5] = {};
    };
    std::vector<Voice> voices(kVoices);
    for (uint32_t n = 0; n < kVoices; ++n)
        voices[n].inc = std::pow(2.0, double(n) / 12.0) * 44100.0 / kRate;
    const double loopStart = 0.1 * kSampleFrames, loopEnd = 0.9 * kSampleFrames;
    const float envStep = 1.0f / (100.0f * float(kRate));
    const float gainL = 0.9f, gainR = 0.8f;
    std::vector<float> voiceOut[2] = {std::vector<float>(frames), std::vector<float>(frames)};
    for (auto _ : state) {
        float* o[2] = {ostrel_bench::channelOf(out, 0), ostrel_bench::channelOf(out, 1)};
        std::fill(o[0], o[0] + frames, 0.0f);
        std::fill(o[1], o[1] + frames, 0.0f);
        for (Voice& v : voices) {
            for (uint32_t f0 = 0; f0 < frames; f0 += kControlRate) {
                v.lfo += 0.001f;
                const float note = std::min(120.0f, 80.0f + 20.0f * v.env2 + 60.0f * 0.3f * std::sin(v.lfo));
                const float sr = float(kRate);
                const float fc = std::min(440.0f * std::pow(2.0f, note * 0.08333333f - 4.7499995f), 0.45f * sr);
                const float cf = 2.0f * fc / sr;
                const float q = 1.0f - cf;
                const float p = cf + 0.8f * cf * q;
                const float k = 2.0f * p - 1.0f;
                const float g = 0.3f * (1.0f + 0.5f * q * (cf + 5.6f * q * q));
                for (uint32_t i = f0; i < f0 + kControlRate && i < frames; ++i) {
                    const auto at = uint32_t(v.pos);
                    const float fr = float(v.pos - double(at));
                    v.pos += v.inc;
                    if (v.pos >= loopEnd)
                        v.pos -= loopEnd - loopStart;
                    v.env1 += envStep;
                    v.env2 += envStep;
                    for (uint32_t c = 0; c < 2; ++c) {
                        const float s = (in[c][at] + (in[c][at + 1] - in[c][at]) * fr) * v.env1 * 0.9f;
                        float* b = v.b[c];
                        const float x = s - g * b[4];
                        const float n1 = (x + b[0]) * p - k * b[1];
                        const float n2 = (n1 + b[1]) * p - k * b[2];
                        const float n3 = (n2 + b[2]) * p - k * b[3];
                        float n4 = (n3 + b[3]) * p - k * b[4];
                        n4 = n4 - n4 * n4 * n4 * 0.166667f;
                        b[0] = x;
                        b[1] = n1;
                        b[2] = n2;
                        b[3] = n3;
                        b[4] = n4;
                        voiceOut[c][i] = n4;
                    }
                }
            }
            for (uint32_t i = 0; i < frames; ++i) {
                o[0][i] += voiceOut[0][i] * gainL;
                o[1][i] += voiceOut[1][i] * gainR;
            }
        }
        benchmark::DoNotOptimize(o[0][frames - 1]);
    }
    perSample(state, frames);
}
BENCHMARK(BM_HandVoices)->Apply(voicesFixed);

// --- the drum kit ---

struct KitParts {
    VoicePool parts[8];
    MediaBufferAudio* outs[8] = {};
    MediaBufferAudio* main = nullptr;
};

void mixMain(KitParts& k, uint32_t frames)
{
    k.main->clearBuffer();
    for (MediaBufferAudio* out : k.outs)
        for (uint32_t c = 0; c < 2; ++c)
            ostrel_base::VectorOps::add(ostrel_bench::channelOf(out, c), ostrel_bench::channelOf(k.main, c),
                                        ostrel_bench::channelOf(k.main, c), frames);
}

void BM_DrumKitParts(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    ostrel_bench::BenchEngine& e = engine();
    e.setFrames(kRate, frames, kControlRate);
    static KitParts k;
    for (uint32_t p = 0; p < 8; ++p) {
        k.parts[p].build(e, 0, 1);
        k.outs[p] = e.audio(2, frames);
    }
    k.main = e.audio(2, frames);
    // A sixteenth at 120 bpm is 6000 frames.
    const uint32_t sixteenth = uint32_t(kRate * 60.0 / 120.0 / 4.0);
    uint64_t frame = 0;
    for (auto _ : state) {
        // Each hit cuts the part's previous one (the bench has no module to hear of stolen
        // voices), so every part sounds one voice, started again every sixteenth.
        if (frame % sixteenth < frames)
            for (uint32_t p = 0; p < 8; ++p) {
                k.parts[p].pool->resetState();
                k.parts[p].note(e, float(60 + p));
            }
        for (uint32_t p = 0; p < 8; ++p)
            k.parts[p].render(e, k.outs[p]);
        mixMain(k, frames);
        frame += frames;
        benchmark::DoNotOptimize(ostrel_bench::channelOf(k.main, 0)[frames - 1]);
        state.PauseTiming();
        e.domain->drainAutoreleasePool();
        state.ResumeTiming();
    }
    perSample(state, frames);
}
BENCHMARK(BM_DrumKitParts)->Apply(cycle256);

void BM_DrumKitMainMix(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    ostrel_bench::BenchEngine& e = engine();
    static KitParts k;
    for (uint32_t p = 0; p < 8; ++p) {
        k.outs[p] = e.audio(2, frames);
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < frames; ++i)
                ostrel_bench::channelOf(k.outs[p], c)[i] = float(p + 1) * 0.01f + float(i) * 1e-5f;
    }
    k.main = e.audio(2, frames);
    for (auto _ : state) {
        mixMain(k, frames);
        benchmark::DoNotOptimize(ostrel_bench::channelOf(k.main, 1)[frames - 1]);
    }
    perSample(state, frames);
}
BENCHMARK(BM_DrumKitMainMix)->Apply(cycle256);

void BM_HandMainMix(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    std::vector<std::vector<float>> outs(16, std::vector<float>(frames));
    for (uint32_t o = 0; o < 16; ++o)
        for (uint32_t i = 0; i < frames; ++i)
            outs[o][i] = float(o + 1) * 0.01f + float(i) * 1e-5f;
    std::vector<float> main[2] = {std::vector<float>(frames), std::vector<float>(frames)};
    for (auto _ : state) {
        for (uint32_t c = 0; c < 2; ++c) {
            float* m = main[c].data();
            std::fill(m, m + frames, 0.0f);
            for (uint32_t p = 0; p < 8; ++p) {
                const float* from = outs[p * 2 + c].data();
                for (uint32_t i = 0; i < frames; ++i)
                    m[i] += 1.0f * from[i];
            }
        }
        benchmark::DoNotOptimize(main[1][frames - 1]);
    }
    perSample(state, frames);
}
BENCHMARK(BM_HandMainMix)->Apply(cycle256);

// --- the modules ---

template <class T>
T* sampleModule(ostrel_bench::BenchEngine& e)
{
    T* m = e.keep(T::create(e.mm));
    m->setUpAsNewModule(T::createModuleMeta(e.mm), T::kName);
    m->setEngineContext(e.ctx);
    m->preProdSetup(e.ctx);
    m->initProdData();
    m->setCurrPresetInOwnPool(0, 0);
    return m;
}

// The voice settings of VoicePool::build through the module's own parameters.
struct ModuleVoiceRow {
    uint32_t id;
    float value;
};
constexpr ModuleVoiceRow kModuleVoiceRows[] = {
    {P::kAttack, 20.0f}, {P::kEnv2Attack, 20.0f}, {P::kFilterMode, 1.0f}, {P::kCutoff, 80.0f},
    {P::kFilterEnvAmt, 20.0f}, {P::kResonance, 0.3f}, {P::kLoopStart, 10.0f}, {P::kLoopEnd, 90.0f},
    {P::kLfoFreq, 0.5f},
};

__attribute__((noinline)) void moduleCycle(ostrel_model::StandardModule* m, ostrel_model::RenderContext* ctx)
{
    m->render(ctx);
}

void BM_SampleSynthModule(benchmark::State& state)
{
    using ostrel_module::AudioPlayer;
    const uint32_t frames = uint32_t(state.range(0));
    ostrel_bench::BenchEngine& e = engine();
    e.setFrames(kRate, frames, kControlRate);
    AudioPlayer* m = sampleModule<AudioPlayer>(e);
    m->installSample(0, ostrel_base::String::create(e.mm, "bench.wav"), stereoSample(), 44100.0f, 32, false);
    m->setIntParam(AudioPlayer::kLoopMode, 1);
    for (const ModuleVoiceRow& row : kModuleVoiceRows)
        if (row.id == P::kFilterMode)
            m->setIntParam(row.id, int32_t(row.value));
        else
            m->setFloatParam(row.id, row.value);
    m->setIndexedFloatParam(AudioPlayer::kModAmount, 0, 0.3f);
    m->setIndexedIntParam(AudioPlayer::kModDest, 0, SampleModIds::kDestCutoff);
    m->setIndexedIntParam(AudioPlayer::kModSrc, 0, SampleModIds::kLfo1);
    for (uint32_t n = 0; n < kVoices; ++n)
        m->getVoicePool()->handleNoteEvent(ostrel_event::MidiEvent::createNoteOn(e.mm, 0, float(55 + n), 0.9f), 0);
    moduleCycle(m, e.ctx);
    if (m->getVoicePool()->getNumActiveVoices() != kVoices) {
        state.SkipWithError("not eight voices sounding");
        return;
    }
    MediaBuffer* out = m->getPortBuffer(e.ctx, ostrel_model::Port::kTypeAudio, ostrel_model::Port::kDirOutput, 0);
    for (auto _ : state) {
        moduleCycle(m, e.ctx);
        benchmark::ClobberMemory();
    }
    if (!out || m->getVoicePool()->getNumActiveVoices() != kVoices)
        state.SkipWithError("no output or voices ended during the run");
    perSample(state, frames);
    e.domain->drainAutoreleasePool();
}
BENCHMARK(BM_SampleSynthModule)->Apply(voicesFixed);

void BM_DrumKitModule(benchmark::State& state)
{
    using ostrel_module::DrumKit;
    const uint32_t frames = uint32_t(state.range(0));
    ostrel_bench::BenchEngine& e = engine();
    e.setFrames(kRate, frames, kControlRate);
    DrumKit* kit = sampleModule<DrumKit>(e);
    for (uint32_t p = 0; p < DrumKit::kParts; ++p) {
        kit->installSample(p, ostrel_base::String::create(e.mm, "bench.wav"), stereoSample(), 44100.0f, 32, false);
        // Each part on its own key, as the hits below play them.
        kit->setIndexedIntParam(DrumKit::kMinNote, p, int32_t(60 + p));
        kit->setIndexedIntParam(DrumKit::kMaxNote, p, int32_t(60 + p));
    }
    const uint32_t sixteenth = uint32_t(kRate * 60.0 / 120.0 / 4.0);
    uint64_t frame = 0;
    for (auto _ : state) {
        if (frame % sixteenth < frames)
            for (uint32_t p = 0; p < DrumKit::kParts; ++p) {
                kit->getPartPool(p)->resetState();
                kit->getPartPool(p)->handleNoteEvent(
                    ostrel_event::MidiEvent::createNoteOn(e.mm, 0, float(60 + p), 0.9f), 0);
            }
        moduleCycle(kit, e.ctx);
        frame += frames;
        benchmark::ClobberMemory();
        state.PauseTiming();
        e.domain->drainAutoreleasePool();
        state.ResumeTiming();
    }
    perSample(state, frames);
}
BENCHMARK(BM_DrumKitModule)->Apply(cycle256);

} // namespace
