#pragma once
// The engine's MIDI part on the test's JACK server, as the module tests on JACK use it: an
// engine with its MIDI client, a master patchbay with at most one MIDI source device (a
// peer's output port, "Source") and one destination device (jack_midi_dump, "Monitor"), a
// render context at control rate 8, modules made ready for rendering and wired by hand, and a
// freewheeling run of the test's own process hook. Each test keeps its own cycle (what it
// renders, in which order) and its own checks.
//
// Threads: everything here on the test's thread; the hook given to freewheel on JACK's.

#include "engine/audio/AppEngine.h"
#include "model/device/RenderContext.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/Port.h"
#include "plat/midi/JackClient.h"
#include "support/JackMidiDump.h"
#include "support/JackServer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ostrel_plat {
class MidiClient;
class MidiOutputPort;
class SyncTimeBase;
}

namespace ostrel_model {
class Patchbay;
class PatchbaySpec;
class StandardModule;
}

namespace ostrel_test {

// A note jack_midiseq plays: its frame in the loop, number and length in frames.
struct SeqNote {
    uint32_t at;
    uint32_t note;
    uint32_t length;
};

// The engine with what the dispatcher would hand it set from outside.
class RigEngine : public ostrel_model::AppEngine {
public:
    static RigEngine* make(ostrel_base::MemoryManager* mm);
    void useSpec(ostrel_model::PatchbaySpec* spec);
    ostrel_plat::SyncTimeBase* getOutputTimeBase() override
    {
        return timeBase ? timeBase : AppEngine::getOutputTimeBase();
    }
    // The time base the sync clock runs on, when the test gives one (JACK's frames).
    ostrel_plat::SyncTimeBase* timeBase = nullptr;
};

class MidiJackRig {
public:
    static constexpr uint32_t kControlRate = 8;

    // The engine and its MIDI client named `clientName` on the current JACK server, asked for
    // until `openTimeoutMs` (scaled) passed; without it `period` stays 0 and setUp fails.
    explicit MidiJackRig(const std::string& clientName, int openTimeoutMs = 20000);
    ~MidiJackRig();
    MidiJackRig(const MidiJackRig&) = delete;
    MidiJackRig& operator=(const MidiJackRig&) = delete;

    // Starts jack_midiseq playing `notes` over a loop of `loopFrames`; its output port's
    // name, or "" when it did not come up.
    std::string startSequencer(uint32_t loopFrames, const std::vector<SeqNote>& notes);
    // The engine's MIDI set up as the dispatcher would: `sourcePort` (a JACK output port; ""
    // for none) as the source device, the monitor (started here) as the destination device
    // when `withMonitor`. Sets `ready`.
    bool setUp(const std::string& sourcePort, bool withMonitor);

    // A module of type T made ready for rendering in the engine; released at the end.
    template <class T>
    T* add()
    {
        T* m = T::create(mm);
        ostrel_model::ModuleMeta* meta = T::createModuleMeta(mm);
        prepare(m, meta);
        return m;
    }
    // A module the rig releases at the end.
    void keep(ostrel_model::StandardModule* module);
    // Connects two ports both ways; undone at the end.
    void link(ostrel_model::Port* a, ostrel_model::Port* b);

    // Runs `hook` with the server freewheeling (every client in every cycle, one after the
    // other, however busy the machine) until `done` answers true or `timeoutMs` passed, then
    // takes the hook away and lets the server run in time again. False on the time-out.
    // The cycles are held to at most kMaxSpeed times real time: the monitor queues what it
    // receives in a ring of 512 events for its printing thread and drops what does not fit, and
    // a server freewheeling at full speed on large periods can outrun that thread.
    bool freewheel(ostrel_plat::JackClient::ProcessHook hook, void* context, const std::function<bool()>& done,
                   int timeoutMs, const std::function<void()>& whileRunning = nullptr);
    // A stack's modules rendering one cycle, as the engine renders a stack: every module's
    // preRender first, then each module's render and postRender in stack order. For hooks.
    static void renderChain(ostrel_model::RenderContext* ctx, const std::vector<ostrel_model::StandardModule*>& chain);
    // Lets `cycles` more cycles of the server pass.
    void waitCycles(uint32_t cycles);
    // What the monitor printed, once it printed all that reached it; the monitor stops.
    std::vector<DumpedMidi> stopMonitor();

    bool ready = false;
    uint32_t period = 0;
    ostrel_base::MemoryManager* mm = nullptr;
    RigEngine* engine = nullptr;
    ostrel_model::RenderContext* ctx = nullptr;
    ostrel_model::Patchbay* patchbay = nullptr;
    ostrel_model::Port* fromSource = nullptr; // the source device's port in the patchbay
    ostrel_model::Port* toMonitor = nullptr;  // the destination device's port in the patchbay
    std::shared_ptr<ostrel_plat::JackClient> jack;

    static constexpr double kMaxSpeed = 16.0;

private:
    static void pacedCycle(void* context, uint32_t nframes, uint64_t cycleStartNs);
    void prepare(ostrel_model::StandardModule* module, ostrel_model::ModuleMeta* meta);
    bool connectMonitor(const std::string& monPort);

    std::unique_ptr<ostrel_plat::MidiClient> client;
    uint32_t enginePort = 0;
    uint32_t outPort = 0;
    std::string tag;
    ostrel_plat::MidiOutputPort* toMonitorPath = nullptr;
    PeerProcess seq, monitor;
    std::vector<ostrel_model::Port*> links;
    std::vector<ostrel_model::StandardModule*> kept;
    ostrel_plat::JackClient::ProcessHook pacedHook = nullptr;
    void* pacedContext = nullptr;
    uint64_t pacedFrames = 0;
    int64_t paceStartNs = -1;
};

} // namespace ostrel_test
