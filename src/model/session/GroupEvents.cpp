// Group: the event dispatcher for what the structure concern handles (a module handed over
// by the dispatcher, the first-render message, the offline set-up commands) and the
// add-module-by-command path. Every other event goes to the model object's handler.

#include "model/session/Group.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/EntityRef.h"
#include "base/Integer.h"
#include "base/Long.h"
#include "base/PointerWrapper.h"
#include "base/String.h"
#include "event/ModelEditCommand.h"
#include "event/OfflineCommand.h"
#include "model/device/RenderContext.h"
#include "model/framework/Module.h"
#include "model/framework/Patchbay.h"

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::Domain;
using ostrel_base::EntityId;
using ostrel_base::Event;
using ostrel_base::Object;
using ostrel_event::ModelEditCommand;
using ostrel_event::OfflineCommand;

namespace {

// The dispatcher's own entity, where offline work is posted.
constexpr EntityId kDispatcherEntity{1, 0, 1, 1};

template <class T>
T* listItem(ArrayList* list, uint32_t index)
{
    return list ? dynamic_cast<T*>(list->get(index)) : nullptr;
}

template <class T>
T* wrappedItem(ArrayList* list, uint32_t index)
{
    auto* w = listItem<ostrel_base::PointerWrapper>(list, index);
    return w ? static_cast<T*>(w->getPointer()) : nullptr;
}

int64_t longItem(ArrayList* list, uint32_t index)
{
    if (auto* l = listItem<ostrel_base::Long>(list, index))
        return l->getValue();
    if (auto* i = listItem<ostrel_base::Integer>(list, index))
        return i->getValue();
    return 0;
}

EntityId refItem(ArrayList* list, uint32_t index)
{
    auto* r = listItem<ostrel_base::EntityRef>(list, index);
    return r ? r->getEntityId() : EntityId{};
}

} // namespace

void Group::handleEvent(Event* event, uint64_t* result1, uint64_t* result2)
{
    if (!event)
        return;
    switch (event->getType()) {
    case kAddModuleCommand:
        if (auto* cmd = dynamic_cast<ModelEditCommand*>(event)) {
            Module* module = dynamic_cast<Module*>(cmd->getModelObject());
            if (module && module->getEntityId().type == Module::kEntityType) {
                addModuleByCommand(module, cmd->getIndex(), cmd);
                return;
            }
        }
        break;
    case kFirstRenderSetup:
        startFirstRender();
        return;
    default:
        break;
    }
    CadmoModelObject::handleEvent(event, result1, result2);
}

int32_t Group::handleOfflineEvent(Event* event)
{
    auto* cmd = dynamic_cast<OfflineCommand*>(event);
    if (!cmd)
        return 0;
    log("Group.handleOfflineEvent, type: %d\n", int(cmd->getType()));
    // Offline work runs on the thread of the domain that builds the messages: the caller's.
    Domain* domain = Domain::getCurrentDomain();
    auto* messages = dynamic_cast<ArrayList*>(cmd->getArgObject());
    auto* args = dynamic_cast<ArrayList*>(cmd->getValueObject());
    switch (cmd->getType()) {
    case kOlGroupAddNewModule:
        log("Group.handleOFFLINEEvent kOlGroupAddNewModule\n");
        return olhAddNewModule(domain, messages, args);
    case kOlSetupForRendering: {
        log("Group.handleOFFLINEEvent kOlSetupGroupForRender\n");
        auto* context = dynamic_cast<RenderContext*>(wrappedItem<Object>(args, 0));
        OLH_SetupForRendering(domain, messages, refItem(args, 3), context, uint32_t(longItem(args, 2)));
        return 1;
    }
    case kOlBuildAllUiUpdates: {
        auto* target = dynamic_cast<ostrel_base::EntityRef*>(cmd->getValueObject());
        const EntityId ui = target ? target->getEntityId() : EntityId{};
        log("Group.handleOFFLINEEvent kOlBuildAllUiUpdateMessages, UI DOM: %d\n", int(ui.domain));
        OLH_buildAllUiUpdateMessages(domain, messages, ui);
        return 1;
    }
    default:
        return 0;
    }
}

int32_t Group::olhAddNewModule(Domain* domain, ArrayList* messages, ArrayList* args)
{
    auto* module = dynamic_cast<Module*>(wrappedItem<Object>(args, 0));
    if (!module || indexOfModule(module) < 0) {
        logError("Group.handleOFFLINEEvent kOlGroupAddNewModule, no module of this group\n");
        return 0;
    }
    const uint32_t flag = uint32_t(longItem(args, 1));
    const int32_t index = int32_t(longItem(args, 2));
    const int64_t data = longItem(args, 3);
    const EntityId ui = refItem(args, 4);
    const EntityId eid = module->getEntityId();
    ostrel_base::String* name = module->getName();
    log("***Group.addModule (%p : %s), index: %d new Eid: %d.%d.%d.%d\n", static_cast<void*>(module),
        name ? name->getChars() : "", int(index), int(eid.domain), int(eid.scope), int(eid.type), int(eid.id));
    module->olh_setupForRendering(domain, messages, ui, engineContext, currPresetNum, int32_t(getNumPresets()), index,
                                  uint32_t(data), flag, listItem<ArrayList>(args, 5));
    log("***Group.addModule DONE\n");
    return 1;
}

void Group::addModuleByCommand(Module* module, int32_t index, Event* command)
{
    if (!module || !modules)
        return;
    const int32_t count = int32_t(getNumModules());
    if (index < 0) {
        index = count - 1;
        if (index < 1) {
            logWarning("Group, unexpected index for add module to group: %d\n", int(index));
            index = -1;
        }
    } else if (index > count) {
        index = -1;
    }
    addModule(module, index);
    setupPresetBoundaryReference();
    if (Patchbay* pb = Patchbay::cast(getEngine()))
        pb->addModule(module);
    postAddNewModule(module, index < 0 ? int32_t(getNumModules()) - 1 : index, command);
}

// The offline half of adding: the dispatcher runs the module's set-up on its own thread and
// hands the interface messages back.
void Group::postAddNewModule(Module* module, int32_t index, Event* command)
{
    Domain* domain = Domain::getCurrentDomain();
    if (!domain)
        return;
    ostrel_base::MemoryManager* mm = MM();
    auto* cmd = dynamic_cast<ModelEditCommand*>(command);
    ArrayList* args = ArrayList::create(mm, 6);
    args->add(ostrel_base::PointerWrapper::create(mm, module));
    args->add(ostrel_base::Integer::create(mm, cmd && (cmd->getFlags() & 1u) ? 0 : 1));
    args->add(ostrel_base::Integer::create(mm, index));
    args->add(ostrel_base::Long::create(mm, cmd ? int64_t(cmd->getValue()) : 0));
    args->add(ostrel_base::EntityRef::create(mm, cmd ? cmd->getSource() : EntityId{}));
    if (cmd && cmd->getExtraEvents())
        args->add(cmd->getExtraEvents());
    const EntityId groupDomain{uint16_t(domain->getDomainId()), 0, 1, 1};
    OfflineCommand* offline = OfflineCommand::create(mm, getEntityId(), kDispatcherEntity, groupDomain,
                                                     kOlGroupAddNewModule,
                                                     ArrayList::create(mm, kAddMsgListCapacity), args);
    offline->setData(this);
    offline->setFlags(OfflineCommand::kModelWorkFlags);
    domain->postEvent(offline);
}

} // namespace ostrel_model
