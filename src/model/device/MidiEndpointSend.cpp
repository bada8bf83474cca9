// Sending through a MIDI output endpoint: the packet lists of a cycle, filled per control frame
// and flushed to the platform output port. Runs on the render thread: nothing here allocates
// from the general heap, locks or does I/O.
//
// A packet list has the layout the MIDI layer reads everywhere (MidiPacketListView): a 32-bit
// packet count, then each packet as a 64-bit host time, a 16-bit length and that many bytes.
// One packet holds one rendered event, so the back-ends never have to split packets.

#include "model/device/MidiEndpoint.h"

#include "event/MidiEvent.h"
#include "model/device/RenderContext.h"
#include "plat/MidiOutputPort.h"

#include <cstring>

namespace ostrel_model {

using ostrel_event::MidiEvent;

namespace {

constexpr uint32_t kHeaderSize = MidiPacketListView::kHeaderSize;
constexpr uint32_t kPacketHeaderSize = MidiPacketListView::kPacketHeaderSize;
// The highest channel a MIDI 1.0 status byte holds.
constexpr uint32_t kSendLastMidiChannel = 15;

uint32_t packetCount(const uint8_t* list)
{
    uint32_t n;
    memcpy(&n, list, 4);
    return n;
}

void storePacketCount(uint8_t* list, uint32_t n) { memcpy(list, &n, 4); }

uint32_t packetLength(const uint8_t* packet)
{
    uint16_t n;
    memcpy(&n, packet + 8, 2);
    return n;
}

// Empties the list; returns its first packet, where the next add writes.
uint8_t* packetListInit(uint8_t* list)
{
    storePacketCount(list, 0);
    return list + kHeaderSize;
}

// Appends a packet after `current` (or at it, in an empty list); returns the new packet, or
// null, with the list unchanged, when the packet does not fit in the list's `listSize` bytes.
uint8_t* packetListAdd(uint8_t* list, uint32_t listSize, uint8_t* current, uint64_t time, uint32_t count,
                       const uint8_t* bytes)
{
    const uint32_t n = packetCount(list);
    uint8_t* at = n == 0 ? current : current + kPacketHeaderSize + packetLength(current);
    const size_t offset = size_t(at - list);
    if (count > MidiPacketListView::kLongestPacket || offset > listSize || kPacketHeaderSize + count > listSize - offset)
        return nullptr;
    const uint16_t length = uint16_t(count);
    memcpy(at, &time, 8);
    memcpy(at + 8, &length, 2);
    memcpy(at + kPacketHeaderSize, bytes, count);
    storePacketCount(list, n + 1);
    return at;
}

uint64_t packetTime(const uint8_t* packet)
{
    uint64_t t;
    memcpy(&t, packet, 8);
    return t;
}

// Puts a packet stamped earlier than the list's last one before the first packet stamped
// later, so the list stays in time order (packets of one time keep the order they came in).
// Returns the list's new last packet, or null, with the list unchanged, when it does not fit.
uint8_t* packetListInsert(uint8_t* list, uint32_t listSize, uint8_t* last, uint64_t time, uint32_t count,
                          const uint8_t* bytes)
{
    const uint32_t n = packetCount(list);
    const size_t end = size_t(last - list) + kPacketHeaderSize + packetLength(last);
    const size_t size = kPacketHeaderSize + count;
    if (count > MidiPacketListView::kLongestPacket || end > listSize || size > listSize - end)
        return nullptr;
    uint8_t* at = list + kHeaderSize;
    for (uint32_t i = 0; i < n && packetTime(at) <= time; ++i)
        at += kPacketHeaderSize + packetLength(at);
    memmove(at + size, at, size_t(list + end - at));
    const uint16_t length = uint16_t(count);
    memcpy(at, &time, 8);
    memcpy(at + 8, &length, 2);
    memcpy(at + kPacketHeaderSize, bytes, count);
    storePacketCount(list, n + 1);
    return last + size;
}

} // namespace

bool MidiOutputEndpoint::getMidiPacket(uint32_t index, uint8_t** packetList, uint8_t** currentPacket)
{
    *packetList = nullptr;
    *currentPacket = nullptr;
    if (index >= kMaxPacketLists) {
        logError("MidiOutputEndpoint, getMidiPacket, index too large: %d\n", int(index));
        return false;
    }
    if (!packetLists[index]) {
        uint8_t* list = takeBlock();
        if (!list)
            return false;
        packetLists[index] = list;
        currentPackets[index] = packetListInit(list);
        if (listsInUse < index + 1)
            listsInUse = index + 1;
    }
    *packetList = packetLists[index];
    *currentPacket = currentPackets[index];
    return true;
}

bool MidiOutputEndpoint::addMidiMsg(uint32_t index, uint64_t hostTime, uint32_t count, const uint8_t* bytes)
{
    if (index >= kMaxPacketLists) {
        logError("MidiOutputEndpoint, getMidiPacket, index too large: %d\n", int(index));
        return false;
    }
    // A message no list can hold is dropped and counted, and the list stays open: closing it
    // would silence the index for good (a closed list that holds nothing is never flushed).
    if (bytes && count > kLargestMessage) {
        if (droppedMessages++ == 0)
            logError("MidiOutputEndpoint, message of %d bytes too long for a packet list, dropped\n", int(count));
        return false;
    }
    uint8_t* list = nullptr;
    uint8_t* current = nullptr;
    getMidiPacket(index, &list, &current);
    if (list && !current && bytes && count != 0) {
        // The list filled earlier in this cycle and stays closed until the flush, which
        // reports the drops once.
        ++fullListDrops;
        return false;
    }
    if (!list || !current || !bytes || count == 0) {
        logError("MidiOutputEndpoint.addMidiMsg, index: %d pktList: %p currPkt: %p dataSize: %d data: %p\n",
                 int(index), static_cast<void*>(list), static_cast<void*>(current), int(count),
                 static_cast<const void*>(bytes));
        return false;
    }
    // Sync messages of the master clock go in during the render, stamped at their own frame;
    // the frame's events come after the render, stamped at the frame's start: a packet older
    // than the last goes in before the later ones, so the sender never sees time go back.
    uint8_t* added = packetCount(list) != 0 && hostTime < packetTime(current)
                         ? packetListInsert(list, kPacketListSize, current, hostTime, count, bytes)
                         : packetListAdd(list, kPacketListSize, current, hostTime, count, bytes);
    // A null current packet keeps the list closed until the flush: a later, smaller message
    // must not overtake the one that was dropped.
    currentPackets[index] = added;
    if (!added) {
        if (fullListDrops++ == 0)
            fullListIndex = index;
        return false;
    }
    return true;
}

namespace {

// One step along a chain, with the loop check: `behind` moves at half speed and meets `event`
// only inside a chain that leads back into itself. True when it has.
inline bool stepChain(MidiEvent*& event, MidiEvent*& behind, uint32_t& taken)
{
    event = event->getNext();
    if (++taken % 2 == 0)
        behind = behind->getNext();
    return event == behind;
}

} // namespace

// addMidiEvents' common case: the notes of a chain appended, in chain order, to a list that is
// open and in time order at `hostTime`, each written straight into its packet. Stops at the
// first event that is no note or does not fit (the caller goes on from there); returns it, or
// null once the chain is done. A chain that leads back into itself stops at the loop.
// Inline: addMidiEvents takes this path for nearly every chain.
inline MidiEvent* MidiOutputEndpoint::appendNotes(MidiEvent* event, uint32_t index, uint64_t hostTime,
                                                  MidiEvent*& slow, uint32_t& steps)
{
    constexpr uint32_t kNoteBytes = 3;
    constexpr uint32_t kPacketBytes = kPacketHeaderSize + kNoteBytes;
    uint8_t* list = index < kMaxPacketLists ? packetLists[index] : nullptr;
    if (!list)
        return event;
    uint8_t* current = currentPackets[index];
    if (!current)
        return dropNotes(event, slow, steps);
    uint32_t n = packetCount(list);
    if (n != 0 && hostTime < packetTime(current))
        return event; // goes in before later packets
    uint8_t* at = n == 0 ? current : current + kPacketHeaderSize + packetLength(current);
    uint8_t* const last = list + kPacketListSize - kPacketBytes;
    const uint16_t length = uint16_t(kNoteBytes);
    // The loop check's pointers in registers, not through the caller's references.
    MidiEvent* behind = slow;
    uint32_t taken = steps;
    while (event && at <= last && event->getChannelWord() <= kSendLastMidiChannel &&
           event->writeNoteBytes(at + kPacketHeaderSize) != 0) {
        memcpy(at, &hostTime, 8);
        memcpy(at + 8, &length, 2);
        current = at;
        at += kPacketBytes;
        ++n;
        if (stepChain(event, behind, taken))
            break;
    }
    slow = behind;
    steps = taken;
    storePacketCount(list, n);
    currentPackets[index] = current;
    return event;
}

// A list that filled earlier in this cycle stays closed until the flush: the chain's notes
// are counted as dropped, as addMidiMsg counts them, without being written out one by one
// (a session that overfills its output would otherwise pay more for each dropped note than
// for a sent one). Stops at the first event that is no note, as appendNotes does.
inline MidiEvent* MidiOutputEndpoint::dropNotes(MidiEvent* event, MidiEvent*& slow, uint32_t& steps)
{
    uint8_t bytes[3];
    MidiEvent* behind = slow;
    uint32_t taken = steps;
    while (event && event->getChannelWord() <= kSendLastMidiChannel && event->writeNoteBytes(bytes) != 0) {
        ++fullListDrops;
        if (stepChain(event, behind, taken))
            break;
    }
    slow = behind;
    steps = taken;
    return event;
}

void MidiOutputEndpoint::addMidiEvents(MidiEvent* first, uint32_t index, uint64_t hostTime)
{
    if (!first || !scratch)
        return;
    // A chain that leads back into itself would keep the render thread here for ever; the
    // second pointer, moving at half speed, meets the first only inside such a loop.
    MidiEvent* slow = first;
    uint32_t steps = 0;
    if (MidiEvent* event = appendNotes(first, index, hostTime, slow, steps))
        finishChain(event, index, hostTime, slow, steps);
}

void MidiOutputEndpoint::finishChain(MidiEvent* event, uint32_t index, uint64_t hostTime, MidiEvent* slow,
                                     uint32_t steps)
{
    for (;;) {
        if (steps != 0 && event == slow) {
            logError("MidiOutputEndpoint.addMidiEvents, event chain loops, index: %d\n", int(index));
            return;
        }
        if (event->getChannelWord() > kSendLastMidiChannel && event->getType() != MidiEvent::kMidiString) {
            // Events on channels past 15 (the performance controller's knobs) are meant for
            // learn and the engine's subscribers: written out, the channel would wrap into
            // another one's status byte.
            if (wideChannelDrops++ == 0)
                logError("MidiOutputEndpoint, event on channel %u dropped: no MIDI channel carries it\n",
                         unsigned(event->getChannelWord()));
        } else {
            uint32_t length = 0;
            event->writeMidiToBuffer(scratch, kScratchSize, &length);
            if (length)
                addMidiMsg(index, hostTime, length, scratch);
        }
        if (stepChain(event, slow, steps)) {
            logError("MidiOutputEndpoint.addMidiEvents, event chain loops, index: %d\n", int(index));
            return;
        }
        if (!event)
            return;
        event = appendNotes(event, index, hostTime, slow, steps);
        if (!event)
            return;
    }
}

void MidiOutputEndpoint::addMidiChains(MidiEvent* const* heads, uint32_t count, uint32_t index, uint64_t hostTime)
{
    if (!scratch)
        return;
    for (uint32_t c = 0; c < count;) {
        const uint32_t done = appendNoteChains(heads + c, count - c, index, hostTime);
        if (done != 0) {
            c += done;
            continue;
        }
        // The list cannot take a run (closed, missing, or stamped later): the chain goes the
        // general way.
        addMidiEvents(heads[c++], index, hostTime);
    }
}

// appendNotes over several chains with the list's state kept in locals from one chain to the
// next: each chain's notes land exactly where appendNotes, called for it, would put them.
uint32_t MidiOutputEndpoint::appendNoteChains(MidiEvent* const* heads, uint32_t count, uint32_t index,
                                              uint64_t hostTime)
{
    constexpr uint32_t kNoteBytes = 3;
    constexpr uint32_t kPacketBytes = kPacketHeaderSize + kNoteBytes;
    uint8_t* list = index < kMaxPacketLists ? packetLists[index] : nullptr;
    if (!list)
        return 0;
    uint8_t* current = currentPackets[index];
    if (!current)
        return 0;
    uint32_t n = packetCount(list);
    if (n != 0 && hostTime < packetTime(current))
        return 0;
    uint8_t* at = n == 0 ? current : current + kPacketHeaderSize + packetLength(current);
    uint8_t* const last = list + kPacketListSize - kPacketBytes;
    const uint16_t length = uint16_t(kNoteBytes);
    uint32_t c = 0;
    MidiEvent* event = nullptr;
    MidiEvent* behind = nullptr;
    uint32_t taken = 0;
    for (; c < count; ++c) {
        event = heads[c];
        if (!event)
            continue;
        behind = event;
        taken = 0;
        while (event && at <= last && event->getChannelWord() <= kSendLastMidiChannel &&
               event->writeNoteBytes(at + kPacketHeaderSize) != 0) {
            memcpy(at, &hostTime, 8);
            memcpy(at + 8, &length, 2);
            current = at;
            at += kPacketBytes;
            ++n;
            if (stepChain(event, behind, taken))
                break;
        }
        if (event)
            break;
    }
    storePacketCount(list, n);
    currentPackets[index] = current;
    if (c == count)
        return count;
    finishChain(event, index, hostTime, behind, taken);
    return c + 1;
}

void MidiOutputEndpoint::flush()
{
    if (fullListDrops) {
        // One line per cycle however many messages found their list full.
        logError("MidiOutputEndpoint, packetList (%d) is full, %u messages dropped this cycle\n", int(fullListIndex),
                 unsigned(fullListDrops));
        totalFullListDrops += fullListDrops;
        fullListDrops = 0;
    }
    // Sources have no port to send through. A virtual source of our own has one as well: its
    // port is the source itself, so sending through it is what makes the source emit.
    if (!outputPort)
        return;
    for (uint32_t i = 0; i < listsInUse; ++i) {
        uint8_t* list = packetLists[i];
        if (!list)
            continue;
        if (packetCount(list) == 0) {
            currentPackets[i] = packetListInit(list); // reopens a list a drop closed
            continue;
        }
        MidiPacketReader reader(MidiPacketListView{list, kPacketListSize});
        MidiPacket packet;
        while (reader.next(&packet))
            outputPort->send(packet.bytes, packet.length, packet.timeNs);
        currentPackets[i] = packetListInit(list);
    }
}

void MidiOutputEndpoint::sendControlFrames(const RenderContext& context, MidiEventFrames* frames)
{
    if (frames) {
        const uint32_t count = context.getNumCtlFrames();
        const uint32_t chains = frames->getFrameChainCount();
        for (uint32_t f = 0; f < count; ++f) {
            for (uint32_t c = 0; c < chains; ++c) {
                if (MidiEvent* events = frames->getFrameChain(f, c)) {
                    const uint32_t index = f < kMaxPacketLists ? f : kMaxPacketLists - 1;
                    addMidiEvents(events, index, context.hostTimeForCtlFrame(f));
                }
            }
        }
    }
    flush();
}

MidiPacketListView MidiOutputEndpoint::getPacketListView(uint32_t index) const
{
    if (index >= kMaxPacketLists || !packetLists[index])
        return MidiPacketListView{};
    const uint8_t* list = packetLists[index];
    uint32_t used = kHeaderSize;
    const uint32_t n = packetCount(list);
    for (uint32_t i = 0; i < n && used + kPacketHeaderSize <= kPacketListSize; ++i)
        used += kPacketHeaderSize + packetLength(list + used);
    return MidiPacketListView{list, used <= kPacketListSize ? used : kPacketListSize};
}

} // namespace ostrel_model
