// A control surface's lights: 64 LED messages a cycle from a surface's dispatch into the JACK
// client's output ring, on a dummy JACK server the benchmark starts itself (jackd -d dummy,
// 48 kHz, 256 frames), with jack_midi_dump as the surface.
//
// - DispatchLedFlush: 64 three-byte messages queued on the dispatch (appended to its output
//   endpoint's packet list) and the dispatch's flush, which hands them to the port's ring.
// - DirectRingWrite: the reference in the same run, the same 64 messages written straight into
//   the same port.
//
// Both run on the benchmark's thread, standing for the dispatcher's, once per server cycle so
// the process callback empties the ring in between; the figure is that thread's CPU time for
// the 64 messages (manual timing), per cycle. Run pinned (the server inherits the pinning):
//
//   taskset -c 2 ./bench_RemoteLedBench
//
// Without jackd the benchmarks skip with that reason.

#include "base/Domain.h"
#include "base/HashMap.h"
#include "base/MemoryManager.h"
#include "base/String.h"
#include "model/device/MidiEndpoint.h"
#include "model/remote/ControllerSpec.h"
#include "model/remote/RemoteDispatch.h"
#include "plat/MidiEndpointId.h"
#include "plat/midi/JackClient.h"
#include "plat/midi/JackMidiClient.h"

#include "BenchProcess.h"

#include <benchmark/benchmark.h>

#include <jack/jack.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>


using namespace ostrel_model;
using ostrel_bench::endChild;
using ostrel_bench::spawnQuiet;
using ostrel_bench::threadCpuNs;
using ostrel_plat::JackClient;
using ostrel_plat::JackMidiClient;
using ostrel_plat::MidiClient;
using ostrel_plat::MidiEndpointId;
using ostrel_plat::MidiOutputPort;

namespace {

constexpr uint32_t kLeds = 64;
constexpr const char* kMonitorPort = "midi-monitor:input";

class LedSpec : public ControllerSpec {
public:
    uint32_t usesMidiChannel() override { return 1; }
    uint32_t needsMidiOutput() override { return 1; }
};

// The surface's lights: a note-on per pad, its velocity the colour.
class LedSurface : public RemoteDispatch {
public:
    void lightAll(const uint8_t (*leds)[3])
    {
        for (uint32_t i = 0; i < kLeds; ++i)
            queueMidiBytes(3, leds[i]);
        flushNow();
    }
    void flushNow()
    {
        outputDirty = 1;
        flush();
    }
};

// The server, the monitor, our client, and the dispatch bound to the monitor, made once.
struct Rig {
    pid_t server = -1;
    pid_t monitor = -1;
    std::unique_ptr<MidiClient> client;
    JackClient* jack = nullptr;
    MidiOutputPort* port = nullptr;
    ostrel_base::MemoryManager* mm = nullptr;
    ostrel_base::Domain* domain = nullptr;
    LedSurface* surface = nullptr;
    uint8_t leds[kLeds][3];
    std::string failure;

    Rig()
    {
        for (uint32_t i = 0; i < kLeds; ++i) {
            leds[i][0] = 0x90;
            leds[i][1] = uint8_t(i);
            leds[i][2] = uint8_t(1 + i % 5);
        }
        startServer();
        if (failure.empty())
            makeSurface();
    }
    void startServer()
    {
        const std::string name = "ostrel-bench-led-" + std::to_string(getpid());
        setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
        server = spawnQuiet({"jackd", "-n", name, "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "256"});
        if (server < 0) {
            failure = "jackd is not installed";
            return;
        }
        const pid_t wait = spawnQuiet({"jack_wait", "-w", "-t", "10"});
        int status = -1;
        if (wait < 0 || waitpid(wait, &status, 0) != wait || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            failure = "jackd did not come up";
            return;
        }
        monitor = spawnQuiet({"jack_midi_dump"});
        client = JackMidiClient::open("ostrel-bench-led", nullptr, nullptr);
        if (!client) {
            failure = "no JACK client";
            return;
        }
        jack = &static_cast<JackMidiClient*>(client.get())->jack();
        const uint32_t out = client->createOutputPort("surface");
        const int32_t id = MidiEndpointId::forPortName(kMonitorPort);
        for (int i = 0; i < 500 && !port; ++i) {
            port = client->outputFor(out, id);
            jack_port_t* input = jack_port_by_name(jack->handle(), kMonitorPort);
            if (!input || jack_port_connected(input) == 0)
                port = nullptr;
            if (!port)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!port)
            failure = "no connection to the monitor";
    }
    void makeSurface()
    {
        mm = ostrel_base::MemoryManager::create(1 << 20, false);
        domain = ostrel_base::Domain::create(mm, 1, 0);
        ostrel_base::Domain::setCurrentDomain(domain);
        domain->setLogLevel(ostrel_base::kLogError);
        auto* pads = ostrel_base::String::create(mm, "Pads");
        auto* monitorName = ostrel_base::String::create(mm, kMonitorPort);
        ostrel_base::HashMap* sources = ostrel_base::HashMap::create(mm, 0, 7);
        MidiEndpoint* source = MidiEndpoint::create(mm);
        source->setupForPort(pads, "Pads", MidiEndpoint::kDirInput);
        sources->set(pads, source);
        ostrel_base::HashMap* destinations = ostrel_base::HashMap::create(mm, 0, 7);
        MidiOutputEndpoint* dest = MidiOutputEndpoint::create(mm);
        dest->setupForPort(monitorName, kMonitorPort, MidiEndpoint::kDirOutput);
        dest->setOutputPort(port);
        dest->initBuffers();
        destinations->set(monitorName, dest);
        LedSpec* spec = ostrel_base::create<LedSpec>(mm);
        spec->setMidiInputName(0, pads);
        spec->setMidiOutputName(0, monitorName);
        spec->setMidiChannel(0, 1);
        surface = ostrel_base::Object::construct<LedSurface>(mm);
        surface->setup(spec, sources, destinations, 0);
        surface->retain();
        sources->retain();
        destinations->retain();
        domain->drainAutoreleasePool();
        if (!surface->getMidiOutput())
            failure = "the dispatch has no output";
    }
    ~Rig()
    {
        if (surface) {
            surface->shutdown();
            surface->release();
            domain->drainAutoreleasePool();
            domain->destroy();
            ostrel_base::Domain::setCurrentDomain(nullptr);
            mm->destroy();
        }
        client.reset();
        endChild(monitor);
        endChild(server);
    }
};

Rig& rig()
{
    static Rig r;
    return r;
}

// Waits for the server's next cycle, so the ring is empty when the timed writes start.
void nextCycle(JackClient* jack)
{
    const uint64_t then = jack->cycleCount();
    while (!jack->isPastCycle(then + 2))
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

template <class Write>
void runCycles(benchmark::State& state, Write&& write)
{
    Rig& r = rig();
    if (!r.failure.empty()) {
        state.SkipWithError(r.failure.c_str());
        return;
    }
    const ostrel_plat::MidiClientCounts before = r.client->counts();
    for (auto _ : state) {
        nextCycle(r.jack);
        const uint64_t begin = threadCpuNs();
        write(r);
        state.SetIterationTime(double(threadCpuNs() - begin) * 1e-9);
        r.domain->drainAutoreleasePool();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLeds);
    const ostrel_plat::MidiClientCounts after = r.client->counts();
    if (after.droppedOutput + after.goneOutput + after.badOutput !=
        before.droppedOutput + before.goneOutput + before.badOutput)
        state.SkipWithError("messages were dropped");
}

void BM_DispatchLedFlush(benchmark::State& state)
{
    runCycles(state, [](Rig& r) { r.surface->lightAll(r.leds); });
}

void BM_DirectRingWrite(benchmark::State& state)
{
    runCycles(state, [](Rig& r) {
        for (uint32_t i = 0; i < kLeds; ++i)
            r.port->send(r.leds[i], 3, 0);
    });
}

BENCHMARK(BM_DispatchLedFlush)->UseManualTime()->Iterations(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectRingWrite)->UseManualTime()->Iterations(500)->Unit(benchmark::kMicrosecond);

} // namespace
