// MidiOutputPort: where the MIDI bytes of one output endpoint leave the process.
// Called on the engine's render thread (and on the dispatcher's for control surfaces): an
// implementation must not block, allocate from the general heap or do blocking I/O in send.
#pragma once

#include <cstdint>

namespace ostrel_plat {

// The MIDI back-ends (JACK MIDI, else the ALSA sequencer) hand each endpoint that can send one
// of these: for a destination, our own output port's path to it; for a virtual source of our
// own, the source port itself, so that sending through it is what makes the source emit. The
// model never learns which back-end is behind it.
class MidiOutputPort {
public:
    virtual ~MidiOutputPort() = default;

    // One packet: `length` bytes of one or more complete MIDI messages (a system-exclusive
    // block or a raw byte string may span the whole packet), to leave at host time
    // `hostTimeNs` (HostTime ticks). A time still ahead schedules the bytes; a time already
    // past sends them at once. Packets of one port arrive here in the order they must go out.
    virtual void send(const uint8_t* bytes, uint32_t length, uint64_t hostTimeNs) = 0;
};

}  // namespace ostrel_plat
