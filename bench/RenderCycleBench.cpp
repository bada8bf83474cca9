// The engine's render cycle with no session: what one device buffer costs the engine itself
// (events, endpoints, master patchbay, timers, pool, outbound) at 64, 256 and 1024 frames, in
// ns per buffer and as a share of the buffer's period at 48 kHz. The cycle runs on the calling
// thread as the device unit would run it (outputs zeroed, log lines into the ring).
//   taskset -c 2 bench_RenderCycleBench
#include "base/LogRing.h"
#include "base/MemoryManager.h"
#include "engine/AllLayers.h"
#include "engine/AppEngine.h"
#include "model/session/UserPrefs.h"
#include "plat/AudioDeviceLister.h"
#include "plat/audio/SystemAudioDevices.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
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
    void cycle(uint32_t frames) { engine->renderCycle(frames, nullptr, 0, ptrs, 2, ++hostTime * 1000000ull); }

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
BENCHMARK(BM_render_cycle_no_session)->Arg(64)->Arg(256)->Arg(1024);

} // namespace
