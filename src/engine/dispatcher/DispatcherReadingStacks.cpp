// Stacks that enter a running session: those chosen from another project, a stack file, and a
// group the session duplicated. Each leaves the scope it was made in for the receiving
// session's scope under new ids, its references to ids rewritten through the old-to-new map,
// and goes to the AU helper in a 1022 whose return sends it on to the engine.
//
// Threads: the dispatcher's thread only.

#include "engine/dispatcher/Dispatcher.h"
#include "engine/dispatcher/DispatcherReadingSupport.h"

#include "base/ArrayList.h"
#include "base/AtomicQueue.h"
#include "base/EntityRef.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/String.h"
#include "event/FileMessage.h"
#include "event/ModelEditCommand.h"
#include "model/device/RenderContext.h"
#include "model/framework/Module.h"
#include "model/files/CadmoFile.h"
#include "model/files/FileUtils.h"
#include "model/session/Group.h"
#include "model/session/Session.h"

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::EntityId;
using ostrel_base::EntityRef;
using ostrel_base::HashMap;
using ostrel_base::Integer;
using ostrel_base::Object;
using ostrel_base::String;
using ostrel_event::ModelEditCommand;

namespace {


// The groups of `session` at `positions`, in that order; null (logged) when a position is not
// a number or names no group: a list the interface got wrong imports nothing at all.
ArrayList* groupsAtPositions(Dispatcher* d, Session* session, ArrayList* positions)
{
    const uint32_t n = positions ? positions->size() : 0;
    ArrayList* groups = ArrayList::create(d->getMemoryManager(), n ? n : 1);
    for (uint32_t i = 0; i < n; ++i) {
        auto* position = dynamic_cast<Integer*>(positions->get(i));
        const int32_t at = position ? position->getValue() : -1;
        Group* group = at >= 0 ? session->getGroupAt(uint32_t(at)) : nullptr;
        if (!group || groups->indexOfPointer(group) >= 0) {
            d->logError("Dispatcher.importStacks, bad stack position %d of %u, nothing imported\n", int(at),
                        unsigned(session->getNumGroups()));
            return nullptr;
        }
        groups->add(group);
    }
    return groups;
}

RenderContext* renderContextOf(EngineContext* context) { return dynamic_cast<RenderContext*>(context); }

} // namespace

void Dispatcher::renewGroup(Group* group, int32_t scope, HashMap* map)
{
    const EntityId old = group->getEntityId();
    group->retain();
    if (old.domain == getDomainId() && getEntity(old) == group)
        removeEntity(group);
    if (addEntityAutoId(group, scope, Group::kEntityType) == 0) {
        logError("Dispatcher.renewGroup, no new id in scope %d\n", int(scope));
    } else {
        map->set(EntityRef::create(MM(), old), EntityRef::create(MM(), group->getEntityId()));
    }
    for (uint32_t i = 0; i < group->getNumModules(); ++i)
        if (Module* m = group->getModuleAt(i))
            m->renewEid(scope, map);
    group->release();
}

bool Dispatcher::sendInitEntity(const EntityId& source, Object* object, const EntityId& modelId, int32_t index,
                                uint32_t flags, Object* extraEvents, uint64_t value)
{
    ModelEditCommand* cmd = ModelEditCommand::create1022(MM(), source, EntityId{}, object, modelId, value);
    if (!cmd)
        return false;
    // The helper and the return leg read the object from createArg; the table row carries it
    // as the model object too.
    cmd->setCreateArg(object);
    cmd->setIndex(index);
    cmd->setFlags(flags);
    cmd->setExtraEvents(extraEvents);
    ostrel_base::AtomicQueue* queue = getAuHelperSendQueue();
    if (!queue) {
        logError("Dispatcher, no AU helper queue; the 1022 is dropped\n");
        return false;
    }
    // The queue carries the command raw: the dispatcher's reference keeps it until it returns.
    cmd->retain();
    if (queue->addRaw(cmd) != ostrel_base::AtomicQueue::kOk) {
        cmd->release();
        logError("Dispatcher, the AU helper queue is full; the 1022 is dropped\n");
        return false;
    }
    return true;
}

ArrayList* Dispatcher::readStackList(String* path)
{
    Session* session = readSession(path, nullptr);
    if (!session)
        return nullptr;
    stackImportSessions->set(String::create(MM(), textOf(path)), session);
    const uint32_t n = session->getNumGroups();
    ArrayList* names = ArrayList::create(MM(), n ? n : 1);
    for (uint32_t i = 0; i < n; ++i)
        names->add(session->getGroupAt(i)->getName());
    return names;
}

void Dispatcher::importStacks(const EntityId& sessionId, String* path, ArrayList* positions)
{
    String* key = String::create(MM(), textOf(path));
    auto* read = dynamic_cast<Session*>(stackImportSessions->get(key));
    if (!read) {
        logError("Dispatcher.importStacks, no matching session: %s\n", textOf(path));
        return;
    }
    ArrayList* groups = groupsAtPositions(this, read, positions);
    if (!groups)
        return;
    const int32_t sourceScope = int32_t(read->getEntityId().scope);
    const int32_t scope = int32_t(sessionId.scope);
    HashMap* map = HashMap::create(MM(), kEntityMapBuckets);
    for (uint32_t i = 0; i < groups->size(); ++i) {
        auto* g = static_cast<Group*>(groups->get(i));
        read->detachGroup(g);
        g->removeFromDomain();
        renewGroup(g, scope, map);
    }
    for (uint32_t i = 0; i < groups->size(); ++i)
        static_cast<Group*>(groups->get(i))->remapEids(this, sourceScope, map);
    for (uint32_t i = 0; i < groups->size(); ++i) {
        auto* g = static_cast<Group*>(groups->get(i));
        if (!g->prepareForProduction(getEngineContext())) {
            userError("There is not enough memory to set up the stacks: they were not imported.");
            stackImportSessions->remove(key);
            return;
        }
        g->setEngineContext(renderContextOf(getEngineContext()));
    }
    stackImportSessions->remove(key);
    sendInitEntity(kHubEid, groups, sessionId, 0, 0, nullptr, 0);
}

void Dispatcher::importStackFromLibrary(const EntityId& sessionId, String* path)
{
    log("Dispatcher.importStackFromLibrary, path: %s\n", textOf(path));
    Group* group = readGroup(path);
    log("Dispatcher.importStackFromLibrary, path: %s group: %p\n", textOf(path), static_cast<void*>(group));
    if (!group)
        return;
    log("Disp.readGroup, notify group loaded\n");
    group->fileWasLoaded(MM());
    auto* msg = ostrel_event::FileMessage::create(MM(), ostrel_event::FileMessage::kFileWasLoaded, kHubEid,
                                                  group->getEntityId());
    msg->setFile(CadmoFile::create(MM(), path));
    msg->setPathName(path);
    group->handleEvent(msg, nullptr, nullptr);
    group->setName(FileUtils::getBaseName(textOf(path)));

    const int32_t readScope = int32_t(group->getEntityId().scope);
    const int32_t scope = int32_t(sessionId.scope);
    HashMap* map = HashMap::create(MM(), kEntityMapBuckets);
    group->retain();
    group->removeFromDomain();
    log(".. group: %s scope: %d\n", textOf(group->getName()), int(scope));
    renewGroup(group, scope, map);
    group->remapEids(this, readScope, map);
    group->setEngineContext(renderContextOf(getEngineContext()));
    log("Dispatcher.importStackFromLibrary, pre prod setup\n");
    if (!group->prepareForProduction(getEngineContext())) {
        userError("There is not enough memory to set up the stack %s: it was not imported.", textOf(group->getName()));
        group->release();
        return;
    }
    log("Dispatcher.importStackFromLibrary, pre prod setup DONE\n");
    sendInitEntity(kHubEid, group, sessionId, 0, 0, nullptr, 0);
    group->release();
}

void Dispatcher::addDuplicatedGroup(Group* group, const EntityId& sessionId)
{
    if (!group)
        return;
    const int32_t scope = int32_t(sessionId.scope);
    HashMap* map = HashMap::create(MM(), kEntityMapBuckets);
    group->retain();
    // The engine's copy comes with ids of no directory here: renewing gives it ids of this one
    // (taking out only what this directory holds), so nothing is removed beforehand.
    renewGroup(group, scope, map);
    if (!group->prepareForProduction(getEngineContext())) {
        userError("There is not enough memory to set up the stack %s: it was not duplicated.", textOf(group->getName()));
        group->release();
        return;
    }
    group->remapEids(this, scope, map);
    group->setEngineContext(renderContextOf(getEngineContext()));
    sendInitEntity(kHubEid, group, sessionId, 0, 0, nullptr, 0);
    group->release();
}

} // namespace ostrel_model
