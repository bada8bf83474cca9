#pragma once
// The arrangement of a group's presets in time. A preset block is a start event (preset id
// and layer) and an end event at two positions in beats. Blocks may overlap: at any position
// the started, not yet ended block on the highest layer decides the preset. As the group
// renders it advances the timeline; each change of the winning block is handed to the owner
// as one event: 6010 (no block), 6011 (switch to a preset), 6012 (the same preset continues in
// another block).
//
// Threads: owned by one group and used only on the thread of that group's domain. advanceTo
// runs on the engine's render thread: it takes only pool memory (the events it sends) and
// never blocks. Edits, reading, cloning and printing write log lines: not on the render
// thread.

#include "base/Object.h"

namespace ostrel_base {
class ArrayList;
class HashMap;
class Integer;
} // namespace ostrel_base

namespace ostrel_event {
class MidiEvent;
}

namespace ostrel_model {

class TimelineEvent;
class TimelineOwner;

using ostrel_base::ArrayList;
using ostrel_base::HashMap;
using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::ObjectInputStream;
using ostrel_base::ObjectOutputStream;

class Timeline : public Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("tlne");
    static constexpr const char* kClassName = "Timeline";
    static constexpr const char* kShortName = "TLine";
    // Bytes of this level's segment: header, play time, next id, next layer, the events
    // list's reference, prop1 and prop2.
    static constexpr uint32_t kSegmentSize = 8 + 8 + 4 + 4 + 4 + 4 + 4;

    // What the owner receives.
    static constexpr uint32_t kNoPreset = 6010;
    static constexpr uint32_t kSwitchPreset = 6011;
    static constexpr uint32_t kSamePresetNewBlock = 6012;

    // currPresetId values besides a preset's id.
    static constexpr int32_t kNone = -1;
    static constexpr int32_t kNotEvaluated = -2;

    static Timeline* cast(Object* o) { return ostrel_base::objectCast<Timeline>(o); }

    // --- operations timelines add after those of Object, in this order ---
    virtual void initSelf();
    virtual void relinkEvents();
    virtual void compressLayerNumbers();
    virtual void deleteClipsForMissingPresets(TimelineOwner* group);
    // The id of the new block's start event.
    virtual uint32_t addPresetBlock(int32_t presetId, uint32_t relocate, double start, double end);
    virtual uint32_t addMidiEvent(ostrel_event::MidiEvent* event, double time);
    virtual void removeTimelineEvent(uint32_t id);
    virtual void removeTimelineEvent(uint32_t id, uint32_t relocate);
    virtual void removeBlock(TimelineEvent* startEvent, TimelineEvent* endEvent);
    virtual void moveTimelineEvent(uint32_t id, double delta);
    virtual void moveTimelineEvent(uint32_t id, uint32_t relocate, double start, double end);
    // A negative position leaves that event where it is.
    virtual void moveBlock(TimelineEvent* startEvent, TimelineEvent* endEvent, double start, double end);
    virtual void reserved13() {}
    virtual void setPlayTime(double time) { playTime = time; }
    virtual double getPlayTime() const { return playTime; }

    // --- the rest ---
    void setOwner(TimelineOwner* group) { owner = group; }
    TimelineOwner* getOwner() const { return owner; }
    ArrayList* getEvents() const { return events; }
    TimelineEvent* getEventById(uint32_t id);
    uint32_t allocateEventId() { return nextEventId++; }
    uint32_t allocateLayer() { return nextLayer++; }
    uint32_t getProp1() const { return prop1; }
    void setProp1(uint32_t p) { prop1 = p; }
    uint32_t getProp2() const { return prop2; }
    void setProp2(uint32_t p) { prop2 = p; }
    uint32_t getNextEventId() const { return nextEventId; }
    uint32_t getNextLayer() const { return nextLayer; }
    // Puts a removed block back under its own start id, on the layer it had (a block this
    // timeline never removed gets a new top layer), so that edits recorded against the id
    // (the interface's undo history) still find it. An id that is in use gets a new block id
    // instead, logged. Gives the block's id.
    uint32_t restorePresetBlock(uint32_t id, int32_t presetId, uint32_t relocate, double start, double end);
    // The layer a removed block had, or 0 when this timeline holds none for the id.
    int32_t removedBlockLayer(uint32_t id);
    int32_t getCurrPresetId() const { return currPresetId; }
    int32_t getCurrEventId() const { return currEventId; }
    int32_t getEventIndex() const { return eventIndex; }
    ArrayList* getActiveEvents() const { return activeEvents; }

    // Forgets the play state: the next advance evaluates afresh.
    void reset();
    // Raises nextEventId and nextLayer above every id and layer the events hold. A group runs it
    // after compressLayerNumbers when it reads its timeline: the layers given there are what new
    // blocks must stay above, and a counter mended before them would either hand out a layer a
    // block already holds or climb with every save and load.
    void mendCounters();
    void advanceTo(double time);
    void locate(double time);
    // Rebuilds the play state at the current play time.
    void relocate();
    // In time order, after the events of equal time.
    void insertEvent(TimelineEvent* event);
    void executeStackedEvents();

    // --- Object operations ---
    using Object::init;
    void init(uint32_t autorelease) override;
    void initFromStream(ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ObjectOutputStream* out) override;
    void writeToStream(ObjectOutputStream* out) override;
    uint32_t localStreamSize() override { return kSegmentSize; }
    uint32_t streamSize() override { return Object::streamSize() + kSegmentSize; }
    uint32_t totalStreamSize() override;
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;
    // Events cloned with their links mapped onto the clones; no owner and no play state.
    Timeline* clone() override;
    void print() override;

private:
    // Takes the event out of events and eventsById, clears its links and releases it.
    void dropEvent(TimelineEvent* event);
    // Takes the event out of events and eventsById; the play state follows when it was played.
    void takeOut(TimelineEvent* event);
    // What playing one event does to activeEvents.
    void playEvent(TimelineEvent* event);
    // Works activeEvents out again from the events up to eventIndex, after an edit moved or
    // removed events there; sends nothing.
    void replayPlayedEvents();
    // Raises nextEventId and nextLayer above the id and layer of one event.
    void keepCountersAbove(TimelineEvent* event);
    void sendToOwner(uint32_t type, int32_t presetId);
    ArrayList* sortedByLayer();
    void printEvents();
    void releaseEvents();

    double playTime = 0.0;
    int32_t eventIndex = -1;
    int32_t currPresetId = kNotEvaluated;
    int32_t currEventId = -1;
    ArrayList* activeEvents = nullptr;
    uint32_t nextEventId = 1;
    uint32_t nextLayer = 1;
    ArrayList* events = nullptr;
    HashMap* eventsById = nullptr;
    // Start id → layer of each block removed by id since the timeline was set up; neither
    // written nor cloned: only a restore in the same sitting asks for it.
    HashMap* removedLayers = nullptr;
    ostrel_base::Integer* keyInteger = nullptr;
    uint32_t prop1 = 0;
    uint32_t prop2 = 0;
    TimelineOwner* owner = nullptr;
};

} // namespace ostrel_model
