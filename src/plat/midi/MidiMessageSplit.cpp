#include "plat/midi/MidiMessageSplit.h"

namespace ostrel_plat {

namespace {

constexpr uint8_t kSysEx = 0xF0;
constexpr uint8_t kEndOfSysEx = 0xF7;

bool isStatus(uint8_t b) { return b >= 0x80; }
bool isRealTime(uint8_t b) { return b >= 0xF8; }

}  // namespace

uint32_t MidiMessageSplit::messageLength(uint8_t status)
{
    if (status < 0x80)
        return 0;
    if (status < 0xC0)
        return 3; // note off and on, poly pressure, control change
    if (status < 0xE0)
        return 2; // program change, channel pressure
    if (status < 0xF0)
        return 3; // pitch bend
    switch (status) {
    case kSysEx:
    case kEndOfSysEx:
        return 0;
    case 0xF1: // time code quarter frame
    case 0xF3: // song select
        return 2;
    case 0xF2: // song position
        return 3;
    default:
        return 1; // tune request, the undefined F4 and F5, real-time bytes
    }
}

uint32_t MidiMessageSplit::split(const uint8_t* bytes, uint32_t length, MessageProc proc, void* context)
{
    if (!bytes)
        return 0;
    uint32_t dropped = 0;
    uint32_t i = 0;
    while (i < length) {
        const uint8_t status = bytes[i];
        if (!isStatus(status) || status == kEndOfSysEx) {
            ++dropped; // a data byte without a status, or an F7 that ends nothing
            ++i;
            continue;
        }
        if (status == kSysEx) {
            uint32_t end = i + 1;
            while (end < length && !isStatus(bytes[end]))
                ++end;
            if (end < length && bytes[end] == kEndOfSysEx) {
                proc(context, bytes + i, end + 1 - i);
                i = end + 1;
            } else {
                dropped += end - i; // cut short by a status byte or by the end
                i = end;
            }
            continue;
        }
        const uint32_t want = messageLength(status);
        // Short messages are gathered here so that real-time bytes inside them can go out
        // first and the message still leaves whole.
        uint8_t message[3] = {status, 0, 0};
        uint32_t have = 1;
        uint32_t j = i + 1;
        while (have < want && j < length) {
            const uint8_t b = bytes[j];
            if (!isStatus(b)) {
                message[have++] = b;
                ++j;
            } else if (isRealTime(b)) {
                proc(context, bytes + j, 1);
                ++j;
            } else {
                break; // a new status cuts this message short
            }
        }
        if (have == want)
            proc(context, message, want);
        else
            dropped += have;
        i = j;
    }
    return dropped;
}

}  // namespace ostrel_plat
