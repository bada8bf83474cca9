// Host overhead of a hosted LV2 unit: what the plug-in module does around the plug-in in one
// cycle (event buffers emptied, four MIDI events queued, the input copied in, the plug-in run,
// the output checked and copied out) against the plug-in's own run on the same instance and
// buffers, in the same process. x42's stereo equaliser (fil4) and eg-amp at 64, 256 and 1024
// frames.
//
//   taskset -c 3 build/release/bench/bench_GenericAuHostBench --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true
//
// BM_AuModuleFil4 and BM_AuModuleAmp run the same plug-ins as a whole plug-in module:
// GenericAuModule::render with its ports (four MIDI events placed in its "MIDI In" port's
// buffer and released again each cycle, as the patchbay does; a stereo sine in its audio input
// port; its output port written). BM_AuModulePorts is that port traffic alone (events placed
// and released), to be taken off the module's figure when comparing with the direct run.
//
// Instructions per cycle: with AU_BENCH_ITERATIONS=N every benchmark runs N cycles, so two
// callgrind runs of one benchmark at different N give its cost per cycle as the difference of
// their totals over the difference of N (start-up cancels out). The name then ends in
// "/iterations:N", so the filter ends in "/", not "$":
//
//   AU_BENCH_ITERATIONS=1000 taskset -c 2 valgrind --tool=callgrind --callgrind-out-file=/dev/null
//       build/bench/bench/bench_GenericAuHostBench --benchmark_filter='BM_AuModuleAmp/64/'
//   (again with 3000; per cycle = (total(3000) - total(1000)) / 2000)
//
// The module's overhead over the plug-in's own run is BM_AuModule* - BM_AuModulePorts -
// BM_AuDirect* at the same size. eg-amp takes no MIDI: its four events are tracked as notes but
// not translated (a unit without a MIDI input is spared that); fil4 likewise.

#include "BenchEngine.h"

#include "base/String.h"
#include "engine/AllLayers.h"
#include "event/MidiEvent.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/Port.h"
#include "module/audio/AudioUnitMeta.h"
#include "module/audio/GenericAuModule.h"
#include "plat/lv2/Lv2Unit.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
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

// --- the whole module ---

std::map<std::string, std::string>& auBenchUris()
{
    static std::map<std::string, std::string> uris;
    return uris;
}

const char* auBenchLookup(const void*, const char* refStr)
{
    auto found = auBenchUris().find(refStr);
    return found == auBenchUris().end() ? nullptr : found->second.c_str();
}

ostrel_bench::BenchEngine& auBenchEngine()
{
    static ostrel_bench::BenchEngine* e = [] {
        ostrel_model::installAllLayers();
        auto* engine = new ostrel_bench::BenchEngine();
        ostrel_module::GenericAuModule::setUnitLookup(&auBenchLookup, engine);
        ostrel_module::GenericAuModule::setUnitSearchPath("/usr/lib/lv2");
        return engine;
    }();
    return *e;
}

// A plug-in module of `uri` taken through the set-up steps (engine side, main thread, after
// set-up), rendering.
ostrel_module::GenericAuModule* auBenchModule(ostrel_bench::BenchEngine& e, uint32_t type, const char* subtype,
                                              const char* uri)
{
    using ostrel_model::AudioUnitMeta;
    AudioUnitMeta* meta = e.keep(AudioUnitMeta::create(e.mm));
    const uint32_t sub = uint32_t(uint8_t(subtype[0])) << 24 | uint32_t(uint8_t(subtype[1])) << 16 |
                         uint32_t(uint8_t(subtype[2])) << 8 | uint32_t(uint8_t(subtype[3]));
    meta->setComponentDescription({type, sub, ostrel_base::fourCC("Bnch"), 0, 0});
    meta->setNamesFromFullName(ostrel_base::String::create(e.mm, "Bench: Unit"));
    auBenchUris()[meta->refString()->getChars()] = uri;
    ostrel_model::ModuleMeta* moduleMeta =
        e.keep(ostrel_module::GenericAuModule::createModuleMetaForAu(e.mm, meta));
    auto* m = e.keep(ostrel_module::GenericAuModule::create(e.mm));
    m->setAuMeta(meta);
    m->setUpAsNewModule(moduleMeta, "Unit");
    m->setEngineContext(e.ctx);
    m->preProdSetup(e.ctx);
    m->preProdUISetup();
    m->postPreProdSetup();
    m->setStateCode(5);
    if (!m->getUnit())
        std::abort();
    return m;
}

struct AuBenchPorts {
    ostrel_model::MediaBuffer* midi = nullptr;
    ostrel_event::MidiEvent* events[4] = {};
    uint32_t ctlFrames = 0;
};

AuBenchPorts auBenchPorts(ostrel_bench::BenchEngine& e, ostrel_module::GenericAuModule* m, uint32_t frames)
{
    using ostrel_model::Port;
    AuBenchPorts p;
    // No patchbay here: the inputs read their own buffers, which the bench fills as a
    // connected source would.
    for (uint32_t id : {ostrel_module::GenericAuModule::kMidiInPort, ostrel_module::GenericAuModule::kAudioInPort})
        if (Port* port = m->getPortById(id))
            port->setKeepOwnBuffer(1);
    m->preRender(e.ctx);
    p.midi = m->getPortBuffer(e.ctx, Port::kTypeMidi, Port::kDirInput, 0);
    if (!p.midi)
        std::abort();
    for (uint32_t k = 0; k < 4; ++k) {
        p.events[k] = k % 2 ? ostrel_event::MidiEvent::createNoteOff(e.mm, 0, float(60 + k), 0.0f)
                            : ostrel_event::MidiEvent::createNoteOn(e.mm, 0, float(60 + k), 0.8f);
        p.events[k]->retain();
    }
    p.ctlFrames = e.ctx->getNumCtlFrames();
    if (ostrel_model::MediaBuffer* in = m->getPortBuffer(e.ctx, Port::kTypeAudio, Port::kDirInput, 0)) {
        auto* audio = dynamic_cast<ostrel_model::MediaBufferAudio*>(in);
        for (uint32_t c = 0; audio && c < audio->getNumChannels(); ++c)
            for (uint32_t i = 0; i < frames; ++i)
                ostrel_bench::channelOf(audio, c)[i] = 0.5f * std::sin(0.01f * float(i + c));
    }
    return p;
}

// The patchbay's part of a cycle: four events placed on four control frames.
[[gnu::noinline]] void auBenchPlaceEvents(AuBenchPorts& p)
{
    for (uint32_t k = 0; k < 4; ++k)
        p.midi->addMidiEvent(k * p.ctlFrames / 4, p.events[k]);
}

// The module's part as a group runs it.
[[gnu::noinline]] void auBenchModuleCycle(ostrel_module::GenericAuModule* m, ostrel_model::RenderContext* ctx)
{
    m->preRender(ctx);
    m->render(ctx);
    m->postRender(ctx);
}

void auBenchWholeModule(benchmark::State& state, uint32_t type, const char* subtype, const char* uri)
{
    const auto frames = uint32_t(state.range(0));
    ostrel_bench::BenchEngine& e = auBenchEngine();
    e.setFrames(48000.0, frames, 8);
    ostrel_module::GenericAuModule* m = auBenchModule(e, type, subtype, uri);
    AuBenchPorts p = auBenchPorts(e, m, frames);
    for (auto _ : state) {
        auBenchPlaceEvents(p);
        auBenchModuleCycle(m, e.ctx);
        p.midi->releaseMidiEvents();
        benchmark::ClobberMemory();
    }
    // A figure of a module that rendered nothing is worth nothing.
    auto* out = dynamic_cast<ostrel_model::MediaBufferAudio*>(
        m->getPortBuffer(e.ctx, ostrel_model::Port::kTypeAudio, ostrel_model::Port::kDirOutput, 0));
    float peak = 0.0f;
    for (uint32_t i = 0; out && i < frames; ++i)
        peak = std::max(peak, std::fabs(ostrel_bench::channelOf(out, 0)[i]));
    if (!(peak > 0.01f))
        state.SkipWithError("the module's output stayed silent");
    e.domain->drainAutoreleasePool();
}

void BM_AuModuleFil4(benchmark::State& s)
{
    auBenchWholeModule(s, ostrel_model::AudioUnitMeta::kTypeEffect, "fil4", kAuBenchFil4);
}
void BM_AuModuleAmp(benchmark::State& s)
{
    auBenchWholeModule(s, ostrel_model::AudioUnitMeta::kTypeEffect, "amp ", kAuBenchAmp);
}

void BM_AuModulePorts(benchmark::State& state)
{
    const auto frames = uint32_t(state.range(0));
    ostrel_bench::BenchEngine& e = auBenchEngine();
    e.setFrames(48000.0, frames, 8);
    ostrel_module::GenericAuModule* m = auBenchModule(e, ostrel_model::AudioUnitMeta::kTypeEffect, "amp ", kAuBenchAmp);
    AuBenchPorts p = auBenchPorts(e, m, frames);
    for (auto _ : state) {
        auBenchPlaceEvents(p);
        p.midi->releaseMidiEvents();
        benchmark::ClobberMemory();
    }
    e.domain->drainAutoreleasePool();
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
BENCHMARK(BM_AuModuleFil4)->Apply(auBenchSizes);
BENCHMARK(BM_AuModuleAmp)->Apply(auBenchSizes);
BENCHMARK(BM_AuModulePorts)->Apply(auBenchSizes);

} // namespace

