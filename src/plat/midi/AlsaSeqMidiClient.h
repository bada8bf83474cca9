// AlsaSeqMidiClient: the MIDI back-end over the ALSA sequencer, used when no JACK server runs.
//
// Sources are other clients' ports that can be read and subscribed to, destinations those that
// can be written and subscribed to; our own ports, the system client's (timer, announce) and
// ports closed to routing are never listed. An endpoint's full name is "client name:port name"
// and its id the hash of that; it shows as its port name (a device's ports carry the device's
// name), or as its full name where two listed ports share a port name. Incoming messages are
// stamped with the host time at which the reader decoded them. Outgoing packets whose time is
// still ahead go on the client's own real-time queue; the rest leave at once.
//
// Threads:
// - The set-up thread (the dispatcher's; the main thread during start-up) calls everything of
//   MidiClient: listing, making ports, connecting, outputFor, disposePort. One thread at a time.
// - The reader thread (started with the client) waits on the sequencer and a wake descriptor,
//   decodes incoming events and hands them, batched per source, to the receivers of the logical
//   input ports connected to that source; it also calls the set-up-changed callback when another
//   client's ports or the clients themselves come, go or change. It holds the connection table's
//   lock while delivering, so a disconnect that has returned delivers nothing more.
// - MidiOutputPort::send (the senders outputFor hands out) runs on the render thread and on the
//   dispatcher's: it never allocates and never blocks. Both threads share one sequencer output
//   buffer, so a send that finds it taken by the other thread for longer than a short spin is
//   dropped and counted (droppedOutput), as is one the sequencer refuses for want of room.
// - counts() may be read on any thread.
#pragma once

#include "plat/midi/MidiClient.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct _snd_seq;
struct snd_midi_event;
struct snd_seq_event;

namespace ostrel_plat {

class AlsaSeqMidiClient final : public MidiClient {
public:
    // The sequencer as client `clientName`, its reader thread running; null when /dev/snd/seq
    // cannot be opened or the client cannot be set up. Says nothing: the caller reports.
    static std::unique_ptr<MidiClient> open(const char* clientName, MidiClient::SetupChangedProc proc, void* refCon);

    ~AlsaSeqMidiClient() override;
    AlsaSeqMidiClient(const AlsaSeqMidiClient&) = delete;
    AlsaSeqMidiClient& operator=(const AlsaSeqMidiClient&) = delete;

    Backend backend() const override { return Backend::kAlsaSequencer; }
    const char* backendName() const override { return "ALSA sequencer"; }

    std::vector<MidiEndpointInfo> sources() override;
    std::vector<MidiEndpointInfo> destinations() override;

    uint32_t createInputPort(const char* name, MidiInputReceiver* receiver, uint64_t readRef) override;
    bool connectSource(uint32_t inputPort, int32_t sourceId) override;
    bool disconnectSource(uint32_t inputPort, int32_t sourceId) override;

    uint32_t createOutputPort(const char* name) override;
    MidiOutputPort* outputFor(uint32_t outputPort, int32_t destinationId) override;

    bool disposePort(uint32_t port) override;

    MidiClientCounts counts() const override;

    class Sender;

private:
    struct Address {
        int client = -1;
        int port = -1;
    };
    struct Endpoint {
        MidiEndpointInfo info;
        Address address;
    };
    struct Connection {
        int32_t sourceId = 0;
        Address address;  // where the source was when it was connected
    };
    // A logical input port (all of them read through one sequencer port), or an output port
    // with a sequencer port of its own.
    struct Port {
        uint32_t handle = 0;
        bool isInput = false;
        bool disposed = false;
        MidiInputReceiver* receiver = nullptr;
        uint64_t readRef = 0;
        int seqPort = -1;
        std::vector<Connection> connected;
    };
    // What the reader thread gathers from one source before handing it over.
    struct Batch {
        Address source;
        std::vector<uint8_t> bytes;
        std::vector<MidiInMessage> messages;
        uint32_t used = 0;
        uint32_t count = 0;
    };
    struct Counters {
        std::atomic<uint64_t> droppedInput{0};
        std::atomic<uint64_t> droppedOutput{0};
        std::atomic<uint64_t> goneOutput{0};
        std::atomic<uint64_t> badOutput{0};
    };

    AlsaSeqMidiClient(_snd_seq* seq, SetupChangedProc proc, void* refCon);
    bool start(const char* clientName);
    bool startQueue(const char* clientName);
    void preferHighResolutionTimer();
    void syncQueueClock();

    std::vector<Endpoint> listEndpoints(unsigned capabilities);
    static std::vector<MidiEndpointInfo> infos(const std::vector<Endpoint>& endpoints);
    bool findEndpoint(unsigned capabilities, int32_t id, Endpoint& found);
    Port* findPort(uint32_t handle, bool isInput);
    bool sourceWanted(const Address& address) const;
    void unsubscribeUnwanted(const Address& address);

    bool lockOutput();
    void unlockOutput();
    void drainOutput();

    void readerLoop();
    void readPending();
    void handleAnnounce(int type, int client, int port);
    void decodeIntoBatch(const snd_seq_event& ev);
    void addMessage(const uint8_t* bytes, uint32_t length, uint64_t timeNs);
    void flushBatch();

    _snd_seq* seq_ = nullptr;
    int clientId_ = -1;
    int queue_ = -1;
    int announcePort_ = -1;
    std::atomic<int64_t> queueOffsetNs_{0};  // host time minus the queue's real time
    SetupChangedProc proc_ = nullptr;
    void* refCon_ = nullptr;

    int sharedInputPort_ = -1;
    uint32_t nextHandle_ = 1;
    // The set-up thread adds ports and senders and changes connections; the reader thread
    // delivers through them and forgets the addresses of gone sources. Every change, and
    // every read on the reader thread, happens under tableMutex_.
    std::vector<std::unique_ptr<Port>> ports_;
    std::vector<std::unique_ptr<Sender>> senders_;
    mutable std::mutex tableMutex_;

    snd_midi_event* decoder_ = nullptr;  // reader thread only
    Batch batch_;                        // reader thread only
    int wakeFd_ = -1;
    std::thread reader_;
    std::atomic<bool> stopping_{false};
    std::atomic_flag outputBusy_ = ATOMIC_FLAG_INIT;
    Counters counters_;
};

}  // namespace ostrel_plat
