// Clip lists, capture of MIDI frames and the stream form of the clip classes.

#include "model/session/Clip.h"

#include "base/ArrayList.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/ParamValueArray.h"
#include "base/Visitor.h"
#include "event/MidiEvent.h"
#include "model/framework/MediaBuffer.h"
#include "model/device/RenderContext.h"
#include "model/session/MidiEditClip.h"

#include <algorithm>

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::ObjectInputStream;
using ostrel_base::ObjectOutputStream;
using ostrel_base::ParamValue;
using ostrel_base::ParamValueArray;
using ostrel_event::MidiEvent;

namespace {

// The type codes Clip::cast passes to the cast helper; a new clip class needs its code added here
// to be recognised.
constexpr uint32_t kClipCodes[] = {Clip::kTypeCode, AudioClip::kTypeCode, MidiClip::kTypeCode,
                                   MidiEditClip::kTypeCode};

// The beat of `frame` from the context's clock buffer (one double per control frame); false
// when there is no such buffer or the frame lies outside it.
bool frameBeat(RenderContext* context, uint32_t frame, double* beat)
{
    auto* clock = context ? dynamic_cast<MediaBuffer*>(context->getRtaClockBuffer()) : nullptr;
    // The element size check matters because the view is untyped: a buffer of single-precision
    // values would be misread as doubles, and past its end.
    if (!clock || clock->getElementSize() != sizeof(double) || !clock->getView() || frame >= clock->getNumFrames())
        return false;
    *beat = static_cast<const double*>(clock->getView())[frame];
    return true;
}

} // namespace

// --- Clip ---

Clip* Clip::cast(Object* o) { return ostrel_base::objectCastAny<Clip>(o, kClipCodes); }

// The capacity has to be stored before initSelf, which sizes both lists from it.
void Clip::init(uint32_t type, uint32_t listCapacity)
{
    Object::init(1);
    mediaType = type;
    capacity = listCapacity;
    initSelf();
}

// Puts the clip into its idle state with two new, empty lists. They run in parallel: entry i of
// beatLocList is the location of entry i of dataList. A capacity of 0 means kDefaultCapacity.
// Lists from an earlier call are released first.
void Clip::initSelf()
{
    startBeat = 0.0;
    recordedLength = 0.0;
    state = kIdle;
    lengthBeats = 0.0f;
    const uint32_t slots = capacity ? capacity : kDefaultCapacity;
    releaseAndClear(beatLocList);
    releaseAndClear(dataList);
    beatLocList = ParamValueArray::create(MM(), 0, slots);
    dataList = ArrayList::create(MM(), 0, slots);
    log("Clip.initSelf, this: %p beatLocList: %p\n", static_cast<void*>(this), static_cast<void*>(beatLocList));
}

// The base class records nothing; MidiClip overrides this with the real capture.
uint32_t Clip::appendFrames(MediaBuffer*, uint32_t, uint32_t, RenderContext*) { return 0; }

uint32_t Clip::getNumItems() const { return dataList ? dataList->size() : 0; }

// The location is in beats from startBeat, not from the start of the session. An index past the
// end answers null and leaves *location untouched.
Object* Clip::getItemAt(uint32_t index, double* location) const
{
    if (index >= getNumItems())
        return nullptr;
    if (location)
        *location = double(beatLocList ? beatLocList->getValue(index).asFloat() : 0.0f);
    return dataList->get(index);
}

// Empties the lists but keeps the list objects, the capacity and lengthBeats, so the clip can
// record again without creating new lists.
void Clip::reset()
{
    itemIndex = 0;
    state = kIdle;
    startBeat = 0.0;
    recordedLength = 0.0;
    droppedItems = 0;
    if (dataList)
        dataList->removeAll();
    if (beatLocList)
        beatLocList->clear();
}

// Reads the fields in exactly the order writeToStream writes them; change both together. initSelf
// runs first, so a reference that is missing or of the wrong class leaves an empty list in place
// rather than null.
void Clip::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Allocator::initFromStream(in, refNum);
    initSelf();
    in->nextSegment();
    itemIndex = in->readIntOrDefault(0);
    startBeat = in->readDoubleOrDefault(0.0);
    recordedLength = in->readDoubleOrDefault(0.0);
    mediaType = in->readUIntOrDefault(0);
    capacity = in->readUIntOrDefault(0);
    Object* locs = in->readObjectRefOrDefault(nullptr);
    if (auto* list = dynamic_cast<ParamValueArray*>(locs)) {
        log("Clip.initFromStream, read beat loc list of size: %d\n", int(list->getCount()));
        assignRetained(beatLocList, list);
    }
    Object* items = in->readObjectRefOrDefault(nullptr);
    log("Clip.initFromStream, dataList: %p\n", static_cast<void*>(items));
    if (auto* list = dynamic_cast<ArrayList*>(items)) {
        log("Clip.initFromStream, read data list of size: %d\n", int(list->size()));
        assignRetained(dataList, list);
    }
    // Read after initSelf, which had set the idle state and a length of 0. A stream without a
    // length gives 4 beats.
    state = in->readUIntOrDefault(0);
    lengthBeats = in->readFloatOrDefault(4.0f);
    checkReadLists();
    log("Clip.initFromStream, this: %p beatLocList: %p size: %d\n", static_cast<void*>(this),
        static_cast<void*>(beatLocList), int(getNumItems()));
}

// Restores the rule that both lists have equal length. With 5 items and 4 locations there is no
// telling which item lost its location, so both lists are emptied, and the capture index is then
// brought down to 0.
void Clip::checkReadLists()
{
    if (!beatLocList || !dataList)
        return;
    const uint32_t count = getNumItems();
    if (beatLocList->getCount() != count) {
        logError("Clip.initFromStream, %u items but %u locations, clip emptied\n", count, beatLocList->getCount());
        dataList->removeAll();
        beatLocList->clear();
    }
    // The capture index never points past the items: a damaged value would make the next
    // capture join or skip the wrong item.
    if (itemIndex < 0 || uint32_t(itemIndex) > getNumItems())
        itemIndex = int32_t(getNumItems());
}

// Writes the two list objects themselves; writeToStream stores just references to them.
void Clip::writeReferencedObjects(ObjectOutputStream* out)
{
    Allocator::writeReferencedObjects(out);
    out->writeObject(beatLocList);
    out->writeObject(dataList);
}

// The base part comes first, then this class's own segment. localStreamSize has to match the
// fields written below it.
void Clip::writeToStream(ObjectOutputStream* out)
{
    Allocator::writeToStream(out);
    out->writeSegmentHeader(this, Clip::localStreamSize());
    out->writeInt(itemIndex);
    out->writeDouble(startBeat);
    out->writeDouble(recordedLength);
    out->writeUInt(mediaType);
    out->writeUInt(capacity);
    out->writeObjectRef(beatLocList);
    out->writeObjectRef(dataList);
    out->writeUInt(state);
    out->writeFloat(lengthBeats);
}

// Adds the sizes of both lists to the clip's own, as they are written along with it.
uint32_t Clip::totalStreamSize()
{
    return streamSize() + (beatLocList ? beatLocList->totalStreamSize() : 0) +
           (dataList ? dataList->totalStreamSize() : 0);
}

void Clip::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(beatLocList, arg);
    visitor->visit(dataList, arg);
}

void Clip::deInit()
{
    releaseAndClear(beatLocList);
    releaseAndClear(dataList);
    Allocator::deInit();
}

void Clip::print() { ostrel_base::outPrintf("Clip[]\n"); }

// --- AudioClip ---

AudioClip* AudioClip::create(MemoryManager* mm, uint32_t capacity)
{
    AudioClip* clip = Object::construct<AudioClip>(mm);
    if (clip)
        clip->init(MediaBuffer::kMediaAudio, capacity);
    return clip;
}

// AudioClip adds no fields, but its segment header is written, so the reader still has to step
// over it to stay in line with the stream.
void AudioClip::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Clip::initFromStream(in, refNum);
    in->nextSegment();
}

void AudioClip::writeToStream(ObjectOutputStream* out)
{
    Clip::writeToStream(out);
    out->writeSegmentHeader(this, AudioClip::localStreamSize());
}

void AudioClip::print() { ostrel_base::outPrintf("AudioClip[]\n"); }

// --- MidiClip ---

MidiClip* MidiClip::create(MemoryManager* mm, uint32_t capacity)
{
    MidiClip* clip = Object::construct<MidiClip>(mm);
    if (clip)
        clip->init(MediaBuffer::kMediaMidi, capacity);
    return clip;
}

// Captures the events of frames firstFrame up to, but not including, endFrame. Each event is
// stored with its distance in beats from startBeat: at beat 18.5 with startBeat 16, the location
// is 2.5. Every path answers 0, so the result doesn't tell how much was captured.
uint32_t MidiClip::appendFrames(MediaBuffer* buffer, uint32_t firstFrame, uint32_t endFrame,
                                RenderContext* renderContext)
{
    if (!buffer || !renderContext || firstFrame >= endFrame)
        return 0;
    const uint32_t cycleFrames = renderContext->getNumCtlFrames();
    // A whole cycle without events just moves the recorded length on to the beat of the cycle's
    // last frame, which spares the walk over the frames. If the clock gives no beat, the length
    // stays as it was.
    if (firstFrame == 0 && endFrame == cycleFrames && buffer->isEmpty()) {
        double lastBeat = 0.0;
        if (cycleFrames > 0 && frameBeat(renderContext, cycleFrames - 1, &lastBeat))
            recordedLength = lastBeat - startBeat;
        return 0;
    }
    for (uint32_t frame = firstFrame; frame < endFrame; ++frame) {
        MidiFrameCursor it(buffer, frame);
        MidiEvent* event = it.next();
        double beat = 0.0;
        // Frames without an event, or without a known beat, are skipped and leave recordedLength
        // alone.
        if (!event || !frameBeat(renderContext, frame, &beat))
            continue;
        double location = beat - startBeat;
        // The first event of an empty clip moves startBeat onto its beat (rounded to single
        // precision): the rest of its frame and recordedLength sit at exactly 0, not at the
        // rounding left between the beat and the new start.
        const bool opensClip = getNumItems() == 0;
        const uint32_t span = getCaptureSpan();
        for (; event; event = it.next()) {
            // Room is made before the event is added, a quarter of the span at a time: a span of
            // 255 drops 63 items, so the lists aren't shifted again for each new event.
            if (getNumItems() >= span) {
                const double oldStart = startBeat;
                dropOldest(std::max(1u, span / 4));
                // Dropping items may move startBeat forward, so the location of this event has to
                // shrink by the same amount. If startBeat goes from 16 to 17, a location of 3
                // becomes 2, still beat 19.
                location -= startBeat - oldStart;
            }
            const uint32_t before = getNumItems();
            addItem(event, &itemIndex, location);
            if (before == 0 && getNumItems() > 0)
                location = 0.0;
        }
        recordedLength = opensClip && getNumItems() > 0 ? 0.0 : location;
    }
    return 0;
}

// Stores a copy of the event, either as a new item or joined to an existing one. An index from 0
// to count - 1 joins that item, and anything else appends. After an append the index equals the
// new item count, so the next event appends too; after a join it doesn't move.
bool MidiClip::addItem(MidiEvent* event, int32_t* index, double location)
{
    if (!event || !index || !dataList || !beatLocList)
        return false;
    auto* copy = static_cast<MidiEvent*>(event->clone());
    if (!copy)
        return false;
    // Only the event itself: the buffer's chain behind it stays with the buffer.
    copy->setNext(nullptr);
    const uint32_t count = getNumItems();
    if (*index >= 0 && uint32_t(*index) < count)
        return joinItem(copy, uint32_t(*index));
    // At the limit a new item is refused, while joining an existing one, handled above, still
    // works.
    if (count >= kMaxItems)
        return false;
    float stored = float(location);
    if (count == 0) {
        // The first item defines the clip's start, so its own location is 0. With startBeat 16 and
        // location 0.5, startBeat becomes 16.5.
        startBeat = double(float(startBeat + location));
        stored = 0.0f;
    }
    dataList->add(copy);
    // Added right after the item so that both lists keep the same length.
    beatLocList->addFloat(stored);
    *index = int32_t(count + 1);
    return true;
}

// The number of items capture may hold before old ones are dropped, set by the smaller list and
// never below kMinCaptureSpan. With 256 slots in each list the data list allows 255, which is the
// answer unless the minimum is higher.
uint32_t MidiClip::getCaptureSpan() const
{
    if (!dataList || !beatLocList)
        return kMinCaptureSpan;
    // An ArrayList grows when it is one short of full (a ParamValueArray only when full): the
    // data list holds one item fewer than its slots without reaching for memory.
    const uint32_t dataRoom = dataList->getCapacity() > 0 ? dataList->getCapacity() - 1 : 0;
    return std::max(std::min(dataRoom, beatLocList->getCapacity()), kMinCaptureSpan);
}

// Removes the n oldest items from both lists and rebases the rest. From locations 0, 0.5, 1 and 2,
// dropping two leaves 1 and 2; the shift of 1 makes them 0 and 1, and startBeat grows by 1, so
// each item keeps its absolute beat.
void MidiClip::dropOldest(uint32_t n)
{
    n = std::min(n, getNumItems());
    if (n == 0)
        return;
    // droppedItems is still 0 only at the first drop of a take, so the warning appears once until
    // reset clears the count.
    if (droppedItems == 0)
        logWarning("MidiClip, capture span of %u items full: older material of this take is dropped\n",
                   getCaptureSpan());
    droppedItems += n;
    dataList->removeFirst(n);
    beatLocList->removeFirst(n);
    // Points the capture index just past the items kept; the old value would no longer match their
    // positions.
    itemIndex = int32_t(getNumItems());
    // The clip starts at its first item kept, as it starts at its first event.
    const float shift = beatLocList->getCount() > 0 ? beatLocList->getValue(0).asFloat() : 0.0f;
    if (shift == 0.0f)
        return;
    startBeat += double(shift);
    for (uint32_t i = 0; i < beatLocList->getCount(); ++i)
        beatLocList->setValue(i, ParamValue::fromFloat(beatLocList->getValue(i).asFloat() - shift));
    // The length is measured from startBeat, so it shrinks by as much as the start moved forward.
    recordedLength -= double(shift);
}

// Adds the event to the item at index, which must exist. A single event is first replaced by a
// list holding it and the new one; an item that is a list already just grows. The joined event
// takes on the item's location, since no new one is stored.
bool MidiClip::joinItem(MidiEvent* copy, uint32_t index)
{
    Object* item = dataList->get(index);
    if (auto* shared = dynamic_cast<ArrayList*>(item)) {
        shared->add(copy);
        return true;
    }
    ArrayList* shared = ArrayList::create(MM(), kSharedItemCapacity);
    if (!shared)
        return false;
    shared->add(item);
    shared->add(copy);
    dataList->set(index, shared);
    return true;
}

void MidiClip::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Clip::initFromStream(in, refNum);
    in->nextSegment();
}

void MidiClip::writeToStream(ObjectOutputStream* out)
{
    Clip::writeToStream(out);
    out->writeSegmentHeader(this, MidiClip::localStreamSize());
}

void MidiClip::print()
{
    ostrel_base::outPrintf("MidiClip, this: %p numItems:  %d\n", static_cast<void*>(this), int(getNumItems()));
    // An item is either one event or a list of joined events, so the number of items can be lower
    // than the number of events.
    for (uint32_t i = 0; i < getNumItems(); ++i) {
        Object* item = dataList->get(i);
        if (auto* list = dynamic_cast<ArrayList*>(item))
            ostrel_base::outPrintf(" Array, %d events\n", int(list->size()));
        else if (auto* event = dynamic_cast<MidiEvent*>(item))
            ostrel_base::outPrintf(" MidiEvent: %d\n", int(event->getType()));
    }
    ostrel_base::outPrintf("\n");
}

} // namespace ostrel_model
