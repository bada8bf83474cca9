/*
 * Keeps events in time order and tells an owner which preset applies as play time advances. A
 * preset block is a linked pair of events, a start carrying the preset and layer and an end;
 * between them the start sits in activeEvents, where the highest layer wins. advanceTo plays the
 * events that have come due, then executeStackedEvents compares the winner with the last one
 * reported and sends a command on a change. Edits go through insertEvent and takeOut, which keep
 * the list, the id map and the play position in step, and relocate then evaluates afresh.
 */
#include "model/session/Timeline.h"

#include "base/ArrayList.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/StandardEvents.h"
#include "base/Visitor.h"
#include "event/MidiEvent.h"
#include "model/session/TimelineEvent.h"
#include "model/session/TimelineOwner.h"

#include <cstdint>

namespace ostrel_model {

using ostrel_base::Integer;
using ostrel_event::MidiTlEvent;
using ostrel_event::PresetTlEvent;

namespace {

constexpr uint32_t kListCapacity = 32;
constexpr uint32_t kIdBuckets = 99;
constexpr uint32_t kCloneBuckets = 277;

// The cast is unchecked, so nothing but a TimelineEvent may enter these lists; initFromStream
// filters its input for this reason.
TimelineEvent* eventAt(ArrayList* list, uint32_t index) { return static_cast<TimelineEvent*>(list->get(index)); }

} // namespace

// --- life cycle ---

void Timeline::init(uint32_t autorelease)
{
    Object::init(autorelease);
    initSelf();
}

void Timeline::initSelf()
{
    // Also reached on a load, through init, so whatever an earlier life of the object left behind
    // is released before new containers are made.
    MemoryManager* mm = MM();
    releaseEvents();
    ostrel_base::releaseAndClear(activeEvents);
    ostrel_base::releaseAndClear(eventsById);
    ostrel_base::releaseAndClear(removedLayers);
    ostrel_base::releaseAndClear(keyInteger);
    playTime = 0.0;
    eventIndex = -1;
    currPresetId = kNotEvaluated;
    currEventId = -1;
    activeEvents = ArrayList::create(mm, 0, kListCapacity);
    // Both counters start at 1 because 0 has a meaning of its own: restorePresetBlock refuses it
    // as an id, and a layer must be above 0 to win in executeStackedEvents.
    nextEventId = 1;
    nextLayer = 1;
    events = ArrayList::create(mm, 0, kListCapacity);
    eventsById = HashMap::create(mm, 0, kIdBuckets);
    removedLayers = HashMap::create(mm, 0, kIdBuckets);
    keyInteger = Integer::create(mm, 0, 0);
    prop1 = 0;
    prop2 = 0;
    owner = nullptr;
}

// The two events of a block hold each other: their links are cleared before the list lets
// go of them, or neither would ever be freed.
void Timeline::releaseEvents()
{
    if (!events)
        return;
    for (uint32_t i = 0; i < events->size(); ++i)
        if (TimelineEvent* event = eventAt(events, i))
            event->clearLinks();
    ostrel_base::releaseAndClear(events);
}

void Timeline::deInit()
{
    // The owner is a borrowed pointer: it is forgotten here, not released.
    owner = nullptr;
    ostrel_base::releaseAndClear(activeEvents);
    ostrel_base::releaseAndClear(eventsById);
    ostrel_base::releaseAndClear(removedLayers);
    releaseEvents();
    ostrel_base::releaseAndClear(keyInteger);
    Object::deInit();
}

void Timeline::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(events, arg);
}

// --- lookup and insertion ---

TimelineEvent* Timeline::getEventById(uint32_t id)
{
    // keyInteger is one shared scratch key for lookups, so it has to be set before each use and
    // must not be stored in a map. Entries get an Integer of their own instead, since changing a
    // stored key would break its lookup.
    keyInteger->setValue(int32_t(id));
    return static_cast<TimelineEvent*>(eventsById->get(keyInteger));
}

void Timeline::insertEvent(TimelineEvent* event)
{
    // Positions are compared at single precision on both sides: an event placed at a time
    // that differs from another's only in the last double bits, or one whose time has no
    // exact binary form (0.7), still goes after the events already there at that position.
    const float key = float(event->getTime());
    // Finds the first event later than key, which puts equal times in order of insertion. With
    // events at 1, 2, 2 and 5, a new one at 2 goes to index 3. The search relies on the list
    // already being in time order.
    uint32_t lo = 0;
    uint32_t hi = events->size();
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (float(eventAt(events, mid)->getTime()) > key)
            hi = mid;
        else
            lo = mid + 1;
    }
    events->insertAt(event, int32_t(lo));
    eventsById->set(Integer::create(MM(), int32_t(event->getId())), event);
    // An event that lands among those already played shifts them: the play state follows.
    if (int32_t(lo) <= eventIndex) {
        ++eventIndex;
        replayPlayedEvents();
    }
}

void Timeline::takeOut(TimelineEvent* event)
{
    const int32_t index = events->indexOfPointer(event);
    if (index >= 0)
        events->removeAt(uint32_t(index));
    keyInteger->setValue(int32_t(event->getId()));
    // The entry is removed only if it leads to this very event, so another event registered under
    // the same id stays reachable.
    if (eventsById->get(keyInteger) == event)
        eventsById->removeKey(keyInteger, 0);
    // Without this the next advance would start one event too far on and skip an event
    // (an end, say) that has not been played yet.
    if (index >= 0 && index <= eventIndex) {
        --eventIndex;
        replayPlayedEvents();
    }
}

void Timeline::dropEvent(TimelineEvent* event)
{
    // Held here until its links are cleared: the list and the map may hold the last references.
    event->retain();
    takeOut(event);
    // takeOut rebuilds activeEvents only when the event had been played according to eventIndex;
    // this removes it in the other case too, so no active entry outlives its place in the list.
    const int32_t active = activeEvents->indexOfPointer(event);
    if (active >= 0)
        activeEvents->removeAt(uint32_t(active));
    event->clearLinks();
    event->release();
}

// --- edits ---

void Timeline::relinkEvents()
{
    for (uint32_t i = 0; i < events->size(); ++i)
        eventAt(events, i)->linkBack();
}

ArrayList* Timeline::sortedByLayer()
{
    // The sort works on a copy because insertEvent and advanceTo need the timeline's own list in
    // time order. An empty timeline still asks for a capacity of 1.
    ArrayList* copy = ArrayList::create(MM(), events->size() ? events->size() : 1);
    copy->addAll(events);
    copy->sort();
    return copy;
}

void Timeline::compressLayerNumbers()
{
    log("Timeline.:compressLayerNumbers, BEFORE:");
    printEvents();
    ArrayList* byLayer = sortedByLayer();
    // Numbers are handed out in sorted order, so blocks keep their precedence while the gaps
    // close: starts on layers 3, 7 and 9 become 1, 2 and 3. Block ends are passed over and use up
    // no number.
    int32_t next = 1;
    for (uint32_t i = 0; i < byLayer->size(); ++i) {
        TimelineEvent* event = eventAt(byLayer, i);
        if (event->getType() != TimelineEvent::kBlockEnd)
            event->setLayer(next++);
    }
    log("Timeline.:compressLayerNumbers, AFTER:");
    printEvents();
}

void Timeline::deleteClipsForMissingPresets(TimelineOwner* group)
{
    log("Timeline.deleteClipsForMissingPresets, BEFORE:");
    printEvents();
    // The sorted copy keeps every event alive while blocks are removed from the timeline.
    ArrayList* byLayer = sortedByLayer();
    for (uint32_t i = 0; i < byLayer->size(); ++i) {
        PresetTlEvent* event = dynamic_cast<PresetTlEvent*>(eventAt(byLayer, i));
        if (!event || event->getType() != TimelineEvent::kBlockStart)
            continue;
        // With a null group no preset counts as present, and every block start is removed.
        if (group && group->hasPresetId(event->getPresetId()))
            continue;
        log(".. delete clip for presetId: %d", int(event->getPresetId()));
        // Passing 0 leaves out the relocation. If played events are removed, activeEvents is
        // rebuilt, but the owner hears of the change only at a later evaluation.
        removeTimelineEvent(event->getId(), 0);
    }
    log("Timeline.deleteClipsForMissingPresets, AFTER:");
    printEvents();
}

uint32_t Timeline::addPresetBlock(int32_t presetId, uint32_t relocateAfter, double start, double end)
{
    MemoryManager* mm = MM();
    const uint32_t startId = allocateEventId();
    const int32_t layer = int32_t(allocateLayer());
    PresetTlEvent* startEvent = PresetTlEvent::create(mm, TimelineEvent::kBlockStart, startId, layer, presetId, start);
    // Preset id -1 is what makes playEvent treat this event as an end, and layer 0 keeps it out of
    // the contest between layers.
    PresetTlEvent* endEvent = PresetTlEvent::create(mm, TimelineEvent::kBlockEnd, allocateEventId(), 0, -1, end);
    // The links must be in place before the inserts: insertEvent may replay played events, and
    // playEvent finds the start of an end through getPrevRelated.
    startEvent->setNextRelated(endEvent);
    endEvent->setPrevRelated(startEvent);
    log("Timline.addPresetBlock, presetId: %d start: %f end: %f", int(presetId), start, end);
    // The start goes in first, so a block whose start and end fall on the same time still plays
    // start before end and leaves nothing active.
    insertEvent(startEvent);
    insertEvent(endEvent);
    if (relocateAfter)
        relocate();
    return startId;
}

int32_t Timeline::removedBlockLayer(uint32_t id)
{
    if (!removedLayers)
        return 0;
    keyInteger->setValue(int32_t(id));
    auto* layer = dynamic_cast<Integer*>(removedLayers->get(keyInteger));
    return layer ? layer->getValue() : 0;
}

uint32_t Timeline::restorePresetBlock(uint32_t id, int32_t presetId, uint32_t relocateAfter, double start, double end)
{
    // The fallback block gets a newly allocated id, so a caller must keep the returned id and not
    // assume the one it passed in.
    if (id == 0 || getEventById(id)) {
        logError("Timeline.restorePresetBlock, id in use: %d, added as a new block", int(id));
        return addPresetBlock(presetId, relocateAfter, start, end);
    }
    MemoryManager* mm = MM();
    // removeTimelineEvent remembered the layer under this id, so a restored block returns to its
    // old place in the stack. The entry is used up by the restore; without one, the block takes a
    // new layer like any added block.
    int32_t layer = removedBlockLayer(id);
    if (layer > 0) {
        keyInteger->setValue(int32_t(id));
        removedLayers->removeKey(keyInteger, 0);
    } else {
        layer = int32_t(allocateLayer());
    }
    PresetTlEvent* startEvent = PresetTlEvent::create(mm, TimelineEvent::kBlockStart, id, layer, presetId, start);
    // An id from outside may lie past the counter: the end and new blocks stay above it.
    keepCountersAbove(startEvent);
    PresetTlEvent* endEvent = PresetTlEvent::create(mm, TimelineEvent::kBlockEnd, allocateEventId(), 0, -1, end);
    startEvent->setNextRelated(endEvent);
    endEvent->setPrevRelated(startEvent);
    log("Timeline.restorePresetBlock, id: %d presetId: %d start: %f end: %f", int(id), int(presetId), start, end);
    insertEvent(startEvent);
    insertEvent(endEvent);
    if (relocateAfter)
        relocate();
    return id;
}

uint32_t Timeline::addMidiEvent(ostrel_event::MidiEvent* event, double time)
{
    const uint32_t id = allocateEventId();
    // A null event is accepted and gives type 0. Layer -1 lies below the values that
    // keepCountersAbove takes into account, so these events do not push nextLayer up.
    insertEvent(MidiTlEvent::create(MM(), event ? event->getType() : 0, id, -1, event, time));
    return id;
}

void Timeline::removeTimelineEvent(uint32_t id) { removeTimelineEvent(id, 1); }

void Timeline::removeTimelineEvent(uint32_t id, uint32_t relocateAfter)
{
    log("Timeline.removeTimelineEvent, id: %d", int(id));
    TimelineEvent* event = getEventById(id);
    if (!event) {
        logError("Timeline.removeTimelineEvent, no event for id: %d", int(id));
        return;
    }
    // An event with a next link is the start of a block and takes its end with it. Its layer is
    // recorded first, for a later restorePresetBlock with the same id.
    if (TimelineEvent* next = event->getNextRelated()) {
        if (removedLayers && event->getLayer() > 0)
            removedLayers->set(Integer::create(MM(), int32_t(id)), Integer::create(MM(), event->getLayer()));
        removeBlock(event, next);
    } else
        dropEvent(event);
    if (relocateAfter)
        relocate();
}

void Timeline::removeBlock(TimelineEvent* startEvent, TimelineEvent* endEvent)
{
    log("Timeline.removeBlock, te1: %p te2: %p", static_cast<void*>(startEvent), static_cast<void*>(endEvent));
    // Both are held until both are out: each may hold the other's last reference.
    startEvent->retain();
    endEvent->retain();
    dropEvent(startEvent);
    dropEvent(endEvent);
    startEvent->release();
    endEvent->release();
}

void Timeline::moveTimelineEvent(uint32_t id, double delta)
{
    TimelineEvent* startEvent = getEventById(id);
    if (!startEvent) {
        logError("Timeline::moveTimelineEvent, null inital event, id: %d", int(id));
        return;
    }
    TimelineEvent* endEvent = startEvent->getNextRelated();
    if (!endEvent) {
        logError("Timeline::moveTimelineEvent, NIY for single events!");
        return;
    }
    // Both new times are worked out before anything moves, so the block keeps its length: 4 to 6
    // with a delta of 1.5 becomes 5.5 to 7.5.
    moveBlock(startEvent, endEvent, startEvent->getTime() + delta, endEvent->getTime() + delta);
    relocate();
}

void Timeline::moveTimelineEvent(uint32_t id, uint32_t relocateAfter, double start, double end)
{
    TimelineEvent* startEvent = getEventById(id);
    if (!startEvent) {
        logError("Timeline::moveTimelineEvent, null inital event, id: %d", int(id));
        return;
    }
    TimelineEvent* endEvent = startEvent->getNextRelated();
    if (!endEvent) {
        logError("Timeline::moveTimelineEvent, NIY for single events!");
        return;
    }
    moveBlock(startEvent, endEvent, start, end);
    if (relocateAfter)
        relocate();
}

void Timeline::moveBlock(TimelineEvent* startEvent, TimelineEvent* endEvent, double start, double end)
{
    const TimelineEvent* const moved[2] = {startEvent, endEvent};
    const double to[2] = {start, end};
    for (int i = 0; i < 2; ++i) {
        TimelineEvent* event = const_cast<TimelineEvent*>(moved[i]);
        // Each of the two events is handled by itself; a target below zero leaves that event at
        // its present time.
        if (!event || to[i] < 0.0)
            continue;
        event->retain();
        // The event leaves the list before its time changes and is then inserted again, because a
        // changed time inside the list would break the order the binary search needs. The extra
        // reference keeps it alive in between.
        takeOut(event);
        event->setTime(to[i]);
        insertEvent(event);
        event->release();
    }
}

// --- playing ---

void Timeline::reset()
{
    playTime = 0.0;
    eventIndex = -1;
    currPresetId = kNotEvaluated;
    currEventId = -1;
    activeEvents->removeAll();
}

void Timeline::locate(double time)
{
    reset();
    advanceTo(time);
}

void Timeline::relocate()
{
    // The time is saved first because reset sets playTime to 0. Since reset also marks the preset
    // as not evaluated, the owner is told the current state again even when the same preset still
    // applies.
    const double at = playTime;
    reset();
    advanceTo(at);
}

void Timeline::advanceTo(double time)
{
    // Play resumes after the last played event; eventIndex -1 gives 0, the first one. This method
    // only moves forward and does not undo events when given an earlier time, so a jump back has
    // to use locate.
    uint32_t i = uint32_t(eventIndex + 1);
    TimelineEvent* first = eventAt(events, i);
    if (!first || first->getTime() > time) {
        playTime = time;
        // With no event due the stack cannot have changed, so it is evaluated only if that has not
        // happened since the last reset.
        if (currPresetId == kNotEvaluated)
            executeStackedEvents();
        return;
    }
    for (; i < events->size(); ++i) {
        TimelineEvent* event = eventAt(events, i);
        if (event->getTime() > time)
            break;
        playEvent(event);
    }
    // The loop stops at the first event not yet due. With events at 0, 2 and 5, advanceTo(3) stops
    // at i = 2 and leaves eventIndex at 1; an event exactly at the given time counts as played.
    eventIndex = int32_t(i) - 1;
    playTime = time;
    executeStackedEvents();
}

void Timeline::playEvent(TimelineEvent* event)
{
    PresetTlEvent* preset = dynamic_cast<PresetTlEvent*>(event);
    if (!preset)
        return;
    // A preset id of 0 or more marks a start, which becomes active; a negative one marks an end,
    // which takes its linked start out again. An end whose start is not active changes nothing.
    if (preset->getPresetId() >= 0) {
        activeEvents->add(preset);
    } else if (TimelineEvent* startEvent = preset->getPrevRelated()) {
        const int32_t at = activeEvents->indexOfPointer(startEvent);
        if (at >= 0)
            activeEvents->removeAt(uint32_t(at));
    }
}

void Timeline::replayPlayedEvents()
{
    // Rebuilds the active set from the first event up to eventIndex without sending anything to
    // the owner, so an edit can call it halfway through.
    activeEvents->removeAll();
    for (int32_t i = 0; i <= eventIndex; ++i)
        if (TimelineEvent* event = eventAt(events, uint32_t(i)))
            playEvent(event);
}

void Timeline::executeStackedEvents()
{
    log("Timeline.executeStackedEvents");
    int32_t nextPresetId = kNone;
    int32_t nextEventId = currEventId;
    if (activeEvents->size() == 0) {
        if (currPresetId == kNone)
            return;
    } else {
        PresetTlEvent* winner = nullptr;
        for (uint32_t i = 0; i < activeEvents->size(); ++i) {
            PresetTlEvent* event = static_cast<PresetTlEvent*>(activeEvents->get(i));
            // The comparison is strict, so of two blocks on the same layer the one activated first
            // stays on top.
            if (event->getLayer() > 0 && (!winner || event->getLayer() > winner->getLayer()))
                winner = event;
        }
        if (winner) {
            nextPresetId = winner->getPresetId();
            nextEventId = int32_t(winner->getId());
        }
        log("Timeline.executeStackedEvents, size: %d currPN: %d nextPN: %d id: %d", int(activeEvents->size()),
            int(currPresetId), int(nextPresetId), int(nextEventId));
        // For the same preset, only a different block is worth a message. Say block 1 with preset
        // 5 comes on top: the first evaluation sends kSwitchPreset and sets currEventId to -1, the
        // second sends kSamePresetNewBlock and stores 1, and further ones stay silent.
        if (nextPresetId == currPresetId) {
            if (nextPresetId < 0 || nextEventId == currEventId)
                return;
            sendToOwner(kSamePresetNewBlock, nextPresetId);
            currEventId = nextEventId;
            return;
        }
    }
    const char* name = owner ? owner->timelineOwnerName() : nullptr;
    log(">>Timeline, (%s) time: %f currPid: %d next: %d te: %x", name ? name : "??", playTime, int(currPresetId),
        int(nextPresetId), unsigned(nextEventId));
    // The new state is stored before the owner is called, so a handler that looks back at the
    // timeline finds the preset it is being told about.
    currPresetId = nextPresetId;
    if (nextPresetId == kNone) {
        sendToOwner(kNoPreset, 0);
        return;
    }
    sendToOwner(kSwitchPreset, nextPresetId);
    // The first evaluation with this block still on top announces it with 6012.
    currEventId = -1;
}

void Timeline::sendToOwner(uint32_t type, int32_t presetId)
{
    // Without an owner the command is dropped, but the caller has still updated its state, so an
    // owner set later is not told until the next change or relocation.
    if (!owner)
        return;
    MemoryManager* mm = MM();
    Object* payload = type == kNoPreset ? nullptr : Integer::create(mm, presetId);
    const ostrel_base::EntityId id = owner->timelineOwnerId();
    ostrel_base::StandardCommand* command = ostrel_base::StandardCommand::create(mm, id, id, type, nullptr, payload);
    uint64_t result1 = 0;
    uint64_t result2 = 0;
    owner->handleEvent(command, &result1, &result2);
}

// --- stream form ---

uint32_t Timeline::totalStreamSize() { return streamSize() + ostrel_base::totalStreamSizeOf(events); }

void Timeline::writeReferencedObjects(ObjectOutputStream* out)
{
    Object::writeReferencedObjects(out);
    // The list goes out here as an object, and writeToStream then only refers to it. The id map
    // and the active events are not written; loading fills the map again and playing rebuilds the
    // active events.
    out->writeObject(events);
}

void Timeline::writeToStream(ObjectOutputStream* out)
{
    Object::writeToStream(out);
    // The qualified call takes this class's own segment size even if a subclass overrides
    // localStreamSize.
    out->writeSegmentHeader(this, Timeline::localStreamSize());
    out->writeDouble(playTime);
    out->writeUInt(nextEventId);
    out->writeUInt(nextLayer);
    out->writeObjectRef(events);
    out->writeUInt(prop1);
    out->writeUInt(prop2);
}

void Timeline::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Object::initFromStream(in, refNum); // runs initSelf through init
    in->nextSegment();
    playTime = in->readDouble();
    nextEventId = in->readUInt();
    nextLayer = in->readUInt();
    Object* named = in->readObjectRef();
    ArrayList* read = dynamic_cast<ArrayList*>(named);
    // Read before the list is checked, so both values are set even when the list is rejected and
    // the method returns early.
    prop1 = in->readUInt();
    prop2 = in->readUInt();
    if (!read) {
        if (named)
            logError("Timeline.initFromStream, events are not a list, dropped");
        return;
    }
    // Only timeline events belong in the list; anything else a damaged stream names is left out.
    for (uint32_t i = 0; i < read->size(); ++i) {
        Object* entry = read->get(i);
        TimelineEvent* event = dynamic_cast<TimelineEvent*>(entry);
        if (!event) {
            if (entry)
                logError("Timeline.initFromStream, entry %u is not a timeline event, dropped", unsigned(i));
            continue;
        }
        // Events are appended in stored order without sorting, so the stream must already hold
        // them in time order. eventIndex is still -1 here: the next advance plays from the first
        // event.
        events->add(event);
        eventsById->set(Integer::create(MM(), int32_t(event->getId())), event);
        keepCountersAbove(event);
    }
}

void Timeline::mendCounters()
{
    for (uint32_t i = 0; i < events->size(); ++i)
        if (TimelineEvent* event = eventAt(events, i))
            keepCountersAbove(event);
}

// A damaged file may store counters at or below ids and layers already in use; new events
// and blocks would then share them.
void Timeline::keepCountersAbove(TimelineEvent* event)
{
    // A stored nextEventId of 3 with an event of id 9 becomes 10. For layers the test above 0
    // comes first, because -1 converted to unsigned would look like a huge layer.
    if (event->getId() >= nextEventId)
        nextEventId = event->getId() + 1;
    if (event->getLayer() > 0 && uint32_t(event->getLayer()) >= nextLayer)
        nextLayer = uint32_t(event->getLayer()) + 1;
}

// --- copies and prints ---

Timeline* Timeline::clone()
{
    MemoryManager* mm = MM();
    Timeline* copy = ostrel_base::create<Timeline>(mm);
    if (!copy)
        return nullptr;
    log("Timeline::clone, src: %p target: %p", static_cast<void*>(this), static_cast<void*>(copy));
    log("CLONE SOURCE:");
    printEvents();
    // The play position, active events and owner are not copied. The copy starts with eventIndex
    // -1 and no owner, and its first advance or relocation plays its events from the beginning.
    copy->playTime = playTime;
    copy->nextEventId = nextEventId;
    copy->nextLayer = nextLayer;
    copy->prop1 = prop1;
    copy->prop2 = prop2;
    HashMap* oldToNew = HashMap::create(mm, kCloneBuckets);
    for (uint32_t i = 0; i < events->size(); ++i) {
        TimelineEvent* oldEvent = eventAt(events, i);
        TimelineEvent* newEvent = oldEvent->clone();
        log("oldTe: %p newTe: %p", static_cast<void*>(oldEvent), static_cast<void*>(newEvent));
        copy->events->add(newEvent);
        oldToNew->set(oldEvent, newEvent);
        log("----> oldTe: %p newTe: %p", static_cast<void*>(oldEvent), static_cast<void*>(newEvent));
    }
    log("\n...\n");
    // Links need a second pass: a start points to an end later in the list, which has no copy yet
    // while the first pass is at the start. oldToNew turns each old partner into its copy, so the
    // copy does not link back into the source.
    for (uint32_t i = 0; i < events->size(); ++i) {
        TimelineEvent* oldEvent = eventAt(events, i);
        TimelineEvent* newEvent = eventAt(copy->events, i);
        TimelineEvent* oldNext = oldEvent->getNextRelated();
        TimelineEvent* oldPrev = oldEvent->getPrevRelated();
        log("nextOldTe: %p", static_cast<void*>(oldNext));
        TimelineEvent* newNext = oldNext ? static_cast<TimelineEvent*>(oldToNew->get(oldNext)) : nullptr;
        log("nextNewTe: %p", static_cast<void*>(newNext));
        if (newNext)
            newEvent->setNextRelated(newNext);
        if (oldPrev)
            if (TimelineEvent* newPrev = static_cast<TimelineEvent*>(oldToNew->get(oldPrev)))
                newEvent->setPrevRelated(newPrev);
        copy->eventsById->set(Integer::create(mm, int32_t(newEvent->getId())), newEvent);
    }
    log("NEW CLONE:");
    copy->printEvents();
    return copy;
}

void Timeline::printEvents()
{
    // The level is checked before the loop, so the dumps around edits and clones cost no walk
    // through the events when this logging is off.
    if (!logsAt(2))
        return;
    for (uint32_t i = 0; i < events->size(); ++i)
        eventAt(events, i)->print();
}

void Timeline::print()
{
    ostrel_base::outPrintf("Timeline[playTime: %f events: %u currPresetId: %d]\n", playTime, unsigned(events->size()),
                           int(currPresetId));
    for (uint32_t i = 0; i < events->size(); ++i)
        eventAt(events, i)->print();
}

} // namespace ostrel_model
