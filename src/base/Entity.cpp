/*
 * Gives an object its address in a domain, with fallback behaviour for events and properties. The
 * init methods, the stream read and a change of domain lead to a call on the domain, which
 * registers the entity under scope, type and id. Setting the id also moves a per-scope count,
 * which deInit gives back, so liveEntitiesInScope can tell from any thread whether a scope number
 * is still in use. Events go first to the property handler installed at start-up, then to an error
 * report.
 */
#include "base/Entity.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/Event.h"
#include "base/Float.h"
#include "base/Integer.h"
#include "base/Log.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/Visitor.h"

#include <atomic>

namespace ostrel_base {

Entity* Entity::create(MemoryManager* mm, int32_t scope, uint16_t type)
{
    Entity* entity = Object::construct<Entity>(mm);
    if (entity)
        entity->initWithScope(scope, type);
    return entity;
}

Entity* Entity::cast(Object* o)
{
    // Subclasses have type codes of their own, so the class is tried first; only null and objects
    // that are no entity reach objectCast.
    if (Entity* entity = dynamic_cast<Entity*>(o))
        return entity;
    return objectCast<Entity>(o);
}

// --- registration ---

void Entity::initWithScope(int32_t scope, uint16_t type)
{
    // Comes before the domain lookup, so an entity without a domain is still an initialised
    // object, just not a registered one.
    initAutoreleased();
    Domain* domain = getDomain();
    if (!domain) {
        logError("Entity.initWithScope, no domain for entity: %p\n", static_cast<void*>(this));
        return;
    }
    domain->addEntityAutoId(this, scope, type);
}

void Entity::initWithId(int32_t scope, uint16_t type, uint16_t id)
{
    Domain* domain = getDomain();
    // The domain registers its own entity after its init has run: a second object init would
    // reset its log level and put it into its own autorelease pool.
    if (static_cast<Object*>(domain) != static_cast<Object*>(this))
        initAutoreleased();
    // Done before the domain check, so old attachments go even when the registration cannot take
    // place.
    releaseAndClear(attachments);
    if (!domain) {
        logError("Entity.initWithId, no domain for entity: %p\n", static_cast<void*>(this));
        return;
    }
    domain->addEntity(this, scope, type, id);
}

uint16_t Entity::addToDomain(int32_t scope, uint16_t type, uint16_t id)
{
    Domain* domain = getDomain();
    if (!domain) {
        logError("Entity.addToDomain, no domain for entity: %p\n", static_cast<void*>(this));
        return 0;
    }
    return domain->addEntity(this, scope, type, id);
}

void Entity::removeFromDomain()
{
    Domain* domain = getDomain();
    log("Entity.removeFromDomain, this: %p dom: %d\n", static_cast<void*>(this),
        domain ? int(domain->getDomainId()) : 0);
    if (domain)
        domain->removeEntity(this);
}

void Entity::setDomain(Object* domain)
{
    Object::setDomain(domain);
    Domain* target = dynamic_cast<Domain*>(domain);
    // An entity that was never registered has no id to carry over.
    if (!target || entityId == EntityId{})
        return;
    target->addEntityWithId(this, entityId.scope, entityId.type, entityId.id);
}

// --- events and properties ---

void Entity::handleEvent(Event* event, uint64_t*, uint64_t*)
{
    if (!event)
        return;
    if (handlePropertyRequest(event))
        return;
    logError("Entity, no event handler for event, type: %d\n", int(event->getType()));
    logUnhandledEventDetail(event);
    printTypeCode();
    outPrintf("\n");
}

namespace {
// Installed once at start-up and read by every domain's thread afterwards.
std::atomic<Entity::PropertyRequestHandler> gPropertyRequestHandler{nullptr};
std::atomic<Entity::UnhandledEventDetail> gUnhandledEventDetail{nullptr};
} // namespace

void Entity::setPropertyRequestHandler(PropertyRequestHandler handler) { gPropertyRequestHandler.store(handler); }

void Entity::setUnhandledEventDetail(UnhandledEventDetail detail) { gUnhandledEventDetail.store(detail); }

bool Entity::handlePropertyRequest(Event* event)
{
    // Loaded once into a local, so the null test and the call use the same pointer.
    PropertyRequestHandler handler = gPropertyRequestHandler.load();
    return handler ? handler(this, event) : false;
}

void Entity::logUnhandledEventDetail(Event* event)
{
    if (UnhandledEventDetail detail = gUnhandledEventDetail.load())
        detail(this, event);
}

int32_t Entity::handleOfflineEvent(Event* event)
{
    logError("Entity, no event handler for OFFLINE event, type: %d\n", event ? int(event->getType()) : 0);
    return 0;
}

void Entity::setProperty(uint32_t propertyId, Object* value) { setProperty(propertyId, value, nullptr); }

void Entity::setProperty(uint32_t, Object*, Object*) {}

// Wraps the number in an object, so a subclass that overrides the three-argument setProperty
// receives integers, floats and objects in one place.
void Entity::setIntProperty(uint32_t propertyId, int32_t value)
{
    setProperty(propertyId, Integer::create(MM(), value), nullptr);
}

void Entity::setFloatProperty(uint32_t propertyId, float value)
{
    setProperty(propertyId, Float::create(MM(), value), nullptr);
}

Object* Entity::getProperty(uint32_t propertyId, Object*)
{
    logError("Entity:getProperty: %d, not implemented!!\n", int(propertyId));
    printTypeCode();
    outPrintf("\n");
    return nullptr;
}

// --- attachments ---

Object* Entity::getAttachment(uint32_t index) { return attachments ? attachments->get(index) : nullptr; }

void Entity::setAttachment(uint32_t index, Object* obj)
{
    if (!attachments)
        attachments = ArrayList::create(MM(), 0, kAttachmentCapacity);
    if (attachments)
        attachments->set(index, obj);
}

// --- Object operations ---

// The stored domain and scope are not kept: the entity lands in the reading domain, in the
// scope the reader gave the stream, so everything read from one file shares one scope.
void Entity::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Object::initFromStream(in, refNum);
    attachments = nullptr;
    in->nextSegment();
    const EntityId stored = in->readEntityId();
    if (in->getError() != 0) {
        logError("Entity.initFromStream, damaged entity record, entity not registered\n");
        return;
    }
    addToDomain(int32_t(in->getEntityScope()), stored.type, stored.id);
}

void Entity::writeToStream(ObjectOutputStream* out)
{
    Object::writeToStream(out);
    // The qualified call gives the size of this level's segment alone; a virtual call would put a
    // subclass's size into the header.
    out->writeSegmentHeader(this, Entity::localStreamSize());
    out->writeEntityId(entityId);
}

void Entity::traverse(Visitor* visitor, void* arg) { visitor->apply(this, arg); }

void Entity::clearMemoryManager() { Object::clearMemoryManager(); }

namespace {
// One count per scope number. Entities end on the thread of whichever domain last held them.
std::atomic<uint32_t> gScopeEntities[65536];

void countInScope(const EntityId& id, bool add)
{
    if (id == EntityId{})
        return;
    // Adding needs only atomicity. The release on the way down pairs with the acquire in
    // liveEntitiesInScope: a thread that sees the lowered count also sees what was done to the
    // entity before.
    if (add)
        gScopeEntities[id.scope].fetch_add(1, std::memory_order_relaxed);
    else
        gScopeEntities[id.scope].fetch_sub(1, std::memory_order_release);
}
} // namespace

void Entity::setEntityId(const EntityId& id)
{
    // Counts the new id before dropping the old one. If the only entity of scope 5 gets another id
    // in scope 5, the count goes 1, 2, 1; the other order would pass through 0 and show the scope
    // as free.
    countInScope(id, true);
    countInScope(entityId, false);
    entityId = id;
}

uint32_t Entity::liveEntitiesInScope(uint16_t scope) { return gScopeEntities[scope].load(std::memory_order_acquire); }

void Entity::deInit()
{
    // Uses the id the entity still holds, so it must match the last one counted by setEntityId.
    countInScope(entityId, false);
    releaseAndClear(attachments);
    Object::deInit();
}

} // namespace ostrel_base
