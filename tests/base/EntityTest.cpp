/*
 * Checks how entities get their four-part id (domain, scope, type, id), stay registered in a
 * domain's directory, move between scopes and survive a trip through the binary stream. Most tests
 * work in one domain numbered 9: they register entities, then look them up by id, count references
 * and compare the captured log text. The stream and hand-over tests use two domains, writing in
 * domain 2 and reading in domain 1, so a changed domain part is visible in the result. Log checks
 * depend on order: the level is set first, the capture is emptied with take(), and only then does
 * the tested call run. Entities are held by the autorelease pool until a drain and by the
 * directory while registered, which is why several tests drain or retain before they remove.
 */
#include "BaseFixture.h"
#include "support/StreamRoundTrip.h"

#include "base/BinaryObjectInputStream.h"
#include "base/Command.h"
#include "base/Directory.h"
#include "base/Entity.h"
#include "base/EntityRef.h"
#include "base/Float.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/Visitor.h"

#include <string>
#include <vector>

using namespace ostrel_base;

namespace {

using ostrel_test::contains;

// An entity class of its own type code that records what reaches its property slots and
// answers set-property requests through the property hook.
class RecordingEntity : public Entity {
public:
    // The unhandled-event report ends with these four letters, so a test can tell from the log
    // which class declined the event.
    static constexpr uint32_t kTypeCode = fourCC("tent");
    static constexpr const char* kClassName = "RecordingEntity";

    uint32_t getTypeCode() const override { return kTypeCode; }
    using Entity::setProperty;
    // The int, float and two-argument setters all end up here, so one override sees what each of
    // them passes on.
    void setProperty(uint32_t propertyId, Object* value, Object* args) override
    {
        lastId = propertyId;
        // Holds a reference, so a value boxed inside a setter can still be inspected after the
        // setter has returned.
        assignRetained(lastValue, value);
        // A bare pointer without a reference: good for comparing, not for use once the caller's
        // object may be gone.
        lastArgs = args;
        ++calls;
    }
    // Gives up the reference taken in setProperty before the base class tears down its own part.
    void deInit() override
    {
        releaseAndClear(lastValue);
        Entity::deInit();
    }

    uint32_t lastId = 0;
    Object* lastValue = nullptr;
    Object* lastArgs = nullptr;
    int calls = 0;
    int propertyRequests = 0;

protected:
    // Returning true consumes the event; returning false lets handleEvent go on to its
    // unhandled-event report. Only type 3004 is consumed here.
    bool handlePropertyRequest(Event* event) override
    {
        if (event->getType() != 3004)
            return false;
        ++propertyRequests;
        return true;
    }
};

class EntityTest : public ostrel_test::BaseTest {
protected:
    Domain* domain() { return dom.domain; }
    // An initialised entity registered nowhere.
    Entity* bare() { return ostrel_base::create<Entity>(mm()); }
};

// --- registration through the domain ---

TEST_F(EntityTest, CreateRegistersWithAutomaticIds)
{
    Entity* first = Entity::create(mm(), 2, 6);
    Entity* second = Entity::create(mm(), 2, 6);
    EXPECT_EQ(first->getEntityId(), (EntityId{9, 2, 6, 1}));
    EXPECT_EQ(second->getEntityId(), (EntityId{9, 2, 6, 2}));
    EXPECT_EQ(domain()->getEntity(EntityId{9, 2, 6, 1}), first);
    EXPECT_EQ(domain()->getEntity(EntityId{9, 2, 6, 2}), second);
    EXPECT_EQ(first->getRefCount(), 2u) << "the pool's and the directory's";
    dom.drain();
    EXPECT_EQ(first->getRefCount(), 1u) << "the directory keeps the entity alive";

    // The removal lines are looked for at this level. The take() that follows throws away earlier
    // output so that the text below comes from the removal alone.
    domain()->setLogLevel(kLogPlain);
    logs.take();
    // After the drain the directory held the last reference, so the checks below go by id and no
    // longer touch the pointer.
    first->removeFromDomain();
    const std::string text = logs.take();
    EXPECT_TRUE(contains(text, "Entity.removeFromDomain, this: ")) << text;
    EXPECT_TRUE(contains(text, " dom: 9\n")) << text;
    EXPECT_TRUE(contains(text, "Domain.removeEntity, dom: 9 entity: ")) << text;
    EXPECT_EQ(domain()->getEntity(EntityId{9, 2, 6, 1}), nullptr);
    EXPECT_EQ(domain()->getEntity(EntityId{9, 2, 6, 2}), second);
}

TEST_F(EntityTest, TheDomainOwnsScopeZero)
{
    Directory* dir = domain()->getDirectory();
    ASSERT_NE(dir, nullptr);
    EXPECT_EQ(dir->getScopeOwner(0), static_cast<Object*>(domain()));
    EXPECT_EQ(dir->getDomainId(), 9u);
    const int32_t next = domain()->allocateScope();
    EXPECT_GT(next, 0);
    // Scopes are numbered by position, so a newly allocated one is the last: with a count of n its
    // number is n - 1.
    EXPECT_EQ(next, int32_t(dir->getScopeCount() - 1));
}

// The domain is an entity of its own directory: registered once as (domain, 0, 1, 1),
// without a second object init (which would reset its log level and pool it).
TEST_F(EntityTest, TheDomainIsItsOwnEntity)
{
    EXPECT_EQ(domain()->getEntity(EntityId{9, 0, 1, 1}), static_cast<Entity*>(domain()));
    EXPECT_EQ(domain()->getEntityId(), (EntityId{9, 0, 1, 1}));
    EXPECT_EQ(domain()->getLogLevel(), uint32_t(kLogInfo));
    // An explicit id n makes the next automatic id n + 2. The domain holds id 1 of scope 0 and
    // type 1, so this entity gets 3 and 2 is skipped.
    EXPECT_EQ(domain()->addEntityAutoId(bare(), 0, 1), 3) << "the own id raised the counter";

    // Registering it again by id is refused and leaves the domain as it was.
    const uint32_t pooled = domain()->getAutoreleasePoolSize();
    logs.take();
    // The refusal has to come before any object init. A repeated init would show up below as a
    // changed log level or as one more object in the pool.
    domain()->initWithId(0, 1, 1);
    EXPECT_TRUE(contains(logs.take(), "Entity id already used"));
    EXPECT_EQ(domain()->getLogLevel(), uint32_t(kLogInfo));
    EXPECT_EQ(domain()->getAutoreleasePoolSize(), pooled);
    EXPECT_EQ(domain()->getEntity(EntityId{9, 0, 1, 1}), static_cast<Entity*>(domain()));
}

// The readers' calling order: allocate, own, push, register with scope -1, pop.
TEST_F(EntityTest, EntitiesOfOneReadLandInItsScope)
{
    // Allocating a scope does not make it current; that takes the push below. The owner is created
    // in scope 0, outside the scope it is going to own.
    const int32_t scope = domain()->allocateScope();
    ASSERT_GT(scope, 0);
    Entity* owner = Entity::create(mm(), 0, 3);
    domain()->setScopeOwner(scope, owner);
    domain()->pushScope(scope);
    std::vector<Entity*> read;
    for (int i = 0; i < 3; ++i)
        read.push_back(Entity::create(mm(), -1, 4));
    // The scope must stay pushed while the entities are created, because -1 is resolved to the
    // current scope at registration. With nothing pushed the current scope is 0, as the check
    // after the pop shows.
    EXPECT_EQ(domain()->getCurrentScope(), scope);
    domain()->popScope();
    EXPECT_EQ(domain()->getCurrentScope(), 0);
    for (uint16_t i = 0; i < 3; ++i) {
        // The three entities share scope and type, so they are numbered 1, 2, 3 in the order they
        // were created.
        EXPECT_EQ(read[i]->getEntityId(), (EntityId{9, uint16_t(scope), 4, uint16_t(i + 1)}));
        EXPECT_EQ(domain()->getEntity(read[i]->getEntityId()), read[i]);
    }
    Directory* dir = domain()->getDirectory();
    EXPECT_EQ(dir->getScopeOwner(scope), owner);
    // Removing the owner also clears its entry as scope owner, which would otherwise point at an
    // entity that has left the domain.
    owner->removeFromDomain();
    EXPECT_EQ(dir->getScopeOwner(scope), nullptr);
    // The number of a scope that lost its owner is not handed out again; allocation keeps going
    // up.
    EXPECT_GT(domain()->allocateScope(), scope);
}

TEST_F(EntityTest, ExplicitIdsAndTheirRefusal)
{
    domain()->setLogLevel(kLogPlain);
    logs.take();
    // construct leaves the entity without an id; initWithId then initialises and registers it in
    // one step.
    Entity* e = Object::construct<Entity>(mm());
    e->initWithId(3, 4, 5);
    EXPECT_EQ(e->getEntityId(), (EntityId{9, 3, 4, 5}));
    EXPECT_EQ(domain()->getEntity(EntityId{9, 3, 4, 5}), e);
    EXPECT_TRUE(contains(logs.take(), "Domain.addEntity: "));

    Entity* dup = Object::construct<Entity>(mm());
    dup->initWithId(3, 4, 5);
    // A refused registration leaves the default id, not the requested one, so the id itself shows
    // that this entity never got in.
    EXPECT_EQ(dup->getEntityId(), EntityId{}) << "refused: stays unregistered";
    EXPECT_TRUE(contains(logs.take(), "Directory: Entity id already used, dom: 9, type: 4 id: 5"));
    EXPECT_EQ(domain()->getEntity(EntityId{9, 3, 4, 5}), e);

    Entity* later = bare();
    // addToDomain returns the id it registered under, or 0 on refusal. The repeated call below is
    // refused although the id is held by this same entity.
    EXPECT_EQ(later->addToDomain(3, 4, 6), 6);
    EXPECT_TRUE(contains(logs.take(), " dom: 9 scope: 3 type: 4 id: 6\n"));
    EXPECT_EQ(later->addToDomain(3, 4, 6), 0);
    // The explicit ids raised the counter: the next automatic id follows them.
    EXPECT_EQ(Entity::create(mm(), 3, 4)->getEntityId().id, 8);
}

TEST_F(EntityTest, AddWithIdHasNoLogLine)
{
    domain()->setLogLevel(kLogPlain);
    logs.take();
    // These two calls on the domain stay silent even at the plain level, unlike addToDomain and
    // initWithId, which do write a line.
    EXPECT_EQ(domain()->addEntityWithId(bare(), 1, 1, 1), 1);
    EXPECT_EQ(domain()->addEntityAutoId(bare(), 1, 1), 3);
    EXPECT_EQ(logs.take(), "");
}

// One move per row. The scope argument wins when given; -1 means the current scope, which is 0
// when nothing is pushed.
struct MoveCase {
    const char* name;
    int32_t pushed;  // pushed before the move; -1 for none
    int32_t target;  // the scope argument
    uint16_t wantScope;
};

TEST_F(EntityTest, SetEntityScopeTable)
{
    const MoveCase cases[] = {
        {"explicit scope", -1, 5, 5},
        {"current scope", 8, -1, 8},
        {"no current scope", -1, -1, 0},
    };
    // Each row gets a type of its own (21, 22, 23), so each entity starts at id 1 without meeting
    // another. With type 1 the last row would collide with the domain's own 9.0.1.1.
    uint16_t type = 20;
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        Entity* e = Entity::create(mm(), 1, ++type);
        const EntityId old = e->getEntityId();
        if (c.pushed >= 0)
            domain()->pushScope(c.pushed);
        EXPECT_EQ(domain()->setEntityScope(e, c.target), old.id);
        if (c.pushed >= 0)
            domain()->popScope();
        const EntityId moved{9, c.wantScope, old.type, old.id};
        EXPECT_EQ(e->getEntityId(), moved);
        EXPECT_EQ(domain()->getEntity(moved), e);
        EXPECT_EQ(domain()->getEntity(old), nullptr);
    }
}

TEST_F(EntityTest, SetEntityScopeRefusedWhenTheIdIsTaken)
{
    Entity* resident = Object::construct<Entity>(mm());
    resident->initWithId(5, 2, 1);
    Entity* mover = Entity::create(mm(), 1, 2);
    ASSERT_EQ(mover->getEntityId(), (EntityId{9, 1, 2, 1}));
    dom.drain(); // only the directory holds the mover now

    domain()->setLogLevel(kLogPlain);
    logs.take();
    // A refused move is not rolled back: the entity has already left its old scope when adding it
    // to the new one fails, so it ends up in neither.
    EXPECT_EQ(domain()->setEntityScope(mover, 5), 0);
    const std::string text = logs.take();
    EXPECT_TRUE(contains(text, "Domain.setEntityScope, entity: ")) << text;
    EXPECT_TRUE(contains(text, " eid: 9.1.2.1 scope: 5\n")) << text;
    EXPECT_TRUE(contains(text, "ERR  Domain.setEntityScope, error re-adding entity with new scope!")) << text;
    EXPECT_TRUE(contains(text, "Domain.setEntityScope, result: 0\n")) << text;
    EXPECT_EQ(domain()->getEntity(EntityId{9, 5, 2, 1}), resident);
    EXPECT_EQ(domain()->getEntity(EntityId{9, 1, 2, 1}), nullptr);
    // Unregistered now, but still usable until the end of the cycle.
    EXPECT_EQ(mover->getRefCount(), 1u);
    // The old id remains readable although the directory no longer knows it. A filled-in id is
    // therefore no proof of registration; only a lookup is.
    EXPECT_EQ(mover->getEntityId(), (EntityId{9, 1, 2, 1}));
}

// An entity removed a second time after its id went to a successor must leave the successor
// registered.
TEST_F(EntityTest, RemovingAgainKeepsTheSuccessor)
{
    Entity* gone = Entity::create(mm(), 1, 2);
    // Keeps the object alive past its removal, so that calling it a second time is valid.
    gone->retain();
    gone->removeFromDomain();
    Entity* successor = Object::construct<Entity>(mm());
    successor->initWithId(1, 2, 1);
    ASSERT_EQ(domain()->getEntity(EntityId{9, 1, 2, 1}), successor);

    // Removal has to compare the entity and not just its id, since 1.2.1 in this domain now
    // belongs to the successor.
    gone->removeFromDomain();
    EXPECT_EQ(domain()->getEntity(EntityId{9, 1, 2, 1}), successor);
    gone->release();
}

// --- attachments ---

TEST_F(EntityTest, AttachmentsAreHeldAndReleasedWithTheEntity)
{
    Entity* e = Entity::create(mm(), 1, 1);
    EXPECT_EQ(e->getAttachment(0), nullptr);

    // Each Integer comes with one reference that belongs to the test and is not dropped by the
    // drain, which makes the counts below exact. The two releases at the end give them back.
    Integer* a = Integer::create(mm(), 0, 1);
    Integer* b = Integer::create(mm(), 0, 2);
    e->setAttachment(2, a);
    EXPECT_EQ(e->getAttachment(2), a);
    EXPECT_EQ(e->getAttachment(0), nullptr);
    EXPECT_EQ(e->getAttachment(100), nullptr);
    EXPECT_EQ(a->getRefCount(), 2u);

    // Replacing an attachment drops the old one's reference and takes one on the new: a goes from
    // 2 to 1, b from 1 to 2.
    e->setAttachment(2, b);
    EXPECT_EQ(a->getRefCount(), 1u);
    EXPECT_EQ(b->getRefCount(), 2u);
    e->setAttachment(20, a); // past the first capacity
    EXPECT_EQ(e->getAttachment(20), a);
    // Growing the storage for slot 20 must carry over what the lower slots already hold.
    EXPECT_EQ(e->getAttachment(2), b);

    // Attachments are not part of the stream form.
    EXPECT_EQ(e->streamSize(), 32u);

    e->removeFromDomain();
    // Removal drops the directory's reference and the drain drops the pool's. That destroys the
    // entity, and its attachments fall back to the test's single reference.
    dom.drain();
    EXPECT_EQ(a->getRefCount(), 1u);
    EXPECT_EQ(b->getRefCount(), 1u);
    a->release();
    b->release();
}

// --- events and properties ---

// A domain standing in for a part that is not there takes what nobody handles without an
// error: a debug line, nothing more.
TEST_F(EntityTest, AQuietDomainDropsUnhandledEventsWithADebugLine)
{
    Domain* d = domain();
    Command* cmd = Command::create(mm(), EntityId{9, 0, 1, 1}, d->getEntityId(), 1234, 0);
    d->setLogLevel(kLogPlain);
    logs.take();
    d->handleEvent(cmd, nullptr, nullptr);
    EXPECT_TRUE(contains(logs.take(), "ERR  Entity, no event handler for event, type: 1234"));

    // Only the reporting changes: the event is still unhandled, but the error line gives way to a
    // debug line that the info level below leaves out.
    d->setQuietUnhandledEvents(true);
    d->handleEvent(cmd, nullptr, nullptr);
    const std::string text = logs.take();
    EXPECT_FALSE(contains(text, "ERR")) << text;
    EXPECT_TRUE(contains(text, "has no handler for event type: 1234; dropped")) << text;
    d->setLogLevel(kLogInfo);
    d->handleEvent(cmd, nullptr, nullptr);
    EXPECT_EQ(logs.take(), "") << "not in the default output";
    d->setQuietUnhandledEvents(false);
}

TEST_F(EntityTest, UnhandledEventsAreReported)
{
    Entity* e = Entity::create(mm(), 1, 1);
    Command* cmd = Command::create(mm(), EntityId{9, 0, 1, 1}, e->getEntityId(), 1234, 0);
    uint64_t r1 = 0, r2 = 0;
    logs.take();
    e->handleEvent(cmd, &r1, &r2);
    std::string text = logs.take();
    EXPECT_TRUE(contains(text, "ERR  Entity, no event handler for event, type: 1234\n")) << text;
    // The type code is printed as four characters, so the three-letter code shows a trailing space
    // before the line break.
    EXPECT_TRUE(contains(text, "ent \n")) << text;

    // An offline event goes through a separate handler with its own message; 0 is the answer when
    // nobody handles it.
    EXPECT_EQ(e->handleOfflineEvent(cmd), 0);
    EXPECT_TRUE(contains(logs.take(), "ERR  Entity, no event handler for OFFLINE event, type: 1234\n"));

    EXPECT_EQ(e->getProperty(77, nullptr), nullptr);
    text = logs.take();
    EXPECT_TRUE(contains(text, "ERR  Entity:getProperty: 77, not implemented!!\n")) << text;
    EXPECT_TRUE(contains(text, "ent \n")) << text;
}

TEST_F(EntityTest, ThePropertyHookComesFirst)
{
    RecordingEntity* e = Object::construct<RecordingEntity>(mm());
    e->initWithScope(1, 9);
    logs.take();
    Command* set = Command::create(mm(), EntityId{9, 0, 1, 1}, e->getEntityId(), 3004, 0);
    e->handleEvent(set, nullptr, nullptr);
    // The hook consumed the event, so the fallback report must not run; the empty log below
    // confirms that.
    EXPECT_EQ(e->propertyRequests, 1);
    EXPECT_EQ(logs.take(), "");

    Command* other = Command::create(mm(), EntityId{9, 0, 1, 1}, e->getEntityId(), 3005, 0);
    e->handleEvent(other, nullptr, nullptr);
    // The hook declined type 3005 without counting it, and the event went on to the normal report.
    EXPECT_EQ(e->propertyRequests, 1);
    const std::string text = logs.take();
    EXPECT_TRUE(contains(text, "type: 3005")) << text;
    EXPECT_TRUE(contains(text, "tent\n")) << text;
}

TEST_F(EntityTest, PropertySettersBoxTheirValues)
{
    RecordingEntity* e = Object::construct<RecordingEntity>(mm());
    e->initWithScope(1, 9);

    // The plain int is wrapped in an Integer before it reaches the override. The cast below checks
    // the type of the box, and the value check its content.
    e->setIntProperty(5, 42);
    EXPECT_EQ(e->lastId, 5u);
    Integer* i = Integer::cast(e->lastValue);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->getValue(), 42);
    EXPECT_EQ(e->lastArgs, nullptr);

    e->setFloatProperty(6, 1.5f);
    EXPECT_EQ(e->lastId, 6u);
    Float* f = Float::cast(e->lastValue);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->getValue(), 1.5f);

    // The Object slot forwards to the entity's form with no arguments object.
    Integer* v = Integer::create(mm(), 7);
    // The cast to Object picks the two-argument form declared there, which must still arrive in
    // the subclass's three-argument override.
    static_cast<Object*>(e)->setProperty(8, v);
    EXPECT_EQ(e->lastId, 8u);
    EXPECT_EQ(e->lastValue, v);
    EXPECT_EQ(e->lastArgs, nullptr);
    // One call per setter: none of them bypasses the override or reaches it twice.
    EXPECT_EQ(e->calls, 3);
}

// The cast must accept a subclass with a different type code, so comparing with Entity's own code
// would not be enough. A foreign class gives null and a log line; null gives null.
TEST_F(EntityTest, CastAcceptsEveryEntityClass)
{
    RecordingEntity* r = Object::construct<RecordingEntity>(mm());
    r->initWithScope(1, 9);
    EXPECT_EQ(Entity::cast(r), r);
    logs.take();
    EXPECT_EQ(Entity::cast(Integer::create(mm(), 1)), nullptr);
    EXPECT_TRUE(contains(logs.take(), "Entity: illegal cast!"));
    EXPECT_EQ(Entity::cast(nullptr), nullptr);
}

// The visitor takes a plain function, so its results go into globals, which a test must reset
// before it traverses.
int gEntityApplied = 0;
Object* gLastApplied = nullptr;
void countApply(Visitor*, Object* obj, Object*)
{
    ++gEntityApplied;
    gLastApplied = obj;
}

TEST_F(EntityTest, TraverseVisitsOnlyTheEntity)
{
    Entity* e = Entity::create(mm(), 1, 1);
    e->setAttachment(0, Integer::create(mm(), 3));
    gEntityApplied = 0;
    e->traverse(FunctionVisitor::create(mm(), countApply, nullptr), nullptr);
    // The attachment set above would make this 2 if traversal went into attachments.
    EXPECT_EQ(gEntityApplied, 1);
    EXPECT_EQ(gLastApplied, e);
}

// --- EntityRef ---

struct RefCase {
    EntityId a;
    EntityId b;
    bool equal;
};

// The unequal rows each differ in exactly one part, so a comparison that skipped a part would fail
// on its row. The last row covers the largest value each part can hold.
TEST_F(EntityTest, EntityRefEqualityAndHash)
{
    const RefCase cases[] = {
        {{9, 0, 1, 1}, {9, 0, 1, 1}, true},
        {{9, 0, 1, 1}, {2, 0, 1, 1}, false},
        {{9, 0, 1, 1}, {9, 1, 1, 1}, false},
        {{9, 0, 1, 1}, {9, 0, 2, 1}, false},
        {{9, 0, 1, 1}, {9, 0, 1, 2}, false},
        {{65535, 65535, 65535, 65535}, {65535, 65535, 65535, 65535}, true},
    };
    for (const RefCase& c : cases) {
        EntityRef* a = EntityRef::create(mm(), c.a);
        EntityRef* b = EntityRef::create(mm(), c.b);
        EXPECT_EQ(a->equals(b), c.equal);
        EXPECT_EQ(b->equals(a), c.equal);
        // Equal references must hash alike to work as map keys. Unequal ones may collide, so
        // nothing is asked of their hashes.
        if (c.equal) {
            EXPECT_EQ(a->hash(), b->hash());
        }
    }
    EntityRef* own = EntityRef::create(mm(), EntityId{9, 0, 1, 1});
    EXPECT_EQ(own->hash(), 9u * 1000000u + 1u * 10000u + 1u);
    EXPECT_EQ(EntityRef::create(mm(), EntityId{2, 3, 4, 5})->hash(), 2u * 1000000u + 3u * 100000u + 4u * 10000u + 5u);
    // Only references compare equal to references, whatever their hash.
    EXPECT_FALSE(own->equals(Integer::create(mm(), int32_t(own->hash()))));
    EXPECT_FALSE(own->equals(nullptr));
}

TEST_F(EntityTest, EntityRefAsMapKeyCloneAndPrint)
{
    HashMap* map = HashMap::create(mm(), 7);
    Integer* value = Integer::create(mm(), 5);
    map->set(EntityRef::create(mm(), EntityId{1, 2, 3, 4}), value);
    // The lookup uses a second EntityRef object, so it succeeds only if the map compares keys by
    // content and not by address.
    EXPECT_EQ(map->get(EntityRef::create(mm(), EntityId{1, 2, 3, 4})), value);
    EXPECT_EQ(map->get(EntityRef::create(mm(), EntityId{1, 2, 3, 5})), nullptr);

    EntityRef* ref = EntityRef::create(mm(), EntityId{9, 0, 1, 1});
    EntityRef* copy = EntityRef::cast(ref->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, ref);
    EXPECT_TRUE(copy->equals(ref));
    EXPECT_EQ(copy->ownerManager(), ref->ownerManager());

    // Changing the copy must leave the source alone; if both shared one id they would still
    // compare equal here.
    copy->setEntityId(EntityId{9, 0, 1, 2});
    EXPECT_FALSE(copy->equals(ref));

    logs.take();
    ref->print();
    EXPECT_EQ(logs.take(), "EntityRef[9.0.1.1]");
}

// --- two domains: hand-over and streams ---

class EntityHandOverTest : public ::testing::Test {
protected:
    // Has to run before read(), since the reader domain builds objects from the classes registered
    // with it.
    void registerReaderClasses()
    {
        reader.bind();
        using ostrel_test::classMeta;
        ostrel_test::addClassMetas(reader.domain, {classMeta<Entity>(reader.mm, Entity::kShortName),
                                                   classMeta<EntityRef>(reader.mm, EntityRef::kShortName)});
    }

    std::vector<uint8_t> write(std::initializer_list<Object*> objects)
    {
        writer.bind();
        return ostrel_test::writeBinary(writer.mm, objects);
    }

    // Reads every record in the reader domain with the given entity scope.
    std::vector<Object*> read(const std::vector<uint8_t>& bytes, uint32_t scope, uint32_t* error = nullptr)
    {
        reader.bind();
        BinaryObjectInputStream* in = ostrel_test::binaryReader(reader.mm, bytes);
        // Set before the first record is read, because an entity registers itself in this scope
        // while it is being read.
        in->setEntityScope(scope);
        return ostrel_test::readAll(in, error);
    }

    // Declared first, so it is built before both domains and destroyed after them.
    ostrel_test::LogCapture logs;
    ostrel_test::TestDomain writer{2};
    ostrel_test::TestDomain reader{1};
};

TEST_F(EntityHandOverTest, EntityReadBackLandsInTheStreamsScope)
{
    writer.bind();
    Entity* e = Object::construct<Entity>(writer.mm);
    e->initWithId(4, 3, 7);
    ASSERT_EQ(e->getEntityId(), (EntityId{2, 4, 3, 7}));
    EntityRef* ref = EntityRef::create(writer.mm, EntityId{2, 4, 3, 7});
    const std::vector<uint8_t> bytes = write({e, ref});

    // Record header (16 bytes), then one segment: header and the id as four u16 in order.
    ASSERT_EQ(bytes.size(), 64u);
    EXPECT_EQ(bytes[4], 32u) << "record size";
    const std::vector<uint8_t> idBytes(bytes.begin() + 24, bytes.begin() + 32);
    EXPECT_EQ(idBytes, (std::vector<uint8_t>{2, 0, 4, 0, 3, 0, 7, 0}));
    EXPECT_EQ(bytes[20], 16u) << "segment size";

    registerReaderClasses();
    // Starts at a nonzero value, so the check for 0 passes only if the read really stored its
    // result.
    uint32_t error = 1;
    std::vector<Object*> objs = read(bytes, 12, &error);
    EXPECT_EQ(error, 0u);
    ASSERT_EQ(objs.size(), 2u);
    Entity* got = Entity::cast(objs[0]);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->getEntityId(), (EntityId{1, 12, 3, 7}));
    EXPECT_EQ(reader.domain->getEntity(EntityId{1, 12, 3, 7}), got);
    EXPECT_EQ(got->getDomain(), reader.domain);
    EntityRef* gotRef = EntityRef::cast(objs[1]);
    ASSERT_NE(gotRef, nullptr);
    EXPECT_EQ(gotRef->getEntityId(), (EntityId{2, 4, 3, 7})) << "references keep the written id";

    // The read id raised the counter of (12, 3).
    EXPECT_EQ(Entity::create(reader.mm, 12, 3)->getEntityId().id, 9);

    // The same file read again into the same scope: the id is taken, the copy stays out.
    logs.take();
    std::vector<Object*> again = read(bytes, 12);
    // A taken id does not stop the read: both objects still come back, the entity merely without
    // an id.
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(Entity::cast(again[0])->getEntityId(), EntityId{});
    EXPECT_TRUE(contains(logs.take(), "Directory: Entity id already used, dom: 1, type: 3 id: 7"));
    EXPECT_EQ(reader.domain->getEntity(EntityId{1, 12, 3, 7}), got);

    // Into another scope it registers there.
    std::vector<Object*> other = read(bytes, 13);
    ASSERT_EQ(other.size(), 2u);
    EXPECT_EQ(Entity::cast(other[0])->getEntityId(), (EntityId{1, 13, 3, 7}));
    reader.drain();
}

TEST_F(EntityHandOverTest, DamagedEntityRecordIsNotRegistered)
{
    writer.bind();
    Entity* e = Object::construct<Entity>(writer.mm);
    e->initWithId(4, 3, 7);
    std::vector<uint8_t> bytes = write({e});
    ASSERT_EQ(bytes.size(), 32u);
    // The record shrinks from 32 to 28 bytes while its segment still claims 16. The id fills bytes
    // 24 to 31, so only its first two parts remain inside the record.
    bytes[4] = 28; // the record ends inside the id
    registerReaderClasses();
    // The count is compared afterwards as well, to catch an entity registered under some other id.
    const uint32_t before = reader.domain->getDirectory()->getEntityCount();
    uint32_t error = 0;
    read(bytes, 12, &error);
    EXPECT_NE(error, 0u);
    EXPECT_EQ(reader.domain->getEntity(EntityId{1, 12, 3, 7}), nullptr);
    EXPECT_EQ(reader.domain->getDirectory()->getEntityCount(), before);
}

TEST_F(EntityHandOverTest, SetDomainRegistersUnderTheSameScopeTypeAndId)
{
    writer.bind();
    Entity* e = Object::construct<Entity>(writer.mm);
    e->initWithId(4, 3, 7);
    // This reference carries the entity across the gap: the removal drops the directory's and the
    // drain the pool's, leaving a count of 1.
    e->retain();
    writer.domain->removeEntity(e);
    writer.drain();
    ASSERT_EQ(e->getRefCount(), 1u);

    reader.bind();
    e->setDomain(reader.domain);
    EXPECT_EQ(e->getEntityId(), (EntityId{1, 4, 3, 7}));
    EXPECT_EQ(reader.domain->getEntity(EntityId{1, 4, 3, 7}), e);
    EXPECT_EQ(e->getDomain(), reader.domain);

    // A never registered entity is not given an id by the hand-over.
    Entity* loose = ostrel_base::create<Entity>(reader.mm);
    loose->setDomain(reader.domain);
    EXPECT_EQ(loose->getEntityId(), EntityId{});

    // Takes the entity out of the directory while the test still holds it; the release that
    // follows gives up the test's own reference.
    reader.domain->removeEntity(e);
    e->release();
}

} // namespace
