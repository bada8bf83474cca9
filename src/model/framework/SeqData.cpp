/*
 * Keeps a sequence as a list of steps, each with its own list of events, and copies both levels
 * deeply into whichever memory manager is asked for. Reading calls look a step up without changing
 * anything; getStep and addEvent put a new step where none is found. A position in either list may
 * be null, and the copies keep such gaps so that indices stay the same. The lists themselves may
 * be missing after a failed allocation, so they are checked before use and made again where
 * something is to be added.
 */
#include "model/framework/SeqData.h"

#include "base/ArrayList.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/Visitor.h"
#include "event/SeqEvent.h"

#include <algorithm>
#include <iterator>

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_event::SeqEvent;

// ===== StepData =====

StepData* StepData::create(MemoryManager* mm) { return ostrel_base::create<StepData>(mm); }


void StepData::init(uint32_t autorelease)
{
    Object::init(autorelease);
    // The reference from this creation is the one that deInit gives back; no further retain is
    // made. If the creation fails, addEvent tries again.
    events = ArrayList::create(MM(), 0, kEventCapacity);
}

void StepData::deInit()
{
    releaseAndClear(events);
    // Cleared by hand, so that an object initialised again does not carry the values of its
    // earlier life.
    std::fill(std::begin(attributes), std::end(attributes), 0u);
    Object::deInit();
}

uint32_t StepData::numEvents() const { return events ? events->size() : 0; }

SeqEvent* StepData::getEvent(uint32_t index) const
{
    // An entry of another class gives null, just as an index past the end does.
    return events ? dynamic_cast<SeqEvent*>(events->get(index)) : nullptr;
}

void StepData::addEvent(SeqEvent* event)
{
    if (!events)
        events = ArrayList::create(MM(), 0, kEventCapacity);
    // If the list still cannot be made, the event is dropped without a message.
    if (events)
        events->add(event);
}

void StepData::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(events, arg);
}

Object* StepData::clone() { return cloneWithMemoryManager(MM()); }

Object* StepData::cloneWithMemoryManager(MemoryManager* mm)
{
    StepData* copy = create(mm);
    if (!copy)
        return nullptr;
    std::copy(std::begin(attributes), std::end(attributes), copy->attributes);
    // Without a list in the copy, only the attributes are carried over.
    for (uint32_t i = 0; copy->events && i < numEvents(); ++i) {
        Object* event = events->get(i);
        // A null entry is added as null, so the events after it keep their index.
        copy->events->add(event ? event->cloneWithMemoryManager(mm) : nullptr);
    }
    return copy;
}

void StepData::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    Object::initFromStream(in, refNum);
    if (!events)
        events = ArrayList::create(MM(), 0, kEventCapacity);
    in->nextSegment();
}

void StepData::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    Object::writeToStream(out);
    // Only the header is written. A field added to the record has to be counted in kSegmentSize
    // too, which the size functions also report.
    out->writeSegmentHeader(this, kSegmentSize);
}

// ===== SeqData =====

SeqData* SeqData::create(MemoryManager* mm) { return ostrel_base::create<SeqData>(mm); }


void SeqData::init(uint32_t autorelease)
{
    Object::init(autorelease);
    steps = ArrayList::create(MM(), 0, kInitialSteps);
    // A step that could not be created leaves a gap, which reads as an empty step and is filled by
    // getStep.
    for (uint32_t i = 0; steps && i < kInitialSteps; ++i)
        steps->add(StepData::create(MM()));
}

void SeqData::deInit()
{
    releaseAndClear(steps);
    flags = options = reserved = 0;
    stamp = 0;
    Object::deInit();
}

// The look-up for queries: unlike getStep it never adds a step, so asking about a position does
// not lengthen the sequence.
StepData* SeqData::stepAt(uint32_t index) const
{
    // Only steps are stored here; dynamic_cast keeps a foreign object from being read as one.
    return steps ? dynamic_cast<StepData*>(steps->get(index)) : nullptr;
}

uint32_t SeqData::numSteps() const { return steps ? steps->size() : 0; }

StepData* SeqData::getStep(uint32_t index)
{
    if (StepData* step = stepAt(index))
        return step;
    // Asking for a position past the end extends the sequence: step 20 of a new 16-step sequence
    // makes numSteps 21, with 16 to 19 empty.
    return newStepAt(index);
}

StepData* SeqData::newStepAt(uint32_t index)
{
    if (!steps)
        steps = ArrayList::create(MM(), 0, kInitialSteps);
    StepData* step = StepData::create(MM());
    if (steps && step)
        steps->set(index, step);
    // Null only when the step itself could not be created.
    return step;
}

void SeqData::addEvent(SeqEvent* event, uint32_t stepIndex)
{
    if (StepData* step = getStep(stepIndex))
        step->addEvent(event);
}

uint32_t SeqData::numEventsAtStep(uint32_t stepIndex)
{
    StepData* step = stepAt(stepIndex);
    log("SeqData.numEventsAtStep: %d, sd: %p\n", int(stepIndex), static_cast<void*>(step));
    return step ? step->numEvents() : 0;
}

void SeqData::getEventInfo(uint32_t stepIndex, uint32_t eventIndex, uint32_t* type, float* arg1, float* arg2,
                           float* arg3)
{
    StepData* step = stepAt(stepIndex);
    SeqEvent* event = step ? step->getEvent(eventIndex) : nullptr;
    // Covers a position without a step, an index past the step's events and an entry that is not a
    // SeqEvent. Only the type is written, so the caller has to look at it before using the
    // arguments.
    if (!event) {
        if (type)
            *type = 0;
        return;
    }
    if (type)
        *type = event->getType();
    if (arg1)
        *arg1 = event->getArg1();
    if (arg2)
        *arg2 = event->getArg2();
    if (arg3)
        *arg3 = event->getArg3();
    log("SeqData.getEventInfo, si: %d ei: %d type: %d\n", int(stepIndex), int(eventIndex), int(event->getType()));
}

void SeqData::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(steps, arg);
}

Object* SeqData::clone() { return cloneWithMemoryManager(MM()); }

Object* SeqData::cloneWithMemoryManager(MemoryManager* mm)
{
    SeqData* copy = ostrel_base::create<SeqData>(mm);
    if (!copy)
        return nullptr;
    copy->flags = flags;
    copy->options = options;
    copy->reserved = reserved;
    copy->stamp = stamp;
    // A new sequence already has 16 empty steps and add appends. Without this, a copy of 16 steps
    // would have 32, the first 16 of them empty.
    if (copy->steps)
        copy->steps->removeAll();
    for (uint32_t i = 0; copy->steps && i < numSteps(); ++i) {
        StepData* step = stepAt(i);
        // Gaps are copied as gaps, to keep each step at its position.
        copy->steps->add(step ? step->cloneWithMemoryManager(mm) : nullptr);
    }
    return copy;
}

void SeqData::print()
{
    ostrel_base::outPrintf("StepData.print, this: %p numSteps: %d\n", static_cast<void*>(this), int(numSteps()));
    for (uint32_t i = 0; i < numSteps(); ++i) {
        StepData* step = stepAt(i);
        if (step)
            ostrel_base::outPrintf("  step: %d data: %p numEvents: %d\n", int(i), static_cast<void*>(step),
                                   int(step->numEvents()));
        else
            ostrel_base::outPrintf("  step: %d data: %p\n", int(i), static_cast<void*>(step));
    }
}

void SeqData::initFromStream(ostrel_base::ObjectInputStream* in, uint32_t refNum)
{
    Object::initFromStream(in, refNum);
    // The steps made by init stay as they are, since the record has none to replace them.
    if (!steps)
        steps = ArrayList::create(MM(), 0, kInitialSteps);
    in->nextSegment();
}

void SeqData::writeToStream(ostrel_base::ObjectOutputStream* out)
{
    Object::writeToStream(out);
    out->writeSegmentHeader(this, kSegmentSize);
}

} // namespace ostrel_model
