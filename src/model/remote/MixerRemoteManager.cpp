/*
 * Applies the commands of a mixer surface to the session. handleEvent sorts the events,
 * handleRemoteCommand unpacks a parameter command, and handleRemoteSetParam finds the stack and
 * picks a helper by parameter id. The helpers share one convention for values: a fraction for
 * continuous controls, 0.5 and above for on, and -1 for a toggle of the present state. No bank is
 * kept here, because each command already carries its full stack index.
 */
#include "model/remote/MixerRemoteManager.h"

#include "base/Integer.h"
#include "event/RemoteParamCommand.h"
#include "model/framework/ModuleMeta.h"
#include "model/framework/ParamMeta.h"
#include "model/framework/StandardModule.h"
#include "model/remote/MixerCtlrSpec.h"
#include "model/remote/MixerRemoteDispatch.h"
#include "model/session/Group.h"
#include "model/session/Session.h"

#include <cmath>

namespace ostrel_model {

using namespace ostrel_base;
using ostrel_event::RemoteParamCommand;

namespace {

// -1 asks for a toggle of the current state.
constexpr float kMixerToggle = -1.0f;

// Null or an object of another class reads as 0, so toggling a property that holds no integer
// turns it on.
int32_t mixerIntOf(Object* o)
{
    auto* i = dynamic_cast<Integer*>(o);
    return i ? i->getValue() : 0;
}

} // namespace

MixerRemoteManager* MixerRemoteManager::make(MemoryManager* mm, MixerCtlrSpec* spec, uint32_t index)
{
    auto* manager = Object::construct<MixerRemoteManager>(mm);
    if (manager)
        manager->setup(spec, index);
    return manager;
}

void MixerRemoteManager::handleEvent(Event* event, uint64_t* result1, uint64_t* result2)
{
    if (!event)
        return;
    log("MixerRemoteManager.handleEvent: %d\n", int(event->getType()));
    switch (event->getType()) {
    case MixerRemoteDispatch::kRmParamCommand:
        handleRemoteCommand(event);
        return;
    // The bank number in the message is not read; the event only brings up the mixer view, and
    // does nothing without a session.
    case MixerRemoteDispatch::kRmSetBank:
        log("MixerRemoteManager.handleEvent, SET BANK\n");
        if (currSession)
            currSession->sendSessionCommand(kSessionMixerView);
        return;
    // Ends here on purpose of the switch: the base class does not get to see this event.
    case kRmMakeGroupActive:
        return;
    default:
        RemoteManagerBase::handleEvent(event, result1, result2);
    }
}

void MixerRemoteManager::handleRemoteCommand(Event* event)
{
    // The event number alone is not enough; an event of another class carrying it is dropped.
    auto* command = dynamic_cast<RemoteParamCommand*>(event);
    if (!command)
        return;
    const float value = command->getParamValue().asFloat();
    log("MixerRemoteManager.handleRemoteCommand, pid: %d value: %f\n", int(command->getWord2()), double(value));
    handleRemoteSetParam(command->getWord1(), command->getWord2(), command->getWord3(), value);
}

Group* MixerRemoteManager::getGroup(uint32_t column, uint32_t section)
{
    if (!currSession)
        return nullptr;
    // The 1 skips the session's first group: stack 10 becomes group 11, which needs at least
    // twelve groups. The sum is made in 64 bits because in 32 a column of 4294967295 would wrap to
    // 0 and reach that first group.
    const uint64_t at = uint64_t(column) + uint64_t(section) * 8 + 1;
    return at < currSession->getNumGroups() ? currSession->getGroupAt(uint32_t(at)) : nullptr;
}

void MixerRemoteManager::handleRemoteSetParam(uint32_t stackIndex, uint32_t paramId, uint32_t index, float value)
{
    Group* group = getGroup(stackIndex, 0);
    log("MixerRemoteManager.handleRemoteSetParam, group: %p param: %d value: %f\n", static_cast<void*>(group),
        int(paramId), double(value));
    // NaN and infinity stop here. Further on, NaN would compare as off in the switches and be
    // written into the scaled parameters.
    if (!group || !std::isfinite(value))
        return;
    auto* module = dynamic_cast<StandardModule*>(group->getGroupOut());
    if (!module)
        return;
    switch (paramId) {
    case MixerCtlrSpec::kParamMute:
    case MixerCtlrSpec::kParamSolo:
        setSwitch(module, paramId, index, value);
        break;
    case MixerCtlrSpec::kParamVolume:
    case MixerCtlrSpec::kParamPan:
    case MixerCtlrSpec::kParamAux:
        log("MixerRemoteManager.handleRemoteSetParam, paramId: %d index: %d stackIdx: %d\n", int(paramId),
            int(index), int(stackIndex));
        setScaled(module, paramId, index, value);
        break;
    // Audio record is a property of the stack's output module, while loop exit below is one of the
    // stack itself.
    case MixerCtlrSpec::kParamAudioRec:
        setSwitchProperty(module, Group::kPropAudioRecEnable, value);
        break;
    case MixerCtlrSpec::kParamExitLoop:
        setSwitchProperty(group, Group::kPropExitLoop, value);
        break;
    case MixerCtlrSpec::kParamPrevPreset:
        stepPreset(group, value, -1);
        break;
    case MixerCtlrSpec::kParamNextPreset:
        stepPreset(group, value, 1);
        break;
    // Ids without a case above concern the main and alternate outputs, not the stack that was
    // looked up.
    default:
        handleOutputParam(paramId, value);
    }
}

// Volumes accept any value and are turned into whole steps of 0 to 127: 0.5 gives 63.5, cut to 63,
// and 1 gives 127. They are handled first because the test after them lets only a toggle through.
void MixerRemoteManager::handleOutputParam(uint32_t paramId, float value)
{
    switch (paramId) {
    case MixerCtlrSpec::kParamMainVolume:
        handleMainVolume(std::trunc(value * 127.0f), 0);
        return;
    case MixerCtlrSpec::kParamAltVolume:
        handleAltVolume(std::trunc(value * 127.0f), 0);
        return;
    default:
        break;
    }
    // Mute and record of the outputs can only be toggled from here; a plain 0 or 1 has no effect.
    if (value != kMixerToggle)
        return;
    switch (paramId) {
    case MixerCtlrSpec::kParamMainMute:
        toggleMainMute();
        break;
    case MixerCtlrSpec::kParamAltMute:
        toggleAltMute();
        break;
    case MixerCtlrSpec::kParamMainRec:
        toggleMainRec();
        break;
    case MixerCtlrSpec::kParamAltRec:
        toggleAltRec();
        break;
    default:
        break;
    }
}

void MixerRemoteManager::setSwitch(StandardModule* module, uint32_t paramId, uint32_t index, float value)
{
    int32_t on = value >= 0.5f ? 1 : 0;
    // Comes after the threshold test because -1 would otherwise count as off. The exact comparison
    // works since -1 has an exact float form and is passed on without arithmetic.
    if (value == kMixerToggle)
        on = module->getIndexedParamById(paramId, index).asInt() == 0 ? 1 : 0;
    module->setIndexedParamValue(paramId, index, ParamValue::fromInt(on));
}

// Maps a fraction onto the parameter's own range, 0 to its minimum and 1 to its maximum. With a
// range of -60 to 12, 0.5 gives -60 + 72 x 0.5 = -24.
void MixerRemoteManager::setScaled(StandardModule* module, uint32_t paramId, uint32_t index, float value)
{
    ModuleMeta* meta = module->getModuleMeta();
    ParamMeta* param = meta ? meta->getParamMetaById(paramId) : nullptr;
    // Without the parameter's description there is no range to scale to, so the module is left as
    // it is.
    if (!param)
        return;
    const float min = param->getMinFloat();
    const float max = param->getMaxFloat();
    const float v = min + (max - min) * value;
    log("MixerRemoteManager.handleRemoteSetParam, min: %f max: %f set vol: %f\n", double(min), double(max),
        double(v));
    module->setIndexedParamValue(paramId, index, ParamValue::fromFloat(v));
}

// Follows the same on, off and toggle rule as setSwitch, but for an entity's property, whose value
// is wrapped in an Integer.
void MixerRemoteManager::setSwitchProperty(Entity* entity, uint32_t propertyId, float value)
{
    int32_t on = value >= 0.5f ? 1 : 0;
    if (value == kMixerToggle)
        on = mixerIntOf(entity->getProperty(propertyId, nullptr)) == 0 ? 1 : 0;
    entity->setProperty(propertyId, Integer::create(MM(), on), nullptr);
}

void MixerRemoteManager::stepPreset(Group* group, float value, int32_t step)
{
    // The sign is ignored so that both a press of 1 and a toggle of -1 make a step, while a
    // release of 0 does not. Exactly 0.5 is still too little.
    if (std::fabs(value) <= 0.5f)
        return;
    const int32_t current = group->getCurrentPresetIndex();
    const int32_t next = current + step;
    // Steps do not wrap. With five presets, a step up from 4 gives 5 and is refused; a step down
    // from 0 gives -1, which the signed type lets this test catch. A group without presets refuses
    // every step.
    if (next < 0 || next >= int32_t(group->getNumPresets()))
        return;
    group->setNextPresetNumParam(next);
    group->setSessionChanged();
}

} // namespace ostrel_model
