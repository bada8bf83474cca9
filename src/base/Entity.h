#pragma once
// An addressable object of a domain: registered in its domain's directory under a four-part
// entity id, it receives events and answers property requests. Domains, sessions, groups,
// modules and the interface's pointer objects are entities.
//
// Threads: an entity is touched only by the thread of the domain it is registered in; an
// entity handed to another domain inside an event re-registers there (setDomain) on that
// domain's thread.

#include "base/EntityId.h"
#include "base/Object.h"

namespace ostrel_base {

class ArrayList;
class Event;

class Entity : public Object {
public:
    static constexpr uint32_t kTypeCode = fourCC("ent ");
    static constexpr const char* kClassName = "Entity";
    static constexpr const char* kShortName = "Ent";
    static constexpr uint32_t kAttachmentCapacity = 8;

    // A new autoreleased entity registered in the domain of `mm` with an automatic id; a
    // negative scope means the domain's current scope.
    static Entity* create(MemoryManager* mm, int32_t scope, uint16_t type);
    // Accepts every entity class (they carry their own type codes).
    static Entity* cast(Object* o);

    // --- Object operations ---
    void initFromStream(ObjectInputStream* in, uint32_t refNum) override;
    void writeToStream(ObjectOutputStream* out) override;
    // The segment header and the 8-byte id; attachments are not streamed.
    uint32_t localStreamSize() override { return 16; }
    uint32_t streamSize() override { return Object::streamSize() + Entity::localStreamSize(); }
    // Takes the new domain's memory manager, then registers under the same scope, type and
    // id in the new domain.
    void setDomain(Object* domain) override;
    // Visits the entity itself only.
    void traverse(Visitor* visitor, void* arg) override;
    void clearMemoryManager() override;
    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;
    // The Object slot; forwards to the three-argument form with no arguments object.
    void setProperty(uint32_t propertyId, Object* value) override;

    // --- operations an entity adds, in this order ---
    // Inits autoreleased and registers with an automatic id (negative scope: current scope).
    virtual void initWithScope(int32_t scope, uint16_t type);
    // Inits autoreleased, clears the attachments and registers under the given id. On the
    // domain itself (its own entity) the object init is skipped: the domain is initialised
    // already and is not reference counted.
    virtual void initWithId(int32_t scope, uint16_t type, uint16_t id);
    // Registers an initialised entity under the given id; returns the id part, 0 if refused.
    virtual uint16_t addToDomain(int32_t scope, uint16_t type, uint16_t id);
    virtual void removeFromDomain();
    // The event handler. The deliverer sets both result words to 0 and does not read them.
    virtual void handleEvent(Event* event, uint64_t* result1, uint64_t* result2);
    virtual uint32_t isEntity() const { return 1; }
    virtual int32_t handleOfflineEvent(Event* event);
    virtual void setIntProperty(uint32_t propertyId, int32_t value);
    virtual void setFloatProperty(uint32_t propertyId, float value);
    // The value object of a property, or null; the base has no properties.
    virtual Object* getProperty(uint32_t propertyId, Object* args);
    virtual uint32_t isProxy() const { return 0; }
    // The object attached at `index`, or null.
    virtual Object* getAttachment(uint32_t index);
    // Stores (retains) `obj` at `index`, releasing what was there; makes the list on first use.
    virtual void setAttachment(uint32_t index, Object* obj);
    // Empty in the base class.
    virtual void setProperty(uint32_t propertyId, Object* value, Object* args);

    // The event layer answers the property requests and describes change notifications in
    // the unhandled-event report; this layer cannot name those event classes, so that layer
    // installs its functions here at start-up. A handler returns true when it took the event.
    using PropertyRequestHandler = bool (*)(Entity* entity, Event* event);
    using UnhandledEventDetail = void (*)(Entity* entity, Event* event);
    static void setPropertyRequestHandler(PropertyRequestHandler handler);
    static void setUnhandledEventDetail(UnhandledEventDetail detail);

    const EntityId& getEntityId() const { return entityId; }
    // Overwrites the whole id without touching any directory.
    // Every entity object counts in the scope of its id for as long as it has that id, in
    // whichever domain it is registered or while it travels between domains: a scope number
    // may be handed out again only once no entity anywhere carries it.
    void setEntityId(const EntityId& id);
    // How many entity objects now carry an id of scope `scope`. Any thread.
    static uint32_t liveEntitiesInScope(uint16_t scope);

protected:
    // The property requests (get 3003, set 3004) plug in here: answer them and return true.
    // handleEvent asks this first and falls back to the unhandled-event report on false.
    virtual bool handlePropertyRequest(Event* event);
    // Extra lines of the unhandled-event report (such as the property id of a change
    // notification), written between the report and the type code.
    virtual void logUnhandledEventDetail(Event* event);

    EntityId entityId;
    ArrayList* attachments = nullptr;
};

} // namespace ostrel_base
