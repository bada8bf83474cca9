// The step clip of the grid sequencer's panel: its steps, note edits and stream form.

#include "model/session/MidiEditClip.h"

#include "base/ArrayList.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "event/MidiEvent.h"
#include "model/framework/MediaBuffer.h"
#include "model/session/ClipStep.h"

namespace ostrel_model {

using ostrel_base::ObjectInputStream;
using ostrel_base::ObjectOutputStream;
using ostrel_event::MidiEvent;

// Gives null when construction fails, so callers must check the result before they use the clip.
MidiEditClip* MidiEditClip::create(ostrel_base::MemoryManager* mm, uint32_t numSteps, double stepLength)
{
    MidiEditClip* clip = Object::construct<MidiEditClip>(mm);
    if (clip)
        clip->init(MediaBuffer::kMediaMidi, numSteps, stepLength);
    return clip;
}

// Steps are appended in order, so a step's number is its index in the data list. getStep and
// getNumSteps rest on that.
void MidiEditClip::init(uint32_t type, uint32_t numSteps, double stepLength)
{
    Clip::init(type, numSteps);
    for (uint32_t i = 0; i < numSteps; ++i)
        dataList->add(ClipStep::create(MM(), kStepCapacity, stepLength));
}

ClipStep* MidiEditClip::getStep(int32_t index) const
{
    // The range check comes first because the cast would turn -1 into 4294967295. The dynamic_cast
    // then gives null for an item that is not a ClipStep.
    return isStepIndex(index) ? dynamic_cast<ClipStep*>(dataList->get(uint32_t(index))) : nullptr;
}

bool MidiEditClip::addMidiEvent(MidiEvent* event, int32_t stepIndex)
{
    log("MidiEditClip::addMidiEvent, type: %d index: %d", event ? int(event->getType()) : 0, int(stepIndex));
    if (!isStepIndex(stepIndex)) {
        logError("MidiEditClip: attempt to add midi event at invalid step: %d", int(stepIndex));
        return false;
    }
    ClipStep* step = getStep(stepIndex);
    // A null event gets this far because the log line above prints its type as 0. Unlike a bad
    // index, it is turned down without an error.
    if (!step || !event)
        return false;
    // The step gets its own clone, so the caller's event stays unchanged and can go into several
    // steps.
    auto* copy = static_cast<MidiEvent*>(event->clone());
    if (!copy)
        return false;
    // Only the event: a chain it heads stays with its owner.
    copy->setNext(nullptr);
    step->add(copy);
    return true;
}

MidiEvent* MidiEditClip::findNoteAtStep(int32_t stepIndex, int32_t note) const
{
    // getStep checks the index, so a step outside the clip gives null here without the error that
    // addMidiEvent logs.
    ClipStep* step = getStep(stepIndex);
    return step ? step->findNoteEvent(note) : nullptr;
}

void MidiEditClip::deleteNoteAtStep(int32_t stepIndex, int32_t note)
{
    if (ClipStep* step = getStep(stepIndex))
        step->removeNoteEvent(note);
}

void MidiEditClip::checkReadLists()
{
    // An index equal to the item count is allowed. With 16 steps, 16 stays, while -1 and 17 both
    // become 16.
    if (itemIndex < 0 || uint32_t(itemIndex) > getNumItems())
        itemIndex = int32_t(getNumItems());
}

// --- stream form ---

void MidiEditClip::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Clip::initFromStream(in, refNum);
    // Moves on to the segment that writeToStream adds for this class. It has no fields to read,
    // but the two methods must agree on the number of segments.
    in->nextSegment();
}

void MidiEditClip::writeToStream(ObjectOutputStream* out)
{
    Clip::writeToStream(out);
    // The qualified call keeps the size of this class's own segment even if a subclass overrides
    // localStreamSize.
    out->writeSegmentHeader(this, MidiEditClip::localStreamSize());
}

void MidiEditClip::deInit()
{
    log("MidiEditClip::deInit, this: %p", static_cast<void*>(this));
    Clip::deInit();
}

void MidiEditClip::print()
{
    ostrel_base::outPrintf("MidiEditClip, this: %p numSteps:  %d\n", static_cast<void*>(this), int(getNumSteps()));
    for (uint32_t i = 0; i < getNumSteps(); ++i) {
        ostrel_base::outPrintf(" [%3d] : ", int(i));
        if (Object* step = dataList->get(i))
            step->print();
        ostrel_base::outPrintf("\n");
    }
}

} // namespace ostrel_model
