/*
 * Turns beat-stamped MIDI events into the bytes of a single-track file. The calls run in order:
 * create, open, any number of event, buffer or clip writes, then updateTrackSizeAndClose. Buffers
 * and clips are broken down into single writeEvent calls, which encode into eventBuffer, turn the
 * beat into a delta from lastTick and pass both to writeBytes. Three pieces of state tie the calls
 * together: lastTick is the time reached in the file, trackLength counts the bytes to patch into
 * the header at the end, and writeFailed remembers a lost write until the next open.
 */
#include "model/session/ZMidiFile.h"

#include "base/ArrayList.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/NoteTracker.h"
#include "model/session/Clip.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace ostrel_model {

using ostrel_base::MemoryManager;
using ostrel_base::String;
using ostrel_event::MidiEvent;

namespace {

// Track name "track", instrument name "none", 4/4 with 24 clocks per click and 8 thirty-second
// notes per quarter, C major, 500000 microseconds per quarter (120 bpm).
constexpr uint8_t kLeadingMeta[ZMidiFile::kLeadingMetaBytes] = {
    0x00, 0xFF, 0x03, 0x05, 't',  'r',  'a',  'c',  'k',                   //
    0x00, 0xFF, 0x04, 0x04, 'n',  'o',  'n',  'e',                         //
    0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08,                        //
    0x00, 0xFF, 0x59, 0x02, 0x00, 0x00,                                    //
    0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,                              //
};
// The first byte is a zero delta. The closing call writes a delta of its own and skips this one.
constexpr uint8_t kEndOfTrack[ZMidiFile::kEndOfTrackBytes] = {0x00, 0xFF, 0x2F, 0x00};

// Bytes of the channel message that starts with `status`.
uint32_t zMidiFileChannelMessageLength(uint8_t status)
{
    // Program change (0xC0) and channel pressure (0xD0) carry one data byte, the other channel
    // messages two: 0xC5 masks to 0xC0 and gives 2, 0x93 gives 3. A system byte such as 0xF8 would
    // also give 3, so callers must check for a channel status first.
    const uint8_t kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 2 : 3;
}

void putBigEndian32(uint32_t value, uint8_t* out)
{
    out[0] = uint8_t(value >> 24);
    out[1] = uint8_t(value >> 16);
    out[2] = uint8_t(value >> 8);
    out[3] = uint8_t(value);
}

} // namespace

ZMidiFile* ZMidiFile::create(MemoryManager* mm, String* path, uint32_t ticksPerQuarter, double startOffsetBeats)
{
    ZMidiFile* midiFile = Object::construct<ZMidiFile>(mm);
    if (!midiFile)
        return nullptr;
    midiFile->initAutoreleased();
    midiFile->setup(path, ticksPerQuarter, startOffsetBeats);
    return midiFile;
}

void ZMidiFile::setup(String* newPath, uint32_t ticks, double startOffsetBeats)
{
    ostrel_base::assignRetained(path, newPath);
    ticksPerQuarter = ticks;
    ticksPerQuarterF = double(ticks);
    // With zero ticks the factor stays 0 instead of dividing by zero; open refuses such a file
    // anyway.
    quartersPerTick = ticks ? 1.0 / ticksPerQuarterF : 0.0;
    // Needs ticksPerQuarterF, which tickOfBeat reads, so it must be set first. At 480 ticks an
    // offset of 2.5 beats starts lastTick at 1200, and a first event at beat 3 (tick 1440) gets a
    // delta of 240.
    lastTick = startOffsetBeats > 0.0 ? std::max<int64_t>(tickOfBeat(startOffsetBeats), 0) : 0;
    ostrel_base::assignRetained(noteTracker, NoteTracker::create(ownerManager()));
}

uint32_t ZMidiFile::encodeVarLen(uint32_t value, uint8_t* out)
{
    // The groups come out lowest first and are copied back in reverse. 200 splits into 0x48 and
    // 0x01 and is written as 0x81 0x48. The do-while makes 0 still produce one byte.
    uint8_t groups[kMaxVarLenBytes];
    uint32_t n = 0;
    do {
        groups[n++] = uint8_t(value & 0x7F);
        value >>= 7;
    } while (value);
    for (uint32_t i = 0; i < n; ++i)
        out[i] = uint8_t(groups[n - 1 - i] | (i + 1 < n ? 0x80 : 0x00));
    return n;
}

void ZMidiFile::deInit()
{
    if (file) {
        // The stdio buffer lives in this object: the file must be finished before it goes.
        logWarning("ZMidiFile.deInit, file still open, closing it: %s\n", path ? path->getChars() : "");
        // Must run before the releases below, because closing asks the note tracker for the
        // sounding notes. If rounding puts the converted beat one tick below lastTick, the deltas
        // simply become 0.
        updateTrackSizeAndClose(double(lastTick) * quartersPerTick);
    }
    ostrel_base::releaseAndClear(noteTracker);
    ostrel_base::releaseAndClear(path);
    Object::deInit();
}

int32_t ZMidiFile::open()
{
    if (file) {
        logError("ZMidiFile.open, already open: %s\n", path ? path->getChars() : "");
        return 1;
    }
    if (!path || ticksPerQuarter == 0 || ticksPerQuarter > kMaxTicksPerQuarter) {
        logError("ZMidiFile.open, no path or unusable ticks per quarter: %u\n", ticksPerQuarter);
        return 1;
    }
    errno = 0;
    file = fopen(path->getChars(), "w+");
    log("ZMidiFile.open, file: %p errno: %d\n", static_cast<void*>(file), errno);
    if (!file)
        return 1;
    // The C library allows setvbuf only between opening the stream and the first other operation
    // on it, so this must stay ahead of writeHeaders.
    setvbuf(file, reinterpret_cast<char*>(fileBuffer), _IOFBF, kFileBufferSize);
    writeFailed = false;
    trackLength = 0;
    if (!writeHeaders()) {
        // Closing also clears the file pointer, so a later open is not turned away as already
        // open.
        closeFile();
        return 1;
    }
    return 0;
}

bool ZMidiFile::writeHeaders()
{
    // 14 bytes of file header, then the 8-byte track header, whose last four bytes are the length,
    // left at 0 until closing. The division goes high byte first: 480 becomes 0x01 0xE0.
    const uint8_t header[22] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1,
                                uint8_t(ticksPerQuarter >> 8), uint8_t(ticksPerQuarter), 'M', 'T', 'r', 'k',
                                0, 0, 0, 0};
    if (!writeBytes(header, sizeof header) || !writeBytes(kLeadingMeta, sizeof kLeadingMeta))
        return false;
    // The length covers only what follows the track header, so the 22 header bytes are not
    // counted.
    trackLength = kLeadingMetaBytes;
    return true;
}

bool ZMidiFile::writeBytes(const uint8_t* bytes, uint32_t count)
{
    if (fwrite(bytes, 1, count, file) != count) {
        // Only the first failure is logged; otherwise a full disk would log a line for every later
        // write.
        if (!writeFailed)
            logError("ZMidiFile, write failed, errno: %d path: %s\n", errno, path ? path->getChars() : "");
        writeFailed = true;
        return false;
    }
    return true;
}

int64_t ZMidiFile::tickOfBeat(double beat) const
{
    // Far beyond any recording, and still exact in a double.
    constexpr double kMaxTick = 4.0e15;
    // Rounds down to a whole tick: at 480 ticks, beat 1.999 is 959.52 and becomes 959.
    const double tick = std::floor(beat * ticksPerQuarterF);
    if (!(tick > 0.0))
        return tick == 0.0 ? 0 : -1; // negative or not a number: no later than anything
    // The cap comes before the conversion because casting a double too large for int64_t is
    // undefined; an infinite beat ends up at the cap.
    return int64_t(std::fmin(tick, kMaxTick));
}

int32_t ZMidiFile::writeEvent(MidiEvent* event, double beat)
{
    if (!file || !event)
        return 1;
    const uint32_t n = encodeEvent(event);
    if (n == 0) {
        // A delta without its event would make the next delta read as a status byte.
        logWarning("ZMidiFile.writeEvent, event type %u has no file form, skipped\n", event->getType());
        return writeFailed ? 1 : 0;
    }
    // The tracker must see each written event, since the note-offs added at closing come from it.
    noteTracker->trackEvent(event);
    const int64_t tick = tickOfBeat(beat);
    // Time never runs backwards. With lastTick at 960, an event at 950 gets delta 0 and lastTick
    // stays 960, so a following event at 970 gets 10.
    int64_t delta = tick > lastTick ? tick - lastTick : 0;
    if (delta > int64_t(UINT32_MAX)) {
        logWarning("ZMidiFile.writeEvent, gap of %lld ticks cut to the longest delta\n", (long long)delta);
        delta = UINT32_MAX;
    }
    // Advances by the delta actually written, not to the event's own tick, so lastTick stays equal
    // to the sum a reader of the file arrives at even after a cut.
    lastTick += delta;
    uint8_t varLen[kMaxVarLenBytes];
    const uint32_t deltaBytes = encodeVarLen(uint32_t(delta), varLen);
    if (!writeBytes(varLen, deltaBytes) || !writeBytes(eventBuffer, n))
        return 1;
    trackLength += deltaBytes + n;
    return writeFailed ? 1 : 0;
}

uint32_t ZMidiFile::encodeEvent(MidiEvent* event)
{
    if (event->getType() == MidiEvent::kMidiString)
        return encodeRawBytes(event);
    uint32_t n = 0;
    // An NRPN is four controller messages; inside a track each needs its own (zero) delta.
    event->writeMidiToBuffer(eventBuffer, kEventBufferSize, &n, true);
    return n;
}

// Raw bytes are stored as they go to a port. In a track a system-exclusive message carries
// its length after the F0, and every channel message needs a delta before it; anything else
// (real-time or system-common bytes, a cut-off message) has no place in a file.
uint32_t ZMidiFile::encodeRawBytes(MidiEvent* event)
{
    // A separate buffer, because the output grows extra bytes between the input bytes and could
    // not be built in place.
    uint8_t raw[kEventBufferSize];
    uint32_t n = 0;
    event->writeMidiStringToBuffer(raw, kEventBufferSize, &n);
    if (n == 0)
        return 0;
    uint32_t out = 0;
    if (raw[0] == 0xF0) {
        eventBuffer[out++] = 0xF0;
        // The length leaves out the F0 but counts the closing F7: F0 7E 7F 09 01 F7 is stored as
        // F0 05 7E 7F 09 01 F7.
        out += encodeVarLen(n - 1, eventBuffer + out);
        for (uint32_t i = 1; i < n; ++i)
            eventBuffer[out++] = raw[i];
        return out;
    }
    for (uint32_t at = 0; at < n;) {
        // Every message must bring its own status byte; running status is refused. Any 0 answered
        // from this loop drops the whole string, including messages already copied.
        if (!MidiEvent::isChannelStatus(raw[at]))
            return 0;
        const uint32_t length = zMidiFileChannelMessageLength(raw[at]);
        if (at + length > n)
            return 0;
        // The first message uses the delta that writeEvent puts in front. 90 3C 64 80 3C 00
        // becomes 90 3C 64 00 80 3C 00.
        if (at > 0)
            eventBuffer[out++] = 0x00;
        eventBuffer[out++] = raw[at];
        for (uint32_t i = 1; i < length; ++i) {
            if (raw[at + i] >= 0x80)
                return 0;
            eventBuffer[out++] = raw[at + i];
        }
        at += length;
    }
    return out;
}

int32_t ZMidiFile::writeEventBuffer(MediaBuffer* buffer)
{
    if (!file || !buffer || buffer->getType() != MediaBuffer::kMediaMidi)
        return 1;
    // Answers are 0 or 1 and are OR-ed, so one failed event does not stop the rest but still shows
    // in the result.
    int32_t result = 0;
    for (uint32_t frame = 0; frame < buffer->getNumFrames(); ++frame) {
        for (MidiFrameCursor it(buffer, frame); MidiEvent* event = it.next();)
            result |= writeEvent(event, event->getTime());
    }
    return result;
}

int32_t ZMidiFile::writeClip(MidiClip* clip)
{
    if (!file || !clip)
        return 1;
    int32_t result = 0;
    for (uint32_t i = 0; i < clip->getNumItems(); ++i) {
        double beat = 0.0;
        Object* item = clip->getItemAt(i, &beat);
        if (ostrel_base::ArrayList* list = ostrel_base::objectCast<ostrel_base::ArrayList>(item)) {
            // Events of one list share a beat, so the first carries the gap and the others get
            // delta 0. Entries that are not MIDI events are passed over.
            for (uint32_t k = 0; k < list->size(); ++k) {
                if (MidiEvent* event = MidiEvent::cast(list->get(k)))
                    result |= writeEvent(event, beat);
            }
        } else if (MidiEvent* event = MidiEvent::cast(item)) {
            result |= writeEvent(event, beat);
        }
    }
    return result;
}

int32_t ZMidiFile::updateTrackSizeAndClose(double endBeat)
{
    log("ZMidiFile.updateTrackSizeAndClose\n");
    if (!file)
        return 1;
    MediaBuffer* offs = MediaBuffer::create(ownerManager(), MediaBuffer::kMediaMidi, MediaBuffer::kMidiSlotSize, 1);
    noteTracker->allNotesOff(offs, 0);
    for (MidiEvent* event = offs ? offs->getFirstEvent(0) : nullptr; event; event = event->getNext()) {
        event->setTime(endBeat);
        log("\nZMidiFile. MIDI note off, type: %d beat: %f\n", int(event->getType()), endBeat);
        // The answer can be ignored because writeFailed keeps any write error. The first note-off
        // moves lastTick to the end tick, so the rest get delta 0.
        writeEvent(event, endBeat);
    }
    if (offs)
        offs->releaseMidiEvents();
    // The track ends at the end beat, not at its last event: a sequence whose last step runs
    // on after its last note-off keeps its length in the file.
    const int64_t endTick = tickOfBeat(endBeat);
    const int64_t gap = endTick > lastTick ? std::min<int64_t>(endTick - lastTick, int64_t(UINT32_MAX)) : 0;
    uint8_t varLen[kMaxVarLenBytes];
    const uint32_t gapBytes = encodeVarLen(uint32_t(gap), varLen);
    lastTick += gap;
    // The gap replaces the zero delta at the front of kEndOfTrack, hence the + 1 and - 1.
    if (writeBytes(varLen, gapBytes) && writeBytes(kEndOfTrack + 1, kEndOfTrackBytes - 1))
        trackLength += gapBytes + kEndOfTrackBytes - 1;
    uint8_t length[4];
    // For a track with no events and no gap this is 38 + 4 = 42, stored as 00 00 00 2A.
    putBigEndian32(trackLength, length);
    if (fseek(file, kTrackLengthOffset, SEEK_SET) != 0) {
        logError("ZMidiFile.updateTrackSizeAndClose, seek failed, errno: %d\n", errno);
        writeFailed = true;
    } else {
        writeBytes(length, 4);
    }
    // Must come before writeFailed is read: fclose flushes what is still buffered, and an error
    // there sets the flag.
    closeFile();
    return writeFailed ? 1 : 0;
}

void ZMidiFile::closeFile()
{
    if (fclose(file) != 0) {
        logError("ZMidiFile, close failed, errno: %d path: %s\n", errno, path ? path->getChars() : "");
        writeFailed = true;
    }
    // Cleared even when fclose fails, since the stream may not be used again after that call.
    file = nullptr;
}

} // namespace ostrel_model
