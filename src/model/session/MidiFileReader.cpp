/*
 * Turns the bytes of a Standard MIDI File into a list of events timed in beats, one track per
 * call. readHeader must succeed first: it sets beatsPerTick, which converts ticks to beats, and
 * headerRead, without which readTrack refuses to run. readTrack finds a track chunk and calls
 * readEvent until the chunk ends, the list is full or an event is damaged; readEvent passes
 * channel messages to readChannelMessage and meta events to readMeta. They share one read
 * position, checked against an `end` handed down from the chunk. Ticks, running status and listed
 * events carry over to the next track unless reset is called in between.
 */
#include "model/session/MidiFileReader.h"

#include "base/ArrayList.h"
#include "event/MidiEvent.h"

namespace ostrel_model {

using ostrel_base::MemoryManager;
using ostrel_event::MidiEvent;

namespace {

constexpr uint32_t kHeaderId = ostrel_base::fourCC("MThd");
constexpr uint32_t kTrackId = ostrel_base::fourCC("MTrk");
constexpr float kDataScale = MidiEvent::kDataScale;

// Meta event types the reader knows and passes over quietly.
bool isKnownMeta(uint8_t type)
{
    // This only decides whether readMeta logs a warning. The payload is skipped by its length for
    // known and unknown types alike.
    return type == 0x00 || (type >= 0x01 && type <= 0x07) || type == 0x7F || type == 0x2F || type == 0x51 ||
           type == 0x54 || type == 0x58 || type == 0x59;
}

} // namespace

MidiFileReader* MidiFileReader::create(MemoryManager* mm, const uint8_t* data, uint32_t length, uint32_t startPosition)
{
    MidiFileReader* reader = ostrel_base::create<MidiFileReader>(mm);
    if (reader)
        reader->setup(data, length, startPosition);
    return reader;
}

void MidiFileReader::setup(const uint8_t* bytes, uint32_t length, uint32_t startPosition)
{
    data = bytes;
    // Null data count as zero bytes, so the bounded reads fail before they touch the pointer.
    dataLength = bytes ? length : 0;
    // A start beyond the data is pulled back to their end, so position never exceeds dataLength
    // from the outset.
    position = startPosition < dataLength ? startPosition : dataLength;
    ostrel_base::releaseAndClear(events);
    events = ostrel_base::ArrayList::create(ownerManager(), 0, kEventListCapacity);
}

void MidiFileReader::deInit()
{
    ostrel_base::releaseAndClear(events);
    Object::deInit();
}

// The delta times of each track count from the start of the file, so ticks must return to 0 before
// the next track. The header values stay, and readHeader need not run again.
void MidiFileReader::reset()
{
    ticks = 0;
    lastEventTicks = 0;
    runningStatus = 0;
    if (events)
        events->releaseAll();
}

// --- bounded reads: `end` never lies beyond the data ---

bool MidiFileReader::readByte(uint32_t end, uint8_t* out)
{
    if (position >= end)
        return false;
    *out = data[position++];
    return true;
}

bool MidiFileReader::readU16(uint32_t end, uint32_t* out)
{
    // The first test keeps the unsigned subtraction from wrapping. On failure the position does
    // not move, so no value is half read.
    if (position > end || end - position < 2)
        return false;
    *out = uint32_t(data[position]) << 8 | data[position + 1];
    position += 2;
    return true;
}

bool MidiFileReader::readU32(uint32_t end, uint32_t* out)
{
    if (position > end || end - position < 4)
        return false;
    const uint8_t* p = data + position;
    *out = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    position += 4;
    return true;
}

// Each byte carries seven bits, highest group first, and a set top bit means another byte follows.
// For example, 0x81 0x48 gives 1 << 7 | 0x48 = 200.
int32_t MidiFileReader::readVarLen(uint32_t end, uint32_t* out)
{
    // Five groups of seven bits make 35, more than 32 bits hold. The sum is kept in 64 bits and
    // capped at the end instead of wrapping to a small length.
    uint64_t value = 0;
    for (uint32_t count = 1;; ++count) {
        uint8_t byte = 0;
        if (!readByte(end, &byte))
            return kErrTruncated;
        value = value << 7 | (byte & 0x7F);
        if (!(byte & 0x80))
            break;
        // Reached only when the fifth byte still asks for another one, so a five-byte quantity
        // that ends properly is accepted.
        if (count == kMaxVarLenBytes) {
            logError("MidiFileReader, error reading variable int, counter: %d\n", int(count));
            return kErrBadVarLen;
        }
    }
    *out = value > UINT32_MAX ? UINT32_MAX : uint32_t(value);
    return kOk;
}

int32_t MidiFileReader::skipBytes(uint32_t end, uint32_t count)
{
    // Comparing with the bytes that remain avoids the overflow that position + count could have. A
    // count that is too large leaves the position at `end`, so there is nothing left for a loop to
    // read.
    if (position > end || end - position < count) {
        position = end;
        return kErrTruncated;
    }
    position += count;
    return kOk;
}

// --- chunks ---

int32_t MidiFileReader::readHeader()
{
    // Cleared first, so a failed second call cannot leave readTrack working with an earlier
    // header.
    headerRead = false;
    uint32_t id = 0, size = 0;
    if (!readU32(dataLength, &id) || !readU32(dataLength, &size)) {
        logError("MidiFileReader.readHeader, the data end before the header\n");
        return kErrTruncated;
    }
    log("MFR, header id: %08x size: %d\n", id, int(size));
    if (id != kHeaderId) {
        logError("MidiFileReader.readHeader, not a MIDI file\n");
        return kErrNotMidiFile;
    }
    if (size < kHeaderLength) {
        logError("MidiFileReader.readHeader, header of %u bytes\n", size);
        return kErrBadHeader;
    }
    const uint32_t chunkStart = position;
    if (!readU16(dataLength, &format) || !readU16(dataLength, &numTracks) || !readU16(dataLength, &timeDivision)) {
        logError("MidiFileReader.readHeader, the data end inside the header\n");
        return kErrTruncated;
    }
    // A longer header keeps its extra bytes to itself.
    position = chunkStart;
    // Counts from the chunk start, not from the three fields just read: a size of 8 skips two
    // bytes beyond them. If the size runs past the data, the position stops at their end and
    // readTrack then finds no track.
    skipBytes(dataLength, size);
    if (timeDivision == 0) {
        logError("MidiFileReader.readHeader, time division 0\n");
        return kErrZeroDivision;
    }
    // The top bit marks SMPTE time, where the value is not a number of ticks per quarter note and
    // the division below would be meaningless.
    if (timeDivision & 0x8000) {
        logError("MidiFileReader.readHeader, SMPTE time division: 0x%04x\n", timeDivision);
        return kErrSmpteDivision;
    }
    // With a division of 480, 960 ticks come out as 2 beats.
    beatsPerTick = 1.0 / double(timeDivision);
    headerRead = true;
    log("Fmt: %d numTrk: %d td: %d beatsPerTD: %f\n", int(format), int(numTracks), int(timeDivision), beatsPerTick);
    return kOk;
}

int32_t MidiFileReader::readTrack()
{
    if (!headerRead)
        return kErrNoHeader;
    uint32_t id = 0, size = 0;
    for (;;) {
        if (!readU32(dataLength, &id) || !readU32(dataLength, &size)) {
            // Fewer than eight bytes remain, too few for a chunk header. Moving to the end makes
            // further calls give the same answer.
            position = dataLength;
            return kErrNoTrack;
        }
        log("MFR, track id: %08x size: %d\n", id, int(size));
        if (id == kTrackId)
            break;
        logWarning("MidiFileReader.readTrack, passing over a chunk of another kind\n");
        if (skipBytes(dataLength, size) != kOk)
            return kErrNoTrack;
    }
    uint32_t end = dataLength;
    // Both size reads succeeded, so position is within the data and the subtraction cannot wrap. A
    // track that claims too much is read as far as the data go.
    if (size <= dataLength - position)
        end = position + size;
    else
        logWarning("MidiFileReader.readTrack, the track claims %u bytes, %u remain\n", size, dataLength - position);
    int32_t result = kOk;
    // The size is tested before each event, so a list of 128 still takes one more. Events that add
    // nothing to the list do not count towards the limit.
    while (position < end && events->size() <= kMaxListedEvents) {
        result = readEvent(end);
        if (result != kOk) {
            logError("MidiFileReader.readTrack, damaged event (%d), the track ends here\n", int(result));
            break;
        }
    }
    // Runs after damage and after a full list too, so the next call starts at the following chunk
    // and not in the middle of this one.
    position = end;
    return result;
}

// --- events ---

int32_t MidiFileReader::readEvent(uint32_t end)
{
    logAt(ostrel_base::kLogTrace, "\nMFR, read MIDI Ev at: %d\n", int(position));
    uint32_t delta = 0;
    if (int32_t result = readVarLen(end, &delta); result != kOk)
        return result;
    logAt(ostrel_base::kLogTrace, "MFR, dt: %d\n", int(delta));
    // Added before the kind of event is known, because the delta of a skipped event also moves
    // time on. A meta event at delta 240 followed by a note at delta 240 puts the note at tick
    // 480.
    ticks += delta;
    uint8_t status = 0;
    if (!readByte(end, &status))
        return kErrTruncated;
    if (status < 0x80) {
        // Running status: the byte is the first data byte of another message of the same kind.
        if (runningStatus == 0) {
            logWarning("MidiFileReader, unexpected event type: 0x%x\n", status);
            return kOk;
        }
        // After 0x90 0x3C 0x64, a delta followed by 0x3E 0x64 is another note-on. The byte already
        // read as `status` is 0x3E, so it is handed on as the first data byte.
        return readChannelMessage(end, uint8_t(runningStatus), status);
    }
    if (status <= 0xEF) {
        runningStatus = status;
        uint8_t first = 0;
        if (!readByte(end, &first))
            return kErrTruncated;
        return readChannelMessage(end, status, first);
    }
    if (status == 0xF0 || status == 0xF7) {
        uint32_t length = 0;
        if (int32_t result = readVarLen(end, &length); result != kOk)
            return result;
        logAt(ostrel_base::kLogTrace, "MFR, sysex event, len: %d, skipping\n", int(length));
        return skipBytes(end, length);
    }
    if (status == 0xFF) {
        // A meta event ends running status, so the next message must bring its own status byte.
        runningStatus = 0;
        return readMeta(end);
    }
    // System common and real-time bytes do not occur in a file.
    logWarning("MidiFileReader, unexpected event type: 0x%x\n", status);
    return kOk;
}

int32_t MidiFileReader::readMeta(uint32_t end)
{
    uint8_t type = 0;
    uint32_t length = 0;
    if (!readByte(end, &type))
        return kErrTruncated;
    if (int32_t result = readVarLen(end, &length); result != kOk)
        return result;
    if (!isKnownMeta(type))
        logWarning("MidiFileReader, unexpected meta event, type: %x len: %d\n", type, int(length));
    else if (type == 0x2F) {
        logAt(ostrel_base::kLogTrace, "MF end of track, zz: %x\n", length);
        // A one-track file whose track runs on after its last event (a sequence whose last
        // step outlasts its note) ends with an empty event at that time, so an import knows
        // the whole length and not only where the last note ended.
        if (numTracks == 1 && ticks > lastEventTicks) {
            // This `end` hides the parameter only inside the block; the skipBytes below uses the
            // chunk's end again. With a division of 480, a last event at tick 1800 and the track
            // end at 1920, the empty event lies at beat 4.
            if (MidiEvent* end = MidiEvent::createEmpty(ownerManager())) {
                end->setTime(double(ticks) * beatsPerTick);
                addEvent(end);
            }
        }
    }
    else if (type == 0x51)
        logAt(ostrel_base::kLogTrace, "MF tempo\n");
    else if ((type >= 0x01 && type <= 0x07) || type == 0x7F)
        logAt(ostrel_base::kLogTrace, "MF text event, type: %x len: %d\n", type, int(length));
    return skipBytes(end, length);
}

int32_t MidiFileReader::readChannelMessage(uint32_t end, uint8_t status, uint8_t first)
{
    const uint8_t kind = status & 0xF0;
    uint8_t second = 0;
    // Program change and channel pressure have a single data byte. Reading a second one would
    // swallow the delta of the next event.
    if (kind != 0xC0 && kind != 0xD0 && !readByte(end, &second))
        return kErrTruncated;
    // A data byte with its top bit set is damage; the event keeps its 7-bit range.
    MidiEvent* event = makeEvent(status, first & 0x7F, second & 0x7F);
    // Polyphonic pressure (0xA0) ends here. Its two data bytes have been read, so the next event
    // starts in the right place, and lastEventTicks does not move.
    if (!event)
        return kOk;
    event->setTime(double(ticks) * beatsPerTick);
    // readMeta compares this with the ticks at the end of the track to see whether the track runs
    // on.
    lastEventTicks = ticks;
    logAt(ostrel_base::kLogTrace, "MFR, read me, type: %d at: %f\n", int(event->getType()), event->getTime());
    addEvent(event);
    return kOk;
}

MidiEvent* MidiFileReader::makeEvent(uint8_t status, uint8_t first, uint8_t second)
{
    MemoryManager* mm = ownerManager();
    const uint32_t channel = status & 0x0F;
    switch (status & 0xF0) {
    case 0x90:
        return MidiEvent::createNoteOn(mm, channel, float(first), second * kDataScale);
    case 0x80:
        return MidiEvent::createNoteOff(mm, channel, float(first), second * kDataScale);
    case 0xB0:
        return MidiEvent::createControlChange(mm, channel, first, second * kDataScale);
    case 0xC0:
        return MidiEvent::createProgramChange(mm, channel, first);
    case 0xD0:
        return MidiEvent::createChannelPressure(mm, channel, first * kDataScale);
    case 0xE0:
        // The first data byte holds the low seven bits of the wheel and the second the high seven,
        // so the second is passed first.
        return MidiEvent::createPitchWheel(mm, channel, ostrel_event::midiPitchWheelToFloat(second, first));
    default:
        logWarning("MidiFileReader, unexpected event type: 0x%x\n", status);
        return nullptr;
    }
}

void MidiFileReader::addEvent(MidiEvent* event) { events->add(event); }

} // namespace ostrel_model
