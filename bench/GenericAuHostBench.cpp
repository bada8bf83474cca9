// Host overhead of a hosted LV2 unit: what the plug-in module does around the plug-in in one
// cycle (event buffers emptied, four MIDI events queued, the input copied in, the plug-in run,
// the output checked and copied out) against the plug-in's own run on the same instance and
// buffers, in the same process. x42's stereo equaliser (fil4) and eg-amp at 64, 256 and 1024
// frames.
//
//   taskset -c 3 build/release/bench/bench_GenericAuHostBench --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true
//
// Instructions per cycle: with AU_BENCH_ITERATIONS=N every benchmark runs N cycles, so two
// callgrind runs of one benchmark at different N give its cost per cycle as the difference of
// their totals over the difference of N (start-up cancels out):
//
//   AU_BENCH_ITERATIONS=2000 valgrind --tool=callgrind --callgrind-out-file=/dev/null
//       build/bench/bench/bench_GenericAuHostBench --benchmark_filter='BM_AuHostAmp/64$'

#include "BenchEngine.h"

#include "plat/lv2/Lv2Unit.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using ostrel_plat::HostedUnit;

constexpr const char* kAuBenchFil4 = "http://gareus.org/oss/lv2/fil4#stereo";
constexpr const char* kAuBenchAmp = "http://lv2plug.in/plugins/eg-amp";

std::unique_ptr<HostedUnit> auBenchOpen(const char* uri)
{
    ostrel_plat::Lv2OpenSettings settings;
    settings.searchPath = "/usr/lib/lv2";
    settings.maxBlockLength = 8192;
    auto unit = ostrel_plat::Lv2Host::open(uri, settings, nullptr);
    if (!unit || !unit->initialize())
        std::abort();
    return unit;
}

struct AuBenchBuffers {
    std::vector<float> in[2];
    std::vector<float> out[2];
    explicit AuBenchBuffers(uint32_t frames)
    {
        for (int c = 0; c < 2; ++c) {
            in[c].resize(frames);
            out[c].resize(frames);
            for (uint32_t i = 0; i < frames; ++i)
                in[c][i] = 0.5f * std::sin(0.01f * float(i + c));
        }
    }
};

// The module's cycle around the plug-in.
[[gnu::noinline]] void auBenchHostCycle(HostedUnit* unit, AuBenchBuffers& b, uint32_t frames)
{
    unit->beginCycle(frames);
    for (uint32_t k = 0; k < 4; ++k) {
        const uint8_t note[3] = {uint8_t(k % 2 ? 0x80 : 0x90), uint8_t(60 + k), 100};
        unit->sendMidi(note, 3, k * frames / 4);
    }
    const uint32_t inChannels = unit->busChannelCount(HostedUnit::kScopeInput, 0);
    for (uint32_t c = 0; c < inChannels && c < 2; ++c)
        std::memcpy(unit->inputChannel(0, c), b.in[c].data(), sizeof(float) * frames);
    unit->render(frames);
    const uint32_t outChannels = unit->busChannelCount(HostedUnit::kScopeOutput, 0);
    for (uint32_t c = 0; c < 2; ++c) {
        const float* from = unit->outputChannel(0, c < outChannels ? c : 0);
        std::memcpy(b.out[c].data(), from, sizeof(float) * frames);
    }
}

void auBenchHost(benchmark::State& state, const char* uri)
{
    auto unit = auBenchOpen(uri);
    const auto frames = uint32_t(state.range(0));
    AuBenchBuffers b(frames);
    for (auto _ : state) {
        auBenchHostCycle(unit.get(), b, frames);
        benchmark::DoNotOptimize(b.out[0].data());
    }
}

void auBenchDirect(benchmark::State& state, const char* uri)
{
    auto unit = auBenchOpen(uri);
    const auto frames = uint32_t(state.range(0));
    const uint32_t inChannels = unit->busChannelCount(HostedUnit::kScopeInput, 0);
    AuBenchBuffers b(frames);
    for (uint32_t c = 0; c < inChannels && c < 2; ++c)
        std::memcpy(unit->inputChannel(0, c), b.in[c].data(), sizeof(float) * frames);
    for (auto _ : state) {
        unit->runPluginOnly(frames);
        benchmark::ClobberMemory();
    }
}

void BM_AuHostFil4(benchmark::State& s) { auBenchHost(s, kAuBenchFil4); }
void BM_AuDirectFil4(benchmark::State& s) { auBenchDirect(s, kAuBenchFil4); }
void BM_AuHostAmp(benchmark::State& s) { auBenchHost(s, kAuBenchAmp); }
void BM_AuDirectAmp(benchmark::State& s) { auBenchDirect(s, kAuBenchAmp); }

void auBenchSizes(benchmark::internal::Benchmark* b)
{
    b->Arg(64)->Arg(256)->Arg(1024);
    ostrel_bench::iterationsFromEnvironment(b, "AU_BENCH_ITERATIONS");
}

BENCHMARK(BM_AuHostFil4)->Apply(auBenchSizes);
BENCHMARK(BM_AuDirectFil4)->Apply(auBenchSizes);
BENCHMARK(BM_AuHostAmp)->Apply(auBenchSizes);
BENCHMARK(BM_AuDirectAmp)->Apply(auBenchSizes);

} // namespace

