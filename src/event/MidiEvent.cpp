#include "event/MidiEvent.h"

#include "base/Domain.h"
#include "base/Log.h"
#include "base/MemoryManager.h"
#include "base/String.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectMeta.h"
#include "base/ObjectOutputStream.h"
#include "base/StreamFactory.h"
#include "base/Visitor.h"
#include "event/MidiSeqEvent.h"

#include <cmath>
#include <cstdlib>
#include <new>

namespace ostrel_event {

using ostrel_base::kLogPanic;
using ostrel_base::ObjectMeta;
using ostrel_base::outPrintf;

// --- factories ---

MidiEvent* MidiEvent::makePlainOnHeap()
{
    constexpr uint32_t kSize = uint32_t(sizeof(MidiEvent));
    void* mem = calloc(1, kSize);
    return mem ? startPlain(mem, nullptr, kSize) : nullptr;
}

FreshMidiEvent MidiEvent::makeFullCopy(MidiEvent* source, MemoryManager* mm)
{
    if (source->getTypeCode() != kTypeCode) {
        // A subclass copies what it adds itself; the holder takes a reference of its own.
        return FreshMidiEvent(ostrel_base::retainedOrNull(source->clone()));
    }
    FreshMidiEvent copy = make(mm, source->eventType, source->channelWord, source->data1, source->data2);
    if (copy)
        source->copyInto(copy.get());
    return copy;
}

MidiEvent* FreshMidiEvent::autoreleased()
{
    MidiEvent* out = release();
    // As Object::init does for a new object: one of the general heap has no pool to go to.
    if (out && out->homeManager())
        out->Object::autorelease();
    return out;
}

void MidiEvent::setup(uint32_t type, uint32_t channel, float d1, float d2)
{
    initAutoreleased();
    setFields(type, channel, d1, d2);
}


MidiEvent* MidiEvent::createMidiString(MemoryManager* mm, String* hexText)
{
    MidiEvent* event = create(mm, kMidiString, 0, 0.0f, 0.0f);
    if (event)
        event->setDataObject(hexText);
    return event;
}

MidiEvent* MidiEvent::createEmpty(MemoryManager* mm) { return create(mm, kEmpty, 0, 0.0f, 0.0f); }

MidiEvent* MidiEvent::cast(Object* o)
{
    static constexpr uint32_t kCodes[] = {kTypeCode, MidiSeqEvent::kTypeCode};
    return ostrel_base::objectCastAny<MidiEvent>(o, kCodes);
}

ObjectMeta* MidiEvent::createObjectMeta(MemoryManager* mm)
{
    ObjectMeta* meta = ObjectMeta::create(mm, kTypeCode, kClassName, kShortName, uint32_t(sizeof(MidiEvent)));
    if (meta)
        meta->setNewFromStreamProc(&ostrel_base::newFromStream<MidiEvent>);
    return meta;
}


// --- chains ---

uint32_t MidiEvent::chainLength(bool* loop)
{
    if (loop)
        *loop = false;
    const MidiEvent* seen[kCheckedLinks + 1] = {};
    uint32_t count = 0;
    for (const MidiEvent* event = this; event && count < kMaxCountedChain; event = event->next) {
        if (loop && count <= kCheckedLinks) {
            for (uint32_t i = 0; i < count; ++i) {
                if (seen[i] == event) {
                    *loop = true;
                    logAt(kLogPanic, "MidiEvent RECURSION ERROR");
                    return count;
                }
            }
            seen[count] = event;
        }
        ++count;
    }
    return count;
}

bool MidiEvent::isInChain(const MidiEvent* event) const
{
    const MidiEvent* link = next;
    for (uint32_t i = 0; link && i < kCheckedLinks; ++i, link = link->next)
        if (link == event)
            return true;
    return false;
}

// What release, freeNow and deInit do to a plain event of `here` without a data object, whose
// home is the manager it lives in: the block goes back to that manager's pool (which zeroes it
// when it hands it out again). Anything else takes the ordinary path. Inline: a buffer's cycle
// start ends every event it made this way, one after the other.
inline bool MidiEvent::endInPlace(MemoryManager* here)
{
    MemoryManager* mm = memoryManager;
    // A plain event's home is the manager it was made from, and its block size that of make.
    if (!plain || dataObject || mm != here || mm != homeMemoryManager || !mm || blockSize == 0)
        return false;
    const uint32_t size = uint32_t(blockSize);
    refCount = 0;
    memoryManager = nullptr;
    homeMemoryManager = nullptr;
    // No destructor call: a plain event's destructors end nothing (every member is a plain
    // value or a reference already let go), and the block is made anew by the next make.
    mm->free(size, this);
    return true;
}

inline bool MidiEvent::endIntoRun(MemoryManager* here, ostrel_base::FreeRun& run)
{
    // What endInPlace asks, with the block size that of make: the size whose pool the run
    // gives to.
    if (!plain || dataObject || memoryManager != here || homeMemoryManager != here ||
        blockSize != ostrel_base::roundUp16(uint32_t(sizeof(MidiEvent))))
        return false;
    refCount = 0;
    memoryManager = nullptr;
    homeMemoryManager = nullptr;
    run.add(this);
    return true;
}

ostrel_base::MemoryPool2* MidiEvent::runPool(MemoryManager* here)
{
    return here ? here->pooledAt(ostrel_base::roundUp16(uint32_t(sizeof(MidiEvent)))) : nullptr;
}

// Each event holds the next, so letting go of the first one ends the chain. Done one link at
// a time: a frame may hold thousands of events, and releasing each from inside the deInit of
// the one before would nest that deep on the stack. An event somebody else still holds keeps
// its link, and the rest of the chain with it. The running domain's manager and its pool for
// events are looked up once per chain; the plain events that die go back to that pool as one
// run, handed over before anything else is let go (a release of another kind may free into
// the same pool), so the pool takes the blocks in the order one free each would give them.
void MidiEvent::releaseChain(MidiEvent* event, bool markOut)
{
    if (!event)
        return;
    ostrel_base::Domain* running = ostrel_base::Domain::getCurrentDomain();
    MemoryManager* const here = running ? running->getMemoryManager() : nullptr;
    ostrel_base::FreeRun run(runPool(here));
    releaseChainInto(event, markOut, running, here, run);
}

void MidiEvent::releaseChainInto(MidiEvent* event, bool markOut, ostrel_base::Domain* running, MemoryManager* here,
                                 ostrel_base::FreeRun& run)
{
    // A buffer's cycle start with its run open, the walk nearly every chain takes: as long as
    // the events die here and are plain events of the run's pool, each is marked out, unlinked
    // and added to the run, with the questions of the loop below asked once for the chain.
    // The first event that is anything else goes through that loop, untouched until then.
    if (markOut && run.active()) {
        constexpr uint32_t kRunBlock = ostrel_base::roundUp16(uint32_t(sizeof(MidiEvent)));
        while (event->refCount == 1 && event->plain && !event->dataObject && event->memoryManager == here &&
               event->homeMemoryManager == here && event->blockSize == kRunBlock) {
            MidiEvent* after = event->next;
            event->inBuffer = false;
            event->next = nullptr;
            event->refCount = 0;
            event->memoryManager = nullptr;
            event->homeMemoryManager = nullptr;
            run.add(event);
            if (!after)
                return;
            event = after;
        }
    }
    do {
        if (markOut)
            event->inBuffer = false;
        if (event->refCount != 1) {
            run.finish();
            event->release();
            for (MidiEvent* e = markOut ? event->next : nullptr; e; e = e->next)
                e->inBuffer = false;
            return;
        }
        // This event dies now: take its link so its deInit has no chain to walk.
        MidiEvent* after = event->next;
        event->next = nullptr;
        if (!run.active() || !event->endIntoRun(here, run)) {
            run.finish();
            if (!event->endInPlace(running ? here : event->memoryManager))
                dropReference(event);
        }
        event = after;
    } while (event);
}

MidiEvent::BufferChainRelease::BufferChainRelease()
    : running(ostrel_base::Domain::getCurrentDomain()), here(running ? running->getMemoryManager() : nullptr),
      run(runPool(here))
{
}

void MidiEvent::releaseBufferChain(MidiEvent* head) { releaseChain(head, true); }

void MidiEvent::dropReference(MidiEvent* event)
{
    if (!event->homeManager() && event->getRefCount() == 1)
        event->destroy(); // an event of the general heap ends with destroy
    else
        event->release();
}

// --- life cycle ---

void MidiEvent::clearFields()
{
    MidiEvent* chain = next;
    next = nullptr;
    inBuffer = false;
    releaseChain(chain);
    ostrel_base::releaseAndClear(dataObject);
    channelWord = 0;
    data1 = 0.0f;
    data2 = 0.0f;
    tag = 0;
    time = 0.0;
}

void MidiEvent::reset()
{
    Event::reset();
    clearFields();
}

void MidiEvent::deInit()
{
    clearFields();
    Event::deInit();
}

void MidiEvent::copyInto(MidiEvent* copy)
{
    copy->time = time;
    // The copy goes where the original does not (another subscriber, another domain), so it
    // carries a data object of its own.
    copy->setDataObject(dataObject ? dataObject->clone() : nullptr);
}

MidiEvent* MidiEvent::clone()
{
    MidiEvent* copy = make(MM(), eventType, channelWord, data1, data2).autoreleased();
    if (copy)
        copyInto(copy);
    return copy;
}

bool MidiEvent::equals(Object* other)
{
    if (!other || other->getTypeCode() != getTypeCode())
        return false;
    const MidiEvent* o = static_cast<const MidiEvent*>(other);
    if (o->eventType != eventType)
        return false;
    if (eventType == kMidiString) {
        if (!dataObject || !o->dataObject)
            return dataObject == o->dataObject;
        return dataObject->equals(o->dataObject);
    }
    return channelWord == o->channelWord && data1 == o->data1 && data2 == o->data2;
}

uint64_t MidiEvent::hash()
{
    uint32_t number = 0;
    switch (eventType) {
    case kNoteOn:
    case kNoteOff:
    case kControlChange:
    case kNrpn:
    case kProgramChange:
        number = uint32_t(getNoteNumber());
        break;
    default:
        break;
    }
    return makeEventKey(eventType, channelWord, number);
}

void MidiEvent::print()
{
    outPrintf("[MIDI ev: %d ", int(eventType));
    const char* kind = eventType == kControlChange ? " CC "
                       : eventType == kNoteOff     ? " NOTE Off "
                       : eventType == kNoteOn      ? " NOTE ON "
                                                   : nullptr;
    if (kind)
        outPrintf("%s%d %u %f", kind, int(getNoteNumber()), channelWord, double(data2));
    else
        outPrintf(" DATA: %d %f %f ", int(channelWord), double(data1), double(data2));
    outPrintf("]\n");
}

// --- streams ---

void MidiEvent::traverse(Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(dataObject, arg);
}

uint32_t MidiEvent::totalStreamSize()
{
    return streamSize() + (dataObject ? dataObject->totalStreamSize() : 0);
}

void MidiEvent::writeReferencedObjects(ObjectOutputStream* out)
{
    Event::writeReferencedObjects(out);
    if (dataObject)
        out->writeObject(dataObject);
}

void MidiEvent::writeToStream(ObjectOutputStream* out)
{
    Event::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
    out->writeUInt(channelWord);
    out->writeFloat(data1);
    out->writeFloat(data2);
    out->writeObjectRef(dataObject);
    out->writeDouble(time);
}

void MidiEvent::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Event::initFromStream(in, refNum);
    clearFields();
    in->nextSegment();
    channelWord = in->readUIntOrDefault(0);
    data1 = in->readFloatOrDefault(0.0f);
    data2 = in->readFloatOrDefault(0.0f);
    // The stream keeps its own reference to what it read; the event takes one more.
    dataObject = in->readObjectRefOrDefault(nullptr);
    if (dataObject)
        dataObject->retain();
    time = in->readDoubleOrDefault(0.0);
}

} // namespace ostrel_event
