/*
 * Turns the MIDI state gathered by the inline tracking code into reports, as a list of groups or
 * as one packed word. Both forms read the held notes without altering them, but consume the last
 * bend, controller and program events and the changed flag. They therefore share one pending
 * change: whichever runs first takes it, and the other then reports nothing until another event is
 * tracked.
 */
#include "model/framework/MidiTracker.h"

#include "base/ParamValueArray.h"
#include "base/SaturatingCast.h"
#include "base/Visitor.h"
#include "event/MidiEvent.h"

#include <cmath>

namespace ostrel_model {

using ostrel_base::MemoryManager;
using ostrel_base::ParamValueArray;
using ostrel_event::MidiEvent;

namespace {

// One byte of the activity word: trunc(value), kept to its low eight bits. A value that is not
// a number, or is far outside the data range, gives 0 instead of an undefined conversion.
uint32_t activityByte(float value)
{
    const double whole = std::trunc(double(value));
    // Written as a negated range test so that a NaN, which fails both comparisons, also ends up
    // here.
    if (!(whole > -1.0e9 && whole < 1.0e9))
        return 0;
    // Going through int64_t keeps negative values defined, since converting a negative double
    // straight to unsigned is not. The byte wraps rather than clamps: -1 gives 255 and 300 gives
    // 44.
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
    MemoryManager* mm = ownerManager();
    // This event keeps its note-on type for good, because getLastHeldNote rewrites only its
    // channel and data.
    ostrel_base::assignRetained(lastHeld, MidiEvent::createNoteOn(mm, 0, 0.0f, 0.0f));
    ostrel_base::assignRetained(lastBend, MidiEvent::createPitchWheel(mm, 0, 0.0f));
    ostrel_base::assignRetained(lastController, MidiEvent::createControlChange(mm, 0, 0, 0.0f));
    ostrel_base::assignRetained(lastProgram, MidiEvent::createProgramChange(mm, 0, 0));
    heldCount = 0;
    recent = 0;
    changed = 0;
}

void MidiTracker::deInit()
{
    releaseAndClear(lastHeld);
    releaseAndClear(lastBend);
    releaseAndClear(lastController);
    releaseAndClear(lastProgram);
    heldCount = 0;
    // With no bit set, the last-event getters answer null instead of a released copy.
    recent = 0;
    Object::deInit();
}

void MidiTracker::traverse(ostrel_base::Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(lastHeld, arg);
    visitor->visit(lastBend, arg);
    visitor->visit(lastController, arg);
    visitor->visit(lastProgram, arg);
}

MidiEvent* MidiTracker::getLastHeldNote() const
{
    if (heldCount == 0 || !lastHeld)
        return nullptr;
    // Notes stand in order of arrival and endNote closes gaps, so after 60 and 64 are held and 64
    // ends, 60 is shown again.
    const HeldNote& note = held[heldCount - 1];
    lastHeld->setChannel(note.channelWord);
    lastHeld->setData1(note.data1);
    lastHeld->setData2(note.data2);
    return lastHeld;
}

void MidiTracker::appendActivityValues(ParamValueArray* list, int32_t tag)
{
    // A null list returns before anything is taken, so the change stays pending for the next
    // report.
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
    if (const MidiEvent* bend = takeRecent(kBendSet, lastBend))
        appendGroup(list, tag, int32_t(bend->getType()), 0, bend->getData2(), int32_t(bend->getChannel()) + 1);
    if (const MidiEvent* controller = takeRecent(kControllerSet, lastController))
        appendGroup(list, tag, int32_t(controller->getType()), controller->getControllerNumber(),
                    controller->getData2(), int32_t(controller->getChannel()) + 1);
    // Only the type and channel are passed on; number and value are always 0 here.
    if (const MidiEvent* program = takeRecent(kProgramSet, lastProgram))
        appendGroup(list, tag, int32_t(program->getType()), 0, 0.0f, int32_t(program->getChannel()) + 1);
    changed = 0;
}

uint32_t MidiTracker::getActivityWord()
{
    if (!changed)
        return 0;
    const MidiEvent* held = getLastHeldNote();
    const uint32_t velocityByte = held ? activityByte(held->getVelocity() * 127.0f) : 0;
    uint32_t bendByte = 0;
    if (const MidiEvent* bend = takeRecent(kBendSet, lastBend))
        bendByte = activityByte((bend->getData2() + 1.0f) * 63.5f);
    uint32_t controllerByte = 0;
    if (const MidiEvent* controller = takeRecent(kControllerSet, lastController))
        controllerByte = activityByte(controller->getData2() * 127.0f);
    const uint32_t programBit = takeRecent(kProgramSet, lastProgram) ? kProgramBit : 0;
    changed = 0;
    // The fields do not overlap: controller 1.0, bend 0.0 and velocity 1.0 without a program
    // change give bytes 127, 63 and 127, so 0x7F3F7F.
    return (controllerByte * 65536u + bendByte * 256u + programBit) | velocityByte;
}

} // namespace ostrel_model
