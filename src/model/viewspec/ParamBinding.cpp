/*
 * Turns a widget's value changes into parameter commands for one element of a module parameter.
 * The int and float entry points wrap the value in a ParamValue and meet in sendValue, which
 * builds the command, hands back an undo copy if asked and then sends. The commands are built from
 * the ids, parameter and index held at that moment, so a setter call affects the next change, not
 * earlier ones.
 */
#include "model/viewspec/ParamBinding.h"

#include "event/ParamChangeCommand.h"

namespace ostrel_model {

using ostrel_base::Command;
using ostrel_base::EntityId;
using ostrel_base::MemoryManager;
using ostrel_base::ParamValue;
using ostrel_event::ParamChangeCommand;

ParamBinding* ParamBinding::create(MemoryManager* mm, const EntityId& viewEid, uint32_t tag, const EntityId& targetEid,
                                   uint32_t paramId, int32_t index)
{
    auto* binding = ostrel_base::create<ParamBinding>(mm);
    if (binding)
        binding->init(viewEid, tag, targetEid, paramId, index);
    return binding;
}

ParamBinding* ParamBinding::createEmpty(MemoryManager* mm, const EntityId& viewEid)
{
    auto* binding = ostrel_base::create<ParamBinding>(mm);
    if (binding)
        binding->initEmpty(viewEid);
    return binding;
}

ParamBinding* ParamBinding::createForParam(MemoryManager* mm, uint32_t paramId, int32_t index)
{
    // Commands carry these default ids as view and target until the caller sets real ones.
    return create(mm, EntityId{}, 0, EntityId{}, paramId, index);
}

void ParamBinding::init(const EntityId& viewEid, uint32_t newTag, const EntityId& newTargetEid, uint32_t newParamId,
                        int32_t newIndex)
{
    Binding::init(viewEid);
    tag = newTag;
    targetEid = newTargetEid;
    paramId = newParamId;
    index = newIndex;
}

void ParamBinding::initEmpty(const EntityId& viewEid)
{
    Binding::init(viewEid);
    paramId = 0;
    index = -1;
}

void ParamBinding::sendValue(uint32_t widgetIndex, int32_t presetNum, const ParamValue& value, uint64_t senderRef,
                             Command** undoOut)
{
    ParamChangeCommand* command =
        ParamChangeCommand::create(MM(), viewEid, targetEid, paramId, effectiveIndex(index, widgetIndex), value, senderRef);
    // Nothing is sent in this case and *undoOut is not written, so a caller has to set it to null
    // beforehand to tell.
    if (!command)
        return;
    if (undoOut) {
        // Cloned so that only the copy gets presetNum, while the sent command keeps the preset it
        // was created with: for presetNum 3 the undo names preset 3. A failed clone stores null,
        // yet the change is still sent.
        ParamChangeCommand* undo = command->clone();
        if (undo)
            undo->setPresetNum(presetNum);
        *undoOut = undo;
    }
    send(command);
}

void ParamBinding::intValueChanged(uint32_t widgetIndex, int32_t value, uint64_t senderRef, Command** undoOut)
{
    // With kCurrentPreset the undo copy is not tied to a numbered preset; a caller that knows the
    // number uses the AtIndex form.
    intValueChangedAtIndex(widgetIndex, ParamChangeCommand::kCurrentPreset, value, senderRef, undoOut);
}

void ParamBinding::intValueChangedAtIndex(uint32_t widgetIndex, int32_t presetNum, int32_t value, uint64_t senderRef,
                                          Command** undoOut)
{
    sendValue(widgetIndex, presetNum, ParamValue::fromInt(value), senderRef, undoOut);
}

void ParamBinding::floatValueChanged(uint32_t widgetIndex, uint64_t senderRef, Command** undoOut, float value)
{
    floatValueChangedAtIndex(widgetIndex, ParamChangeCommand::kCurrentPreset, senderRef, undoOut, value);
}

void ParamBinding::floatValueChangedAtIndex(uint32_t widgetIndex, int32_t presetNum, uint64_t senderRef,
                                            Command** undoOut, float value)
{
    sendValue(widgetIndex, presetNum, ParamValue::fromFloat(value), senderRef, undoOut);
}

void ParamBinding::setDefaultValue(uint32_t widgetIndex)
{
    send(ParamChangeCommand::createSetDefault(MM(), viewEid, targetEid, paramId, effectiveIndex(index, widgetIndex), 0));
}

ostrel_base::Object* ParamBinding::clone()
{
    ParamBinding* copy = createEmpty(MM(), viewEid);
    if (!copy)
        return nullptr;
    copy->copyFrom(this);
    // copyFrom is not overridden in this class, so its own two fields are assigned by hand; a new
    // field needs a line here too.
    copy->paramId = paramId;
    copy->index = index;
    return copy;
}

void ParamBinding::deInit()
{
    paramId = 0;
    index = -1;
    Binding::deInit();
}

} // namespace ostrel_model
