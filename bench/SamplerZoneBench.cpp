// One sampler zone with one sounding voice at 64 frames a cycle, against a hand-written player
// in the same run:
//
// - BM_OneVoiceZone/64: the zone's graph as a new zone has it (amplitude envelope, filter off,
//   modulation buses as they come), one voice playing a looping mono sine a fifth above its
//   root: interpolated reads and the pan and volume stage.
// - BM_OneVoiceModule/64: the whole module's render with that zone (event routing, the zone,
//   meters, master gain).
// - BM_PlainPlayer/64: the reference, a hand-written linear-interpolating looping player of the
//   same sample at the same step, times a gain, into two channels.
//
// Instructions a voice-sample: the cycle's count over 64 (callgrind, SAMPLERZONEBENCH_ITERATIONS
// fixes the count; '*samplerZoneBenchCycle*' counts a zone or module cycle, '*samplerPlayerRef*'
// the reference's):
//
//   SAMPLERZONEBENCH_ITERATIONS=2000 valgrind --tool=callgrind '--toggle-collect=*samplerZoneBenchCycle*'
//       ./build/release/bench/bench_SamplerZoneBench --benchmark_filter='BM_OneVoiceZone/64/'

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

#include <cmath>
#include <vector>

namespace {

using ostrel_module::RuzirIdaveze;

constexpr uint32_t kZoneSampleFrames = 44100;
// A fifth above the root: the voice's step between frames.
constexpr float kZoneNote = 67.0f;

void zoneIterations(benchmark::internal::Benchmark* b)
{
    ostrel_bench::iterationsFromEnvironment(b, "SAMPLERZONEBENCH_ITERATIONS");
}

float zoneSine(uint32_t i) { return std::sin(float(i) * 2.0f * 3.14159265f * 440.0f / 44100.0f); }

// What callgrind counts: one cycle of the zone or of the module.
__attribute__((noinline)) void samplerZoneBenchCycle(ostrel_model::ZoneInfo* zone, ostrel_model::RenderContext* ctx)
{
    zone->getNodeGraph()->beginCycle(ctx);
    benchmark::DoNotOptimize(zone->getFanoutNode()->render(ctx, nullptr));
}

__attribute__((noinline)) void samplerZoneBenchCycle(RuzirIdaveze* m, ostrel_model::RenderContext* ctx)
{
    m->render(ctx);
}

// A sampler of one zone as a new zone is, over a one-second mono sine, one voice sounding.
struct OneVoiceRig {
    explicit OneVoiceRig(uint32_t frames)
    {
        ostrel_model::installAllLayers();
        engine = new ostrel_bench::BenchEngine();
        engine->setFrames(44100.0, frames, 4);
        m = engine->keep(RuzirIdaveze::create(engine->mm));
        m->setUpAsNewModule(RuzirIdaveze::createModuleMeta(engine->mm), RuzirIdaveze::kName);
        m->setEngineContext(engine->ctx);
        m->setNumZones(1);
        m->setupNewZone(0, 0, 0, 0, 0, 0.0f, 100.0f);
        auto* audio = ostrel_model::MediaBufferAudioNg::create(nullptr, ostrel_model::MediaBuffer::kMediaAudio, 4,
                                                                kZoneSampleFrames, 1, 0);
        float* s = audio->getAudioBufferList()->channelData(0);
        for (uint32_t i = 0; i < audio->getNumFrames(); ++i)
            s[i] = zoneSine(i);
        m->getBufferInfo(0)->setSampleRate(44100.0f);
        m->makeNewAudioBufferActive(0, audio);
        m->getZoneInfo(0)->setZoneParam(RuzirIdaveze::kNumVoices, ostrel_base::ParamValue::fromInt(1));
        m->preProdSetup(engine->ctx);
        m->initProdData();
        ostrel_event::MidiEvent* e = ostrel_event::MidiEvent::createNoteOn(engine->mm, 0, kZoneNote, 1.0f);
        e->setTag(0);
        m->getZoneInfo(0)->getPolyNode()->handleNoteEvent(e, 0);
        engine->domain->drainAutoreleasePool();
    }
    ostrel_bench::BenchEngine* engine = nullptr;
    RuzirIdaveze* m = nullptr;
};

OneVoiceRig& oneVoiceRig()
{
    static OneVoiceRig* rig = new OneVoiceRig(64);
    return *rig;
}

void BM_OneVoiceZone(benchmark::State& state)
{
    OneVoiceRig& rig = oneVoiceRig();
    for (auto _ : state)
        samplerZoneBenchCycle(rig.m->getZoneInfo(0), rig.engine->ctx);
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_OneVoiceZone)->Arg(64)->Apply(zoneIterations);

void BM_OneVoiceModule(benchmark::State& state)
{
    OneVoiceRig& rig = oneVoiceRig();
    for (auto _ : state) {
        samplerZoneBenchCycle(rig.m, rig.engine->ctx);
        rig.engine->domain->drainAutoreleasePool();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_OneVoiceModule)->Arg(64)->Apply(zoneIterations);

struct Player {
    std::vector<float> sample;
    double pos = 0.0;
    double step = 0.0;
};

// The reference's cycle ('*samplerPlayerRef*'): a looping read with linear interpolation, a
// gain, two channels.
__attribute__((noinline)) void samplerPlayerRef(Player& p, float* left, float* right, uint32_t frames, float gainL,
                                                float gainR)
{
    const float* s = p.sample.data();
    double pos = p.pos;
    for (uint32_t i = 0; i < frames; ++i) {
        const uint32_t at = uint32_t(pos);
        const float frac = float(pos - double(at));
        const float x = s[at] + frac * (s[at + 1] - s[at]);
        pos += p.step;
        if (pos >= double(kZoneSampleFrames))
            pos -= double(kZoneSampleFrames);
        left[i] = x * gainL;
        right[i] = x * gainR;
    }
    p.pos = pos;
}

void BM_PlainPlayer(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    Player p;
    p.sample.resize(kZoneSampleFrames + 1);
    for (uint32_t i = 0; i <= kZoneSampleFrames; ++i)
        p.sample[i] = zoneSine(i % kZoneSampleFrames);
    p.step = std::exp2((double(kZoneNote) - 60.0) / 12.0);
    std::vector<float> left(frames), right(frames);
    for (auto _ : state) {
        samplerPlayerRef(p, left.data(), right.data(), frames, 0.7f, 0.7f);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * frames);
}
BENCHMARK(BM_PlainPlayer)->Arg(64)->Apply(zoneIterations);

} // namespace

BENCHMARK_MAIN();
