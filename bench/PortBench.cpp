// Ports and the patchbay cycle, in one run:
//
// - GetBuffer/N: an audio input (2 channels, 256 frames) with N connected sources, per cycle
//   the cycle start and one getBuffer: 1 source hands the source's buffer out, 2 and 8 sum
//   them into the input's own buffer; against HandSum/N, the same sum written out as a loop.
// - PatchbayCycle: a master patchbay of 200 ports (50 CV bus pairs, 40 audio bus pairs with
//   gain, 20 MIDI direct ports without endpoint), per cycle preRender, one getBuffer on every
//   bus output (the readers of a cycle) and postRender.
//
// Per-iteration figures are per cycle. For instruction counts:
//
//   valgrind --tool=callgrind --toggle-collect='*getBufferCycle*' ./bench_PortBench
//       --benchmark_filter='BM_GetBuffer/8$'

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/MemoryManager.h"
#include "base/String.h"
#include "model/framework/MidiDirectPort.h"
#include "model/device/RenderContext.h"
#include "model/framework/BusPort.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/Patchbay.h"
#include "model/framework/Port.h"
#include "model/framework/PortMeta.h"

#include "BenchEngine.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

using namespace ostrel_model;

namespace {

constexpr uint32_t kFrames = 256;
constexpr uint32_t kControlRate = 8;

struct Engine : ostrel_bench::BenchEngine {
    Engine() { setFrames(48000.0, kFrames, kControlRate); }
    PortMeta* meta(uint32_t type, uint32_t direction, uint32_t channels)
    {
        PortMeta* m = PortMeta::create(mm);
        m->setType(type);
        m->setDirection(direction);
        m->setNumChannels(channels);
        return m;
    }
    Patchbay* patchbay()
    {
        Patchbay* p = Patchbay::create(mm, Patchbay::kModuleBuckets, ctx, nullptr, Patchbay::kLevelMaster);
        p->retain();
        p->setupZeroedPortsAndBuffers();
        return p;
    }
};

Engine& engine()
{
    static Engine e;
    return e;
}

// One reader's cycle; out of line so callgrind can count it.
__attribute__((noinline)) MediaBuffer* getBufferCycle(Port* in, RenderContext* ctx)
{
    in->releaseMidiEvents(ctx);
    return in->getBuffer(ctx);
}

void BM_GetBuffer(benchmark::State& state)
{
    Engine& e = engine();
    const uint32_t sources = uint32_t(state.range(0));
    Patchbay* bay = e.patchbay();
    Port* in = Port::create(e.mm, PortKey::make(2, 0, 0, -1), e.meta(2, 0, 2), bay, e.ctx, nullptr);
    bay->addPort(in);
    for (uint32_t i = 0; i < sources; ++i) {
        Port* out = Port::create(e.mm, PortKey::make(2, 1, int32_t(i), -1), e.meta(2, 1, 2), bay, e.ctx, nullptr);
        bay->addPort(out);
        in->connectPorts(out->getPortKey());
    }
    if (in->getNumConnections() != sources)
        std::abort();
    for (auto _ : state)
        benchmark::DoNotOptimize(getBufferCycle(in, e.ctx));
    state.counters["sources"] = double(sources);
    e.domain->drainAutoreleasePool();
}
BENCHMARK(BM_GetBuffer)->Arg(1)->Arg(2)->Arg(8);

// The same sum as a plain loop over plain arrays.
__attribute__((noinline)) void handSumCycle(float* const* sources, uint32_t n, float* left, float* right)
{
    for (uint32_t f = 0; f < kFrames; ++f) {
        left[f] = 0.0f;
        right[f] = 0.0f;
    }
    for (uint32_t s = 0; s < n; ++s) {
        const float* l = sources[2 * s];
        const float* r = sources[2 * s + 1];
        for (uint32_t f = 0; f < kFrames; ++f) {
            left[f] += l[f];
            right[f] += r[f];
        }
    }
}

void BM_HandSum(benchmark::State& state)
{
    const uint32_t n = uint32_t(state.range(0));
    std::vector<std::vector<float>> channels(2 * n, std::vector<float>(kFrames, 0.25f));
    std::vector<float*> heads;
    for (auto& c : channels)
        heads.push_back(c.data());
    std::vector<float> left(kFrames), right(kFrames);
    for (auto _ : state) {
        handSumCycle(heads.data(), n, left.data(), right.data());
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HandSum)->Arg(1)->Arg(2)->Arg(8);

__attribute__((noinline)) void patchbayCycle(Patchbay* bay, const std::vector<Port*>& readers, RenderContext* ctx)
{
    bay->preRender(ctx);
    for (Port* p : readers)
        benchmark::DoNotOptimize(p->getBuffer(ctx));
    bay->postRender(ctx);
}

void BM_PatchbayCycle(benchmark::State& state)
{
    Engine& e = engine();
    Patchbay* bay = e.patchbay();
    std::vector<Port*> readers;
    auto busPair = [&](uint32_t type, int32_t index, uint32_t channels, bool gain) {
        BusPort* in = BusPort::create(e.mm, PortKey::make(type, 0, index, -1), e.meta(type, 0, channels), bay, e.ctx);
        BusPort* out = BusPort::create(e.mm, PortKey::make(type, 1, index, -1), e.meta(type, 1, channels), bay, e.ctx);
        in->setBus(out);
        out->setBus(in);
        out->setGainEnabled(gain ? 1 : 0);
        out->setGain(0.5f);
        bay->addPort(in);
        bay->addPort(out);
        readers.push_back(out);
    };
    for (int32_t i = 0; i < 50; ++i)
        busPair(0, 100 + i, 1, false);
    for (int32_t i = 0; i < 40; ++i)
        busPair(2, 100 + i, 2, true);
    for (int32_t i = 0; i < 20; ++i)
        bay->addPort(MidiDirectPort::create(e.mm, PortKey::make(1, uint32_t(i & 1), i, -1), e.meta(1, i & 1, 1), bay,
                                            e.ctx));
    if (bay->getPortRenderList()->size() != 200)
        std::abort();
    for (auto _ : state)
        patchbayCycle(bay, readers, e.ctx);
    state.counters["ports"] = 200;
    e.domain->drainAutoreleasePool();
}
BENCHMARK(BM_PatchbayCycle);

} // namespace
