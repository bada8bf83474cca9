#include "model/framework/MidiTracker.h"

#include "base/ParamValueArray.h"
#include "base/SaturatingCast.h"
#include "base/Visitor.h"
#include "event/MidiEvent.h"

#include <cmath>

namespace ostrel_model {

using ostrel_base::ParamValueArray;
using ostrel_event::MidiEvent;

namespace {

// One byte of the activity word: trunc(value), kept to its low eight bits. A value that is not
// a number, or is far outside the data range, gives 0 instead of an undefined conversion.
uint32_t activityByte(float value)
{
    const double whole = std::trunc(double(value));
    if (!(whole > -1.0e9 && whole < 1.0e9))
        return 0;
    return uint32_t(int64_t(whole)) & 255u;
}

void appendGroup(ParamValueArray* list, int32_t tag, int32_t type, int32_t number, float value, int32_t channel)
{
    list->addInt(tag);
    list->addInt(type);
    list->addInt(number);
    list->addFloat(value);
    list->addInt(channel);
}

} // namespace

MidiTracker* MidiTracker::create(ostrel_base::MemoryManager* mm) { return ostrel_base::create<MidiTracker>(mm); }

void MidiTracker::init(uint32_t autorelease)
{
    Object::init(autorelease);
    ostrel_base::assignRetained(lastHeld, MidiEvent::createNoteOn(ownerManager(), 0, 0.0f, 0.0f));
    heldCount = 0;
    releaseAndClear(lastBend);
    releaseAndClear(lastController);
    releaseAndClear(lastProgram);
    changed = 0;
}

void MidiTracker::deInit()
{
    releaseAndClear(lastHeld);
    heldCount = 0;
    releaseAndClear(lastBend);
    releaseAndClear(lastController);
    releaseAndClear(lastProgram);
    Object::deInit();
}

void MidiTracker::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(lastHeld, arg);
}

void MidiTracker::trackEvent(MidiEvent* event)
{
    if (!event)
        return;
    const uint32_t type = event->getType();
    if (event->isNoteOn())
        holdNote(event);
    else if (event->isNoteOff())
        endNote(event);
    else if (type >= MidiEvent::kPitchWheel && type <= MidiEvent::kChannelPressure)
        setLastBend(event);
    else if (type == MidiEvent::kProgramChange || type == MidiEvent::kSysEx)
        setLastProgram(event);
    else if (type >= MidiEvent::kControlChange && type <= MidiEvent::kNrpn)
        setLastController(event);
    else
        return;
    changed = 1;
}

int32_t MidiTracker::indexOfNote(int32_t noteNumber) const
{
    for (uint32_t i = 0; i < heldCount; ++i)
        if (ostrel_base::saturatingInt(held[i].data1) == noteNumber)
            return int32_t(i);
    return -1;
}

void MidiTracker::holdNote(const MidiEvent* event)
{
    if (heldCount >= kMaxHeldNotes)
        return;
    if (event->getVelocity() == 0.0f) {
        endNote(event);
        return;
    }
    if (indexOfNote(event->getNoteNumber()) >= 0)
        return;
    held[heldCount++] = HeldNote{event->getData1(), event->getData2(), event->getChannelWord()};
}

void MidiTracker::endNote(const MidiEvent* event)
{
    const int32_t index = indexOfNote(event->getNoteNumber());
    if (index < 0)
        return;
    for (uint32_t i = uint32_t(index) + 1; i < heldCount; ++i)
        held[i - 1] = held[i];
    --heldCount;
}

MidiEvent* MidiTracker::getLastHeldNote() const
{
    if (heldCount == 0 || !lastHeld)
        return nullptr;
    const HeldNote& note = held[heldCount - 1];
    lastHeld->setChannel(note.channelWord);
    lastHeld->setData1(note.data1);
    lastHeld->setData2(note.data2);
    return lastHeld;
}

void MidiTracker::clearBendAndController()
{
    releaseAndClear(lastController);
    releaseAndClear(lastBend);
}

void MidiTracker::appendActivityValues(ParamValueArray* list, int32_t tag)
{
    if (!changed || !list)
        return;
    if (MidiEvent* held = getLastHeldNote()) {
        list->addInt(tag);
        list->addInt(int32_t(MidiEvent::kNoteOn));
        list->addFloat(held->getData1());
        list->addFloat(held->getData2());
        list->addInt(int32_t(held->getChannel()) + 1);
    } else {
        list->addInt(tag);
        list->addInt(int32_t(MidiEvent::kNoteOff));
        list->addFloat(0.0f);
        list->addFloat(0.0f);
        list->addInt(0);
    }
    if (lastBend) {
        appendGroup(list, tag, int32_t(lastBend->getType()), 0, lastBend->getData2(),
                    int32_t(lastBend->getChannel()) + 1);
        releaseAndClear(lastBend);
    }
    if (lastController) {
        appendGroup(list, tag, int32_t(lastController->getType()), lastController->getControllerNumber(),
                    lastController->getData2(), int32_t(lastController->getChannel()) + 1);
        releaseAndClear(lastController);
    }
    if (lastProgram) {
        appendGroup(list, tag, int32_t(lastProgram->getType()), 0, 0.0f, int32_t(lastProgram->getChannel()) + 1);
        releaseAndClear(lastProgram);
    }
    changed = 0;
}

uint32_t MidiTracker::getActivityWord()
{
    if (!changed)
        return 0;
    const MidiEvent* held = getLastHeldNote();
    const uint32_t velocityByte = held ? activityByte(held->getVelocity() * 127.0f) : 0;
    uint32_t bendByte = 0;
    if (lastBend) {
        bendByte = activityByte((lastBend->getData2() + 1.0f) * 63.5f);
        releaseAndClear(lastBend);
    }
    uint32_t controllerByte = 0;
    if (lastController) {
        controllerByte = activityByte(lastController->getData2() * 127.0f);
        releaseAndClear(lastController);
    }
    uint32_t programBit = 0;
    if (lastProgram) {
        programBit = kProgramBit;
        releaseAndClear(lastProgram);
    }
    changed = 0;
    return (controllerByte * 65536u + bendByte * 256u + programBit) | velocityByte;
}

} // namespace ostrel_model
