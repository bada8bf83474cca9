// The CV interface and DLS synth modules against references in the same run:
//
// - BM_CvRampsSplit / BM_CvRampsUnsplit: the 24-ramp CV interface module (the tree's test
//   plug-in, 26 outputs) at 512 frames and 32 control frames, every input ramping each cycle:
//   the cycle run in one piece per control frame with interpolated values, against one run
//   with the first values. The split costs BM_CvRampsSplit / BM_CvRampsUnsplit times as much.
// - BM_CvAcStage / BM_CvAcHandLoop: the AC output stage on 26 channels of 256 frames against a
//   hand-written multiply-add and sign-flip loop over the same buffers.
// - BM_DlsModule / BM_DlsFluidWhole: the DLS synth module (TimGM6mb) with 16 notes on 4
//   channels at 256 frames, the events on 4 control frames of its "MIDI In", against the
//   FluidSynth unit alone with the same events all at frame 0 (one whole-buffer write).
//
//   taskset -c 3 build/release/bench/bench_CvDlsModulesBench --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true

#include "BenchEngine.h"

#include "base/String.h"
#include "engine/AllLayers.h"
#include "event/MidiEvent.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/Port.h"
#include "model/framework/PortMeta.h"
#include "module/audio/AudioUnitMeta.h"
#include "module/audio/CvInterfaceAu.h"
#include "module/audio/DlsSynth.h"
#include "plat/fluid/FluidUnit.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using ostrel_model::Port;
using ostrel_module::CvInterfaceAu;

// Times the CV interface module, its AC output stage and the DLS synth, each beside a plainer run
// of similar work. The ramp and DLS module runs share one engine, built on first use, and each
// sets its own frame count on it before using a module. Ramp inputs are written straight into the
// buffers of hand-made source ports, while notes go into the synth's own input buffer. The AC pair
// and the bare FluidSynth run need no engine.
const char* cvBenchLookup(const void*, const char* refStr)
{
    return std::strcmp(refStr, "aumu_Volt_Motu") ? nullptr : "urn:ostrel:test-cv-unit#ramps";
}

// The local static builds the engine on the first call and hands back the same one afterwards. It
// is never deleted, so the static module in cvBenchRamps can go on using it.
ostrel_bench::BenchEngine& cvBenchEngine()
{
    static ostrel_bench::BenchEngine* e = [] {
        ostrel_model::installAllLayers();
        auto* engine = new ostrel_bench::BenchEngine();
        // Both settings are static on the class, so they have to be in place before cvBenchModule
        // creates a module and asks for its unit.
        CvInterfaceAu::setUnitLookup(&cvBenchLookup, engine);
        CvInterfaceAu::setUnitSearchPath(OSTREL_TEST_BUNDLES);
        return engine;
    }();
    return *e;
}

// cv[i] points at the samples of the source port wired to input kFirstCvPort + i. The pointers are
// borrowed and taken once, so those buffers must not be replaced while the benchmark runs.
struct CvBench {
    CvInterfaceAu* module = nullptr;
    std::vector<float*> cv;
};

CvBench cvBenchModule(ostrel_bench::BenchEngine& e)
{
    uint32_t count = 0;
    const ostrel_module::CvInterfaceEntry* entries = CvInterfaceAu::entries(&count);
    // The entry is chosen by position, so a change in the table's order changes which module is
    // measured. The Volt and Motu codes below have to go on matching the string in cvBenchLookup.
    const ostrel_module::CvInterfaceEntry& volta = entries[2];
    auto* unit = e.keep(ostrel_model::AudioUnitMeta::create(e.mm));
    unit->setComponentDescription({ostrel_model::AudioUnitMeta::kTypeInstrument, ostrel_base::fourCC("Volt"),
                                   ostrel_base::fourCC("Motu"), 0, 0});
    unit->setNamesFromFullName(ostrel_base::String::create(e.mm, "Bench: Ramps"));
    CvBench b;
    b.module = e.keep(CvInterfaceAu::createForEntry(e.mm, volta, unit));
    // The metadata is built from the module's own CV input list, which is why the module is
    // created first.
    b.module->setUpAsNewModule(e.keep(CvInterfaceAu::makeModuleMeta(e.mm, unit, volta.displayName, volta.typeId,
                                                                     b.module->getCvInParams(), volta.outputChannels)),
                               volta.displayName);
    b.module->setEngineContext(e.ctx);
    b.module->preProdSetup(e.ctx);
    b.module->preProdUISetup();
    b.module->postPreProdSetup();
    if (!b.module->getUnit())
        std::abort();
    // A source port for every input, filled here as a connected module would fill it.
    for (uint32_t i = 0; i < 24; ++i) {
        ostrel_model::PortMeta* meta = e.keep(ostrel_model::PortMeta::create(e.mm));
        meta->setType(Port::kTypeCv);
        meta->setDirection(Port::kDirOutput);
        meta->setNumChannels(1);
        Port* source = e.keep(Port::create(e.mm, ostrel_model::PortKey::make(Port::kTypeCv, Port::kDirOutput,
                                                                             int32_t(300 + i), -1),
                                           meta, nullptr, e.ctx, nullptr));
        Port* input = b.module->getPortById(CvInterfaceAu::kFirstCvPort + i);
        input->addConnection(source);
        source->addConnection(input);
        b.cv.push_back(source->getBuffer(e.ctx)->getSamples());
    }
    return b;
}

void cvBenchRamps(benchmark::State& state, bool split)
{
    ostrel_bench::BenchEngine& e = cvBenchEngine();
    e.setFrames(48000.0, 512, 16);
    // Google Benchmark may call this function several times while it settles on an iteration
    // count, and the static keeps one module for all calls and both variants. The frame count is
    // set first because the source buffers are obtained here.
    static CvBench b = cvBenchModule(e);
    // The module is shared, so the mode left by the other variant has to be overwritten on every
    // call.
    b.module->setSplitRamps(split);
    const uint32_t ctl = e.ctx->getNumCtlFrames();
    uint32_t cycle = 0;
    for (auto _ : state) {
        ++cycle;
        // The argument runs on without a jump: with 32 control frames, input 0 gets steps 32 to 63
        // in cycle 1 and 64 to 95 in cycle 2. This fill is timed too, in both variants.
        for (uint32_t i = 0; i < 24; ++i)
            for (uint32_t f = 0; f < ctl; ++f)
                b.cv[i][f] = std::sin(0.01f * float(cycle * ctl + f + i));
        b.module->render(e.ctx);
        benchmark::ClobberMemory();
    }
    e.domain->drainAutoreleasePool();
}

void BM_CvRampsSplit(benchmark::State& s) { cvBenchRamps(s, true); }
void BM_CvRampsUnsplit(benchmark::State& s) { cvBenchRamps(s, false); }

struct AcBuffers {
    std::vector<std::vector<float>> channels;
    AcBuffers()
    {
        channels.assign(26, std::vector<float>(256));
        for (uint32_t c = 0; c < 26; ++c)
            for (uint32_t i = 0; i < 256; ++i)
                channels[c][i] = 0.001f * float((i + c) % 97);
    }
};

void BM_CvAcStage(benchmark::State& state)
{
    AcBuffers b;
    for (auto _ : state) {
        for (auto& channel : b.channels)
            CvInterfaceAu::acChannel(channel.data(), 256, 0.5f, 0.5f);
        benchmark::ClobberMemory();
    }
}

// Works in place, so each pass starts from the last one's output. With scale and offset at 0.5 the
// values stay bounded: even samples settle towards 1 (x = 0.5x + 0.5) and odd ones towards -1/3 (x
// = -(0.5x + 0.5)), so long runs neither overflow nor fade into denormals.
[[gnu::noinline]] void acHandLoop(float* s, uint32_t n, float scale, float offset)
{
    for (uint32_t i = 0; i < n; ++i) {
        const float y = s[i] * scale + offset;
        s[i] = (i & 1) ? -y : y;
    }
}

void BM_CvAcHandLoop(benchmark::State& state)
{
    AcBuffers b;
    for (auto _ : state) {
        for (auto& channel : b.channels)
            acHandLoop(channel.data(), 256, 0.5f, 0.5f);
        benchmark::ClobberMemory();
    }
}

void BM_DlsModule(benchmark::State& state)
{
    ostrel_bench::BenchEngine& e = cvBenchEngine();
    e.setFrames(48000.0, 256, 8);
    auto* m = e.keep(ostrel_module::DlsSynth::create(e.mm));
    m->setUpAsNewModule(e.keep(ostrel_module::DlsSynth::createModuleMeta(e.mm)), "DLS Synth");
    m->setBankPath(e.keep(ostrel_base::String::create(e.mm, "/usr/share/sounds/sf2/TimGM6mb.sf2")));
    m->setEngineContext(e.ctx);
    m->preProdSetup(e.ctx);
    m->preProdUISetup();
    m->postPreProdSetup();
    m->initProdData();
    m->setStateCode(5);
    if (!m->getUnit())
        std::abort();
    Port* in = m->getPortById(ostrel_module::DlsSynth::kMidiInPort);
    in->setKeepOwnBuffer(1);
    ostrel_model::MediaBuffer* midi = m->getPortBuffer(e.ctx, Port::kTypeMidi, Port::kDirInput, 0);
    ostrel_event::MidiEvent* on[16];
    ostrel_event::MidiEvent* off[16];
    // The events are made once, outside the timed loop, and reused. Note n goes to channel n % 4
    // with key 48 + n, so n = 5 is key 53 on channel 1, and its note-off names the same pair.
    for (uint32_t n = 0; n < 16; ++n) {
        on[n] = e.keep(ostrel_event::MidiEvent::createNoteOn(e.mm, n % 4, float(48 + n), 0.7f));
        off[n] = e.keep(ostrel_event::MidiEvent::createNoteOff(e.mm, n % 4, float(48 + n), 0.0f));
    }
    const uint32_t ctl = e.ctx->getNumCtlFrames();
    auto* out = dynamic_cast<ostrel_model::MediaBufferAudio*>(
        m->getPortBuffer(e.ctx, Port::kTypeAudio, Port::kDirOutput, 0));
    if (!out)
        std::abort();
    float peak = 0.0f;
    uint32_t cycle = 0;
    for (auto _ : state) {
        // Even cycles start all 16 notes and odd cycles end them, so held notes don't pile up over
        // a long run.
        const bool start = cycle++ % 2 == 0;
        // With 32 control frames, (n % 4) * 32 / 4 gives positions 0, 8, 16 and 24, four notes at
        // each. The calls go 0, 8, 16, 24, 0 and so on, not in rising order.
        for (uint32_t n = 0; n < 16; ++n)
            midi->addMidiEvent((n % 4) * ctl / 4, start ? on[n] : off[n]);
        m->render(e.ctx);
        midi->releaseMidiEvents();
        benchmark::ClobberMemory();
        // One sample per cycle is a cheap probe for sound. std::max keeps the old peak if the
        // sample is NaN, so an output of nothing but NaN is reported as silent.
        peak = std::max(peak, std::fabs(ostrel_bench::channelOf(out, 0)[128]));
    }
    // A figure of a module that rendered nothing is worth nothing.
    if (!(peak > 1e-4f))
        state.SkipWithError("the module's output stayed silent");
    e.domain->drainAutoreleasePool();
}

void BM_DlsFluidWhole(benchmark::State& state)
{
    std::string error;
    auto unit = ostrel_plat::FluidUnit::open(48000.0, 8192, "/usr/share/sounds/sf2/TimGM6mb.sf2", &error);
    if (!unit || !unit->initialize())
        std::abort();
    uint32_t cycle = 0;
    for (auto _ : state) {
        unit->beginCycle(256);
        const bool start = cycle++ % 2 == 0;
        for (uint8_t n = 0; n < 16; ++n) {
            // The status byte is 0x90 to start or 0x80 to end a note, with the channel in its low
            // four bits. For n = 5 on a starting cycle the bytes are 0x91, 53, 90.
            const uint8_t event[3] = {uint8_t((start ? 0x90 : 0x80) | (n % 4)), uint8_t(48 + n), 90};
            unit->sendMidi(event, 3, 0);
        }
        unit->render(256);
        benchmark::DoNotOptimize(unit->outputChannel(0, 0));
    }
}

} // namespace

BENCHMARK(BM_CvRampsSplit);
BENCHMARK(BM_CvRampsUnsplit);
BENCHMARK(BM_CvAcStage);
BENCHMARK(BM_CvAcHandLoop);
BENCHMARK(BM_DlsModule);
BENCHMARK(BM_DlsFluidWhole);
