// fixed_effects_cycle: the fixed plug-in effects ("Pitch Shifter", "Reverb", "Dynamics")
// against their plug-ins' own runs, at 64 and 1024 frames, in the same process:
//
// - BM_FixedModule<T>: the whole module's cycle (preRender, render, postRender) on a stereo
//   sine in its audio input: the input handed to the unit, the plug-in run, the output (with
//   the module's own dry/wet mix, the dry share delayed by the plug-in's latency) written to its
//   output port. Where the buffers fit (Dynamics; the reverb and the pitch shifter at full wet)
//   the plug-in runs on the module's own buffers, so nothing is copied; the reverb and the
//   pitch shifter are measured at their default mix (50), the module's own mix included.
// - BM_FixedPlugin<T>: lilv_instance_run of the same module's plug-in instance on the same
//   buffers (the unit's port buffers, the sine in its inputs), nothing around it.
//
// The module costs fixed_effects_cycle/<type>/module/<frames> over .../plugin/<frames> times as
// much as its plug-in.
//
//   taskset -c 3 build/release/bench/bench_FixedAuBench --benchmark_filter=fixed_effects_cycle
//       --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true
//
// With FIXED_AU_BENCH_ITERATIONS=N every benchmark runs N cycles (for callgrind: two runs at
// different N give the cost per cycle as the difference of their totals over that of N).

#include "BenchEngine.h"

#include "engine/AllLayers.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/Port.h"
#include "module/audio/CustomAuTypes.h"
#include "plat/lv2/HostedUnit.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using ostrel_model::Port;
using ostrel_module::CustomAu;

// Frames run before the timing (and the check that something sounds): past the pitch
// shifter's latency (8192 frames), so both sides are measured in their steady state.
constexpr uint32_t kFixedBenchWarmUpFrames = 16384;

ostrel_bench::BenchEngine& fixedBenchEngine()
{
    static ostrel_bench::BenchEngine* e = [] {
        ostrel_model::installAllLayers();
        auto* engine = new ostrel_bench::BenchEngine();
        CustomAu::setUnitSearchPath("/usr/lib/lv2");
        return engine;
    }();
    return *e;
}

float fixedBenchSine(uint32_t i, uint32_t c) { return 0.5f * std::sin(0.0576f * float(i) + 0.3f * float(c)); }

// The settings a module is measured at: its defaults, the pitch shifter a fifth up (it shifts
// nothing at 0 cents).
template <class T>
void fixedBenchSettings(T*)
{
}
template <>
void fixedBenchSettings<ostrel_module::PitchAu>(ostrel_module::PitchAu* m)
{
    m->setFloatParam(ostrel_module::PitchAu::kPitch, 700.0f);
}

// A module of type T as the dispatcher and the main thread set one up, rendering; aborts
// without its plug-in (no figure of a module that renders silence).
template <class T>
T* fixedBenchModule(ostrel_bench::BenchEngine& e, uint32_t frames, void (*setUp)(T*))
{
    e.setFrames(48000.0, frames, 8);
    T* m = e.keep(T::create(e.mm));
    m->setUpAsNewModule(e.keep(T::createModuleMeta(e.mm)), T::kName);
    m->setEngineContext(e.ctx);
    m->preProdSetup(e.ctx);
    m->preProdUISetup();
    m->postPreProdSetup();
    m->initProdData();
    m->setStateCode(5);
    if (!m->getUnit())
        std::abort();
    setUp(m);
    // No patchbay: the input reads its own buffer, which the bench fills as a source would.
    m->getPortById(CustomAu::kAudioInPort)->setKeepOwnBuffer(1);
    m->preRender(e.ctx);
    auto* in = dynamic_cast<ostrel_model::MediaBufferAudio*>(
        m->getPortBuffer(e.ctx, Port::kTypeAudio, Port::kDirInput, 0));
    if (!in)
        std::abort();
    for (uint32_t c = 0; c < in->getNumChannels(); ++c)
        for (uint32_t i = 0; i < frames; ++i)
            ostrel_bench::channelOf(in, c)[i] = fixedBenchSine(i, c);
    return m;
}

[[gnu::noinline]] void fixedBenchCycle(CustomAu* m, ostrel_model::RenderContext* ctx)
{
    m->preRender(ctx);
    m->render(ctx);
    m->postRender(ctx);
}

template <class T>
void BM_FixedModule(benchmark::State& state)
{
    ostrel_bench::BenchEngine& e = fixedBenchEngine();
    const uint32_t frames = uint32_t(state.range(0));
    T* m = fixedBenchModule<T>(e, frames, &fixedBenchSettings<T>);
    float peak = 0.0f;
    auto* out = dynamic_cast<ostrel_model::MediaBufferAudio*>(
        m->getPortBuffer(e.ctx, Port::kTypeAudio, Port::kDirOutput, 0));
    for (uint32_t k = 0; k < kFixedBenchWarmUpFrames / frames; ++k)
        fixedBenchCycle(m, e.ctx);
    for (auto _ : state) {
        fixedBenchCycle(m, e.ctx);
        benchmark::ClobberMemory();
        peak = std::max(peak, std::fabs(ostrel_bench::channelOf(out, 0)[frames - 1]));
    }
    // A figure of a module that rendered nothing is worth nothing.
    if (!(peak > 1e-4f))
        state.SkipWithError("the module's output stayed silent");
    e.domain->drainAutoreleasePool();
}

template <class T>
void BM_FixedPlugin(benchmark::State& state)
{
    ostrel_bench::BenchEngine& e = fixedBenchEngine();
    const uint32_t frames = uint32_t(state.range(0));
    T* m = fixedBenchModule<T>(e, frames, &fixedBenchSettings<T>);
    ostrel_plat::HostedUnit* unit = m->getUnit();
    const uint32_t ins = unit->busChannelCount(ostrel_plat::HostedUnit::kScopeInput, 0);
    for (uint32_t c = 0; c < ins; ++c)
        if (float* to = unit->inputChannel(0, c))
            for (uint32_t i = 0; i < frames; ++i)
                to[i] = fixedBenchSine(i, c);
    float peak = 0.0f;
    for (uint32_t k = 0; k < kFixedBenchWarmUpFrames / frames; ++k)
        unit->runPluginOnly(frames);
    for (auto _ : state) {
        unit->runPluginOnly(frames);
        benchmark::ClobberMemory();
        if (const float* l = unit->outputChannel(0, 0))
            peak = std::max(peak, std::fabs(l[frames - 1]));
    }
    if (!(peak > 1e-4f))
        state.SkipWithError("the plug-in's output stayed silent");
    e.domain->drainAutoreleasePool();
}

void fixedBenchIterations(benchmark::internal::Benchmark* b)
{
    b->Arg(64)->Arg(1024);
    ostrel_bench::iterationsFromEnvironment(b, "FIXED_AU_BENCH_ITERATIONS");
}

template <class T>
void fixedBenchRegister(const char* type)
{
    const std::string base = std::string("fixed_effects_cycle/") + type;
    benchmark::RegisterBenchmark((base + "/module").c_str(), BM_FixedModule<T>)->Apply(fixedBenchIterations);
    benchmark::RegisterBenchmark((base + "/plugin").c_str(), BM_FixedPlugin<T>)->Apply(fixedBenchIterations);
}

// Registered before main runs, in the order the catalogue lists the three.
const bool kFixedBenchRegistered = [] {
    fixedBenchRegister<ostrel_module::ReverbAu>("reverb");
    fixedBenchRegister<ostrel_module::PitchAu>("pitch");
    fixedBenchRegister<ostrel_module::DynamicsAu>("dynamics");
    return true;
}();

} // namespace
