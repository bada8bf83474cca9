// Production set-up: what a module does when its group starts to render (its assignments
// subscribed, its generator algorithm selected, its presets matched to the group's, its
// connections made) and the messages that show the module to the interface.
//
// Runs in the engine domain on the offline handler, while the render thread does not yet
// render the module.

#include "model/framework/StandardModule.h"

#include "base/ArrayList.h"
#include "base/Command.h"
#include "base/Domain.h"
#include "base/Integer.h"
#include "base/Message.h"
#include "base/String.h"
#include "event/ModelEditedMessage.h"
#include "model/framework/ModuleGroup.h"
#include "model/framework/ModuleMeta.h"

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::Domain;
using ostrel_base::EntityId;
using ostrel_base::MemoryManager;
using ostrel_base::Object;
using ostrel_base::String;

namespace {

// Passes null through, so an optional name can go straight into a message; otherwise the clone is
// made with the manager given.
Object* copyOf(Object* obj, MemoryManager* mm) { return obj ? obj->cloneWithMemoryManager(mm) : nullptr; }

void printId(StandardModule* m, const char* what, const EntityId& id)
{
    m->log("Module, notify UI of new module, %s: %d.%d.%d.%d\n", what, int(id.domain), int(id.scope),
           int(id.type), int(id.id));
}

// Events handed in by the caller are addressed to whoever built them; the module takes them as
// its own before it handles them.
void retarget(ostrel_base::Event* event, const EntityId& id)
{
    // An event that is neither a command nor a message keeps the target it came with.
    if (auto* command = dynamic_cast<ostrel_base::Command*>(event))
        command->setTarget(id);
    else if (auto* message = dynamic_cast<ostrel_base::Message*>(event))
        message->setTarget(id);
}

} // namespace

void StandardModule::initProdData()
{
    log("StdMod.initProdData, this: %p, %s\n", static_cast<void*>(this), refStr ? refStr->getChars() : "");
    // Without a definition nothing below runs: neither the assignments are set up nor is a
    // generator algorithm looked up.
    if (!getModuleMeta()) {
        logError("StdMod.initProdData, no module definition\n");
        return;
    }
    setupParamMidiOscAssign();
    // A stored name decides the algorithm; a module that has none falls back to index 0.
    if (generatorAlgName)
        lookupGeneratorAlgByName(generatorAlgName);
    else
        lookupGeneratorAlgByIndex(0);
}

void StandardModule::olh_setupForRendering(Domain* domain, ArrayList* messageList, const EntityId& uiEntityId,
                                           EngineContext* context, int32_t presetNum, int32_t presetCount,
                                           int32_t, uint32_t, uint32_t forceConnect, ArrayList* extraEvents)
{
    log("StandardModule.olh_setupForRendering, currPreset: %d\n", int(currPresetNum));
    setEngineContext(context);
    // The engine context and the production flag are set before presets and connections are
    // touched, so the steps below already run with both in place.
    setProductionFlag(1);
    // The presets are brought up to the group's count before one is selected, so that presetNum
    // has a preset to name. The test for a positive count also keeps a negative one from turning
    // into a huge unsigned number.
    if (presetCount > 0)
        ensurePresetCount(uint32_t(presetCount));
    setCurrPreset(presetNum, 0, domain ? domain->getMemoryManager() : MM());
    // Either the module itself or the caller can ask for the connection; the result is kept
    // because didAutoConnect depends on it further down.
    bool connect = forceAutoconnect() || forceConnect;
    if (connect) {
        autoConnect();
        // autoConnect comes first because this step spreads the port references over all presets;
        // run the other way round, it would copy those from before the connection.
        copyPortRefsToAllPresets();
    }
    // Cleared whether or not a connection was made above, so that the request does not linger.
    setNeedsConn(0);
    refreshPortRefParams();
    appendUiMessages(domain, messageList, uiEntityId);
    if (connect)
        didAutoConnect(1);
    // Handled last, so the events meet a module whose preset and connections are set, and after
    // the messages for the interface have been put together: what they change is not in those
    // messages.
    handleExtraEvents(extraEvents);
}

void StandardModule::olh_buildAllUiUpdateMessages(MemoryManager* mm, ArrayList* messageList, const EntityId& uiEntityId)
{
    log("StandardModule.olh_buildAllUiUpdateMessages, this: %p\n", static_cast<void*>(this));
    // The messages are made in the calling domain, which must own `mm`: they leave with it.
    Domain* domain = Domain::getCurrentDomain();
    // The manager is compared with the current domain's before a message is made, so on a mismatch
    // the list stays as it was.
    if (!domain || domain->getMemoryManager() != mm) {
        logError("StandardModule.olh_buildAllUiUpdateMessages, memory manager of another domain\n");
        return;
    }
    appendUiMessages(domain, messageList, uiEntityId);
}

void StandardModule::appendUiMessages(Domain* domain, ArrayList* messageList, const EntityId& uiEntityId)
{
    if (!messageList)
        return;
    // The added message goes in ahead of the properties, so that a receiver working through the
    // list in order learns of the module before its values. When it cannot be made, the properties
    // are still added.
    if (ostrel_event::ModelEditedMessage* added = makeModuleAddedMsg(domain, uiEntityId))
        messageList->add(added);
    olh_addAllPropertiesForUi(domain, uiEntityId, messageList);
}

ostrel_event::ModelEditedMessage* StandardModule::makeModuleAddedMsg(Domain* domain, const EntityId& uiEntityId)
{
    ModuleGroup* g = getGroup();
    ModuleMeta* meta = getModuleMeta();
    // The message needs the group for its entity id and the module's position, and the definition
    // for the names, so without either there is none.
    if (!g || !meta)
        return nullptr;
    MemoryManager* mm = domain ? domain->getMemoryManager() : MM();
    log("StdMod, notify UI of new module, refStr: %s\n", refStr ? refStr->getChars() : "");
    printId(this, "eid", getEntityId());
    printId(this, "ui eid", uiEntityId);
    // The reader relies on the order of the entries: prototype name, controller class, reference
    // string, position in the group, minimized state, parameter definitions. Eight places hold
    // these six and the two optional routing names.
    ArrayList* list = ArrayList::create(mm, 8);
    list->add(copyOf(meta->getProtoName(), mm));
    list->add(copyOf(meta->getCtlrClassName(), mm));
    list->add(copyOf(meta->getRefStr(), mm));
    list->add(ostrel_base::Integer::create(mm, g->indexOfModule(this)));
    list->add(ostrel_base::Integer::create(mm, int32_t(minimized)));
    list->add(copyOf(meta->getParamMetaList(), mm));
    if (meta->getRoutingProtoName())
        list->add(copyOf(meta->getRoutingProtoName(), mm));
    if (meta->getRoutingCtlrClassName())
        list->add(copyOf(meta->getRoutingCtlrClassName(), mm));
    auto* message = ostrel_event::ModelEditedMessage::create(
        mm, ostrel_event::ModelEditedMessage::kModuleAdded, 0, g->getGroupEntityId(), uiEntityId, getEntityId(),
        copyOf(getName(), mm), list);
    message->setText2(copyOf(meta->getName(), mm));
    return message;
}

void StandardModule::handleExtraEvents(ArrayList* extraEvents)
{
    if (!extraEvents)
        return;
    log("num extra events: %d\n", int(extraEvents->size()));
    for (uint32_t i = 0; i < extraEvents->size(); ++i) {
        auto* event = dynamic_cast<ostrel_base::Event*>(extraEvents->get(i));
        // Entries that are not events are passed over without ending the loop.
        if (!event)
            continue;
        retarget(event, getEntityId());
        // handleEvent needs somewhere to put its results; nobody reads them here.
        uint64_t result1 = 0, result2 = 0;
        handleEvent(event, &result1, &result2);
    }
}

} // namespace ostrel_model
