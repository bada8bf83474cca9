#pragma once
// One MIDI synchronisation message as a port that reads a MIDI device keeps it for the cycle:
// beat clock (F8), start (FA), continue (FB), stop (FC), song position (F2 lsb msb), a time
// code quarter frame (F1 dd) or a time code full frame (F0 7F dev 01 01 hh mm ss ff F7), with
// the control frame of the cycle in which it arrived. The parsers of the MIDI events pass none
// of these on, so a clock that follows a device reads them here.

#include <cstdint>

namespace ostrel_model {

struct MidiSyncMessage {
    // The longest of them: the time code full frame.
    static constexpr uint32_t kMaxLength = 10;

    uint32_t frame = 0;
    uint32_t length = 0;
    uint8_t bytes[kMaxLength] = {};
};

} // namespace ostrel_model
