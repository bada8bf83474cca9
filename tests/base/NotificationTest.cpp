/*
 * Tests how subscriptions are recorded, matched, delivered and ended, first inside one domain and
 * then between domains that exchange events. A subscription joins a subscriber, a publisher and a
 * numeric key made of the event type and two qualifiers, and a published event reaches the
 * subscribers whose key equals its own. Inside a domain the delivery happens during the publishing
 * call, so those tests read the listeners at once. Between domains a command or notification moves
 * when the domains run their cycles, so those tests bind the acting domain, act, and then settle.
 * Recorded event pointers hold until the receiving domain's pool is drained, which is why the
 * pointer checks come before finish() or cycle().
 */
#include "NotificationFixture.h"
#include "support/StreamRoundTrip.h"

#include "base/ArrayList.h"
#include "base/ClassRow.h"
#include "base/EntityRef.h"
#include "base/NotificationManager.h"
#include "base/ObjectOutputStream.h"
#include "base/StandardEvents.h"
#include "base/String.h"

#include <functional>
#include <set>
#include <string>

using namespace ostrel_base;
using ostrel_test::installTestMessageMakers;
using ostrel_test::Listener;
using ostrel_test::LogCapture;
using ostrel_test::NotifyDomain;
using ostrel_test::settle;
using ostrel_test::TestParamMessage;
using ostrel_test::TestPropertyMessage;

namespace {

// The key is type * 100000 + first qualifier * 1000 + second qualifier. For property 1001 that
// gives 300100000 + 1001000 + 0 = 301101000, the number the report test looks for. It is written
// out here instead of calling makeEventKey, so a change to the formula shows up as a failure.
constexpr uint32_t kPropertyKey1001 = 3001u * 100000u + 1001u * 1000u;

// A plain notification from `source`; its value rides in an Integer value object, which
// copies keep (the value word of a copy is 0).
StandardMessage* eventFrom(Domain* d, const EntityId& source, uint32_t type, int32_t value = 0)
{
    // The target is the domain's own entity, so no listener is the event's target and none is
    // skipped for that reason when the event is published.
    MemoryManager* mm = d->getMemoryManager();
    return StandardMessage::create(mm, type, source, d->getEntityId(), nullptr, Integer::create(mm, value));
}

// One domain with a notification manager, bound to the test thread.
class NotificationTest : public ::testing::Test {
protected:
    // The makers are static and shared by the whole test program, and one test sets them to null.
    // Installing them both before and after each test keeps that from reaching the next one, even
    // when an assertion ends the test early.
    void SetUp() override { installTestMessageMakers(); }
    void TearDown() override { installTestMessageMakers(); }

    // Members are destroyed in reverse order, so the capture outlives the domain and is still
    // there for whatever the domain logs while it is torn down.
    LogCapture logs;
    // Domain id 2 is the first field of the entity ids written by hand in these tests. The
    // constructor also binds the domain to the thread, so tests with a single domain need no
    // bind() of their own.
    NotifyDomain engine{2};
    NotificationManager* mgr() { return engine.manager(); }
    MemoryManager* mm() { return engine.mm; }
};

// --- the subscription record and the commands ---

TEST_F(NotificationTest, SubscriptionRecordKeysAndEquality)
{
    // The fields are domain, scope, type and id. The two differ in the last one alone, so equality
    // has to look at the whole id.
    const EntityId a{2, 0, 7, 1}, b{2, 0, 7, 2};
    EventSubscription* s = EventSubscription::create(mm(), a, b, 3001, 1001, 0);
    EXPECT_EQ(s->getKey(), kPropertyKey1001);
    // Traced: 2001 * 100000 + 12 * 1000 + 3 = 200112003. A parameter subscription thus puts the
    // parameter id in the first qualifier and the index in the second.
    EXPECT_EQ(EventSubscription::create(mm(), a, b, 2001, 12, 3)->getKey(), 2001u * 100000u + 12000u + 3u);
    EXPECT_TRUE(s->equals(EventSubscription::create(mm(), a, b, 3001, 1001, 0)));
    // Each case below changes exactly one of the five fields of s: subscriber, publisher, type,
    // first qualifier, second qualifier. If equals() ignored a field, the case for that field
    // would compare equal and fail.
    struct Case {
        EntityId subscriber, publisher;
        uint32_t type, q1, q2;
    };
    for (const Case& c : {Case{b, b, 3001, 1001, 0}, Case{a, a, 3001, 1001, 0}, Case{a, b, 3002, 1001, 0},
                          Case{a, b, 3001, 1002, 0}, Case{a, b, 3001, 1001, 1}})
        EXPECT_FALSE(s->equals(EventSubscription::create(mm(), c.subscriber, c.publisher, c.type, c.q1, c.q2)));
    EXPECT_FALSE(s->equals(EntityRef::create(mm(), a)));
    EXPECT_FALSE(s->equals(nullptr));
    // A cast of the wrong class gives null and a log line instead of a bad pointer, so callers
    // have to check the result.
    EXPECT_EQ(EventSubscription::cast(EntityRef::create(mm(), a)), nullptr);
    EXPECT_NE(logs.take().find("EventSubscription: illegal cast!"), std::string::npos);
    // The exact comparison that follows works because the take() above has already emptied the
    // capture of the illegal-cast message.
    s->print();
    EXPECT_EQ(logs.take(), "EventSubscription");
}

// The subscription records and commands read back through the base layer's own rows, as
// every domain's table holds them after start-up.
class NotificationStreamTest : public NotificationTest {
protected:
    void SetUp() override
    {
        NotificationTest::SetUp();
        ostrel_test::addClassRows(engine.domain, {baseClassRows()});
    }
};

TEST_F(NotificationStreamTest, RecordsAndCommandsRoundTrip)
{
    // The values differ between the roles, and the publisher has a nonzero scope and an id that
    // fills 16 bits, so swapped or narrowed fields do not read back equal by chance.
    const EntityId sub{9, 0, 1, 1}, pub{2, 3, 40, 65535}, target{2, 0, 1, 1};
    struct Case {
        const char* name;
        // The eight header bytes are the marker and the segment size, four bytes each. The payload
        // shrinks by four bytes for each number fewer: 28 for a record with type and two
        // qualifiers, 24 for parameter id and index, 20 for a single property id or event type.
        uint32_t ownSegment; // header included
        std::function<Object*()> make;
        // Has to return void, because the ASSERT macros inside return from the function they stand
        // in. A failed one leaves the lambda alone, and the loop over the cases goes on.
        std::function<void(Object*)> check;
        const char* printed;
    };
    const std::vector<Case> cases = {
        {"EventSubscription", 8 + 28, [&] { return EventSubscription::create(mm(), sub, pub, 9008, 7, 65); },
         [&](Object* o) {
             auto* s = EventSubscription::cast(o);
             ASSERT_NE(s, nullptr);
             EXPECT_TRUE(s->equals(EventSubscription::create(mm(), sub, pub, 9008, 7, 65)));
         },
         "EventSubscription"},
        {"ParamSubscribeCommand", 8 + 24,
         [&] { return ParamSubscribeCommand::create(mm(), sub, target, sub, pub, 12, 3); },
         [&](Object* o) {
             auto* c = ParamSubscribeCommand::cast(o);
             ASSERT_NE(c, nullptr);
             // Type, source, target and value are not part of the command's own segment. Reading
             // them back shows that the segments of its base classes were written and restored
             // too.
             EXPECT_EQ(c->getType(), 2002u);
             EXPECT_EQ(c->getSource(), sub);
             EXPECT_EQ(c->getTarget(), target);
             EXPECT_EQ(c->getValue(), 0u);
             EXPECT_EQ(c->getSubscriber(), sub);
             EXPECT_EQ(c->getPublisher(), pub);
             EXPECT_EQ(c->getParamId(), 12u);
             EXPECT_EQ(c->getIndex(), 3u);
         },
         "ParamSubscribeCommand[eventType: 2002]\n"},
        {"PropertySubscribeCommand", 8 + 20,
         [&] { return PropertySubscribeCommand::create(mm(), sub, target, sub, pub, 1001); },
         [&](Object* o) {
             auto* c = PropertySubscribeCommand::cast(o);
             ASSERT_NE(c, nullptr);
             EXPECT_EQ(c->getType(), 3002u);
             EXPECT_EQ(c->getSubscriber(), sub);
             EXPECT_EQ(c->getPublisher(), pub);
             EXPECT_EQ(c->getPropertyId(), 1001u);
         },
         "PropertySubscribeCommand[eventType: 3002]\n"},
        {"PropertySubscribeCommand ending", 8 + 20,
         [&] { return PropertySubscribeCommand::createUnsubscribe(mm(), sub, target, sub, pub, 1001); },
         [&](Object* o) {
             auto* c = PropertySubscribeCommand::cast(o);
             ASSERT_NE(c, nullptr);
             // Ending a property subscription uses the same class and layout as starting one; the
             // event type alone, 3013 against 3002, tells the receiver which is meant.
             EXPECT_EQ(c->getType(), 3013u);
             EXPECT_EQ(c->getSubscriber(), sub);
             EXPECT_EQ(c->getPublisher(), pub);
             EXPECT_EQ(c->getPropertyId(), 1001u);
         },
         "PropertySubscribeCommand[eventType: 3013]\n"},
        {"EventSubscribeCommand", 8 + 20,
         [&] { return EventSubscribeCommand::create(mm(), 1302, sub, target, sub, pub, 7001); },
         [&](Object* o) {
             auto* c = EventSubscribeCommand::cast(o);
             ASSERT_NE(c, nullptr);
             // The command carries two types: its own, 1302, which says what to do, and 7001, the
             // type being subscribed to. Mixing them up would register the subscriber under the
             // command's type.
             EXPECT_EQ(c->getType(), 1302u);
             EXPECT_EQ(c->getPublisher(), pub);
             EXPECT_EQ(c->getSubscribedType(), 7001u);
         },
         // The print form names the subscribed type, not the command's.
         "EventSubscribeCommand[eventType: 7001]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Object* obj = c.make();
        // localStreamSize() covers this class's segment with its header, while streamSize() covers
        // the whole object and must match the bytes written.
        EXPECT_EQ(obj->localStreamSize(), c.ownSegment);
        const ostrel_test::Bytes bytes = ostrel_test::writeBinary(mm(), obj);
        ASSERT_EQ(bytes.size(), size_t(obj->streamSize()));
        // The last segment is this class's own.
        const size_t own = bytes.size() - c.ownSegment;
        EXPECT_EQ(ostrel_test::loadU32(bytes, own), ObjectOutputStream::kSegmentMarker);
        EXPECT_EQ(ostrel_test::loadU32(bytes, own + 4), c.ownSegment);
        // Drops what creating and writing the object logged, so the text taken after reading holds
        // the reader's messages alone.
        logs.take();
        Object* back = ostrel_test::readBinaryRoot(mm(), bytes);
        ASSERT_NE(back, nullptr);
        EXPECT_NE(back, obj);
        c.check(back);
        const std::string read = logs.take();
        // The log shows the order of construction: the factory makes the object first, and
        // initFromStream fills it afterwards.
        if (std::string(c.name) == "ParamSubscribeCommand") {
            const size_t factory = read.find("ParamSubscribeCommand, newFromStreamProc\n");
            const size_t init = read.find("ParamSubscribeCommand.initFromStream\n");
            ASSERT_NE(factory, std::string::npos);
            ASSERT_NE(init, std::string::npos);
            EXPECT_LT(factory, init);
        }
        back->print();
        EXPECT_EQ(logs.take(), c.printed);
    }
}

// --- local subscriptions ---

TEST_F(NotificationTest, PropertyChangeReachesEachSubscriberOnceWithItsOwnCopy)
{
    // Listeners a and b share the property, a asks for it twice, and the other one watches a
    // different property of the same publisher. The expected counts are therefore 2 for property
    // 1001 and 1 for 1002.
    Listener* publisher = engine.listener(20);
    Listener* a = engine.listener(21);
    Listener* b = engine.listener(21);
    Listener* other = engine.listener(21);
    Domain* d = engine.domain;
    d->subscribeToProperty(a->id(), publisher->id(), 1001);
    d->subscribeToProperty(a->id(), publisher->id(), 1001); // a duplicate is dropped
    d->subscribeToProperty(b->id(), publisher->id(), 1001);
    d->subscribeToProperty(other->id(), publisher->id(), 1002);
    EXPECT_EQ(d->countPropertySubscribers(publisher->id(), 1001), 2u);
    EXPECT_EQ(d->countPropertySubscribers(publisher->id(), 1002), 1u);
    // The count is looked up by publisher. Listener a subscribes but publishes nothing, so it has
    // no subscribers of its own.
    EXPECT_EQ(d->countPropertySubscribers(a->id(), 1001), 0u);
    ASSERT_NE(mgr()->findSubscriptionsOf(a->id()), nullptr);
    EXPECT_EQ(mgr()->findSubscriptionsOf(a->id())->size(), 1u);

    Integer* value = Integer::create(mm(), 77);
    String* args = String::create(mm(), "zone");
    d->notifyPropertyChanged(publisher->id(), 1001, 4, args, value);

    // No cycle is run before these checks: local subscribers are called before
    // notifyPropertyChanged returns. The events they saw are still in the undrained pool, so the
    // pointers below may be followed.
    ASSERT_EQ(a->count(), 1u);
    ASSERT_EQ(b->count(), 1u);
    EXPECT_EQ(other->count(), 0u);
    EXPECT_EQ(publisher->count(), 0u);
    std::set<const Event*> distinct;
    for (Listener* l : {a, b}) {
        const ostrel_test::Seen& s = l->seen[0];
        EXPECT_EQ(s.typeCode, TestPropertyMessage::kTypeCode);
        EXPECT_EQ(s.type, 3001u);
        EXPECT_EQ(s.source, publisher->id());
        EXPECT_EQ(s.target, l->id());
        auto* m = static_cast<const TestPropertyMessage*>(s.event);
        EXPECT_EQ(m->propertyId, 1001u);
        EXPECT_EQ(m->index, 4);
        // Each copy carries copies of the objects, so no receiver shares them with another.
        ASSERT_NE(m->valueObject, nullptr);
        EXPECT_NE(m->valueObject, value);
        EXPECT_EQ(static_cast<Integer*>(m->valueObject)->getValue(), 77);
        EXPECT_NE(m->argObject, args);
        distinct.insert(s.event);
    }
    // Both copies are alive at the same time, so two different addresses mean two different
    // messages, not one block of memory used twice.
    EXPECT_EQ(distinct.size(), 2u);
}

TEST_F(NotificationTest, ChangesWithoutSubscribersOrMessageClassSendNothing)
{
    // In the first half the makers are installed but nobody subscribes. That is an ordinary state,
    // so no error may be logged.
    Listener* publisher = engine.listener(20);
    Listener* watcher = engine.listener(21);
    engine.domain->notifyPropertyChanged(publisher->id(), 1001, nullptr, Integer::create(mm(), 1));
    engine.domain->notifyParamChanged(publisher->id(), 7, 3, ParamValue::fromFloat(0.5f));
    EXPECT_EQ(engine.domain->countPropertySubscribers(publisher->id(), 1001), 0u);
    EXPECT_EQ(logs.take().find("ERR"), std::string::npos);

    // Without the message classes a change cannot be told; it is logged, not sent half-made.
    engine.domain->subscribeToProperty(watcher->id(), publisher->id(), 1001);
    // From here on there is a subscriber for the property but no class to build the message with.
    // The parameter change is expected to be logged as well, although nobody subscribed to
    // parameter 7.
    NotificationManager::setMessageMakers(nullptr, nullptr);
    engine.domain->notifyPropertyChanged(publisher->id(), 1001, nullptr, nullptr);
    engine.domain->notifyParamChanged(publisher->id(), 7, 3, ParamValue::fromInt(1));
    EXPECT_EQ(watcher->count(), 0u);
    const std::string text = logs.take();
    EXPECT_NE(text.find("NotifMgr.notifyPropertyChanged, no property message class, property: 1001"),
              std::string::npos);
    EXPECT_NE(text.find("NotifMgr.notifyParamChanged, no parameter message class, param: 7"), std::string::npos);
}

// Matching is by the complete key, so a difference in one qualifier is enough to miss. The
// subscriptions made here have the keys 700100000 for the event type, 200112003 for the parameter
// and 200312003 for its change; the computer key adds its code, 65, as the second qualifier.
TEST_F(NotificationTest, KeysOfEventTypeQualifiedAndParameterSubscriptions)
{
    Listener* publisher = engine.listener(20);
    Listener* anyEvent = engine.listener(21);
    Listener* keyA = engine.listener(21);
    Listener* paramSub = engine.listener(21);
    Listener* changeSub = engine.listener(21);
    Domain* d = engine.domain;
    const EntityId pub = publisher->id();
    d->subscribeToEventType(anyEvent->id(), pub, 7001);
    d->subscribeToEvent(keyA->id(), pub, StandardMessage::kComputerKey, 0, 65);
    d->subscribeToParam(paramSub->id(), pub, 12, 3);
    d->subscribeToEvent(changeSub->id(), pub, 2003, 12, 3);

    d->publishEvent(eventFrom(d, pub, 7001, 5));
    d->publishEvent(eventFrom(d, pub, 7002, 6)); // nobody listens to 7002
    // The key code travels in the Integer value object, and the event's key takes its second
    // qualifier from there. Code 65 meets the subscription with the qualifiers 0 and 65, while
    // code 66 gives a key one higher that nobody has.
    auto key = [&](int32_t code) {
        return StandardMessage::create(mm(), StandardMessage::kComputerKey, pub, d->getEntityId(), nullptr,
                                       Integer::create(mm(), code));
    };
    d->publishEvent(key(65));
    d->publishEvent(key(66));
    d->publishEvent(TestParamMessage::make(mm(), 2001, pub, d->getEntityId(), 12, 3, ParamValue::fromInt(9)));
    // Index 4 gives 200112004 instead of 200112003, so this event finds no subscriber, and
    // paramSub must end with a count of one.
    d->publishEvent(TestParamMessage::make(mm(), 2001, pub, d->getEntityId(), 12, 4, ParamValue::fromInt(9)));
    d->notifyParamChanged(pub, 12, 3, ParamValue::fromFloat(0.25f));

    ASSERT_EQ(anyEvent->count(), 1u);
    EXPECT_EQ(anyEvent->seen[0].value, 5);
    EXPECT_EQ(anyEvent->seen[0].typeCode, StandardMessage::kTypeCode);
    ASSERT_EQ(keyA->count(), 1u);
    EXPECT_EQ(keyA->seen[0].type, StandardMessage::kComputerKey);
    // A parameter subscription is keyed on 2001; the change notification (2003) keys with
    // its own type, so it reaches only a subscriber of that type.
    ASSERT_EQ(paramSub->count(), 1u);
    EXPECT_EQ(paramSub->seen[0].type, 2001u);
    ASSERT_EQ(changeSub->count(), 1u);
    EXPECT_EQ(changeSub->seen[0].type, 2003u);
    EXPECT_EQ(static_cast<const TestParamMessage*>(changeSub->seen[0].event)->paramValue.payload.floatValue, 0.25f);
}

TEST_F(NotificationTest, PublishSkipsTheTargetUnlessToldNotTo)
{
    Listener* publisher = engine.listener(20);
    Listener* a = engine.listener(21);
    Listener* b = engine.listener(21);
    for (Listener* l : {a, b})
        engine.domain->subscribeToEventType(l->id(), publisher->id(), 7001);
    // The event is addressed to a, which is also a subscriber. With 0 as the second argument,
    // publish() leaves out the subscriber that is the target, so that an entity which gets the
    // event directly is not told twice. With 1 it is treated like the others.
    StandardMessage* toA = StandardMessage::create(mm(), 7001, publisher->id(), a->id(), nullptr, nullptr);
    mgr()->publish(toA, 0);
    EXPECT_EQ(a->count(), 0u);
    EXPECT_EQ(b->count(), 1u);
    mgr()->publish(toA, 1);
    EXPECT_EQ(a->count(), 1u);
    EXPECT_EQ(b->count(), 2u);
    // The published event itself went to nobody.
    EXPECT_NE(a->seen[0].event, toA);
    EXPECT_NE(b->seen[1].event, toA);
    // Retargeting is done on the copies; the event passed in keeps its own target and can be
    // published again, as it is here.
    EXPECT_EQ(toA->getTarget(), a->id());
}

TEST_F(NotificationTest, WithoutCloneAlwaysTheLastRecipientGetsTheEventItself)
{
    Listener* publisher = engine.listener(20);
    Listener* a = engine.listener(21);
    Listener* b = engine.listener(21);
    for (Listener* l : {a, b})
        engine.domain->subscribeToEventType(l->id(), publisher->id(), 7001);
    StandardMessage* event = eventFrom(engine.domain, publisher->id(), 7001);
    // The last argument turns off cloning for the final recipient. Subscribers are served in the
    // order they subscribed, so a gets a clone and b gets the event itself, whose target is
    // rewritten to b. A caller using this form must not count on the target afterwards.
    mgr()->publishEvent(event, 1, 0);
    ASSERT_EQ(a->count(), 1u);
    ASSERT_EQ(b->count(), 1u);
    EXPECT_NE(a->seen[0].event, event);
    EXPECT_EQ(b->seen[0].event, event);
    EXPECT_EQ(b->seen[0].target, b->id());
}

TEST_F(NotificationTest, LocalSubscribersAreCalledDirectlyWithTheEventItself)
{
    Listener* publisher = engine.listener(20);
    Listener* a = engine.listener(21);
    Listener* b = engine.listener(21);
    // An id of this domain that belongs to no listener, subscribed between the two real ones. That
    // b is still called shows that a missing subscriber does not end the walk.
    const EntityId gone{2, 0, 21, 999};
    for (const EntityId& id : {a->id(), gone, b->id()})
        engine.domain->subscribeToEventType(id, publisher->id(), 7001);
    StandardMessage* event = eventFrom(engine.domain, publisher->id(), 7001);
    // Unlike publishing, this path makes no copies: every subscriber found sees the same object,
    // with the target it was sent with. What one handler changes in the event, the next one would
    // see.
    mgr()->notifyLocalSubscribers(event, publisher->id());
    ASSERT_EQ(a->count(), 1u);
    ASSERT_EQ(b->count(), 1u);
    EXPECT_EQ(a->seen[0].event, event);
    EXPECT_EQ(b->seen[0].event, event);
    EXPECT_EQ(b->seen[0].target, engine.self()); // the target is left alone
    // The subscriber missing from the directory is passed over quietly.
    EXPECT_EQ(logs.take().find("Missing entity"), std::string::npos);
}

// --- ending subscriptions ---

TEST_F(NotificationTest, UnsubscribeEndsOnlyTheNamedSubscription)
{
    Listener* publisher = engine.listener(20);
    Listener* a = engine.listener(21);
    Listener* b = engine.listener(21);
    Domain* d = engine.domain;
    const EntityId pub = publisher->id();
    // Listener a gets four subscriptions: type 7001 with no qualifiers, 7001 with first qualifier
    // 1, and two properties. The first two have the keys 700100000 and 700101000, so ending one
    // must leave the other.
    d->subscribeToEventType(a->id(), pub, 7001);
    d->subscribeToEvent(a->id(), pub, 7001, 1, 0);
    d->subscribeToProperty(a->id(), pub, 1001);
    d->subscribeToProperty(a->id(), pub, 1002);
    d->subscribeToProperty(b->id(), pub, 1001);
    EXPECT_EQ(mgr()->findSubscriptionsOf(a->id())->size(), 4u);

    d->unsubscribeFromEventType(a->id(), pub, 7001);
    EXPECT_EQ(mgr()->findSubscribers(pub, Event::makeEventKey(7001, 0, 0)), nullptr);
    EXPECT_NE(mgr()->findSubscribers(pub, Event::makeEventKey(7001, 1, 0)), nullptr);
    // A property subscription ends by itself: the other subscriber of the property and the
    // subscriber's other property stay, and the next change reaches only them.
    d->unsubscribeFromProperty(a->id(), pub, 1001);
    EXPECT_EQ(d->countPropertySubscribers(pub, 1001), 1u);
    EXPECT_EQ(d->countPropertySubscribers(pub, 1002), 1u);
    d->notifyPropertyChanged(pub, 1001, nullptr, nullptr);
    EXPECT_EQ(a->count(), 0u);
    EXPECT_EQ(b->count(), 1u);
    d->unsubscribeFromProperty(a->id(), pub, 1002);
    EXPECT_EQ(d->countPropertySubscribers(pub, 1002), 0u);
    d->unsubscribeFromEvent(a->id(), pub, 7001, 1, 0);
    // The subscriber's list is empty now but still exists. Removing all subscriptions at once
    // drops the list itself, and the lookup then returns null. Code that asks for the list has to
    // handle both.
    EXPECT_EQ(mgr()->findSubscriptionsOf(a->id())->size(), 0u);
    // The publisher stays in the tables because b still watches property 1001.
    EXPECT_EQ(mgr()->getPublisherCount(), 1u);

    // Ending what is not there changes nothing; an unknown subscriber is worth a warning.
    d->unsubscribeFromEventType(a->id(), pub, 7001);
    // Repeating an end is quiet because a still has its empty list. The id used next never
    // subscribed, so it has no list at all, and that is the case which is logged.
    d->unsubscribeFromProperty(a->id(), pub, 1001);
    EXPECT_EQ(logs.take().find("cannot find subscriber list"), std::string::npos);
    d->unsubscribeFromProperty(EntityId{2, 0, 21, 500}, pub, 1001);
    EXPECT_NE(logs.take().find("NotifMgr, cannot find subscriber list to remove subscription"), std::string::npos);
    EXPECT_EQ(d->countPropertySubscribers(pub, 1001), 1u);

    // The last subscription of a publisher takes its tables with it.
    mgr()->removeSubscription(EventSubscription::create(mm(), b->id(), pub, 3001, 1001, 0));
    EXPECT_EQ(d->countPropertySubscribers(pub, 1001), 0u);
    EXPECT_EQ(mgr()->getPublisherCount(), 0u);
    EXPECT_EQ(mgr()->findSubscriptionsOf(b->id())->size(), 0u);
}

// Every way of ending all subscriptions of one entity: directly, by id, by removing the
// entity from its domain, and by event 8514 from within the domain and from another one.
TEST_F(NotificationTest, RemovingAllSubscriptionsOfAnEntity)
{
    // This domain is local to the test and is destroyed before the fixture's engine, so the
    // connection has to be taken down at the end of the test.
    NotifyDomain ui(9);
    ui.domain->connectAsPrimaryToDomain(engine.domain, 0, 0);
    struct Way {
        const char* name;
        // Each way must have taken full effect by the time it returns, because the checks below
        // run directly after it without a cycle.
        std::function<void(Listener* entity)> end;
    };
    const std::vector<Way> ways = {
        {"removeAllSubscriptionsOf", [&](Listener* e) { engine.domain->removeAllSubscriptionsOf(e); }},
        {"removeAllSubscriptions", [&](Listener* e) { mgr()->removeAllSubscriptions(e->id()); }},
        {"removeFromDomain", [&](Listener* e) { e->removeFromDomain(); }},
        {"8514 local",
         [&](Listener* e) {
             // The event's source names the entity whose subscriptions end; the target is the
             // domain's own entity, which carries it out.
             engine.domain->sendEvent(eventFrom(engine.domain, e->id(), Domain::kRemoveNotificationsForEntity), 2);
         }},
        {"8514 from another domain",
         [&](Listener* e) {
             ui.bind();
             ui.domain->sendEvent(StandardMessage::create(ui.mm, Domain::kRemoveNotificationsForEntity, e->id(),
                                                          engine.self(), nullptr, nullptr),
                                  2);
             // One round is enough because of the order: ui sends its outbound events at the end
             // of its cycle, and engine, which runs next, takes them in.
             settle({&ui, &engine}, 1);
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        engine.bind();
        // The middle listener is both a subscriber of upstream and a publisher for downstream, so
        // removal has to clear it from both sides. The direct link from downstream to upstream has
        // nothing to do with it and must survive.
        Listener* upstream = engine.listener(20);
        Listener* middle = engine.listener(21);
        Listener* downstream = engine.listener(22);
        middle->retain(); // survives its removal from the directory for the checks below
        engine.domain->subscribeToProperty(middle->id(), upstream->id(), 1001);
        engine.domain->subscribeToEventType(middle->id(), upstream->id(), 7001);
        engine.domain->subscribeToProperty(downstream->id(), middle->id(), 1001);
        engine.domain->subscribeToProperty(downstream->id(), upstream->id(), 1001);
        // Empties the capture, so the check for warnings further down covers the removal and not
        // the set-up.
        logs.take();

        way.end(middle);
        engine.bind();
        EXPECT_EQ(mgr()->findSubscriptionsOf(middle->id()), nullptr);
        EXPECT_EQ(engine.domain->countPropertySubscribers(middle->id(), 1001), 0u);
        // The one left is downstream; middle was the other subscriber of this property. Nobody
        // else had asked for type 7001, so that key is gone altogether.
        EXPECT_EQ(engine.domain->countPropertySubscribers(upstream->id(), 1001), 1u);
        EXPECT_EQ(mgr()->findSubscribers(upstream->id(), Event::makeEventKey(7001, 0, 0)), nullptr);
        engine.domain->notifyPropertyChanged(upstream->id(), 1001, nullptr, nullptr);
        engine.domain->notifyPropertyChanged(middle->id(), 1001, nullptr, nullptr);
        EXPECT_EQ(middle->count(), 0u);
        // Two changes were published but one arrived: the one from upstream. The subscription to
        // middle ended together with middle.
        EXPECT_EQ(downstream->count(), 1u);
        // The downstream subscriber's stale entry for `middle` goes quietly with it.
        mgr()->removeAllSubscriptionsOf(downstream);
        EXPECT_EQ(mgr()->findSubscriptionsOf(downstream->id()), nullptr);
        EXPECT_EQ(engine.domain->countPropertySubscribers(upstream->id(), 1001), 0u);
        EXPECT_EQ(logs.take().find("WARN"), std::string::npos);
        for (Listener* l : {upstream, middle, downstream})
            mgr()->removeAllSubscriptionsOf(l);
        middle->release();
        // Drains the pool, so events and records of this pass are freed before the next way starts
        // with new listeners.
        engine.cycle();
    }
    engine.bind();
    ui.domain->disconnectAsPrimaryToDomain(engine.domain);
}

TEST_F(NotificationTest, RemovingAPublisherFirstLeavesItsSubscribersCleanToRemoveLater)
{
    // Removing a publisher drops its own tables, while the subscribers' lists may still name it.
    // The later removals, one by object and one by id, must cope with entries whose publisher is
    // already gone, and a null entity is accepted too.
    Listener* publisher = engine.listener(20);
    Listener* a = engine.listener(21);
    Listener* b = engine.listener(21);
    engine.domain->subscribeToProperty(a->id(), publisher->id(), 1001);
    engine.domain->subscribeToProperty(b->id(), publisher->id(), 1002);
    mgr()->removeAllSubscriptionsOf(publisher);
    EXPECT_EQ(mgr()->getPublisherCount(), 0u);
    engine.domain->notifyPropertyChanged(publisher->id(), 1001, nullptr, nullptr);
    EXPECT_EQ(a->count(), 0u);
    mgr()->removeAllSubscriptionsOf(a);
    mgr()->removeAllSubscriptions(b->id());
    mgr()->removeAllSubscriptionsOf(nullptr);
    EXPECT_EQ(mgr()->findSubscriptionsOf(a->id()), nullptr);
    EXPECT_EQ(mgr()->findSubscriptionsOf(b->id()), nullptr);
    EXPECT_EQ(logs.take().find("WARN"), std::string::npos);
}

// --- handlers that change subscriptions while a notification is being published ---

// The first subscriber (a) reacts to the first notification it gets; b and c were subscribed
// after it, `late` not at all.
struct Reentry {
    // The context handed to each reaction: the domain, the publisher's id and the four listeners.
    // The order a, b, c is also the order of subscription and so of delivery.
    Domain* d;
    EntityId pub;
    Listener *a, *b, *c, *late;
    void unsubscribe(Listener* who) const
    {
        // Builds a fresh record equal to the stored one. Removal goes by equality of the fields,
        // so the caller needs no pointer to the original.
        d->getNotificationManager()->removeSubscription(
            EventSubscription::create(d->getMemoryManager(), who->id(), pub, 3001, 1001, 0));
    }
};

// One reaction with the counts it must lead to. Two rules are behind the numbers: a removal counts
// at once for subscribers not yet reached, and an addition counts from the next publication on.
struct ReentryCase {
    const char* name;
    std::function<void(const Reentry&)> react;
    // Notifications a, b, c and late have after the first publication, then after a second.
    std::vector<size_t> afterFirst, afterSecond;
    uint32_t subscribersAfter; // of the publisher's property
};

std::vector<ReentryCase> reentryCases()
{
    // Traced for the reaction that unsubscribes b: a is called first and removes b, so the first
    // publication gives 1, 0, 1, 0. The second adds one each for a and c, giving 2, 0, 2, 0, and
    // two subscribers remain. Where a subscription is added, late gets nothing from the running
    // publication and one from the next, and the property then has four subscribers.
    return {
        {"unsubscribes itself", [](const Reentry& r) { r.unsubscribe(r.a); }, {1, 1, 1, 0}, {1, 2, 2, 0}, 2},
        {"unsubscribes a later subscriber", [](const Reentry& r) { r.unsubscribe(r.b); }, {1, 0, 1, 0}, {2, 0, 2, 0},
         2},
        {"removes every subscriber, freeing the list",
         [](const Reentry& r) {
             // Listener a goes last, so the list becomes empty and is freed while a's own handler
             // is still running and the publisher's walk has not finished.
             for (Listener* l : {r.c, r.b, r.a})
                 r.unsubscribe(l);
         },
         {1, 0, 0, 0}, {1, 0, 0, 0}, 0},
        {"removes the publisher", [](const Reentry& r) { r.d->getNotificationManager()->removeAllSubscriptions(r.pub); },
         {1, 0, 0, 0}, {1, 0, 0, 0}, 0},
        {"removes itself from the domain", [](const Reentry& r) { r.a->removeFromDomain(); }, {1, 1, 1, 0},
         {1, 2, 2, 0}, 2},
        {"adds a subscription", [](const Reentry& r) { r.d->subscribeToProperty(r.late->id(), r.pub, 1001); },
         {1, 1, 1, 0}, {2, 2, 2, 1}, 4},
    };
}

// Runs the table over one of the two delivery paths: the direct call with the event itself, or the
// ordinary notification with copies. The expected counts are the same for both, so a handler may
// rely on the same rules either way.
void runReentry(NotifyDomain& engine, bool direct)
{
    for (const ReentryCase& rc : reentryCases()) {
        SCOPED_TRACE(rc.name);
        engine.bind();
        Domain* d = engine.domain;
        Listener* publisher = engine.listener(20);
        Reentry r{d, publisher->id(), engine.listener(21), engine.listener(21), engine.listener(21),
                  engine.listener(21)};
        // The order here has to match the columns of the expected counts: a, b, c, late.
        const std::vector<Listener*> all{r.a, r.b, r.c, r.late};
        for (Listener* l : all)
            l->retain(); // outlive a removal from the directory
        for (Listener* l : {r.a, r.b, r.c})
            d->subscribeToProperty(l->id(), r.pub, 1001);
        // The reaction runs once, during the first publication. The second one then shows the
        // state it left behind rather than another reaction.
        bool reacted = false;
        r.a->onEvent = [&](Listener*, Event*) {
            if (!reacted) {
                reacted = true;
                rc.react(r);
            }
        };
        auto publishOnce = [&] {
            if (direct)
                d->getNotificationManager()->notifyLocalSubscribers(
                    TestPropertyMessage::make(engine.mm, r.pub, d->getEntityId(), 1001, 0, nullptr, nullptr), r.pub);
            else
                d->notifyPropertyChanged(r.pub, 1001, nullptr, nullptr);
        };
        auto counts = [&] {
            std::vector<size_t> n;
            for (Listener* l : all)
                n.push_back(l->count());
            return n;
        };
        publishOnce();
        EXPECT_EQ(counts(), rc.afterFirst);
        publishOnce();
        EXPECT_EQ(counts(), rc.afterSecond);
        EXPECT_EQ(d->countPropertySubscribers(r.pub, 1001), rc.subscribersAfter);
        // The handler refers to locals of this pass, so it is cleared before they go out of scope.
        r.a->onEvent = nullptr;
        d->removeAllSubscriptionsOf(publisher);
        // Balances the retain() above after the last subscriptions are dropped, so nothing of this
        // pass is left for the next case.
        for (Listener* l : all) {
            d->removeAllSubscriptionsOf(l);
            l->release();
        }
        engine.cycle();
    }
}

TEST_F(NotificationTest, HandlersMayChangeSubscriptionsWhilePublishing) { runReentry(engine, false); }

TEST_F(NotificationTest, HandlersMayChangeSubscriptionsWhileCalledDirectly) { runReentry(engine, true); }

TEST_F(NotificationTest, HandlerRemovingThePublishersLastSubscriber)
{
    // A publisher with a single subscriber is the smallest case in which one removal empties all
    // the levels of the tables at once.
    Listener* publisher = engine.listener(20);
    Listener* only = engine.listener(21);
    only->retain();
    Domain* d = engine.domain;
    d->subscribeToProperty(only->id(), publisher->id(), 1001);
    // The only subscriber ends itself: the list, the publisher's key map and the publisher's
    // entry all go while the publication is still walking them.
    only->onEvent = [d](Listener* self, Event*) { d->removeAllSubscriptionsOf(self); };
    d->notifyPropertyChanged(publisher->id(), 1001, nullptr, nullptr);
    EXPECT_EQ(only->count(), 1u);
    EXPECT_EQ(mgr()->getPublisherCount(), 0u);
    // A second change finds no publisher entry and must go nowhere: the count stays at 1.
    d->notifyPropertyChanged(publisher->id(), 1001, nullptr, nullptr);
    EXPECT_EQ(only->count(), 1u);
    // The manager's tables are whole: new subscriptions work as before.
    only->onEvent = nullptr;
    d->subscribeToProperty(only->id(), publisher->id(), 1001);
    d->notifyPropertyChanged(publisher->id(), 1001, nullptr, nullptr);
    EXPECT_EQ(only->count(), 2u);
    only->release();
}

// --- across domains ---

class CrossDomainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The domains are already constructed when this runs. Both ui and hub connect to engine,
        // and engine is bound last because the module created next is its entity; it is the
        // publisher in these tests.
        installTestMessageMakers();
        ui.domain->connectAsPrimaryToDomain(engine.domain, 0, 0);
        hub.domain->connectAsPrimaryToDomain(engine.domain, 0, 0);
        engine.bind();
        module = engine.listener(30);
    }
    void TearDown() override
    {
        // The connections end here, before the members are destroyed, so no domain goes away while
        // another is still connected to it.
        hub.bind();
        hub.domain->disconnectAsPrimaryToDomain(engine.domain);
        ui.bind();
        ui.domain->disconnectAsPrimaryToDomain(engine.domain);
    }
    // Engine runs last in a round, so a command sent by ui or hub is handled in the same round. A
    // notification goes the other way: engine sends it at the end of one round, and ui or hub
    // receives it in the next. Three rounds therefore cover both directions.
    void settleAll() { settle({&ui, &hub, &engine}); }

    LogCapture logs;
    NotifyDomain engine{2};
    NotifyDomain hub{1};
    NotifyDomain ui{9};
    Listener* module = nullptr;
};

TEST_F(CrossDomainTest, OneCrossingPerSubscribingDomainAndOneCopyPerSubscriber)
{
    Listener* s1 = ui.listener(60);
    Listener* s2 = ui.listener(60);
    Listener* h1 = hub.listener(60);
    // Creating h1 bound hub to the thread, so ui has to be bound again before its own calls.
    ui.bind();
    ui.domain->subscribeToProperty(s1->id(), module->id(), 1001);
    ui.domain->subscribeToProperty(s2->id(), module->id(), 1001);
    hub.bind();
    hub.domain->subscribeToProperty(h1->id(), module->id(), 1001);
    settleAll();

    // The engine knows only the subscribing domains; each of those knows its subscribers.
    ArrayList* subs = engine.manager()->findSubscribers(module->id(), kPropertyKey1001);
    ASSERT_NE(subs, nullptr);
    ASSERT_EQ(subs->size(), 2u);
    std::set<uint16_t> domains;
    // The subscriber recorded in engine is the other domain's own entity, with scope 0, type 1 and
    // id 1. Listener ids such as those of s1 and s2 never get this far.
    for (uint32_t i = 0; i < subs->size(); ++i) {
        auto* s = static_cast<EventSubscription*>(subs->get(i));
        EXPECT_EQ(s->getSubscriber().scope, 0u);
        EXPECT_EQ(s->getSubscriber().type, 1u);
        EXPECT_EQ(s->getSubscriber().id, 1u);
        domains.insert(s->getSubscriber().domain);
    }
    EXPECT_EQ(domains, (std::set<uint16_t>{1, 9}));
    EXPECT_EQ(ui.domain->countPropertySubscribers(module->id(), 1001), 2u);
    EXPECT_EQ(hub.domain->countPropertySubscribers(module->id(), 1001), 1u);
    EXPECT_EQ(ui.domain->commandsHandled + hub.domain->commandsHandled, 0u);
    // Three subscriptions sent three commands, yet engine holds two entries: the second command
    // from ui asks for what is already registered and adds nothing.
    EXPECT_EQ(engine.domain->commandsHandled, 3u);

    engine.bind();
    engine.domain->notifyPropertyChanged(module->id(), 1001, nullptr, Integer::create(engine.mm, 5));
    engine.cycle();
    // The cycle is split here, since finish() would drain the pool and free the events that the
    // checks below look into.
    ui.receive();
    hub.receive();
    ASSERT_EQ(ui.domain->arrived.size(), 1u);
    ASSERT_EQ(hub.domain->arrived.size(), 1u);
    ASSERT_EQ(s1->count(), 1u);
    ASSERT_EQ(s2->count(), 1u);
    ASSERT_EQ(h1->count(), 1u);
    // The event that crossed is addressed to the domain's entity, which fans it out. Subscribers
    // get clones of it, so this one must not be among the events they saw.
    const Event* crossed = ui.domain->arrived[0];
    EXPECT_EQ(crossed->getTarget(), ui.self());
    std::set<const Event*> copies{s1->seen[0].event, s2->seen[0].event};
    EXPECT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies.count(crossed), 0u);
    for (Listener* l : {s1, s2, h1}) {
        const ostrel_test::Seen& s = l->seen[0];
        EXPECT_EQ(s.typeCode, TestPropertyMessage::kTypeCode);
        EXPECT_EQ(s.source, module->id());
        EXPECT_EQ(s.target, l->id());
        auto* m = static_cast<const TestPropertyMessage*>(s.event);
        ASSERT_NE(m->valueObject, nullptr);
        EXPECT_EQ(static_cast<Integer*>(m->valueObject)->getValue(), 5);
        // The copies belong to the subscribing domain.
        EXPECT_EQ(m->valueObject->getDomainId(), l->getDomainId());
    }
    ui.finish();
    hub.finish();
    settleAll();
    // The remaining halves and further rounds must not deliver the same change again.
    EXPECT_EQ(s1->count(), 1u);
    const std::string text = logs.take();
    EXPECT_EQ(text.find("ERR"), std::string::npos) << text;
}

TEST_F(CrossDomainTest, ParameterAndEventTypeSubscriptionsAreRegisteredRemotely)
{
    Listener* s = ui.listener(60);
    // Creating the listener has just bound ui, so the calls can be made directly.
    ui.domain->subscribeToParam(s->id(), module->id(), 12, 3);
    ui.domain->subscribeToEventType(s->id(), module->id(), 7001);
    settleAll();
    EXPECT_NE(engine.manager()->findSubscribers(module->id(), Event::makeEventKey(2001, 12, 3)), nullptr);
    ArrayList* ofType = engine.manager()->findSubscribers(module->id(), Event::makeEventKey(7001, 0, 0));
    ASSERT_NE(ofType, nullptr);
    // Engine registers ui's own entity here as well, just as it does for properties; the listener
    // is known to ui alone.
    EXPECT_EQ(static_cast<EventSubscription*>(ofType->get(0))->getSubscriber(), ui.self());

    engine.bind();
    engine.domain->publishEvent(eventFrom(engine.domain, module->id(), 7001, 41));
    engine.domain->publishEvent(
        TestParamMessage::make(engine.mm, 2001, module->id(), engine.self(), 12, 3, ParamValue::fromInt(8)));
    settleAll();
    ASSERT_EQ(s->count(), 2u);
    // The events arrive in the order they were published, the event type first and the parameter
    // second.
    EXPECT_EQ(s->seen[0].value, 41);
    EXPECT_EQ(s->seen[1].type, 2001u);
}

TEST_F(CrossDomainTest, QualifiedSubscriptionToAnotherDomainStaysLocal)
{
    Listener* s = ui.listener(60);
    ui.domain->subscribeToEvent(s->id(), module->id(), StandardMessage::kComputerKey, 5, 0);
    EXPECT_NE(logs.take().find("Domain.subscribeToEvent, non-local qualified event subs not supported yet!"),
              std::string::npos);
    settleAll();
    // No command was sent, so engine knows nothing of the subscription. The record exists in ui
    // alone and can match nothing but events published there.
    EXPECT_EQ(engine.domain->commandsHandled, 0u);
    EXPECT_EQ(engine.manager()->getPublisherCount(), 0u);
    EXPECT_NE(ui.manager()->findSubscribers(module->id(), Event::makeEventKey(StandardMessage::kComputerKey, 5, 0)),
              nullptr);
}

// The publisher's domain holds a single registration for all subscribers of another domain:
// it ends with that domain's last subscriber of the key, however that subscriber goes (ending
// the subscription, or leaving its domain as a closed panel does), and not before.
TEST_F(CrossDomainTest, RemoteRegistrationEndsWithTheDomainsLastSubscriber)
{
    struct Way {
        const char* name;
        // The key under which engine holds the registration; it is the same for both subscribers,
        // which is why one entry serves them.
        uint32_t key;
        std::function<void(Listener*)> subscribe;
        std::function<void(Listener*)> end;
        std::function<void()> publish;
    };
    const uint32_t propertyKey = Event::makeEventKey(3001, 1001, 0);
    const uint32_t typeKey = Event::makeEventKey(7001, 0, 0);
    auto subscribeProperty = [&](Listener* l) { ui.domain->subscribeToProperty(l->id(), module->id(), 1001); };
    auto subscribeType = [&](Listener* l) { ui.domain->subscribeToEventType(l->id(), module->id(), 7001); };
    auto leave = [&](Listener* l) { l->removeFromDomain(); };
    auto changeProperty = [&] { engine.domain->notifyPropertyChanged(module->id(), 1001, nullptr, nullptr); };
    auto sendType = [&] { engine.domain->publishEvent(eventFrom(engine.domain, module->id(), 7001, 1)); };
    const std::vector<Way> ways = {
        {"property, unsubscribed", propertyKey, subscribeProperty,
         [&](Listener* l) { ui.domain->unsubscribeFromProperty(l->id(), module->id(), 1001); }, changeProperty},
        {"property, as the event it is", propertyKey, subscribeProperty,
         [&](Listener* l) { ui.domain->unsubscribeFromEvent(l->id(), module->id(), 3001, 1001, 0); },
         changeProperty},
        {"property, subscriber left its domain", propertyKey, subscribeProperty, leave, changeProperty},
        {"event type, unsubscribed", typeKey, subscribeType,
         [&](Listener* l) { ui.domain->unsubscribeFromEventType(l->id(), module->id(), 7001); }, sendType},
        {"event type, subscriber left its domain", typeKey, subscribeType, leave, sendType},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        Listener* s1 = ui.listener(60);
        Listener* s2 = ui.listener(60);
        for (Listener* l : {s1, s2}) {
            l->retain(); // read below after leaving the domain
            ui.bind();
            way.subscribe(l);
        }
        settleAll();
        ASSERT_NE(engine.manager()->findSubscribers(module->id(), way.key), nullptr);
        // Two subscribers in ui, one registration in engine: the entry stands for the domain, not
        // for the listener.
        EXPECT_EQ(engine.manager()->findSubscribers(module->id(), way.key)->size(), 1u);

        ui.bind();
        way.end(s1);
        settleAll();
        // With s1 gone, s2 still needs the registration, so it has to be there, and the next
        // notification must reach s2 alone.
        ASSERT_NE(engine.manager()->findSubscribers(module->id(), way.key), nullptr);
        engine.bind();
        way.publish();
        settleAll();
        EXPECT_EQ(s1->count(), 0u);
        EXPECT_EQ(s2->count(), 1u);

        ui.bind();
        way.end(s2);
        settleAll();
        EXPECT_EQ(engine.manager()->findSubscribers(module->id(), way.key), nullptr);
        EXPECT_EQ(engine.manager()->getPublisherCount(), 0u);
        engine.bind();
        way.publish();
        // The rounds are run by hand here because receive() clears the list of arrivals each time.
        // A full settle would end with an empty list even if something had crossed in an earlier
        // round.
        engine.cycle();
        ui.receive();
        EXPECT_TRUE(ui.domain->arrived.empty()); // nothing crossed
        ui.finish();
        EXPECT_EQ(s2->count(), 1u);
        EXPECT_EQ(ui.manager()->getPublisherCount(), 0u);
        for (Listener* l : {s1, s2}) {
            ui.bind();
            // Drops what is left of the listeners' own lists before the last reference goes, so
            // the next way starts from empty tables.
            ui.manager()->removeAllSubscriptionsOf(l);
            l->release();
        }
        settleAll();
    }
    const std::string text = logs.take();
    EXPECT_EQ(text.find("ERR"), std::string::npos) << text;
}

// A subscriber that leaves its domain ends only the registrations it was the last one for,
// and a registration asked for again after its end is there again.
TEST_F(CrossDomainTest, LeavingSubscriberKeepsWhatOthersStillNeed)
{
    Listener* panel = ui.listener(60);
    Listener* other = ui.listener(60);
    ui.bind();
    for (uint32_t property : {1001u, 1002u, 1003u})
        ui.domain->subscribeToProperty(panel->id(), module->id(), property);
    ui.domain->subscribeToEventType(panel->id(), module->id(), 7001);
    ui.domain->subscribeToProperty(other->id(), module->id(), 1002);
    settleAll();
    // Ui holds five subscriptions: four of panel and one of other. Both want property 1002, so
    // engine needs four registrations, for 1001, 1002, 1003 and type 7001.
    EXPECT_EQ(engine.manager()->findSubscriptionsOf(ui.self())->size(), 4u);
    EXPECT_EQ(engine.manager()->countSubscriptionsTo(module->id()), 4u);
    EXPECT_EQ(ui.manager()->countSubscriptionsTo(module->id()), 5u);

    ui.bind();
    panel->removeFromDomain();
    settleAll();
    // When panel leaves, its four entries go and the one of other stays. Three registrations in
    // engine end with it, and the one for 1002 remains because other still uses it.
    EXPECT_EQ(ui.manager()->countSubscriptionsTo(module->id()), 1u);
    EXPECT_EQ(engine.manager()->countSubscriptionsTo(module->id()), 1u);
    EXPECT_EQ(engine.domain->countPropertySubscribers(module->id(), 1001), 0u);
    EXPECT_EQ(engine.domain->countPropertySubscribers(module->id(), 1002), 1u);
    EXPECT_EQ(engine.domain->countPropertySubscribers(module->id(), 1003), 0u);
    EXPECT_EQ(engine.manager()->findSubscribers(module->id(), Event::makeEventKey(7001, 0, 0)), nullptr);
    EXPECT_EQ(engine.manager()->findSubscriptionsOf(ui.self())->size(), 1u);

    // Subscribing again after the end registers again.
    ui.bind();
    ui.domain->subscribeToProperty(other->id(), module->id(), 1001);
    settleAll();
    // Engine had dropped the registration for 1001 when panel left, so ui has to send a new
    // command rather than assume that the old entry still stands.
    EXPECT_EQ(engine.domain->countPropertySubscribers(module->id(), 1001), 1u);
    engine.bind();
    engine.domain->notifyPropertyChanged(module->id(), 1001, nullptr, nullptr);
    settleAll();
    EXPECT_EQ(other->count(), 1u);
    ui.bind();
    other->removeFromDomain();
    settleAll();
    // The last subscriber leaves with two properties, 1001 and 1002, and both registrations must
    // end for the module to disappear from engine's tables.
    EXPECT_EQ(engine.manager()->getPublisherCount(), 0u);
}

// Ending one subscriber's event-type subscription must not silence the others of its domain:
// the publisher's domain holds a single registration for all of them.
TEST_F(CrossDomainTest, RemoteUnsubscribeWaitsForTheDomainsLastSubscriber)
{
    Listener* s1 = ui.listener(60);
    Listener* s2 = ui.listener(60);
    for (Listener* l : {s1, s2})
        ui.domain->subscribeToEventType(l->id(), module->id(), 7001);
    settleAll();
    const uint32_t key = Event::makeEventKey(7001, 0, 0);
    ASSERT_NE(engine.manager()->findSubscribers(module->id(), key), nullptr);
    // The second subscriber of the domain adds no second entry, so the entry alone does not tell
    // engine how many listeners depend on it. That count is kept in ui, which decides when to send
    // the end.
    EXPECT_EQ(engine.manager()->findSubscribers(module->id(), key)->size(), 1u);

    ui.bind();
    ui.domain->unsubscribeFromEventType(s1->id(), module->id(), 7001);
    settleAll();
    EXPECT_NE(engine.manager()->findSubscribers(module->id(), key), nullptr);
    engine.bind();
    engine.domain->publishEvent(eventFrom(engine.domain, module->id(), 7001, 1));
    settleAll();
    EXPECT_EQ(s1->count(), 0u);
    EXPECT_EQ(s2->count(), 1u);

    ui.bind();
    ui.domain->unsubscribeFromEventType(s2->id(), module->id(), 7001);
    settleAll();
    EXPECT_EQ(engine.manager()->findSubscribers(module->id(), key), nullptr);
    engine.bind();
    engine.domain->publishEvent(eventFrom(engine.domain, module->id(), 7001, 2));
    // Engine is run first so that it sends whatever it has, then ui receives; anything that had
    // crossed would be in the list now.
    engine.cycle();
    ui.receive();
    EXPECT_TRUE(ui.domain->arrived.empty()); // nothing crossed
    ui.finish();
    EXPECT_EQ(s2->count(), 1u);
}

TEST_F(CrossDomainTest, MisaddressedSubscribeCommandIsNotPassedOn)
{
    // A command naming a publisher of a third domain would bounce on as a new command.
    ui.bind();
    // Domain 1 is hub, while the command is sent to engine, which is domain 2. Engine compares the
    // publisher's domain with its own, logs the mismatch and drops the command, so neither engine
    // nor hub registers anything.
    const EntityId elsewhere{1, 0, 30, 1};
    ui.domain->sendEvent(PropertySubscribeCommand::create(ui.mm, ui.self(), engine.self(), ui.self(), elsewhere, 1001),
                         2);
    settleAll();
    EXPECT_EQ(engine.manager()->getPublisherCount(), 0u);
    EXPECT_EQ(hub.domain->commandsHandled, 0u);
    EXPECT_NE(logs.take().find("Domain.handleSubscribeCommand, publisher 1.0.30.1 is not in domain 2"),
              std::string::npos);
}

// --- report ---

TEST_F(NotificationTest, ReportListsSubscribersPublishersAndKeys)
{
    // Plain ids are enough here: the manager records subscriptions without looking for the
    // entities in the directory.
    const EntityId a{2, 0, 21, 1}, p{2, 0, 20, 1};
    mgr()->subscribeToProperty(a, p, 1001);
    mgr()->subscribeToEvent(a, p, 7001, 0, 0);
    logs.take();
    mgr()->report();
    const std::string text = logs.take();
    // Searching backwards from position 0 can match at the very start alone, so this checks that
    // the report begins with the header.
    EXPECT_EQ(text.rfind("NotifMgr REPORT, this: ", 0), 0u);
    EXPECT_NE(text.find("domId: 2\n"), std::string::npos);
    EXPECT_NE(text.find(" eref: 2.0.21.1 subList: "), std::string::npos);
    // The subscriber's side lists two subscriptions under one id. The publisher's side splits the
    // same two by key, 3001 * 100000 + 1001 * 1000 = 301101000 and 7001 * 100000 = 700100000, with
    // one subscriber each.
    EXPECT_NE(text.find(" size: 2\n"), std::string::npos);
    EXPECT_NE(text.find(" eref: 2.0.20.1 subMap: "), std::string::npos);
    EXPECT_NE(text.find(" .. subjEvMap, key: 301101000 subs: "), std::string::npos);
    EXPECT_NE(text.find(" .. subjEvMap, key: 700100000 subs: "), std::string::npos);
    EXPECT_NE(text.find(" numSubs: 1\n"), std::string::npos);
    EXPECT_NE(text.find("NotifMgr REPORT, DONE\n"), std::string::npos);
}

} // namespace
