// MidiClient: the process's connection to the MIDI system: its sources and destinations, the
// input ports that receive from sources and the output ports that send to destinations.
// Two back-ends stand behind it: JACK MIDI (through the process-wide JackClient, which will
// carry audio too) and, when no JACK server runs, the ALSA sequencer. With neither, open()
// yields null and the application runs without MIDI.
//
// Endpoints are named by their unique id (MidiEndpointId: FNV-1a of the full port name), so
// the model never holds a back-end handle that could dangle when a device goes away.
//
// Threads: everything here except the callbacks' producers belongs to one set-up thread (the
// dispatcher's; the main thread during start-up). The back-end's own threads (the JACK process
// callback, the ALSA reader thread) call MidiInputReceiver::receive and the set-up-changed
// callback; both must neither block nor allocate. MidiOutputPort::send has its own rules.
#pragma once

#include "plat/MidiOutputPort.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ostrel_plat {

// One source or destination as the MIDI system lists it now.
struct MidiEndpointInfo {
    std::string fullName;    // the back-end's full port name ("client:port")
    std::string displayName; // the pretty name when the port has one, else the full name
    int32_t uniqueId = 0;    // MidiEndpointId::forPortName(fullName)
};

// One incoming MIDI message: complete bytes (a running status already expanded; a system
// exclusive block whole or in its own pieces), stamped with the host time (HostTime ticks) of
// its frame: the cycle's start plus its frame offset.
struct MidiInMessage {
    uint64_t timeNs = 0;
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
};

// What an input port hands its messages to. Called on the back-end's thread, once per source
// and cycle (JACK) or per decoded batch (ALSA), with the messages in time order; it must not
// block, allocate or log. `readRef` is the value the port was created with.
class MidiInputReceiver {
public:
    virtual ~MidiInputReceiver() = default;
    virtual void receive(uint64_t readRef, int32_t sourceId, const MidiInMessage* messages, uint32_t count) = 0;
};

// What the back-end tells about itself, counted since open; read on any thread.
struct MidiClientCounts {
    uint64_t droppedInput = 0;   // incoming messages that did not fit the cycle's batch
    uint64_t droppedOutput = 0;  // outgoing packets refused: no space in the port buffer or ring
    uint64_t goneOutput = 0;     // outgoing packets for a destination that is no longer there
    uint64_t badOutput = 0;      // outgoing packets that were not a whole MIDI message
};

class MidiClient {
public:
    enum class Backend { kJack, kAlsaSequencer };

    // Called on a back-end thread when a port (other than our own) appears, disappears or is
    // renamed, or a client comes or goes: the set-up changed. Only sets a flag.
    using SetupChangedProc = void (*)(void* refCon);

    virtual ~MidiClient() = default;

    // The MIDI system of this machine, as client `clientName`: JACK when a server runs, else
    // the ALSA sequencer when /dev/snd/seq opens, else null.
    static std::unique_ptr<MidiClient> open(const char* clientName, SetupChangedProc proc, void* refCon);
    // The one back-end `backend`, or null when it is not there (a JACK server that is not
    // running): for an owner whose client was lost and that waits for that system to return.
    static std::unique_ptr<MidiClient> openBackend(Backend backend, const char* clientName, SetupChangedProc proc,
                                                   void* refCon);

    virtual Backend backend() const = 0;
    virtual const char* backendName() const = 0;

    // Everything that can send to us, and everything we can send to; our own ports are never
    // listed. In the back-end's order.
    virtual std::vector<MidiEndpointInfo> sources() = 0;
    virtual std::vector<MidiEndpointInfo> destinations() = 0;

    // A logical input port: every source connected to it delivers to `receiver` with
    // `readRef`. Several input ports may connect the same source (the dispatcher's and the
    // engine's); the source is read once and handed to each. 0 when the port cannot be made.
    virtual uint32_t createInputPort(const char* name, MidiInputReceiver* receiver, uint64_t readRef) = 0;
    // Starts (stops) delivering the source's messages to the input port. False when the port
    // or the source is unknown, or the back-end refused.
    virtual bool connectSource(uint32_t inputPort, int32_t sourceId) = 0;
    virtual bool disconnectSource(uint32_t inputPort, int32_t sourceId) = 0;

    // The output port through which destinations are sent to; 0 when it cannot be made.
    virtual uint32_t createOutputPort(const char* name) = 0;
    // The sender for one destination through `outputPort`, made on first use and kept (also
    // when the destination goes away: sends then are dropped and counted) for the client's
    // life, so endpoints may hold it without owning it. Null when port or destination is
    // unknown.
    virtual MidiOutputPort* outputFor(uint32_t outputPort, int32_t destinationId) = 0;

    // Ends a port: its connections and its senders stop (senders stay valid, sending nothing).
    virtual bool disposePort(uint32_t port) = 0;

    // The back-end says nothing about its drops: its threads only count them, and the
    // client's owner reports them through its own log.
    virtual MidiClientCounts counts() const = 0;

    // Set-up thread, once per cycle of its owner: retries connections the MIDI system refused a
    // moment ago (a JACK peer registers its ports before it is active and refuses connections
    // until then). Cheap when nothing waits.
    virtual void serviceConnections() {}

    // Set-up thread: true once the MIDI system this client talks to went away (a JACK server
    // that stopped or died). Nothing of the client works any more; its owner ends it and
    // opens a new one when the system is back. An atomic load, cheap enough for every cycle.
    virtual bool isLost() const { return false; }
};

}  // namespace ostrel_plat
