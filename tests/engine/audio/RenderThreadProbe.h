#pragma once
// What the render-thread hygiene tests watch, and how they drive the engine world of
// HygieneSession.h while its device runs:
//
// - CycleWatch takes the unit's render callback: it runs the engine's cycle and, on the
//   unit's own thread (the null device's timer thread, JACK's process thread), adds up the
//   heap calls and blocking locks of a window of cycles, cycle by cycle, so nothing the
//   thread does between cycles is counted.
// - StdoutCapture points file descriptor 1 at a temporary file for its lifetime: whatever
//   any thread prints, through stdio or straight to the descriptor, lands there.
// - runWindow plays dispatcher and interface on the test thread (MIDI into the engine's
//   ring, parameter commands from both peers, the peers' cycles), warms the engine up, then
//   counts a window of cycles with standard output captured; early in the window the hub
//   tells the engine of a changed MIDI environment (6046), which the engine takes in a cycle. The dispatcher's service step
//   runs only during the warm-up: its own log lines (pool top-ups) go to standard output
//   from the test thread and would be taken for the render thread's.

#include "engine/audio/HygieneSession.h"

#include "base/Log.h"
#include "support/AllocCounter.h"
#include "support/JackServer.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>

namespace ostrel_hygiene {

using ostrel_test::AllocCounts;

inline void addCounts(AllocCounts& sum, const AllocCounts& more)
{
    sum.malloc += more.malloc;
    sum.calloc += more.calloc;
    sum.realloc += more.realloc;
    sum.memalign += more.memalign;
    sum.newCalls += more.newCalls;
    sum.mlock += more.mlock;
    sum.mutexLock += more.mutexLock;
}

class CycleWatch {
public:
    explicit CycleWatch(AppEngine* engine) : engine(engine) {}

    static void run(void* context, const ostrel_plat::AudioIOUnit::Cycle& cycle)
    {
        auto* self = static_cast<CycleWatch*>(context);
        const AllocCounts before = ostrel_test::AllocCounter::threadTotals();
        AppEngine::renderCallback(self->engine, cycle);
        const AllocCounts spent = ostrel_test::AllocCounter::threadTotals() - before;
        const uint64_t n = self->cycles.load(std::memory_order_relaxed) + 1;
        const uint64_t from = self->windowFrom.load(std::memory_order_acquire);
        if (from != 0 && n >= from && n < from + self->windowLength) {
            addCounts(self->windowCounts, spent);
            if (spent.total() != 0)
                ++self->dirtyCycles;
        }
        self->cycles.store(n, std::memory_order_release);
    }

    // Counts the `count` cycles that follow the next one (a cycle may be under way now).
    void arm(uint32_t count)
    {
        windowLength = count;
        windowFrom.store(cycles.load(std::memory_order_acquire) + 2, std::memory_order_release);
    }
    uint64_t cyclesRun() const { return cycles.load(std::memory_order_acquire); }
    bool windowDone() const
    {
        const uint64_t from = windowFrom.load(std::memory_order_acquire);
        return from != 0 && cyclesRun() >= from + windowLength;
    }

    AppEngine* engine;
    // Written by the unit's thread only; read once windowDone() (release/acquire on cycles).
    AllocCounts windowCounts;
    uint32_t dirtyCycles = 0;

private:
    std::atomic<uint64_t> cycles{0};
    std::atomic<uint64_t> windowFrom{0};
    uint64_t windowLength = 0;
};

class StdoutCapture {
public:
    StdoutCapture()
    {
        // Log lines that do not go through a ring go to standard output meanwhile, whatever
        // sink the test had set.
        previousSink = ostrel_base::logSink();
        ostrel_base::setLogSink(nullptr);
        std::fflush(stdout);
        file = std::tmpfile();
        saved = dup(STDOUT_FILENO);
        if (file && saved >= 0)
            dup2(fileno(file), STDOUT_FILENO);
    }
    ~StdoutCapture() { finish(); }
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // Puts standard output back and answers what was written meanwhile.
    std::string finish()
    {
        if (saved < 0)
            return text;
        std::fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        close(saved);
        saved = -1;
        ostrel_base::setLogSink(previousSink == stdout ? nullptr : previousSink);
        if (!file)
            return text;
        std::rewind(file);
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            text.append(buffer, n);
        std::fclose(file);
        file = nullptr;
        return text;
    }

private:
    FILE* file = nullptr;
    FILE* previousSink = nullptr;
    int saved = -1;
    std::string text;
};

// What the session did inside the counted window, read on the test thread.
struct Activity {
    uint64_t notesHeard = 0;    // notes the MIDI echo modules took from the device input
    uint64_t midiPacketsOut = 0; // packets the device output's sender got
    uint64_t buffersFull = 0;   // full record buffers the hub received
    uint64_t meterMessages = 0; // the engine's bus meters at the interface
    uint64_t paramMessages = 0; // module parameter changes at the interface

    static Activity of(HygieneRig& rig)
    {
        Activity a;
        a.notesHeard = rig.notesHeard();
        a.midiPacketsOut = rig.midiOut.packets.load(std::memory_order_relaxed);
        a.buffersFull = rig.hub->domain->count(ostrel_event::RecordCommand::kAudioBufferFull);
        a.meterMessages = rig.ui->domain->countProperty(kMeterProperty);
        a.paramMessages = rig.ui->domain->countProperty(StandardModule::kPropParamChanges);
        return a;
    }
    Activity operator-(const Activity& e) const
    {
        return {notesHeard - e.notesHeard, midiPacketsOut - e.midiPacketsOut, buffersFull - e.buffersFull,
                meterMessages - e.meterMessages, paramMessages - e.paramMessages};
    }
};

struct WindowResult {
    bool finished = false;      // the window's cycles all ran in time
    AllocCounts counts;         // heap calls and locks of the window's cycles
    uint32_t dirtyCycles = 0;   // cycles of the window that made any of them
    std::string printed;        // standard output during the window
    Activity activity;          // what the session did meanwhile
    uint32_t rounds = 0;        // rounds of traffic the test thread made
};

// The knob value of traffic round `round`, and the stack whose knobs it turns.
inline float knobOfRound(uint32_t round) { return float(round % 100 + 1) / 128.0f; }
inline uint32_t stackOfRound(uint32_t round) { return round % HygieneRig::kStacks; }

// One round of the test thread's traffic: two notes into the ring, one command from each
// peer (the hub turns a MIDI echo knob, the interface a tone knob), the peers' cycles.
inline void traffic(HygieneRig& rig, uint32_t round)
{
    rig.pushNotes(2, uint8_t(36 + round % 48));
    const Stack& s = rig.stacks[stackOfRound(round)];
    rig.hub->domain->postParam(s.midi->getEntityId(), id::kKnob, knobOfRound(round));
    rig.ui->domain->postParam(s.tone->getEntityId(), id::kKnob, knobOfRound(round));
    rig.peersTurn();
    rig.drainLogs();
}

// Starts the device with `watch` as its callback, warms up for `warmUp` cycles, counts the
// next `window` cycles with standard output captured, and stops the device.
inline WindowResult runWindow(HygieneRig& rig, CycleWatch& watch, uint32_t warmUp, uint32_t window,
                              int timeoutMs = 60000)
{
    WindowResult result;
    rig.engine->getUnit()->setRenderCallback(&CycleWatch::run, &watch);
    rig.hub->domain->cycle(); // the test thread leaves the engine's binding to the device
    if (!rig.engine->startAudio())
        return result;
    // The device's timer thread competes with the whole machine for the processor: on a loaded
    // one the window's cycles take longer to come, though each still costs what it costs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ostrel_test::scaledMs(timeoutMs));
    uint32_t round = 0;
    while (watch.cyclesRun() < warmUp && std::chrono::steady_clock::now() < deadline) {
        rig.engine->serviceStep();
        traffic(rig, round++);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const Activity before = Activity::of(rig);
    {
        StdoutCapture capture;
        watch.arm(window);
        const uint32_t first = round;
        while (!watch.windowDone() && std::chrono::steady_clock::now() < deadline) {
            // Early in the window the MIDI environment changes, as a device coming or going
            // makes the dispatcher tell the engine.
            if (round == first + 5)
                rig.postMidiEnvironment();
            traffic(rig, round++);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        result.printed = capture.finish();
    }
    result.finished = watch.windowDone();
    result.rounds = round;
    rig.peersTurn();
    result.activity = Activity::of(rig) - before;
    rig.engine->stopAudio();
    if (result.finished) {
        result.counts = watch.windowCounts;
        result.dirtyCycles = watch.dirtyCycles;
    }
    // What the last cycles sent reaches the peers, and their commands the engine.
    rig.settle(3);
    return result;
}

inline constexpr const char* kEnvironmentTaken = "AppEngine.handleMidiEnvironmentChanged DONE";

// The window exercised what the session is made of, so clean counts mean something: MIDI
// from the device input reached the echo modules and their notes the device output, the
// take buffers went out and came back without a frame dropped, the engine's bus meters and
// the modules' changes reached the interface, the modulators drive their tones, and the
// commands of both peers reached their modules.
inline void expectEveryPathRan(HygieneRig& rig, const WindowResult& r)
{
    const std::string log = rig.logText();
    const Activity& a = r.activity;
    EXPECT_GT(a.notesHeard, 0u);
    EXPECT_GT(a.midiPacketsOut, 0u);
    EXPECT_GT(a.buffersFull, 2u);
    EXPECT_GT(a.meterMessages, 0u);
    EXPECT_GT(a.paramMessages, 0u);
    EXPECT_EQ(rig.stacks[0].out->getPort(Port::kTypeAudio, Port::kDirOutput, 0)->getDroppedRecordFrames(), 0u) << log;
    EXPECT_EQ(rig.engine->getMainBusPort()->getDroppedRecordFrames(), 0u) << log;
    EXPECT_EQ(rig.hub->domain->count(ostrel_event::RecordCommand::kStartAudioRecording), 2u);
    for (const Stack& s : rig.stacks)
        EXPECT_EQ(s.modulator->getModulation()->getTargetModule(), s.tone);
    // The changed MIDI environment was taken inside the window, and the notes above went
    // through the endpoints it brought.
    size_t changes = 0;
    for (size_t at = log.find(kEnvironmentTaken); at != std::string::npos; at = log.find(kEnvironmentTaken, at + 1))
        ++changes;
    EXPECT_EQ(changes, 1u) << log;
    ASSERT_GT(r.rounds, 0u);
    const uint32_t last = r.rounds - 1;
    const Stack& turned = rig.stacks[stackOfRound(last)];
    // The last round's value reaches its modules in a render cycle after the window: on a
    // loaded machine the server's cycles can be that late, so the rig keeps turning meanwhile.
    ostrel_test::waitUntil([&] {
        if (turned.tone->getFloatParam(id::kKnob) == knobOfRound(last) &&
            turned.midi->getFloatParam(id::kKnob) == knobOfRound(last))
            return true;
        rig.settle(1);
        return false;
    });
    EXPECT_FLOAT_EQ(turned.tone->getFloatParam(id::kKnob), knobOfRound(last));
    EXPECT_FLOAT_EQ(turned.midi->getFloatParam(id::kKnob), knobOfRound(last));
}

} // namespace ostrel_hygiene
