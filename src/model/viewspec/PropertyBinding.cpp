/*
 * Sends widget changes to an entity property as set commands. Int and float changes box the number
 * as an object first, while objectChanged passes its object on as it is; all three end in sendSet,
 * which adds the element index and sends.
 */
#include "model/viewspec/PropertyBinding.h"

#include "base/Float.h"
#include "base/Integer.h"
#include "event/PropertyCommand.h"

namespace ostrel_model {

using ostrel_base::Command;
using ostrel_base::EntityId;
using ostrel_base::MemoryManager;
using ostrel_event::PropertyCommand;

PropertyBinding* PropertyBinding::create(MemoryManager* mm, const EntityId& viewEid, uint32_t tag,
                                         const EntityId& targetEid, uint32_t propertyId, int32_t index)
{
    // Builds on the empty form, so the real tag, target, property and index replace its defaults
    // only after init has run.
    PropertyBinding* binding = createEmpty(mm, viewEid);
    if (binding) {
        binding->setTag(tag);
        binding->setTargetEid(targetEid);
        binding->propertyId = propertyId;
        binding->index = index;
    }
    return binding;
}

PropertyBinding* PropertyBinding::createEmpty(MemoryManager* mm, const EntityId& viewEid)
{
    auto* binding = ostrel_base::create<PropertyBinding>(mm);
    if (binding) {
        binding->init(viewEid);
        binding->propertyId = 0;
        binding->index = -1;
    }
    return binding;
}

PropertyBinding* PropertyBinding::createForProperty(MemoryManager* mm, uint32_t propertyId, int32_t index)
{
    return create(mm, EntityId{}, 0, EntityId{}, propertyId, index);
}

void PropertyBinding::sendSet(uint32_t widgetIndex, ostrel_base::Object* value, bool indexField)
{
    const uint32_t at = effectiveIndex(index, widgetIndex);
    ostrel_base::Integer* args = ostrel_base::Integer::create(MM(), int32_t(at));
    PropertyCommand* command = PropertyCommand::createSet(MM(), viewEid, targetEid, propertyId, args, value);
    if (!command)
        return;
    // Only the int path asks for this. Float and object changes leave the index field alone, so a
    // receiver has to read the index from args for them.
    if (indexField)
        command->setIndex(int32_t(at));
    send(command);
}

void PropertyBinding::intValueChanged(uint32_t widgetIndex, int32_t value, uint64_t, Command** undoOut)
{
    // Cleared before the send, so the caller can't take a leftover pointer for an undo command.
    if (undoOut)
        *undoOut = nullptr;
    sendSet(widgetIndex, ostrel_base::Integer::create(MM(), value), true);
}

void PropertyBinding::floatValueChanged(uint32_t widgetIndex, uint64_t, Command** undoOut, float value)
{
    if (undoOut)
        *undoOut = nullptr;
    sendSet(widgetIndex, ostrel_base::Float::create(MM(), value), false);
}

void PropertyBinding::objectChanged(uint32_t widgetIndex, uint32_t, ostrel_base::Object* object)
{
    sendSet(widgetIndex, object, false);
}

ostrel_base::Object* PropertyBinding::clone()
{
    PropertyBinding* copy = createEmpty(MM(), viewEid);
    if (!copy)
        return nullptr;
    copy->copyFrom(this);
    // copyFrom is not overridden in this class, so the property id and index have to be copied
    // separately.
    copy->propertyId = propertyId;
    copy->index = index;
    return copy;
}

void PropertyBinding::deInit()
{
    propertyId = 0;
    index = -1;
    Binding::deInit();
}

} // namespace ostrel_model
