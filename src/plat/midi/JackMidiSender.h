// JackMidiSender: the path from one output port of ours to one destination: a JACK MIDI
// output port connected to it, written only inside the process callback.
//
// send() on the process thread (between the cycle's prepareOutputs and finishCycle) writes at
// once, at the frame the packet's host time names within the cycle, never before a frame
// already written (JACK wants the events of a buffer in time order). send() on any other
// thread puts the packet into a ring that the next cycle writes at frame 0; one such thread at
// a time (a second one finds the ring busy and its packet is dropped and counted).
// Each packet is cut into whole messages first; bytes that form none are dropped and counted.
//
// Threads: send as above; beginCycle and endCycle on the process thread; the rest on the
// MIDI client's set-up thread. Nothing on the process thread allocates, locks or logs.
#pragma once

#include "plat/MidiOutputPort.h"
#include "plat/midi/JackClient.h"
#include "plat/midi/JackMidiClient.h"

#include <jack/jack.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace ostrel_plat {

class JackMidiSender : public MidiOutputPort {
public:
    // Bytes the ring holds (a power of two): packets of other threads waiting for a cycle.
    static constexpr uint32_t kRingBytes = 16384;

    // The counters are shared with the client: a sender may outlive its client (see
    // JackMidiClient's destructor) and still count what it drops.
    JackMidiSender(std::shared_ptr<JackMidiClient::Counters> counters, jack_port_t* port, uint32_t outputPort,
                   int32_t destinationId);

    void send(const uint8_t* bytes, uint32_t length, uint64_t hostTimeNs) override;

    // Process thread: takes the cycle's buffer, clears it, notes whether the destination is
    // still connected and writes what the ring holds at frame 0. The cycle starts at host time
    // `cycleStartNs` and runs at `rate`.
    void beginCycle(uint32_t nframes, uint64_t cycleStartNs, uint32_t rate);
    void endCycle();

    // Set-up thread.
    uint32_t outputPort() const { return outputPortHandle; }
    int32_t destinationId() const { return destination; }
    jack_port_t* port() const { return jackPort; }
    bool isLive() const { return live.load(); }
    uint64_t deadAt() const { return deadCycle; }
    // Stops sending; the JACK port is unregistered once the cycle count passed `cycleCount`.
    void dispose(uint64_t cycleCount);
    void forgetPort() { jackPort = nullptr; }

    // The frame within a cycle of `nframes` that starts at `cycleStartNs` where a packet
    // stamped `hostTimeNs` belongs: rounded to the nearest frame, a time already past at 0,
    // a time beyond the cycle at its last frame.
    static uint32_t frameFor(uint64_t hostTimeNs, uint64_t cycleStartNs, uint32_t rate, uint32_t nframes);

private:
    // Process thread: the packet's messages at `offset`.
    void write(const uint8_t* bytes, uint32_t length, uint32_t offset);
    bool pushToRing(const uint8_t* bytes, uint32_t length);
    void drainRing();
    void copyOut(uint32_t from, uint8_t* to, uint32_t length) const;
    void copyIn(uint32_t at, const uint8_t* from, uint32_t length);

    std::shared_ptr<JackMidiClient::Counters> counters;
    jack_port_t* jackPort;
    const uint32_t outputPortHandle;
    const int32_t destination;
    std::atomic<bool> live{true};
    uint64_t deadCycle = 0;

    // Process thread only.
    void* buffer = nullptr;
    uint32_t frames = 0;
    uint64_t cycleStart = 0;
    uint32_t cycleRate = 0;
    uint32_t lastOffset = 0;
    bool connected = false;
    std::array<uint8_t, kRingBytes> joined; // a packet that wraps round the ring, made whole

    // The ring: a length word then the bytes, wrapping; head written by the producer, tail by
    // the process thread.
    std::array<uint8_t, kRingBytes> ring;
    std::atomic<uint32_t> head{0};
    std::atomic<uint32_t> tail{0};
    std::atomic_flag producing = ATOMIC_FLAG_INIT;
};

}  // namespace ostrel_plat
