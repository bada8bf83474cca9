/*
 * Walks each packet byte by byte and gathers a source's message in a slot that stays active
 * between feed calls, so the next packet can carry it on. F0 claims a slot through startSlot, data
 * bytes fill it, and the next status byte below F8 frees it. At that point either proc gets the
 * message or a drop counter goes up.
 */
#include "model/device/MidiSysExAssembler.h"

namespace ostrel_model {

namespace {

constexpr uint8_t kSysEx = 0xF0;
constexpr uint8_t kEndOfSysEx = 0xF7;

} // namespace

MidiSysExAssembler::Slot* MidiSysExAssembler::activeSlotOf(int32_t sourceId)
{
    for (Slot& s : slots)
        if (s.active && s.sourceId == sourceId)
            return &s;
    return nullptr;
}

MidiSysExAssembler::Slot* MidiSysExAssembler::startSlot(int32_t sourceId, uint32_t lossMark)
{
    Slot* slot = nullptr;
    for (Slot& s : slots)
        if (!s.active) {
            slot = &s;
            break;
        }
    if (!slot) {
        // Every slot busy: a message whose end never came must not block the newer ones.
        slot = &slots[0];
        // Ages are taken relative to startCount so that the order survives its wrap: with
        // startCount 2, starts 0xFFFFFFFF and 1 give 0xFFFFFFFD and 0xFFFFFFFF, and the smaller is
        // the older.
        for (Slot& s : slots)
            if (s.started - startCount < slot->started - startCount)
                slot = &s;
        ++drops.noSlot;
    }
    slot->active = true;
    slot->overLong = false;
    slot->sourceId = sourceId;
    slot->lossMark = lossMark;
    slot->started = startCount++;
    slot->bytes[0] = kSysEx;
    slot->length = 1;
    return slot;
}

void MidiSysExAssembler::feed(int32_t sourceId, const uint8_t* bytes, uint32_t length, uint32_t lossMark,
                              MessageProc proc, void* context)
{
    if (!bytes)
        return;
    Slot* slot = activeSlotOf(sourceId);
    for (uint32_t i = 0; i < length; ++i) {
        const uint8_t b = bytes[i];
        if (b >= 0xF8)
            continue; // real time: neither part of the message nor its end
        if (b == kSysEx) {
            // Freeing the old slot first keeps a source to one active slot and leaves startSlot a
            // free one, so a restart never evicts another source.
            if (slot) {
                ++drops.cutShort;
                slot->active = false;
            }
            slot = startSlot(sourceId, lossMark);
            continue;
        }
        if (!slot)
            continue; // not inside a message: the channel messages are read elsewhere
        if (b < 0x80) {
            // One byte stays reserved for F7: 1022 data bytes after F0 make 1023, and F7 fills the
            // buffer to 1024.
            if (slot->length < kLongestMessage - 1)
                slot->bytes[slot->length++] = b;
            else
                slot->overLong = true;
            continue;
        }
        slot->active = false;
        if (b != kEndOfSysEx)
            ++drops.cutShort;
        else if (slot->overLong)
            ++drops.overLong;
        else if (slot->lossMark != lossMark)
            ++drops.lostInput;
        else {
            // The slot is already free here, so a later F0 may overwrite these bytes; proc must
            // copy what it wants to keep.
            slot->bytes[slot->length++] = kEndOfSysEx;
            proc(context, slot->bytes, slot->length);
        }
        slot = nullptr;
    }
}

void MidiSysExAssembler::reset()
{
    for (Slot& s : slots)
        s.active = false;
}

uint32_t MidiSysExAssembler::activeCount() const
{
    uint32_t n = 0;
    for (const Slot& s : slots)
        n += s.active ? 1 : 0;
    return n;
}

} // namespace ostrel_model
