// The cost of the sampler's modulation buses per voice, against the same voice in the same run:
//
// - BM_VoiceModulated/64 and /256: one zone with one sounding voice whose both buses are in use
//   (bus 0: the LFO on the filter's cutoff mixer, bus 1: the filter envelope on the sample
//   start through the voice's synth-parameter input), frames per cycle as the argument.
// - BM_VoicePlain/64 and /256: the same zone and voice with both buses set to "None".
//
// The ns_per_frame counter is wall time per output frame (Google Benchmark prints it with an
// "s" suffix; the value is in nanoseconds). Pin the run to one core:
//
//   taskset -c 2 ./build/release/bench/bench_SamplerModulationBench
//
// or count instructions with callgrind (SAMPLERBENCH_ITERATIONS fixes the count):
//
//   SAMPLERBENCH_ITERATIONS=5000 valgrind --tool=callgrind ./build/release/bench/bench_SamplerModulationBench
//       --benchmark_filter='BM_VoiceModulated/256'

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

namespace {

using ostrel_base::ParamValue;
using ostrel_module::RuzirIdaveze;

constexpr uint32_t kModSampleFrames = 44100 * 4;

void modFixedIterations(benchmark::internal::Benchmark* b)
{
    ostrel_bench::iterationsFromEnvironment(b, "SAMPLERBENCH_ITERATIONS");
}

// A sampler with one zone over a looping mono sine of four seconds, one voice sounding, its
// buses set up as asked before the graph is built (the build wires them).
struct ModRig {
    ModRig(bool modulated, uint32_t frames)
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
                                                                kModSampleFrames, 1, 0);
        float* s = audio->getAudioBufferList()->channelData(0);
        for (uint32_t i = 0; i < audio->getNumFrames(); ++i)
            s[i] = std::sin(float(i) * 2.0f * 3.14159265f * 440.0f / 44100.0f);
        m->getBufferInfo(0)->setSampleRate(44100.0f);
        m->makeNewAudioBufferActive(0, audio);
        ostrel_model::ZoneInfo* zone = m->getZoneInfo(0);
        zone->setZoneParam(5023, ParamValue::fromFloat(90.0f)); // the filter works
        zone->setZoneParam(5026, ParamValue::fromInt(1));
        zone->setZoneParam(5018, ParamValue::fromFloat(10.0f)); // envelopes moving all through
        zone->setZoneParam(5034, ParamValue::fromFloat(10.0f));
        zone->setZoneParam(RuzirIdaveze::kNumVoices, ParamValue::fromInt(1));
        if (modulated) {
            zone->setZoneParam(RuzirIdaveze::kModSrc1, ParamValue::fromInt(RuzirIdaveze::kSourceLfo1));
            zone->setZoneParam(RuzirIdaveze::kModDest1, ParamValue::fromInt(RuzirIdaveze::kDestCutoff));
            zone->setZoneParam(RuzirIdaveze::kModAmount1, ParamValue::fromFloat(0.5f));
            zone->setZoneParam(RuzirIdaveze::kModSrc2, ParamValue::fromInt(RuzirIdaveze::kSourceFilterEnv));
            zone->setZoneParam(RuzirIdaveze::kModDest2, ParamValue::fromInt(RuzirIdaveze::kDestSampleStart));
            zone->setZoneParam(RuzirIdaveze::kModAmount2, ParamValue::fromFloat(0.3f));
        } else {
            for (uint32_t id : {RuzirIdaveze::kModSrc1, RuzirIdaveze::kModDest1, RuzirIdaveze::kModSrc2,
                                RuzirIdaveze::kModDest2})
                zone->setZoneParam(id, ParamValue::fromInt(0));
        }
        m->preProdSetup(engine->ctx);
        m->initProdData();
        ostrel_event::MidiEvent* e = ostrel_event::MidiEvent::createNoteOn(engine->mm, 0, 60.0f, 1.0f);
        e->setTag(0);
        zone->getPolyNode()->handleNoteEvent(e, 0);
        engine->domain->drainAutoreleasePool();
    }
    void renderZone()
    {
        ostrel_model::ZoneInfo* zone = m->getZoneInfo(0);
        zone->getNodeGraph()->beginCycle(engine->ctx);
        benchmark::DoNotOptimize(zone->getFanoutNode()->render(engine->ctx, nullptr));
    }
    ostrel_bench::BenchEngine* engine = nullptr;
    RuzirIdaveze* m = nullptr;
};

void voiceBench(benchmark::State& state, bool modulated)
{
    const uint32_t frames = uint32_t(state.range(0));
    static ModRig* rigs[2][2] = {};
    ModRig*& rig = rigs[modulated ? 1 : 0][frames == 64 ? 0 : 1];
    if (!rig)
        rig = new ModRig(modulated, frames);
    for (auto _ : state)
        rig->renderZone();
    state.counters["ns_per_frame"] = benchmark::Counter(double(state.iterations()) * frames,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_VoiceModulated(benchmark::State& state) { voiceBench(state, true); }
BENCHMARK(BM_VoiceModulated)->Arg(64)->Arg(256)->Apply(modFixedIterations);

void BM_VoicePlain(benchmark::State& state) { voiceBench(state, false); }
BENCHMARK(BM_VoicePlain)->Arg(64)->Arg(256)->Apply(modFixedIterations);

} // namespace

BENCHMARK_MAIN();
