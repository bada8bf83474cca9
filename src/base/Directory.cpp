#include "base/Directory.h"

#include "base/ArrayList.h"
#include "base/Entity.h"
#include "base/EntityRef.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/Log.h"
#include "base/ParamValueArray.h"
#include "base/Stack.h"
#include "base/Visitor.h"

namespace ostrel_base {

namespace {

unsigned lowBits(const void* ptr) { return unsigned(reinterpret_cast<uintptr_t>(ptr)); }

} // namespace

Directory* Directory::create(MemoryManager* mm, uint32_t domainId) { return create(mm, 1, domainId); }

Directory* Directory::create(MemoryManager* mm, uint32_t autorelease, uint32_t domainId)
{
    Directory* directory = Object::construct<Directory>(mm);
    if (directory)
        directory->init(autorelease, domainId);
    return directory;
}

// Every member is owned by the directory alone, so none goes through the autorelease pool:
// a domain makes its directory before any thread is bound to it.
void Directory::init(uint32_t autorelease, uint32_t domainId_)
{
    Object::init(autorelease);
    domainId = domainId_;
    MemoryManager* mm = MM();
    entities = HashMap::create(mm, 0, kEntityBuckets);
    idCounters = HashMap::create(mm, 0, kCounterBuckets);
    scopeOwners = ArrayList::create(mm, 0, kScopeCapacity);
    scopeStack = Stack::create(mm, kScopeStackCapacity);
    if (scopeStack)
        scopeStack->retain();
    lookupInt = Integer::create(mm, 0, 0);
    lookupRef = EntityRef::create(mm, 0, EntityId{});
    watchedScopes = ParamValueArray::create(mm, 0, 8);
    emptiedSlots = 0;
}

void Directory::deInit()
{
    clearSelfMarks();
    releaseAndClear(scopeOwners);
    releaseAndClear(scopeStack);
    releaseAndClear(entities);
    releaseAndClear(idCounters);
    releaseAndClear(lookupInt);
    releaseAndClear(lookupRef);
    releaseAndClear(watchedScopes);
    Object::deInit();
}

// The self marks carry no reference, so they must be gone before the list releases its items.
void Directory::clearSelfMarks()
{
    if (!scopeOwners)
        return;
    for (uint32_t i = 0; i < scopeOwners->size(); ++i)
        if (scopeOwners->get(i) == this)
            scopeOwners->clearUnretained(i);
}

void Directory::traverse(Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    visitor->visit(entities, arg);
    visitor->visit(idCounters, arg);
    visitor->visit(scopeOwners, arg);
    visitor->visit(scopeStack, arg);
    visitor->visit(lookupInt, arg);
    visitor->visit(lookupRef, arg);
    visitor->visit(watchedScopes, arg);
}

void Directory::print()
{
    outPrintf("Directory, dom: %d \n", int(domainId));
    if (entities)
        entities->print();
}

uint32_t Directory::getEntityCount() const { return entities ? entities->size() : 0; }

// --- ids ---

bool Directory::resolveScope(int32_t& scope, const char* caller)
{
    if (scope < 0)
        scope = getCurrentScope();
    if (scope > kMaxScope) {
        logError("Directory.%s, scope out of range: %d\n", caller, int(scope));
        return false;
    }
    return true;
}

Entity* Directory::findRegistered(const EntityId& id)
{
    if (!entities || !lookupRef)
        return nullptr;
    lookupRef->setEntityId(id);
    return static_cast<Entity*>(entities->get(lookupRef));
}

// The key is a reference of its own: the map keeps it, and the entity's id may change later.
void Directory::registerEntity(Entity* entity)
{
    EntityRef* key = EntityRef::create(MM(), 0, entity->getEntityId());
    if (!key || !entities)
        return;
    entities->set(key, entity);
    key->release();
    watchScope(entity->getEntityId().scope);
}

int32_t Directory::getIdCounter(int32_t scope, uint16_t type)
{
    if (!idCounters || !lookupInt)
        return 0;
    lookupInt->setValue(counterKey(scope, type));
    Integer* counter = static_cast<Integer*>(idCounters->get(lookupInt));
    return counter ? counter->getValue() : 0;
}

uint16_t Directory::nextAutoId(int32_t scope, uint16_t type)
{
    if (!idCounters || !lookupInt)
        return 0;
    const int32_t key = counterKey(scope, type);
    lookupInt->setValue(key);
    if (Integer* counter = static_cast<Integer*>(idCounters->get(lookupInt))) {
        const int32_t next = counter->getValue() + 1;
        // A sixteen-bit id would wrap to numbers handed out before.
        if (next > kMaxId) {
            logError("Directory.addEntity, no id left, scope: %d type: %d\n", int(scope), int(type));
            return 0;
        }
        counter->setValue(next);
        return uint16_t(next);
    }
    Integer* keyObj = Integer::create(MM(), 0, key);
    Integer* counter = Integer::create(MM(), 0, 1);
    if (keyObj && counter)
        idCounters->set(keyObj, counter);
    releaseAndClear(keyObj);
    releaseAndClear(counter);
    return 1;
}

void Directory::raiseCounter(int32_t scope, uint16_t type, uint16_t id)
{
    if (!idCounters || !lookupInt)
        return;
    const int32_t key = counterKey(scope, type);
    lookupInt->setValue(key);
    if (Integer* counter = static_cast<Integer*>(idCounters->get(lookupInt))) {
        if (counter->getValue() <= int32_t(id))
            counter->setValue(int32_t(id) + 1);
        return;
    }
    Integer* keyObj = Integer::create(MM(), 0, key);
    Integer* counter = Integer::create(MM(), 0, int32_t(id) + 1);
    if (keyObj && counter)
        idCounters->set(keyObj, counter);
    releaseAndClear(keyObj);
    releaseAndClear(counter);
}

uint16_t Directory::addEntity(Entity* entity, int32_t scope, uint16_t type)
{
    if (!entity) {
        logError("Directory, attempt to add null entity!\n");
        return 0;
    }
    if (!resolveScope(scope, "addEntity"))
        return 0;
    const uint16_t id = nextAutoId(scope, type);
    if (id == 0)
        return 0;
    const EntityId eid{uint16_t(domainId), uint16_t(scope), type, id};
    entity->setEntityId(eid);
    if (findRegistered(eid))
        logError("Directory.addEntity, entity already used!!!!\n");
    registerEntity(entity);
    return id;
}

uint16_t Directory::addEntityWithId(Entity* entity, int32_t scope, uint16_t type, uint16_t id)
{
    if (!entity) {
        logError("Directory, attempt to add null entity!\n");
        return 0;
    }
    // An explicit scope is taken as it stands; a number an id cannot hold is refused.
    if (scope < 0 || scope > kMaxScope) {
        logError("Directory.addEntityWithId, scope out of range: %d\n", int(scope));
        return 0;
    }
    const EntityId eid{uint16_t(domainId), uint16_t(scope), type, id};
    if (Entity* used = findRegistered(eid)) {
        const EntityId& u = used->getEntityId();
        logError("Directory: Entity id already used, dom: %d, type: %d id: %d, e2: %x eid: %d.%d.%d.%d \n",
                 int(domainId), int(type), int(id), lowBits(used), int(u.domain), int(u.scope),
                 int(u.type), int(u.id));
        return 0;
    }
    entity->setEntityId(eid);
    registerEntity(entity);
    raiseCounter(scope, type, id);
    return id;
}

Entity* Directory::getEntity(const EntityId& id)
{
    if (id.domain != domainId) {
        logWarning("Directory.getEntity, invalid domain: %d\n", int(id.domain));
        return nullptr;
    }
    return findRegistered(id);
}

void Directory::removeEntity(Entity* entity)
{
    if (!entity || !entities)
        return;
    // The map's reference may be the last one; the entity stays valid until we are done. An
    // entity already being ended (count 0) is not held again: that would end it twice.
    const bool hold = entity->getRefCount() > 0;
    if (hold)
        entity->retain();
    Entity* registered = findRegistered(entity->getEntityId());
    if (!registered) {
        logWarning("Directory.removeEntity, dom: %d entity not found: %p\n", int(domainId),
                   static_cast<void*>(entity));
        entity->printTypeCode();
        outPrintf("\n");
        // The map reports the missing key itself.
        entities->remove(lookupRef);
    } else if (registered != entity) {
        // The id was given to another entity after this one left: that one stays registered.
        logWarning("Directory.removeEntity, dom: %d entity: %p not registered, id held by: %p\n",
                   int(domainId), static_cast<void*>(entity), static_cast<void*>(registered));
    } else {
        entities->remove(lookupRef);
    }
    clearOwnedScopes(entity);
    if (hold)
        entity->release();
}

// Scope 0 belongs to the domain for its whole life and is never cleared.
void Directory::clearOwnedScopes(Entity* entity)
{
    if (!scopeOwners)
        return;
    for (uint32_t scope = 1; scope < scopeOwners->size(); ++scope) {
        if (scopeOwners->get(scope) == static_cast<Object*>(entity)) {
            scopeOwners->set(scope, nullptr);
            ++emptiedSlots;
        }
    }
}

// --- scopes ---

int32_t Directory::allocateScope()
{
    if (!scopeOwners)
        return -1;
    // Scopes whose owner was removed go back to the directory: they can be owned again
    // until their number is handed out anew.
    if (emptiedSlots != 0) {
        for (uint32_t i = 0; i < scopeOwners->size(); ++i)
            if (!scopeOwners->get(i))
                scopeOwners->setUnretained(i, this);
        emptiedSlots = 0;
    }
    // Every read of a project, stack or module takes a scope: a long run must reuse the
    // numbers of scopes that ended, or it runs out of them.
    if (const int32_t ended = findEndedScope(); ended > 0) {
        dropIdCounters(ended);
        return ended;
    }
    const uint32_t scope = scopeOwners->size();
    if (scope > uint32_t(kMaxScope)) {
        logError("Directory.allocateScope, no scope left, count: %u\n", scope);
        return -1;
    }
    scopeOwners->setUnretained(scope, this);
    return int32_t(scope);
}

int32_t Directory::findEndedScope()
{
    for (uint32_t i = 0; watchedScopes && i < watchedScopes->getCount(); ++i) {
        const int32_t scope = watchedScopes->getValue(i).getInt();
        // A scope held by an owner of its own lives as long as the owner does.
        if (scopeOwners->get(uint32_t(scope)) != this)
            continue;
        if (Entity::liveEntitiesInScope(uint16_t(scope)) != 0 || onScopeStack(scope))
            continue;
        watchedScopes->removeAt(i);
        return scope;
    }
    return -1;
}

void Directory::watchScope(int32_t scope)
{
    if (!watchedScopes || !scopeOwners || scope <= 0 || uint32_t(scope) >= scopeOwners->size())
        return;
    // Only scopes this directory handed out; an entity that arrives from another domain may
    // carry any number.
    if (!scopeOwners->get(uint32_t(scope)))
        return;
    if (watchedScopes->indexOf(ParamValue::fromInt(scope)) < 0)
        watchedScopes->addInt(scope);
}

bool Directory::onScopeStack(int32_t scope)
{
    ArrayList* list = scopeStack ? scopeStack->getList() : nullptr;
    for (uint32_t i = 0; list && i < list->size(); ++i)
        if (auto* entry = static_cast<Integer*>(list->get(i)); entry && entry->getValue() == scope)
            return true;
    return false;
}

void Directory::dropIdCounters(int32_t scope)
{
    if (!idCounters)
        return;
    for (auto it = idCounters->begin(); it != idCounters->end(); ++it) {
        auto* key = static_cast<Integer*>(it->key);
        if (key && scopeOfCounterKey(key->getValue()) == scope)
            idCounters->removeKey(key, 0);
    }
}

void Directory::setScopeOwner(int32_t scope, Object* owner)
{
    Object* current = scope >= 0 && scopeOwners ? scopeOwners->get(uint32_t(scope)) : nullptr;
    if (!current) {
        logError("Directory.setScopeOwner, attempt to own an unallocated scope!\n");
        return;
    }
    if (current == this)
        scopeOwners->clearUnretained(uint32_t(scope));
    scopeOwners->set(uint32_t(scope), owner);
    if (!owner)
        ++emptiedSlots;
    watchScope(scope);
}

Object* Directory::getScopeOwner(int32_t scope)
{
    return scope >= 0 && scopeOwners ? scopeOwners->get(uint32_t(scope)) : nullptr;
}

uint32_t Directory::getScopeCount() const { return scopeOwners ? scopeOwners->size() : 0; }

void Directory::pushScope(int32_t scope)
{
    if (scope < 0 || scope > kMaxScope) {
        logError("Directory.pushScope, scope out of range: %d\n", int(scope));
        return;
    }
    if (!scopeStack)
        return;
    watchScope(scope);
    Integer* entry = Integer::create(MM(), 0, scope);
    scopeStack->push(entry);
    releaseAndClear(entry);
}

void Directory::popScope()
{
    if (scopeStack)
        scopeStack->pop();
}

int32_t Directory::getCurrentScope()
{
    Integer* top = scopeStack ? static_cast<Integer*>(scopeStack->peek()) : nullptr;
    return top ? top->getValue() : 0;
}

} // namespace ostrel_base
