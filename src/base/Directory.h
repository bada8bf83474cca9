#pragma once
// A domain's table of entities by id, and the source of the ids themselves: numbers handed
// out per (scope, type) and scopes handed out in order, with a stack of current scopes for
// readers that register everything of one file in one scope.
//
// Threads: used only by the thread of its domain; no lock. Its tables come from the domain's
// memory manager. Ids and scopes are 16-bit: numbers past 65535 are refused, never wrapped.

#include "base/EntityId.h"
#include "base/Object.h"

namespace ostrel_base {

class ArrayList;
class Entity;
class EntityRef;
class HashMap;
class Integer;
class Stack;

class Directory : public Object {
public:
    static constexpr uint32_t kTypeCode = fourCC("Dirc");
    static constexpr const char* kClassName = "Directory";
    static constexpr uint32_t kEntityBuckets = 299;
    static constexpr uint32_t kCounterBuckets = 99;
    static constexpr uint32_t kScopeCapacity = 100;
    static constexpr uint32_t kScopeStackCapacity = 16;
    // The largest scope and id an entity id can hold.
    static constexpr int32_t kMaxScope = 65535;
    static constexpr int32_t kMaxId = 65535;

    // Autoreleased; the second form is retained (owned by the caller) when `autorelease` is 0.
    static Directory* create(MemoryManager* mm, uint32_t domainId);
    static Directory* create(MemoryManager* mm, uint32_t autorelease, uint32_t domainId);
    static Directory* cast(Object* o) { return objectCast<Directory>(o); }

    using Object::init;
    virtual void init(uint32_t autorelease, uint32_t domainId);

    uint32_t getTypeCode() const override { return kTypeCode; }
    void traverse(Visitor* visitor, void* arg) override;
    void deInit() override;
    void print() override;

    // Registers with the next automatic id of (scope, type); a negative scope means the
    // current scope. Returns the id part, 0 when refused.
    uint16_t addEntity(Entity* entity, int32_t scope, uint16_t type);
    // Registers under an explicit id; refused (0) when the id is taken or the scope is not a
    // scope number. Raises the automatic counter of (scope, type) past the id.
    uint16_t addEntityWithId(Entity* entity, int32_t scope, uint16_t type, uint16_t id);
    // The entity registered under `id`, or null.
    Entity* getEntity(const EntityId& id);
    // Unregisters the entity, when the id is still registered to this very entity.
    void removeEntity(Entity* entity);

    // A scope number that has ended (its counters dropped), or else a new one (the number of
    // scopes so far); -1 when none is left.
    int32_t allocateScope();
    void setScopeOwner(int32_t scope, Object* owner);
    // The owner of an allocated scope: the directory itself until an owner is set; null for a
    // scope that was never allocated or whose owner was removed.
    Object* getScopeOwner(int32_t scope);
    uint32_t getScopeCount() const;
    void pushScope(int32_t scope);
    void popScope();
    int32_t getCurrentScope();

    uint32_t getDomainId() const { return domainId; }
    uint32_t getEntityCount() const;
    // The last automatic id handed out for the counter of (scope, type); 0 when none.
    int32_t getIdCounter(int32_t scope, uint16_t type);

private:
    // One counter per (scope, type): the scope in the high half, so that a scope's counters
    // can be told apart and dropped when its number is handed out again.
    static int32_t counterKey(int32_t scope, uint16_t type)
    {
        return int32_t((uint32_t(scope) << 16) | uint32_t(type));
    }
    static int32_t scopeOfCounterKey(int32_t key) { return int32_t(uint32_t(key) >> 16); }
    // A watched scope that has ended: not owned by a live owner, not on the scope stack, and
    // no entity of any domain carries it; taken off the watch list. -1 when none has.
    int32_t findEndedScope();
    // A scope this directory handed out was entered (pushed, owned or given an entity): from
    // now on it ends once nothing uses it. A scope handed out and not yet entered is not
    // watched, so two allocations in a row never give the same number.
    void watchScope(int32_t scope);
    bool onScopeStack(int32_t scope);
    void dropIdCounters(int32_t scope);
    // Resolves a negative scope to the current one; false (logged) when out of range.
    bool resolveScope(int32_t& scope, const char* caller);
    Entity* findRegistered(const EntityId& id);
    void registerEntity(Entity* entity);
    // Next automatic id of a counter, 0 when the counter is used up.
    uint16_t nextAutoId(int32_t scope, uint16_t type);
    void raiseCounter(int32_t scope, uint16_t type, uint16_t id);
    void clearOwnedScopes(Entity* entity);
    void clearSelfMarks();

    uint32_t domainId = 0;
    HashMap* entities = nullptr;
    HashMap* idCounters = nullptr;
    // Index = scope number. An allocated scope without an owner holds the directory itself,
    // stored without a reference (a reference to itself would keep it alive forever).
    ArrayList* scopeOwners = nullptr;
    Stack* scopeStack = nullptr;
    Integer* lookupInt = nullptr;
    EntityRef* lookupRef = nullptr;
    // Scope numbers (integer values) entered since they were handed out; see watchScope.
    class ParamValueArray* watchedScopes = nullptr;
    // Owner slots emptied since the last allocation; allocateScope re-marks them.
    uint32_t emptiedSlots = 0;
};

} // namespace ostrel_base
