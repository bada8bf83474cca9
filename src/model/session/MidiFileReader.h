#pragma once
// Reads a Standard MIDI File held in memory into MidiEvents whose times are in beats from the
// start of their track (tempo changes do not move them). The header comes first, then one
// track per readTrack; reset empties the event list and keeps the read position, so the next
// readTrack reads the following track. A track yields at most 129 events: note on and off,
// control change, program change, channel pressure and pitch wheel; meta and system-exclusive
// events and polyphonic pressure are passed over, except that the end of the only track of a
// one-track file, when it lies after the last event, adds an empty event (MidiEvent::kEmpty)
// at that time: the length of the track.
//
// The bytes are untrusted: every read is bounded by the end of the data and of the current
// chunk, every length is checked before it is skipped, and an event cut off at either end
// stops the track (the events before it stay). Unusable headers (not "MThd", too short, a time
// division of 0 or in SMPTE frames) are refused with an error code.
//
// Threads: whichever domain reads the file (the dispatcher or the interface); not the render
// thread: events are made from the reader's memory manager and every event is logged.

#include "base/Object.h"

#include <cstdint>

namespace ostrel_base {
class ArrayList;
}

namespace ostrel_event {
class MidiEvent;
}

namespace ostrel_model {

class MidiFileReader : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("mifr");
    static constexpr const char* kClassName = "MidiFileReader";

    static constexpr uint32_t kEventListCapacity = 1024;
    // Events are read while the list holds at most this many, so a track yields one more.
    static constexpr uint32_t kMaxListedEvents = 128;
    static constexpr uint32_t kHeaderLength = 6;
    // Variable-length quantities longer than this are damage (files use at most four bytes;
    // five hold any 32-bit value).
    static constexpr uint32_t kMaxVarLenBytes = 5;

    // Results of readHeader and readTrack.
    static constexpr int32_t kOk = 0;
    static constexpr int32_t kErrTruncated = 1;     // the data end inside a chunk header or an event
    static constexpr int32_t kErrNotMidiFile = 2;   // the data do not start with "MThd"
    static constexpr int32_t kErrBadHeader = 3;     // a header chunk shorter than 6 bytes
    static constexpr int32_t kErrZeroDivision = 4;  // 0 ticks per quarter note
    static constexpr int32_t kErrSmpteDivision = 5; // time in SMPTE frames, which beats cannot express
    static constexpr int32_t kErrNoHeader = 6;      // readTrack without a usable header
    static constexpr int32_t kErrNoTrack = 7;       // no further track chunk in the data
    static constexpr int32_t kErrBadVarLen = 8;     // a variable-length quantity too long

    // A reader of `length` bytes at `data` (not owned; they must outlive the reader), starting
    // at `startPosition`. Autoreleased.
    static MidiFileReader* create(ostrel_base::MemoryManager* mm, const uint8_t* data, uint32_t length,
                                  uint32_t startPosition);
    static MidiFileReader* cast(Object* o) { return ostrel_base::objectCast<MidiFileReader>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;

    // The header chunk: format, number of tracks and time division. The read position moves
    // past the chunk as long as the chunk says it is.
    virtual int32_t readHeader();
    // The next track chunk (chunks of other kinds are passed over) into the event list; the
    // read position ends after the chunk, however many of its events were taken.
    virtual int32_t readTrack();
    // Ticks and running status back to 0 and the event list emptied; the position stays.
    virtual void reset();

    ostrel_base::ArrayList* getEvents() const { return events; }
    uint32_t getNumTracks() const { return numTracks; }
    uint32_t getFormat() const { return format; }
    uint32_t getTimeDivision() const { return timeDivision; }
    uint32_t getReadPosition() const { return position; }

private:
    void setup(const uint8_t* bytes, uint32_t length, uint32_t startPosition);
    bool readByte(uint32_t end, uint8_t* out);
    bool readU16(uint32_t end, uint32_t* out);
    bool readU32(uint32_t end, uint32_t* out);
    int32_t readVarLen(uint32_t end, uint32_t* out);
    int32_t skipBytes(uint32_t end, uint32_t count);
    int32_t readEvent(uint32_t end);
    int32_t readMeta(uint32_t end);
    int32_t readChannelMessage(uint32_t end, uint8_t status, uint8_t first);
    ostrel_event::MidiEvent* makeEvent(uint8_t status, uint8_t first, uint8_t second);
    void addEvent(ostrel_event::MidiEvent* event);

    const uint8_t* data = nullptr;
    uint32_t dataLength = 0;
    uint32_t position = 0;
    uint32_t format = 0;
    uint32_t numTracks = 0;
    uint32_t timeDivision = 0;
    bool headerRead = false;
    double beatsPerTick = 0.0;
    // 64 bits: 129 deltas of up to 32 bits each cannot wrap it.
    uint64_t ticks = 0;
    // The time of the last event read, in ticks.
    uint64_t lastEventTicks = 0;
    uint32_t runningStatus = 0;
    ostrel_base::ArrayList* events = nullptr;
};

} // namespace ostrel_model
