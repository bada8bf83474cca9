// The render thread's cost of a module preset switch of a plug-in module in per-preset mode
// (one unit state per module preset): a cycle in which the stack's preset changes (the module's
// setCurrPreset, which posts the state request for the plug-in helper, then the module's
// render) against a cycle of the same module without a switch, in the same run. fil4 (an
// effect, a sine in) and eg-sampler (an instrument, silent between notes). The engine's domain
// is connected to a hub domain as the dispatcher's is; the engine sends its outbound events as
// at the end of its cycle, and the hub takes them off its queue between iterations (outside
// the timing), so the queues never fill and no figure holds a refused post.
//
//   taskset -c 3 build/release/bench/bench_AuPresetSwitchBench --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true
//
// The bound to hold: BM_AuSwitchCycle* / BM_AuPlainCycle* of the same plug-in and size at most
// 1.1. BM_AuSwitchNoStateCycle* is the same switch with preset state off: the framework's own
// switch of the module's parameters, which every module pays; the difference to
// BM_AuSwitchCycle* is what the unit's per-preset state adds (the request made and posted).
// The helper's own capture and apply times are in bench_AuHelperBench.
//
// The switch's own split, framework against plug-in module, is read in instructions (a
// loaded machine's times cannot tell 1.2x apart), from the one function every switching
// cycle calls, switchBenchSwitch:
//
//   valgrind --tool=callgrind --toggle-collect='*switchBenchSwitch*'
//       build/release/bench/bench_AuPresetSwitchBench '--benchmark_filter=BM_AuSwitchCycleFil4/64$'
//   python3 bench/au_preset_switch_split.py callgrind.out.<pid>
//
// (the script reads callgrind_annotate --inclusive=yes --tree=calling). Each figure is a
// function's inclusive count over its calls:
//   whole switch   GenericAuModule::setCurrPreset
//   framework      StandardModule::setCurrPreset (the preset swapped, the differences
//                  queued for the interface; it includes the module's small answers to
//                  readsParamFromPreset) plus StandardModule::getIntParam called from
//                  GenericAuModule::setCurrPreset (the preset tag read through the framework's
//                  parameter access, twice a switch)
//   plug-in's own  the rest: the per-preset unit state found by tag, the request made,
//                  copied and posted to the helper.
// The bound: framework at most 1.2x the plug-in's own, for fil4 (many unit parameters, none
// stored in the module's presets) and eg-sampler alike. The set-up's switches call setCurrPreset
// directly, outside the collected function.

#include "BenchEngine.h"

#include "base/Domain.h"
#include "base/String.h"
#include "engine/AllLayers.h"
#include "model/device/CadmoDomain.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/Port.h"
#include "module/audio/AuPresetMeta.h"
#include "module/audio/AudioUnitMeta.h"
#include "module/audio/GenericAuModule.h"
#include "plat/lv2/HostedUnit.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace {

using ostrel_module::GenericAuModule;

constexpr const char* kSwitchBenchFil4 = "http://gareus.org/oss/lv2/fil4#stereo";
constexpr const char* kSwitchBenchSampler = "http://lv2plug.in/plugins/eg-sampler";

std::map<std::string, std::string>& switchBenchUris()
{
    static std::map<std::string, std::string> uris;
    return uris;
}

const char* switchBenchLookup(const void*, const char* refStr)
{
    auto found = switchBenchUris().find(refStr);
    return found == switchBenchUris().end() ? nullptr : found->second.c_str();
}

// The hub: the dispatcher's domain (1), primary side of the connection, dropping what arrives.
struct SwitchBenchHub {
    explicit SwitchBenchHub(ostrel_base::Domain* engine) : engine(engine)
    {
        ostrel_base::Domain::setCurrentDomain(nullptr);
        mm = ostrel_base::MemoryManager::create(1u << 20, false);
        domain = ostrel_model::CadmoDomain::create(mm, 1, 0);
        domain->setLogLevel(ostrel_base::kLogPanic);
        domain->setEventHandler(&SwitchBenchHub::arrived, this);
        ostrel_base::Domain::setCurrentDomain(domain);
        if (!domain->connectAsPrimaryToDomain(engine, 0, 0))
            std::abort();
        domain->drainAutoreleasePool();
        ostrel_base::Domain::setCurrentDomain(engine);
    }
    static void arrived(ostrel_base::Domain*, ostrel_base::Event*, uint64_t*, uint64_t*, void* context)
    {
        ++static_cast<SwitchBenchHub*>(context)->received;
    }
    // The engine's end of cycle, then the hub's turn and the engine's next start: what the hub
    // took is handed back.
    void exchange()
    {
        engine->drainAutoreleasePool();
        engine->sendAllOutbound();
        ostrel_base::Domain::setCurrentDomain(domain);
        domain->processInboundEvents();
        domain->drainAutoreleasePool();
        domain->sendAllOutbound();
        ostrel_base::Domain::setCurrentDomain(engine);
        engine->processInboundEvents();
        engine->drainAutoreleasePool();
    }

    ostrel_base::Domain* engine;
    ostrel_base::MemoryManager* mm = nullptr;
    ostrel_model::CadmoDomain* domain = nullptr;
    uint64_t received = 0;
};

struct SwitchBench {
    SwitchBench()
    {
        ostrel_model::installAllLayers();
        engine = new ostrel_bench::BenchEngine();
        GenericAuModule::setUnitLookup(&switchBenchLookup, engine);
        GenericAuModule::setUnitSearchPath("/usr/lib/lv2");
        hub = new SwitchBenchHub(engine->domain);
    }
    ostrel_bench::BenchEngine* engine;
    SwitchBenchHub* hub;
};

SwitchBench& switchBench()
{
    static auto* b = new SwitchBench();
    return *b;
}

// A plug-in module of `uri` in per-preset mode with two module presets, each holding a unit
// state of its own (tags given by a first switch each way, states captured from the unit).
GenericAuModule* switchBenchModule(ostrel_bench::BenchEngine& e, uint32_t type, const char* subtype, const char* uri)
{
    using ostrel_model::AudioUnitMeta;
    AudioUnitMeta* meta = e.keep(AudioUnitMeta::create(e.mm));
    const uint32_t sub = uint32_t(uint8_t(subtype[0])) << 24 | uint32_t(uint8_t(subtype[1])) << 16 |
                         uint32_t(uint8_t(subtype[2])) << 8 | uint32_t(uint8_t(subtype[3]));
    meta->setComponentDescription({type, sub, ostrel_base::fourCC("Bnch"), 0, 0});
    meta->setNamesFromFullName(ostrel_base::String::create(e.mm, "Bench: Switch"));
    switchBenchUris()[meta->refString()->getChars()] = uri;
    ostrel_model::ModuleMeta* moduleMeta = e.keep(GenericAuModule::createModuleMetaForAu(e.mm, meta));
    auto* m = e.keep(GenericAuModule::create(e.mm));
    m->setAuMeta(meta);
    m->setUpAsNewModule(moduleMeta, "Switch");
    m->setEngineContext(e.ctx);
    m->preProdSetup(e.ctx);
    m->preProdUISetup();
    m->postPreProdSetup();
    m->setStateCode(5);
    if (!m->getUnit())
        std::abort();
    m->setStaticPresetMode(0);
    m->snapshotPreset(1);
    m->setCurrPreset(1, 0, e.mm);
    m->setCurrPreset(0, 0, e.mm);
    const std::string state = m->getUnit()->captureState(std::string());
    for (int32_t preset : {0, 1}) {
        const int32_t tag = m->getParamByIdForPreset(GenericAuModule::kPresetTagParam, preset).asInt();
        ostrel_model::AuPresetMeta* entry = m->presetMetaForTag(tag);
        if (!entry || state.empty())
            std::abort();
        entry->setClassInfo(std::make_shared<const std::string>(state));
    }
    return m;
}

// The module's audio input: a sine, as a source before it would leave there.
void switchBenchInput(ostrel_bench::BenchEngine& e, GenericAuModule* m, uint32_t frames)
{
    using ostrel_model::Port;
    for (uint32_t id : {GenericAuModule::kMidiInPort, GenericAuModule::kAudioInPort})
        if (Port* port = m->getPortById(id))
            port->setKeepOwnBuffer(1);
    m->preRender(e.ctx);
    auto* audio = dynamic_cast<ostrel_model::MediaBufferAudio*>(
        m->getPortBuffer(e.ctx, Port::kTypeAudio, Port::kDirInput, 0));
    for (uint32_t c = 0; audio && c < audio->getNumChannels(); ++c)
        for (uint32_t i = 0; i < frames; ++i)
            ostrel_bench::channelOf(audio, c)[i] = 0.5f * std::sin(0.01f * float(i + c));
}

// The switch alone, a function of its own so that callgrind's toggle finds it.
[[gnu::noinline]] void switchBenchSwitch(GenericAuModule* m, int32_t preset, ostrel_base::MemoryManager* mm)
{
    m->setCurrPreset(preset, 0, mm);
}

[[gnu::noinline]] void switchBenchRender(GenericAuModule* m, ostrel_model::RenderContext* ctx)
{
    m->preRender(ctx);
    m->render(ctx);
    m->postRender(ctx);
}

// What a benchmark's cycles do: render only, switch the module preset with the unit's states
// kept per preset (a request posted each switch), or switch it with preset state off (the
// framework's own switch of the module's parameters, nothing posted).
enum class SwitchBenchMode { kPlain, kSwitch, kSwitchNoState };

void switchBenchCycles(benchmark::State& state, uint32_t type, const char* subtype, const char* uri,
                       SwitchBenchMode mode)
{
    const bool switching = mode != SwitchBenchMode::kPlain;
    const bool posting = mode == SwitchBenchMode::kSwitch;
    const auto frames = uint32_t(state.range(0));
    SwitchBench& b = switchBench();
    ostrel_bench::BenchEngine& e = *b.engine;
    e.setFrames(48000.0, frames, 8);
    GenericAuModule* m = switchBenchModule(e, type, subtype, uri);
    switchBenchInput(e, m, frames);
    m->setPresetStateEnabled(mode == SwitchBenchMode::kSwitchNoState ? 0 : 1);
    b.hub->exchange();
    const uint64_t before = b.hub->received;
    int32_t preset = 0;
    for (auto _ : state) {
        if (switching) {
            preset ^= 1;
            switchBenchSwitch(m, preset, e.mm);
        }
        switchBenchRender(m, e.ctx);
        // The end of the engine's cycle: its pool drained, its posts sent.
        e.domain->drainAutoreleasePool();
        e.domain->sendAllOutbound();
        state.PauseTiming();
        b.hub->exchange();
        state.ResumeTiming();
    }
    // Every switch with preset state must have posted its request to the hub; nothing else may.
    const uint64_t posted = b.hub->received - before;
    if (posting ? posted < uint64_t(state.iterations()) : posted != 0)
        state.SkipWithError("the hub did not receive one request per switch");
    state.counters["hub_events_per_cycle"] = double(posted) / double(state.iterations());
    m->setCurrPreset(0, 0, e.mm);
    b.hub->exchange();
}

constexpr auto kEffect = ostrel_model::AudioUnitMeta::kTypeEffect;
constexpr auto kInstrument = ostrel_model::AudioUnitMeta::kTypeInstrument;

void BM_AuPlainCycleFil4(benchmark::State& s)
{
    switchBenchCycles(s, kEffect, "fil4", kSwitchBenchFil4, SwitchBenchMode::kPlain);
}
void BM_AuSwitchCycleFil4(benchmark::State& s)
{
    switchBenchCycles(s, kEffect, "fil4", kSwitchBenchFil4, SwitchBenchMode::kSwitch);
}
void BM_AuSwitchNoStateCycleFil4(benchmark::State& s)
{
    switchBenchCycles(s, kEffect, "fil4", kSwitchBenchFil4, SwitchBenchMode::kSwitchNoState);
}
void BM_AuPlainCycleSampler(benchmark::State& s)
{
    switchBenchCycles(s, kInstrument, "smpl", kSwitchBenchSampler, SwitchBenchMode::kPlain);
}
void BM_AuSwitchCycleSampler(benchmark::State& s)
{
    switchBenchCycles(s, kInstrument, "smpl", kSwitchBenchSampler, SwitchBenchMode::kSwitch);
}
void BM_AuSwitchNoStateCycleSampler(benchmark::State& s)
{
    switchBenchCycles(s, kInstrument, "smpl", kSwitchBenchSampler, SwitchBenchMode::kSwitchNoState);
}

void switchBenchSizes(benchmark::internal::Benchmark* b) { b->Arg(64)->Arg(256)->Arg(1024); }

BENCHMARK(BM_AuPlainCycleFil4)->Apply(switchBenchSizes);
BENCHMARK(BM_AuSwitchCycleFil4)->Apply(switchBenchSizes);
BENCHMARK(BM_AuSwitchNoStateCycleFil4)->Apply(switchBenchSizes);
BENCHMARK(BM_AuPlainCycleSampler)->Apply(switchBenchSizes);
BENCHMARK(BM_AuSwitchCycleSampler)->Apply(switchBenchSizes);
BENCHMARK(BM_AuSwitchNoStateCycleSampler)->Apply(switchBenchSizes);

} // namespace
