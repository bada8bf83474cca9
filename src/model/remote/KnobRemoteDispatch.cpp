/*
 * Turns MIDI control changes and OSC messages from a knob box into numbered events for the remote
 * managers. Both entry points reduce their event to a press flag and a value and share
 * handleControl, which tries navigation first, then knobs, then buttons. The spec decides which
 * control an event belongs to. currManagerIndex ties the methods together: edits and module, page
 * and section steps go to the manager it names, while stack steps and the stack selector can move
 * it.
 */
#include "model/remote/KnobRemoteDispatch.h"

#include "base/Integer.h"
#include "base/ParamValueArray.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "event/OscEvent.h"
#include "model/remote/IpPortAddr.h"
#include "model/remote/KnobControllerSpec.h"

#include <cmath>

namespace ostrel_model {

using namespace ostrel_base;
using ostrel_event::MidiEvent;
using ostrel_event::OscEvent;
using KS = KnobControllerSpec;

KnobRemoteDispatch* KnobRemoteDispatch::make(MemoryManager* mm, KnobControllerSpec* spec, uint32_t broadcast,
                                             HashMap* sources, HashMap* destinations)
{
    auto* dispatch = Object::construct<KnobRemoteDispatch>(mm);
    if (!dispatch)
        return nullptr;
    dispatch->setup(spec, sources, destinations, broadcast);
    dispatch->controlCount = KS::kControlCount;
    dispatch->log("KnobRemoteDispatch.initSelf\n");
    return dispatch;
}

// Null when the controller spec is absent or of another type. Both event handlers test for that,
// and handleControl and navigationKey rely on it, using the result unchecked.
KnobControllerSpec* KnobRemoteDispatch::knobSpec() const { return dynamic_cast<KnobControllerSpec*>(controllerSpec); }

void KnobRemoteDispatch::handleMidiEvent(Object*, MidiEvent* event)
{
    KnobControllerSpec* spec = knobSpec();
    if (!event || !spec || event->getType() != MidiEvent::kControlChange)
        return;
    log("KnobRemoteDispatch, handle cc: %d val: %f ch: %d\n", int(event->getData1()), double(event->getData2()),
        int(event->getChannel()));
    // Finished here because handleControl has no case for the stack selector: it would try the
    // event only against navigation keys, knobs and buttons.
    if (spec->keyMatchesEvent(KS::kStackSelect, event)) {
        uint32_t kind = 0;
        const float value = spec->valueForEvent(event, KS::kStackSelect, &kind);
        selectManagerFromValue(kind, value);
        return;
    }
    // The box's buttons and knobs over MIDI act as their OSC forms do: a button counts as
    // pressed at controller value 127 (1.0 for the button parameter), released below it.
    const bool pressed = std::lround(double(event->getData2()) / double(MidiEvent::kDataScale)) >= 127;
    // MIDI brings no sender address, hence the null, which makes noteSender do nothing.
    handleControl(event, pressed, pressed ? 1.0f : 0.0f, nullptr);
}

void KnobRemoteDispatch::handleOscEvent(Event* event, Object* argument)
{
    auto* osc = dynamic_cast<OscEvent*>(event);
    KnobControllerSpec* spec = knobSpec();
    if (!osc || !spec || osc->getPort() != spec->getOscPortNum())
        return;
    const float value = osc->getValue();
    log("KnobRemoteDispatch, handle osc event: %s, %f\n", textOf(osc->getAddress()), double(value));
    // The comparison is exact, so 0.99 is no press, and a 0.0 sent on release does not step a
    // second time.
    handleControl(event, value == 1.0f, value, argument);
}

void KnobRemoteDispatch::handleControl(Event* event, bool pressed, float value, Object* sourceAddr)
{
    KnobControllerSpec* spec = knobSpec();
    // An unpressed navigation control leaves key at 0 and goes on to the knob and button lookups;
    // if neither matches, it ends without effect.
    if (const uint32_t key = pressed ? navigationKey(event) : 0) {
        // The peer is named before the step, so the feedback of this first step reaches it.
        noteSender(navOscAddr, kRmNavOscAddr, sourceAddr);
        navigate(key);
        return;
    }
    const int32_t knob = spec->indexForParamKnobMatching(event);
    if (knob >= 0) {
        uint32_t kind = 0;
        // The knob's value is read from the event again, since `value` is only 0 or 1 when the
        // event came over MIDI.
        const float knobValue = spec->valueForEvent(event, KS::kFirstKnob + uint32_t(knob), &kind);
        setParam(uint32_t(knob), kind, knobValue);
    } else {
        const int32_t button = spec->indexForButtonMatching(event);
        if (button < 0)
            return;
        // Truncated: a button is on only at its full value.
        setButtonParam(uint32_t(button), std::isfinite(value) ? int32_t(value) : 0);
    }
    // Reached only after a knob or button matched, so the sender of an unknown control never
    // becomes the edit address.
    noteSender(editOscAddr, kRmEditOscAddr, sourceAddr);
}

uint32_t KnobRemoteDispatch::navigationKey(Event* event)
{
    KnobControllerSpec* spec = knobSpec();
    // Relies on the navigation keys being consecutive. If two keys match the same event, the lower
    // one wins.
    for (uint32_t key = KS::kPrevStack; key <= KS::kNextSection; ++key)
        if (spec->keyMatchesEvent(key, event))
            return key;
    return 0;
}

void KnobRemoteDispatch::navigate(uint32_t key)
{
    switch (key) {
    case KS::kPrevStack:
        stepManager(-1);
        return;
    case KS::kNextStack:
        log("KnobRemoteDispatch::selectNextGroup\n");
        stepManager(1);
        return;
    default:
        // The manager codes run in the same order as the keys, so the distance from kPrevModule
        // carries over: kNextSection, five further on, gives 7536 + 5 = 7541. Reordering either
        // list breaks this.
        sendEventToManager(currManagerIndex, kRmPrevModule + (key - KS::kPrevModule));
        return;
    }
}

void KnobRemoteDispatch::stepManager(int32_t step)
{
    const uint32_t managers = getNumManagers();
    if (managers <= 1) {
        // The missing payload is what makes the manager step its own groups; switchManager sends
        // the same codes with an Integer.
        sendEventToManager(currManagerIndex, step < 0 ? kRmStackBack : kRmStackForward);
        return;
    }
    // There is no wrap-around: at index 2 of three managers a step forward fails the test 2 + 1 <
    // 3 and nothing is sent.
    if (step < 0 && currManagerIndex > 0) {
        log("KnobRemoteDispatch, selectPrevManager, index: %d\n", int(currManagerIndex - 1));
        switchManager(currManagerIndex - 1);
    } else if (step > 0 && currManagerIndex + 1 < managers) {
        switchManager(currManagerIndex + 1);
    }
}

void KnobRemoteDispatch::switchManager(uint32_t index)
{
    // The old manager is addressed through currManagerIndex, so the index may change only after
    // this message is out.
    sendEventToManager(currManagerIndex, kRmStackBack, nullptr, Integer::create(MM(), int32_t(index)));
    sendEventToManager(index, kRmStackForward, nullptr, Integer::create(MM(), int32_t(index)));
    currManagerIndex = index;
}

void KnobRemoteDispatch::selectManagerFromValue(uint32_t controlKind, float value)
{
    log("KnobRemoteDispatch.selectGroup: %f auto: %d\n", double(value), int(controlKind));
    const uint32_t managers = getNumManagers();
    if (managers == 0 || !std::isfinite(value))
        return;
    double wanted = 0.0;
    if (controlKind != 0) {
        // Rounds to the nearest index: with four managers 0.5 gives round(1.5), which is manager
        // 2.
        wanted = std::round(double(managers - 1) * double(value));
    } else {
        // Drops the fraction, so 2.9 names manager 2.
        wanted = std::trunc(double(value));
        if (!(wanted >= 0.0 && wanted <= double(managers - 1))) {
            log("KnobRemoteDispatch.selectGroupByValue, illegal index: %f\n", double(value));
            return;
        }
    }
    // Needed for the scaled case: with four managers 1.5 would round 4.5 up to 5, past the last
    // index 3. The test has to precede the conversion to unsigned, which is undefined for values
    // out of range.
    if (!(wanted >= 0.0 && wanted <= double(managers - 1)))
        return;
    const uint32_t index = uint32_t(wanted);
    // Several positions of a turning knob can land on one index; only a real change is announced
    // to the managers.
    if (index == currManagerIndex)
        return;
    log("KnobRemoteDispatch, selectManagerFromValue: %f index: %d\n", double(value), int(index));
    switchManager(index);
}

void KnobRemoteDispatch::setParam(uint32_t index, uint32_t controlKind, float value)
{
    // The manager reads these by position. The kind comes last, so index and value sit in the same
    // places as in the button message.
    ParamValueArray* args = ParamValueArray::create(MM(), 3);
    args->addInt(int32_t(index));
    args->addFloat(value);
    args->addInt(int32_t(controlKind));
    sendEventToManager(currManagerIndex, kRmSetParam, nullptr, args);
}

void KnobRemoteDispatch::setButtonParam(uint32_t index, int32_t value)
{
    log("KnobRemoteDispatch setButtonParam, index: %d value: %d\n", int(index), int(value));
    ParamValueArray* args = ParamValueArray::create(MM(), 2);
    args->addInt(int32_t(index));
    args->addInt(value);
    sendEventToManager(currManagerIndex, kRmSetButtonParam, nullptr, args);
}

void KnobRemoteDispatch::noteSender(IpPortAddr*& slot, uint32_t code, Object* sourceAddr)
{
    auto* addr = dynamic_cast<IpPortAddr*>(sourceAddr);
    // The slot is filled once and later senders are ignored. A null or foreign object leaves it
    // open for a later message.
    if (slot || !addr)
        return;
    // The slot and the message get separate clones, so neither holds the address object that came
    // with the event.
    assignRetained(slot, static_cast<IpPortAddr*>(addr->clone()));
    sendToManagers(makeMessage(code, nullptr, addr->clone()));
}

} // namespace ostrel_model
