#pragma once
// Writes a Standard MIDI File: always format 0 with one track, the same five leading meta
// events (track name, instrument name, 4/4, C major, 120 bpm), each event with its full status
// byte, note-offs at the end beat for every note still sounding, and the track length patched
// into the track header when the file is closed. Times come in as beats and are written as
// ticks of the file's time division.
//
// Output goes through a 4096-byte stdio buffer that lives inside the object, so the object
// never goes away with the file still open: deInit finishes and closes a file left open.
// Operations answer 0 on success and 1 on failure (no file open, a write that failed); a
// failure is sticky until the file is closed, so the closing call reports any lost write.
//
// Threads: whichever domain does the offline work (the dispatcher's recording, exports from
// the interface or the dispatcher). Never the engine's render thread: every call does file
// I/O.

#include "base/Object.h"

#include <cstdint>
#include <cstdio>

namespace ostrel_base {
class String;
}

namespace ostrel_event {
class MidiEvent;
}

namespace ostrel_model {

class MediaBuffer;
class MidiClip;
class NoteTracker;

class ZMidiFile : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("midf");
    static constexpr const char* kClassName = "ZMidiFile";

    static constexpr uint32_t kFileBufferSize = 4096;
    static constexpr uint32_t kEventBufferSize = 1024;
    // Where the track length sits, and the bytes of the track counted before any event (the
    // five leading meta events).
    static constexpr long kTrackLengthOffset = 18;
    static constexpr uint32_t kLeadingMetaBytes = 38;
    static constexpr uint32_t kEndOfTrackBytes = 4;
    // A time division must be positive and keep bit 15 clear (set, it would mean SMPTE frames).
    static constexpr uint32_t kMaxTicksPerQuarter = 0x7FFF;
    // The longest variable-length quantity written: 32 bits in 7-bit groups.
    static constexpr uint32_t kMaxVarLenBytes = 5;

    // A writer for `path` (retained) at `ticksPerQuarter` ticks per quarter note whose first
    // event is counted from `startOffsetBeats` (ignored when not above 0). Nothing is opened
    // yet. Autoreleased.
    static ZMidiFile* create(ostrel_base::MemoryManager* mm, ostrel_base::String* path, uint32_t ticksPerQuarter,
                             double startOffsetBeats);
    static ZMidiFile* cast(Object* o) { return ostrel_base::objectCast<ZMidiFile>(o); }

    // `value` as a variable-length quantity into `out` (room for kMaxVarLenBytes): 7-bit
    // groups, most significant first, the top bit set in every byte but the last. Answers the
    // byte count (1 for 0).
    static uint32_t encodeVarLen(uint32_t value, uint8_t* out);

    uint32_t getTypeCode() const override { return kTypeCode; }
    // Finishes and closes a file still open, then lets go of the path and the note tracker.
    void deInit() override;

    // Creates (or truncates) the file and writes the file header, the track header and the
    // leading meta events. 1 when the file cannot be made, when it is already open, or when
    // the time division cannot be written.
    virtual int32_t open();
    // One event at `beat`: the delta from the last event written (0 for an event that is
    // earlier than it or than the start offset), then the event's bytes. An event that has no
    // bytes in a file (an empty or unknown type, raw bytes that are not whole messages) is
    // skipped with a log line and moves no time; answers 0 for it.
    virtual int32_t writeEvent(ostrel_event::MidiEvent* event, double beat);
    // Every event of a MIDI media buffer, frame by frame and along each frame's chain, each at
    // its own time (in beats).
    virtual int32_t writeEventBuffer(MediaBuffer* buffer);
    // Every entry of a clip at its location; an entry that is a list writes each of its
    // events at that location.
    virtual int32_t writeClip(MidiClip* clip);
    // Note-offs at `endBeat` for every note still sounding, the end-of-track event, the track
    // length patched in, and the file closed.
    virtual int32_t updateTrackSizeAndClose(double endBeat);

    bool isOpen() const { return file != nullptr; }
    uint32_t getTicksPerQuarter() const { return ticksPerQuarter; }
    int64_t getLastTick() const { return lastTick; }
    uint32_t getTrackLength() const { return trackLength; }
    ostrel_base::String* getPath() const { return path; }

private:
    void setup(ostrel_base::String* newPath, uint32_t ticks, double startOffsetBeats);
    bool writeBytes(const uint8_t* bytes, uint32_t count);
    bool writeHeaders();
    // The event's bytes as they stand in a track into eventBuffer; 0 when it has none.
    uint32_t encodeEvent(ostrel_event::MidiEvent* event);
    uint32_t encodeRawBytes(ostrel_event::MidiEvent* event);
    int64_t tickOfBeat(double beat) const;
    void closeFile();

    ostrel_base::String* path = nullptr;
    FILE* file = nullptr;
    uint32_t ticksPerQuarter = 0;
    double ticksPerQuarterF = 0.0;
    double quartersPerTick = 0.0;
    int64_t lastTick = 0;
    uint32_t trackLength = 0;
    bool writeFailed = false;
    NoteTracker* noteTracker = nullptr;
    uint8_t fileBuffer[kFileBufferSize] = {};
    uint8_t eventBuffer[kEventBufferSize] = {};
};

} // namespace ostrel_model
