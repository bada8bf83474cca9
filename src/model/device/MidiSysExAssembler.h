#pragma once
// MidiSysExAssembler: puts system-exclusive messages from outside back together as their bytes
// come in, packet by packet, from several sources at once. A message may be split over any
// number of packets; real-time bytes (F8..FF) inside it are skipped (they belong to the clock,
// read elsewhere), and only whole messages, F0 to F7, are handed on. A message is dropped
// whole, never handed on cut short, when it is longer than kLongestMessage, when any other
// status byte of its source comes before its F7, when a further message starts while every
// assembly slot is busy, or when input was lost while it was being gathered.
//
// Threads: the consumer of one MIDI input ring (the engine's render thread for the engine's
// ring). Static storage only: nothing is allocated, locked or logged; drops are counted.

#include <cstdint>

namespace ostrel_model {

class MidiSysExAssembler {
public:
    // F0 and F7 included.
    static constexpr uint32_t kLongestMessage = 1024;
    // Sources whose messages can be under way at the same time.
    static constexpr uint32_t kSlots = 4;

    struct DropCounts {
        uint32_t overLong = 0;  // longer than kLongestMessage
        uint32_t cutShort = 0;  // interrupted by a status byte or a new F0 of the same source
        uint32_t noSlot = 0;    // an older message given up to make room for a new one
        uint32_t lostInput = 0; // input was dropped upstream while the message was gathered
    };

    using MessageProc = void (*)(void* context, const uint8_t* bytes, uint32_t length);

    // Reads one packet of `sourceId`. `lossMark` is the upstream's running count of dropped
    // input: a message during which it changes is not handed on. Calls `proc` once per whole
    // message ended in this packet, in order.
    void feed(int32_t sourceId, const uint8_t* bytes, uint32_t length, uint32_t lossMark, MessageProc proc,
              void* context);

    template <class F>
    void feed(int32_t sourceId, const uint8_t* bytes, uint32_t length, uint32_t lossMark, F&& f)
    {
        feed(sourceId, bytes, length, lossMark, &call<F>, &f);
    }

    // Gives up every message under way (not counted).
    void reset();
    const DropCounts& getDropCounts() const { return drops; }
    // Messages under way.
    uint32_t activeCount() const;

private:
    struct Slot {
        bool active = false;
        bool overLong = false;
        int32_t sourceId = 0;
        uint32_t lossMark = 0;
        uint32_t started = 0; // order of starting, to give up the oldest when all are busy
        uint32_t length = 0;
        uint8_t bytes[kLongestMessage];
    };

    template <class F>
    static void call(void* context, const uint8_t* bytes, uint32_t length)
    {
        (*static_cast<F*>(context))(bytes, length);
    }

    Slot* activeSlotOf(int32_t sourceId);
    Slot* startSlot(int32_t sourceId, uint32_t lossMark);

    Slot slots[kSlots];
    uint32_t startCount = 0;
    DropCounts drops;
};

} // namespace ostrel_model
