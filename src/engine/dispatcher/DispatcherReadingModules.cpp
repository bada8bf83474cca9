// Modules that enter a group: from a module file (import, insert, settings) and new ones from
// the catalogue's prototypes. A module read from a file moves into the receiving group's scope
// under a new id, with its stored references to module ids rewritten through the old-to-new
// map (a reference to a module that did not come with it names none), and arrives with no
// port connections. Its 1022 goes to the AU helper, which sends it on to the engine.
//
// Threads: the dispatcher's thread only.

#include "engine/dispatcher/Dispatcher.h"
#include "engine/dispatcher/DispatcherEventRows.h"
#include "engine/dispatcher/DispatcherReadingSupport.h"

#include "base/ArrayList.h"
#include "base/EntityRef.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/String.h"
#include "event/ModelEditCommand.h"
#include "model/framework/Module.h"
#include "model/framework/ModuleIoConfig.h"

#include <algorithm>
#include <string>

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::EntityId;
using ostrel_base::Event;
using ostrel_base::HashMap;
using ostrel_base::Integer;
using ostrel_base::Object;
using ostrel_base::String;
using ostrel_event::ModelEditCommand;

namespace {



ModelEditCommand* commandOf(Dispatcher* d, Event* event, const char* operation)
{
    auto* cmd = dynamic_cast<ModelEditCommand*>(event);
    if (!cmd)
        d->logError("Dispatcher.%s, not a model edit command: %p\n", operation, static_cast<void*>(event));
    return cmd;
}

String* appended(Dispatcher* d, String* name, Object* suffix)
{
    std::string text = name ? name->getChars() : "";
    text += textOf(suffix);
    return String::create(d->getMemoryManager(), text.c_str());
}

// Element `i` of an arg2List of Integers; `dflt` when there is none.
int32_t listValue(Object* list, uint32_t i, int32_t dflt)
{
    auto* l = dynamic_cast<ArrayList*>(list);
    auto* v = l ? dynamic_cast<Integer*>(l->get(i)) : nullptr;
    return v ? v->getValue() : dflt;
}

} // namespace

void Dispatcher::moveModuleIntoScope(Module* module, int32_t scope, uint32_t needsConnection)
{
    const int32_t readScope = int32_t(module->getEntityId().scope);
    HashMap* map = HashMap::create(MM(), kEntityMapBuckets);
    module->retain();
    module->removeFromDomain();
    module->renewEid(scope, map);
    // Stored targets follow the module to its new number; one that named another module of
    // the file's world names none here rather than whichever module now has that number.
    module->remapEids(this, readScope, map);
    module->clearPortRefsForAllPresets();
    module->setNeedsConn(needsConnection);
    module->release();
}

void Dispatcher::importModule(Event* command)
{
    ModelEditCommand* cmd = commandOf(this, command, "importModule");
    if (!cmd)
        return;
    Module* module = readModule(dynamic_cast<String*>(cmd->getArgObject()));
    if (!module)
        return;
    moveModuleIntoScope(module, int32_t(cmd->getModelId().scope), 1);
    prepAndAddModule(module, cmd->getModelId(), -1, 0, nullptr, 1, 0, 0);
}

void Dispatcher::loadModuleFromPresetFile(Event* command)
{
    ModelEditCommand* cmd = commandOf(this, command, "loadModuleFromPresetFile");
    if (!cmd)
        return;
    log("Dispatcher loadModuleFromPresetFile: %s\n", textOf(cmd->getArgObject()));
    Module* module = readModule(dynamic_cast<String*>(cmd->getArgObject()));
    if (!module) {
        logError("Dispatch, could not load module from: %s\n", textOf(cmd->getArgObject()));
        return;
    }
    moveModuleIntoScope(module, int32_t(cmd->getModelId().scope), 1);
    if (dynamic_cast<String*>(cmd->getIoConfig()))
        module->setName(appended(this, module->getName(), cmd->getIoConfig()));
    addNewModule(module, cmd);
}

void Dispatcher::loadModuleSettings(Event* command)
{
    ModelEditCommand* cmd = commandOf(this, command, "loadModuleSettings");
    if (!cmd)
        return;
    log("Dispatcher loadModuleSettings: %s\n", textOf(cmd->getArgObject()));
    Module* module = readModule(dynamic_cast<String*>(cmd->getArgObject()));
    if (!module)
        return;
    moveModuleIntoScope(module, int32_t(cmd->getModelId().scope), 0);
    cmd->setModelObject(module);
    cmd->setTarget(cmd->getModelId());
    sendEventToTarget(cmd);
}

void Dispatcher::createModule(Event* command)
{
    ModelEditCommand* cmd = commandOf(this, command, "createModule");
    if (!cmd)
        return;
    const int32_t scope = int32_t(cmd->getModelId().scope);
    log("Dispatcher.createModule, parent scope: %d\n", int(scope));
    Module* proto = getProtoModule(dynamic_cast<String*>(cmd->getArgObject()));
    if (!proto) {
        logError("Dispatch, no proto module for ref: %s\n", textOf(cmd->getArgObject()));
        return;
    }
    const EntityId p = proto->getEntityId();
    log("Dispatcher.createModule, protoMod EID: %d.%d.%d.%d\n", int(p.domain), int(p.scope), int(p.type), int(p.id));
    Module* module = nullptr;
    {
        reading::ScopeGuard guard(this, scope);
        module = dynamic_cast<Module*>(proto->clone());
        // A clone comes without a directory entry; the group addresses its modules by id.
        const EntityId id = module ? module->getEntityId() : EntityId{};
        if (module && (id == EntityId{} || getEntity(id) != module))
            addEntityAutoId(module, scope, Module::kEntityType);
    }
    if (!module) {
        logError("Dispatch, the prototype of %s could not be cloned\n", textOf(cmd->getArgObject()));
        return;
    }
    module->setName(cmd->getCreateArg() ? appended(this, proto->getName(), cmd->getCreateArg())
                                        : appended(this, proto->getName(), nullptr));
    addNewModule(module, cmd);
}

void Dispatcher::addNewModule(Module* module, Event* command)
{
    ModelEditCommand* cmd = commandOf(this, command, "addNewModule");
    if (!cmd || !module)
        return;
    log("Dispatcher.addNewModule\n");
    ModuleIoConfig* config = nullptr;
    if (!chooseIoConfig(module, cmd, &config)) {
        // The interface repeats the request with the configuration chosen; this one is dropped.
        module->removeFromDomain();
        return;
    }
    if (config) {
        reading::ScopeGuard guard(this, int32_t(cmd->getModelId().scope));
        applyIoConfig(module, config);
    }
    const uint32_t total = uint32_t(std::max(1, listValue(cmd->getArg2List(), 0, 1)));
    const uint32_t current = uint32_t(std::max(0, listValue(cmd->getArg2List(), 1, 0)));
    log("Dispatcher.addNewModule, totalPresets: %d curr: %d\n", int(total), int(current));
    prepAndAddModule(module, cmd->getModelId(), cmd->getIndex(), cmd->getFlags(), cmd->getExtraEvents(), total,
                     current, cmd->getValue());
}

void Dispatcher::prepAndAddModule(Module* module, const EntityId& parent, int32_t index, uint32_t flags,
                                  Object* extraEvents, uint32_t totalPresets, uint32_t currentPreset,
                                  uint64_t value)
{
    if (!module)
        return;
    log("Dispatcher.prepAndAddModule, %s\n", textOf(module->getName()));
    if (EngineContext* context = getEngineContext()) {
        module->setEngineContext(context);
        module->preProdSetup(context);
    }
    deliverModuleMetasForRefList(module->getAllModRefStr(), event_rows::kInterfaceEid, 0);
    module->setCurrPreset(0, 0, MM());
    // The current preset must exist, whatever the count asked for.
    module->ensurePresetCount(std::max(totalPresets, currentPreset + 1));
    module->setCurrPreset(int32_t(currentPreset), 0, MM());
    sendInitEntity(event_rows::kInterfaceEid, module, parent, index, flags, extraEvents, value);
}

} // namespace ostrel_model
