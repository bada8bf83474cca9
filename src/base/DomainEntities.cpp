// The domain's entity and scope operations: each acts on the domain's directory, on the
// domain's own thread.

#include "base/Directory.h"
#include "base/Domain.h"
#include "base/Entity.h"
#include "base/EntityId.h"

namespace ostrel_base {

namespace {

unsigned domainEntitiesLowBits(const void* ptr) { return unsigned(reinterpret_cast<uintptr_t>(ptr)); }

} // namespace

// Scope 0 is the domain's own scope: it is allocated first and owned by the domain for its
// whole life. Making the directory twice keeps the first one.
void Domain::createDirectory()
{
    if (directory)
        return;
    directory = Directory::create(memoryManager, 0, domainId);
    if (!directory) {
        logAt(kLogPanic, "Domain.createDirectory, could not create the directory!\n");
        return;
    }
    const int32_t scope = directory->allocateScope();
    directory->setScopeOwner(scope, this);
}

uint16_t Domain::addEntity(Entity* entity, int32_t scope, uint16_t type, uint16_t id)
{
    log("Domain.addEntity: %x dom: %d scope: %d type: %d id: %d\n", domainEntitiesLowBits(entity), int(domainId),
        int(scope), int(type), int(id));
    return addEntityWithId(entity, scope, type, id);
}

uint16_t Domain::addEntityWithId(Entity* entity, int32_t scope, uint16_t type, uint16_t id)
{
    return directory ? directory->addEntityWithId(entity, scope, type, id) : 0;
}

uint16_t Domain::addEntityAutoId(Entity* entity, int32_t scope, uint16_t type)
{
    return directory ? directory->addEntity(entity, scope, type) : 0;
}

Entity* Domain::getEntity(const EntityId& id) { return directory ? directory->getEntity(id) : nullptr; }

// Only the directory entry goes here; ending the entity's subscriptions, which must happen
// before it leaves the directory, is the notification manager's part.
void Domain::removeEntity(Entity* entity)
{
    log("Domain.removeEntity, dom: %d entity: %p\n", int(domainId), static_cast<void*>(entity));
    if (notificationManager && directory)
        removeAllSubscriptionsOf(entity);
    if (directory)
        directory->removeEntity(entity);
}

int32_t Domain::allocateScope() { return directory ? directory->allocateScope() : -1; }

void Domain::setScopeOwner(int32_t scope, Object* owner)
{
    if (directory)
        directory->setScopeOwner(scope, owner);
}

void Domain::pushScope(int32_t scope)
{
    if (directory)
        directory->pushScope(scope);
}

void Domain::popScope()
{
    if (directory)
        directory->popScope();
}

int32_t Domain::getCurrentScope() { return directory ? directory->getCurrentScope() : 0; }

// Moves an entity to another scope under its old type and id; its subscriptions stay.
uint16_t Domain::setEntityScope(Entity* entity, int32_t scope)
{
    if (!entity || !directory)
        return 0;
    const EntityId old = entity->getEntityId();
    log("Domain.setEntityScope, entity: %x eid: %d.%d.%d.%d scope: %d\n", domainEntitiesLowBits(entity),
        int(old.domain), int(old.scope), int(old.type), int(old.id), int(scope));
    // Leaving the directory may drop the last reference; the entity must survive the move, and
    // stays usable to the caller until the end of the cycle even when it is not re-added.
    const bool hold = entity->getRefCount() > 0;
    if (hold)
        entity->retain();
    directory->removeEntity(entity);
    if (scope == -1)
        scope = directory->getCurrentScope();
    const uint16_t result = directory->addEntityWithId(entity, scope, old.type, old.id);
    if (result == 0)
        logError("Domain.setEntityScope, error re-adding entity with new scope!\n");
    log("Domain.setEntityScope, result: %d\n", int(result));
    if (hold)
        entity->autorelease();
    return result;
}

} // namespace ostrel_base
