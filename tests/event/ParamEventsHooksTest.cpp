// The base layer's hooks into the parameter and property events, end to end: an entity's
// answers to property reads and writes, its report of an unhandled change notification, and
// the change messages the notification manager publishes, within a domain and across two.

#include "../base/DomainFixture.h"
#include "support/TestEnv.h"

#include "base/Float.h"
#include "base/Integer.h"
#include "base/NotificationManager.h"
#include "base/String.h"
#include "event/EventLayer.h"
#include "event/ParamChangedMessage.h"
#include "event/PropertyChangedMessage.h"
#include "event/PropertyCommand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ostrel_base;
using namespace ostrel_event;
using ostrel_test::idOf;
using ostrel_test::LogCapture;
using ostrel_test::Recorder;
using ostrel_test::runCycle;
using ostrel_test::TestDomain;

namespace {

using ostrel_test::contains;

// Drives property requests, replies and change notifications through one or two TestDomains and
// checks what arrives. Recorders hand their events to recordEvent, which copies the fields into
// gSeen, while PropertyEntity notes what it was asked in gAsked; the tests assert on these two
// global logs afterwards. SetUp installs the event hooks and empties both logs, so one test does
// not see the records of another. In the two-domain tests, bind() comes before objects of that
// domain are created or released, and alternating runCycle calls carry the events across.
std::string describeHooked(Object* obj)
{
    // Null prints as a dash and a class other than the three below as a question mark, so "set 9 -
    // -" in the log means that both objects were null.
    if (!obj)
        return "-";
    if (auto* i = dynamic_cast<Integer*>(obj))
        return "i" + std::to_string(i->getValue());
    if (auto* s = dynamic_cast<String*>(obj))
        return "s'" + std::string(s->getChars()) + "'";
    if (auto* f = dynamic_cast<Float*>(obj))
        return "f" + std::to_string(f->getValue());
    return "?";
}

// What a recorder was handed, copied out while the event was alive.
struct Seen {
    uint32_t typeCode = 0;
    uint32_t type = 0;
    uint64_t hash = 0;
    EntityId source;
    EntityId target;
    uint32_t id = 0; // property or parameter id
    int64_t index = 0;
    std::string args;
    std::string value;
    // These two pointers serve identity checks. The event and what it carried may have ended when
    // a test looks, so they must not be dereferenced; the contents are already in args and value.
    const Object* argsObject = nullptr;
    const Object* valueObject = nullptr;
};

// Filled in order of arrival. The tests index it directly and therefore assert its size first.
std::vector<Seen> gSeen;

// Runs as a recorder's onEvent callback. The common fields are read from the event, the source if
// it is a Message, and the rest by its concrete class. An event of another class keeps the
// defaults for id, index and texts.
void recordEvent(Event* event)
{
    Seen s;
    s.typeCode = event->getTypeCode();
    s.type = event->getType();
    s.hash = event->hash();
    s.target = event->getTarget();
    if (auto* m = dynamic_cast<Message*>(event))
        s.source = m->getSource();
    if (auto* p = dynamic_cast<PropertyChangedMessage*>(event)) {
        s.id = p->getPropertyId();
        s.index = p->getIndex();
        s.args = describeHooked(p->getArgObject());
        s.value = describeHooked(p->getValueObject());
        s.argsObject = p->getArgObject();
        s.valueObject = p->getValueObject();
    } else if (auto* c = dynamic_cast<ParamChangedMessage*>(event)) {
        s.id = c->getParamId();
        s.index = c->getIndex();
        char text[64];
        // The result is copied into a std::string here, because the text buffer ends with this
        // block.
        s.value = c->getParamValue().describe(text, sizeof text);
    }
    gSeen.push_back(s);
}

Recorder* makeRecorder(MemoryManager* mm, uint16_t type)
{
    Recorder* r = Recorder::make(mm, type);
    r->onEvent = recordEvent;
    return r;
}

// What the property entities were asked, copied out.
std::vector<std::string> gAsked;
// The argument pointer of the latest read, which shows whether the entity got the request's own
// object or a copy.
const Object* gLastGetArgs = nullptr;

// An entity with one readable property (5: ten times its Integer argument; none without one)
// and writable properties that it only records.
class PropertyEntity : public Entity {
public:
    static constexpr uint32_t kReadable = 5;

    static PropertyEntity* make(MemoryManager* mm, uint16_t type)
    {
        PropertyEntity* e = Object::construct<PropertyEntity>(mm);
        e->initWithScope(0, type);
        return e;
    }
    Object* getProperty(uint32_t propertyId, Object* args) override
    {
        // Logged before the check below, so a read that yields nothing still shows in gAsked.
        gAsked.push_back("get " + std::to_string(propertyId) + " " + describeHooked(args));
        gLastGetArgs = args;
        auto* number = dynamic_cast<Integer*>(args);
        // dynamic_cast of null gives null, so a missing argument and one of another class leave by
        // the same exit. Null means that there is no value to report, and no reply is sent.
        if (propertyId != kReadable || !number)
            return nullptr;
        // A new Integer for each answered read: an argument of 4 gives 40.
        return Integer::create(MM(), number->getValue() * 10);
    }
    using Entity::setProperty;
    // Logs the value before the args, while createSet takes the args first: createSet with Integer
    // 1 and String "new" is logged as "set 8 s'new' i1". The using line above keeps the base
    // class's setProperty overloads visible beside this override.
    void setProperty(uint32_t propertyId, Object* value, Object* args) override
    {
        gAsked.push_back("set " + std::to_string(propertyId) + " " + describeHooked(value) + " " +
                         describeHooked(args));
    }
};

class ParamEventsHooksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installEventHooks();
        gSeen.clear();
        gAsked.clear();
        gLastGetArgs = nullptr;
    }
    // The tests call take() once to discard earlier output and again to read what was logged
    // since.
    LogCapture logs;
};

// --- property requests within one domain ---

TEST_F(ParamEventsHooksTest, GetPropertyAnswersTheSenderWithACopyOfTheArgs)
{
    TestDomain dom(9);
    Recorder* asker = makeRecorder(dom.mm, 7);
    PropertyEntity* entity = PropertyEntity::make(dom.mm, 8);
    Integer* args = Integer::create(dom.mm, 4);
    // The argument order is sender, then the entity asked. The reply swaps them: its source is the
    // entity and its target the asker.
    PropertyCommand* get = PropertyCommand::createGetWithArg(dom.mm, idOf(asker), idOf(entity), 5, args);
    // The factory is not given an index, so it is set separately; the reply must bring the same 2
    // back.
    get->setIndex(2);
    // Posting within one domain runs the request and its reply to the end, so the results can be
    // checked without running a cycle.
    dom.domain->postEvent(get);

    ASSERT_EQ(gAsked, std::vector<std::string>{"get 5 i4"});
    // Within one domain the entity gets the very object the request carries. The reply's args are
    // compared further down and must be a different object.
    EXPECT_EQ(gLastGetArgs, args);
    ASSERT_EQ(gSeen.size(), 1u);
    const Seen& reply = gSeen[0];
    EXPECT_EQ(reply.typeCode, PropertyChangedMessage::kTypeCode);
    EXPECT_EQ(reply.type, 3001u);
    EXPECT_EQ(reply.source, idOf(entity));
    EXPECT_EQ(reply.target, idOf(asker));
    EXPECT_EQ(reply.id, 5u);
    EXPECT_EQ(reply.index, 2);
    EXPECT_EQ(reply.args, "i4");
    EXPECT_NE(reply.argsObject, args); // its own copy: the request ends before the reply is read
    EXPECT_EQ(reply.value, "i40");
}

TEST_F(ParamEventsHooksTest, GetPropertyWithoutAValueSendsNothing)
{
    TestDomain dom(9);
    Recorder* asker = makeRecorder(dom.mm, 7);
    PropertyEntity* entity = PropertyEntity::make(dom.mm, 8);
    Entity* plain = Entity::create(dom.mm, 0, 9);
    logs.take();
    // Three ways to have no answer: property 6 is not readable, property 5 lacks its Integer, and
    // the plain entity ends in the base class's getProperty, which logs that 1001 is not
    // implemented.
    const std::pair<const char*, PropertyCommand*> rows[] = {
        {"property the entity does not answer", PropertyCommand::createGet(dom.mm, idOf(asker), idOf(entity), 6)},
        {"readable property without its argument", PropertyCommand::createGet(dom.mm, idOf(asker), idOf(entity), 5)},
        {"plain entity", PropertyCommand::createGet(dom.mm, idOf(asker), idOf(plain), 1001)},
    };
    for (const auto& [name, get] : rows) {
        SCOPED_TRACE(name);
        dom.domain->postEvent(get);
        EXPECT_TRUE(gSeen.empty());
    }
    const std::string logged = logs.take();
    EXPECT_TRUE(contains(logged, "Entity:getProperty: 1001, not implemented!!")) << logged;
    // A property request is handled even when there is nothing to answer.
    EXPECT_FALSE(contains(logged, "no event handler for event")) << logged;
}

TEST_F(ParamEventsHooksTest, SetPropertyHandsValueAndArgsToTheEntity)
{
    TestDomain dom(9);
    Recorder* asker = makeRecorder(dom.mm, 7);
    PropertyEntity* entity = PropertyEntity::make(dom.mm, 8);
    dom.domain->postEvent(PropertyCommand::createSet(dom.mm, idOf(asker), idOf(entity), 8, Integer::create(dom.mm, 1),
                                                     String::create(dom.mm, "new")));
    // Null value and args are passed on as nulls; the write still reaches the entity.
    dom.domain->postEvent(PropertyCommand::createSet(dom.mm, idOf(asker), idOf(entity), 9, nullptr, nullptr));
    EXPECT_EQ(gAsked, (std::vector<std::string>{"set 8 s'new' i1", "set 9 - -"}));
    // A write sends nothing back, although the asker is named as its source.
    EXPECT_TRUE(gSeen.empty());
}

TEST_F(ParamEventsHooksTest, UnhandledChangeNotificationNamesItsProperty)
{
    TestDomain dom(9);
    Entity* plain = Entity::create(dom.mm, 0, 9);
    const EntityId self = dom.domain->getEntityId();
    dom.domain->setLogLevel(kLogPlain); // the property line is a plain one
    logs.take();
    dom.domain->postEvent(PropertyChangedMessage::create(dom.mm, self, idOf(plain), 1001, nullptr, nullptr));
    std::string logged = logs.take();
    EXPECT_TRUE(contains(logged, "Entity, no event handler for event, type: 3001")) << logged;
    EXPECT_TRUE(contains(logged, "prop id: 1001")) << logged;

    // Another class under a property type is not a property request: reported, not answered.
    dom.domain->postEvent(Command::create(dom.mm, self, idOf(plain), 3003, 0));
    // This take() returns what the Command alone logged. The earlier one has already removed the
    // "prop id" line, which would otherwise make the last check fail.
    logged = logs.take();
    EXPECT_TRUE(contains(logged, "Entity, no event handler for event, type: 3003")) << logged;
    EXPECT_FALSE(contains(logged, "getProperty")) << logged;
    EXPECT_FALSE(contains(logged, "prop id")) << logged;
}

// --- property requests across two domains ---

TEST_F(ParamEventsHooksTest, GetPropertyAcrossDomainsRepliesToTheSender)
{
    TestDomain ui(9), engine(2);
    // The connection must exist before events are sent to domain 2, the engine.
    ASSERT_TRUE(ui.domain->connectAsPrimaryToDomain(engine.domain, 0, 0));
    engine.bind();
    PropertyEntity* entity = PropertyEntity::make(engine.mm, 8);
    Entity* plain = Entity::create(engine.mm, 0, 9);
    // The test holds the entities across the cycles below and lets go of them at the end, under
    // the bind() of the domain they belong to.
    entity->retain();
    plain->retain();
    ui.bind();
    Recorder* asker = makeRecorder(ui.mm, 7);
    asker->retain();

    PropertyCommand* get = PropertyCommand::createGetWithArg(ui.mm, idOf(asker), idOf(entity), 5, Integer::create(ui.mm, 3));
    get->setIndex(1);
    // The requests must arrive in the order sent, as gAsked is compared as a whole. The plain
    // entity's read leaves no entry there, because a plain Entity does not write to that log.
    ui.domain->sendEvent(get, 2);
    ui.domain->sendEvent(PropertyCommand::createGet(ui.mm, idOf(asker), idOf(plain), 1001), 2);
    ui.domain->sendEvent(PropertyCommand::createSet(ui.mm, idOf(asker), idOf(entity), 8, nullptr,
                                                    String::create(ui.mm, "remote")), 2);
    // A round runs the ui first, in the direction of the requests. The replies travel the other
    // way, so one round would end before the asker could handle them.
    for (int round = 0; round < 3; ++round) {
        runCycle(ui);
        runCycle(engine);
    }

    EXPECT_EQ(gAsked, (std::vector<std::string>{"get 5 i3", "set 8 s'remote' -"}));
    // Only the property the entity answered comes back; the plain entity's read sends nothing.
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen[0].typeCode, PropertyChangedMessage::kTypeCode);
    EXPECT_EQ(gSeen[0].source, idOf(entity));
    EXPECT_EQ(gSeen[0].target, idOf(asker));
    EXPECT_EQ(gSeen[0].id, 5u);
    EXPECT_EQ(gSeen[0].index, 1);
    EXPECT_EQ(gSeen[0].args, "i3");
    EXPECT_EQ(gSeen[0].value, "i30");

    engine.bind();
    entity->release();
    plain->release();
    ui.bind();
    asker->release();
    // Disconnected last, after both sides have released their entities.
    ui.domain->disconnectAsPrimaryToDomain(engine.domain);
}

// --- change notifications ---

TEST_F(ParamEventsHooksTest, SubscribersReceiveTheChangeMessagesWithTheirKeys)
{
    TestDomain dom(9);
    Recorder* subscriber = makeRecorder(dom.mm, 7);
    Entity* publisher = Entity::create(dom.mm, 0, 8);
    dom.domain->subscribeToProperty(idOf(subscriber), idOf(publisher), 1001);
    // This subscription names parameter 7 and element 3, so a change of element 4 of the same
    // parameter must not arrive.
    dom.domain->subscribeToEvent(idOf(subscriber), idOf(publisher), ParamChangedMessage::kParamChanged, 7, 3);

    Integer* args = Integer::create(dom.mm, 2);
    String* value = String::create(dom.mm, "changed");
    dom.domain->notifyPropertyChanged(idOf(publisher), 1001, 4, args, value);
    dom.domain->notifyPropertyChanged(idOf(publisher), 1002, 0, nullptr, value); // nobody listens
    dom.domain->notifyParamChanged(idOf(publisher), 7, 3, ParamValue::fromFloat(0.5f));
    dom.domain->notifyParamChanged(idOf(publisher), 7, 4, ParamValue::fromFloat(0.5f)); // another element

    // Four notifications go out and two match a subscription; they arrive in the order they were
    // made.
    ASSERT_EQ(gSeen.size(), 2u);
    const Seen& property = gSeen[0];
    EXPECT_EQ(property.typeCode, PropertyChangedMessage::kTypeCode);
    // 3001 * 100000 + 1001 * 1000 = 301101000. The index 4 does not enter the key, so one
    // subscription covers every index of the property.
    EXPECT_EQ(property.hash, 3001u * 100000u + 1001u * 1000u);
    EXPECT_EQ(property.source, idOf(publisher));
    EXPECT_EQ(property.target, idOf(subscriber));
    EXPECT_EQ(property.id, 1001u);
    EXPECT_EQ(property.index, 4);
    EXPECT_EQ(property.args, "i2");
    EXPECT_EQ(property.value, "s'changed'");
    // Each subscriber gets its own copies.
    EXPECT_NE(property.argsObject, args);
    EXPECT_NE(property.valueObject, value);

    const Seen& param = gSeen[1];
    EXPECT_EQ(param.typeCode, ParamChangedMessage::kTypeCode);
    EXPECT_EQ(param.type, 2003u);
    // A parameter's key does include the element: 200300000 + 7000 + 3 = 200307003.
    EXPECT_EQ(param.hash, 2003u * 100000u + 7u * 1000u + 3u);
    EXPECT_EQ(param.source, idOf(publisher));
    EXPECT_EQ(param.target, idOf(subscriber));
    EXPECT_EQ(param.id, 7u);
    EXPECT_EQ(param.index, 3);
    EXPECT_EQ(param.value, "f:0.500");
}

// The domain entities' handler of the application's domains, as far as subscriptions go:
// register what the subscribe commands ask for, fan arriving notifications out locally.
void subscriptionHandler(Domain* domain, Event* event, uint64_t*, uint64_t*, void*)
{
    // A true result means that the event was a subscribe command and has been dealt with, so it is
    // not published as well.
    if (domain->handleSubscribeCommand(event))
        return;
    // Other events that are not messages are dropped here without a report.
    if (event->isMessage())
        domain->publishEvent(event);
}

TEST_F(ParamEventsHooksTest, PropertyChangeCrossesToASubscriberInAnotherDomain)
{
    TestDomain ui(9), engine(2);
    ASSERT_TRUE(ui.domain->connectAsPrimaryToDomain(engine.domain, 0, 0));
    // Both sides need the handler: the engine to register the ui's subscription, the ui to pass an
    // arriving message on to its own two recorders.
    ui.domain->setEventHandler(subscriptionHandler, nullptr);
    engine.domain->setEventHandler(subscriptionHandler, nullptr);
    engine.bind();
    Entity* publisher = Entity::create(engine.mm, 0, 8);
    publisher->retain();
    ui.bind();
    Recorder* first = makeRecorder(ui.mm, 7);
    Recorder* second = makeRecorder(ui.mm, 7);
    first->retain();
    second->retain();
    ui.domain->subscribeToProperty(idOf(first), idOf(publisher), 1001);
    ui.domain->subscribeToProperty(idOf(second), idOf(publisher), 1001);
    // The subscriptions travel from ui to engine, so the ui runs first. They must be registered
    // before the engine notifies, or the change would find no subscriber.
    for (int round = 0; round < 2; ++round) {
        runCycle(ui);
        runCycle(engine);
    }
    ASSERT_EQ(engine.domain->countPropertySubscribers(idOf(publisher), 1001), 1u); // the ui domain stands for both

    engine.bind();
    engine.domain->notifyPropertyChanged(idOf(publisher), 1001, 0, Integer::create(engine.mm, 6),
                                         Float::create(engine.mm, 0.25f));
    // Now the engine runs first, because the notification starts there.
    for (int round = 0; round < 3; ++round) {
        runCycle(engine);
        runCycle(ui);
    }

    ASSERT_EQ(gSeen.size(), 2u);
    // The local fan-out is expected in the order of subscription, first before second.
    const EntityId expectedTargets[] = {idOf(first), idOf(second)};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(gSeen[i].typeCode, PropertyChangedMessage::kTypeCode);
        EXPECT_EQ(gSeen[i].hash, 301101000u);
        EXPECT_EQ(gSeen[i].source, idOf(publisher));
        EXPECT_EQ(gSeen[i].target, expectedTargets[i]);
        EXPECT_EQ(gSeen[i].args, "i6");
        EXPECT_EQ(gSeen[i].value, "f0.250000");
    }
    // The single message that crossed is given to the two recorders with separate value objects.
    EXPECT_NE(gSeen[0].valueObject, gSeen[1].valueObject);

    engine.bind();
    publisher->release();
    ui.bind();
    first->release();
    second->release();
    ui.domain->disconnectAsPrimaryToDomain(engine.domain);
}

} // namespace
