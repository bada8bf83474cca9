// Undoable deletes: the copy the engine made of a deleted stack or module waits here under its
// history number until the interface asks for it back (an undo) or lets it go (its history
// entry went). A copy given back leaves the store; a redo deletes again and the engine parks a
// fresh copy under the same number.
//
// A copy comes back under the ids the deleted objects had: the directory never hands a number out
// twice, so they are still free, and the interface's history, the other stacks' port references
// and the copy's own references (left unmapped when it was made) all name them.
//
// Threads: the dispatcher's thread only.

#include "engine/dispatcher/Dispatcher.h"
#include "engine/dispatcher/DispatcherEventRows.h"

#include "base/ArrayList.h"
#include "base/EntityRef.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/Long.h"
#include "base/String.h"
#include "event/ModelEditCommand.h"
#include "model/device/RenderContext.h"
#include "model/framework/Module.h"
#include "model/session/Group.h"
#include "model/session/Session.h"

namespace ostrel_model {

using ostrel_base::ArrayList;
using ostrel_base::EntityId;
using ostrel_base::EntityRef;
using ostrel_base::Integer;
using ostrel_base::Long;
using ostrel_base::Object;
using ostrel_event::ModelEditCommand;

namespace {

constexpr uint32_t kParkedBuckets = 61;
// A parked entry: the copy, the deleted ids (the group's first, then its modules' in order), the
// place it had.
enum : uint32_t { kEntryCopy, kEntryIds, kEntryIndex, kEntrySize };

EntityId idAt(ArrayList* ids, uint32_t i)
{
    auto* ref = ids && i < ids->size() ? dynamic_cast<EntityRef*>(ids->get(i)) : nullptr;
    return ref ? ref->getEntityId() : EntityId{};
}

} // namespace

void Dispatcher::handleParkedDelete(ModelEditCommand* cmd)
{
    const uint32_t flags = cmd->getFlags();
    if (flags & Session::kParkDeleted)
        parkDeleted(cmd);
    else if (flags & Session::kRestoreParked)
        restoreParked(cmd);
    else if (flags & Session::kReleaseParked)
        releaseParked(int64_t(cmd->getValue()));
}

void Dispatcher::parkDeleted(ModelEditCommand* cmd)
{
    Object* copy = cmd->getModelObject();
    auto* ids = dynamic_cast<ArrayList*>(cmd->getArgObject());
    if (!copy || !ids || !ids->size() || cmd->getValue() == 0) {
        logError("Dispatcher.parkDeleted, a copy without its ids or number\n");
        return;
    }
    if (!parkedDeletes)
        ostrel_base::assignRetained(parkedDeletes, ostrel_base::HashMap::create(MM(), kParkedBuckets));
    // Nothing reaches a parked copy by id: its objects leave the directory until they come back.
    if (auto* entity = dynamic_cast<ostrel_base::Entity*>(copy))
        entity->removeFromDomain();
    releaseParked(int64_t(cmd->getValue()));
    ArrayList* entry = ArrayList::create(MM(), kEntrySize);
    entry->add(copy);
    entry->add(ids);
    entry->add(Integer::create(MM(), cmd->getIndex()));
    parkedDeletes->set(Long::create(MM(), int64_t(cmd->getValue())), entry);
    log("Dispatcher.parkDeleted, %d kept\n", int(cmd->getValue()));
}

void Dispatcher::releaseParked(int64_t refNum)
{
    Long* key = parkedDeletes ? Long::create(MM(), refNum) : nullptr;
    if (key && parkedDeletes->get(key))
        parkedDeletes->removeKey(key, 0);
}

uint32_t Dispatcher::numParkedDeletes() const { return parkedDeletes ? parkedDeletes->size() : 0; }

bool Dispatcher::takeBackIds(ostrel_base::Entity* entity, const EntityId& id)
{
    if (id == EntityId{})
        return false;
    if (getEntity(entity->getEntityId()) == entity)
        removeEntity(entity);
    if (addEntityWithId(entity, int32_t(id.scope), id.type, id.id) != 0)
        return true;
    // Taken meanwhile (it should never be): the object still comes back, under a new number.
    logError("Dispatcher.restoreParked, id %d.%d.%d taken, a new one is given\n", int(id.scope), int(id.type),
             int(id.id));
    addEntityAutoId(entity, int32_t(id.scope), id.type);
    return false;
}

void Dispatcher::restoreParked(ModelEditCommand* cmd)
{
    Long* key = parkedDeletes ? Long::create(MM(), int64_t(cmd->getValue())) : nullptr;
    auto* entry = key ? dynamic_cast<ArrayList*>(parkedDeletes->get(key)) : nullptr;
    if (!entry || entry->size() < kEntrySize) {
        userError("What was deleted could not be brought back: its copy was not kept.");
        return;
    }
    entry->retain();
    parkedDeletes->removeKey(key, 0);
    Object* copy = entry->get(kEntryCopy);
    auto* ids = dynamic_cast<ArrayList*>(entry->get(kEntryIds));
    auto* index = dynamic_cast<Integer*>(entry->get(kEntryIndex));
    const int32_t at = index ? index->getValue() : -1;
    if (auto* group = dynamic_cast<Group*>(copy)) {
        takeBackIds(group, idAt(ids, 0));
        for (uint32_t i = 0; i < group->getNumModules(); ++i)
            if (Module* m = group->getModuleAt(i))
                takeBackIds(m, idAt(ids, i + 1));
        if (!group->prepareForProduction(getEngineContext())) {
            userError("There is not enough memory to set up the stack %s again: its delete was not undone.",
                      textOf(group->getName()));
            group->removeFromDomain();
        } else {
            group->setEngineContext(dynamic_cast<RenderContext*>(getEngineContext()));
            sendInitEntity(kHubEid, group, cmd->getModelId(), at, Session::kRestoreParked, nullptr, 0);
        }
    } else if (auto* module = dynamic_cast<Module*>(copy)) {
        takeBackIds(module, idAt(ids, 0));
        // Its port references stand as they were: it is put back, not routed anew.
        module->setNeedsConn(0);
        if (EngineContext* context = getEngineContext()) {
            module->setEngineContext(context);
            module->preProdSetup(context);
        }
        deliverModuleMetasForRefList(module->getAllModRefStr(), event_rows::kInterfaceEid, 0);
        sendInitEntity(event_rows::kInterfaceEid, module, cmd->getModelId(), at, 1, nullptr, 0);
    }
    entry->release();
}

} // namespace ostrel_model
