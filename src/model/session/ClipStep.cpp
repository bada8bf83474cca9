// A step of a MIDI edit clip: note lookup and the stream form.

#include "model/session/ClipStep.h"

#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "event/MidiEvent.h"

namespace ostrel_model {

using ostrel_base::ObjectInputStream;
using ostrel_base::ObjectOutputStream;
using ostrel_event::MidiEvent;

// Answers null when construct gives no step, so callers test the result before using it.
ClipStep* ClipStep::create(ostrel_base::MemoryManager* mm, uint32_t capacity, double time)
{
    ClipStep* step = Object::construct<ClipStep>(mm);
    if (step)
        step->initStep(capacity, time);
    return step;
}

void ClipStep::initStep(uint32_t capacity, double stepTime)
{
    ArrayList::init(1, capacity);
    time = stepTime;
}

// Scans from the front and stops at the first match, or answers -1. findNoteEvent and
// removeNoteEvent both search here, so with a duplicated note they mean the same event. The cast
// drops a fraction: data of 60.9 matches note 60.
int32_t ClipStep::indexOfNote(int32_t note)
{
    for (uint32_t i = 0; i < size(); ++i) {
        // The cast gives null for an empty slot and for an item of another class; both are passed
        // over.
        auto* event = dynamic_cast<MidiEvent*>(get(i));
        if (event && event->getType() == MidiEvent::kSeqNote && int32_t(event->getData1()) == note)
            return int32_t(i);
    }
    return -1;
}

MidiEvent* ClipStep::findNoteEvent(int32_t note)
{
    const int32_t index = indexOfNote(note);
    // No second check is needed: indexOfNote answers only positions whose item passed the dynamic
    // cast.
    return index < 0 ? nullptr : static_cast<MidiEvent*>(get(uint32_t(index)));
}

void ClipStep::removeNoteEvent(int32_t note)
{
    const int32_t index = indexOfNote(note);
    // One call takes out one event; a second event of the same note stays in the step.
    if (index >= 0)
        removeAt(uint32_t(index));
}

// --- stream form ---

void ClipStep::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    ArrayList::initFromStream(in, refNum);
    // The list's segment comes first, then this one, in the order writeToStream puts them out.
    in->nextSegment();
    time = in->readDoubleOrDefault(0.0);
    log("ClipStep.initFromStream, this: %p size: %d\n", static_cast<void*>(this), int(size()));
}

void ClipStep::writeToStream(ObjectOutputStream* out)
{
    log("ClipStep.writeToStream, this: %p size: %d\n", static_cast<void*>(this), int(size()));
    ArrayList::writeToStream(out);
    // The announced size, 16 bytes, is the 8-byte header plus the one double below; another field
    // written here must also raise kSegmentSize.
    out->writeSegmentHeader(this, ClipStep::localStreamSize());
    out->writeDouble(time);
}

void ClipStep::print()
{
    ostrel_base::outPrintf("ClipStep, len: %d #items: %d\n", int(time), int(size()));
    for (uint32_t i = 0; i < size(); ++i)
        if (Object* item = get(i))
            item->print();
    ostrel_base::outPrintf(size() ? "    \n" : "\n");
}

} // namespace ostrel_model
