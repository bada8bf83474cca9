/*
 * Turns single synchronisation messages into events a clock can follow. decode answers the beat
 * clock, transport and song position messages from their bytes alone, while quarter frames go to
 * quarterFrame, which builds up a time across calls. Both time code paths convert their labels
 * with framesOfLabel at the current format. A full frame or a change of format clears the assembly
 * state.
 */
#include "module/midi/MidiSyncDecoder.h"

namespace ostrel_module {

using ostrel_model::MidiSyncMessage;

namespace {

// Labels count whole frames, so the 29.97 formats use 30 here; frameRate gives the real speed.
constexpr uint32_t kNominalFps[6] = {24, 25, 30, 30, 30, 30};
constexpr bool kDropFrame[6] = {false, false, true, false, false, true};

} // namespace

double MidiSyncDecoder::frameRate(int32_t f)
{
    switch (checkedFormat(f)) {
    case 0: return 24.0;
    case 1: return 25.0;
    case 4:
    case 5: return 30000.0 / 1001.0;
    default: return 30.0;
    }
}

// Counts as if no label were dropped, then takes off two for each minute passed except every
// tenth. At format 2, 00:01:00:02 gives 1802 - 2 = 1800, right after 00:00:59:29 at 1799.
int64_t MidiSyncDecoder::framesOfLabel(int32_t f, uint32_t hours, uint32_t minutes, uint32_t seconds, uint32_t frames)
{
    f = checkedFormat(f);
    const uint32_t fps = kNominalFps[f];
    if (hours > 23 || minutes > 59 || seconds > 59 || frames >= fps)
        return -1;
    const int64_t totalMinutes = int64_t(hours) * 60 + minutes;
    int64_t n = (totalMinutes * 60 + seconds) * fps + frames;
    if (kDropFrame[f]) {
        // Labels 0 and 1 of the first second of every minute but each tenth do not exist.
        if (seconds == 0 && frames < 2 && minutes % 10 != 0)
            return -1;
        n -= 2 * (totalMinutes - totalMinutes / 10);
    }
    return n;
}

void MidiSyncDecoder::setSmpteFormat(int32_t f)
{
    const int32_t checked = checkedFormat(f);
    // Compares the checked value, so an out-of-range format while 3 is set keeps the assembled
    // time.
    if (checked != format)
        resetTimeCode();
    format = checked;
}

void MidiSyncDecoder::resetTimeCode()
{
    lastPiece = -1;
    timeKnown = false;
    lastQuarter = 0;
    for (uint8_t& n : nibbles)
        n = 0;
}

MidiSyncEvent MidiSyncDecoder::decode(const MidiSyncMessage& message)
{
    MidiSyncEvent event;
    if (message.length == 0 || message.length > MidiSyncMessage::kMaxLength)
        return event;
    const uint8_t* b = message.bytes;
    switch (b[0]) {
    case kClock: event.kind = MidiSyncEvent::kTick; break;
    case kStart: event.kind = MidiSyncEvent::kStart; break;
    case kContinue: event.kind = MidiSyncEvent::kContinue; break;
    case kStop: event.kind = MidiSyncEvent::kStop; break;
    case kSongPosition:
        if (message.length == 3 && b[1] < 0x80 && b[2] < 0x80) {
            event.kind = MidiSyncEvent::kSongPosition;
            // Seven bits a byte, low byte first: 0x10, 0x02 gives 16 + 256 = 272.
            event.sixteenths = uint32_t(b[1]) | uint32_t(b[2]) << 7;
        }
        break;
    case kQuarterFrame:
        if (message.length == 2 && b[1] < 0x80)
            event = quarterFrame(b[1]);
        break;
    case kSysEx: {
        // b[2], the device number, is not tested, so full frames for any device are taken.
        if (message.length != MidiSyncMessage::kMaxLength || b[1] != 0x7F || b[3] != 0x01 || b[4] != 0x01 ||
            b[9] != kEndOfExclusive)
            break;
        for (uint32_t i = 5; i < 9; ++i)
            if (b[i] >= 0x80)
                return event;
        // The mask strips the rate bits from the hours byte: 0x61 is hour 1.
        const int64_t frames = framesOfLabel(format, b[5] & 0x1F, b[6], b[7], b[8]);
        if (frames < 0)
            break;
        event.kind = MidiSyncEvent::kFullFrame;
        event.quarterFrames = frames * 4;
        // The quarter frames that follow a located time start a sequence of their own.
        resetTimeCode();
        break;
    }
    default: break;
    }
    return event;
}

MidiSyncEvent MidiSyncDecoder::quarterFrame(uint8_t data)
{
    MidiSyncEvent event;
    const int32_t piece = (data >> 4) & 7;
    // The mask wraps 7 to 0, so sequences follow one another without a break.
    const bool inOrder = lastPiece >= 0 && piece == ((lastPiece + 1) & 7);
    if (!inOrder) {
        // Only piece 0 can begin a sequence; anything else waits for the next one.
        timeKnown = false;
        if (piece != 0) {
            lastPiece = -1;
            return event;
        }
    }
    nibbles[piece] = data & 0x0F;
    lastPiece = piece;
    int64_t quarter = timeKnown ? lastQuarter + 1 : 0;
    bool fresh = false;
    if (piece == 7) {
        // A whole sequence, 0 to 7, came in order: the frame it encodes.
        const uint32_t frames = nibbles[0] | (nibbles[1] & 0x1) << 4;
        const uint32_t seconds = nibbles[2] | (nibbles[3] & 0x3) << 4;
        const uint32_t minutes = nibbles[4] | (nibbles[5] & 0x3) << 4;
        const uint32_t hours = nibbles[6] | (nibbles[7] & 0x1) << 4;
        const int64_t frame = framesOfLabel(format, hours, minutes, seconds, frames);
        // lastPiece stays 7, so a piece 0 that follows is still in order, but the time is unknown
        // until that sequence completes.
        if (frame < 0) {
            timeKnown = false;
            return event;
        }
        // Piece 7 is sent seven quarter frames after the frame it encodes. Frame 100 gives 407; if
        // the next sequence encodes 102, it gives 415, which equals the running count and is no
        // jump.
        const int64_t assembled = frame * 4 + 7;
        if (!timeKnown || assembled != quarter) {
            quarter = assembled;
            fresh = true;
        }
        timeKnown = true;
    }
    if (!timeKnown)
        return event;
    lastQuarter = quarter;
    event.kind = MidiSyncEvent::kTimeCode;
    event.quarterFrames = quarter;
    event.newTime = fresh;
    return event;
}

} // namespace ostrel_module
