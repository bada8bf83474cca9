// The engine's render cycle, one device buffer at a time, at 64, 256 and 1024 frames, in ns per
// buffer and as a share of the buffer's period at 48 kHz. The cycle runs on the calling thread
// as the device unit would run it (outputs zeroed, log lines into the ring).
//
// - BM_render_cycle_no_session: the engine's own work (events, endpoints, master patchbay,
//   timers, pool, outbound), no session: the reference for the next one.
// - BM_render_cycle_session: the same with the session of the engine's hygiene tests
//   (tests/engine/audio/HygieneSession.h: 8 stacks of stack input, tone, modulator, MIDI echo, level
//   meter, stack output; recording, meters published to a subscribed interface). Before each
//   cycle, untimed: both peers (hub and interface) top their connection up to 15 queued
//   parameter commands for the modules (the engine takes its per-cycle cap off each, see the
//   events_per_cycle counter), and 8 note-ons go into the engine's MIDI input ring (the drain
//   puts them into the master device input, which all 8 echo modules read; their notes leave
//   through the master device output). Only the render cycle is timed (manual time); the
//   peers' cycles and the dispatcher's service step run between cycles.
// - BM_midi_drain: AppEngine::drainMidiInput alone, 16 note-ons from the ring to the device
//   input port.
// - BM_direct_port_mix: the main output's AudioDirectPort::postRender alone (the main bus
//   gathered into the port and mixed into the two device channels), against
//   BM_direct_port_mix_reference, the same copy, scale and add written as plain loops.
//
//   taskset -c 1 ./build/<dir>/bench/bench_RenderCycleBench --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true
#include "base/Integer.h"
#include "base/LogRing.h"
#include "base/MemoryManager.h"
#include "engine/AllLayers.h"
#include "engine/audio/AppEngine.h"
#include "event/PropertyCommand.h"
#include "model/files/UserPrefs.h"
#include "node/SineRecursion.h"
#include "plat/AudioDeviceLister.h"
#include "plat/audio/SystemAudioDevices.h"

#include "../tests/engine/audio/HygieneSession.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

using namespace ostrel_model;

namespace {

FILE* devNull()
{
    static FILE* f = fopen("/dev/null", "w");
    return f;
}

struct BenchEngine {
    explicit BenchEngine(uint32_t frames)
    {
        installAllLayers();
        // libjack pointed at a server nobody runs: the null device is what opens.
        char none[64];
        snprintf(none, sizeof none, "ostrel-none-%d", int(getpid()));
        setenv("JACK_DEFAULT_SERVER", none, 1);
        previous = ostrel_plat::AudioDeviceLister::install(&devices);
        ostrel_base::Domain::setCurrentDomain(nullptr);
        mm = AppEngine::createMemoryManager();
        engine = AppEngine::create(mm, CadmoDomain::kHubEid, nullptr);
        ostrel_base::Domain::setCurrentDomain(engine);
        engine->setLogRing(&ring);
        UserPrefs* prefs = UserPrefs::create(mm);
        prefs->setAudioBufferSize(frames);
        prefs->setControlRate(8);
        prefs->setSampleRate(48000.0f);
        engine->setUserPrefs(prefs);
        engine->updateFromUserPrefs();
        engine->setOutputDeviceId(AppEngine::kNullDeviceId);
        engine->setupForRendering(nullptr);
        engine->drainAutoreleasePool();
        out.assign(2 * size_t(frames), 0.0f);
        ptrs[0] = out.data();
        ptrs[1] = out.data() + frames;
    }
    ~BenchEngine()
    {
        ostrel_base::Domain::setCurrentDomain(engine);
        engine->destroyOutputAU();
        engine->drainAutoreleasePool();
        engine->setLogRing(nullptr);
        engine->destroy();
        ostrel_base::Domain::setCurrentDomain(nullptr);
        mm->destroy();
        ostrel_plat::AudioDeviceLister::install(previous);
    }
    __attribute__((noinline)) void cycle(uint32_t frames)
    {
        engine->renderCycle(frames, nullptr, 0, ptrs, 2, ++hostTime * 1000000ull);
    }

    ostrel_plat::SystemAudioDevices devices;
    ostrel_plat::AudioDeviceLister* previous = nullptr;
    ostrel_base::LogRing ring{1024};
    ostrel_base::MemoryManager* mm = nullptr;
    AppEngine* engine = nullptr;
    std::vector<float> out;
    float* ptrs[2] = {};
    uint64_t hostTime = 0;
};

void BM_render_cycle_no_session(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    BenchEngine b(frames);
    for (int i = 0; i < 100; ++i)
        b.cycle(frames);
    b.ring.drain(devNull());
    uint64_t n = 0;
    for (auto _ : state) {
        b.cycle(frames);
        if ((++n & 127) == 0) {
            state.PauseTiming();
            b.ring.drain(devNull());
            state.ResumeTiming();
        }
    }
    // The buffer's period at 48 kHz: the cost per buffer over this is the share of the period.
    state.counters["period_ns"] = double(frames) / 48000.0 * 1e9;
}
// A fixed iteration count from RENDERCYCLEBENCH_ITERATIONS, for instruction counts under
// callgrind (the timing loop must not decide the count):
//   RENDERCYCLEBENCH_ITERATIONS=100 taskset -c 2 valgrind --tool=callgrind
//       --toggle-collect='*SessionBench::cycle*' --toggle-collect='*handCycle*'
//       --toggle-collect='*BenchEngine::cycle*' ./bench_RenderCycleBench
//       --benchmark_filter='BM_(render_cycle|hand)_stacks/8/'
// then callgrind_annotate --inclusive=yes: SessionBench::cycle runs 200 more times than the
// count (the check that the session plays), handCycle the count, BenchEngine::cycle (the
// engine alone) 20,200 times. The engine without a session the same way, its cycle counted
// 100 times more than the count (the warm-up):
//   RENDERCYCLEBENCH_ITERATIONS=10000 valgrind --tool=callgrind --toggle-collect='*BenchEngine::cycle*'
//       ./bench_RenderCycleBench --benchmark_filter='BM_render_cycle_no_session/64'
// (about 1,120 instructions a cycle, of which the idle preview player's check is under 200).
void fixedIterations(benchmark::internal::Benchmark* b)
{
    if (const char* text = std::getenv("RENDERCYCLEBENCH_ITERATIONS"))
        b->Iterations(std::atoi(text));
}

BENCHMARK(BM_render_cycle_no_session)->Arg(64)->Arg(256)->Arg(1024)->Apply(fixedIterations);


// --- with the hygiene session ---

using ostrel_hygiene::HygieneRig;

constexpr uint32_t kQueuedPerConnection = 15;
constexpr uint32_t kNotesPerCycle = 8;
constexpr uint32_t kNotesPerDrain = 16;
// The dispatcher's service step (pool top-ups) runs between every few cycles, untimed.
constexpr uint64_t kServiceEvery = 4;

double periodNs(uint32_t frames) { return double(frames) / 48000.0 * 1e9; }

// What a manually timed run reports: ns per call and the share of the buffer's period.
void reportTimes(benchmark::State& state, double seconds, uint32_t frames)
{
    const double ns = state.iterations() ? seconds / double(state.iterations()) * 1e9 : 0.0;
    state.counters["ns_per_buffer"] = ns;
    state.counters["period_ns"] = periodNs(frames);
    state.counters["share"] = ns / periodNs(frames);
}

double rms(const std::vector<float>& samples, size_t n)
{
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(n ? n : 1));
}

// The hygiene session on the null device (not started): the bench thread is the device's
// thread, the dispatcher and the interface.
struct SessionBench {
    // `oneStackShown`: the window shows its rack, whose stack on show is the only one metered.
    explicit SessionBench(uint32_t frames, uint32_t stacks = HygieneRig::kStacks, bool metersShown = false,
                          bool oneStackShown = false)
        : frames(frames), rig({.frames = frames, .stacks = stacks})
    {
        rig.buildHygieneSession();
        // The session window shows the stacks' meters: it subscribes to the four meter arrays.
        if (metersShown) {
            ostrel_hygiene::UiPeer* d = rig.ui->domain;
            ostrel_base::Domain::setCurrentDomain(d);
            for (uint32_t property : {Session::kPropAudioInMeters, Session::kPropAudioOutMeters,
                                      Session::kPropMidiInMeters, Session::kPropMidiOutMeters})
                d->subscribeToProperty(d->getEntityId(), rig.session->getEntityId(), property);
            if (oneStackShown)
                d->sendEventToTarget(ostrel_event::PropertyCommand::createSet(
                    d->MM(), d->getEntityId(), rig.session->getEntityId(), Session::kPropMeteredStacks, nullptr,
                    ostrel_base::Integer::create(d->MM(), rig.stacks[0].group->getGroupNumFromEid())));
            rig.settle(3);
        }
        out.assign(2 * size_t(frames), 0.0f);
        ptrs[0] = out.data();
        ptrs[1] = out.data() + frames;
        cap = rig.engine->getMaxEventsPerCycle();
        // The queue of each connection holds 15 commands when a cycle starts: primed with
        // what the cycles take less, topped up with what each cycle takes.
        post(cap < kQueuedPerConnection ? kQueuedPerConnection - cap : 0);
    }
    // Untimed: the commands and notes this cycle finds waiting.
    void beforeCycle()
    {
        post(cap);
        rig.pushNotes(kNotesPerCycle, uint8_t(36 + round % 48));
        rig.peersTurn();
    }
    __attribute__((noinline)) void cycle()
    {
        rig.engine->renderCycle(frames, nullptr, 0, ptrs, 2, ++hostTime * 1000000ull);
    }
    // Untimed: the dispatcher's share between cycles.
    void afterCycle()
    {
        if (++round % kServiceEvery == 0) {
            rig.engine->serviceStep();
            rig.drainLogs();
        }
    }
    void post(uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i) {
            const ostrel_hygiene::Stack& s = rig.stacks[(round + i) % rig.stacks.size()];
            const float knob = float((round + i) % 100) / 100.0f;
            rig.hub->domain->postParam(s.midi->getEntityId(), ostrel_hygiene::id::kKnob, knob);
            rig.ui->domain->postParam(s.tone->getEntityId(), ostrel_hygiene::id::kKnob, knob);
        }
    }
    // The session does what it is described as doing: it plays on the device's outputs, the
    // notes reach the echo modules and theirs the device output.
    bool plays()
    {
        const uint64_t heard = rig.notesHeard();
        const uint64_t sent = rig.midiOut.packets.load();
        for (int i = 0; i < 200; ++i) {
            beforeCycle();
            cycle();
            afterCycle();
        }
        return rms(out, frames) > 1e-4 && rig.notesHeard() > heard && rig.midiOut.packets.load() > sent;
    }

    uint32_t frames;
    HygieneRig rig;
    std::vector<float> out;
    float* ptrs[2] = {};
    uint32_t cap = 0;
    uint64_t round = 0;
    uint64_t hostTime = 0;
};

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

void BM_render_cycle_session(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    SessionBench b(frames);
    if (!b.plays()) {
        state.SkipWithError("the session does not play what it is described as playing");
        return;
    }
    double total = 0.0;
    for (auto _ : state) {
        b.beforeCycle();
        const Clock::time_point t0 = Clock::now();
        b.cycle();
        const double t = since(t0);
        state.SetIterationTime(t);
        total += t;
        b.afterCycle();
    }
    reportTimes(state, total, frames);
    state.counters["events_per_cycle"] = 2.0 * b.cap;
}
BENCHMARK(BM_render_cycle_session)->Arg(64)->Arg(256)->Arg(1024)->UseManualTime();

// --- an empty session ---
//
// BM_render_cycle_empty_session/<stacks>: the engine's cycle at 64 frames with a session of
// `stacks` empty stacks (stack input and output alone; 0: no stack at all), the peers and the
// dispatcher's step between cycles, nothing playing and nobody subscribed to meters. The
// figure is instructions a cycle:
//   RENDERCYCLEBENCH_ITERATIONS=10000 valgrind --tool=callgrind --toggle-collect='*EmptyBench::cycle*'
//       ./bench_RenderCycleBench --benchmark_filter='BM_render_cycle_empty_session/1$'
// (the cycle is collected 100 times more than the count: the warm-up).
struct EmptyBench {
    explicit EmptyBench(uint32_t stacks) : rig({.frames = 64})
    {
        rig.bindEngine();
        rig.buildStacks("Empty", stacks, [](ostrel_model::Group*, uint32_t) {});
        out.assign(2 * 64, 0.0f);
        ptrs[0] = out.data();
        ptrs[1] = out.data() + 64;
    }
    __attribute__((noinline)) void cycle() { rig.engine->renderCycle(64, nullptr, 0, ptrs, 2, ++hostTime * 1333333ull); }
    void afterCycle()
    {
        if (++round % kServiceEvery == 0) {
            rig.peersTurn();
            rig.engine->serviceStep();
            rig.drainLogs();
            rig.bindEngine();
        }
    }

    HygieneRig rig;
    std::vector<float> out;
    float* ptrs[2] = {};
    uint64_t hostTime = 0;
    uint64_t round = 0;
};

void BM_render_cycle_empty_session(benchmark::State& state)
{
    EmptyBench b(uint32_t(state.range(0)));
    for (int i = 0; i < 100; ++i) {
        b.cycle();
        b.afterCycle();
    }
    if (!b.rig.engine->isSessionReady(b.rig.session)) {
        state.SkipWithError("the empty session is not playing");
        return;
    }
    for (auto _ : state) {
        b.cycle();
        state.PauseTiming();
        b.afterCycle();
        state.ResumeTiming();
    }
    state.counters["period_ns"] = double(64) / 48000.0 * 1e9;
}
BENCHMARK(BM_render_cycle_empty_session)->Arg(0)->Arg(1)->Apply(fixedIterations);

// --- the session at 1 .. 64 stacks beside the same stacks written by hand ---
//
// BM_render_cycle_stacks: the hygiene session with `stacks` stacks at 64 frames (48 kHz,
// control rate 8), the same traffic as above; counters: ns per cycle, ns per stack (the cycle
// less the engine's own cycle without a session, measured in the same run, over the stacks),
// and the share of the period. BM_hand_stacks: the same stacks as plain loops: two sines
// (rotating phasors), a four-pole ladder low-pass per channel, the volume, the LFO at control
// rate moving the cutoff, two meters (rectifier and attack/release follower per channel), the
// echo's events written into a frame list, the fader into the main bus. The framework's
// overhead per stack is the ratio of the two per-stack figures.
//
//   taskset -c 2 ./build/bench/bench/bench_RenderCycleBench --benchmark_filter='stacks'
//       --benchmark_repetitions=3 --benchmark_report_aggregates_only=true

double gEngineAloneNs = 0.0; // the engine's cycle without a session, at 64 frames

// The calling thread's own CPU time: on a shared machine a cycle's wall time also holds the
// time the thread waited for a core, which says nothing about the cycle's cost.
double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void renderCycleStacks(benchmark::State& state, bool metersShown, bool oneStackShown = false)
{
    constexpr uint32_t frames = 64;
    if (gEngineAloneNs == 0.0) {
        BenchEngine alone(frames);
        for (int i = 0; i < 200; ++i)
            alone.cycle(frames);
        constexpr int kRuns = 20000;
        double spent = 0.0;
        for (int i = 0; i < kRuns; ++i) {
            const double t0 = threadSeconds();
            alone.cycle(frames);
            spent += threadSeconds() - t0;
            if ((i & 127) == 0)
                alone.ring.drain(devNull());
        }
        gEngineAloneNs = spent / kRuns * 1e9;
    }
    const auto stacks = uint32_t(state.range(0));
    SessionBench b(frames, stacks, metersShown, oneStackShown);
    if (!b.plays()) {
        state.SkipWithError("the session does not play what it is described as playing");
        return;
    }
    double total = 0.0;
    for (auto _ : state) {
        b.beforeCycle();
        const double t0 = threadSeconds();
        b.cycle();
        const double t = threadSeconds() - t0;
        state.SetIterationTime(t);
        total += t;
        b.afterCycle();
    }
    reportTimes(state, total, frames);
    const double ns = state.iterations() ? total / double(state.iterations()) * 1e9 : 0.0;
    state.counters["engine_alone_ns"] = gEngineAloneNs;
    state.counters["ns_per_stack"] = (ns - gEngineAloneNs) / double(stacks);
}
void BM_render_cycle_stacks(benchmark::State& state) { renderCycleStacks(state, false); }
// The same with the stacks' meters shown, as a session window shows them (the hygiene
// interface above subscribes to the bus meters and the modules' parameters, not to the
// session's meter arrays, so the stacks' own level meters stand idle there).
void BM_render_cycle_stacks_shown(benchmark::State& state) { renderCycleStacks(state, true); }
BENCHMARK(BM_render_cycle_stacks_shown)->Arg(8)->Arg(16)->UseManualTime()->Apply(fixedIterations);
// The same with the rack on show: only its stack on show is metered, the others' meters idle.
void BM_render_cycle_stacks_one_shown(benchmark::State& state) { renderCycleStacks(state, true, true); }
BENCHMARK(BM_render_cycle_stacks_one_shown)->Arg(8)->Arg(16)->UseManualTime()->Apply(fixedIterations);
BENCHMARK(BM_render_cycle_stacks)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(16)
    ->Arg(32)
    ->Arg(64)
    ->UseManualTime()
    ->Apply(fixedIterations);

struct HandStack {
    // Two sines as rotating phasors.
    float re[2] = {1.0f, 1.0f}, im[2] = {0.0f, 0.0f}, cr[2] = {}, ci[2] = {};
    float ladder[2][4] = {};
    float lfoPhase = 0.0f;
    float meter[2] = {};
    float fader = 0.5f;
    float level = 0.5f;
};

struct HandEvent {
    uint8_t status, data1, data2;
    uint32_t frame;
};

struct HandWorld {
    explicit HandWorld(uint32_t stacks) : stacks(stacks)
    {
        const float hz[2] = {220.0f, 330.0f};
        for (HandStack& s : stacks_)
            for (int c = 0; c < 2; ++c) {
                s.cr[c] = std::cos(6.2831853f * hz[c] / 48000.0f);
                s.ci[c] = std::sin(6.2831853f * hz[c] / 48000.0f);
            }
    }
    uint32_t stacks;
    std::vector<HandStack> stacks_ = std::vector<HandStack>(stacks);
    float dry[2][64] = {};
    float wet[2][64] = {};
    float bus[2][64] = {};
    float lfo[8] = {};
    HandEvent events[64 * 16] = {};
    uint32_t eventCount = 0;
};

__attribute__((noinline)) void handCycle(HandWorld& w)
{
    constexpr uint32_t frames = 64, ctl = 8;
    const float attack = 1.0f - std::exp(-1.0f / 48.0f), release = 1.0f - std::exp(-1.0f / 192.0f);
    for (uint32_t c = 0; c < 2; ++c)
        std::memset(w.bus[c], 0, sizeof w.bus[c]);
    w.eventCount = 0;
    for (HandStack& s : w.stacks_) {
        // LFO at control rate: the cutoff of each control frame.
        for (uint32_t k = 0; k < ctl; ++k) {
            s.lfoPhase += 0.5f * 8.0f / 48000.0f;
            if (s.lfoPhase >= 1.0f)
                s.lfoPhase -= 1.0f;
            w.lfo[k] = 0.05f + 0.04f * (2.0f * s.lfoPhase - 1.0f);
        }
        for (uint32_t c = 0; c < 2; ++c) {
            float re = s.re[c], im = s.im[c];
            for (uint32_t f = 0; f < frames; ++f) {
                const float r = re * s.cr[c] - im * s.ci[c];
                im = re * s.ci[c] + im * s.cr[c];
                re = r;
                w.dry[c][f] = im;
            }
            s.re[c] = re;
            s.im[c] = im;
            float* z = s.ladder[c];
            for (uint32_t f = 0; f < frames; ++f) {
                const float g = w.lfo[f / ctl];
                float x = w.dry[c][f];
                for (int p = 0; p < 4; ++p) {
                    z[p] += g * (x - z[p]);
                    x = z[p];
                }
                w.wet[c][f] = x * s.level;
            }
            float m = s.meter[c];
            for (uint32_t f = 0; f < frames; ++f) {
                const float a = std::fabs(w.wet[c][f]);
                m += (a > m ? attack : release) * (a - m);
            }
            s.meter[c] = m;
            for (uint32_t f = 0; f < frames; ++f)
                w.bus[c][f] += s.fader * w.wet[c][f];
        }
        for (uint32_t e = 0; e < 10 && w.eventCount < 64 * 16; ++e)
            w.events[w.eventCount++] = HandEvent{0x90, uint8_t(48 + e), 100, e % ctl};
    }
}

// Times `cycle` over a world of state.range(0) stacks; reports ns per stack.
template <class World, class Cycle>
void runHandStacks(benchmark::State& state, Cycle cycle)
{
    const auto stacks = uint32_t(state.range(0));
    World w(stacks);
    double total = 0.0;
    for (auto _ : state) {
        const double t0 = threadSeconds();
        cycle(w);
        const double t = threadSeconds() - t0;
        state.SetIterationTime(t);
        total += t;
        benchmark::DoNotOptimize(w.bus);
        benchmark::DoNotOptimize(w.stacks_.data());
    }
    const double ns = state.iterations() ? total / double(state.iterations()) * 1e9 : 0.0;
    state.counters["ns_per_stack"] = ns / double(stacks);
}

// The stack counts both hand loops run.
void handStackArgs(benchmark::internal::Benchmark* b)
{
    for (int stacks : {1, 2, 4, 8, 16, 32, 64})
        b->Arg(stacks);
    b->UseManualTime();
    fixedIterations(b);
}

void BM_hand_stacks(benchmark::State& state) { runHandStacks<HandWorld>(state, handCycle); }
BENCHMARK(BM_hand_stacks)->Apply(handStackArgs);

// The same stacks again as plain loops, this time doing the work the session's stack does,
// step for step: the two sines by the oscillator's double-precision recursion (restarted from
// the frequency every cycle, as the tone module does), the filter's
// own ladder (four stages, resonance feedback and the cubic soft clip, coefficients worked out
// from the modulated cutoff once a cycle), the volume as a separate multiply, the level
// module's copy, the stack output's fader and the main bus's sum, and three port meters (the
// tone's, the level's and the stack output's: every eighth sample through the peak follower at
// control rate, as the meters take them). BM_hand_stacks above keeps the cheaper loop the
// first measurements were made against (a one-pole cascade for the ladder, one meter per
// sample, no copy); both are reported.
struct SameStack {
    ostrel_node::SineRecursion sine[2];
    float ladder[2][5] = {};
    float lfoPhase = 0.0f;
    float meter[3][2] = {};
    float gain = 0.5f;
    float factor = 0.5f;
};

struct SameWorld {
    explicit SameWorld(uint32_t stacks) : stacks_(stacks)
    {
        const float hz[2] = {220.0f, 330.0f};
        for (SameStack& s : stacks_)
            for (int c = 0; c < 2; ++c) {
                s.sine[c].setSampleRate(48000.0);
                s.sine[c].setFrequency(hz[c]);
            }
        attack = float(std::exp(-1000.0 / (1.0 * 6000.0)));
        release = float(std::exp(-1000.0 / (4.0 * 6000.0)));
    }
    std::vector<SameStack> stacks_;
    float dry[2][64] = {};
    float wet[2][64] = {};
    float tone[2][64] = {};
    float level[2][64] = {};
    float out[2][64] = {};
    float bus[2][64] = {};
    float attack = 0.0f, release = 0.0f;
    HandEvent events[64 * 16] = {};
    uint32_t eventCount = 0;
};

// One meter channel: every eighth sample through the peak follower.
inline float sameMeter(float e, const float* in, float attack, float release)
{
    for (uint32_t i = 0; i < 64; i += 8) {
        const float x = std::fabs(in[i]);
        e = (e < x ? attack : release) * (e - x) + x;
    }
    return e;
}

__attribute__((noinline)) void handSameCycle(SameWorld& w)
{
    constexpr uint32_t frames = 64, ctl = 8;
    for (uint32_t c = 0; c < 2; ++c)
        std::memset(w.bus[c], 0, sizeof w.bus[c]);
    w.eventCount = 0;
    for (SameStack& s : w.stacks_) {
        // The LFO at control rate; its last value sets this cycle's cutoff (a note).
        float cutoff = 0.0f;
        for (uint32_t k = 0; k < ctl; ++k) {
            s.lfoPhase += 0.5f * 8.0f / 48000.0f;
            if (s.lfoPhase >= 1.0f)
                s.lfoPhase -= 1.0f;
            cutoff = 90.0f + 30.0f * (2.0f * s.lfoPhase - 1.0f);
        }
        const float hz = std::min(440.0f * std::exp2((cutoff - 69.0f) / 12.0f), 0.45f * 48000.0f);
        const float f = 2.0f * hz / 48000.0f, q = 1.0f - f;
        // The session leaves the resonance at 0.
        const float p = f + 0.8f * f * q, k = 2.0f * p - 1.0f, r = 0.0f * (1.0f + 0.5f * q * (1.0f - q + 5.6f * q * q));
        for (uint32_t c = 0; c < 2; ++c) {
            // The tone module hands its oscillators the frequency parameter every cycle, which
            // restarts the recursion from the tracked phase.
            s.sine[c].setFrequency(c == 0 ? 220.0f : 330.0f);
            ostrel_node::SineRecursion running = s.sine[c];
            for (uint32_t i = 0; i < frames; ++i)
                w.dry[c][i] = running.next();
            s.sine[c] = running;
            float b0 = s.ladder[c][0], b1 = s.ladder[c][1], b2 = s.ladder[c][2], b3 = s.ladder[c][3],
                  b4 = s.ladder[c][4];
            for (uint32_t i = 0; i < frames; ++i) {
                const float kb1 = b1 * k, kb2 = b2 * k, kb3 = b3 * k, kb4 = b4 * k;
                const float in = w.dry[c][i] - r * b4;
                const float n1 = (in + b0) * p - kb1;
                const float n2 = (n1 + b1) * p - kb2;
                const float n3 = (n2 + b2) * p - kb3;
                float n4 = (n3 + b3) * p - kb4;
                n4 = n4 - n4 * n4 * n4 * 0.166667f;
                b0 = in, b1 = n1, b2 = n2, b3 = n3, b4 = n4;
                w.wet[c][i] = n4;
            }
            s.ladder[c][0] = b0, s.ladder[c][1] = b1, s.ladder[c][2] = b2, s.ladder[c][3] = b3, s.ladder[c][4] = b4;
            for (uint32_t i = 0; i < frames; ++i)
                w.tone[c][i] = w.wet[c][i] * s.gain;
            s.meter[0][c] = sameMeter(s.meter[0][c], w.tone[c], w.attack, w.release);
            std::memcpy(w.level[c], w.tone[c], sizeof w.level[c]);
            s.meter[1][c] = sameMeter(s.meter[1][c], w.level[c], w.attack, w.release);
            for (uint32_t i = 0; i < frames; ++i)
                w.out[c][i] = w.level[c][i] * s.factor;
            s.meter[2][c] = sameMeter(s.meter[2][c], w.out[c], w.attack, w.release);
            for (uint32_t i = 0; i < frames; ++i)
                w.bus[c][i] += w.out[c][i];
        }
        for (uint32_t e = 0; e < 10 && w.eventCount < 64 * 16; ++e)
            w.events[w.eventCount++] = HandEvent{0x90, uint8_t(48 + e), 100, e % ctl};
    }
}

void BM_hand_same_stacks(benchmark::State& state) { runHandStacks<SameWorld>(state, handSameCycle); }
BENCHMARK(BM_hand_same_stacks)->Apply(handStackArgs);

void BM_midi_drain(benchmark::State& state)
{
    SessionBench b(256);
    ostrel_model::AppEngine* engine = b.rig.engine;
    ostrel_model::Patchbay* patchbay = engine->getMasterPatchbay();
    ostrel_model::RenderContext* ctx = engine->getRenderContext();
    ostrel_model::Port* keys = patchbay->getPort(ostrel_model::Port::kTypeMidi, ostrel_model::Port::kDirOutput, 0);
    // The events the drain makes join the bound domain's pool: the engine's, as in its cycle.
    b.rig.bindEngine();
    double total = 0.0;
    uint64_t reached = 0;
    for (auto _ : state) {
        patchbay->preRender(ctx);
        b.rig.pushNotes(kNotesPerDrain);
        const Clock::time_point t0 = Clock::now();
        engine->drainMidiInput();
        const double t = since(t0);
        state.SetIterationTime(t);
        total += t;
        reached += keys->getMediaBuffer()->getFirstEvent(0) ? keys->getMediaBuffer()->getFirstEvent(0)->chainLength() : 0;
        engine->drainAutoreleasePool();
    }
    if (reached != uint64_t(state.iterations()) * kNotesPerDrain)
        state.SkipWithError("not every note reached the device input port");
    state.counters["ns_per_event"] = state.iterations() ? total / double(state.iterations()) / kNotesPerDrain * 1e9 : 0.0;
}
BENCHMARK(BM_midi_drain)->UseManualTime();

// The tone session: the main bus carries one sine; the main output's direct port mixes it.
struct MixBench {
    explicit MixBench(uint32_t frames) : frames(frames), rig({.frames = frames})
    {
        rig.buildToneSession(440.0f, -6.0f);
        out.assign(2 * size_t(frames), 0.0f);
        ptrs[0] = out.data();
        ptrs[1] = out.data() + frames;
        // The endpoints take the outputs' addresses in the cycle; the glides settle.
        for (int i = 0; i < 300; ++i)
            rig.engine->renderCycle(frames, nullptr, 0, ptrs, 2, uint64_t(i + 1) * 1000000ull);
    }
    void clearOutputs() { std::fill(out.begin(), out.end(), 0.0f); }

    uint32_t frames;
    HygieneRig rig;
    std::vector<float> out;
    float* ptrs[2] = {};
};

// After one mix into cleared outputs the device channels hold the main bus's samples (the
// output's level is 1).
bool mixedTheMainBus(MixBench& b)
{
    auto* bus = dynamic_cast<ostrel_model::MediaBufferAudio*>(b.rig.engine->getMainBusPort()->getMediaBuffer());
    const ostrel_model::AudioBufferList* list = bus ? bus->getAudioBufferList() : nullptr;
    if (!list || rms(b.out, b.frames) < 0.01)
        return false;
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t f = 0; f < b.frames; ++f)
            if (std::fabs(b.out[size_t(c) * b.frames + f] - list->channelData(c)[f]) > 1e-6f)
                return false;
    return true;
}

void BM_direct_port_mix(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    MixBench b(frames);
    ostrel_model::AudioDirectPort* port = b.rig.engine->getMainOutPort();
    ostrel_model::RenderContext* ctx = b.rig.engine->getRenderContext();
    double total = 0.0;
    for (auto _ : state) {
        b.clearOutputs();
        const Clock::time_point t0 = Clock::now();
        port->postRender(ctx);
        const double t = since(t0);
        state.SetIterationTime(t);
        total += t;
    }
    if (!mixedTheMainBus(b))
        state.SkipWithError("the direct port did not mix the main bus into the device channels");
    reportTimes(state, total, frames);
}
BENCHMARK(BM_direct_port_mix)->Arg(64)->Arg(256)->Arg(1024)->UseManualTime();

// The same work as plain loops: the source copied into the port's buffer, scaled by the
// level in place, added into the device channel; both channels.
__attribute__((noinline)) void mixByHand(const float* const* source, float* const* own, float* const* device,
                                         uint32_t frames, float level)
{
    for (uint32_t c = 0; c < 2; ++c) {
        std::memcpy(own[c], source[c], sizeof(float) * frames);
        for (uint32_t f = 0; f < frames; ++f)
            own[c][f] *= level;
        for (uint32_t f = 0; f < frames; ++f)
            device[c][f] += own[c][f];
    }
}

void BM_direct_port_mix_reference(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    std::vector<float> source(2 * size_t(frames)), own(2 * size_t(frames)), device(2 * size_t(frames));
    for (uint32_t f = 0; f < frames; ++f)
        source[f] = source[frames + f] = 0.5f * std::sin(float(f) * 0.0576f);
    const float* in[2] = {source.data(), source.data() + frames};
    float* mid[2] = {own.data(), own.data() + frames};
    float* outs[2] = {device.data(), device.data() + frames};
    double total = 0.0;
    for (auto _ : state) {
        std::fill(device.begin(), device.end(), 0.0f);
        const Clock::time_point t0 = Clock::now();
        mixByHand(in, mid, outs, frames, 1.0f);
        const double t = since(t0);
        state.SetIterationTime(t);
        total += t;
    }
    benchmark::DoNotOptimize(device.data());
    reportTimes(state, total, frames);
}
BENCHMARK(BM_direct_port_mix_reference)->Arg(64)->Arg(256)->Arg(1024)->UseManualTime();

} // namespace
