// MidiEndpointId: the unique id of a MIDI endpoint, made from its full port name.
// Any thread, the MIDI and audio callbacks included: nothing here allocates, locks or does I/O.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ostrel_plat {

// JACK and the ALSA sequencer give a port no lasting number, but the device maps and
// patchbay set-ups on disk refer to endpoints by id. The id is therefore the 32-bit FNV-1a
// hash of the port's full name ("client:port" for JACK, "client:port" names for ALSA): the
// same port gets the same id in every run, on every machine.
class MidiEndpointId {
public:
    static constexpr uint32_t kOffsetBasis = 0x811c9dc5u;
    static constexpr uint32_t kPrime = 0x01000193u;

    // FNV-1a over `length` bytes; the offset basis for no bytes.
    static constexpr uint32_t fnv1a(const char* bytes, size_t length) noexcept
    {
        uint32_t hash = kOffsetBasis;
        for (size_t i = 0; i < length; ++i) {
            hash ^= uint32_t(uint8_t(bytes[i]));
            hash *= kPrime;
        }
        return hash;
    }

    // The id of the port with this full name (a null name counts as ""). Ids are signed,
    // as endpoints keep them; the bits are the hash's.
    static int32_t forPortName(const char* fullName) noexcept;
    static int32_t forPortName(const char* fullName, size_t length) noexcept;
};

}  // namespace ostrel_plat
