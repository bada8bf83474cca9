/*
 * Moves MIDI packet lists from a back-end's callback thread to the owning domain's thread through
 * a fixed ring of slots. The producer copies packets into the slot at the write index and then
 * publishes it; the consumer pops slots in the same order, looks up their source and hands raw
 * packets, channel messages and whole system-exclusive messages to a handler. The two atomic
 * indices are the only hand-over between the threads: the producer alone stores the write index
 * while input runs, the consumer alone the read index. Losses are counted where they happen and
 * logged later on the consumer's thread.
 */
#include "model/device/MidiInputQueue.h"

#include "base/ArrayList.h"
#include "base/Log.h"
#include "base/String.h"
#include "event/MidiEvent.h"

#include <cstdarg>
#include <cstdio>

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_event::MidiEvent;

// --- packet lists ---

MidiPacketReader::MidiPacketReader(const MidiPacketListView& view) : list(view)
{
    // A null pointer with a size counts as an empty list, not as a damaged one.
    if (!list.bytes)
        list.size = 0;
    if (list.size >= MidiPacketListView::kHeaderSize) {
        // The count is copied out byte by byte because the list may start at any alignment.
        memcpy(&declared, list.bytes, 4);
        offset = MidiPacketListView::kHeaderSize;
    } else {
        // No room even for the count: an empty view is an empty list, a few stray bytes are not.
        damaged = list.size != 0;
    }
}

bool MidiPacketReader::next(MidiPacket* packet)
{
    // Damage is sticky: once set, every further call returns false, even if the declared count is
    // not reached.
    if (damaged || index >= declared)
        return false;
    // Cannot wrap: the offset moves on only after the packet was found to fit, so it stays at or
    // below the size.
    const uint32_t left = list.size - offset;
    if (left < MidiPacketListView::kPacketHeaderSize) {
        damaged = true;
        return false;
    }
    uint64_t time;
    uint16_t length;
    memcpy(&time, list.bytes + offset, 8);
    memcpy(&length, list.bytes + offset + 8, 2);
    // Subtracting from what is left keeps the check free of overflow. In a list of 20 bytes the
    // first packet has 16 left and 6 after its header, so a length of 6 passes and 7 marks the
    // list damaged.
    if (left - MidiPacketListView::kPacketHeaderSize < length) {
        damaged = true;
        return false;
    }
    packet->timeNs = time;
    packet->length = length;
    // Points into the list, so the packet is good only as long as that storage stays unchanged.
    // For a length of 0 it may point just past the end and must not be read.
    packet->bytes = list.bytes + offset + MidiPacketListView::kPacketHeaderSize;
    offset += MidiPacketListView::kPacketHeaderSize + length;
    ++index;
    return true;
}

// --- the ring ---

void MidiInputQueue::initMidiInput()
{
    writeIndex.store(0, std::memory_order_relaxed);
    readIndex.store(-1, std::memory_order_relaxed);
    overflowLists.store(0, std::memory_order_relaxed);
    tooBigPackets.store(0, std::memory_order_relaxed);
    tooBigAgainPackets.store(0, std::memory_order_relaxed);
    spills.store(0, std::memory_order_relaxed);
    damagedLists.store(0, std::memory_order_release);
    damagedSlots = 0;
    missingSourceSlots = 0;
    missingSourcePackets = 0;
    truncatedMessages = 0;
    lastMissingSourceId = 0;
    // The baseline has to go back to zero along with the counters, or the next report would
    // subtract old totals from new ones and wrap to huge numbers.
    reported = DropCounts();
    sysEx = MidiSysExAssembler();
}

// Full means the write index has come round to the slot the consumer holds, so at most 1023 lists
// wait unread. With read and write both 5, slots 6 to 1023 and 0 to 4 are waiting and slot 5 is
// still in the consumer's hands. The acquire load pairs with the release stores in popMidiInput
// and skipMidiInput, so the consumer's reads of a slot are over before it is filled again.
bool MidiInputQueue::isFullAt(int32_t write) const
{
    const int32_t read = readIndex.load(std::memory_order_acquire);
    // Before the first pop the read index is -1, which no write index matches; without
    // standing in slot 1023 for it, 1024 lists would wrap onto slot 0 and read as empty.
    return write == (read < 0 ? kSlotCount - 1 : read);
}

uint32_t MidiInputQueue::unreadSlots() const
{
    const int32_t read = readIndex.load(std::memory_order_relaxed);
    const int32_t write = writeIndex.load(std::memory_order_acquire);
    // With read at 1022 and write at 2, the first unread slot is 1023 and the result is (2 - 1023
    // + 1024) % 1024 = 3: slots 1023, 0 and 1. Equal values mean empty, never full, because the
    // held slot is not counted.
    const int32_t first = nextIndex(read < 0 ? kSlotCount - 1 : read);
    return uint32_t((write - first + kSlotCount) % kSlotCount);
}

// Clears what the slot's last use left behind. The consumer cannot see the slot until publish
// moves the write index past it.
MidiInputSlot* MidiInputQueue::startSlot(int32_t index, uint64_t readRef, int32_t sourceId)
{
    MidiInputSlot* slot = &slots[index];
    slot->readRef = readRef;
    slot->sourceId = sourceId;
    slot->packets.clear();
    return slot;
}

// The release store orders the slot's contents before the index that hands them over.
int32_t MidiInputQueue::publish(int32_t write)
{
    const int32_t next = nextIndex(write);
    writeIndex.store(next, std::memory_order_release);
    return next;
}

uint32_t MidiInputQueue::pushMidiInput(const MidiPacketListView& list, uint64_t readRef, int32_t sourceId)
{
    // Relaxed is enough here, as this thread is the one that moves the write index.
    int32_t write = writeIndex.load(std::memory_order_relaxed);
    // A list refused at the start counts as one overflow, however many packets it holds.
    if (isFullAt(write)) {
        bump(overflowLists);
        return 0;
    }
    MidiInputSlot* slot = startSlot(write, readRef, sourceId);
    MidiPacketReader reader(list);
    MidiPacket packet;
    uint32_t queued = 0;
    bool first = true;   // no packet, kept or skipped, came before this one
    bool closed = false; // the current slot takes no more packets
    while (reader.next(&packet)) {
        const bool isFirst = first;
        first = false;
        // The length is tested first, since an empty packet has no first byte to read. A reset
        // skipped here still ends the "first packet" case for the one after it.
        if (packet.length != 0 && packet.bytes[0] == 0xFF)
            continue; // a system reset is never passed on
        // A slot's 384 bytes hold the 4-byte count and 10 bytes ahead of each packet. Two packets
        // of 200 bytes do not share one: the first brings it to 214, leaving 170 where the second
        // needs 210.
        if (!closed && slot->packets.add(packet)) {
            ++queued;
            continue;
        }
        // The slot was still empty, so the packet is longer than the 370 bytes any slot can take.
        // Closing the slot sends the next packet on to a fresh one, and this one is published
        // empty; handSlotOn passes over such lists.
        if (isFirst) {
            bump(tooBigPackets);
            closed = true;
            continue;
        }
        bump(spills);
        // The filled slot must be published before the next is claimed, and the fullness test
        // repeated for the new index, because one list can use up the last free slots.
        write = publish(write);
        if (isFullAt(write)) {
            // The slots filled so far stay published; the rest of the list is dropped and the
            // write index stays, so the slot the consumer holds is never touched.
            bump(overflowLists);
            return queued;
        }
        slot = startSlot(write, readRef, sourceId);
        closed = false;
        if (slot->packets.add(packet)) {
            ++queued;
            continue;
        }
        // Even the fresh slot could not take it. Only this packet is lost; the following one opens
        // another slot.
        bump(tooBigAgainPackets);
        closed = true;
    }
    // The packets ahead of the damage are already in the slot and are still published below.
    if (reader.isDamaged())
        bump(damagedLists);
    // Runs even when nothing was added, for instance for a list of resets only, so a push that
    // gets this far always uses up at least one slot.
    publish(write);
    return queued;
}

MidiInputSlot* MidiInputQueue::getMidiInputWriteSlot()
{
    const int32_t write = writeIndex.load(std::memory_order_relaxed);
    if (isFullAt(write)) {
        bump(overflowLists);
        return nullptr;
    }
    // Comes with the list and ids of its last use; unlike pushMidiInput, nothing is cleared here,
    // so the caller clears the packets and sets both ids before committing.
    return &slots[write];
}

int32_t MidiInputQueue::commitMidiInputWrite()
{
    const int32_t write = writeIndex.load(std::memory_order_relaxed);
    // After getMidiInputWriteSlot gave a slot this cannot turn true, because the consumer's read
    // index always stops short of the write index. The refusal is not counted here.
    if (isFullAt(write))
        return -1;
    publish(write);
    return write;
}

MidiInputSlot* MidiInputQueue::popMidiInput()
{
    // From the initial -1 this gives slot 0. When the ring is empty the read index stays put, so
    // the slot popped last remains held.
    const int32_t next = nextIndex(readIndex.load(std::memory_order_relaxed));
    if (next == writeIndex.load(std::memory_order_acquire))
        return nullptr;
    // The release store hands the slot taken before back to the producer, after every read of it.
    readIndex.store(next, std::memory_order_release);
    return &slots[next];
}

MidiInputSlot* MidiInputQueue::peekMidiInput(uint32_t n)
{
    const int32_t read = readIndex.load(std::memory_order_relaxed);
    if (n == 0)
        return read < 0 ? nullptr : &slots[read];
    // Slots beyond the published ones are the producer's, whatever the caller asks for.
    if (n > unreadSlots())
        return nullptr;
    const int32_t base = read < 0 ? kSlotCount - 1 : read;
    // Before the first pop the base is 1023, so n = 1 gives 1024 % 1024 = slot 0, the same slot
    // the next pop would return.
    return &slots[(base + int32_t(n)) % kSlotCount];
}

// Frees the slot held so far and the ones passed over without handing on their packets. The slot
// at the returned index becomes the held one, readable with peekMidiInput(0). With nothing unread
// the index is returned unchanged, which may be -1.
int32_t MidiInputQueue::skipMidiInput(uint32_t n)
{
    const int32_t read = readIndex.load(std::memory_order_relaxed);
    const uint32_t unread = unreadSlots();
    if (n > unread)
        n = unread;
    if (n == 0)
        return read;
    const int32_t base = read < 0 ? kSlotCount - 1 : read;
    const int32_t next = (base + int32_t(n)) % kSlotCount;
    readIndex.store(next, std::memory_order_release);
    return next;
}

MidiInputQueue::DropCounts MidiInputQueue::getDropCounts() const
{
    // Each counter is read on its own, so the producer may bump one between two loads. Such a drop
    // is not lost: it appears in the next report.
    DropCounts counts;
    counts.overflowLists = overflowLists.load(std::memory_order_relaxed);
    counts.tooBigPackets = tooBigPackets.load(std::memory_order_relaxed);
    counts.tooBigAgainPackets = tooBigAgainPackets.load(std::memory_order_relaxed);
    counts.spills = spills.load(std::memory_order_relaxed);
    counts.damagedLists = damagedLists.load(std::memory_order_relaxed);
    counts.damagedSlots = damagedSlots;
    counts.missingSourceSlots = missingSourceSlots;
    counts.missingSourcePackets = missingSourcePackets;
    counts.truncatedMessages = truncatedMessages;
    counts.sysEx = sysEx.getDropCounts();
    return counts;
}

// --- draining and reporting (consumer) ---

uint32_t MidiInputQueue::handSlotOn(MemoryManager* mm, const MidiInputSlot& slot,
                                    MidiEndpointLookup* lookup, MidiInputHandler* handler)
{
    MidiPacketReader reader(slot.packets.view());
    if (reader.getDeclaredCount() == 0 && !reader.isDamaged())
        return 0; // an empty list: nothing came of the push that left it
    Object* source = lookup ? lookup->lookupMidiEndpoint(slot.sourceId) : nullptr;
    MidiPacket packet;
    if (!source) {
        ++missingSourceSlots;
        lastMissingSourceId = slot.sourceId;
        // The walk only counts the packets; the handler and the system-exclusive assembler see
        // nothing of this slot.
        while (reader.next(&packet))
            ++missingSourcePackets;
        return 0;
    }
    uint32_t handed = 0;
    const bool wantsSysEx = handler && handler->takesSysEx();
    // Taken once per slot. Popping the slot acquired the write index, so losses the producer
    // counted before publishing it are visible here despite their relaxed stores.
    const uint32_t mark = wantsSysEx ? lossMark() : 0;
    while (reader.next(&packet)) {
        if (!handler) {
            // Nothing takes the events: none is made, the messages cut short are counted.
            truncatedMessages += forEachChannelMessage(packet, [](const uint8_t*) {});
            continue;
        }
        // The handler sees the raw packet before any event made from it.
        handler->handleMidiPacket(source, packet);
        // Each event goes on as it is made, with its one reference: a handler that puts it into
        // a buffer keeps it out of the autorelease pool.
        truncatedMessages += forEachChannelMessage(packet, [&](const uint8_t* message) {
            // An event the pool could not make is skipped and left out of the returned count.
            if (ostrel_event::FreshMidiEvent event = makeEvent(mm, message)) {
                handler->handleFreshMidiInput(source, static_cast<ostrel_event::FreshMidiEvent&&>(event), packet.timeNs);
                ++handed;
            }
        });
        // Every packet goes to the assembler, not just those starting with 0xF0, since a long
        // message may continue in later packets that the channel parser gets nothing from.
        if (wantsSysEx)
            sysEx.feed(slot.sourceId, packet.bytes, packet.length, mark, [&](const uint8_t* message, uint32_t n) {
                if (ostrel_event::FreshMidiEvent event = makeSysExEvent(mm, message, n)) {
                    handler->handleFreshMidiInput(source, static_cast<ostrel_event::FreshMidiEvent&&>(event),
                                                  packet.timeNs);
                    ++handed;
                }
            });
    }
    // Packets ahead of the damage have been handed on already. The raised count changes the loss
    // mark for the next slot.
    if (reader.isDamaged())
        ++damagedSlots;
    return handed;
}

// A sum that changes with each loss, so comparing two marks shows that input went missing between
// them. Spills are left out because their packets arrive in the next slot, and so are truncated
// messages, which the parser drops after the packet has arrived.
uint32_t MidiInputQueue::lossMark() const
{
    return overflowLists.load(std::memory_order_relaxed) + tooBigPackets.load(std::memory_order_relaxed) +
           tooBigAgainPackets.load(std::memory_order_relaxed) + damagedLists.load(std::memory_order_relaxed) +
           damagedSlots + missingSourceSlots;
}

uint32_t MidiInputQueue::drainMidiInput(MemoryManager* mm, ArrayList* events, MidiEndpointLookup* lookup,
                                        MidiInputHandler* handler, Object* logger)
{
    uint32_t handed = 0;
    if (events) {
        // Also takes lists published while the loop runs. The last slot popped stays held until
        // the next drain.
        while (const MidiInputSlot* slot = popMidiInput())
            handed += handSlotOn(mm, *slot, lookup, handler);
        events->removeAll();
    }
    reportDrops(logger);
    return handed;
}

namespace {

void logLine(Object* logger, uint32_t level, const char* fmt, ...) OSTREL_PRINTF(3, 4);

void logLine(Object* logger, uint32_t level, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    if (logger) {
        // The argument list is consumed by one branch only; it could not be walked twice without a
        // copy. The formats carry no line end, so the print branch adds it.
        logger->logAtV(level, fmt, args);
    } else {
        ostrel_base::outPrintV(fmt, args);
        ostrel_base::outPrintf("\n");
    }
    va_end(args);
}

} // namespace

// The producer cannot print on its thread; the lines it would have printed come here, once
// per report, each followed by how often it happened.
void MidiInputQueue::reportDrops(Object* logger)
{
    using namespace ostrel_base;
    const DropCounts now = getDropCounts();
    // A reference to the stored baseline, which is why it is overwritten only at the very end. The
    // unsigned differences stay right when a counter wraps: from 4294967295 to 1 gives 2.
    const DropCounts& was = reported;
    if (uint32_t n = now.overflowLists - was.overflowLists) {
        logLine(logger, kLogError, "MidiDomain: midiInput queue overflow!");
        logLine(logger, kLogError, "ERROR : ENGINE : cannot queue input!!");
        logLine(logger, kLogError, "MidiInputQueue.reportDrops, packet lists dropped: %u", n);
    }
    if (uint32_t n = now.tooBigPackets - was.tooBigPackets) {
        logLine(logger, kLogError, "ENGINE ERROR: midi input packet too big!");
        logLine(logger, kLogError, "MidiInputQueue.reportDrops, packets dropped: %u", n);
    }
    if (uint32_t n = now.tooBigAgainPackets - was.tooBigAgainPackets) {
        logLine(logger, kLogError, "ENGINE ERROR: midi input packet (AGAIN) too big!");
        logLine(logger, kLogError, "MidiInputQueue.reportDrops, packets dropped: %u", n);
    }
    if (uint32_t n = now.spills - was.spills) {
        logLine(logger, kLogPlain, "ENGINE: MidiInput, Advance packet!!");
        logLine(logger, kLogPlain, "MidiInputQueue.reportDrops, lists continued in a further slot: %u", n);
    }
    if (uint32_t n = now.damagedLists - was.damagedLists)
        logLine(logger, kLogError, "MidiInputQueue.reportDrops, damaged packet lists cut short: %u", n);
    if (uint32_t n = now.damagedSlots - was.damagedSlots)
        logLine(logger, kLogError, "MidiInputQueue.reportDrops, damaged slots cut short: %u", n);
    // The id is that of the latest missing source, while both counts cover all missing sources
    // since the last report.
    if (uint32_t n = now.missingSourceSlots - was.missingSourceSlots)
        logLine(logger, kLogWarning,
                "MidiInputQueue.drainMidiInput, no endpoint for source id: %d, slots dropped: %u packets dropped: %u",
                int(lastMissingSourceId), n, now.missingSourcePackets - was.missingSourcePackets);
    if (uint32_t n = now.truncatedMessages - was.truncatedMessages)
        logLine(logger, kLogWarning, "MidiInputQueue.reportDrops, truncated MIDI messages dropped: %u", n);
    if (uint32_t n = now.sysEx.overLong - was.sysEx.overLong)
        logLine(logger, kLogWarning, "MidiInputQueue.reportDrops, system-exclusive messages over %u bytes dropped: %u",
                MidiSysExAssembler::kLongestMessage, n);
    if (uint32_t n = now.sysEx.cutShort - was.sysEx.cutShort)
        logLine(logger, kLogWarning, "MidiInputQueue.reportDrops, unterminated system-exclusive messages dropped: %u",
                n);
    if (uint32_t n = (now.sysEx.noSlot - was.sysEx.noSlot) + (now.sysEx.lostInput - was.sysEx.lostInput))
        logLine(logger, kLogWarning,
                "MidiInputQueue.reportDrops, system-exclusive messages dropped (too many at once, or input lost): %u", n);
    reported = now;
}

// --- the byte parser ---

ostrel_event::FreshMidiEvent MidiInputQueue::makeEvent(MemoryManager* mm, const uint8_t* m)
{
    // The low four bits of the status byte are the channel and the high four the kind: 0x93 is a
    // note on for channel 3. Key numbers stay as they are, while 7-bit amounts are scaled, so a
    // velocity of 64 becomes about 0.504.
    const uint32_t channel = m[0] & 0x0F;
    const float k = kDataScale;
    switch (m[0] & 0xF0) {
    case 0x80:
        return MidiEvent::makeNoteOff(mm, channel, float(m[1]), float(m[2]) * k);
    case 0x90:
        // Velocity 0 stays a note on; isNoteOff reads it as the note's end.
        return MidiEvent::makeNoteOn(mm, channel, float(m[1]), float(m[2]) * k);
    case 0xA0:
        return MidiEvent::makePolyPressure(mm, channel, float(m[1]), float(m[2]) * k);
    case 0xB0:
        return MidiEvent::makeControlChange(mm, channel, m[1], float(m[2]) * k);
    case 0xC0:
        // Program change and channel pressure have one data byte, so m[2] must not be touched: it
        // may lie beyond the packet.
        return MidiEvent::makeProgramChange(mm, channel, m[1]);
    case 0xD0:
        return MidiEvent::makeChannelPressure(mm, channel, float(m[1]) * k);
    default:
        // Reached for 0xE0, provided callers pass channel messages only. The low seven bits come
        // first on the wire, so m[2] is the high part: E0 00 40 is 8192, the centre.
        return MidiEvent::makePitchWheel(mm, channel, ostrel_event::midiPitchWheelToFloat(m[2], m[1]));
    }
}

ostrel_event::FreshMidiEvent MidiInputQueue::makeSysExEvent(MemoryManager* mm, const uint8_t* bytes, uint32_t length)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // The upper bound keeps the text inside the stack buffer, and refusing 0 keeps the length
    // calculation below from wrapping.
    if (!bytes || length == 0 || length > MidiSysExAssembler::kLongestMessage)
        return {};
    char text[3 * MidiSysExAssembler::kLongestMessage];
    for (uint32_t i = 0; i < length; ++i) {
        text[3 * i] = kDigits[bytes[i] >> 4];
        text[3 * i + 1] = kDigits[bytes[i] & 0x0F];
        text[3 * i + 2] = ' ';
    }
    // Leaves off the space after the last byte: 6 bytes write 18 characters, of which 17 are
    // passed on. The buffer has no terminator, so the length has to go with it.
    const uint32_t textLength = 3 * length - 1;
    ostrel_base::String* hex = ostrel_base::String::createWithLength(mm, text, textLength, kSysExTextCapacity);
    if (!hex)
        return {};
    ostrel_event::FreshMidiEvent event = MidiEvent::make(mm, MidiEvent::kMidiString, 0, 0.0f, 0.0f);
    if (event)
        event->setDataObject(hex);
    return event;
}

void MidiInputQueue::prepareSysExMemory(MemoryManager* mm)
{
    // Autoreleased: it goes back to its pool with the set-up thread's next drain.
    ostrel_base::String::createWithLength(mm, "", 0, kSysExTextCapacity);
}

uint32_t MidiInputQueue::parseMidiPacket(MemoryManager* mm, const MidiPacket& packet, ArrayList* list)
{
    // Without a list the packet is not parsed at all, so its truncated messages are not counted
    // either.
    if (!list)
        return 0;
    // The result counts messages cut short, not events added. For 90 3C 91 3C 40 the first message
    // is interrupted by the status byte 91, so one event is added and 1 is returned.
    return forEachChannelMessage(packet, [mm, list](const uint8_t* message) {
        if (MidiEvent* e = makeEvent(mm, message).autoreleased())
            list->add(e);
    });
}

} // namespace ostrel_model
