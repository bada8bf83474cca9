#pragma once
// The recorded material of one group preset: two parallel lists, the items and their
// locations in beats after the clip's start beat, plus the recording state the group and its
// output module drive. MidiClip captures a group's MIDI cycle by cycle from a MIDI media
// buffer; AudioClip carries the same fields and streaming and no audio behaviour of its own.
//
// Threads: capture (appendFrames, addItem) runs on the engine's render thread inside the
// group's render pass: it clones events from the clip's own (engine) memory manager and
// never locks, does I/O or logs through standard I/O. Export and streaming work on a
// retained clip in the domain that handles offline work while the state keeps the engine off.

#include "base/Object.h"

#include <cstdint>

namespace ostrel_base {
class ArrayList;
class ParamValueArray;
} // namespace ostrel_base

namespace ostrel_event {
class MidiEvent;
}

namespace ostrel_model {

class MediaBuffer;
class RenderContext;

class Clip : public ostrel_base::Allocator {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("clip");
    static constexpr const char* kClassName = "Clip";

    // States.
    static constexpr uint32_t kIdle = 0;
    static constexpr uint32_t kRecording = 2;
    static constexpr uint32_t kExporting = 3;
    // The list capacity a clip made with capacity 0 gets.
    static constexpr uint32_t kDefaultCapacity = 8;
    // Items a clip keeps at most: its location list cannot index further.
    static constexpr uint32_t kMaxItems = 1000001;
    // A capture on the render thread never grows the lists past their prepared capacity, or
    // past this many items when that capacity is smaller: lists this short stay within the
    // size classes the engine's pools are made with.
    static constexpr uint32_t kMinCaptureSpan = 256;
    // Segment: header + itemIndex, two doubles, mediaType, capacity, two references, state,
    // lengthBeats.
    static constexpr uint32_t kSegmentSize = 8 + 44;

    static Clip* cast(Object* o);

    using Allocator::init;

    // Object init (autoreleased), the media type and capacity, then initSelf.
    void init(uint32_t mediaType, uint32_t capacity);
    // Fresh empty lists of the clip's capacity; the figures back to zero.
    virtual void initSelf();
    // Captures frames [firstFrame, endFrame) of `buffer`; does nothing here and answers 0.
    virtual uint32_t appendFrames(MediaBuffer* buffer, uint32_t firstFrame, uint32_t endFrame,
                                  RenderContext* renderContext);

    uint32_t getNumItems() const;
    // The item at `index` and its location; null (location untouched) past the end.
    Object* getItemAt(uint32_t index, double* location) const;
    // Empties both lists and clears the recording figures; lengthBeats stays.
    void reset();

    uint32_t getMediaType() const { return mediaType; }
    uint32_t getCapacity() const { return capacity; }
    int32_t getItemIndex() const { return itemIndex; }
    double getStartBeat() const { return startBeat; }
    void setStartBeat(double beat) { startBeat = beat; }
    double getRecordedLength() const { return recordedLength; }
    uint32_t getState() const { return state; }
    void setState(uint32_t value) { state = value; }
    float getLengthBeats() const { return lengthBeats; }
    void setLengthBeats(float beats) { lengthBeats = beats; }
    // Items a capture dropped from the front of this take to stay within its span (cleared
    // with the clip); never saved.
    uint64_t getDroppedItems() const { return droppedItems; }
    ostrel_base::ParamValueArray* getBeatLocList() const { return beatLocList; }
    ostrel_base::ArrayList* getDataList() const { return dataList; }

    // --- Object operations ---
    uint32_t getTypeCode() const override { return kTypeCode; }
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ostrel_base::ObjectOutputStream* out) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Allocator::streamSize() + Clip::localStreamSize(); }
    uint32_t totalStreamSize() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void deInit() override;
    void print() override;

protected:
    // Drops lists whose counts disagree (or whose items are not what a clip holds) so a
    // damaged record never leaves an item without a location.
    virtual void checkReadLists();

    int32_t itemIndex = 0;
    double startBeat = 0.0;
    double recordedLength = 0.0;
    uint32_t mediaType = 0;
    uint32_t capacity = 0;
    ostrel_base::ParamValueArray* beatLocList = nullptr;
    ostrel_base::ArrayList* dataList = nullptr;
    uint32_t state = 0;
    float lengthBeats = 0.0f;
    uint64_t droppedItems = 0;
};

// A clip with no audio behaviour: saved and read with its preset record.
class AudioClip : public Clip {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("aclp");
    static constexpr const char* kClassName = "AudioClip";
    static constexpr uint32_t kSegmentSize = 8;

    static AudioClip* create(ostrel_base::MemoryManager* mm, uint32_t capacity);
    static AudioClip* cast(Object* o) { return ostrel_base::objectCast<AudioClip>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Clip::streamSize() + AudioClip::localStreamSize(); }
    void print() override;
};

// The MIDI a group played during one preset, captured frame by frame.
class MidiClip : public Clip {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("mclp");
    static constexpr const char* kClassName = "MidiClip";
    static constexpr uint32_t kSegmentSize = 8;
    // Capacity of the list that collects events sharing one location.
    static constexpr uint32_t kSharedItemCapacity = 4;

    static MidiClip* create(ostrel_base::MemoryManager* mm, uint32_t capacity);
    static MidiClip* cast(Object* o) { return ostrel_base::objectCast<MidiClip>(o); }

    // Captures every event of frames [firstFrame, endFrame) of a MIDI buffer at the beat the
    // context's clock gives that frame; answers 0. A take longer than the clip's capture span
    // (`getCaptureSpan`) keeps its newest items: when the lists are full the oldest quarter
    // goes in one move, the clip's start moves to the first item kept, and the first drop of
    // a take is logged once. So capture never takes memory beyond what was prepared for it.
    uint32_t appendFrames(MediaBuffer* buffer, uint32_t firstFrame, uint32_t endFrame,
                          RenderContext* renderContext) override;
    // Stores a clone of `event` at `*index` (joining the item there) or appends it at
    // `location` and advances `*index`. False when nothing could be stored.
    bool addItem(ostrel_event::MidiEvent* event, int32_t* index, double location);
    // Items a capture keeps at most: what the lists hold as prepared (the data list one fewer
    // than its slots), at least kMinCaptureSpan.
    uint32_t getCaptureSpan() const;

    uint32_t getTypeCode() const override { return kTypeCode; }
    void initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ostrel_base::ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Clip::streamSize() + MidiClip::localStreamSize(); }
    void print() override;

private:
    bool joinItem(ostrel_event::MidiEvent* copy, uint32_t index);
    // Drops the oldest `n` items and rebases startBeat and the locations on the first kept.
    void dropOldest(uint32_t n);
};

} // namespace ostrel_model
