// The CV building blocks per render cycle, each beside a same-run reference:
//
// - UnaryOp/<op> and BinaryOp/<op> with inputs that change on every control frame (every frame
//   evaluated) and with constant inputs (the whole-cycle shortcut; the binary operator's cached
//   operations look at both inputs and take one scalar step),
//   128 control frames a cycle. Against UnaryRef/<op> and BinaryRef/<op>: a hand-written loop
//   of the same C library function over the same buffer, for a representative set.
// - TernaryCondChanging: the ternary conditional, all three inputs changing every control
//   frame, against TernaryRef: the same selection as a plain loop ('*cvRefLoopTernary*').
// - Switches, SignalProc and CvDelay per cycle at 64 and 1024 audio frames (8 and 128 control
//   frames), against ScaleOffset's cycle at the same size.
//
// Per-iteration figures are per cycle:
//
//   taskset -c 2 ./build/bench/bench/bench_CvBlocksBench --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true
//
// Instructions: CVBLOCKSBENCH_ITERATIONS=1000 valgrind --tool=callgrind
//   '--toggle-collect=*cvBenchCycle*' (a module's cycle) or '--toggle-collect=*cvRefLoop*' (a
//   reference loop) ./bench_CvBlocksBench --benchmark_filter='<name>$', divided by the
//   iteration count (plus the warm-up cycle for the modules).

#include "engine/AllLayers.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/Port.h"
#include "model/framework/StandardModule.h"
#include "module/midi/BinaryOp.h"
#include "module/midi/CvDelay.h"
#include "module/midi/CvSwitches.h"
#include "module/midi/ScaleOffset.h"
#include "module/midi/SignalProc.h"
#include "module/midi/TernaryCond.h"
#include "module/midi/UnaryOp.h"

#include "BenchEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

using ostrel_model::MediaBuffer;
using ostrel_model::Port;
using ostrel_model::RenderContext;
using ostrel_model::StandardModule;
using namespace ostrel_module;

void cvBenchIterations(benchmark::internal::Benchmark* b)
{
    ostrel_bench::iterationsFromEnvironment(b, "CVBLOCKSBENCH_ITERATIONS");
}

// One cycle of a module: what callgrind counts (--toggle-collect='*cvBenchCycle*').
__attribute__((noinline)) void cvBenchCycle(StandardModule* m, RenderContext* ctx) { m->render(ctx); }

// One pass of a reference loop ('*cvRefLoop*').
template <class F>
__attribute__((noinline)) void cvRefLoop(const float* a, const float* b, float* out, uint32_t n, F f)
{
    for (uint32_t i = 0; i < n; ++i)
        out[i] = f(a[i], b[i]);
}

// A module set up as the engine sets one up, its CV inputs fed from the outputs of a feeder
// module whose buffers the benchmark fills once; a clock input from a second feeder's output.
struct CvBench {
    CvBench(ostrel_bench::BenchEngine& e, StandardModule* m, uint32_t frames) : engine(e), module(m)
    {
        ostrel_model::installAllLayers();
        engine.setFrames(48000.0, frames, 8);
        prepare(module);
        // The feeders: a sample and hold gives eight CV outputs; a switch output of eight too.
        feeder = CvSwitchOut::createSized(e.mm, 8);
        feeder->setUpAsNewModule(CvSwitchOut::createModuleMetaOfSize<8>(e.mm), "feeder");
        prepare(feeder);
        e.domain->drainAutoreleasePool();
    }
    void prepare(StandardModule* m)
    {
        m->retain();
        m->setEngineContext(engine.ctx);
        m->preProdSetup(engine.ctx);
        m->initProdData();
    }
    // CV input `index` of the module fed by feeder output `index`, filled with `value(i)`.
    template <class F>
    void feed(uint32_t index, F value)
    {
        Port* from = feeder->getPort(Port::kTypeCv, Port::kDirOutput, index);
        Port* to = module->getPort(Port::kTypeCv, Port::kDirInput, index);
        if (!from || !to)
            std::abort();
        from->addConnection(to);
        to->addConnection(from);
        float* v = static_cast<float*>(from->getMediaBuffer()->getView());
        for (uint32_t i = 0; i < engine.ctx->getNumCtlFrames(); ++i)
            v[i] = value(i);
    }
    void cycle()
    {
        cvBenchCycle(module, engine.ctx);
        engine.domain->drainAutoreleasePool();
    }
    ostrel_bench::BenchEngine& engine;
    StandardModule* module = nullptr;
    StandardModule* feeder = nullptr;
};

float changing(uint32_t i) { return 0.25f + 0.001f * float(i); }
float constant(uint32_t) { return 0.5f; }
float operandB(uint32_t i) { return 1.5f + 0.002f * float(i % 5); }
float constantB(uint32_t) { return 1.5f; }

template <bool Changing>
void BM_UnaryOp(benchmark::State& state)
{
    ostrel_bench::BenchEngine e;
    UnaryOp* m = UnaryOp::create(e.mm);
    m->setUpAsNewModule(UnaryOp::createModuleMeta(e.mm), "op");
    CvBench b(e, m, 1024);
    b.feed(0, Changing ? changing : constant);
    m->setIntParam(UnaryOp::kOperatorParam, int32_t(state.range(0)));
    b.cycle();
    for (auto _ : state)
        b.cycle();
    state.SetItemsProcessed(int64_t(state.iterations()) * e.ctx->getNumCtlFrames());
}

template <bool Changing>
void BM_BinaryOp(benchmark::State& state)
{
    ostrel_bench::BenchEngine e;
    BinaryOp* m = BinaryOp::create(e.mm);
    m->setUpAsNewModule(BinaryOp::createModuleMeta(e.mm), "op");
    CvBench b(e, m, 1024);
    b.feed(0, Changing ? changing : constant);
    b.feed(1, Changing ? operandB : constantB);
    m->setIntParam(BinaryOp::kOperatorParam, int32_t(state.range(0)));
    b.cycle();
    for (auto _ : state)
        b.cycle();
    state.SetItemsProcessed(int64_t(state.iterations()) * e.ctx->getNumCtlFrames());
}

// The hand-written references: the function itself over the same 128 frames of changing
// input the modules see.
template <class F>
void cvReference(benchmark::State& state, F f)
{
    std::vector<float> in(128), out(128);
    for (uint32_t i = 0; i < 128; ++i)
        in[i] = changing(i);
    for (auto _ : state) {
        benchmark::DoNotOptimize(in.data());
        cvRefLoop(in.data(), in.data(), out.data(), 128, [f](float x, float) { return f(x); });
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 128);
}

template <class F>
void cvReference2(benchmark::State& state, F f)
{
    std::vector<float> a(128), b(128), out(128);
    for (uint32_t i = 0; i < 128; ++i) {
        a[i] = changing(i);
        b[i] = operandB(i);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(a.data());
        benchmark::DoNotOptimize(b.data());
        cvRefLoop(a.data(), b.data(), out.data(), 128, f);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 128);
}

void BM_UnaryRef(benchmark::State& state)
{
    switch (state.range(0)) {
    case 1: cvReference(state, [](float x) { return std::fabs(x); }); break;
    case 3: cvReference(state, [](float x) { return 1.0f / x; }); break;
    case 8: cvReference(state, [](float x) { return std::exp2(x * 0.08333333f - 4.7499995f) * 440.0f; }); break;
    case 18: cvReference(state, [](float x) { return std::log(x); }); break;
    case 23: cvReference(state, [](float x) { return std::sin(x); }); break;
    default: cvReference(state, [](float x) { return std::atanh(x); }); break;
    }
}

void BM_BinaryRef(benchmark::State& state)
{
    switch (state.range(0)) {
    case 1: cvReference2(state, [](float a, float b) { return a + b; }); break;
    case 4: cvReference2(state, [](float a, float b) { return a / b; }); break;
    case 6: cvReference2(state, [](float a, float b) { return std::remainder(a, b); }); break;
    case 12: cvReference2(state, [](float a, float b) { return std::pow(a, std::round(std::fabs(b))); }); break;
    default: cvReference2(state, [](float a, float b) { return std::atan2(a, b); }); break;
    }
}

// The ternary conditional with all three inputs changing on every control frame (the
// condition alternating), against the same selection as a plain loop over the same buffers.
void BM_TernaryCondChanging(benchmark::State& state)
{
    ostrel_bench::BenchEngine e;
    TernaryCond* m = TernaryCond::create(e.mm);
    m->setUpAsNewModule(TernaryCond::createModuleMeta(e.mm), "op");
    CvBench b(e, m, 1024);
    b.feed(0, [](uint32_t i) { return float(i % 2); });
    b.feed(1, changing);
    b.feed(2, operandB);
    b.cycle();
    for (auto _ : state)
        b.cycle();
    state.SetItemsProcessed(int64_t(state.iterations()) * e.ctx->getNumCtlFrames());
}

__attribute__((noinline)) void cvRefLoopTernary(const float* c, const float* a, const float* b, float* out, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
        out[i] = c[i] != 0.0f ? a[i] : b[i];
}

void BM_TernaryRef(benchmark::State& state)
{
    std::vector<float> c(128), a(128), b(128), out(128);
    for (uint32_t i = 0; i < 128; ++i) {
        c[i] = float(i % 2);
        a[i] = changing(i);
        b[i] = operandB(i);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(c.data());
        cvRefLoopTernary(c.data(), a.data(), b.data(), out.data(), 128);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 128);
}

// --- per cycle at 64 and 1024 audio frames ---

template <class T>
T* benchModule(ostrel_bench::BenchEngine& e, T* m, ostrel_model::ModuleMeta* meta)
{
    m->setUpAsNewModule(meta, "bench");
    (void)e;
    return m;
}

void BM_ScaleOffsetCycle(benchmark::State& state)
{
    ostrel_bench::BenchEngine e;
    auto* m = benchModule(e, ScaleOffset::create(e.mm), ScaleOffset::createModuleMeta(e.mm));
    CvBench b(e, m, uint32_t(state.range(0)));
    b.feed(0, changing);
    for (auto _ : state)
        b.cycle();
    state.SetItemsProcessed(state.iterations());
}

void BM_SignalProcCycle(benchmark::State& state)
{
    ostrel_bench::BenchEngine e;
    auto* m = benchModule(e, SignalProc::create(e.mm), SignalProc::createModuleMeta(e.mm));
    CvBench b(e, m, uint32_t(state.range(0)));
    b.feed(0, changing);
    m->setFloatParam(SignalProc::kSlewParam, 1.0f);
    m->setIntParam(SignalProc::kClipModeParam, 2);
    for (auto _ : state)
        b.cycle();
    state.SetItemsProcessed(state.iterations());
}

void BM_CvDelayCycle(benchmark::State& state)
{
    ostrel_bench::BenchEngine e;
    e.ctx->setTempo(120.0f);
    auto* m = benchModule(e, CvDelay::create(e.mm), CvDelay::createModuleMeta(e.mm));
    CvBench b(e, m, uint32_t(state.range(0)));
    b.feed(0, changing);
    for (auto _ : state)
        b.cycle();
    state.SetItemsProcessed(state.iterations());
}

// The switch of four inputs, clocked from a trigger input; the eight-input switch and the
// eight-output switch sequenced from a program input.
void BM_CvSwitchCycle(benchmark::State& state)
{
    ostrel_bench::BenchEngine e;
    auto* m = benchModule(e, CvSwitch::create(e.mm), CvSwitch::createModuleMeta(e.mm));
    CvBench b(e, m, uint32_t(state.range(0)));
    b.feed(0, [](uint32_t i) { return i % 16 == 0 ? 1.0f : 0.0f; });
    for (uint32_t k = 2; k < 6; ++k)
        b.feed(k, changing);
    for (auto _ : state)
        b.cycle();
    state.SetItemsProcessed(state.iterations());
}

void BM_CvSwitch8Cycle(benchmark::State& state)
{
    ostrel_bench::BenchEngine e;
    auto* m = benchModule(e, CvSwitch2::createSized(e.mm, 8), CvSwitch2::createModuleMetaOfSize<8>(e.mm));
    CvBench b(e, m, uint32_t(state.range(0)));
    b.feed(1, [](uint32_t i) { return float(i % 16) / 8.0f - 1.0f; });
    for (uint32_t k = 2; k < 8; ++k)
        b.feed(k, changing);
    m->setIntParam(CvSwitchBase::kSwitchModeParam, CvSwitchBase::kSequenced);
    for (auto _ : state)
        b.cycle();
    state.SetItemsProcessed(state.iterations());
}

void BM_CvSwitchOut8Cycle(benchmark::State& state)
{
    ostrel_bench::BenchEngine e;
    auto* m = benchModule(e, CvSwitchOut::createSized(e.mm, 8), CvSwitchOut::createModuleMetaOfSize<8>(e.mm));
    CvBench b(e, m, uint32_t(state.range(0)));
    b.feed(1, [](uint32_t i) { return float(i % 16) / 8.0f - 1.0f; });
    b.feed(2, changing);
    m->setIntParam(CvSwitchBase::kSwitchModeParam, CvSwitchBase::kSequenced);
    for (auto _ : state)
        b.cycle();
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK_TEMPLATE(BM_UnaryOp, true)->Name("BM_UnaryOpChanging")->DenseRange(0, 39)->Apply(cvBenchIterations);
BENCHMARK_TEMPLATE(BM_UnaryOp, false)->Name("BM_UnaryOpConstant")->DenseRange(0, 39)->Apply(cvBenchIterations);
BENCHMARK(BM_UnaryRef)->Arg(1)->Arg(3)->Arg(8)->Arg(18)->Arg(23)->Arg(34)->Apply(cvBenchIterations);
BENCHMARK_TEMPLATE(BM_BinaryOp, true)->Name("BM_BinaryOpChanging")->DenseRange(0, 22)->Apply(cvBenchIterations);
BENCHMARK_TEMPLATE(BM_BinaryOp, false)->Name("BM_BinaryOpConstant")->DenseRange(0, 22)->Apply(cvBenchIterations);
BENCHMARK(BM_BinaryRef)->Arg(1)->Arg(4)->Arg(6)->Arg(12)->Arg(22)->Apply(cvBenchIterations);
BENCHMARK(BM_TernaryCondChanging)->Apply(cvBenchIterations);
BENCHMARK(BM_TernaryRef)->Apply(cvBenchIterations);
BENCHMARK(BM_ScaleOffsetCycle)->Arg(64)->Arg(1024)->Apply(cvBenchIterations);
BENCHMARK(BM_SignalProcCycle)->Arg(64)->Arg(1024)->Apply(cvBenchIterations);
BENCHMARK(BM_CvDelayCycle)->Arg(64)->Arg(1024)->Apply(cvBenchIterations);
BENCHMARK(BM_CvSwitchCycle)->Arg(64)->Arg(1024)->Apply(cvBenchIterations);
BENCHMARK(BM_CvSwitch8Cycle)->Arg(64)->Arg(1024)->Apply(cvBenchIterations);
BENCHMARK(BM_CvSwitchOut8Cycle)->Arg(64)->Arg(1024)->Apply(cvBenchIterations);
