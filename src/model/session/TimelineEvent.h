#pragma once
// The events a timeline holds: the base TimelineEvent (a time, an id, a layer and the link to
// the other end of its block), the start and end of a preset block (PresetTlEvent) and a MIDI
// event placed at a time (MidiTlEvent).
//
// The two events of a block hold each other (retained both ways); whoever takes a block
// apart clears both links first, or the pair is never freed.
//
// Threads: owned by one group's timeline and used only on the thread of the domain that holds
// that group (the engine's, while it renders); nothing here allocates from the general heap
// when the event has a memory manager. Reading and printing write log lines: not on the render
// thread.

#include "base/Event.h"

namespace ostrel_event {
class MidiEvent;
}

namespace ostrel_model {

using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::ObjectInputStream;
using ostrel_base::ObjectOutputStream;
using ostrel_base::Visitor;

class TimelineEvent : public ostrel_base::Event {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("tevt");
    static constexpr const char* kClassName = "TimelineEvent";
    static constexpr const char* kShortName = "TLineEv";
    // Bytes of this level's segment: header, time, id, next-related reference and layer.
    static constexpr uint32_t kSegmentSize = 8 + 8 + 4 + 4 + 4;

    // Event types of a preset block.
    static constexpr uint32_t kBlockStart = 6003;
    static constexpr uint32_t kBlockEnd = 6004;

    // Accepts a TimelineEvent or any of its subclasses; anything else prints
    // "TimelineEvent: illegal cast!".
    static TimelineEvent* cast(Object* o);

    // --- operations timeline events add after those of Event, in this order ---
    virtual void init(uint32_t type, uint32_t id, int32_t layer, double time);
    // Makes this event the prevRelated of its next-related event (restores the back link
    // that streams do not carry).
    virtual void linkBack();
    virtual double getTime() const { return time; }
    virtual void setTime(double t) { time = t; }
    virtual uint32_t getId() const { return id; }
    virtual void setId(uint32_t newId) { id = newId; }
    virtual int32_t getLayer() const { return layer; }
    virtual void setLayer(int32_t l) { layer = l; }
    virtual TimelineEvent* getPrevRelated() const { return prevRelated; }
    virtual void setPrevRelated(TimelineEvent* event);
    virtual TimelineEvent* getNextRelated() const { return nextRelated; }
    virtual void setNextRelated(TimelineEvent* event);

    // Releases both links; the timeline calls it before letting go of a block's events.
    void clearLinks();

    // --- Event and Object operations ---
    using Object::init;
    // A fresh event: all five fields cleared (nothing is held yet, so nothing is released).
    void reset() override;
    void initFromStream(ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ObjectOutputStream* out) override;
    void writeToStream(ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Event::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;
    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;
    // The same type, time, id and layer; no links.
    TimelineEvent* clone() override;
    uint64_t hash() override { return id; }
    // By layer: -1, 0 or 1, so sorting a list of events orders it by layer.
    int32_t compareTo(Object* other) override;

protected:
    // Copies what every clone carries into `copy`.
    void copyInto(TimelineEvent* copy);

    double time = 0.0;
    uint32_t id = 0;
    int32_t layer = 0;
    TimelineEvent* prevRelated = nullptr;
    TimelineEvent* nextRelated = nullptr;
};

} // namespace ostrel_model

namespace ostrel_event {

using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::ObjectInputStream;
using ostrel_base::ObjectOutputStream;
using ostrel_base::Visitor;
using ostrel_model::TimelineEvent;

// The start (6003, with the block's preset) or end (6004, preset -1) of a preset block.
class PresetTlEvent : public TimelineEvent {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("ptle");
    static constexpr const char* kClassName = "PresetTlEvent";
    static constexpr const char* kShortName = "PresetTlEvent";
    // Bytes of this level's segment: header and the preset id.
    static constexpr uint32_t kSegmentSize = 8 + 4;

    // Autoreleased.
    static PresetTlEvent* create(MemoryManager* mm, uint32_t type, uint32_t id, int32_t layer, int32_t presetId,
                                 double time);
    static PresetTlEvent* cast(Object* o) { return ostrel_base::objectCast<PresetTlEvent>(o); }

    using TimelineEvent::init;
    virtual void init(uint32_t type, uint32_t id, int32_t layer, int32_t presetId, double time);

    int32_t getPresetId() const { return presetId; }
    void setPresetId(int32_t id) { presetId = id; }

    void reset() override;
    void initFromStream(ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return TimelineEvent::streamSize() + kSegmentSize; }
    uint32_t getTypeCode() const override { return kTypeCode; }
    PresetTlEvent* clone() override;
    void print() override;

private:
    int32_t presetId = -1;
};

// A MIDI event placed at a time; the timeline stores and orders it but plays no block logic
// with it. Its event type is that of its MIDI event.
class MidiTlEvent : public TimelineEvent {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("mele");
    static constexpr const char* kClassName = "MidiTlEvent";
    static constexpr const char* kShortName = "MidiTlEvent";
    // Bytes of this level's segment: header and the MIDI event's reference.
    static constexpr uint32_t kSegmentSize = 8 + 4;

    // Autoreleased; holds `midiEvent` (retained).
    static MidiTlEvent* create(MemoryManager* mm, uint32_t type, uint32_t id, int32_t layer, MidiEvent* midiEvent,
                               double time);
    static MidiTlEvent* cast(Object* o) { return ostrel_base::objectCast<MidiTlEvent>(o); }

    using TimelineEvent::init;
    virtual void init(uint32_t type, uint32_t id, int32_t layer, MidiEvent* midiEvent, double time);

    MidiEvent* getMidiEvent() const { return midiEvent; }
    // Retains the new event and releases the one held before.
    void setMidiEvent(MidiEvent* event);

    void reset() override;
    void initFromStream(ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ObjectOutputStream* out) override;
    void writeToStream(ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return TimelineEvent::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;
    void traverse(Visitor* visitor, void* arg) override;
    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;
    // Holds a clone of the MIDI event of its own.
    MidiTlEvent* clone() override;
    void print() override;

private:
    MidiEvent* midiEvent = nullptr;
};

} // namespace ostrel_event
