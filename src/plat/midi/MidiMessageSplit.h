// MidiMessageSplit: cuts a byte string into whole MIDI messages, the form a JACK MIDI port
// carries (one message per event).
// Any thread, the JACK process callback included: nothing here allocates, locks or does I/O.
//
// The status byte tells each message's length: channel messages 2 or 3 bytes, system common
// 1 to 3, a system exclusive block from F0 up to and including its F7, real-time bytes
// (F8..FF) one byte each. Output must be explicit: running status (data bytes without a
// status of their own) is not accepted. A real-time byte inside a short message goes out on
// its own first and the message it interrupted is put back together; inside a system
// exclusive block any status byte but F7 cuts the block short. Whatever cannot form a whole
// message (a message cut short, stray data bytes, an F7 without its F0) is dropped.
#pragma once

#include <cstdint>

namespace ostrel_plat {

class MidiMessageSplit {
public:
    using MessageProc = void (*)(void* context, const uint8_t* bytes, uint32_t length);

    // Calls `proc` once per whole message of `bytes`, in order; returns how many bytes were
    // dropped (0 when the string was nothing but whole messages).
    static uint32_t split(const uint8_t* bytes, uint32_t length, MessageProc proc, void* context);

    // The same with any callable taking (const uint8_t*, uint32_t).
    template <class F>
    static uint32_t split(const uint8_t* bytes, uint32_t length, F&& f)
    {
        return split(bytes, length, &call<F>, &f);
    }

    // The length of the message a status byte starts: 1 to 3, or 0 for a data byte, F0 (its
    // length is where its F7 is) and a stray F7.
    static uint32_t messageLength(uint8_t status);

private:
    template <class F>
    static void call(void* context, const uint8_t* bytes, uint32_t length)
    {
        (*static_cast<F*>(context))(bytes, length);
    }
};

}  // namespace ostrel_plat
