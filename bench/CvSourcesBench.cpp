// The CV sources and the parameter modulator per render cycle, each beside a reference in the
// same run (48 kHz, control rate 8, so 64 and 1024 frames are 8 and 128 control frames):
//
// - BM_DualLfo/<frames>: a running dual LFO, both voices sine in beats (the clock units), the
//   clock input unconnected (every beat reads 0, which costs the same arithmetic).
//   BM_TwoLfoNodes/<frames>: the reference, two bare LfoNodes (sine, beats) at control rate.
// - BM_Envelope/<frames>: an envelope held in its attack (one power function a frame).
//   BM_EnvelopeHand/<frames>: the reference, a hand-written loop of the same curve.
// - BM_ParamModVoice/<frames>: the parameter modulator with one voice on a float parameter of
//   another module, its input a ramp (a send every 10 ms). BM_ParamModNode/<frames>: the
//   reference, ParamModNode::applyValues alone on the same values.
//
//   taskset -c 2 ./build/bench/bench/bench_CvSourcesBench --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true

#include "base/String.h"
#include "engine/AllLayers.h"
#include "model/framework/BusPort.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/Patchbay.h"
#include "model/framework/Port.h"
#include "model/framework/PortMeta.h"
#include "model/session/Group.h"
#include "module/midi/DualLfo.h"
#include "module/midi/Envelope.h"
#include "module/midi/ParamMod.h"
#include "node/LfoNode.h"
#include "node/Node.h"
#include "node/ParamModNode.h"

#include "BenchEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

using ostrel_model::MediaBuffer;
using ostrel_model::Port;
using ostrel_module::DualLfo;
using ostrel_module::Envelope;
using ostrel_module::ParamMod;

// Times control-rate sources and a parameter modulator against bare nodes or a hand-written loop
// doing the matching work. Every benchmark takes the one shared engine, sets its frame count, and
// only then builds modules, nodes or buffers, since their sizes follow from that count. The
// measured call sits in a small non-inlined function, so it stays a separate symbol with nothing
// else in it. The envelope and modulator module runs also check a result before their timed loops
// start.
constexpr double kCvRate = 48000.0;
constexpr uint32_t kCvControlRate = 8;

// The layers are installed once, before the engine exists. The engine keeps the last frame count
// it was given, so a benchmark must not rely on the size an earlier one left behind.
ostrel_bench::BenchEngine& cvEngine()
{
    static ostrel_bench::BenchEngine* e = [] {
        ostrel_model::installAllLayers();
        return new ostrel_bench::BenchEngine();
    }();
    return *e;
}

// T has to supply create, createModuleMeta and kName. The context goes in before preProdSetup and
// initProdData, and setFrames has to come before this call so that setup sees the run's sizes.
template <class T>
T* cvModule(ostrel_bench::BenchEngine& e)
{
    T* m = e.keep(T::create(e.mm));
    m->setUpAsNewModule(T::createModuleMeta(e.mm), T::kName);
    m->setEngineContext(e.ctx);
    m->preProdSetup(e.ctx);
    m->initProdData();
    return m;
}

// --- LFO ---

__attribute__((noinline)) void dualLfoCycle(DualLfo* lfo, ostrel_model::RenderContext* ctx) { lfo->render(ctx); }

void BM_DualLfo(benchmark::State& state)
{
    ostrel_bench::BenchEngine& e = cvEngine();
    e.setFrames(kCvRate, uint32_t(state.range(0)), kCvControlRate);
    DualLfo* lfo = cvModule<DualLfo>(e);
    lfo->setIntParam(DualLfo::kRunMode, 1);
    lfo->setIntParam(DualLfo::kRunState, 1);
    // The two voices run at 4 and 5, the same values BM_TwoLfoNodes gives its nodes; change both
    // places together or the pair stops being comparable.
    for (uint32_t v = 0; v < 2; ++v) {
        lfo->setIndexedIntParam(DualLfo::kWaveform, v, DualLfo::kSine);
        lfo->setIndexedIntParam(DualLfo::kBaseUnit, v, DualLfo::kUnitBeats);
        lfo->setIndexedFloatParam(DualLfo::kFrequency, v, 4.0f + float(v));
    }
    for (auto _ : state) {
        dualLfoCycle(lfo, e.ctx);
        benchmark::ClobberMemory();
    }
    // One item is one control frame, so 1024 audio frames count 128 items an iteration and the
    // rates at both sizes can be compared.
    state.SetItemsProcessed(int64_t(state.iterations()) * e.ctx->getNumCtlFrames());
    e.domain->drainAutoreleasePool();
}

__attribute__((noinline)) void twoNodesCycle(ostrel_node::LfoNode* a, ostrel_node::LfoNode* b, MediaBuffer* outA,
                                             MediaBuffer* outB, ostrel_model::RenderContext* ctx)
{
    a->render(ctx, outA);
    b->render(ctx, outB);
}

void BM_TwoLfoNodes(benchmark::State& state)
{
    ostrel_bench::BenchEngine& e = cvEngine();
    const uint32_t frames = uint32_t(state.range(0));
    e.setFrames(kCvRate, frames, kCvControlRate);
    ostrel_node::LfoNode* nodes[2];
    MediaBuffer* outs[2];
    for (uint32_t v = 0; v < 2; ++v) {
        nodes[v] = e.keep(ostrel_node::LfoNode::create(e.mm, nullptr, ostrel_node::Node::kControlRate));
        nodes[v]->setWaveform(ostrel_node::LfoNode::kSine);
        nodes[v]->setUnit(ostrel_node::LfoNode::kUnitBeat);
        nodes[v]->setFreqOrPeriod(4.0f + float(v));
        // The length is in control frames, 8 or 128, and has to match what the context renders in
        // a cycle.
        outs[v] = e.keep(MediaBuffer::create(e.mm, MediaBuffer::kMediaCv, 4, frames / kCvControlRate));
    }
    for (auto _ : state) {
        twoNodesCycle(nodes[0], nodes[1], outs[0], outs[1], e.ctx);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * e.ctx->getNumCtlFrames());
}

// --- envelope ---

__attribute__((noinline)) void envelopeCycle(Envelope* env, ostrel_model::RenderContext* ctx) { env->render(ctx); }

// Each call makes a new module, so its curve begins at the first step. The attack time is set
// before the run state, so the envelope doesn't start with its default attack.
Envelope* attackingEnvelope(ostrel_bench::BenchEngine& e)
{
    Envelope* env = cvModule<Envelope>(e);
    // A 1000-s attack: the whole run stays on the curve.
    env->setFloatParam(Envelope::kAttack, 1000.0f);
    env->setIntParam(Envelope::kRunState, 1);
    return env;
}

void BM_Envelope(benchmark::State& state)
{
    ostrel_bench::BenchEngine& e = cvEngine();
    e.setFrames(kCvRate, uint32_t(state.range(0)), kCvControlRate);
    Envelope* env = attackingEnvelope(e);
    // The same values as the hand loop before the figure counts.
    envelopeCycle(env, e.ctx);
    const float* out = env->getPortBuffer(e.ctx, Port::kTypeCv, Port::kDirOutput, 0)->getSamples();
    // Progress per control frame: 8 frames at 48 kHz last about 0.1667 ms, and dividing by the
    // attack of 1000 s in milliseconds gives about 1.67e-7.
    const float inc = float(e.ctx->getMsPerCtlSample()) / (1000.0f * 1000.0f);
    // The expected value for frame i uses step i + 1, which fits only the module's first cycle;
    // after another cycle the steps would start at the control frame count plus one.
    for (uint32_t i = 0; i < e.ctx->getNumCtlFrames(); ++i)
        ostrel_bench::checkSame("BM_Envelope",
                                std::fabs(out[i] - std::pow(float(double(i + 1) * double(inc)), 4.2f)) < 1e-6f,
                                "attack");
    for (auto _ : state) {
        envelopeCycle(env, e.ctx);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * e.ctx->getNumCtlFrames());
}

// steps is taken by reference so that the curve carries on from one call to the next instead of
// restarting.
__attribute__((noinline)) void envelopeHand(float* out, uint32_t n, uint32_t& steps, float inc, float e, float lo,
                                            float hi)
{
    for (uint32_t i = 0; i < n; ++i) {
        ++steps;
        // Progress is rebuilt from the step count rather than summed, so rounding errors don't add
        // up. The product is taken in double and narrowed once; step 6 gives about 1e-6.
        const float x = float(double(steps) * double(inc));
        out[i] = lo + (hi - lo) * std::pow(x, e);
    }
}

void BM_EnvelopeHand(benchmark::State& state)
{
    ostrel_bench::BenchEngine& e = cvEngine();
    e.setFrames(kCvRate, uint32_t(state.range(0)), kCvControlRate);
    std::vector<float> out(e.ctx->getNumCtlFrames());
    const float inc = float(e.ctx->getMsPerCtlSample()) / (1000.0f * 1000.0f);
    uint32_t steps = 0;
    for (auto _ : state) {
        envelopeHand(out.data(), uint32_t(out.size()), steps, inc, 4.2f, 0.0f, 1.0f);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * e.ctx->getNumCtlFrames());
}

// --- parameter modulator ---

struct ModRig {
    // Builds an envelope as the target and two ways to drive its sustain: the modulator module,
    // fed through a connected source port, and a bare node. Neither benchmark renders the
    // envelope; only its parameter matters. The frame count is set before anything with a buffer
    // is made.
    explicit ModRig(uint32_t frames)
    {
        ostrel_bench::BenchEngine& e = cvEngine();
        e.setFrames(kCvRate, frames, kCvControlRate);
        group = e.keep(ostrel_model::Group::create(e.mm, ostrel_base::String::create(e.mm, "Bench")));
        bay = e.keep(ostrel_model::Patchbay::create(e.mm, ostrel_model::Patchbay::kModuleBuckets, e.ctx, nullptr,
                                                    ostrel_model::Patchbay::kLevelGroup));
        bay->setupZeroedPortsAndBuffers();
        group->setPatchbay(bay);
        target = cvModule<Envelope>(e);
        pm = cvModule<ParamMod>(e);
        for (ostrel_model::StandardModule* m : {static_cast<ostrel_model::StandardModule*>(target),
                                                static_cast<ostrel_model::StandardModule*>(pm)}) {
            group->addModule(m, -1);
            bay->addModule(m);
        }
        auto* meta = ostrel_model::PortMeta::create(e.mm);
        meta->setType(Port::kTypeCv);
        meta->setDirection(Port::kDirOutput);
        meta->setNumChannels(1);
        source = ostrel_model::BusPort::create(
            e.mm, ostrel_model::PortKey::make(Port::kTypeCv, Port::kDirOutput, 40, ostrel_model::Patchbay::kLevelMaster),
            meta, bay, e.ctx);
        bay->addPort(source);
        Port* in = pm->getPortById(ParamMod::kCvIn1Port);
        source->addConnection(in);
        in->addConnection(source);
        pm->setIntParam(ParamMod::kDataRate, 2);
        // The ID is read after the target has joined the group and the patchbay. Voice 0 and the
        // bare node both get it, so they drive the same parameter.
        pm->setIndexedIntParam(ParamMod::kModuleId, 0, target->getModId());
        pm->setIndexedIntParam(ParamMod::kParamId, 0, Envelope::kSustain);
        pm->setIndexedIntParam(ParamMod::kMute, 0, 0);
        // A borrowed pointer to the source port's samples: ramp writes here, the module reads them
        // through the connection, and the node benchmark passes the pointer on directly.
        values = source->getMediaBuffer()->getSamples();
        node = e.keep(ostrel_node::ParamModNode::create(e.mm, nullptr));
        node->setOwnerModule(pm);
        node->setModuleId(target->getModId());
        node->setParamId(Envelope::kSustain);
        // Comes after the module and parameter IDs because the range is that of the parameter they
        // select.
        node->setMinMaxFromParamMeta();
        node->setAutoScale(1);
        node->setDataRate(2);
    }
    // The next cycle's ramp.
    void ramp(uint32_t n)
    {
        // t keeps counting between calls, so the blocks join: with n = 8 the first call covers t =
        // 0 to 7 and the next starts at 8. Values stay within -1 to 1 and repeat after about 6283
        // control frames. n must not exceed the source buffer's length.
        for (uint32_t i = 0; i < n; ++i, ++t)
            values[i] = float(std::sin(double(t) * 0.001));
    }
    ostrel_model::Group* group = nullptr;
    ostrel_model::Patchbay* bay = nullptr;
    Envelope* target = nullptr;
    ParamMod* pm = nullptr;
    Port* source = nullptr;
    float* values = nullptr;
    ostrel_node::ParamModNode* node = nullptr;
    uint64_t t = 0;
};

__attribute__((noinline)) void paramModCycle(ParamMod* pm, ostrel_model::RenderContext* ctx) { pm->render(ctx); }

__attribute__((noinline)) void paramModNodeCycle(ostrel_node::ParamModNode* node, ostrel_model::RenderContext* ctx,
                                                 const float* values, uint32_t n)
{
    node->applyValues(ctx, values, n);
}

void BM_ParamModVoice(benchmark::State& state)
{
    ModRig rig(uint32_t(state.range(0)));
    ostrel_bench::BenchEngine& e = cvEngine();
    const uint32_t n = e.ctx->getNumCtlFrames();
    float before = rig.target->getFloatParam(Envelope::kSustain);
    // At 64 frames a cycle lasts about 1.33 ms, so with a send every 10 ms many cycles send
    // nothing. 200 cycles cover about 267 ms, enough for sends to show.
    for (int c = 0; c < 200; ++c) {
        rig.ramp(n);
        paramModCycle(rig.pm, e.ctx);
    }
    // If sustain has not moved by now, no send reached the target and the timings would mean
    // nothing.
    ostrel_bench::checkSame("BM_ParamModVoice", rig.target->getFloatParam(Envelope::kSustain) != before, "sends");
    for (auto _ : state) {
        // Keeps the fill out of the timing. Pausing has a cost of its own, but BM_ParamModNode
        // pauses in the same way, so the two can still be compared.
        state.PauseTiming();
        rig.ramp(n);
        state.ResumeTiming();
        paramModCycle(rig.pm, e.ctx);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
    e.domain->drainAutoreleasePool();
}

// Builds the full rig but calls only the node, handing it rig.values directly, so the gap to
// BM_ParamModVoice shows what the module's render adds.
void BM_ParamModNode(benchmark::State& state)
{
    ModRig rig(uint32_t(state.range(0)));
    ostrel_bench::BenchEngine& e = cvEngine();
    const uint32_t n = e.ctx->getNumCtlFrames();
    for (auto _ : state) {
        state.PauseTiming();
        rig.ramp(n);
        state.ResumeTiming();
        paramModNodeCycle(rig.node, e.ctx, rig.values, n);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
    e.domain->drainAutoreleasePool();
}

BENCHMARK(BM_DualLfo)->Arg(64)->Arg(1024);
BENCHMARK(BM_TwoLfoNodes)->Arg(64)->Arg(1024);
BENCHMARK(BM_Envelope)->Arg(64)->Arg(1024);
BENCHMARK(BM_EnvelopeHand)->Arg(64)->Arg(1024);
BENCHMARK(BM_ParamModVoice)->Arg(64)->Arg(1024);
BENCHMARK(BM_ParamModNode)->Arg(64)->Arg(1024);

} // namespace
