#include "BaseFixture.h"

#include "base/Directory.h"
#include "base/Entity.h"

#include <set>
#include <string>
#include <vector>

using namespace ostrel_base;

namespace {

// A directory of its own, apart from the domain's, so every case starts from fresh counters
// and scopes whatever the domain registers for itself.
class DirectoryTest : public ostrel_test::BaseTest {
protected:
    void SetUp() override { dir = Directory::create(mm(), 0, 9); }
    void TearDown() override
    {
        releaseAndClear(dir);
        dom.drain();
    }

    // An initialised entity registered nowhere.
    Entity* bare() { return ostrel_base::create<Entity>(mm()); }

    Directory* dir = nullptr;
};

// One step of an id case: 'a' automatic id, 'x' explicit id; `want` is the returned id part
// (0: refused).
struct IdStep {
    char op;
    int32_t scope;
    uint16_t type;
    uint16_t id;
    uint16_t want;
};

struct IdCase {
    const char* name;
    std::vector<IdStep> steps;
};

TEST_F(DirectoryTest, IdCountersTable)
{
    const std::vector<IdCase> cases = {
        {"first automatic ids", {{'a', 0, 5, 0, 1}, {'a', 0, 5, 0, 2}}},
        {"explicit 1 then automatic", {{'x', 0, 1, 1, 1}, {'a', 0, 1, 0, 3}}},
        {"counter 9 stays above explicit 5", {{'x', 2, 3, 8, 8}, {'x', 2, 3, 5, 5}, {'a', 2, 3, 0, 10}}},
        {"explicit equal to next id", {{'a', 1, 1, 0, 1}, {'a', 1, 1, 0, 2}, {'x', 1, 1, 3, 3}, {'a', 1, 1, 0, 5}}},
        {"explicit id taken", {{'x', 0, 2, 4, 4}, {'x', 0, 2, 4, 0}, {'a', 0, 2, 0, 6}}},
        {"same id in other scope or type", {{'x', 0, 2, 4, 4}, {'x', 1, 2, 4, 4}, {'x', 0, 3, 4, 4}}},
        {"last automatic id", {{'x', 3, 1, 65533, 65533}, {'a', 3, 1, 0, 65535}, {'a', 3, 1, 0, 0}, {'a', 3, 1, 0, 0}}},
        {"explicit 65535 ends the counter", {{'x', 3, 2, 65535, 65535}, {'a', 3, 2, 0, 0}}},
        {"largest scope", {{'x', 65535, 1, 1, 1}, {'a', 65535, 1, 0, 3}}},
        {"scope out of range", {{'x', 65536, 1, 1, 0}, {'a', 70000, 1, 0, 0}, {'x', -1, 1, 1, 0}, {'a', 0, 1, 0, 1}}},
    };
    for (const IdCase& c : cases) {
        SCOPED_TRACE(c.name);
        releaseAndClear(dir);
        dir = Directory::create(mm(), 0, 9);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const IdStep& s = c.steps[i];
            SCOPED_TRACE("step " + std::to_string(i));
            Entity* e = bare();
            const uint16_t got = s.op == 'a' ? dir->addEntity(e, s.scope, s.type)
                                             : dir->addEntityWithId(e, s.scope, s.type, s.id);
            EXPECT_EQ(got, s.want);
            if (got == 0) {
                // A refused entity keeps its old (empty) id and is not held by the directory.
                EXPECT_EQ(e->getEntityId(), EntityId{});
                EXPECT_EQ(e->getRefCount(), 1u);
                continue;
            }
            const EntityId want{9, uint16_t(s.scope), s.type, got};
            EXPECT_EQ(e->getEntityId(), want);
            EXPECT_EQ(dir->getEntity(want), e);
        }
    }
}

TEST_F(DirectoryTest, RefusalsAreLogged)
{
    logs.take();
    Entity* e = bare();
    EXPECT_EQ(dir->addEntityWithId(e, 0, 2, 65535), 65535);
    EXPECT_EQ(dir->addEntity(bare(), 0, 2), 0);
    EXPECT_NE(logs.take().find("Directory.addEntity, no id left, scope: 0 type: 2"), std::string::npos);

    EXPECT_EQ(dir->addEntityWithId(bare(), 0, 2, 65535), 0);
    const std::string used = logs.take();
    EXPECT_NE(used.find("Directory: Entity id already used, dom: 9, type: 2 id: 65535, e2: "),
              std::string::npos);
    EXPECT_NE(used.find(" eid: 9.0.2.65535 "), std::string::npos);

    EXPECT_EQ(dir->addEntity(nullptr, 0, 1), 0);
    EXPECT_EQ(dir->addEntityWithId(nullptr, 0, 1, 1), 0);
    const std::string null = logs.take();
    EXPECT_NE(null.find("ERR  Directory, attempt to add null entity!"), std::string::npos);
    // A refused null entity does not use up an id.
    EXPECT_EQ(dir->addEntity(bare(), 0, 1), 1);
}

// Every (scope, type) pair has a counter of its own: (0, 10) and (1, 0) handed out alternately
// each count from 1, and the directory holds every entity under its own id.
TEST_F(DirectoryTest, EveryScopeAndTypeCountsOnItsOwn)
{
    std::set<uint16_t> idsA, idsB;
    std::vector<Entity*> all;
    for (int i = 0; i < 8; ++i) {
        Entity* a = bare();
        Entity* b = bare();
        const uint16_t ia = dir->addEntity(a, 0, 10);
        const uint16_t ib = dir->addEntity(b, 1, 0);
        EXPECT_TRUE(idsA.insert(ia).second) << ia;
        EXPECT_TRUE(idsB.insert(ib).second) << ib;
        all.push_back(a);
        all.push_back(b);
    }
    EXPECT_EQ(dir->getIdCounter(0, 10), 8);
    EXPECT_EQ(dir->getIdCounter(1, 0), 8);
    for (Entity* e : all)
        EXPECT_EQ(dir->getEntity(e->getEntityId()), e);
    EXPECT_EQ(dir->getEntityCount(), 16u);
}

TEST_F(DirectoryTest, NegativeScopeUsesTheTopOfTheScopeStack)
{
    EXPECT_EQ(dir->getCurrentScope(), 0);
    Entity* first = bare();
    EXPECT_EQ(dir->addEntity(first, -1, 2), 1);
    EXPECT_EQ(first->getEntityId(), (EntityId{9, 0, 2, 1}));

    dir->pushScope(7);
    Entity* second = bare();
    EXPECT_EQ(dir->addEntity(second, -1, 2), 1);
    EXPECT_EQ(second->getEntityId(), (EntityId{9, 7, 2, 1}));
    EXPECT_EQ(dir->getCurrentScope(), 7) << "adding must not pop the scope";

    dir->pushScope(9);
    EXPECT_EQ(dir->getCurrentScope(), 9);
    dir->popScope();
    EXPECT_EQ(dir->getCurrentScope(), 7);
    dir->popScope();
    EXPECT_EQ(dir->getCurrentScope(), 0);
    dir->popScope(); // empty: no effect
    EXPECT_EQ(dir->getCurrentScope(), 0);
}

TEST_F(DirectoryTest, PushingANumberThatIsNoScopeIsRefused)
{
    dir->pushScope(4);
    logs.take();
    dir->pushScope(-2);
    dir->pushScope(65536);
    const std::string text = logs.take();
    EXPECT_NE(text.find("Directory.pushScope, scope out of range: -2"), std::string::npos);
    EXPECT_NE(text.find("Directory.pushScope, scope out of range: 65536"), std::string::npos);
    EXPECT_EQ(dir->getCurrentScope(), 4);
}

TEST_F(DirectoryTest, ScopesAreNumberedInOrderAndNotReusedWhileAnEntityCarriesThem)
{
    for (int32_t want = 0; want <= 3; ++want)
        EXPECT_EQ(dir->allocateScope(), want);
    EXPECT_EQ(dir->getScopeOwner(3), dir) << "held by the directory until owned";

    Entity* owner = bare();
    ASSERT_EQ(dir->addEntityWithId(owner, 3, 1, 1), 1);
    dir->setScopeOwner(3, owner);
    EXPECT_EQ(dir->getScopeOwner(3), owner);
    EXPECT_EQ(owner->getRefCount(), 3u) << "pool, entity map and owner list";

    dir->removeEntity(owner);
    EXPECT_EQ(dir->getScopeOwner(3), nullptr);
    EXPECT_EQ(owner->getRefCount(), 1u);
    EXPECT_EQ(dir->getEntity(EntityId{9, 3, 1, 1}), nullptr);

    // Until the next allocation the emptied scope cannot be owned.
    logs.take();
    dir->setScopeOwner(3, bare());
    EXPECT_NE(logs.take().find("Directory.setScopeOwner, attempt to own an unallocated scope!"),
              std::string::npos);
    EXPECT_EQ(dir->getScopeOwner(3), nullptr);

    EXPECT_EQ(dir->allocateScope(), 4);
    EXPECT_EQ(dir->getScopeOwner(3), dir);
    Entity* next = bare();
    dir->setScopeOwner(3, next);
    EXPECT_EQ(dir->getScopeOwner(3), next);
    EXPECT_EQ(dir->allocateScope(), 5);
}

// A scope ends once it is no longer owned, no longer current and no entity object of any
// domain carries it: its number is handed out again, with its id counters gone.
TEST_F(DirectoryTest, AnEndedScopesNumberIsReusedWithFreshCounters)
{
    ASSERT_EQ(dir->allocateScope(), 0);
    // Handed out but not yet entered: the next allocation must not give the same number.
    const int32_t first = dir->allocateScope();
    ASSERT_EQ(first, 1);
    EXPECT_EQ(dir->allocateScope(), 2);

    // A read: pushed, entities made, popped. Its entities still live: not reusable.
    dir->pushScope(first);
    Entity* a = bare();
    Entity* b = bare();
    a->retain();
    b->retain();
    ASSERT_EQ(dir->addEntity(a, -1, 4), 1);
    ASSERT_EQ(dir->addEntity(b, -1, 4), 2);
    EXPECT_EQ(dir->allocateScope(), 3) << "scope 1 is still the current scope";
    dir->popScope();
    EXPECT_EQ(dir->allocateScope(), 4) << "entities of scope 1 still live";

    // The entities leave the directory, but the objects stay alive (in transit to another
    // domain, say): the number is still not free.
    dir->removeEntity(a);
    dir->removeEntity(b);
    dom.drain();
    EXPECT_EQ(Entity::liveEntitiesInScope(1), 2u);
    EXPECT_EQ(dir->allocateScope(), 5);

    // The last carrier ends: scope 1 comes back with fresh counters.
    a->release();
    EXPECT_EQ(dir->allocateScope(), 6);
    b->release();
    EXPECT_EQ(Entity::liveEntitiesInScope(1), 0u);
    EXPECT_EQ(dir->allocateScope(), 1);
    EXPECT_EQ(dir->getIdCounter(1, 4), 0);
    dir->pushScope(1);
    Entity* c = bare();
    EXPECT_EQ(dir->addEntity(c, -1, 4), 1);
    EXPECT_EQ(c->getEntityId(), (EntityId{9, 1, 4, 1}));
    dir->popScope();
    // Scopes 2 to 6 were never entered: they are not ended, just unused.
    EXPECT_EQ(dir->allocateScope(), 7);
}

// A scope owned by a session lives as long as its owner is registered; after the owner and
// every entity of the scope are gone, the number is free again.
TEST_F(DirectoryTest, AnOwnedScopeEndsWithItsOwner)
{
    ASSERT_EQ(dir->allocateScope(), 0);
    const int32_t scope = dir->allocateScope();
    Entity* owner = bare();
    owner->retain();
    dir->pushScope(scope);
    ASSERT_EQ(dir->addEntity(owner, -1, 3), 1);
    dir->popScope();
    dir->setScopeOwner(scope, owner);
    EXPECT_EQ(dir->allocateScope(), scope + 1);
    dir->removeEntity(owner);
    owner->release();
    dom.drain();
    EXPECT_EQ(dir->allocateScope(), scope);
}

TEST_F(DirectoryTest, OwningAnUnallocatedScopeIsRefused)
{
    EXPECT_EQ(dir->allocateScope(), 0);
    logs.take();
    for (int32_t scope : {1, 99, -1}) {
        dir->setScopeOwner(scope, bare());
        EXPECT_NE(logs.take().find("attempt to own an unallocated scope!"), std::string::npos) << scope;
    }
    EXPECT_EQ(dir->getScopeCount(), 1u);
}

TEST_F(DirectoryTest, TheOwnerOfScopeZeroIsNeverCleared)
{
    ASSERT_EQ(dir->allocateScope(), 0);
    Entity* owner = bare();
    dir->addEntity(owner, 0, 1);
    dir->setScopeOwner(0, owner);
    dir->removeEntity(owner);
    EXPECT_EQ(dir->getScopeOwner(0), owner);
}

TEST_F(DirectoryTest, ScopeNumbersEndAt65535)
{
    for (int32_t want = 0; want <= 65535; ++want)
        ASSERT_EQ(dir->allocateScope(), want);
    logs.take();
    EXPECT_EQ(dir->allocateScope(), -1);
    EXPECT_NE(logs.take().find("Directory.allocateScope, no scope left"), std::string::npos);
    EXPECT_EQ(dir->getScopeCount(), 65536u);
}

TEST_F(DirectoryTest, LookupOfAnotherDomainsIdIsNullWithAWarning)
{
    Entity* e = bare();
    ASSERT_EQ(dir->addEntityWithId(e, 0, 1, 1), 1);
    EXPECT_EQ(dir->getEntity(EntityId{9, 0, 1, 1}), e);
    logs.take();
    EXPECT_EQ(dir->getEntity(EntityId{2, 0, 1, 1}), nullptr);
    EXPECT_NE(logs.take().find("WARN Directory.getEntity, invalid domain: 2"), std::string::npos);
    EXPECT_EQ(dir->getEntity(EntityId{9, 0, 1, 2}), nullptr);
    EXPECT_EQ(logs.take(), "") << "a plain miss is not an error";
}

// An entity that left the directory and is removed again must not unregister the entity that
// took its id in the meantime.
TEST_F(DirectoryTest, RemovalOnlyUnregistersTheSameEntity)
{
    Entity* old = bare();
    ASSERT_EQ(dir->addEntityWithId(old, 5, 3, 7), 7);
    dir->removeEntity(old);
    Entity* successor = bare();
    ASSERT_EQ(dir->addEntityWithId(successor, 5, 3, 7), 7);
    ASSERT_EQ(old->getEntityId(), successor->getEntityId());

    logs.take();
    dir->removeEntity(old);
    EXPECT_EQ(dir->getEntity(EntityId{9, 5, 3, 7}), successor);
    EXPECT_EQ(successor->getRefCount(), 2u);
    EXPECT_NE(logs.take().find("not registered, id held by"), std::string::npos);

    dir->removeEntity(successor);
    EXPECT_EQ(dir->getEntity(EntityId{9, 5, 3, 7}), nullptr);
}

TEST_F(DirectoryTest, RemovingAnUnregisteredEntityIsLoggedAndSurvived)
{
    Entity* e = bare();
    e->setEntityId(EntityId{9, 1, 1, 1});
    logs.take();
    dir->removeEntity(e);
    const std::string text = logs.take();
    EXPECT_NE(text.find("WARN Directory.removeEntity, dom: 9 entity not found: "), std::string::npos);
    EXPECT_NE(text.find("ent \n"), std::string::npos) << text;
    EXPECT_EQ(e->getRefCount(), 1u);
    dir->removeEntity(nullptr);
}

TEST_F(DirectoryTest, PrintListsTheEntityMap)
{
    Entity* e = bare();
    dir->addEntityWithId(e, 2, 3, 4);
    logs.take();
    dir->print();
    const std::string text = logs.take();
    EXPECT_EQ(text.rfind("Directory, dom: 9 \n", 0), 0u) << text;
    EXPECT_NE(text.find("EntityRef[9.2.3.4]"), std::string::npos) << text;
}

} // namespace
