// JackMidiClient: the MIDI client over JACK MIDI, riding on the process-wide JackClient.
//
// Sources are the JACK MIDI output ports of other clients, destinations their MIDI input
// ports; our own ports are never listed. Each source that some logical input port listens to
// gets one JACK input port of ours ("in <n>"), read once per cycle and handed to every
// logical input port connected to it. Each destination an output port sends to gets one JACK
// output port of ours ("out <n>"), written only inside the process callback: sends made on
// the process thread land at the frame their host time names, sends from any other thread
// travel through a ring to frame 0 of the next cycle.
//
// Threads: the MidiClient operations belong to one set-up thread (the dispatcher's). The
// process callback reads and writes the ports; the set-up thread hands it ports through
// fixed slot arrays of atomics and never waits for it: a JACK port the callback may still be
// using is unregistered by a later set-up call, once a cycle has passed. Receivers are called
// on the process thread; a disposed input port's receiver may still get the cycle that was
// running when disposePort was called. MidiOutputPort::send may be called on the process
// thread and on one other thread at a time.
//
// A server that goes away takes every port with it. The client then only answers isLost();
// its owner lets it go, and opens a new one once a server runs again. The senders of a lost
// client are kept, sending nothing, for the life of the process: endpoints that other threads
// copied may still hold them when the client ends.
#pragma once

#include "plat/midi/JackClient.h"
#include "plat/midi/MidiClient.h"

#include <jack/jack.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace ostrel_plat {

class JackMidiSender;

class JackMidiClient : public MidiClient, private JackClient::Participant {
public:
    static constexpr uint32_t kMaxInputPorts = 16;
    static constexpr uint32_t kMaxOutputPorts = 16;
    static constexpr uint32_t kMaxSources = 128;
    static constexpr uint32_t kMaxSenders = 128;
    // Messages one source can hand over in one cycle; the rest are counted as dropped.
    static constexpr uint32_t kMaxEventsPerCycle = 512;
    // Output port handles start here, input port handles at 1.
    static constexpr uint32_t kOutputPortBase = 0x10000;

    // Null when no JACK server runs (none is started).
    static std::unique_ptr<MidiClient> open(const char* clientName, SetupChangedProc proc, void* refCon);

    ~JackMidiClient() override;

    Backend backend() const override { return Backend::kJack; }
    const char* backendName() const override { return "JACK"; }
    std::vector<MidiEndpointInfo> sources() override;
    std::vector<MidiEndpointInfo> destinations() override;
    uint32_t createInputPort(const char* name, MidiInputReceiver* receiver, uint64_t readRef) override;
    bool connectSource(uint32_t inputPort, int32_t sourceId) override;
    bool disconnectSource(uint32_t inputPort, int32_t sourceId) override;
    uint32_t createOutputPort(const char* name) override;
    MidiOutputPort* outputFor(uint32_t outputPort, int32_t destinationId) override;
    bool disposePort(uint32_t port) override;
    MidiClientCounts counts() const override;
    // Connects the sources whose first connection was refused (a peer not active yet).
    void serviceConnections() override;
    // The server shut us down (it was stopped, or it died).
    bool isLost() const override { return !client->isRunning(); }

    JackClient& jack() const { return *client; }

    // Counting, shared with the senders (any thread).
    struct Counters {
        std::atomic<uint64_t> droppedInput{0};
        std::atomic<uint64_t> droppedOutput{0};
        std::atomic<uint64_t> goneOutput{0};
        std::atomic<uint64_t> badOutput{0};
    };

private:
    enum SlotState : uint32_t { kFree = 0, kLive = 1, kDead = 2 };

    // A JACK input port of ours reading one source for the logical input ports in its mask.
    struct SourceSlot {
        std::atomic<uint32_t> state{kFree};
        std::atomic<uint32_t> inputMask{0};
        jack_port_t* port = nullptr; // written before the slot goes live
        int32_t sourceId = 0;
        uint64_t deadAt = 0; // set-up thread: the cycle count when the slot died
        bool connectPending = false; // set-up thread: the source refused the connection so far
    };
    struct InputPortSlot {
        std::atomic<uint32_t> state{kFree};
        MidiInputReceiver* receiver = nullptr;
        uint64_t readRef = 0;
        uint64_t deadAt = 0;
    };
    struct OutputPortSlot {
        bool live = false; // set-up thread only
    };

    JackMidiClient(std::shared_ptr<JackClient> client, SetupChangedProc proc, void* refCon);

    // JackClient::Participant
    void readInputs(uint32_t nframes) override;
    void prepareOutputs(uint32_t nframes) override;
    void finishCycle(uint32_t nframes) override;
    void portRegistered(jack_port_id_t port, bool registered) override;
    void portRenamed(jack_port_id_t port, const char* oldName, const char* newName) override;
    void clientRegistered(const char* name, bool registered) override;

    std::vector<MidiEndpointInfo> listPorts(unsigned long flags);
    // The full name of the source or destination with this id, or "" when there is none now.
    std::string findPort(int32_t id, unsigned long flags);
    void readSource(SourceSlot& slot, uint32_t nframes);
    SourceSlot* liveSourceSlot(int32_t sourceId);
    void killSource(SourceSlot& slot);
    // Set-up: unregisters the JACK ports the callback can no longer be using, frees slots.
    void reapDeadPorts();
    std::string nextPortName(const char* prefix);
    bool isOwnPort(jack_port_id_t port) const;
    void setupChanged();

    std::shared_ptr<JackClient> client;
    SetupChangedProc setupProc;
    void* setupRefCon;
    uint32_t portSerial = 0;
    // Shared with the senders, which may outlive the client.
    std::shared_ptr<Counters> counters = std::make_shared<Counters>();
    std::array<SourceSlot, kMaxSources> sourceSlots;
    std::array<InputPortSlot, kMaxInputPorts> inputSlots;
    std::array<OutputPortSlot, kMaxOutputPorts> outputSlots;
    std::array<std::unique_ptr<JackMidiSender>, kMaxSenders> senders;
    std::array<std::atomic<JackMidiSender*>, kMaxSenders> liveSenders = {};
    // The messages of one source in one cycle; process thread only.
    std::array<MidiInMessage, kMaxEventsPerCycle> batch;
};

}  // namespace ostrel_plat
