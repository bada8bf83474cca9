// The General MIDI synth's sub-block rendering: 16 notes on 4 channels at 256 frames, the
// cycle's events on four control frames (the synth run in up to five sub-blocks) against the
// same events all at frame 0 (one run over the whole buffer), on one FluidSynth instance with
// Debian's TimGM6mb bank. Each cycle ends the notes it started, so the voice count stays the
// same from cycle to cycle.
//
//   taskset -c 3 build/release/bench/bench_FluidUnitBench --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true
//
// The split costs BM_FluidSplit / BM_FluidWhole times the whole-buffer run.

#include "plat/fluid/FluidUnit.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

using ostrel_plat::FluidUnit;

constexpr uint32_t kFluidBenchFrames = 256;

std::unique_ptr<FluidUnit> fluidBenchOpen()
{
    std::string error;
    auto unit = FluidUnit::open(48000.0, 4096, "/usr/share/sounds/sf2/TimGM6mb.sf2", &error);
    if (!unit || !unit->initialize())
        std::abort();
    return unit;
}

void fluidBenchCycles(benchmark::State& state, bool split)
{
    auto unit = fluidBenchOpen();
    uint32_t cycle = 0;
    for (auto _ : state) {
        unit->beginCycle(kFluidBenchFrames);
        const bool start = cycle++ % 2 == 0;
        for (uint8_t n = 0; n < 16; ++n) {
            const uint8_t channel = n % 4;
            const uint8_t event[3] = {uint8_t((start ? 0x90 : 0x80) | channel), uint8_t(48 + n), 90};
            unit->sendMidi(event, 3, split ? uint32_t(channel) * 64u : 0u);
        }
        unit->render(kFluidBenchFrames);
        benchmark::DoNotOptimize(unit->outputChannel(0, 0));
    }
}

void BM_FluidSplit(benchmark::State& state) { fluidBenchCycles(state, true); }
void BM_FluidWhole(benchmark::State& state) { fluidBenchCycles(state, false); }

} // namespace

BENCHMARK(BM_FluidSplit);
BENCHMARK(BM_FluidWhole);
