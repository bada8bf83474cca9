// Feeds arbitrary bytes to the reading of MIDI synchronisation from a device. The first byte
// picks the SMPTE format; the rest is one packet as a device sent it. Scanning never reads
// past the packet (it lies in a buffer of exactly its size) and emits only whole messages
// (F8, FA, FB, FC alone; F2 with two data bytes; F1 with one; full frames of ten bytes ending
// in F7); scanning what it emitted gives the same messages again. Decoding them keeps its
// ranges: song positions below 2^14, time code within a day, each quarter frame that is not a
// new time exactly one after the one before. The same bytes, taken as messages of arbitrary
// content, must not upset the decoder either.

#include "module/midi/MidiSyncDecoder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using ostrel_model::MidiSyncMessage;
using ostrel_module::MidiSyncDecoder;
using ostrel_module::MidiSyncEvent;

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

void checkWhole(const MidiSyncMessage& m)
{
    check(m.length >= 1 && m.length <= MidiSyncMessage::kMaxLength);
    const uint8_t s = m.bytes[0];
    switch (s) {
    case 0xF8:
    case 0xFA:
    case 0xFB:
    case 0xFC: check(m.length == 1); return;
    case 0xF2: check(m.length == 3); break;
    case 0xF1: check(m.length == 2); break;
    case 0xF0: check(m.length == 10 && m.bytes[9] == 0xF7); break;
    default: check(false);
    }
    const uint32_t lastData = s == 0xF0 ? m.length - 1 : m.length;
    for (uint32_t i = 1; i < lastData; ++i)
        check(m.bytes[i] < 0x80);
}

// A day of frames at the fastest rate, in quarter frames.
constexpr int64_t kDayOfQuarterFrames = int64_t(24) * 3600 * 30 * 4;

void decodeAll(MidiSyncDecoder& decoder, const std::vector<MidiSyncMessage>& messages)
{
    bool haveLast = false;
    int64_t last = 0;
    for (const MidiSyncMessage& m : messages) {
        const MidiSyncEvent e = decoder.decode(m);
        switch (e.kind) {
        case MidiSyncEvent::kSongPosition: check(e.sixteenths < 16384); break;
        case MidiSyncEvent::kTimeCode:
            check(e.quarterFrames >= 0 && e.quarterFrames < kDayOfQuarterFrames + 8);
            if (!e.newTime)
                check(haveLast && e.quarterFrames == last + 1);
            haveLast = true;
            last = e.quarterFrames;
            break;
        case MidiSyncEvent::kFullFrame:
            check(e.quarterFrames >= 0 && e.quarterFrames < kDayOfQuarterFrames);
            haveLast = false;
            break;
        default: break;
        }
        if (e.kind != MidiSyncEvent::kTimeCode && m.bytes[0] == 0xF1)
            haveLast = false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 1 << 16)
        return 0;
    const int32_t format = int32_t(data[0] % 8) - 1; // -1 and 6 stand for out-of-range settings
    const uint32_t length = uint32_t(size - 1);
    std::unique_ptr<uint8_t[]> input(new uint8_t[length ? length : 1]);
    if (length)
        memcpy(input.get(), data + 1, length);

    std::vector<MidiSyncMessage> found;
    const uint32_t n = MidiSyncDecoder::scan(input.get(), length, 7, [&](const MidiSyncMessage& m) {
        checkWhole(m);
        check(m.frame == 7);
        found.push_back(m);
    });
    check(n == found.size() && n <= length);

    std::vector<uint8_t> joined;
    for (const MidiSyncMessage& m : found)
        joined.insert(joined.end(), m.bytes, m.bytes + m.length);
    std::vector<MidiSyncMessage> again;
    MidiSyncDecoder::scan(joined.data(), uint32_t(joined.size()), 7,
                          [&](const MidiSyncMessage& m) { again.push_back(m); });
    check(again.size() == found.size());
    for (size_t i = 0; i < again.size() && i < found.size(); ++i)
        check(again[i].length == found[i].length && memcmp(again[i].bytes, found[i].bytes, again[i].length) == 0);

    MidiSyncDecoder decoder;
    decoder.setSmpteFormat(format);
    decodeAll(decoder, found);

    // The bytes cut into messages of any content and any stated length.
    std::vector<MidiSyncMessage> raw;
    for (uint32_t at = 0; at < length;) {
        MidiSyncMessage m;
        m.length = input[at] % (MidiSyncMessage::kMaxLength + 3);
        for (uint32_t k = 0; k < MidiSyncMessage::kMaxLength && at + 1 + k < length; ++k)
            m.bytes[k] = input[at + 1 + k];
        raw.push_back(m);
        at += 1 + MidiSyncMessage::kMaxLength;
    }
    MidiSyncDecoder other;
    other.setSmpteFormat(format);
    for (const MidiSyncMessage& m : raw) {
        const MidiSyncEvent e = other.decode(m);
        check(e.kind == MidiSyncEvent::kNone || (m.length >= 1 && m.length <= MidiSyncMessage::kMaxLength));
    }
    return 0;
}
