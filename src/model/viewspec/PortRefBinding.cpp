/*
 * Edits a port-reference parameter from menu choices. objectValueChanged reads the chosen port out
 * of the value, picks the command type and undo text from the selection type and module number,
 * then builds and sends one command. The port type and mode it sends come from the value, not from
 * the fields stored by init.
 */
#include "model/viewspec/PortRefBinding.h"

#include "base/String.h"
#include "event/ParamChangeCommand.h"

namespace ostrel_model {

using ostrel_base::EntityId;
using ostrel_base::ParamValue;
using ostrel_event::ParamChangeCommand;

PortRefBinding* PortRefBinding::create(ostrel_base::MemoryManager* mm, const EntityId& viewEid, uint32_t tag,
                                       const EntityId& targetEid, uint32_t portType, uint32_t portMode,
                                       uint32_t paramId)
{
    auto* binding = ostrel_base::create<PortRefBinding>(mm);
    if (binding)
        binding->init(viewEid, tag, targetEid, portType, portMode, paramId);
    return binding;
}

void PortRefBinding::init(const EntityId& viewEid, uint32_t newTag, const EntityId& newTargetEid, uint32_t newPortType,
                          uint32_t newPortMode, uint32_t newParamId)
{
    Binding::init(viewEid);
    tag = newTag;
    targetEid = newTargetEid;
    portType = newPortType;
    portMode = newPortMode;
    paramId = newParamId;
}

void PortRefBinding::objectValueChanged(uint32_t, uint32_t selectionType, const ParamValue& value,
                                        uint64_t commandValue, uint64_t undoRefNum, ostrel_base::String** descOut)
{
    const int16_t portId = value.payload.port.portIndex;
    const int16_t moduleId = value.getModuleId();
    log("PortRefBinding.objectValueChanged, mode: %d type: %d id: %d modId: %d \n", int(value.getPortMode()),
        int(value.getPortType()), int(portId), int(moduleId));
    log(".. paramId: %d\n", int(paramId));
    // The key is rebuilt from the value's four port parts, so nothing else the value holds goes
    // into the command.
    const ParamValue key = ParamValue::fromPortRef(value.getPortType(), value.getPortMode(), portId, moduleId);
    uint32_t type = 0;
    const char* description = nullptr;
    // Removal is decided before the no-module test, so a remove stays a remove even for module 0.
    if (selectionType == kSelectRemove) {
        log(".. selType 2, remove port ref\n");
        type = ParamChangeCommand::kRemovePortRef;
        description = "Remove Port Ref";
    } else if (selectionType == kSelectAdd) {
        log(".. selType 1, add port ref\n");
        // The cast is needed because the constant is unsigned: -999 in 16 bits is 65536 - 999 =
        // 64537, while a bare int16_t would be promoted to the int -999 and never match. Module 0
        // counts as no module too.
        if (moduleId == 0 || uint16_t(moduleId) == kNoModule16) {
            log(".. but is null, so clear\n");
            type = ParamChangeCommand::kClearPortRef;
            description = "Clear Port Ref";
        } else {
            type = ParamChangeCommand::kAddPortRef;
            description = "Add Port Ref";
        }
    } else {
        // Other selection types send nothing and leave *descOut unwritten, as does a failed create
        // below.
        return;
    }
    ParamChangeCommand* command =
        ParamChangeCommand::createWithType(MM(), viewEid, targetEid, type, paramId, 0, key, commandValue);
    if (!command)
        return;
    command->setUndoRefNum(int64_t(undoRefNum));
    if (descOut)
        *descOut = ostrel_base::String::create(MM(), description);
    send(command);
}

void PortRefBinding::deInit()
{
    portType = 0;
    portMode = 0;
    paramId = 0;
    Binding::deInit();
}

} // namespace ostrel_model
