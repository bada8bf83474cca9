// Feeds arbitrary bytes to the MIDI parser and the MIDI writers: parsing never reads past the
// input, no writer writes past its buffer (every size from 0 to 16 bytes is tried) or reports
// more than it has room for, and whatever the event holds, only status bytes have their high
// bit set. What a channel message parses into writes the same bytes again.

#include "FuzzSupport.h"

#include "base/String.h"
#include "event/MidiEvent.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace ostrel_base;
using ostrel_event::MidiEvent;

namespace {

constexpr uint32_t kLargestBuffer = 16;
// Bounds the work of one input, so long inputs do not slow the search down.
constexpr size_t kMaxEventsPerInput = 64;

void check(bool condition)
{
    if (!condition)
        abort();
}

// Only the first byte of each message may be a status byte; data bytes stay below 0x80.
void checkMessageBytes(uint32_t type, const uint8_t* bytes, uint32_t n, bool deltaTimes)
{
    if (n == 0 || type == MidiEvent::kMidiString)
        return; // nothing written, or raw bytes written as given
    if (type == MidiEvent::kNrpn) {
        const uint32_t step = deltaTimes ? 4 : 3;
        check(n == 4 * step - (deltaTimes ? 1 : 0));
        for (uint32_t i = 0; i < n; ++i)
            check(i % step == 0 ? (bytes[i] & 0xF0) == 0xB0 : bytes[i] < 0x80);
        return;
    }
    check(n == 2 || n == 3);
    check(MidiEvent::isChannelStatus(bytes[0]));
    for (uint32_t i = 1; i < n; ++i)
        check(bytes[i] < 0x80);
}

// A channel message read back writes the same bytes: the clamped event is a fixed point.
void checkReparse(MemoryManager* mm, const uint8_t* bytes, uint32_t n)
{
    if (n < 2 || !MidiEvent::isChannelStatus(bytes[0]))
        return;
    MidiEvent* back = MidiEvent::createEmpty(mm);
    back->parseMidi(bytes, n);
    uint8_t again[kLargestBuffer];
    uint32_t m = 0;
    back->writeMidiToBuffer(again, sizeof again, &m, false);
    check(m == n && memcmp(again, bytes, n) == 0);
}

// Every writer into buffers of every size, each exactly as large as its capacity so a write
// past the end is caught.
void checkWrites(MemoryManager* mm, MidiEvent* event)
{
    for (uint32_t capacity = 0; capacity <= kLargestBuffer; ++capacity) {
        for (int deltaTimes = 0; deltaTimes < 2; ++deltaTimes) {
            for (int writer = 0; writer < 4; ++writer) {
                std::unique_ptr<uint8_t[]> buffer(new uint8_t[capacity]);
                uint32_t n = 12345;
                switch (writer) {
                case 0:
                    event->writeMidiToBuffer(buffer.get(), capacity, &n, deltaTimes != 0);
                    break;
                case 1:
                    event->writePitchWheelToBuffer(buffer.get(), capacity, &n);
                    break;
                case 2:
                    event->writeNrpnToBuffer(buffer.get(), capacity, &n, deltaTimes != 0);
                    break;
                default:
                    event->writeMidiStringToBuffer(buffer.get(), capacity, &n);
                    break;
                }
                check(n <= capacity);
                const uint32_t type = writer == 1   ? MidiEvent::kPitchWheel
                                      : writer == 2 ? MidiEvent::kNrpn
                                      : writer == 3 ? MidiEvent::kMidiString
                                                    : event->getType();
                checkMessageBytes(type, buffer.get(), n, deltaTimes != 0);
                if (writer == 0 && deltaTimes == 0 && type != MidiEvent::kNrpn && type != MidiEvent::kMidiString)
                    checkReparse(mm, buffer.get(), n);
            }
        }
    }
}

uint32_t load32(const uint8_t* p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

float loadFloat(const uint8_t* p)
{
    float v;
    memcpy(&v, p, 4);
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ostrel_fuzz::FuzzEnv& fuzz = ostrel_fuzz::env();
    if (size > UINT32_MAX)
        return 0;
    MemoryManager* mm = fuzz.mm;

    // As incoming bytes are parsed: one message from each position, with only the rest of
    // the input to read.
    MidiEvent* parsed = MidiEvent::createEmpty(mm);
    for (size_t at = 0; at < size && at < kMaxEventsPerInput; ++at) {
        parsed->parseMidi(data + at, uint32_t(size - at));
        checkWrites(mm, parsed);
    }

    // Events with whatever values a module might store: any type near the MIDI ones, any
    // channel word, any float (not-a-number and infinities included) in data1 and data2.
    for (size_t at = 0; at + 16 <= size && at / 16 < kMaxEventsPerInput; at += 16) {
        const uint32_t type = 4000 + load32(data + at) % 24;
        MidiEvent* event = MidiEvent::create(mm, type, load32(data + at + 4), loadFloat(data + at + 8),
                                             loadFloat(data + at + 12));
        checkWrites(mm, event);
        // The pitch helpers stay in their ranges for any input.
        const float wheel = ostrel_event::midiPitchWheelToFloat(data[at], data[at + 1]);
        check(wheel >= -1.0f && wheel <= 1.0f);
        check(MidiEvent::pitchValueTo14Bit(loadFloat(data + at + 8), loadFloat(data + at + 12)) <= 16383);
    }

    // The input as the text of a raw byte string.
    String* text = String::createWithLength(mm, reinterpret_cast<const char*>(data), uint32_t(size));
    checkWrites(mm, MidiEvent::createMidiString(mm, text));

    fuzz.drain();
    return 0;
}
