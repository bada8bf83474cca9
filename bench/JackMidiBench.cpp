// Writing a cycle's MIDI into a JACK port, measured inside the process callback of a dummy
// JACK server that the benchmark starts itself (jackd -d dummy, 48 kHz, 256 frames): 64
// control frames of 4 three-byte messages each, stamped with their control frame's host time.
//
// - SendThroughPort: the 256 packets through the MidiOutputPort that the JACK MIDI client
//   hands out (frame from host time, order clamp, message split, jack_midi_event_write).
// - RawEventWrite: the reference in the same run, the same 256 events written straight with
//   jack_midi_event_write at their frames.
//
// Times are the callback's own CPU time for the writes (manual timing), per cycle; 1000
// cycles each. Run pinned (the server inherits the pinning):
//
//   taskset -c 2 ./bench_JackMidiBench
//
// Without jackd the benchmarks skip with that reason.

#include "plat/HostTime.h"
#include "plat/MidiEndpointId.h"
#include "plat/midi/JackClient.h"
#include "plat/midi/JackMidiClient.h"

#include "BenchProcess.h"

#include <benchmark/benchmark.h>

#include <jack/jack.h>
#include <jack/midiport.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>


using ostrel_bench::endChild;
using ostrel_bench::spawnQuiet;
using ostrel_bench::threadCpuNs;
using ostrel_plat::JackClient;
using ostrel_plat::JackMidiClient;
using ostrel_plat::MidiClient;
using ostrel_plat::MidiEndpointId;
using ostrel_plat::MidiOutputPort;

namespace {

constexpr uint32_t kCtlFrames = 64;
constexpr uint32_t kEventsPerFrame = 4;
constexpr uint32_t kControlRate = 4; // 64 control frames of 4 frames fill the 256-frame cycle
constexpr uint32_t kRate = 48000;

// The cycle the benchmark arms once per iteration.
struct BenchCycle {
    MidiOutputPort* port = nullptr;
    jack_port_t* rawPort = nullptr;
    std::atomic<int> mode{0}; // 1 through the port, 2 raw; back to 0 when done
    uint64_t cpuNs = 0;
    uint8_t notes[kCtlFrames * kEventsPerFrame][3];

    BenchCycle()
    {
        for (uint32_t i = 0; i < kCtlFrames * kEventsPerFrame; ++i) {
            notes[i][0] = 0x90;
            notes[i][1] = uint8_t(36 + i % 64);
            notes[i][2] = 0x40;
        }
    }

    static void run(void* context, uint32_t nframes, uint64_t cycleStartNs)
    {
        auto* self = static_cast<BenchCycle*>(context);
        const int mode = self->mode.load();
        if (mode == 0)
            return;
        const uint64_t nsPerCtlFrame = uint64_t(kControlRate) * 1000000000ull / kRate;
        const uint64_t begin = threadCpuNs();
        if (mode == 1) {
            for (uint32_t f = 0; f < kCtlFrames; ++f)
                for (uint32_t e = 0; e < kEventsPerFrame; ++e)
                    self->port->send(self->notes[f * kEventsPerFrame + e], 3, cycleStartNs + f * nsPerCtlFrame);
        } else {
            void* buffer = jack_port_get_buffer(self->rawPort, nframes);
            jack_midi_clear_buffer(buffer);
            for (uint32_t f = 0; f < kCtlFrames; ++f)
                for (uint32_t e = 0; e < kEventsPerFrame; ++e)
                    jack_midi_event_write(buffer, f * kControlRate, self->notes[f * kEventsPerFrame + e], 3);
        }
        self->cpuNs = threadCpuNs() - begin;
        self->mode.store(0);
    }
};

// The server, the monitor peer that receives, our client and the hook, made once for the run.
struct Rig {
    pid_t server = -1;
    pid_t monitor = -1;
    std::unique_ptr<MidiClient> client;
    JackClient* jack = nullptr;
    BenchCycle cycle;
    std::string failure;

    Rig()
    {
        const std::string name = "ostrel-bench-" + std::to_string(getpid());
        setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
        server = spawnQuiet({"jackd", "-n", name, "--no-realtime", "-d", "dummy", "-r", std::to_string(kRate), "-p",
                             "256"});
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
        client = JackMidiClient::open("ostrel-bench", nullptr, nullptr);
        if (!client) {
            failure = "no JACK client";
            return;
        }
        jack = &static_cast<JackMidiClient*>(client.get())->jack();
        const uint32_t out = client->createOutputPort("bench");
        const int32_t id = MidiEndpointId::forPortName("midi-monitor:input");
        for (int i = 0; i < 500; ++i) {
            cycle.port = client->outputFor(out, id);
            jack_port_t* input = jack_port_by_name(jack->handle(), "midi-monitor:input");
            if (cycle.port && input && jack_port_connected(input) > 0)
                break;
            cycle.port = nullptr;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        cycle.rawPort = jack_port_register(jack->handle(), "raw", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        if (!cycle.port || !cycle.rawPort) {
            failure = "no connection to the monitor";
            return;
        }
        jack->setProcessHook(&BenchCycle::run, &cycle);
    }
    ~Rig()
    {
        if (jack)
            jack->setProcessHook(nullptr, nullptr);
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

void runCycles(benchmark::State& state, int mode)
{
    Rig& r = rig();
    if (!r.failure.empty()) {
        state.SkipWithError(r.failure.c_str());
        return;
    }
    for (auto _ : state) {
        r.cycle.mode.store(mode);
        while (r.cycle.mode.load() != 0)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        state.SetIterationTime(double(r.cycle.cpuNs) * 1e-9);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCtlFrames * kEventsPerFrame);
    const ostrel_plat::MidiClientCounts counts = r.client->counts();
    if (counts.droppedOutput + counts.goneOutput + counts.badOutput)
        state.SkipWithError("packets were dropped");
}

void BM_SendThroughPort(benchmark::State& state) { runCycles(state, 1); }
void BM_RawEventWrite(benchmark::State& state) { runCycles(state, 2); }

// One iteration is one server cycle (5.3 ms of wall time), so the count is fixed.
BENCHMARK(BM_SendThroughPort)->UseManualTime()->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawEventWrite)->UseManualTime()->Iterations(1000)->Unit(benchmark::kMicrosecond);

} // namespace
