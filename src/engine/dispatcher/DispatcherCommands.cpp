// Model-edit commands: the interface asks for a new or stored project, for stacks, groups and
// modules to be read or made, and the AU helper hands back what it prepared on the main
// thread. Each code is one row below.
//
// Everything that enters the running system goes one road: built or read here, prepared for
// production with the engine's context, its module definitions delivered to the interface and
// the engine, then sent to the engine (1002 for a project, 1007 for a group or module). A new
// project and a group from a template go straight on; an opened project, a duplicated group
// and whatever is read from files or made from the catalogue first go through the AU helper
// (1022) and come back below.
//
// Threads: the dispatcher's thread only.

#include "engine/dispatcher/Dispatcher.h"
#include "engine/dispatcher/DispatcherEventRows.h"
#include "engine/dispatcher/DispatcherReadingSupport.h"

#include "base/ArrayList.h"
#include "base/Integer.h"
#include "base/MemoryManager.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "event/ModelEditCommand.h"
#include "model/device/RenderContext.h"
#include "model/framework/Module.h"
#include "model/framework/ModuleMeta.h"
#include "model/files/CadmoFile.h"
#include "model/session/Group.h"
#include "model/session/Session.h"
#include "module/audio/AudioUnitMeta.h"
#include "module/audio/GenericAuModule.h"

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::EntityId;
using ostrel_base::Event;
using ostrel_base::Integer;
using ostrel_base::Object;
using ostrel_base::StandardMessage;
using ostrel_base::String;
using ostrel_event::ModelEditCommand;
using namespace event_rows;

namespace {


void toEngine(Dispatcher& d, Event* event) { d.sendEvent(event, kEngineDomainId); }

// --- module definitions ---

void deliverMetasOfGroup(Dispatcher& d, Group* group, const EntityId& ui)
{
    for (uint32_t i = 0; group && i < group->getNumModules(); ++i)
        d.deliverModuleMetasForModule(group->getModuleAt(i), ui);
}

void deliverMetasOfSession(Dispatcher& d, Session* session, const EntityId& ui)
{
    for (uint32_t i = 0; i < session->getNumGroups(); ++i)
        deliverMetasOfGroup(d, session->getGroupAt(i), ui);
}

// A module with an I/O layout of its own carries a definition no other domain has yet.
bool hasOverrideMeta(Module* module) { return module && module->getCustomModuleMeta(); }

bool groupHasOverrideMeta(Group* group)
{
    for (uint32_t i = 0; group && i < group->getNumModules(); ++i)
        if (hasOverrideMeta(group->getModuleAt(i)))
            return true;
    return false;
}

bool sessionHasOverrideMeta(Session* session)
{
    for (uint32_t i = 0; i < session->getNumGroups(); ++i)
        if (groupHasOverrideMeta(session->getGroupAt(i)))
            return true;
    return false;
}

// A plug-in module's post-set-up put its unit's parameters into the type's definition (once
// per type): the definition is registered again and delivered anew, so that the interface and
// the engine see the unit's parameters.
void redeliverUnitMeta(Dispatcher& d, Module* module)
{
    auto* au = dynamic_cast<ostrel_module::GenericAuModule*>(module);
    if (!au || !au->takeMetaUpdated())
        return;
    d.log("Dispatch, the definition of %s gained its unit's parameters: registered and delivered again\n",
          textOf(module->getRefStr()));
    ModuleMeta* meta = module->getModuleMeta();
    if (ModuleMeta* copy = meta ? meta->clone() : nullptr)
        d.registerModuleMeta(copy, true);
    d.deliverModuleMetasForRefList(module->getAllModRefStr(), kInterfaceEid, 1);
}

void redeliverUnitMetasOfGroup(Dispatcher& d, Group* group)
{
    for (uint32_t i = 0; group && i < group->getNumModules(); ++i)
        redeliverUnitMeta(d, group->getModuleAt(i));
}

// --- projects ---

size_t moduleCount(Group* group) { return group ? group->getNumModules() : 0; }

size_t moduleCount(Session* session)
{
    size_t n = 0;
    for (uint32_t i = 0; i < session->getNumGroups(); ++i)
        n += moduleCount(session->getGroupAt(i));
    return n;
}

// The engine's memory made ready for `modules` more modules before they reach it, so that its
// render thread never runs dry taking them over. False (told to the user) when the machine has
// not that much memory to lock.
bool prepareEngineMemory(Dispatcher& d, size_t modules, const char* what)
{
    CadmoDomain* engine = d.getAppEngine();
    ostrel_base::MemoryManager* mm = engine ? engine->getMemoryManager() : nullptr;
    if (!mm)
        return true; // no engine: nothing is handed over
    if (mm->prepareFor(Dispatcher::engineBytesForModules(modules)))
        return true;
    d.userError("There is not enough memory to play %s: it was not opened.", what);
    return false;
}

void refuseSession(Dispatcher& d, Session* session)
{
    d.userError("There is not enough memory to set up the project %s: it was not opened.",
                textOf(dynamic_cast<String*>(session->getName())));
    session->removeFromDomain();
}

void sendSessionToEngine(Dispatcher& d, Session* session, uint64_t value)
{
    if (session->isSetUpRefused()) {
        refuseSession(d, session);
        return;
    }
    if (!prepareEngineMemory(d, moduleCount(session), "this project")) {
        session->removeFromDomain();
        return;
    }
    toEngine(d, ModelEditCommand::create1002(d.MM(), CadmoDomain::kHubEid, d.engineEidForDelivery(), session, value));
}

void newProject(Dispatcher& d, ModelEditCommand* cmd)
{
    d.log(">> Dispatch create DEFAULT session\n");
    Session* session = d.createDefaultSession(dynamic_cast<String*>(cmd->getArgObject()));
    if (!session)
        return;
    d.log("Dispatch.createSession: %p refCount: %d\n", static_cast<void*>(session), int(session->getRefCount()));
    if (!session->prepareForProduction(d.getEngineContext())) {
        refuseSession(d, session);
        return;
    }
    deliverMetasOfSession(d, session, cmd->getSource());
    sendSessionToEngine(d, session, cmd->getValue());
    session->removeFromDomain();
    d.log("Dispatch.createSession, meCmd refCount: %d\n", int(cmd->getRefCount()));
}

// The reader has told the user which file could not be read and why; the open only notes it.
void reportUnreadProject(Dispatcher& d, String* path, float build)
{
    d.log(">> Dispatch READ session: %s, READ ERROR (build: %f)\n", textOf(path), double(build));
}

// The project opens with what could be read; the window that waits for it learns how much was
// left out, so the user hears of it before a save makes the loss permanent.
void reportDroppedItems(Dispatcher& d, String* path, uint32_t dropped, ModelEditCommand* cmd)
{
    auto* note = StandardMessage::create(d.MM(), Dispatcher::kProjectReadWithDrops, CadmoDomain::kHubEid,
                                         cmd->getSource(), String::create(d.MM(), textOf(path)),
                                         Integer::create(d.MM(), 0, int32_t(dropped)));
    if (!note)
        return;
    note->setValue(int64_t(cmd->getValue()));
    d.sendEvent(note, cmd->getSource().domain);
}

// The helper prepares the project's plug-ins on the main thread; the project reaches the
// engine when it comes back (initEntityReturned).
void sendToHelper(Dispatcher& d, Object* object, const EntityId& modelId, uint64_t value)
{
    ModelEditCommand* init = ModelEditCommand::create1022(d.MM(), CadmoDomain::kHubEid, EntityId{}, object, modelId,
                                                          value);
    init->setCreateArg(object);
    toAuHelper(d, init, "kInitEntityMRL");
}

void openProject(Dispatcher& d, ModelEditCommand* cmd)
{
    // An open sent right after a save must read what that save writes, and the save is on its
    // way through the engine: the open goes the same way and is read when it comes back.
    if (d.getOpensWaitForSaves() && d.getAppEngine() && !(cmd->getFlags() & Dispatcher::kOpenAfterSavesFlag)) {
        d.log(">> Dispatch READ session, through the engine behind its saves\n");
        cmd->setFlags(cmd->getFlags() | Dispatcher::kOpenAfterSavesFlag);
        cmd->setTarget(d.engineEidForDelivery());
        toEngine(d, cmd);
        return;
    }
    auto* path = dynamic_cast<String*>(cmd->getArgObject());
    d.log(">> Dispatch READ session: %s\n", textOf(path));
    float build = 0.0f;
    uint32_t dropped = 0;
    Session* session = d.readSession(path, &build, &dropped);
    if (!session) {
        reportUnreadProject(d, path, build);
        return;
    }
    if (dropped > 0)
        reportDroppedItems(d, path, dropped, cmd);
    // What saves of this project killed midway left beside it and in its AutoSave folder goes
    // now, before anything is saved again.
    if (path)
        CadmoFile::create(d.MM(), path)->removeSaveDebris();
    if (!session->prepareForProduction(d.getEngineContext())) {
        refuseSession(d, session);
        return;
    }
    session->setEngineContext(dynamic_cast<RenderContext*>(d.getEngineContext()));
    d.log(">> deliver module metas to UI, Engine\n");
    deliverMetasOfSession(d, session, cmd->getSource());
    d.log("Dispatcher initEntity, session: %p\n", static_cast<void*>(session));
    sendToHelper(d, session, EntityId{}, cmd->getValue());
    // Handed over for good: nothing of it may stay reachable by id here.
    session->removeFromDomain();
}

void saveProject(Dispatcher& d, ModelEditCommand* cmd)
{
    d.log(">> Dispatch, save sesion (FWD to Engine)\n");
    cmd->setTarget(d.engineEidForDelivery());
    toEngine(d, cmd);
}

void closeProject(Dispatcher& d, ModelEditCommand* cmd)
{
    d.logWarning(">> Dispatch, close sesion (FWD to Engine) : DEPRECATED!\n");
    cmd->setTarget(d.engineEidForDelivery());
    toEngine(d, cmd);
}

// --- stacks and groups ---

void stackList(Dispatcher& d, ModelEditCommand* cmd)
{
    auto* path = dynamic_cast<String*>(cmd->getArgObject());
    ArrayList* names = d.readStackList(path);
    if (!names)
        return;
    d.sendEvent(ModelEditCommand::create1012(d.MM(), CadmoDomain::kHubEid, cmd->getSource(),
                                             String::create(d.MM(), textOf(path)), names),
                kInterfaceEid.domain);
}

void importStacks(Dispatcher& d, ModelEditCommand* cmd)
{
    d.importStacks(cmd->getModelId(), dynamic_cast<String*>(cmd->getArgObject()),
                   dynamic_cast<ArrayList*>(cmd->getCreateArg()));
}

void importStackFromLibrary(Dispatcher& d, ModelEditCommand* cmd)
{
    d.log("Dispatcher kImportStackFromLibrary\n");
    d.importStackFromLibrary(cmd->getModelId(), dynamic_cast<String*>(cmd->getArgObject()));
}

void duplicatedGroup(Dispatcher& d, ModelEditCommand* cmd)
{
    if (cmd->getFlags() & (Session::kParkDeleted | Session::kRestoreParked | Session::kReleaseParked)) {
        d.handleParkedDelete(cmd);
        return;
    }
    d.addDuplicatedGroup(dynamic_cast<Group*>(cmd->getModelObject()), cmd->getSource());
}

// The group and its modules leave the directory with it: the engine owns them from now on.
void sendGroupToEngine(Dispatcher& d, Group* group, const EntityId& modelId, int32_t index, uint64_t value)
{
    if (!prepareEngineMemory(d, moduleCount(group), "this stack")) {
        group->removeFromDomain();
        return;
    }
    ModelEditCommand* add =
        ModelEditCommand::create1007(d.MM(), CadmoDomain::kHubEid, d.engineEidForDelivery(), group, modelId, value);
    add->setIndex(index);
    toEngine(d, add);
    group->removeFromDomain();
}

void groupFromTemplate(Dispatcher& d, ModelEditCommand* cmd)
{
    auto* templateName = dynamic_cast<String*>(cmd->getCreateArg());
    d.log("Dispatch.createGroup, template: %s\n", textOf(templateName));
    Group* group = nullptr;
    {
        reading::ScopeGuard guard(&d, int32_t(cmd->getModelId().scope));
        group = d.createGroupFromTemplate(dynamic_cast<String*>(cmd->getArgObject()), uint32_t(cmd->getIndex2()),
                                          templateName);
    }
    if (!group)
        return;
    if (!group->prepareForProduction(d.getEngineContext())) {
        d.userError("There is not enough memory to set up the stack %s: it was not added.",
                    textOf(dynamic_cast<String*>(group->getName())));
        group->removeFromDomain();
        return;
    }
    deliverMetasOfGroup(d, group, cmd->getSource());
    sendGroupToEngine(d, group, cmd->getModelId(), cmd->getIndex(), cmd->getValue());
}

// --- modules ---

void createModule(Dispatcher& d, ModelEditCommand* cmd)
{
    d.log("Dispatcher got kCreateModule, meCmd: %p modRef: %p tc: %d\n", static_cast<void*>(cmd),
          static_cast<void*>(cmd->getArgObject()), int(cmd->getType()));
    const uint32_t flags = cmd->getFlags();
    if (!(flags & (Dispatcher::kIoConfigListFlag | Dispatcher::kChosenIoConfigFlag))) {
        AudioUnitMeta* proto = nullptr;
        if (d.checkAuNeedsIoConfig(cmd, &proto)) {
            // The interface shows the I/O dialog and asks again with the layout chosen.
            cmd->setIoConfig(proto ? proto->clone() : nullptr);
            cmd->setFlags(Dispatcher::kCustomIoDialogFlag);
            d.log("Dispatcher got kCreateModule, back to UI for custom io config\n");
            returnToSender(d, cmd);
            return;
        }
    }
    if (flags & Dispatcher::kIoConfigListFlag)
        d.cacheAuIoConfigListFromUI(cmd);
    d.createModule(cmd);
}

void importModule(Dispatcher& d, ModelEditCommand* cmd) { d.importModule(cmd); }
void loadModuleFromPresetFile(Dispatcher& d, ModelEditCommand* cmd) { d.loadModuleFromPresetFile(cmd); }
void loadModuleSettings(Dispatcher& d, ModelEditCommand* cmd) { d.loadModuleSettings(cmd); }

// --- what the AU helper hands back ---

void sessionReturned(Dispatcher& d, Session* session, ModelEditCommand* cmd)
{
    session->postPreProdSetup();
    for (uint32_t i = 0; i < session->getNumGroups(); ++i)
        redeliverUnitMetasOfGroup(d, session->getGroupAt(i));
    if (sessionHasOverrideMeta(session))
        d.log("YUK, Dispatcher, handle init entity for session, mod meta updated\n");
    deliverMetasOfSession(d, session, kInterfaceEid);
    d.log("&&& Dispatch, init entity done, send session to engine\n");
    sendSessionToEngine(d, session, cmd->getValue());
}

void groupReturned(Dispatcher& d, Group* group, ModelEditCommand* cmd, const char* updatedLine)
{
    group->postPreProdSetup();
    redeliverUnitMetasOfGroup(d, group);
    if (groupHasOverrideMeta(group))
        d.log("%s", updatedLine);
    deliverMetasOfGroup(d, group, kInterfaceEid);
    // A deleted stack put back by an undo goes to its old place; any other where its type goes.
    const int32_t index = (cmd->getFlags() & Session::kRestoreParked) ? cmd->getIndex() : -1;
    sendGroupToEngine(d, group, cmd->getModelId(), index, cmd->getValue());
}

void groupsReturned(Dispatcher& d, ArrayList* groups, ModelEditCommand* cmd)
{
    for (uint32_t i = 0; i < groups->size(); ++i)
        if (auto* group = dynamic_cast<Group*>(groups->get(i)))
            groupReturned(d, group, cmd,
                          "YUK Dispatcher, handle init entity for array list of groups, mod meta updated\n");
}

// A module with a layout of its own has a definition nobody has: it is registered here and
// delivered again, even to an interface that has the type's usual one.
void redeliverOverrideMeta(Dispatcher& d, Module* module)
{
    d.log(".. re-register & redeliver mod meta...\n");
    ModuleMeta* meta = module->getModuleMeta();
    if (ModuleMeta* copy = meta ? meta->clone() : nullptr)
        d.registerModuleMeta(copy, true);
    d.deliverModuleMetasForRefList(module->getAllModRefStr(), kInterfaceEid, 1);
}

void moduleReturned(Dispatcher& d, Module* module, ModelEditCommand* cmd)
{
    d.log("Dispatch, handle entity init for module\n");
    module->postPreProdSetup();
    redeliverUnitMeta(d, module);
    if (hasOverrideMeta(module))
        redeliverOverrideMeta(d, module);
    ModelEditCommand* add = ModelEditCommand::create1007(d.MM(), cmd->getSource(), d.engineEidForDelivery(), module,
                                                         cmd->getModelId(), cmd->getValue());
    add->setIndex(cmd->getIndex());
    add->setFlags(cmd->getFlags());
    add->setExtraEvents(cmd->getExtraEvents());
    toEngine(d, add);
    module->removeFromDomain();
}

void initEntityReturned(Dispatcher& d, ModelEditCommand* cmd)
{
    d.log("Dispatch, handle kInitEntityMRL\n");
    Object* object = cmd->getCreateArg();
    if (auto* session = dynamic_cast<Session*>(object)) {
        sessionReturned(d, session, cmd);
    } else if (auto* group = dynamic_cast<Group*>(object)) {
        d.log("Dispatch, handle kInitEntity for GROUP\n");
        groupReturned(d, group, cmd, "YUK Dispatcher, handle init entity for group, mod meta updated\n");
        d.log("Dispatch, send kAddGroup, group: %p\n", static_cast<void*>(group));
    } else if (auto* groups = dynamic_cast<ArrayList*>(object)) {
        groupsReturned(d, groups, cmd);
    } else if (auto* module = dynamic_cast<Module*>(object)) {
        moduleReturned(d, module, cmd);
    } else {
        d.logError("Dispatch, kInitEntityMRL carries nothing to hand on: %p\n", static_cast<void*>(object));
    }
    letGoOfHelperReply(d, cmd);
}

// --- the table ---

struct CommandRow {
    uint32_t type;
    void (*handle)(Dispatcher& d, ModelEditCommand* cmd);
};

// Codes without a row (1202 to 1206, 1208, 9003 and any other) are ignored.
const CommandRow kCommandRows[] = {
    {ModelEditCommand::kNewSession, newProject},
    {ModelEditCommand::kOpenSession, openProject},
    {1011, stackList},
    {1013, importStacks},
    {ModelEditCommand::kImportStackFromLibrary, importStackFromLibrary},
    {1117, duplicatedGroup},
    {ModelEditCommand::kSaveSession, saveProject},
    {ModelEditCommand::kCloseSession, closeProject},
    {1101, groupFromTemplate},
    {ModelEditCommand::kInitEntityMRL, initEntityReturned},
    {ModelEditCommand::kCreateModule, createModule},
    {1207, importModule},
    {1209, loadModuleFromPresetFile},
    {1715, loadModuleSettings},
};

} // namespace

bool Dispatcher::isModelEditCommand(Event* event) { return dynamic_cast<ModelEditCommand*>(event) != nullptr; }

void Dispatcher::handleModelEditCommand(Dispatcher& d, Event* event)
{
    auto* cmd = dynamic_cast<ModelEditCommand*>(event);
    if (!cmd)
        return;
    for (const CommandRow& row : kCommandRows)
        if (row.type == cmd->getType()) {
            row.handle(d, cmd);
            return;
        }
}

} // namespace ostrel_model
