// JackClient: the process's one connection to the JACK server. MIDI uses it now and audio
// will share it: one client, one process callback per server cycle.
//
// The process callback runs on JACK's real-time thread and does, in this order: take the
// cycle's start host time, let every participant read its inputs, let every participant
// prepare its outputs (clear the port buffers, write what other threads queued at frame 0),
// call the render hook (the engine's cycle; tests install their own), let every participant
// finish. Nothing in the callback allocates, takes a blocking lock or logs.
//
// A server that freewheels (another program renders offline) is no server to join: a client
// that activates then gets no cycle, holds up each of the server's freewheeling cycles for
// seconds (the other program's bounce, and every client that tries to open), and the ports it
// registers are lost to the server when the freewheel ends (a connection to them then brings
// the server down). So open() answers null while the server freewheels, as without a server
// (lastOpenFoundFreewheel() tells the two apart, for owners that ask again until the server
// plays in real time); the client it opened to find out is closed again, never activated.
//
// Threads: open, close, addParticipant, removeParticipant and setProcessHook belong to
// set-up threads (never the callbacks). The graph callbacks (ports and clients coming, going
// or renamed; buffer size and sample rate) run on JACK's notification thread and are handed
// to every participant as they come.
#pragma once

#include <jack/jack.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace ostrel_plat {

class JackClient {
public:
    // Something that takes part in every cycle and hears of graph changes. Every method has
    // a do-nothing default. The cycle methods run on the process thread and must neither
    // block, allocate nor log; the graph methods run on JACK's notification thread.
    class Participant {
    public:
        virtual ~Participant() = default;
        virtual void readInputs(uint32_t /*nframes*/) {}
        virtual void prepareOutputs(uint32_t /*nframes*/) {}
        virtual void finishCycle(uint32_t /*nframes*/) {}
        virtual void portRegistered(jack_port_id_t /*port*/, bool /*registered*/) {}
        virtual void portRenamed(jack_port_id_t /*port*/, const char* /*oldName*/, const char* /*newName*/) {}
        virtual void clientRegistered(const char* /*name*/, bool /*registered*/) {}
        virtual void bufferSizeChanged(uint32_t /*nframes*/) {}
        virtual void sampleRateChanged(uint32_t /*rate*/) {}
    };

    // The render hook: called once per cycle on the process thread, between the participants'
    // prepareOutputs and finishCycle.
    using ProcessHook = void (*)(void* context, uint32_t nframes, uint64_t cycleStartNs);

    static constexpr uint32_t kMaxParticipants = 8;

    // The process-wide client: the one already open (whatever name it was opened with), else
    // a new one named `clientName`, active. Never starts a server: null, with nothing left
    // behind, when none runs. The client closes when its last holder lets go. A client the
    // server shut down stays the shared one until every holder let go of it: libjack cannot
    // open a client of a new server while one of the old server is still allocated.
    static std::shared_ptr<JackClient> open(const char* clientName);

    ~JackClient();
    JackClient(const JackClient&) = delete;
    JackClient& operator=(const JackClient&) = delete;

    jack_client_t* handle() const { return client; }
    // The name the server gave us (it may differ from the one asked for).
    const std::string& name() const { return clientName; }
    uint32_t sampleRate() const { return rate.load(std::memory_order_relaxed); }
    uint32_t bufferSize() const { return frames.load(std::memory_order_relaxed); }
    // False once the server shut us down.
    bool isRunning() const { return !shutDown.load(); }

    // Whether the server of `handle` freewheels now: its estimate of the cycle's time runs far
    // below the period of real time (it runs cycles as fast as its clients let it).
    static bool serverFreewheels(jack_client_t* handle);
    // Whether the last open() found the server freewheeling (and so answered null).
    static bool lastOpenFoundFreewheel();

    // Adds (removes) a participant. False when all slots are taken (not found). After
    // removeParticipant returns, the callbacks no longer call it.
    bool addParticipant(Participant* participant);
    bool removeParticipant(Participant* participant);

    // Installs the render hook (null removes it). After this returns the old hook is not
    // called any more, so its context may go.
    void setProcessHook(ProcessHook hook, void* context);

    // For code running in the process callback: the host time (ns) taken at the start of the
    // current cycle.
    uint64_t cycleStartNs() const { return cycleStart.load(std::memory_order_relaxed); }
    // JACK's frame time, widened to 64 bits (the server's count wraps after 2^32 frames): in
    // the process callback the first frame of the running cycle, elsewhere the server's
    // estimate of the current frame. Any thread.
    uint64_t frameTime() const;
    // True on the process thread while the callback runs.
    static bool inProcessCallback();

    // Counts every callback's start and end: odd while a cycle runs. A set-up thread that took
    // something away from the callback reads it right after, and knows the callback can no
    // longer use it once isPastCycle() says so.
    uint64_t cycleCount() const { return cycleCounter.load(); }
    bool isPastCycle(uint64_t countThen) const { return cycleCounter.load() >= ((countThen + 1) & ~uint64_t(1)); }

    // Whether `holder` is the client's last holder (set-up threads). If so the client closes
    // when it lets go, and no open() takes the client up again meanwhile. The close
    // deactivates the client before the server drops its ports: libjack's notification thread
    // walks the client's own port list without a lock whenever the server asks for latencies
    // (after any change of the graph), and an unregister frees the entry a walk may stand on.
    // An owner that goes last leaves its ports to the close instead of unregistering them one
    // by one while the client is still active.
    static bool closesWith(const std::shared_ptr<JackClient>& holder);

    // Waits (set-up threads only) until no callback that may have seen the state before this
    // call still runs, however long that takes; after `timeoutMs` it logs that it still waits,
    // and gives up only for a client the server shut down (its callbacks may never finish).
    void waitForCallbacks(uint32_t timeoutMs = 2000) const;

private:
    JackClient() = default;
    bool start(const char* name);

    static int processCallback(jack_nframes_t nframes, void* arg);
    static void portRegistrationCallback(jack_port_id_t port, int registered, void* arg);
    static void portRenameCallback(jack_port_id_t port, const char* oldName, const char* newName, void* arg);
    static void clientRegistrationCallback(const char* name, int registered, void* arg);
    static int bufferSizeCallback(jack_nframes_t nframes, void* arg);
    static int sampleRateCallback(jack_nframes_t rate, void* arg);
    static void shutdownCallback(void* arg);

    template <class F>
    void forEachParticipant(F&& fn);

    jack_client_t* client = nullptr;
    std::string clientName;
    std::atomic<uint32_t> rate{0};
    std::atomic<uint32_t> frames{0};
    std::atomic<bool> shutDown{false};
    std::atomic<uint64_t> cycleStart{0};
    mutable std::atomic<uint64_t> widenedFrameTime{0};
    std::atomic<uint64_t> cycleCounter{0};
    std::atomic<uint64_t> graphCounter{0};
    std::atomic<ProcessHook> hook{nullptr};
    std::atomic<void*> hookContext{nullptr};
    std::atomic<Participant*> participants[kMaxParticipants] = {};
    std::mutex setupMutex; // set-up threads only: participant slots and the hook
};

}  // namespace ostrel_plat
