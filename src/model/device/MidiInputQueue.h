#pragma once
// The MIDI input ring: packet lists handed over by a MIDI back-end's callback, queued without
// locks, and turned into `MidiEvent`s by the owning domain once per cycle.
//
// Threads: one producer per ring (the back-end callback of one input port: the JACK process
// callback or the ALSA sequencer thread) and one consumer (the owning domain's thread, the
// dispatcher's or the engine's). The producer side (pushMidiInput, getMidiInputWriteSlot,
// commitMidiInputWrite) allocates nothing, takes no lock and never logs: it only counts what
// it drops. Everything else runs on the consumer's thread, which reports the counts.
//
// A packet list, in memory: a 32-bit packet count, then the packets back to back, each a
// 64-bit time stamp in host nanoseconds, a 16-bit length and that many bytes (native byte
// order, no padding). Counts and lengths are never trusted: every read is bounded by the
// list's byte size.

#include "event/MidiEvent.h"
#include "model/device/MidiSysExAssembler.h"

#include <atomic>
#include <cstdint>
#include <cstring>

namespace ostrel_base {
class ArrayList;
class MemoryManager;
class Object;
} // namespace ostrel_base

namespace ostrel_event {
class MidiEvent;
} // namespace ostrel_event

namespace ostrel_model {

// One packet as read from a list: `bytes` points into the list's storage.
struct MidiPacket {
    uint64_t timeNs = 0;
    uint32_t length = 0;
    const uint8_t* bytes = nullptr;
};

// The bytes of a packet list and how many of them are valid. Back-ends hand the ring a view
// of their list; a view of arbitrary bytes is safe to read.
struct MidiPacketListView {
    static constexpr uint32_t kHeaderSize = 4;        // the packet count
    static constexpr uint32_t kPacketHeaderSize = 10; // time stamp and length
    static constexpr uint32_t kLongestPacket = 0xFFFF;

    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
};

// Walks the packets of a list in order without reading outside its bytes.
class MidiPacketReader {
public:
    explicit MidiPacketReader(const MidiPacketListView& list);

    // The next packet; false at the end of the list, or at the first packet whose header or
    // bytes would lie beyond the list's size (the list is then damaged and the walk ends).
    bool next(MidiPacket* packet);
    // The list claimed more packets, or longer ones, than its bytes hold.
    bool isDamaged() const { return damaged; }
    uint32_t getDeclaredCount() const { return declared; }

private:
    MidiPacketListView list;
    uint32_t declared = 0;
    uint32_t index = 0;
    uint32_t offset = 0;
    bool damaged = false;
};

// A packet list with its own storage of `Capacity` bytes (the count included): the form in
// which back-ends gather a callback's packets, and the list inside each ring slot. A plain
// value: no allocation, copyable, usable on any thread that owns it.
template <uint32_t Capacity = 1024>
class MidiPacketList {
    static_assert(Capacity >= MidiPacketListView::kHeaderSize, "a list holds at least its count");

public:
    static constexpr uint32_t kCapacity = Capacity;
    // The longest packet an empty list can take.
    static constexpr uint32_t kLargestPacket =
        Capacity < MidiPacketListView::kHeaderSize + MidiPacketListView::kPacketHeaderSize
            ? 0
            : Capacity - MidiPacketListView::kHeaderSize - MidiPacketListView::kPacketHeaderSize;

    MidiPacketList() { clear(); }

    void clear()
    {
        used = MidiPacketListView::kHeaderSize;
        storeCount(0);
    }

    // Appends one packet; false, with the list unchanged, when it does not fit (or `bytes`
    // is null with a length, or the length exceeds 16 bits).
    bool add(uint64_t timeNs, const uint8_t* bytes, uint32_t length)
    {
        if (length > MidiPacketListView::kLongestPacket || (!bytes && length))
            return false;
        const uint32_t needed = MidiPacketListView::kPacketHeaderSize + length;
        if (needed > Capacity - used)
            return false;
        const uint16_t length16 = uint16_t(length);
        memcpy(storage + used, &timeNs, 8);
        memcpy(storage + used + 8, &length16, 2);
        if (length)
            memcpy(storage + used + MidiPacketListView::kPacketHeaderSize, bytes, length);
        used += needed;
        storeCount(count() + 1);
        return true;
    }
    bool add(const MidiPacket& packet) { return add(packet.timeNs, packet.bytes, packet.length); }

    uint32_t count() const
    {
        uint32_t n;
        memcpy(&n, storage, 4);
        return n;
    }
    uint32_t size() const { return used; }
    const uint8_t* data() const { return storage; }
    MidiPacketListView view() const { return {storage, used <= Capacity ? used : Capacity}; }

private:
    void storeCount(uint32_t n) { memcpy(storage, &n, 4); }

    uint32_t used;
    uint8_t storage[Capacity];
};

// One ring slot: the list a push filled and where it came from.
struct MidiInputSlot {
    static constexpr uint32_t kListSize = 384;

    // The value the back-end registered with the input port (which port read the list).
    uint64_t readRef = 0;
    // The unique id of the source endpoint. An id, not a pointer: a rebuild of the MIDI
    // environment frees the endpoint objects while slots naming them may still be queued.
    int32_t sourceId = 0;
    MidiPacketList<kListSize> packets;
};

// What the consumer needs of the MIDI environment: the endpoint a slot came from.
class MidiEndpointLookup {
public:
    virtual ~MidiEndpointLookup() = default;
    // The source endpoint with this unique id, or null when the environment has none (any
    // more). Called on the consumer's thread.
    virtual ostrel_base::Object* lookupMidiEndpoint(int32_t uniqueId) = 0;
};

// Receives the drained events.
class MidiInputHandler {
public:
    virtual ~MidiInputHandler() = default;
    // One event parsed from a packet of `source`, stamped with the packet's host time. The
    // event belongs to the consumer's autorelease pool; retain it to keep it longer.
    virtual void handleMidiInput(ostrel_base::Object* source, ostrel_event::MidiEvent* event, uint64_t timeNs) = 0;
    // The drain's way in: the same event handed over with its one reference (see
    // FreshMidiEvent). By default it goes on to handleMidiInput autoreleased; a handler that
    // puts it straight into a buffer overrides this, and the event then costs neither an
    // autorelease pool entry nor a copy.
    virtual void handleFreshMidiInput(ostrel_base::Object* source, ostrel_event::FreshMidiEvent event, uint64_t timeNs)
    {
        if (ostrel_event::MidiEvent* e = event.autoreleased())
            handleMidiInput(source, e, timeNs);
    }
    // Every packet of `source` as it came, before its events are parsed: the bytes that make
    // no event (clock, transport, time code) are read here. Nothing by default.
    virtual void handleMidiPacket(ostrel_base::Object* /*source*/, const MidiPacket& /*packet*/) {}
    // Whether whole system-exclusive messages are wanted: each then comes to
    // handleFreshMidiInput as a byte-string event (hexadecimal text), at the time of the packet
    // its F7 came in. None by default.
    virtual bool takesSysEx() const { return false; }
};

class MidiInputQueue {
public:
    static constexpr int32_t kSlotCount = 1024;
    // The longest packet a slot can take.
    static constexpr uint32_t kLargestPacket = MidiPacketList<MidiInputSlot::kListSize>::kLargestPacket;
    // One 7-bit data value as a normalised float: the single-precision value nearest 1/127.
    static constexpr float kDataScale = 0.007874016f;

    // What was dropped, and why, since initMidiInput.
    struct DropCounts {
        // Counted by the producer.
        uint32_t overflowLists = 0;   // lists, or the rest of a list, refused by a full ring
        uint32_t tooBigPackets = 0;   // a list's first packet too long for a slot
        uint32_t tooBigAgainPackets = 0; // a later packet too long even for a fresh slot
        uint32_t spills = 0;          // times a list continued in a further slot
        uint32_t damagedLists = 0;    // incoming lists whose count or a length ran past their bytes
        // Counted by the consumer.
        uint32_t damagedSlots = 0;    // slot lists that did not read back whole
        uint32_t missingSourceSlots = 0;
        uint32_t missingSourcePackets = 0;
        uint32_t truncatedMessages = 0; // channel messages cut short, dropped by the parser
        MidiSysExAssembler::DropCounts sysEx; // system-exclusive messages dropped whole
    };

    MidiInputQueue() { initMidiInput(); }
    MidiInputQueue(const MidiInputQueue&) = delete;
    MidiInputQueue& operator=(const MidiInputQueue&) = delete;

    // Empties the ring and zeroes the counts: write index 0, read index -1. Only while no
    // producer runs (before the input port exists).
    void initMidiInput();

    // --- producer side ---
    // Copies `list` into the ring: one slot, or consecutive slots when its packets do not fit
    // in one. System-reset packets (first byte 0xFF) are left out; packets too long for a
    // slot and whatever a full ring cannot take are dropped and counted. Returns the number
    // of packets queued; they are always the first ones of the list that were kept.
    uint32_t pushMidiInput(const MidiPacketListView& list, uint64_t readRef, int32_t sourceId);
    // The slot at the write index for the caller to fill, or null (counted as an overflow)
    // when the ring is full. Publish it with commitMidiInputWrite.
    MidiInputSlot* getMidiInputWriteSlot();
    // Publishes the slot at the write index; returns the old write index, or -1 when the ring
    // is full (nothing is published then: the slot belongs to the consumer).
    int32_t commitMidiInputWrite();

    // --- consumer side ---
    // The next published slot, or null when the ring is empty. The slot stays untouched by
    // the producer until the following pop.
    MidiInputSlot* popMidiInput();
    // The slot n places after the one taken last (n = 0: that slot), or null when there is
    // no such published slot.
    MidiInputSlot* peekMidiInput(uint32_t n);
    // Moves the read index n slots on, at most to the last published slot; returns the new
    // read index.
    int32_t skipMidiInput(uint32_t n);

    // Pops every published slot. For a slot whose source `lookup` knows, each packet in
    // order: the packet is parsed (events from `mm`) and every event handed to `handler`
    // (handleFreshMidiInput) with the source and the packet's time, in the packet's order. A
    // slot of an unknown source is dropped and counted. Then reports the drops through
    // `logger` (standard output when null). Returns the number of events handed on. Without
    // an event list nothing is popped; the list is left empty.
    uint32_t drainMidiInput(ostrel_base::MemoryManager* mm, ostrel_base::ArrayList* events,
                            MidiEndpointLookup* lookup, MidiInputHandler* handler,
                            ostrel_base::Object* logger);
    // Logs what was dropped since the last report: one line per reason, with its count.
    void reportDrops(ostrel_base::Object* logger);

    // The byte-string event of one whole system-exclusive message, from `mm`: its bytes as
    // hexadecimal text ("F0 7E 7F 06 01 F7"); empty when the pool could not make it.
    static ostrel_event::FreshMidiEvent makeSysExEvent(ostrel_base::MemoryManager* mm, const uint8_t* bytes,
                                                       uint32_t length);
    // Bytes of every such text's buffer, whatever the message's length: one size class for
    // all of them, so no message of a new length finds its pool dry in the cycle.
    static constexpr uint32_t kSysExTextCapacity = 3 * MidiSysExAssembler::kLongestMessage;
    // On the set-up thread, before the first cycle: one text of that class made and let go,
    // which leaves its pool in use (stocked by every top-up from then on).
    static void prepareSysExMemory(ostrel_base::MemoryManager* mm);

    // Appends the events of one packet to `list`, from `mm`. Nothing for an empty packet or
    // one that starts with 0xF0 (system exclusive: see MidiSysExAssembler). Bytes that are not channel-message status
    // bytes are skipped; there is no running status. Returns the number of channel messages
    // dropped because they were cut short (by the end of the packet or by a status byte).
    static uint32_t parseMidiPacket(ostrel_base::MemoryManager* mm, const MidiPacket& packet,
                                    ostrel_base::ArrayList* list);
    // The parse without the events: `take` gets the first byte of every whole channel message
    // of the packet, in order, under the rules above; returns the messages dropped as cut short.
    template <class Take>
    static uint32_t forEachChannelMessage(const MidiPacket& packet, Take&& take);
    // The event of the whole channel message at `message`, from `mm`, with its one reference;
    // empty when the pool could not make it.
    static ostrel_event::FreshMidiEvent makeEvent(ostrel_base::MemoryManager* mm, const uint8_t* message);

    DropCounts getDropCounts() const;
    int32_t getWriteIndex() const { return writeIndex.load(std::memory_order_acquire); }
    int32_t getReadIndex() const { return readIndex.load(std::memory_order_acquire); }

private:
    static int32_t nextIndex(int32_t index) { return index + 1 >= kSlotCount ? 0 : index + 1; }
    // The write index equals the slot the consumer holds (before the first pop the consumer
    // holds none, and the slot before 0 stands in for it).
    bool isFullAt(int32_t write) const;
    // Published slots not yet popped.
    uint32_t unreadSlots() const;
    MidiInputSlot* startSlot(int32_t index, uint64_t readRef, int32_t sourceId);
    int32_t publish(int32_t write);
    // Producer-only counters: one writer, so a plain load and store suffice.
    static void bump(std::atomic<uint32_t>& counter)
    {
        counter.store(counter.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    uint32_t handSlotOn(ostrel_base::MemoryManager* mm, const MidiInputSlot& slot, MidiEndpointLookup* lookup,
                        MidiInputHandler* handler);
    // Every drop before the consumer that can take bytes out of the middle of a message.
    uint32_t lossMark() const;

    alignas(64) std::atomic<int32_t> writeIndex{0};
    alignas(64) std::atomic<int32_t> readIndex{-1};

    alignas(64) std::atomic<uint32_t> overflowLists{0};
    std::atomic<uint32_t> tooBigPackets{0};
    std::atomic<uint32_t> tooBigAgainPackets{0};
    std::atomic<uint32_t> spills{0};
    std::atomic<uint32_t> damagedLists{0};

    // Consumer-only.
    alignas(64) uint32_t damagedSlots = 0;
    uint32_t missingSourceSlots = 0;
    uint32_t missingSourcePackets = 0;
    uint32_t truncatedMessages = 0;
    int32_t lastMissingSourceId = 0;
    DropCounts reported;
    MidiSysExAssembler sysEx;

    MidiInputSlot slots[kSlotCount];
};

template <class Take>
uint32_t MidiInputQueue::forEachChannelMessage(const MidiPacket& packet, Take&& take)
{
    const uint8_t* b = packet.bytes;
    const uint32_t length = packet.length;
    if (!b || length == 0 || b[0] == 0xF0)
        return 0; // the whole packet is system exclusive
    uint32_t dropped = 0;
    uint32_t at = 0;
    while (at < length) {
        if (!ostrel_event::MidiEvent::isChannelStatus(b[at])) {
            ++at; // data bytes without a status, system common and real-time bytes
            continue;
        }
        const uint8_t kind = b[at] & 0xF0;
        const uint32_t needed = kind == 0xC0 || kind == 0xD0 ? 2 : 3;
        // A message the packet ends inside is dropped, never read past the packet. So is one
        // that a status byte interrupts: its data would be out of the 7-bit range, and the
        // interrupting message would be swallowed; parsing goes on at that status byte.
        uint32_t i = 1;
        while (i < needed && at + i < length && b[at + i] < 0x80)
            ++i;
        if (i < needed) {
            ++dropped;
            at += i;
            continue;
        }
        take(b + at);
        at += needed;
    }
    return dropped;
}

} // namespace ostrel_model
