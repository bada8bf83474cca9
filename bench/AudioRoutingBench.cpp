// The audio routing modules' renders against hand-written references in the same run.
//
// - BM_AudioMixerModule/64 and /256: the mixer's render with four stereo inputs connected,
//   every gain settled (volumes and pans set away from unity); BM_HandMixer/64 and /256: the
//   same sum written out (four pan-gain multiply-adds per channel and frame).
// - BM_AudioSwitchModule/256, /1024, /2048 and /4096: the switch of four stereo inputs set by
//   hand, while no fade runs (a block copy of the chosen input per cycle); BM_SwitchMemcpy at
//   the same periods: memcpy of the same two channels.
// - BM_AudioSwitchFading at the same periods: the same switch with a 100 ms fade always
//   running (a new one starts when one ends): the per-frame crossfade, reported per cycle.
// - BM_AudioOutModule/64, /256, /1024, /2048 and /4096: the output module settled at volume
//   100 (a copy of its two channels); BM_AudioOutMemcpy at the same periods: memcpy of the
//   same two channels.
//
// The sources hold kMaxFrames (4096) frames, the longest period. Under callgrind the copies of
// 4096 frames count about one instruction per byte: glibc copies blocks that long with
// `rep movsb`, which valgrind counts once per byte moved.
//
// ns_per_sample is wall time per output frame; Google Benchmark prints it with an "s" suffix,
// but the value is in nanoseconds. Pin the run to one core and compare in one output:
//
//   taskset -c 2 ./bench_AudioRoutingBench
//
// or count instructions per cycle (AUDIOROUTINGBENCH_ITERATIONS fixes the count). Every
// benchmark runs its cycle through a function of its own (moduleCycle, handMixCycle,
// memcpyCycle), so only the cycles are counted, not the set-up the first benchmark of a run
// makes:
//
//   AUDIOROUTINGBENCH_ITERATIONS=20000 valgrind --tool=callgrind --toggle-collect='*moduleCycle*'
//       ./bench_AudioRoutingBench --benchmark_filter='BM_AudioMixerModule/256/'
//   (--toggle-collect='*handMixCycle*' for BM_HandMixer, '*memcpyCycle*' for the copies)

#include "base/VectorOps.h"
#include "engine/AllLayers.h"
#include "model/framework/BusPort.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/Patchbay.h"
#include "model/framework/Port.h"
#include "model/framework/PortMeta.h"
#include "model/framework/LevelHelpers.h"
#include "module/audio/AudioIo.h"
#include "module/audio/AudioMixer.h"
#include "module/audio/AudioSwitch.h"
#include "node/PanVolNode.h"

#include "BenchEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;
using ostrel_model::Port;
using ostrel_model::PortKey;

namespace {

constexpr double kRate = 48000.0;
constexpr uint32_t kControlRate = 8;
constexpr uint32_t kMaxFrames = 4096;

ostrel_bench::BenchEngine& engine()
{
    static ostrel_bench::BenchEngine* e = [] {
        ostrel_model::installAllLayers();
        auto* made = new ostrel_bench::BenchEngine();
        made->setFrames(kRate, kMaxFrames, kControlRate);
        return made;
    }();
    return *e;
}

void perSample(benchmark::State& state, uint32_t frames)
{
    state.counters["ns_per_sample"] = benchmark::Counter(
        double(frames) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void framesArgs(benchmark::internal::Benchmark* b)
{
    b->Arg(64)->Arg(256);
    ostrel_bench::iterationsFromEnvironment(b, "AUDIOROUTINGBENCH_ITERATIONS");
}

// The switch and the output module from the usual periods to long ones, where their fixed
// work per cycle weighs least against the copy.
void switchArgs(benchmark::internal::Benchmark* b)
{
    b->Arg(256)->Arg(1024)->Arg(2048)->Arg(4096);
    ostrel_bench::iterationsFromEnvironment(b, "AUDIOROUTINGBENCH_ITERATIONS");
}

void outArgs(benchmark::internal::Benchmark* b)
{
    b->Arg(64)->Arg(256)->Arg(1024)->Arg(2048)->Arg(4096);
    ostrel_bench::iterationsFromEnvironment(b, "AUDIOROUTINGBENCH_ITERATIONS");
}

// A patchbay with stereo sources the benchmarks fill once, sized for the largest cycle.
struct Sources {
    ostrel_model::Patchbay* patchbay = nullptr;
    Port* ports[8] = {};

    explicit Sources(ostrel_bench::BenchEngine& e)
    {
        patchbay = e.keep(ostrel_model::Patchbay::create(e.mm, ostrel_model::Patchbay::kModuleBuckets, e.ctx, nullptr,
                                                         ostrel_model::Patchbay::kLevelMaster));
        patchbay->setupZeroedPortsAndBuffers();
        for (uint32_t k = 0; k < 8; ++k) {
            ostrel_model::PortMeta* meta = ostrel_model::PortMeta::create(e.mm);
            meta->setType(Port::kTypeAudio);
            meta->setDirection(Port::kDirOutput);
            meta->setNumChannels(2);
            ports[k] = e.keep(ostrel_model::BusPort::create(
                e.mm, PortKey::make(Port::kTypeAudio, Port::kDirOutput, int32_t(100 + k), ostrel_model::Patchbay::kLevelMaster),
                meta, patchbay, e.ctx));
            patchbay->addPort(ports[k]);
            for (uint32_t c = 0; c < 2; ++c) {
                float* s = channel(k, c);
                for (uint32_t i = 0; i < kMaxFrames; ++i)
                    s[i] = 0.5f * std::sin(float(i) * 0.0571f * float(k + 1) + float(c));
            }
        }
    }
    float* channel(uint32_t k, uint32_t c)
    {
        return dynamic_cast<MediaBufferAudio*>(ports[k]->getMediaBuffer())->getAudioBufferList()->channelData(c);
    }
};

Sources& sources()
{
    static Sources* s = new Sources(engine());
    return *s;
}

void connect(Port* a, Port* b)
{
    a->addConnection(b);
    b->addConnection(a);
}

template <class T>
T* routingModule(ostrel_bench::BenchEngine& e, T* m, ostrel_model::ModuleMeta* meta)
{
    e.keep(m);
    m->setUpAsNewModule(meta, T::kName);
    m->setEngineContext(e.ctx);
    m->preProdSetup(e.ctx);
    m->initProdData();
    m->setCurrPresetInOwnPool(0, 0);
    return m;
}

__attribute__((noinline)) void moduleCycle(ostrel_model::StandardModule* m, ostrel_model::RenderContext* ctx)
{
    m->render(ctx);
}

// The set-up's cycles (at the largest period, to settle glides), kept out of the counted
// function: forty of them at 4096 frames would add as much as a cycle's whole fixed work to
// each of 20,000 counted ones.
__attribute__((noinline)) void settleCycles(ostrel_model::StandardModule* m, ostrel_model::RenderContext* ctx,
                                            uint32_t count)
{
    for (uint32_t k = 0; k < count; ++k)
        m->render(ctx);
}

// The copy references: two channels of `frames` samples, the source pointers found once.
__attribute__((noinline)) void memcpyCycle(float (*out)[kMaxFrames], const float* const* from, uint32_t frames)
{
    for (uint32_t c = 0; c < 2; ++c)
        std::memcpy(out[c], from[c], sizeof(float) * frames);
}

float* outChannel(ostrel_model::StandardModule* m, uint32_t portId, uint32_t c)
{
    auto* b = dynamic_cast<MediaBufferAudio*>(m->getPortById(portId)->getMediaBuffer());
    return b ? b->getAudioBufferList()->channelData(c) : nullptr;
}

// --- the mixer ---

constexpr float kMixVolumes[4] = {100.0f, 90.0f, 80.0f, 95.0f};
constexpr float kMixPans[4] = {0.0f, -0.5f, 0.75f, 0.25f};

ostrel_module::AudioMixer* mixerModule()
{
    static ostrel_module::AudioMixer* m = [] {
        ostrel_bench::BenchEngine& e = engine();
        auto* made = routingModule(e, ostrel_module::AudioMixer::create(e.mm),
                                   ostrel_module::AudioMixer::createModuleMeta(e.mm));
        for (uint32_t i = 0; i < 4; ++i) {
            connect(made->getPortById(ostrel_module::AudioMixer::kFirstInPort + i), sources().ports[i]);
            made->setIndexedFloatParam(ostrel_module::AudioMixer::kVolumeParam, i, kMixVolumes[i]);
            made->setIndexedFloatParam(ostrel_module::AudioMixer::kPanParam, i, kMixPans[i]);
        }
        // Settled: every glide within reach of its target.
        settleCycles(made, e.ctx, 40);
        return made;
    }();
    return m;
}

void BM_AudioMixerModule(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    ostrel_bench::BenchEngine& e = engine();
    ostrel_module::AudioMixer* m = mixerModule();
    e.setFrames(kRate, frames, kControlRate);
    moduleCycle(m, e.ctx);
    for (auto _ : state) {
        moduleCycle(m, e.ctx);
        benchmark::ClobberMemory();
    }
    perSample(state, frames);
    e.setFrames(kRate, kMaxFrames, kControlRate);
}
BENCHMARK(BM_AudioMixerModule)->Apply(framesArgs);

// Four pan-gain multiply-adds per channel and frame, in blocks of eight with the pointers
// declared apart, so the compiler vectorizes it as it does the module's vector operations.
__attribute__((noinline)) void handMixCycle(const float* const (*in)[2], const float (*gains)[2],
                                            float (*out)[kMaxFrames], uint32_t frames)
{
    for (uint32_t c = 0; c < 2; ++c) {
        const float* __restrict x0 = in[0][c];
        const float* __restrict x1 = in[1][c];
        const float* __restrict x2 = in[2][c];
        const float* __restrict x3 = in[3][c];
        float* __restrict o = out[c];
        const float g0 = gains[0][c], g1 = gains[1][c], g2 = gains[2][c], g3 = gains[3][c];
        uint32_t f = 0;
        OSTREL_NO_LOOP_CARRIED_DEPS
        for (; f + 8 <= frames; f += 8) {
            OSTREL_NO_LOOP_CARRIED_DEPS
            for (uint32_t j = 0; j < 8; ++j)
                o[f + j] = x0[f + j] * g0 + x1[f + j] * g1 + x2[f + j] * g2 + x3[f + j] * g3;
        }
        for (; f < frames; ++f)
            o[f] = x0[f] * g0 + x1[f] * g1 + x2[f] * g2 + x3[f] * g3;
    }
}

void BM_HandMixer(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    ostrel_module::AudioMixer* m = mixerModule();
    float gains[4][2];
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t c = 0; c < 2; ++c)
            gains[i][c] = m->getStage(i)->getTargetGain(c);
    const float* in[4][2] = {};
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t c = 0; c < 2; ++c)
            in[i][c] = sources().channel(i, c);
    static float out[2][kMaxFrames];
    handMixCycle(in, gains, out, frames);
    // The module's figure counts only when both give the same mix.
    const float* mixed = outChannel(m, ostrel_module::AudioMixer::kAudioOutPort, 1);
    bool same = mixed != nullptr;
    for (uint32_t f = 0; same && f < frames; ++f)
        same = std::fabs(mixed[f] - out[1][f]) < 1e-5f;
    ostrel_bench::checkSame("BM_HandMixer", same, "right channel");
    for (auto _ : state) {
        handMixCycle(in, gains, out, frames);
        benchmark::ClobberMemory();
    }
    perSample(state, frames);
}
BENCHMARK(BM_HandMixer)->Apply(framesArgs);

// --- the switch ---

// Made while the context stands at kMaxFrames (every benchmark leaves it there), so its
// buffers hold the longest cycle.
ostrel_module::AudioSwitch* switchModule(float crossfadeMs)
{
    ostrel_bench::BenchEngine& e = engine();
    auto* m = routingModule(e, ostrel_module::AudioSwitch::createSized(e.mm, 4),
                            ostrel_module::AudioSwitch::makeModuleMeta(e.mm, 4));
    for (uint32_t k = 0; k < 4; ++k)
        connect(m->getPortById(ostrel_module::AudioSwitch::kFirstInPort + k), sources().ports[4 + k]);
    m->setFloatParam(ostrel_module::AudioSwitch::kCrossfadeParam, crossfadeMs);
    m->setIntParam(ostrel_module::AudioSwitch::kSwitchValueParam, 2);
    settleCycles(m, e.ctx, 4);
    return m;
}

void BM_AudioSwitchModule(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    ostrel_bench::BenchEngine& e = engine();
    static ostrel_module::AudioSwitch* m = switchModule(0.0f);
    e.setFrames(kRate, frames, kControlRate);
    moduleCycle(m, e.ctx);
    const float* o = outChannel(m, ostrel_module::AudioSwitch::kAudioOutPort, 1);
    ostrel_bench::checkSame("BM_AudioSwitchModule",
                            o && std::memcmp(o, sources().channel(6, 1), sizeof(float) * frames) == 0, "input 3");
    for (auto _ : state) {
        moduleCycle(m, e.ctx);
        benchmark::ClobberMemory();
    }
    perSample(state, frames);
    e.setFrames(kRate, kMaxFrames, kControlRate);
}
BENCHMARK(BM_AudioSwitchModule)->Apply(switchArgs);

void BM_SwitchMemcpy(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    static float out[2][kMaxFrames];
    // The source channels found once: the reference is the copy alone.
    const float* from[2] = {sources().channel(6, 0), sources().channel(6, 1)};
    for (auto _ : state) {
        memcpyCycle(out, from, frames);
        benchmark::ClobberMemory();
    }
    perSample(state, frames);
}
BENCHMARK(BM_SwitchMemcpy)->Apply(switchArgs);

void BM_AudioSwitchFading(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    ostrel_bench::BenchEngine& e = engine();
    static ostrel_module::AudioSwitch* m = switchModule(100.0f);
    e.setFrames(kRate, frames, kControlRate);
    int32_t next = 0;
    for (auto _ : state) {
        if (m->getFromInput() < 0) {
            m->startCrossfade(next);
            next = (next + 1) % 4;
        }
        moduleCycle(m, e.ctx);
        benchmark::ClobberMemory();
    }
    perSample(state, frames);
    e.setFrames(kRate, kMaxFrames, kControlRate);
}
BENCHMARK(BM_AudioSwitchFading)->Apply(switchArgs);

// --- the output module ---

void BM_AudioOutModule(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    ostrel_bench::BenchEngine& e = engine();
    static ostrel_module::AudioOut* m = [] {
        ostrel_bench::BenchEngine& en = engine();
        auto* made = routingModule(en, ostrel_module::AudioOut::create(en.mm),
                                   ostrel_module::AudioOut::createModuleMeta(en.mm));
        connect(made->getPortById(ostrel_module::AudioIoModule::kAudioInPort), sources().ports[0]);
        settleCycles(made, en.ctx, 4);
        return made;
    }();
    e.setFrames(kRate, frames, kControlRate);
    moduleCycle(m, e.ctx);
    bool same = true;
    for (uint32_t c = 0; c < 2; ++c) {
        const float* o = outChannel(m, ostrel_module::AudioIoModule::kAudioOutPort, c);
        same = same && o && std::memcmp(o, sources().channel(0, c), sizeof(float) * frames) == 0;
    }
    ostrel_bench::checkSame("BM_AudioOutModule", same, "a copy");
    for (auto _ : state) {
        moduleCycle(m, e.ctx);
        benchmark::ClobberMemory();
    }
    perSample(state, frames);
    e.setFrames(kRate, kMaxFrames, kControlRate);
}
BENCHMARK(BM_AudioOutModule)->Apply(outArgs);

void BM_AudioOutMemcpy(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    static float out[2][kMaxFrames];
    const float* from[2] = {sources().channel(0, 0), sources().channel(0, 1)};
    for (auto _ : state) {
        memcpyCycle(out, from, frames);
        benchmark::ClobberMemory();
    }
    perSample(state, frames);
}
BENCHMARK(BM_AudioOutMemcpy)->Apply(outArgs);

} // namespace
