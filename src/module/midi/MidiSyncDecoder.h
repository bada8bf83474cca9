#pragma once
// Reading MIDI synchronisation from a device: the beat clock (F8, 24 ticks a beat), start
// (FA), continue (FB), stop (FC), the song position (F2, in sixteenths) and MIDI time code
// (quarter frames F1 and the full frame F0 7F dev 01 01 hh mm ss ff F7).
//
// Two stages. `scan` finds the synchronisation messages in one packet of bytes as a device
// sent them, whatever else the packet holds: real-time bytes wherever they stand (inside
// other messages and system exclusive blocks too), F2 and F1 with their data bytes, full
// frames as whole blocks. A message cut short or interrupted by a status byte is dropped;
// nothing is read past the packet. `decode` turns the messages, one at a time, into what a
// clock follows; it keeps the time code assembly between calls: eight quarter frames in order
// (pieces 0 to 7) give a time, each further quarter frame in order moves it on by a quarter
// of a frame, a piece out of order starts over.
//
// Time code positions are counted in quarter frames from 00:00:00:00 at the decoder's SMPTE
// format (0 24 fps, 1 25, 2 30 drop-frame, 3 30, 4 29.97, 5 29.97 drop-frame; 29.97 is
// 30000/1001): the clock's setting decides the rate, as the rate bits of the stream cannot
// tell 30 from 29.97. A quarter frame names the time at which it was sent: piece k of the
// sequence whose eight pieces encode frame f falls at f + k/4.
//
// Plain data, no allocation, no locks: safe on the render thread.

#include "model/framework/MidiSyncMessage.h"

#include <cstdint>

namespace ostrel_module {

struct MidiSyncEvent {
    enum Kind : uint8_t { kNone, kTick, kStart, kContinue, kStop, kSongPosition, kTimeCode, kFullFrame };

    Kind kind = kNone;
    // kSongPosition: the position in sixteenths (0 to 16383).
    uint32_t sixteenths = 0;
    // kTimeCode: the quarter frame's time; kFullFrame: the frame's time (a whole frame, four
    // quarter frames). Quarter frames since 00:00:00:00.
    int64_t quarterFrames = 0;
    // kTimeCode: this quarter frame completed a sequence whose time does not continue the
    // quarter frames before it (the first time known, or a jump).
    bool newTime = false;
};

class MidiSyncDecoder {
public:
    static constexpr uint8_t kClock = 0xF8;
    static constexpr uint8_t kStart = 0xFA;
    static constexpr uint8_t kContinue = 0xFB;
    static constexpr uint8_t kStop = 0xFC;
    static constexpr uint8_t kSongPosition = 0xF2;
    static constexpr uint8_t kQuarterFrame = 0xF1;
    static constexpr uint8_t kSysEx = 0xF0;
    static constexpr uint8_t kEndOfExclusive = 0xF7;
    static constexpr int32_t kDefaultFormat = 3;

    // Calls emit(const ostrel_model::MidiSyncMessage&) for every synchronisation message of
    // `bytes`, in order, with `frame` as the messages' frame. Answers the number emitted.
    template <class Emit>
    static uint32_t scan(const uint8_t* bytes, uint32_t length, uint32_t frame, Emit&& emit);

    // The SMPTE format the time code is read at; a value outside 0 to 5 counts as 3 (30 fps).
    // A change forgets the time code assembled so far.
    void setSmpteFormat(int32_t format);
    int32_t getSmpteFormat() const { return format; }
    // Forgets the time code assembled so far: the next time needs eight quarter frames.
    void resetTimeCode();
    bool hasTimeCode() const { return timeKnown; }

    // What one message (as `scan` emits it) means; kNone for a message that carries nothing
    // to follow yet (a quarter frame before the time is known) or one that is malformed.
    MidiSyncEvent decode(const ostrel_model::MidiSyncMessage& message);

    // Real frames since 00:00:00:00 of a label at `format` (drop-frame labels skip frames 0
    // and 1 of every minute but each tenth); -1 for a label outside its ranges (hours 0 to
    // 23, minutes and seconds 0 to 59, frames below the rate, a dropped label).
    static int64_t framesOfLabel(int32_t format, uint32_t hours, uint32_t minutes, uint32_t seconds, uint32_t frames);
    // Frames per second of `format` (30000/1001 for the 29.97 formats).
    static double frameRate(int32_t format);
    double secondsOfQuarterFrames(int64_t quarterFrames) const { return double(quarterFrames) / (4.0 * frameRate(format)); }

private:
    static int32_t checkedFormat(int32_t f) { return f >= 0 && f <= 5 ? f : kDefaultFormat; }
    MidiSyncEvent quarterFrame(uint8_t data);

    int32_t format = kDefaultFormat;
    // The sequence being assembled: the eight nibbles and the piece that came last (-1: none).
    uint8_t nibbles[8] = {};
    int32_t lastPiece = -1;
    // Whether the quarter frames count on from a known time, and that time.
    bool timeKnown = false;
    int64_t lastQuarter = 0;
};

// --- scan ---

namespace midi_sync_detail {

inline bool isSyncRealTime(uint8_t b)
{
    return b == MidiSyncDecoder::kClock || b == MidiSyncDecoder::kStart || b == MidiSyncDecoder::kContinue ||
           b == MidiSyncDecoder::kStop;
}

} // namespace midi_sync_detail

template <class Emit>
uint32_t MidiSyncDecoder::scan(const uint8_t* bytes, uint32_t length, uint32_t frame, Emit&& emit)
{
    using ostrel_model::MidiSyncMessage;
    using midi_sync_detail::isSyncRealTime;
    if (!bytes)
        return 0;
    uint32_t emitted = 0;
    auto send = [&](const uint8_t* b, uint32_t n) {
        MidiSyncMessage m;
        m.frame = frame;
        m.length = n;
        for (uint32_t k = 0; k < n; ++k)
            m.bytes[k] = b[k];
        emit(static_cast<const MidiSyncMessage&>(m));
        ++emitted;
    };
    uint32_t at = 0;
    while (at < length) {
        const uint8_t b = bytes[at];
        if (isSyncRealTime(b)) {
            send(&b, 1);
            ++at;
            continue;
        }
        if (b == kSongPosition || b == kQuarterFrame) {
            // The data bytes, with real-time bytes between them passed on where they stand.
            const uint32_t needed = b == kSongPosition ? 2 : 1;
            uint8_t m[3] = {b, 0, 0};
            uint32_t got = 0;
            uint32_t i = at + 1;
            while (i < length && got < needed) {
                const uint8_t c = bytes[i];
                if (c >= 0xF8) {
                    if (isSyncRealTime(c))
                        send(&c, 1);
                    ++i;
                    continue;
                }
                if (c >= 0x80)
                    break; // interrupted: the status byte starts the next message
                m[++got] = c;
                ++i;
            }
            if (got == needed)
                send(m, needed + 1);
            at = i;
            continue;
        }
        if (b == kSysEx) {
            // A block up to its F7: kept when it is a full frame, skipped otherwise.
            uint8_t m[MidiSyncMessage::kMaxLength] = {};
            uint32_t kept = 0;
            bool fits = true;
            bool ended = false;
            uint32_t i = at;
            while (i < length) {
                const uint8_t c = bytes[i];
                if (c >= 0xF8) {
                    if (isSyncRealTime(c))
                        send(&c, 1);
                    ++i;
                    continue;
                }
                if (c >= 0x80 && i != at && c != kEndOfExclusive)
                    break; // a status byte ends the block unfinished
                if (kept < MidiSyncMessage::kMaxLength)
                    m[kept++] = c;
                else
                    fits = false;
                ++i;
                if (c == kEndOfExclusive) {
                    ended = true;
                    break;
                }
            }
            if (ended && fits && kept == MidiSyncMessage::kMaxLength && m[1] == 0x7F && m[3] == 0x01 &&
                m[4] == 0x01)
                send(m, kept);
            at = i;
            continue;
        }
        ++at; // channel messages, their data, other system messages
    }
    return emitted;
}

} // namespace ostrel_module
