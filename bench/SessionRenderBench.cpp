// Session::render for one buffer of a session of 8 groups, each [stack input, 4 standard
// modules, stack output], at 64, 256 and 1024 frames (44100 Hz, control rate 8), against the
// same run's reference:
//
// - BM_SessionRender/<frames>: the session's pass (every group ready, the interface tick
//   whenever 33 ms of audio have passed: pending changes, the four meter arrays).
// - BM_GroupsOnlyReference/<frames>: the same 8 groups rendered by a plain loop, no session:
//   the difference is what the session adds.
//
// The "share" counter is the time of one call as a share of the buffer's period (1.0 would
// use the whole period). Pin the run to one core:
//
//   taskset -c 2 ./build/<dir>/bench/bench_SessionRenderBench --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true
//
// Instructions per buffer: SESSIONBENCH_ITERATIONS=3000 valgrind --tool=callgrind
//   '--toggle-collect=*sessionCycle*' ./bench_SessionRenderBench --benchmark_filter=BM_SessionRender/256
// and divide the collected count by the iteration count.

#include "base/String.h"
#include "engine/AllLayers.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/StandardModule.h"
#include "model/session/Group.h"
#include "model/session/GroupIn.h"
#include "model/session/GroupOut.h"
#include "model/session/Session.h"

#include "BenchEngine.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

using ostrel_base::String;
using ostrel_model::Group;
using ostrel_model::ModuleMeta;
using ostrel_model::RenderContext;
using ostrel_model::Session;
using ostrel_model::StandardModule;
using ostrel_module::GroupIn;
using ostrel_module::GroupOut;

constexpr uint32_t kGroups = 8;
constexpr uint32_t kPlainModules = 4;
constexpr double kRate = 44100.0;

void applyIterations(benchmark::internal::Benchmark* b)
{
    if (const char* n = getenv("SESSIONBENCH_ITERATIONS"))
        b->Iterations(atoll(n));
}

class BenchModule : public StandardModule {
public:
    uint32_t getTypeCode() const override { return ostrel_base::fourCC("bsmd"); }
};

template <class T>
T* frameModule(ostrel_base::MemoryManager* mm, ModuleMeta* meta)
{
    T* m = T::create(mm);
    m->setModuleMeta(meta);
    m->setRefStr(meta->getRefStr());
    m->createAuxPresets();
    m->setCurrPresetInOwnPool(0, 0);
    return m;
}

struct SessionRig {
    explicit SessionRig(uint32_t frames)
    {
        ostrel_model::installAllLayers(); // the node layer's delay line and meters
        e.setFrames(kRate, frames, 8);
        ModuleMeta* inMeta = GroupIn::createModuleMeta(e.mm);
        ModuleMeta* outMeta = GroupOut::createModuleMeta(e.mm);
        session = Session::create(e.mm, String::create(e.mm, "Bench"));
        session->retain();
        for (uint32_t g = 0; g < kGroups; ++g) {
            Group* group = Group::create(e.mm, String::create(e.mm, "Stack"));
            group->setGroupType(g == 0 ? Group::kClockGroup : Group::kStandardGroup);
            group->addModule(frameModule<GroupIn>(e.mm, inMeta), -1);
            for (uint32_t m = 0; m < kPlainModules; ++m) {
                auto* plain = ostrel_base::Object::construct<BenchModule>(e.mm);
                plain->initAutoreleased();
                group->addModule(plain, -1);
            }
            group->addModule(frameModule<GroupOut>(e.mm, outMeta), -1);
            session->insertGroup(group, -1);
        }
        session->setEngineContext(e.ctx);
        session->preProdSetup(e.ctx);
        for (uint32_t g = 0; g < kGroups; ++g) {
            Group* group = session->getGroupAt(g);
            for (uint32_t m = 0; m < group->getNumModules(); ++m)
                group->getModuleAt(m)->setProductionFlag(1);
            group->setProductionFlag(1);
        }
        if (session->getNumGroups() != kGroups || session->getGroupAt(kGroups - 1)->getNumModules() != 6 ||
            !session->getGroupAt(0)->getGroupIn() || !session->getGroupAt(0)->getGroupOut())
            std::abort(); // no figure from a session that is not the one described
        for (int i = 0; i < 20; ++i)
            renderSession();
        e.domain->drainAutoreleasePool();
    }
    ~SessionRig()
    {
        session->removeFromDomain();
        session->release();
        e.domain->drainAutoreleasePool();
    }
    void renderSession()
    {
        session->render(e.ctx);
        e.domain->drainAutoreleasePool();
    }
    void renderGroups()
    {
        for (uint32_t g = 0; g < kGroups; ++g)
            session->getGroupAt(g)->render(e.ctx);
        e.domain->drainAutoreleasePool();
    }
    ostrel_bench::BenchEngine e;
    Session* session = nullptr;
};

__attribute__((noinline)) void sessionCycle(SessionRig& rig) { rig.renderSession(); }
__attribute__((noinline)) void groupsCycle(SessionRig& rig) { rig.renderGroups(); }

void setShare(benchmark::State& state, uint32_t frames)
{
    // Period x iterations / time, inverted: the time of one call over the buffer's period.
    state.counters["share"] =
        benchmark::Counter(double(frames) / kRate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_SessionRender(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    SessionRig rig(frames);
    for (auto _ : state)
        sessionCycle(rig);
    setShare(state, frames);
}

void BM_GroupsOnlyReference(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    SessionRig rig(frames);
    for (auto _ : state)
        groupsCycle(rig);
    setShare(state, frames);
}

BENCHMARK(BM_SessionRender)->Arg(64)->Arg(256)->Arg(1024)->Apply(applyIterations);
BENCHMARK(BM_GroupsOnlyReference)->Arg(64)->Arg(256)->Arg(1024)->Apply(applyIterations);

} // namespace
