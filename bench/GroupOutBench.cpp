// The stack-output module's render pass, 512 stereo frames with all eight aux sends connected,
// against the same run's reference loop:
//
// - BM_GroupOutSteady: fader, pan and sends at rest: one multiply per sample and channel for
//   the output and for each send (plus the delay line running at its one-frame length).
// - BM_GroupOutRamping: the fader and every send level move every cycle, so each sample runs
//   the one-pole ramps.
// - BM_GainLoopReference: the steady pass written out: out = in x gain on two channels and
//   eight sends of two channels each, over plain arrays.
//
// Per-iteration figures are per cycle. Pin the run to one core:
//
//   taskset -c 2 ./bench_GroupOutBench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// Instructions per cycle: GROUPOUTBENCH_ITERATIONS=2000 valgrind --tool=callgrind
//   '--toggle-collect=*groupOutCycle*' ./bench_GroupOutBench --benchmark_filter=BM_GroupOutSteady
// and divide the collected count by the iteration count.

#include "engine/AllLayers.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/framework/ModuleGroup.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/Port.h"
#include "model/framework/PortMeta.h"
#include "model/session/GroupOut.h"

#include "BenchEngine.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

using ostrel_model::MediaBufferAudio;
using ostrel_model::Port;
using ostrel_model::PortKey;
using ostrel_model::PortMeta;
using ostrel_model::RenderContext;
using ostrel_module::GroupOut;

constexpr uint32_t kFrames = 512;
constexpr uint32_t kSends = 8;

void applyIterations(benchmark::internal::Benchmark* b)
{
    if (const char* n = getenv("GROUPOUTBENCH_ITERATIONS"))
        b->Iterations(atoll(n));
}

// The stack as far as the gains need it: present, standard type.
class BenchGroup : public ostrel_model::ModuleGroup {
public:
    ostrel_base::Object* getEngine() override { return nullptr; }
    ostrel_model::ModuleSession* getSession() override { return nullptr; }
    ostrel_base::EntityId getGroupEntityId() override { return ostrel_base::EntityId(); }
    int32_t indexOfModule(ostrel_model::Module*) override { return 0; }
};

Port* loosePort(ostrel_bench::BenchEngine& e, uint32_t direction, int32_t index)
{
    PortMeta* def = PortMeta::create(e.mm);
    def->setType(Port::kTypeAudio);
    def->setDirection(direction);
    def->setNumChannels(2);
    Port* p = Port::create(e.mm, PortKey::make(Port::kTypeAudio, direction, index, 1), def, nullptr, e.ctx, nullptr);
    p->retain();
    return p;
}

void link(Port* a, Port* b)
{
    a->addConnection(b);
    b->addConnection(a);
}

struct GroupOutRig {
    GroupOutRig()
    {
        ostrel_model::installAllLayers(); // the node layer's delay line and meters
        e.setFrames(44100.0, kFrames, 8);
        module = GroupOut::create(e.mm);
        module->retain();
        module->setModuleMeta(GroupOut::createModuleMeta(e.mm));
        module->setRefStr(module->getModuleMeta()->getRefStr());
        module->createAuxPresets();
        module->setCurrPresetInOwnPool(0, 0);
        module->setGroup(&group);
        module->setEngineContext(e.ctx);
        module->preProdSetup(e.ctx);
        source = loosePort(e, Port::kDirOutput, 10);
        link(source, module->getPortById(GroupOut::kPortAudioIn));
        for (uint32_t a = 0; a < kSends; ++a) {
            Port* bus = loosePort(e, Port::kDirInput, int32_t(100 + a));
            link(module->getPortById(GroupOut::kParamAuxDest1 + a), bus);
            buses.push_back(bus);
            module->setIndexedFloatParam(GroupOut::kParamAuxLevel, a, 0.1f + 0.1f * float(a));
        }
        auto* in = dynamic_cast<MediaBufferAudio*>(source->getMediaBuffer());
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < kFrames; ++i)
                in->getAudioBufferList()->channelData(c)[i] = float((i * 5 + c) % 17) / 17.0f;
        module->setFloatParam(GroupOut::kParamAudioPan, 0.25f);
        // Settle the ramps so the steady figure is the steady path.
        for (int i = 0; i < 40; ++i)
            cycle();
        if (module->getAuxActive(kSends - 1) != 1.0f || module->getOutputGain() <= 0.0f)
            std::abort(); // no figure from a rig that is not the one described
        e.domain->drainAutoreleasePool();
    }
    void cycle()
    {
        module->clearAudioOutputs(e.ctx);
        module->render(e.ctx);
    }
    ostrel_bench::BenchEngine e;
    BenchGroup group;
    GroupOut* module = nullptr;
    Port* source = nullptr;
    std::vector<Port*> buses;
};

__attribute__((noinline)) void groupOutCycle(GroupOutRig& rig) { rig.cycle(); }

void BM_GroupOutSteady(benchmark::State& state)
{
    GroupOutRig rig;
    for (auto _ : state)
        groupOutCycle(rig);
    state.SetItemsProcessed(state.iterations());
}

void BM_GroupOutRamping(benchmark::State& state)
{
    GroupOutRig rig;
    bool up = false;
    for (auto _ : state) {
        state.PauseTiming();
        up = !up;
        rig.module->setFloatParam(GroupOut::kParamVolume, up ? 100.0f : 70.0f);
        for (uint32_t a = 0; a < kSends; ++a)
            rig.module->setIndexedFloatParam(GroupOut::kParamAuxLevel, a, up ? 0.8f : 0.2f);
        state.ResumeTiming();
        groupOutCycle(rig);
    }
    state.SetItemsProcessed(state.iterations());
}

struct Reference {
    Reference() : in(2 * kFrames), out(2 * kFrames), sends(kSends * 2 * kFrames)
    {
        for (uint32_t i = 0; i < 2 * kFrames; ++i)
            in[i] = float((i * 5) % 17) / 17.0f;
    }
    std::vector<float> in, out, sends;
    float gain = 0.9f;
    float levels[kSends] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
};

__attribute__((noinline)) void referenceCycle(Reference& r)
{
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < kFrames; ++i)
            r.out[c * kFrames + i] = r.in[c * kFrames + i] * r.gain;
    for (uint32_t a = 0; a < kSends; ++a)
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < kFrames; ++i)
                r.sends[(a * 2 + c) * kFrames + i] = r.out[c * kFrames + i] * r.levels[a];
}

void BM_GainLoopReference(benchmark::State& state)
{
    Reference r;
    for (auto _ : state) {
        referenceCycle(r);
        benchmark::DoNotOptimize(r.sends.data());
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_GroupOutSteady)->Apply(applyIterations);
BENCHMARK(BM_GroupOutRamping)->Apply(applyIterations);
BENCHMARK(BM_GainLoopReference)->Apply(applyIterations);
