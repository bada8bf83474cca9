/*
 * Carries out the transport commands that TrRemoteDispatch sends, and leaves other events to the
 * base class except the make-group-active one, which is dropped. A valid command takes one of
 * three paths: without a session only a few keys have an effect, some keys run the base class's
 * shared actions, and the rest set parameters on the master clock module.
 */
#include "model/remote/TrRemoteManager.h"

#include "base/Float.h"
#include "base/Integer.h"
#include "base/StandardEvents.h"
#include "model/framework/Module.h"
#include "model/remote/TrRemoteDispatch.h"
#include "model/remote/TransportCtlrSpec.h"
#include "model/session/Session.h"

#include <cmath>

namespace ostrel_model {

using namespace ostrel_base;
using K = TransportCtlrSpec;

TrRemoteManager* TrRemoteManager::make(MemoryManager* mm, TransportCtlrSpec* spec, uint32_t index)
{
    auto* manager = Object::construct<TrRemoteManager>(mm);
    if (manager)
        manager->setup(spec, index);
    return manager;
}

void TrRemoteManager::handleEvent(Event* event, uint64_t* result1, uint64_t* result2)
{
    if (!event)
        return;
    log("TrRemoteManager.handleEvent: %d this: %p\n", int(event->getType()), static_cast<void*>(this));
    if (event->getType() == TrRemoteDispatch::kRmTransportCommand)
        handleRemoteCommand(event);
    else if (event->getType() != kRmMakeGroupActive)
        RemoteManagerBase::handleEvent(event, result1, result2);
}

void TrRemoteManager::handleRemoteCommand(Event* event)
{
    auto* message = dynamic_cast<StandardMessage*>(event);
    auto* keyObject = message ? dynamic_cast<Integer*>(message->getArgObject()) : nullptr;
    auto* valueObject = message ? dynamic_cast<Float*>(message->getValueObject()) : nullptr;
    // NaN and infinity are rejected here because the value is later converted to int for a log
    // line and scaled into parameters.
    if (!keyObject || !valueObject || !std::isfinite(valueObject->getValue()))
        return;
    const uint32_t key = uint32_t(keyObject->getValue());
    const float value = valueObject->getValue();
    log("TrRemoteManager.handleRemoteCommand: %d value: %f\n", int(key), double(value));
    if (!currSession) {
        withoutSession(key, value);
        return;
    }
    const bool pressed = value > 0.0f;
    switch (key) {
    case K::kRtaRec:
        log("TrRemoteManager, RTA, value: %d\n", int(value));
        if (pressed)
            toggleRtaRecording();
        return;
    case K::kRewind:
        if (pressed)
            toggleTransport();
        return;
    case K::kPanic:
        midiPanic();
        return;
    default:
        break;
    }
    // Without a master clock the remaining keys are ignored.
    if (Module* clock = masterClock())
        onClock(clock, key, value);
}

void TrRemoteManager::onClock(Module* clock, uint32_t key, float value)
{
    const bool pressed = value > 0.0f;
    switch (key) {
    case K::kStop:
    case K::kPlay:
        // Each key writes a fixed state instead of toggling, so a second press of play leaves the
        // run state at 1. A value of 0, as on release, changes nothing.
        if (pressed)
            clock->setIndexedParamValue(kClockRunState, 0, ParamValue::fromInt(key == K::kPlay ? 1 : 0));
        break;
    case K::kRecord:
        log("TrRemoteManager.handleRemoteCommand, REC: %f\n", double(value));
        // Unlike stop and play, this also acts on 0: recording is set to 1 by a value above 0 and
        // back to 0 when the value returns to 0.
        clock->setIndexedParamValue(kClockRecord, 0, ParamValue::fromInt(pressed ? 1 : 0));
        break;
    case K::kGroove:
        // The value is scaled by 100, so 0.5 sets the amount to 50.0.
        clock->setIndexedParamValue(kGrooveAmount, 0, ParamValue::fromFloat(value * 100.0f));
        break;
    default:
        break;
    }
}

void TrRemoteManager::withoutSession(uint32_t key, float value)
{
    // With no session the groove control drives the mixer master volume instead, on the same
    // scale: 0.25 sets 25.0.
    if (key == K::kGroove)
        setMixerMasterVolume(value * 100.0f);
    else if (key == K::kRtaRec)
        toggleRtaRecording();
}

} // namespace ostrel_model
