// The model object base: defaults, the property protocol with real subscriptions through the
// domain, the offline property message, ownership of what it holds, and both stream forms
// (full, short older records and damaged ones).

#include "model/device/RegistrarFixture.h"
#include "support/StreamRoundTrip.h"

#include "base/NotificationFixture.h"

#include "base/Color.h"
#include "base/Float.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/NotificationManager.h"
#include "base/ObjectMeta.h"
#include "base/ObjectOutputStream.h"
#include "base/StreamFactory.h"
#include "event/PropertyChangedMessage.h"
#include "event/PropertyCommand.h"
#include "model/framework/CadmoModelObject.h"
#include "model/device/ModelRows.h"

#include <cmath>
#include <string>
#include <vector>

using namespace ostrel_base;
using ostrel_event::PropertyChangedMessage;
using ostrel_event::PropertyCommand;
using ostrel_model::CadmoModelObject;
using ostrel_model::CadmoObjectRegistrar;
using ostrel_test::Listener;

namespace ostrel_model_test {
namespace {

// Drives a model object through its setters, its numbered properties and its stream form, and
// checks the result in three places: the object's own getters, the messages that listeners
// collect, and the log text. The fixture first gives the domain the class records and a
// notification manager; without them a record could not be turned back into an object and no
// subscription could be made. Stream tests write an object, read it back by type code and compare
// the two. Shared state needs care: logs.take() empties the log, so each check sees the lines
// since the last one, and the domain bound to the thread matters to the offline test.
constexpr uint16_t kModelType = 30;

// The smallest concrete model object: the base is abstract.
class TestModelObject : public CadmoModelObject {
public:
    // The reader finds the class by this code, so it has to be the code under which SetUp
    // registers the class record. ForgedModelObject inherits it and getTypeCode(), which is why a
    // forged record reads back as a plain TestModelObject.
    static constexpr uint32_t kTypeCode = fourCC("tmob");
    static constexpr const char* kClassName = "TestModelObject";
    uint32_t getTypeCode() const override { return kTypeCode; }

    // After init the domain can look the object up by its entity id, whose type is 30 and whose id
    // is not zero, as NewObjectHasTheDefaults checks. Tests that read several objects take each
    // one out again with removeFromDomain().
    static TestModelObject* make(MemoryManager* mm)
    {
        auto* o = Object::construct<TestModelObject>(mm);
        o->init(0, kModelType);
        return o;
    }
};

// A record as an older or damaged writer left it: the entity segment, then only the given
// objects as the first references of the model object's segment.
class ForgedModelObject : public TestModelObject {
public:
    // Set just before the object is written and cleared right after. The list is static and holds
    // plain pointers without a reference of its own, so its objects have to live until the write
    // is done, and entries left behind would dangle once dom.drain() empties the pool.
    static inline std::vector<Object*> refs;

    // Hides the inherited make, which would construct a TestModelObject and so write the full,
    // undamaged record.
    static ForgedModelObject* make(MemoryManager* mm)
    {
        auto* o = Object::construct<ForgedModelObject>(mm);
        o->init(0, kModelType);
        return o;
    }
    // The objects go out before the record that refers to them. The base version is not called, so
    // nothing but the objects in refs is written ahead of the record.
    void writeReferencedObjects(ObjectOutputStream* out) override
    {
        for (Object* ref : refs)
            out->writeObject(ref);
    }
    // Calls Entity's version by name to step over the one of CadmoModelObject, which would write
    // the complete segment. The references then fill the model segment from its first slot, so the
    // position in refs decides the field: name, comment, colour.
    void writeToStream(ObjectOutputStream* out) override
    {
        Entity::writeToStream(out);
        out->writeSegmentHeader(this, segment());
        for (Object* ref : refs)
            out->writeObjectRef(ref);
    }
    // Has to agree with what writeToStream puts out: the entity part unchanged, then the shortened
    // model segment in place of the full one.
    uint32_t streamSize() override { return Object::streamSize() + Entity::localStreamSize() + segment(); }
    // A flat 65536 bytes instead of a sum over refs; the tests here forge records of at most three
    // small objects.
    uint32_t totalStreamSize() override { return 1 << 16; }

private:
    // Eight bytes for the segment header and four for each reference: three references give 20, a
    // single one gives 12. The same figure goes into the header and into streamSize(), so the two
    // cannot drift apart.
    static uint32_t segment() { return 8 + 4 * uint32_t(refs.size()); }
};

using Form = ostrel_test::StreamForm;
using ostrel_test::formName;

// A null list gives an empty vector, and an element that is not a String shows up as a marker
// text, so a wrong list fails the comparison with readable output and does not crash the test.
std::vector<std::string> textsOf(ArrayList* list)
{
    std::vector<std::string> texts;
    for (uint32_t i = 0; list && i < list->size(); ++i) {
        auto* s = dynamic_cast<String*>(list->get(i));
        texts.push_back(s ? s->getChars() : "<not a text>");
    }
    return texts;
}

ArrayList* textList(MemoryManager* mm, std::initializer_list<const char*> texts)
{
    ArrayList* list = ArrayList::create(mm, 0);
    for (const char* t : texts)
        list->add(String::create(mm, t));
    return list;
}

// Fixture with a domain that can both notify and read model objects back. Its helpers cover the
// two paths the tests take: subscriber() and lastMessage() for properties, roundTrip() for
// streams.
class ModelObjectTest : public RegistrarTest {
protected:
    void SetUp() override
    {
        // The fixture installs the event layer's hooks, so changes travel as real
        // property-changed messages.
        RegistrarTest::SetUp();
        ArrayList* metas = ArrayList::create(mm(), 0);
        // The layer's own rows become class records one by one, in the same list as the record of
        // the test class below, so that a single addObjectMetas call hands over everything.
        const ClassRowList rows = ostrel_model::modelObjectRows();
        for (size_t i = 0; i < rows.count; ++i)
            metas->add(CadmoObjectRegistrar::createObjectMeta(mm(), rows.rows[i]));
        // TestModelObject is in no row list, so its record is built by hand. The stream proc set
        // on it is what lets the reader create an instance when it meets the type code.
        ObjectMeta* meta = ObjectMeta::create(mm(), TestModelObject::kTypeCode, TestModelObject::kClassName,
                                              "TestModObj", uint32_t(sizeof(TestModelObject)));
        meta->setNewFromStreamProc(&newFromStream<TestModelObject>);
        metas->add(meta);
        dom.domain->addObjectMetas(metas);
        dom.domain->createNotificationManager();
        dom.domain->setLogLevel(kLogPlain);
        // Drops the lines logged during set-up, so a test's first take() holds just what the test
        // itself caused.
        logs.take();
    }
    void TearDown() override
    {
        // The offline test binds another domain to this thread, and a failed ASSERT there returns
        // before it binds this one again. Binding here first makes the drain and the releases
        // below work on the fixture's domain in that case too.
        dom.bind();
        // Empties the pool while the notification manager still exists; pooled messages, listeners
        // and model objects may go at this point.
        dom.drain();
        dom.domain->releaseNotificationManager();
        RegistrarTest::TearDown();
    }

    // A listener subscribed through the domain to the given properties of `publisher`.
    Listener* subscriber(Entity* publisher, std::initializer_list<uint32_t> properties)
    {
        Listener* l = Listener::make(mm(), 21);
        // One listener may hold several subscriptions. Its count() then adds up the messages of
        // all of them, so tests look at the property id of the last message to tell which change
        // was heard.
        for (uint32_t property : properties)
            dom.domain->subscribeToProperty(l->id(), publisher->getEntityId(), property);
        return l;
    }

    // Null when nothing was heard or when the last event is of another class. Tests that use the
    // result directly assert the listener's count first.
    static const PropertyChangedMessage* lastMessage(Listener* l)
    {
        return l->seen.empty() ? nullptr : dynamic_cast<const PropertyChangedMessage*>(l->seen.back().event);
    }

    // Writes `original` in one form, gives its entity id up, and reads it back.
    TestModelObject* roundTrip(CadmoModelObject* original, Form form)
    {
        return entityRoundTrip<TestModelObject>(original, form == Form::kBinary);
    }
};

// --- defaults and plain state ---

TEST_F(ModelObjectTest, NewObjectHasTheDefaults)
{
    TestModelObject* o = TestModelObject::make(mm());
    EXPECT_EQ(kModelType, o->getEntityId().type);
    EXPECT_NE(0, o->getEntityId().id);
    EXPECT_EQ(o, dom.domain->getEntity(o->getEntityId()));
    EXPECT_EQ(CadmoModelObject::kStateCreated, o->getStateCode());
    EXPECT_EQ(120.0f, o->getOriginalBpm());
    EXPECT_EQ(0, o->getSubId());
    // A fresh object has no name at all; "Untitled" appears when an object without a name is read
    // from a stream.
    EXPECT_EQ(nullptr, o->getName());
    EXPECT_EQ(nullptr, o->getColor());
    EXPECT_EQ(nullptr, o->getTags());
    EXPECT_EQ(nullptr, o->getPatchbay());
    // Unlike the tags, the interface state map exists from the start, empty, so entries can be put
    // in without creating it first.
    ASSERT_NE(nullptr, o->getUiStateMap());
    EXPECT_EQ(0u, o->getUiStateMap()->size());
    EXPECT_EQ(15u, o->getUiStateMap()->getBucketCount());

    o->setProductionFlag(3);
    // Setting the flag also moves the state code from created to production; the two are not set
    // separately.
    EXPECT_EQ(CadmoModelObject::kStateProduction, o->getStateCode());
    EXPECT_EQ(3u, o->getProductionFlag());
    EXPECT_EQ(o, CadmoModelObject::cast(o));
    // A cast of the wrong class is survivable: it answers null and leaves a log line.
    EXPECT_EQ(nullptr, CadmoModelObject::cast(String::create(mm(), "x")));
    EXPECT_NE(std::string::npos, logs.take().find("CadmoModelObject: illegal cast!"));
}

TEST_F(ModelObjectTest, PendingCommandsAreKeptByReference)
{
    TestModelObject* o = TestModelObject::make(mm());
    Integer* first = Integer::create(mm(), 1);
    Integer* second = Integer::create(mm(), 2);
    o->putPendingCommand(42, first);
    // This key, 1099511627776, does not fit in 32 bits. It is held next to 42, and each key finds
    // its own command.
    o->putPendingCommand(int64_t(1) << 40, second);
    EXPECT_EQ(first, o->getPendingCommand(42));
    EXPECT_EQ(second, o->getPendingCommand(int64_t(1) << 40));
    EXPECT_EQ(nullptr, o->getPendingCommand(43));
    // Storing null empties the slot as far as a reader can tell: the lookup answers the same as
    // for key 43, which was not used at all.
    o->putPendingCommand(42, nullptr);
    EXPECT_EQ(nullptr, o->getPendingCommand(42));
}

TEST_F(ModelObjectTest, EndingTheObjectReleasesEverythingItHolds)
{
    String* text = String::create(mm(), "held");
    Color* colour = Color::create(mm(), 0.1f, 0.2f, 0.3f, 1.0f);
    ArrayList* tags = textList(mm(), {"a"});
    Integer* attached = Integer::create(mm(), 9);
    Integer* patchbay = Integer::create(mm(), 10);
    std::vector<Object*> held{text, colour, tags, attached, patchbay};
    for (Object* h : held)
        h->retain();
    dom.drain(); // from here on the test's reference is the only one
    std::vector<uint32_t> before;
    // The counts are taken after the drain, since references still waiting in the pool would be
    // counted here, be gone at the end and make the comparison fail.
    for (Object* h : held)
        before.push_back(h->getRefCount());

    TestModelObject* o = TestModelObject::make(mm());
    // Keeps the object alive through the drain further down, so that the release after it is the
    // one that ends the object.
    o->retain();
    o->setName(text);
    o->setComment(text);
    o->setCategory(text);
    o->setAuthor(text);
    o->setAuthorUrl(text);
    o->setColor(colour);
    o->setTags(tags);
    o->setAttachedObject(attached);
    o->setPatchbay(patchbay);
    // The same text sits in five fields, name, comment, category, author and author URL, and each
    // holds its own reference. A setter that forgot to retain would show up here, and a field not
    // released at the end shows up in the loop below.
    EXPECT_EQ(before[0] + 5, text->getRefCount());
    o->removeFromDomain();
    dom.drain();
    o->release();
    // The index printed on failure follows the order of held: 0 text, 1 colour, 2 tags, 3 attached
    // object, 4 patchbay.
    for (size_t i = 0; i < held.size(); ++i)
        EXPECT_EQ(before[i], held[i]->getRefCount()) << i;
    for (Object* h : held)
        h->release();
}

// --- properties ---

TEST_F(ModelObjectTest, TextPropertiesNotifyTheirSubscribersAndAnswerCopies)
{
    struct Case {
        uint32_t property;
        const char* text;
        String* (CadmoModelObject::*getter)() const;
        const char* logged;
    };
    // Each row pairs a property number with the getter that must show the change and the line it
    // must log. The name has a log line of its own shape; the other four share the "setProp" form
    // with the number in it.
    const Case cases[] = {
        {4001, "Lead", &CadmoModelObject::getName, "CadmoModelObject, setName: Lead"},
        {4002, "warm pad", &CadmoModelObject::getComment, "CadmoModelObject, setProp: 4002 comment: warm pad"},
        {4012, "Bass", &CadmoModelObject::getCategory, "CadmoModelObject, setProp: 4012 category: Bass"},
        {4014, "Ana", &CadmoModelObject::getAuthor, "CadmoModelObject, setProp: 4014 author: Ana"},
        {4015, "http://x.test", &CadmoModelObject::getAuthorUrl,
         "CadmoModelObject, setProp: 4015 authorUrl: http://x.test"},
    };
    TestModelObject* o = TestModelObject::make(mm());
    // Subscribed before the loop and to the name alone, so the four later changes would raise its
    // count above one if messages went to the wrong subscribers.
    Listener* nameOnly = subscriber(o, {4001});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.property);
        Listener* l = subscriber(o, {c.property});
        String* given = String::create(mm(), c.text);
        o->setProperty(c.property, given);
        // The object keeps the very String it was given. Copies are made on the way out, for the
        // message and for the answer of getProperty, so a receiver cannot alter the object's text
        // through them.
        EXPECT_EQ(given, (o->*c.getter)());
        EXPECT_NE(std::string::npos, logs.take().find(c.logged));

        ASSERT_EQ(1u, l->count());
        const PropertyChangedMessage* m = lastMessage(l);
        ASSERT_NE(nullptr, m);
        EXPECT_EQ(3001u, m->getType());
        EXPECT_EQ(c.property, m->getPropertyId());
        EXPECT_EQ(o->getEntityId(), m->getSource());
        EXPECT_EQ(l->id(), m->getTarget());
        auto* value = dynamic_cast<String*>(m->getValueObject());
        ASSERT_NE(nullptr, value);
        EXPECT_STREQ(c.text, value->getChars());
        EXPECT_NE(given, value) << "a subscriber gets its own copy";

        auto* answer = dynamic_cast<String*>(o->getProperty(c.property, nullptr));
        ASSERT_NE(nullptr, answer);
        EXPECT_STREQ(c.text, answer->getChars());
        EXPECT_NE(given, answer);
    }
    EXPECT_EQ(1u, nameOnly->count()) << "a subscriber hears only its property";
}

TEST_F(ModelObjectTest, ValuesOfTheWrongClassAreRefusedAndNobodyIsTold)
{
    TestModelObject* o = TestModelObject::make(mm());
    String* name = String::create(mm(), "Keep");
    // Done before the listener subscribes, so it cannot be part of the count of zero expected
    // below.
    o->setName(name);
    Listener* l = subscriber(o, {4001, 4002, 4003, 4013, 4017});
    Integer* wrong = Integer::create(mm(), 3);
    struct Case {
        uint32_t property;
        Object* value;
    };
    // A value of the wrong class is refused for all five properties. Null is refused for the name,
    // 4001, and the tempo, 4017, while the comment, 4002, accepts it, as the end of this test
    // shows.
    for (const Case& c : {Case{4001, wrong}, Case{4001, nullptr}, Case{4002, wrong}, Case{4003, wrong},
                          Case{4013, wrong}, Case{4017, wrong}, Case{4017, nullptr}}) {
        SCOPED_TRACE(c.property);
        o->setProperty(c.property, c.value);
        EXPECT_NE(std::string::npos, logs.take().find("refused"));
    }
    // The listener follows all five properties, so a single message sent in spite of a refusal,
    // whichever the property, would show here.
    EXPECT_EQ(0u, l->count());
    EXPECT_EQ(name, o->getName());
    EXPECT_EQ(120.0f, o->getOriginalBpm());

    // An optional text may be cleared; that is a change worth telling.
    o->setComment(String::create(mm(), "old"));
    o->setProperty(4002, nullptr);
    EXPECT_EQ(nullptr, o->getComment());
    // Two changes but one message, and that one carries the null value: calling setComment
    // directly tells nobody, while going through setProperty does.
    ASSERT_EQ(1u, l->count());
    EXPECT_EQ(nullptr, lastMessage(l)->getValueObject());
    EXPECT_EQ(nullptr, o->getProperty(4002, nullptr));
}

TEST_F(ModelObjectTest, ColourIsStoredAsACopyAndTheDefaultOnlyFillsAGap)
{
    TestModelObject* o = TestModelObject::make(mm());
    Listener* l = subscriber(o, {4003});
    Color* orange = Color::create(mm(), 1.0f, 0.5f, 0.0f, 1.0f);
    o->setProperty(4011, orange);
    ASSERT_NE(nullptr, o->getColor());
    EXPECT_NE(orange, o->getColor());
    EXPECT_EQ(0.5f, o->getColor()->getGreen());
    // The logged colour is red, green, blue, alpha with two hex digits each: 1.0 gives ff, 0.5
    // gives 127.5 and is rounded up to 80, 0.0 gives 00, and the alpha of 1.0 gives ff.
    EXPECT_NE(std::string::npos, logs.take().find("CadmoModelObject, setDEFAULTColor: ff8000ff"));
    ASSERT_EQ(1u, l->count());
    // Filling the gap through 4011 is announced as a change of 4003, so subscribers to the colour
    // need not know about the default.
    EXPECT_EQ(4003u, lastMessage(l)->getPropertyId());

    Color* blue = Color::create(mm(), 0.0f, 0.0f, 1.0f, 1.0f);
    Color* before = o->getColor();
    o->setProperty(4011, blue);
    EXPECT_EQ(before, o->getColor()) << "a colour in place is kept";
    EXPECT_EQ(1u, l->count());
    EXPECT_EQ(std::string::npos, logs.take().find("setDEFAULTColor"));

    // 4003 replaces the colour in place where 4011 left it alone. The count of two below is the
    // filled gap plus this change; the refused blue default added nothing.
    o->setProperty(4003, blue);
    ASSERT_NE(nullptr, o->getColor());
    EXPECT_NE(blue, o->getColor());
    EXPECT_EQ(1.0f, o->getColor()->getBlue());
    EXPECT_EQ(2u, l->count());
    auto* answer = dynamic_cast<Color*>(o->getProperty(4003, nullptr));
    ASSERT_NE(nullptr, answer);
    EXPECT_NE(o->getColor(), answer);
    EXPECT_EQ(1.0f, answer->getBlue());
    EXPECT_EQ(nullptr, o->getProperty(4011, nullptr)) << "the default colour cannot be read";
}

TEST_F(ModelObjectTest, TagsTempoAttachedObjectAndInterfaceState)
{
    TestModelObject* o = TestModelObject::make(mm());
    // Follows four properties, of which the tags and the tempo send messages. The count of two at
    // the end of the test shows that the attached object, 4010, and the interface state, 4018,
    // told nobody.
    Listener* l = subscriber(o, {4010, 4013, 4017, 4018});

    ArrayList* tags = textList(mm(), {"dark", "slow"});
    o->setProperty(4013, tags);
    // The list is kept as given, while getProperty below answers with another list of the same
    // texts, so changing the answer leaves the object's tags alone.
    EXPECT_EQ(tags, o->getTags());
    EXPECT_NE(std::string::npos, logs.take().find("CadmoModelObject, setProp: 4013 num tags: 2"));
    ASSERT_EQ(1u, l->count());
    EXPECT_EQ(4013u, lastMessage(l)->getPropertyId());
    auto* tagCopy = dynamic_cast<ArrayList*>(o->getProperty(4013, nullptr));
    ASSERT_NE(nullptr, tagCopy);
    EXPECT_NE(tags, tagCopy);
    EXPECT_EQ((std::vector<std::string>{"dark", "slow"}), textsOf(tagCopy));

    o->setProperty(4017, Float::create(mm(), 96.5f));
    EXPECT_EQ(96.5f, o->getOriginalBpm());
    EXPECT_NE(std::string::npos, logs.take().find("CadmoModelObject set orig bpm: 96.500000"));
    ASSERT_EQ(2u, l->count());
    EXPECT_EQ(4017u, lastMessage(l)->getPropertyId());
    auto* told = dynamic_cast<Float*>(lastMessage(l)->getValueObject());
    ASSERT_NE(nullptr, told);
    EXPECT_EQ(96.5f, told->getValue());
    auto* bpm = dynamic_cast<Float*>(o->getProperty(4017, nullptr));
    ASSERT_NE(nullptr, bpm);
    EXPECT_EQ(96.5f, bpm->getValue());

    // The attached object is kept as given and its change is told to nobody.
    Integer* attached = Integer::create(mm(), 77);
    o->setProperty(4010, attached);
    // The same pointer comes back, where the tags, tempo, texts and colour are answered with
    // copies. A caller that changes the attached object changes what the model object holds.
    EXPECT_EQ(attached, o->getProperty(4010, nullptr));

    // Interface state: the setter's extra argument is the key; copies go into the map.
    Integer* key = Integer::create(mm(), 7);
    Float* value = Float::create(mm(), 0.25f);
    o->setProperty(4018, value, key);
    EXPECT_NE(std::string::npos, logs.take().find("CadmoModelObject.setUiStateProperty, key: 7 val: 0.250000"));
    ASSERT_NE(nullptr, o->getUiStateValue(7));
    EXPECT_EQ(0.25f, o->getUiStateValue(7)->getValue());
    EXPECT_NE(value, o->getUiStateValue(7));
    // A new key object with the same number replaces the value: keys match by what they hold and
    // not by address, so the map still has one entry.
    o->setProperty(4018, Float::create(mm(), 0.75f), Integer::create(mm(), 7));
    EXPECT_EQ(1u, o->getUiStateMap()->size());
    EXPECT_EQ(0.75f, o->getUiStateValue(7)->getValue());
    o->setProperty(4018, Float::create(mm(), 0.5f), nullptr);
    EXPECT_EQ(1u, o->getUiStateMap()->size()) << "no key, nothing stored";
    // The state cannot be read through getProperty, as no key is passed; getUiStateValue is the
    // way to a single entry.
    EXPECT_EQ(nullptr, o->getProperty(4018, nullptr));
    EXPECT_EQ(2u, l->count());
}

TEST_F(ModelObjectTest, PropertiesOutsideTheTableGoToTheEntity)
{
    TestModelObject* o = TestModelObject::make(mm());
    Listener* l = subscriber(o, {4999});
    o->setProperty(4999, Integer::create(mm(), 1));
    // Even with a subscription to 4999 in place, setting an unknown property sends no message.
    EXPECT_EQ(0u, l->count());
    EXPECT_EQ(nullptr, o->getProperty(4999, nullptr));
    EXPECT_NE(std::string::npos, logs.take().find("Entity:getProperty: 4999, not implemented!!"));
}

TEST_F(ModelObjectTest, PropertyRequestsThroughTheDomainSetAndAnswer)
{
    TestModelObject* o = TestModelObject::make(mm());
    o->setName(String::create(mm(), "Drums"));
    Listener* asker = Listener::make(mm(), 21);
    Listener* watcher = subscriber(o, {4001});

    // A set request changes the name and tells the subscribers, not the asker.
    dom.domain->postEvent(PropertyCommand::createSet(mm(), asker->id(), o->getEntityId(), 4001, nullptr,
                                                     String::create(mm(), "Kit")));
    // Checked right after postEvent with nothing run in between, so the request has been handled
    // by the time the call returns.
    EXPECT_STREQ("Kit", o->getName()->getChars());
    ASSERT_EQ(1u, watcher->count());
    EXPECT_EQ(0u, asker->count());

    // A read request is answered to the asker with a copy of the name.
    dom.domain->postEvent(PropertyCommand::createGet(mm(), asker->id(), o->getEntityId(), 4001));
    ASSERT_EQ(1u, asker->count());
    const PropertyChangedMessage* reply = lastMessage(asker);
    ASSERT_NE(nullptr, reply);
    EXPECT_EQ(4001u, reply->getPropertyId());
    auto* name = dynamic_cast<String*>(reply->getValueObject());
    ASSERT_NE(nullptr, name);
    EXPECT_STREQ("Kit", name->getChars());
    EXPECT_NE(o->getName(), name);

    // An absent comment answers nothing.
    dom.domain->postEvent(PropertyCommand::createGet(mm(), asker->id(), o->getEntityId(), 4002));
    // Still the one reply to the earlier request. A missing value gives no reply at all, not one
    // with a null value, so an asker must not wait for it.
    EXPECT_EQ(1u, asker->count());
}

TEST_F(ModelObjectTest, OfflineMessageIsMadeForTheOfflineDomain)
{
    TestModelObject* o = TestModelObject::make(mm());
    // Just an address to find again in the message; the message is made and inspected here, not
    // posted.
    const EntityId target{9, 0, 5, 1};
    {
        // The new domain is the one bound to this thread from here on, which is why the first call
        // below logs no wrong-domain line.
        ostrel_test::TestDomain offline(1);
        String* args = String::create(offline.mm, "zone");
        Integer* value = Integer::create(offline.mm, 12);
        PropertyChangedMessage* m = o->olh_makePropertyChangedMsg(offline.domain, target, 4001, args, value);
        ASSERT_NE(nullptr, m);
        // The message lives in the offline domain's memory although the model object belongs to
        // the fixture's domain.
        EXPECT_EQ(offline.mm, m->ownerManager());
        EXPECT_EQ(3001u, m->getType());
        EXPECT_EQ(4001u, m->getPropertyId());
        EXPECT_EQ(o->getEntityId(), m->getSource());
        EXPECT_EQ(target, m->getTarget());
        // Argument and value travel as the same objects, not as copies, which is why the test
        // creates them with the offline domain's manager.
        EXPECT_EQ(args, m->getArgObject());
        EXPECT_EQ(value, m->getValueObject());
        std::string text = logs.take();
        EXPECT_EQ(std::string::npos, text.find("CMO WRONG DOMAIN"));
        EXPECT_NE(std::string::npos, text.find("CadmoModelObject::olh_makePropertyChangedMsg, prop: 4001 msg: "));

        // Called from another domain's thread: the panic line, and still a message.
        dom.bind();
        PropertyChangedMessage* wrong = o->olh_makePropertyChangedMsg(offline.domain, target, 4002, nullptr, nullptr);
        ASSERT_NE(nullptr, wrong);
        // The wrong thread changes the log, not the memory: the message still comes from the
        // offline domain's manager.
        EXPECT_EQ(offline.mm, wrong->ownerManager());
        text = logs.take();
        EXPECT_NE(std::string::npos, text.find("MEM ERR, CMO WRONG DOMAIN, offlineDom: "));
        EXPECT_NE(std::string::npos, text.find("PANIC"));
        // Made while this thread was bound to the wrong domain, the message sits in that
        // domain's pool: it has to go before the offline domain's memory does.
        dom.drain();
        // The offline domain is destroyed at the closing brace, so it is bound again first; the
        // fixture's domain takes the thread back right after.
        offline.bind();
    }
    dom.bind();
}

// --- stream form ---

TEST_F(ModelObjectTest, StreamRoundTripKeepsEveryStreamedFieldInBothForms)
{
    for (Form form : {Form::kBinary, Form::kText}) {
        SCOPED_TRACE(formName(form));
        TestModelObject* o = TestModelObject::make(mm());
        o->setName(String::create(mm(), "Stack 1"));
        o->setComment(String::create(mm(), "with \"quotes\", commas: and colons"));
        o->setColor(Color::create(mm(), 0.25f, 0.5f, 0.75f, 1.0f));
        o->setSubId(3);
        o->setAttachedObject(Integer::create(mm(), 64));
        o->setCategory(String::create(mm(), "Drums"));
        o->setTags(textList(mm(), {"dark", "slow"}));
        o->setAuthor(String::create(mm(), "Ana"));
        o->setAuthorUrl(String::create(mm(), "http://x.test/a"));
        o->setOriginalBpm(96.5f);
        o->setUiStateProperty(Integer::create(mm(), 7), Float::create(mm(), 0.25f));
        o->setUiStateProperty(Integer::create(mm(), 8), Float::create(mm(), -3.0f));
        // The last term fits eleven four-byte fields behind an eight-byte header, 8 + 11 * 4 = 52:
        // the eleven fields set above, with both interface state entries behind a single map
        // reference.
        EXPECT_EQ(16u + 16u + 52u, o->streamSize());

        TestModelObject* r = roundTrip(o, form);
        ASSERT_NE(nullptr, r);
        EXPECT_EQ(CadmoModelObject::kStateReadFromStream, r->getStateCode());
        EXPECT_STREQ("Stack 1", r->getName()->getChars());
        EXPECT_STREQ("with \"quotes\", commas: and colons", r->getComment()->getChars());
        ASSERT_NE(nullptr, r->getColor());
        // Values such as 0.75, 96.5 and -3.0 are exact in binary floating point, so they can be
        // compared with plain equality after the trip.
        EXPECT_EQ(0.75f, r->getColor()->getBlue());
        EXPECT_EQ(3, r->getSubId());
        auto* attached = dynamic_cast<Integer*>(r->getAttachedObject());
        ASSERT_NE(nullptr, attached);
        EXPECT_EQ(64, attached->getValue());
        EXPECT_STREQ("Drums", r->getCategory()->getChars());
        EXPECT_EQ((std::vector<std::string>{"dark", "slow"}), textsOf(r->getTags()));
        EXPECT_STREQ("Ana", r->getAuthor()->getChars());
        EXPECT_STREQ("http://x.test/a", r->getAuthorUrl()->getChars());
        EXPECT_EQ(96.5f, r->getOriginalBpm());
        EXPECT_EQ(2u, r->getUiStateMap()->size());
        ASSERT_NE(nullptr, r->getUiStateValue(8));
        EXPECT_EQ(-3.0f, r->getUiStateValue(8)->getValue());
        EXPECT_NE(std::string::npos, logs.take().find("CadmoModelObject.initFromStream, name: Stack 1"));
        // The object read back leaves the domain and the pool is emptied before the next form
        // runs, so the second pass does not meet leftovers of the first.
        r->removeFromDomain();
        dom.drain();
    }
}

TEST_F(ModelObjectTest, ABareObjectReadsBackUntitledWithTheDefaults)
{
    for (Form form : {Form::kBinary, Form::kText}) {
        SCOPED_TRACE(formName(form));
        TestModelObject* r = roundTrip(TestModelObject::make(mm()), form);
        ASSERT_NE(nullptr, r);
        ASSERT_NE(nullptr, r->getName());
        // The placeholder fills the name alone; the missing comment and tags stay null.
        EXPECT_STREQ("Untitled", r->getName()->getChars());
        EXPECT_EQ(nullptr, r->getComment());
        EXPECT_EQ(nullptr, r->getTags());
        EXPECT_EQ(120.0f, r->getOriginalBpm());
        ASSERT_NE(nullptr, r->getUiStateMap());
        EXPECT_EQ(0u, r->getUiStateMap()->size());
        EXPECT_EQ(CadmoModelObject::kStateReadFromStream, r->getStateCode());
        r->removeFromDomain();
        dom.drain();
    }
}

TEST_F(ModelObjectTest, AShortRecordEndingAfterTheColourTakesTheDefaults)
{
    for (Form form : {Form::kBinary, Form::kText}) {
        SCOPED_TRACE(formName(form));
        // Three references make a model segment of 20 bytes where a full one has 52, so the reader
        // runs out of data right after the colour.
        ForgedModelObject::refs = {String::create(mm(), "Old"), String::create(mm(), "note"),
                                   Color::create(mm(), 0.0f, 1.0f, 0.0f, 1.0f)};
        TestModelObject* r = roundTrip(ForgedModelObject::make(mm()), form);
        ForgedModelObject::refs.clear();
        ASSERT_NE(nullptr, r);
        EXPECT_STREQ("Old", r->getName()->getChars());
        EXPECT_STREQ("note", r->getComment()->getChars());
        ASSERT_NE(nullptr, r->getColor());
        EXPECT_EQ(1.0f, r->getColor()->getGreen());
        // From here on each field lies past the end of the record and has to come out as on a new
        // object.
        EXPECT_EQ(0, r->getSubId());
        EXPECT_EQ(nullptr, r->getAttachedObject());
        EXPECT_EQ(nullptr, r->getCategory());
        EXPECT_EQ(nullptr, r->getTags());
        EXPECT_EQ(nullptr, r->getAuthor());
        EXPECT_EQ(nullptr, r->getAuthorUrl());
        EXPECT_EQ(120.0f, r->getOriginalBpm());
        ASSERT_NE(nullptr, r->getUiStateMap());
        EXPECT_EQ(0u, r->getUiStateMap()->size());
        EXPECT_EQ(CadmoModelObject::kStateReadFromStream, r->getStateCode());
        r->removeFromDomain();
        dom.drain();
    }
}

TEST_F(ModelObjectTest, DamagedListsAndFieldsFromAFileAreSkippedWithALogLine)
{
    for (Form form : {Form::kBinary, Form::kText}) {
        SCOPED_TRACE(formName(form));
        // Tags: a number among the texts; interface state: pairs that are not numbers.
        TestModelObject* o = TestModelObject::make(mm());
        ArrayList* tags = textList(mm(), {"a"});
        // Sits at index 1, which is the number the log line names: tags are counted from zero
        // there.
        tags->add(Integer::create(mm(), 5));
        tags->add(String::create(mm(), "b"));
        o->setTags(tags);
        o->setUiStateProperty(Integer::create(mm(), 1), Float::create(mm(), 0.5f));
        // Goes straight to the map, past setUiStateProperty, to plant a key that is not a number;
        // the next line plants a value that is not one. Of the three entries written, the one
        // under key 1 survives.
        o->getUiStateMap()->set(String::create(mm(), "x"), Float::create(mm(), 1.0f));
        o->getUiStateMap()->set(Integer::create(mm(), 2), String::create(mm(), "y"));
        TestModelObject* r = roundTrip(o, form);
        ASSERT_NE(nullptr, r);
        EXPECT_EQ((std::vector<std::string>{"a", "b"}), textsOf(r->getTags()));
        EXPECT_EQ(1u, r->getUiStateMap()->size());
        ASSERT_NE(nullptr, r->getUiStateValue(1));
        EXPECT_EQ(0.5f, r->getUiStateValue(1)->getValue());
        std::string text = logs.take();
        EXPECT_NE(std::string::npos, text.find("CadmoModelObject.initFromStream, tag 1 is not a text, skipped")) << text;
        EXPECT_NE(std::string::npos, text.find("interface state entry is not a number pair, skipped")) << text;
        // The variable is reused for the next object, so this one has to leave the domain while
        // the test can still reach it.
        r->removeFromDomain();

        // More tags than an object keeps: the first ones stay.
        TestModelObject* many = TestModelObject::make(mm());
        ArrayList* lots = ArrayList::create(mm(), 0);
        for (int i = 0; i < 300; ++i)
            lots->add(String::create(mm(), std::to_string(i).c_str()));
        many->setTags(lots);
        r = roundTrip(many, form);
        ASSERT_NE(nullptr, r);
        // Stops the test on a wrong size, since back() on an empty vector below would be
        // undefined. The texts run from "0" to "299", so with 256 kept the last is "255", which
        // also shows that the front of the list stayed.
        ASSERT_EQ(CadmoModelObject::kMaxTags, r->getTags()->size());
        EXPECT_EQ("255", textsOf(r->getTags()).back());
        EXPECT_NE(std::string::npos, logs.take().find("too many tags (300), only the first 256 kept"));
        r->removeFromDomain();

        // A name slot holding a number reads as "Untitled".
        ForgedModelObject::refs = {Integer::create(mm(), 4)};
        r = roundTrip(ForgedModelObject::make(mm()), form);
        ForgedModelObject::refs.clear();
        ASSERT_NE(nullptr, r);
        // Reading has no earlier name to fall back on, so a wrong class gives the placeholder;
        // setProperty refuses such a value and keeps the old name.
        EXPECT_STREQ("Untitled", r->getName()->getChars());
        EXPECT_NE(std::string::npos, logs.take().find("CadmoModelObject.initFromStream, name is not a String, dropped"));
        r->removeFromDomain();
        dom.drain();
    }
}

TEST_F(ModelObjectTest, ATempoThatIsNotANumberReadsAs120)
{
    TestModelObject* o = TestModelObject::make(mm());
    o->setOriginalBpm(std::nanf(""));
    // Tried in the binary form alone, where the other stream tests run both.
    TestModelObject* r = roundTrip(o, Form::kBinary);
    ASSERT_NE(nullptr, r);
    // NaN equals nothing, itself included, so this comparison would fail if it had come through
    // the read.
    EXPECT_EQ(120.0f, r->getOriginalBpm());
    EXPECT_NE(std::string::npos, logs.take().find("original bpm is not a number"));
}

} // namespace
} // namespace ostrel_model_test
