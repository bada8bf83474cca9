// Parameter and property events: factories, ownership of the carried objects, subscription
// keys, clones, undo, casts and print texts, walks, and both stream forms.

#include "../base/BaseFixture.h"
#include "support/StreamRoundTrip.h"

#include "base/ClassRow.h"
#include "base/Float.h"
#include "base/Integer.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "event/EventLayer.h"
#include "event/ParamChangeCommand.h"
#include "event/ParamChangedMessage.h"
#include "event/PropertyChangedMessage.h"
#include "event/PropertyCommand.h"
#include "event/RemoteParamCommand.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace ostrel_base;
using namespace ostrel_event;

namespace {

// Checks the five parameter and property event classes without posting an event: the objects are
// built directly and mostly compared as text. describe() puts an event's type, addresses, ids and
// carried values on one line, so factories, setup calls, clones, undo commands and stream copies
// can be compared as strings. dom.drain() ends the objects that nobody retained, which the
// ownership tests use to show who still holds what. The second fixture adds class rows to the
// domain, then writes and reads the same events in binary and text form.
constexpr EntityId kParamSource{9, 0, 1, 1};
constexpr EntityId kParamTarget{2, 3, 4, 5};
// Given to the ParamChangeCommand factories as the last argument and read back through getValue().
// Clones and undo commands start this word again at 0.
constexpr uint64_t kSenderRef = 9010001;

using ostrel_test::contains;

// memcpy is the well-defined way to read the bits of a float. Comparing bits is stricter than
// comparing values: 0.0 and -0.0 differ, and a NaN equals itself.
uint32_t floatBits(float f)
{
    uint32_t bits;
    memcpy(&bits, &f, sizeof bits);
    return bits;
}

// A readable form of a carried object, so two objects compare by content.
std::string describeObject(Object* obj)
{
    // Null prints as a dash. Classes without a branch here print as a question mark, so two
    // different objects of such a class would look equal; a further carried class needs its own
    // branch.
    if (!obj)
        return "-";
    if (auto* i = dynamic_cast<Integer*>(obj))
        return "i" + std::to_string(i->getValue());
    if (auto* f = dynamic_cast<Float*>(obj))
        return "f" + std::to_string(floatBits(f->getValue()));
    if (auto* s = dynamic_cast<String*>(obj))
        return "s'" + std::string(s->getChars()) + "'";
    return "?";
}

std::string describeValue(const ParamValue& v)
{
    // Objects are compared by content and not by pointer, because clones and stream copies own
    // different objects.
    if (v.isObject())
        return "o:" + describeObject(v.getObject());
    // A float prints with three decimals, such as f:0.750, so a smaller difference between two
    // values does not show in the text.
    char text[64];
    return v.describe(text, sizeof text);
}

std::string ids(const EntityId& a, const EntityId& b)
{
    // Two buffers, so that the second address does not overwrite the first within the same
    // expression.
    char x[kEntityIdTextSize], y[kEntityIdTextSize];
    return std::string(a.format(x, sizeof x)) + ">" + b.format(y, sizeof y);
}

// Every field of an event of this family, as one line; equal lines mean equal events.
std::string describe(Object* obj)
{
    if (!obj)
        return "null";
    // The branches test the concrete class, and the line starts with its type code, so events of
    // two classes cannot compare equal. A field added to an event has to be added here too, or the
    // clone and round-trip tests will not notice its loss.
    std::ostringstream s;
    if (auto* c = dynamic_cast<ParamChangeCommand*>(obj))
        s << "pccm " << c->getType() << " " << ids(c->getSource(), c->getTarget()) << " v" << c->getValue()
          << " u" << c->getUndoRefNum() << " p" << c->getParamId() << " i" << c->getIndex() << " "
          << describeValue(c->getParamValue()) << " prev " << describeValue(c->getPrevValue()) << " preset "
          << c->getPresetNum();
    else if (auto* r = dynamic_cast<RemoteParamCommand*>(obj))
        s << "rmpc " << r->getType() << " " << ids(r->getSource(), r->getTarget()) << " v" << r->getValue()
          << " u" << r->getUndoRefNum() << " w" << r->getWord1() << "," << r->getWord2() << "," << r->getWord3()
          << " " << describeValue(r->getParamValue()) << " prev " << describeValue(r->getPrevValue()) << " flags "
          << r->getFlags();
    else if (auto* m = dynamic_cast<ParamChangedMessage*>(obj))
        s << "prcm " << m->getType() << " " << ids(m->getSource(), m->getTarget()) << " v" << m->getValue()
          << " p" << m->getParamId() << " i" << m->getIndex() << " " << describeValue(m->getParamValue());
    else if (auto* pc = dynamic_cast<PropertyCommand*>(obj))
        s << "proc " << pc->getType() << " " << ids(pc->getSource(), pc->getTarget()) << " v" << pc->getValue()
          << " u" << pc->getUndoRefNum() << " prop " << pc->getPropertyId() << " i" << pc->getIndex() << " args "
          << describeObject(pc->getArgObject()) << " value " << describeObject(pc->getValueObject());
    else if (auto* pm = dynamic_cast<PropertyChangedMessage*>(obj))
        s << "pcm " << pm->getType() << " " << ids(pm->getSource(), pm->getTarget()) << " v" << pm->getValue()
          << " prop " << pm->getPropertyId() << " i" << pm->getIndex() << " args "
          << describeObject(pm->getArgObject()) << " value " << describeObject(pm->getValueObject());
    else
        s << "other";
    return s.str();
}

class ParamEventsTest : public ostrel_test::BaseTest {
protected:
    // Neither helper retains its object. A drain ends it unless an event or the test has taken a
    // reference by then.
    Integer* integer(int32_t v) { return Integer::create(mm(), v); }
    String* string(const char* text) { return String::create(mm(), text); }
};

// --- factories ---

TEST_F(ParamEventsTest, ParamChangeCommandFactoriesFillTheirRequests)
{
    const ParamValue port = ParamValue::fromPortRef(1, 0, 3, -1);
    const ParamValue half = ParamValue::fromFloat(0.5f);
    struct Row {
        const char* name;
        ParamChangeCommand* command;
        uint32_t type;
        uint32_t index;
        ParamValue value;
    };
    MemoryManager* m = mm();
    // The port-reference factories take no index, so 0 is expected there. Requests that carry no
    // value are compared with a default ParamValue. Type 2077 belongs to none of the named
    // factories and shows that createWithType stores the number it is given.
    const Row rows[] = {
        {"set", ParamChangeCommand::create(m, kParamSource, kParamTarget, 12, 2, half, kSenderRef), 2001, 2, half},
        {"get", ParamChangeCommand::createGetParam(m, kParamSource, kParamTarget, 12, 2, kSenderRef), 2006, 2, ParamValue()},
        {"get port refs", ParamChangeCommand::createGetPortRefs(m, kParamSource, kParamTarget, 12, kSenderRef), 2007, 0,
         ParamValue()},
        {"add port ref", ParamChangeCommand::createAddPortRef(m, kParamSource, kParamTarget, 12, port, kSenderRef), 2004, 0,
         port},
        {"remove port ref", ParamChangeCommand::createRemovePortRef(m, kParamSource, kParamTarget, 12, port, kSenderRef), 2005,
         0, port},
        {"clear port ref", ParamChangeCommand::createClearPortRef(m, kParamSource, kParamTarget, 12, port, kSenderRef), 2011, 0,
         port},
        {"copy to all presets", ParamChangeCommand::createCopyToAllPresets(m, kParamSource, kParamTarget, 12, 2, kSenderRef),
         2009, 2, ParamValue()},
        {"set default", ParamChangeCommand::createSetDefault(m, kParamSource, kParamTarget, 12, 2, kSenderRef), 2015, 2,
         ParamValue()},
        {"general", ParamChangeCommand::createWithType(m, kParamSource, kParamTarget, 2077, 12, 2, half, kSenderRef), 2077, 2,
         half},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ParamChangeCommand* c = row.command;
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->getType(), row.type);
        EXPECT_EQ(c->getSource(), kParamSource);
        EXPECT_EQ(c->getTarget(), kParamTarget);
        EXPECT_EQ(c->getValue(), kSenderRef);
        EXPECT_EQ(c->getUndoRefNum(), 0);
        EXPECT_EQ(c->getParamId(), 12u);
        EXPECT_EQ(c->getIndex(), row.index);
        EXPECT_EQ(c->getParamValue(), row.value);
        // No factory fills the previous value; it stays integer 0 until setPrevValue() is called.
        // The undo of a clear depends on that start value.
        EXPECT_EQ(c->getPrevValue(), ParamValue::fromInt(0));
        // -1 stands for the current preset, and it is also what a record without this field reads
        // back as.
        EXPECT_EQ(c->getPresetNum(), -1);
        // The single reference is the one from creation, which a drain gives up.
        EXPECT_EQ(c->getRefCount(), 1u);
        EXPECT_EQ(c->ownerManager(), mm());
        EXPECT_EQ(c->getTypeCode(), fourCC("pccm"));
    }
    // A read request starts with integer 0 as its value.
    EXPECT_TRUE(rows[1].command->getParamValue().isInt());
}

TEST_F(ParamEventsTest, PropertyCommandFactoriesFillTheirRequests)
{
    Integer* args = integer(4);
    String* value = string("v");
    struct Row {
        const char* name;
        // A function and not a finished object, so the factory runs between the two take() calls
        // and what it logs can be tied to its row.
        std::function<PropertyCommand*()> make;
        uint32_t type;
        uint32_t propertyId;
        Object* args;         // the object itself, or null
        int32_t learnIndex;   // >= 0: args is a new Integer holding this
        Object* value;
        const char* logLine;  // logged by the factory, or null
    };
    MemoryManager* m = mm();
    const Row rows[] = {
        {"get", [&] { return PropertyCommand::createGet(m, kParamSource, kParamTarget, 1001); }, 3003, 1001, nullptr, -1,
         nullptr, nullptr},
        {"get with arg", [&] { return PropertyCommand::createGetWithArg(m, kParamSource, kParamTarget, 1001, args); }, 3003, 1001,
         args, -1, nullptr, nullptr},
        {"set", [&] { return PropertyCommand::createSet(m, kParamSource, kParamTarget, 1001, args, value); }, 3004, 1001, args,
         -1, value, nullptr},
        {"learn midi", [&] { return PropertyCommand::createLearnMidi(m, kParamSource, kParamTarget, 17, 3); }, 3005, 17, nullptr,
         3, nullptr, nullptr},
        {"unlearn midi", [&] { return PropertyCommand::createUnlearnMidi(m, kParamSource, kParamTarget, 17, 3); }, 3006, 17,
         nullptr, 3, nullptr, nullptr},
        {"3007", [&] { return PropertyCommand::create3007(m, kParamSource, kParamTarget, 17, 0); }, 3007, 17, nullptr, 0, nullptr,
         nullptr},
        {"3008", [&] { return PropertyCommand::create3008(m, kParamSource, kParamTarget, 17, 1); }, 3008, 17, nullptr, 1, nullptr,
         nullptr},
        {"learn osc", [&] { return PropertyCommand::createLearnOsc(m, kParamSource, kParamTarget, 17, 6); }, 3011, 17, nullptr, 6,
         nullptr, nullptr},
        {"unlearn osc", [&] { return PropertyCommand::createUnlearnOsc(m, kParamSource, kParamTarget, 17, 6); }, 3012, 17,
         nullptr, 6, nullptr, "PropertyCommand, new osc UNLEARN"},
        {"learn midi assign", [&] { return PropertyCommand::createLearnMidiAssign(m, kParamSource, kParamTarget, 40); }, 3009, 40,
         nullptr, -1, nullptr, nullptr},
        {"general", [&] { return PropertyCommand::create(m, kParamSource, kParamTarget, 3004, 5, nullptr, value); }, 3004, 5,
         nullptr, -1, value, nullptr},
    };
    dom.domain->setLogLevel(kLogPlain); // the unlearn line is a plain one
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        logs.take();
        PropertyCommand* c = row.make();
        const std::string logged = logs.take();
        ASSERT_NE(c, nullptr);
        if (row.logLine) {
            EXPECT_TRUE(contains(logged, row.logLine)) << logged;
        } else {
            // Rows without an expected line demand an empty log, so a factory that starts to write
            // one fails here.
            EXPECT_EQ(logged, "");
        }
        EXPECT_EQ(c->getType(), row.type);
        EXPECT_EQ(c->getSource(), kParamSource);
        EXPECT_EQ(c->getTarget(), kParamTarget);
        EXPECT_EQ(c->getValue(), 0u);
        EXPECT_EQ(c->getPropertyId(), row.propertyId);
        // The factories leave the event's index at 0. The learn and unlearn index travels in the
        // argument object instead.
        EXPECT_EQ(c->getIndex(), 0);
        // Compared by pointer: the command carries the very object it was given, not a copy.
        EXPECT_EQ(c->getValueObject(), row.value);
        // The test is for 0 or more because 0 is a real index, as in the row for 3007; -1 says
        // that the args column applies.
        if (row.learnIndex >= 0) {
            auto* boxed = dynamic_cast<Integer*>(c->getArgObject());
            ASSERT_NE(boxed, nullptr);
            EXPECT_EQ(boxed->getValue(), row.learnIndex);
            EXPECT_EQ(boxed->ownerManager(), mm());
        } else {
            EXPECT_EQ(c->getArgObject(), row.args);
        }
    }
}

TEST_F(ParamEventsTest, RemoteAndChangeMessagesStoreWhatTheyAreGiven)
{
    const ParamValue v = ParamValue::fromFloat(64.0f);
    RemoteParamCommand* remote = RemoteParamCommand::create(mm(), 7598, EntityId{}, EntityId{}, 4001, 2, 60, v, 0);
    // Senders fill in the addresses afterwards.
    remote->setSource(kParamSource);
    remote->setTarget(kParamTarget);
    EXPECT_EQ(describe(remote), "rmpc 7598 9.0.1.1>2.3.4.5 v0 u0 w4001,2,60 f:64.000 prev i:0 flags 0");

    ParamChangedMessage* changed = ParamChangedMessage::create(mm(), kParamSource, kParamTarget, 7, 3, ParamValue::fromInt(-5));
    // The caller passes no type: the factory itself sets 2003, as the next one sets 3001.
    EXPECT_EQ(describe(changed), "prcm 2003 9.0.1.1>2.3.4.5 v0 p7 i3 i:-5");

    PropertyChangedMessage* property = PropertyChangedMessage::create(mm(), kParamSource, kParamTarget, 1001, integer(2),
                                                                      string("x"));
    EXPECT_EQ(describe(property), "pcm 3001 9.0.1.1>2.3.4.5 v0 prop 1001 i0 args i2 value s'x'");
    // create() takes no index, so a message starts at 0 and a sender sets it afterwards.
    property->setIndex(4);
    EXPECT_EQ(property->getIndex(), 4);
    for (Event* e : std::initializer_list<Event*>{remote, changed, property})
        EXPECT_EQ(e->getRefCount(), 1u);
}

TEST_F(ParamEventsTest, InPlaceSetupMatchesTheFactories)
{
    Integer* args = integer(1);
    const ParamValue v = ParamValue::fromInt(9);
    struct Row {
        Event* setUp;
        Event* made;
    };
    // construct() gives an instance whose request is not filled in yet, and setup() fills it. The
    // parameter order varies: ParamChangeCommand takes the type after the two addresses,
    // RemoteParamCommand takes it first, and the two message classes take none.
    auto* pcc = Object::construct<ParamChangeCommand>(mm());
    pcc->setup(kParamSource, kParamTarget, 2001, 12, 2, v, kSenderRef);
    auto* rpc = Object::construct<RemoteParamCommand>(mm());
    rpc->setup(7603, kParamSource, kParamTarget, 1, 2, 3, v, 4);
    auto* prm = Object::construct<ParamChangedMessage>(mm());
    prm->setup(kParamSource, kParamTarget, 7, 3, v);
    auto* pc = Object::construct<PropertyCommand>(mm());
    pc->setup(kParamSource, kParamTarget, 3004, 1001, args, nullptr);
    auto* pcm = Object::construct<PropertyChangedMessage>(mm());
    pcm->setup(kParamSource, kParamTarget, 1001, args, nullptr);
    const Row rows[] = {
        {pcc, ParamChangeCommand::create(mm(), kParamSource, kParamTarget, 12, 2, v, kSenderRef)},
        {rpc, RemoteParamCommand::create(mm(), 7603, kParamSource, kParamTarget, 1, 2, 3, v, 4)},
        {prm, ParamChangedMessage::create(mm(), kParamSource, kParamTarget, 7, 3, v)},
        {pc, PropertyCommand::createSet(mm(), kParamSource, kParamTarget, 1001, args, nullptr)},
        {pcm, PropertyChangedMessage::create(mm(), kParamSource, kParamTarget, 1001, args, nullptr)},
    };
    for (const Row& row : rows) {
        // Text equality is enough here, as both events were given the same args object and the
        // same value.
        EXPECT_EQ(describe(row.setUp), describe(row.made));
        EXPECT_EQ(row.setUp->getRefCount(), 1u);
    }
}

// --- ownership of carried objects ---

TEST_F(ParamEventsTest, ObjectCarryingEventsHoldTheirObjectsUntilTheyEnd)
{
    Integer* args = integer(3);
    String* value = string("value");
    // The test takes its own references so that it can still read the counts after the events have
    // ended.
    args->retain();
    value->retain();
    PropertyCommand* command = PropertyCommand::createSet(mm(), kParamSource, kParamTarget, 5, args, value);
    PropertyChangedMessage* message = PropertyChangedMessage::create(mm(), kParamSource, kParamTarget, 5, args, nullptr);
    // Without these references the drain below would end both events and give back what they hold.
    command->retain();
    message->retain();
    // The drain gives up the creation references, so the counts that follow name the real holders.
    dom.drain();
    EXPECT_EQ(args->getRefCount(), 3u);  // the test, the command, the message
    EXPECT_EQ(value->getRefCount(), 2u); // the test, the command

    // Replacing an object releases the old one and retains the new one; the same object twice
    // stays held once; null lets go.
    message->setArgObject(value);
    EXPECT_EQ(args->getRefCount(), 2u);
    EXPECT_EQ(value->getRefCount(), 3u);
    // Setting the object already held must leave one reference in place: a retain without the
    // matching release would give 4, a release without a retain 2.
    message->setArgObject(value);
    EXPECT_EQ(value->getRefCount(), 3u);
    // The command drops its value and the count falls from 3 to 2: the test, and the message that
    // now holds it as its argument.
    command->setValueObject(nullptr);
    EXPECT_EQ(value->getRefCount(), 2u);

    // At this point the command still holds args and the message holds value, so ending the two
    // leaves the test's own reference on both.
    command->release();
    message->release();
    EXPECT_EQ(args->getRefCount(), 1u);
    EXPECT_EQ(value->getRefCount(), 1u);
    args->release();
    value->release();
}

TEST_F(ParamEventsTest, ObjectValuesAreHeldByTheParameterEvents)
{
    String* text = string("named");
    text->retain();
    ParamChangedMessage* message = ParamChangedMessage::create(mm(), kParamSource, kParamTarget, 7, 0, ParamValue::fromObject(text));
    ParamChangeCommand* command = ParamChangeCommand::create(mm(), kParamSource, kParamTarget, 7, 0, ParamValue::fromObject(text), 0);
    // The value and the previous value are separate holders, so the same string counts twice for
    // this command.
    command->setPrevValue(ParamValue::fromObject(text));
    RemoteParamCommand* remote =
        RemoteParamCommand::create(mm(), 7603, kParamSource, kParamTarget, 0, 0, 0, ParamValue::fromObject(text), 0);
    for (Event* e : std::initializer_list<Event*>{message, command, remote})
        e->retain();
    // The events survive the drain through the references just taken, while the string loses its
    // creation reference.
    dom.drain();
    EXPECT_EQ(text->getRefCount(), 5u); // the test, the message, the command twice, the remote command

    // Overwriting a value gives its object back.
    command->setPrevValue(ParamValue::fromInt(1));
    EXPECT_EQ(text->getRefCount(), 4u);
    for (Event* e : std::initializer_list<Event*>{message, command, remote})
        e->release();
    // The release of the three events returned the three references they still had, so 4 falls to
    // 1.
    EXPECT_EQ(text->getRefCount(), 1u);
    text->release();
}

// --- subscription keys ---

TEST_F(ParamEventsTest, HashesAreTheSubscriptionKeys)
{
    struct Row {
        const char* name;
        Event* event;
        uint64_t key;
    };
    // A notification's key is type * 100000 + id * 1000, and a parameter change adds its index:
    // 2003, 7 and 3 give 200307003. The carried value plays no part. The commands here use the
    // type alone, so 7598 gives 759800000 whatever its three words hold.
    const Row rows[] = {
        {"param changed 7/3", ParamChangedMessage::create(mm(), kParamSource, kParamTarget, 7, 3, ParamValue()),
         2003u * 100000u + 7u * 1000u + 3u},
        {"param changed 0/0", ParamChangedMessage::create(mm(), kParamSource, kParamTarget, 0, 0, ParamValue::fromInt(8)),
         200300000u},
        {"property 1001", PropertyChangedMessage::create(mm(), kParamSource, kParamTarget, 1001, nullptr, integer(1)),
         3001u * 100000u + 1001u * 1000u},
        {"property with index and args", [this] {
             // The lambda is called on the spot, because the index needs a setter after creation.
             // With id 12 the key is 300100000 + 12000 = 300112000.
             PropertyChangedMessage* m = PropertyChangedMessage::create(mm(), kParamSource, kParamTarget, 12, integer(9), nullptr);
             m->setIndex(5); // the index is not part of the key
             return m;
         }(),
         300112000u},
        {"set command", ParamChangeCommand::create(mm(), kParamSource, kParamTarget, 7, 3, ParamValue(), 0), 200100000u},
        {"property command", PropertyCommand::createGet(mm(), kParamSource, kParamTarget, 1001), 300300000u},
        {"remote command", RemoteParamCommand::create(mm(), 7598, kParamSource, kParamTarget, 1, 2, 3, ParamValue(), 0),
         759800000u},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.event->hash(), row.key) << row.name;
}

// --- clones ---

TEST_F(ParamEventsTest, ClonesCopyWhatTheyShouldAndStartTheRestOver)
{
    // The fields are given values other than their defaults, so the text shows which ones a clone
    // keeps and which it resets.
    ParamChangeCommand* set = ParamChangeCommand::create(mm(), kParamSource, kParamTarget, 12, 2, ParamValue::fromFloat(0.75f), 77);
    set->setPrevValue(ParamValue::fromFloat(0.25f));
    set->setPresetNum(3);
    set->setUndoRefNum(8);
    RemoteParamCommand* remote =
        RemoteParamCommand::create(mm(), 7598, kParamSource, kParamTarget, 4001, 2, 60, ParamValue::fromFloat(1.0f), 5);
    remote->setPrevValue(ParamValue::fromInt(3));
    remote->setValue(66);
    ParamChangedMessage* changed = ParamChangedMessage::create(mm(), kParamSource, kParamTarget, 7, 3, ParamValue::fromInt(4));
    PropertyChangedMessage* property =
        PropertyChangedMessage::create(mm(), kParamSource, kParamTarget, 1001, integer(2), string("text"));
    property->setIndex(6);

    struct Row {
        const char* name;
        Event* original;
        const char* clone;
    };
    // The two commands differ: the set command's clone resets the previous value to integer 0 and
    // keeps preset 3, while the remote command's clone keeps its previous value 3 and its flags.
    // Both drop the value word, here 77 and 66.
    const Row rows[] = {
        {"set command: value word, undo number and previous value start over", set,
         "pccm 2001 9.0.1.1>2.3.4.5 v0 u0 p12 i2 f:0.750 prev i:0 preset 3"},
        {"remote command: value word starts over", remote,
         "rmpc 7598 9.0.1.1>2.3.4.5 v0 u0 w4001,2,60 f:1.000 prev i:3 flags 5"},
        {"param changed", changed, "prcm 2003 9.0.1.1>2.3.4.5 v0 p7 i3 i:4"},
        {"property changed", property, "pcm 3001 9.0.1.1>2.3.4.5 v0 prop 1001 i6 args i2 value s'text'"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Object* copy = row.original->clone();
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, row.original);
        EXPECT_EQ(copy->getTypeCode(), row.original->getTypeCode());
        EXPECT_EQ(copy->ownerManager(), mm());
        EXPECT_EQ(copy->getRefCount(), 1u);
        // Compared with a literal and not with the original, since some clones are meant to differ
        // from it.
        EXPECT_EQ(describe(copy), row.clone);
        // The key stays the same because none of the fields that start over is part of it.
        EXPECT_EQ(copy->hash(), row.original->hash());
    }
}

TEST_F(ParamEventsTest, PropertyChangedCloneOwnsItsOwnObjects)
{
    Integer* args = integer(2);
    String* value = string("text");
    PropertyChangedMessage* original = PropertyChangedMessage::create(mm(), kParamSource, kParamTarget, 1001, args, value);
    original->retain();
    // Called on the concrete class, clone() returns a PropertyChangedMessage pointer, so no cast
    // is needed.
    PropertyChangedMessage* copy = original->clone();
    ASSERT_NE(copy, nullptr);
    copy->retain();
    EXPECT_NE(copy->getArgObject(), args);
    EXPECT_NE(copy->getValueObject(), value);

    // Ending the original and everything it held leaves the clone's objects alive.
    original->release();
    dom.drain();
    ASSERT_NE(copy->getArgObject(), nullptr);
    ASSERT_NE(copy->getValueObject(), nullptr);
    // One reference: the clone is the sole holder of its copy.
    EXPECT_EQ(copy->getArgObject()->getRefCount(), 1u);
    EXPECT_EQ(copy->getValueObject()->getRefCount(), 1u);
    EXPECT_EQ(describe(copy), "pcm 3001 9.0.1.1>2.3.4.5 v0 prop 1001 i0 args i2 value s'text'");
    copy->release();
}

TEST_F(ParamEventsTest, ParameterClonesOwnCopiesOfObjectValues)
{
    String* text = string("shared");
    // One string fills four slots in three events: two values, a previous value and the value of a
    // message. The clones must end up with a separate copy for each slot.
    const ParamValue named = ParamValue::fromObject(text);
    ParamChangeCommand* command = ParamChangeCommand::create(mm(), kParamSource, kParamTarget, 1, 0, named, 0);
    RemoteParamCommand* remote = RemoteParamCommand::create(mm(), 7603, kParamSource, kParamTarget, 0, 0, 0, named, 0);
    remote->setPrevValue(named);
    ParamChangedMessage* message = ParamChangedMessage::create(mm(), kParamSource, kParamTarget, 1, 0, named);

    // The results are kept as plain Object pointers, so the casts below depend on this order:
    // command, remote command, message.
    std::vector<Object*> copies = {command->clone(), remote->clone(), message->clone()};
    for (Object* copy : copies)
        copy->retain();
    dom.drain(); // the originals and `text` end here
    // Copying a ParamValue takes no reference. The counts below stay 1 although this vector refers
    // to the same objects, so the pointers in it are good only until the clones are released.
    std::vector<ParamValue> values = {static_cast<ParamChangeCommand*>(copies[0])->getParamValue(),
                                      static_cast<RemoteParamCommand*>(copies[1])->getParamValue(),
                                      static_cast<RemoteParamCommand*>(copies[1])->getPrevValue(),
                                      static_cast<ParamChangedMessage*>(copies[2])->getParamValue()};
    for (const ParamValue& v : values) {
        ASSERT_TRUE(v.isObject());
        EXPECT_EQ(describeObject(v.getObject()), "s'shared'");
        EXPECT_EQ(v.getObject()->getRefCount(), 1u);
    }
    for (Object* copy : copies)
        copy->release();
}

TEST_F(ParamEventsTest, PropertyCommandRefusesToClone)
{
    PropertyCommand* command = PropertyCommand::createGet(mm(), kParamSource, kParamTarget, 1001);
    logs.take();
    // A caller that clones events of mixed classes must expect null from this one; the refusal is
    // also logged.
    EXPECT_EQ(command->clone(), nullptr);
    EXPECT_TRUE(contains(logs.take(), "Clone not supported for this object!"));
}

// --- undo ---

TEST_F(ParamEventsTest, UndoCommandsRestoreWhatTheCommandChanged)
{
    const ParamValue port = ParamValue::fromPortRef(1, 1, 2, 7);
    ParamChangeCommand* set = ParamChangeCommand::create(mm(), kParamSource, kParamTarget, 12, 2, ParamValue::fromFloat(0.75f), 77);
    // The previous value is what an undo restores, so whoever carries out the set has to store it
    // first. Undoing this command gives 0.25 in preset 3.
    set->setPrevValue(ParamValue::fromFloat(0.25f));
    set->setPresetNum(3);
    set->setUndoRefNum(14);
    ParamChangeCommand* add = ParamChangeCommand::createAddPortRef(mm(), kParamSource, kParamTarget, 30, port, 77);
    add->setPresetNum(4); // a port-reference undo always targets the current preset
    ParamChangeCommand* remove = ParamChangeCommand::createRemovePortRef(mm(), kParamSource, kParamTarget, 30, port, 77);
    // A clear ("None" chosen) that took a single connection's reference away, and one that
    // found nothing connected.
    ParamChangeCommand* clear = ParamChangeCommand::createClearPortRef(mm(), kParamSource, kParamTarget, 30, ParamValue(), 77);
    // A clear names no reference itself; the one it removed is kept as the previous value, and the
    // undo is built from that.
    clear->setPrevValue(port);
    ParamChangeCommand* clearNothing =
        ParamChangeCommand::createClearPortRef(mm(), kParamSource, kParamTarget, 30, ParamValue(), 77);

    struct Row {
        const char* name;
        ParamChangeCommand* command;
        const char* undo;
        const char* logLine;
    };
    // A set (2001) becomes a set to the previous value. Add (2004) and remove (2005) turn into
    // each other with the same port reference. A clear (2011) becomes an add if its previous value
    // is a port reference, and otherwise another clear. The value word 77 and the undo number 14
    // start over at 0.
    const Row rows[] = {
        {"set goes back to the previous value in the same preset", set,
         "pccm 2001 9.0.1.1>2.3.4.5 v0 u0 p12 i2 f:0.250 prev i:0 preset 3", nullptr},
        {"add is undone by remove", add, "pccm 2005 9.0.1.1>2.3.4.5 v0 u0 p30 i0 p:1:1:2:7 prev i:0 preset -1",
         "ParamChangeCommand.getUndoCommand, for kAddPortRef..."},
        {"remove is undone by add", remove, "pccm 2004 9.0.1.1>2.3.4.5 v0 u0 p30 i0 p:1:1:2:7 prev i:0 preset -1",
         "ParamChangeCommand.getUndoCommand, for kRemovePortRef..."},
        {"a clear is undone by adding what it took away", clear,
         "pccm 2004 9.0.1.1>2.3.4.5 v0 u0 p30 i0 p:1:1:2:7 prev i:0 preset -1", nullptr},
        {"a clear that took nothing is undone by clearing again", clearNothing,
         "pccm 2011 9.0.1.1>2.3.4.5 v0 u0 p30 i0 i:0 prev i:0 preset -1", nullptr},
    };
    dom.domain->setLogLevel(kLogPlain); // the port-reference lines are plain ones
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        logs.take();
        Command* undo = row.command->getUndoCommand();
        const std::string logged = logs.take();
        ASSERT_NE(undo, nullptr);
        EXPECT_EQ(describe(undo), row.undo);
        EXPECT_EQ(undo->getRefCount(), 1u);
        EXPECT_EQ(undo->ownerManager(), mm());
        // A null logLine leaves the log unchecked; it does not demand silence.
        if (row.logLine) {
            EXPECT_TRUE(contains(logged, row.logLine)) << logged;
        }
    }

    // Undoing the undo of an add gives the add again.
    auto* undoOfAdd = static_cast<ParamChangeCommand*>(add->getUndoCommand());
    EXPECT_EQ(describe(undoOfAdd->getUndoCommand()),
              "pccm 2004 9.0.1.1>2.3.4.5 v0 u0 p30 i0 p:1:1:2:7 prev i:0 preset -1");
}

TEST_F(ParamEventsTest, RequestsWithoutAnUndoFormYieldNone)
{
    const std::pair<const char*, ParamChangeCommand*> rows[] = {
        {"get", ParamChangeCommand::createGetParam(mm(), kParamSource, kParamTarget, 1, 0, 0)},
        {"get port refs", ParamChangeCommand::createGetPortRefs(mm(), kParamSource, kParamTarget, 1, 0)},
        {"copy to all presets", ParamChangeCommand::createCopyToAllPresets(mm(), kParamSource, kParamTarget, 1, 0, 0)},
        {"set default", ParamChangeCommand::createSetDefault(mm(), kParamSource, kParamTarget, 1, 0, 0)},
    };
    for (const auto& [name, command] : rows) {
        SCOPED_TRACE(name);
        logs.take();
        // These requests end in the base Command's version, which logs its line and returns null,
        // so callers have to check the result before using it.
        EXPECT_EQ(command->getUndoCommand(), nullptr);
        EXPECT_TRUE(contains(logs.take(), "Command.getUndoCommand, SUBCLASS SHOULD IMPLEMENT!"));
    }
}

TEST_F(ParamEventsTest, UndoOfAnObjectValueOwnsItsOwnCopy)
{
    ParamChangeCommand* set = ParamChangeCommand::create(mm(), kParamSource, kParamTarget, 1, 0, ParamValue::fromInt(2), 0);
    set->setPrevValue(ParamValue::fromObject(string("before")));
    Command* undo = set->getUndoCommand();
    ASSERT_NE(undo, nullptr);
    // Retained before the drain, which ends the set command and its string "before". What the undo
    // still carries afterwards must therefore be its own copy.
    undo->retain();
    dom.drain();
    const ParamValue v = static_cast<ParamChangeCommand*>(undo)->getParamValue();
    ASSERT_TRUE(v.isObject());
    EXPECT_EQ(describeObject(v.getObject()), "s'before'");
    // The count is 1 although v refers to the object too, because a ParamValue holds no reference
    // of its own.
    EXPECT_EQ(v.getObject()->getRefCount(), 1u);
    undo->release();
}

TEST_F(ParamEventsTest, UndoLabelsNameTheSetCommand)
{
    // The lambda returns a string, so it uses EXPECT_NE: gtest's ASSERT macros need a function
    // that returns void.
    auto label = [this](uint32_t paramId, uint32_t index, ParamValue value, ParamValue prev) {
        ParamChangeCommand* c = ParamChangeCommand::create(mm(), kParamSource, kParamTarget, paramId, index, value, 0);
        c->setPrevValue(prev);
        String* text = c->getUndoLabel();
        EXPECT_NE(text, nullptr);
        EXPECT_EQ(text->ownerManager(), mm());
        return std::string(text->getChars());
    };
    // The label prints both values as signed 32-bit integers. For a float that is its bit pattern:
    // 1.0f is 0x3F800000, or 1065353216, and -2.0f is 0xC0000000, which reads as -1073741824.
    EXPECT_EQ(label(12, 2, ParamValue::fromInt(5), ParamValue::fromInt(4)),
              "Undo event: 2001 param: 12 index: 2 intValue: 5 prevValue: 4");
    EXPECT_EQ(label(1, 0, ParamValue::fromInt(-3), ParamValue()),
              "Undo event: 2001 param: 1 index: 0 intValue: -3 prevValue: 0");
    // A float prints its bit pattern.
    EXPECT_EQ(label(1, 0, ParamValue::fromFloat(1.0f), ParamValue::fromFloat(-2.0f)),
              "Undo event: 2001 param: 1 index: 0 intValue: 1065353216 prevValue: -1073741824");

    // Any other request has the empty label.
    String* other = ParamChangeCommand::createGetParam(mm(), kParamSource, kParamTarget, 12, 2, 0)->getUndoLabel();
    // The label is an empty String object and not null, so a caller can read its characters
    // without asking for the request type.
    ASSERT_NE(other, nullptr);
    EXPECT_STREQ(other->getChars(), "");
}

// --- casts and print texts ---

TEST_F(ParamEventsTest, CastsAcceptTheirClassAndRefuseOthers)
{
    ParamChangedMessage* changed = ParamChangedMessage::create(mm(), kParamSource, kParamTarget, 1, 0, ParamValue());
    PropertyChangedMessage* property = PropertyChangedMessage::create(mm(), kParamSource, kParamTarget, 1, nullptr, nullptr);
    PropertyCommand* command = PropertyCommand::createGet(mm(), kParamSource, kParamTarget, 1);
    ParamChangeCommand* set = ParamChangeCommand::create(mm(), kParamSource, kParamTarget, 1, 0, ParamValue(), 0);
    // Drops anything the factories logged, so the empty log checked below speaks for the casts
    // alone.
    logs.take();
    EXPECT_EQ(ParamChangedMessage::cast(changed), changed);
    EXPECT_EQ(PropertyChangedMessage::cast(property), property);
    EXPECT_EQ(PropertyCommand::cast(command), command);
    EXPECT_EQ(ParamChangeCommand::cast(set), set);
    // Null passes through as null and is not reported as an illegal cast.
    EXPECT_EQ(PropertyCommand::cast(nullptr), nullptr);
    EXPECT_EQ(logs.take(), "");

    // Functions and not results, so each cast runs inside the loop and its message can be matched
    // with its row.
    const std::pair<std::function<Object*()>, const char*> refused[] = {
        {[&] { return ParamChangedMessage::cast(property); }, "ParamChangedMessage: illegal cast!\n"},
        {[&] { return PropertyChangedMessage::cast(changed); }, "PropertyChangedMessage: illegal cast!\n"},
        {[&] { return PropertyCommand::cast(set); }, "PropertyCommand: illegal cast!\n"},
    };
    for (const auto& [cast, text] : refused) {
        EXPECT_EQ(cast(), nullptr);
        // An exact comparison, newline included, so a refused cast logs its one line and nothing
        // more.
        EXPECT_EQ(logs.take(), text);
    }
}

TEST_F(ParamEventsTest, PrintTexts)
{
    const std::pair<Object*, const char*> rows[] = {
        {ParamChangeCommand::createGetParam(mm(), kParamSource, kParamTarget, 1, 0, 0), "ParamChangeCommand[eventType: 2006]\n"},
        {RemoteParamCommand::create(mm(), 7598, kParamSource, kParamTarget, 0, 0, 0, ParamValue(), 0),
         "RemoteParamCommand[eventType: 7598]\n"},
        {ParamChangedMessage::create(mm(), kParamSource, kParamTarget, 1, 0, ParamValue()), "ParamChangedMessage[eventType: 2003]\n"},
        {PropertyCommand::createSet(mm(), kParamSource, kParamTarget, 1, nullptr, nullptr), "PropertCommand[eventType: 3004]\n"},
        {PropertyChangedMessage::create(mm(), kParamSource, kParamTarget, 1, nullptr, nullptr),
         "PropertyChangedMessage[eventType: 3001]\n"},
    };
    for (const auto& [event, text] : rows) {
        // Emptied just before print(), so the comparison covers the printed text alone.
        logs.take();
        event->print();
        EXPECT_EQ(logs.take(), text);
    }
}

// --- walks ---

std::vector<Object*> gParamReached;

// Appends objects in the order the walk reaches them; the test clears the list before each row and
// compares the order as well as the content.
void collectParamProc(Visitor*, Object* obj, Object*) { gParamReached.push_back(obj); }

TEST_F(ParamEventsTest, TraverseReachesTheEventThenValueThenArgs)
{
    Integer* args = integer(1);
    String* value = string("v");
    String* named = string("named");
    String* before = string("before");
    // args and value are shared by this command and the message below, and both walks must reach
    // them.
    PropertyCommand* command = PropertyCommand::createSet(mm(), kParamSource, kParamTarget, 1, args, value);
    PropertyChangedMessage* message = PropertyChangedMessage::create(mm(), kParamSource, kParamTarget, 1, args, value);
    PropertyCommand* empty = PropertyCommand::createGet(mm(), kParamSource, kParamTarget, 1);
    ParamChangeCommand* set = ParamChangeCommand::create(mm(), kParamSource, kParamTarget, 1, 0, ParamValue::fromObject(named), 0);
    set->setPrevValue(ParamValue::fromObject(before));
    ParamChangedMessage* changed = ParamChangedMessage::create(mm(), kParamSource, kParamTarget, 1, 0, ParamValue::fromInt(1));

    struct Row {
        const char* name;
        Event* root;
        std::vector<Object*> reached;
    };
    // The event comes first, then its value, then its args, although the factories take the args
    // first. A set command is followed by its value and its previous value. Nulls and plain
    // numbers add nothing to the walk.
    const Row rows[] = {
        {"property command", command, {command, value, args}},
        {"property changed", message, {message, value, args}},
        {"no objects", empty, {empty}},
        {"set command with object values", set, {set, named, before}},
        {"plain value", changed, {changed}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        gParamReached.clear();
        row.root->traverse(FunctionVisitor::create(mm(), collectParamProc, nullptr), nullptr);
        EXPECT_EQ(gParamReached, row.reached);
        // A second walk over the same objects with the base Visitor. Its result is not checked; it
        // has to complete.
        row.root->traverse(Visitor::create(mm()), nullptr);
    }
}

// --- stream forms ---

class ParamEventsStreamTest : public ostrel_test::StreamTest<ParamEventsTest> {
protected:
    void SetUp() override
    {
        // Not in the class table; registered here so its stream form can be checked.
        static constexpr ClassRow kRemoteRow = streamableRow<RemoteParamCommand>(0, RemoteParamCommand::kShortName);
        // Three lists: the base classes for the carried Integer, Float and String objects, the
        // four rows of the event table, and a list of one that points at the static row above.
        ostrel_test::addClassRows(dom.domain, {baseClassRows(), paramEventRows(), ClassRowList{&kRemoteRow, 1}});
    }

    // The record of a root without carried objects, its last field cut off: the record and
    // its last segment shrink by four bytes.
    static std::vector<uint8_t> withoutLastWord(const std::vector<uint8_t>& bytes, uint32_t lastSegmentSize)
    {
        // Four bytes are one 32-bit field: the preset number, the flags or the index, depending on
        // the event.
        return ostrel_test::cutLastRecord(bytes, uint32_t(bytes.size()), lastSegmentSize, 4);
    }
    // The text of one record, its last field cut off.
    static std::string withoutLastField(const std::string& text)
    {
        // The record ends "...,field,\n".
        const size_t last = text.rfind(',', text.size() - 3);
        // The search starts at size - 3, left of the closing comma and newline, so it finds the
        // comma in front of the last field: a record ending "3,4,\n" becomes one ending "3,\n".
        return text.substr(0, last + 1) + "\n";
    }
};

struct ParamStreamCase {
    const char* name;
    uint32_t typeCode;
    // Bytes per segment, from the base outwards. The first is 12 in all cases, the second 40 for a
    // command and 32 for a message, and the third belongs to the class itself. Adding a streamed
    // field changes that last number.
    std::vector<uint32_t> segmentSizes;
    // Takes the manager as a parameter, so a test builds the event afresh inside its own domain.
    std::function<Event*(MemoryManager*)> make;
};

std::vector<ParamStreamCase> paramStreamCases()
{
    // 65535 is the largest unsigned 16-bit number; it would come back changed if a stream form
    // read it as signed.
    const EntityId far{65535, 7, 65535, 12};
    return {
        {"ParamChangeCommand", fourCC("pccm"), {12, 40, 44},
         [far](MemoryManager* mm) {
             ParamChangeCommand* c =
                 ParamChangeCommand::create(mm, kParamSource, far, 12, 3, ParamValue::fromFloat(0.75f), kSenderRef);
             // A port reference with a negative part and one above 255, so a lost sign or a field
             // cut to one byte would show.
             c->setPrevValue(ParamValue::fromPortRef(2, 1, -4, 300));
             c->setPresetNum(7);
             c->setUndoRefNum(-2);
             return c;
         }},
        {"ParamChangeCommand with object values", fourCC("pccm"), {12, 40, 44},
         [](MemoryManager* mm) {
             ParamChangeCommand* c = ParamChangeCommand::create(
                 mm, kParamSource, kParamTarget, 1, 0, ParamValue::fromObject(String::create(mm, "new")), 0);
             // The value is a String and the previous value an Integer, so objects returned in the
             // wrong places would not compare equal.
             c->setPrevValue(ParamValue::fromObject(Integer::create(mm, 41)));
             return c;
         }},
        {"RemoteParamCommand", fourCC("rmpc"), {12, 40, 48},
         [](MemoryManager* mm) {
             // The flags have their highest and lowest bit set, which tests the full unsigned
             // range, and the value word is set separately because create() does not take it.
             RemoteParamCommand* c = RemoteParamCommand::create(mm, 7598, kParamSource, kParamTarget, 4001, 15, 127,
                                                                ParamValue::fromFloat(-1.5f), 0x80000001u);
             c->setPrevValue(ParamValue::fromInt(-9));
             c->setValue(3);
             return c;
         }},
        {"ParamChangedMessage", fourCC("prcm"), {12, 32, 28},
         [](MemoryManager* mm) {
             // The smallest 32-bit integer, written as a subtraction because the literal
             // 2147483648 does not fit an int.
             ParamChangedMessage* m =
                 ParamChangedMessage::create(mm, kParamSource, kParamTarget, 65000, 999, ParamValue::fromInt(-2147483647 - 1));
             m->setValue(-4);
             return m;
         }},
        {"ParamChangedMessage with an object value", fourCC("prcm"), {12, 32, 28},
         [](MemoryManager* mm) {
             return ParamChangedMessage::create(mm, kParamSource, kParamTarget, 5, 1,
                                                ParamValue::fromObject(Float::create(mm, 0.125f)));
         }},
        {"PropertyCommand get", fourCC("proc"), {12, 40, 24},
         [](MemoryManager* mm) { return PropertyCommand::createGet(mm, kParamSource, kParamTarget, 1001); }},
        {"PropertyCommand set with index", fourCC("proc"), {12, 40, 24},
         [](MemoryManager* mm) {
             PropertyCommand* c = PropertyCommand::createSet(mm, kParamSource, kParamTarget, 1001, Integer::create(mm, 2),
                                                             String::create(mm, "value"));
             // A negative index has to keep its sign in both stream forms.
             c->setIndex(-3);
             return c;
         }},
        {"PropertyCommand learn", fourCC("proc"), {12, 40, 24},
         [](MemoryManager* mm) { return PropertyCommand::createLearnOsc(mm, kParamSource, kParamTarget, 17, 4); }},
        {"PropertyChangedMessage", fourCC("pcm "), {12, 32, 24},
         [](MemoryManager* mm) {
             PropertyChangedMessage* m = PropertyChangedMessage::create(mm, kParamSource, kParamTarget, 1001,
                                                                        String::create(mm, "zone"),
                                                                        Float::create(mm, 2.5f));
             m->setIndex(12);
             return m;
         }},
        {"PropertyChangedMessage without objects", fourCC("pcm "), {12, 32, 24},
         [](MemoryManager* mm) { return PropertyChangedMessage::create(mm, kParamSource, kParamTarget, 7, nullptr, nullptr); }},
    };
}

TEST_F(ParamEventsStreamTest, SegmentsAndSizesAreExactInBinary)
{
    for (const ParamStreamCase& sc : paramStreamCases()) {
        SCOPED_TRACE(sc.name);
        Event* event = sc.make(mm());
        const std::vector<uint8_t> bytes = writeBinary(event);
        // Everything written is what the sizes promised; the event's record comes last.
        ASSERT_EQ(bytes.size(), size_t(event->totalStreamSize()));
        ostrel_test::expectRootRecord(event, bytes, sc.typeCode, sc.segmentSizes);
    }
}

TEST_F(ParamEventsStreamTest, EveryClassRoundTripsInBinary)
{
    for (const ParamStreamCase& sc : paramStreamCases()) {
        SCOPED_TRACE(sc.name);
        Event* original = sc.make(mm());
        // Held so that it survives the drain below and can still be described for the comparison.
        original->retain();
        const std::vector<uint8_t> bytes = writeBinary(original);
        Object* back = readBinary(bytes);
        // Drained before the comparison, so the copy cannot lean on pooled objects left over from
        // reading.
        dom.drain();
        ASSERT_NE(back, nullptr);
        EXPECT_NE(back, original);
        EXPECT_EQ(describe(back), describe(original));
        // Written again, the copy gives the same bytes; once the stream and the pool are gone
        // the caller's reference is the only one.
        EXPECT_EQ(writeBinary(back), bytes);
        // Writing the copy again leaves temporary references in the pool; they have to go before
        // the count is meaningful.
        dom.drain();
        EXPECT_EQ(back->getRefCount(), 1u);
        // The reader hands its reference to the caller, and this ends the copy.
        back->release();
        original->release();
    }
}

TEST_F(ParamEventsStreamTest, EveryClassRoundTripsInText)
{
    for (const ParamStreamCase& sc : paramStreamCases()) {
        SCOPED_TRACE(sc.name);
        Event* original = sc.make(mm());
        original->retain();
        const std::string text = writeText(original);
        // The text reader is also told the type code of the root it should find.
        Object* back = readText(text, sc.typeCode);
        dom.drain();
        ASSERT_NE(back, nullptr);
        // Float values are written with three decimals. The cases use 0.75 and -1.5, which survive
        // that exactly; 0.0625 would come back rounded, and this comparison would miss it because
        // describe() prints three decimals too.
        EXPECT_EQ(describe(back), describe(original));
        EXPECT_EQ(writeText(back), text);
        back->release();
        original->release();
    }
}

TEST_F(ParamEventsStreamTest, ReadObjectsBelongToTheEventAlone)
{
    PropertyChangedMessage* original =
        PropertyChangedMessage::create(mm(), kParamSource, kParamTarget, 1001, Integer::create(mm(), 1), String::create(mm(), "v"));
    Object* back = readBinary(writeBinary(original));
    // The original and the objects it carried end here, so what the copy holds was created by the
    // reader.
    dom.drain();
    auto* message = PropertyChangedMessage::cast(back);
    ASSERT_NE(message, nullptr);
    ASSERT_NE(message->getArgObject(), nullptr);
    ASSERT_NE(message->getValueObject(), nullptr);
    // The reader keeps no share of the carried objects once the pool is drained, so they end with
    // the event.
    EXPECT_EQ(message->getArgObject()->getRefCount(), 1u);
    EXPECT_EQ(message->getValueObject()->getRefCount(), 1u);
    back->release();
}

TEST_F(ParamEventsStreamTest, DefaultInstancesReadBackToTheSameBytes)
{
    ClassRowList rows = paramEventRows();
    // Four rows for five classes: the remote command has none in this table.
    ASSERT_EQ(rows.count, 4u);
    for (size_t i = 0; i < rows.count; ++i) {
        SCOPED_TRACE(rows.rows[i].className);
        ASSERT_NE(rows.rows[i].makeDefault, nullptr);
        // makeDefault() builds an event without any request data, so this checks that unset fields
        // have a form the reader accepts and the writer repeats.
        Object* made = rows.rows[i].makeDefault(mm());
        ASSERT_NE(made, nullptr);
        const std::vector<uint8_t> bytes = writeBinary(made);
        Object* back = readBinary(bytes);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(writeBinary(back), bytes);
        const std::string text = writeText(made);
        // The text reader needs the type code from the row, while the binary reader works from the
        // bytes alone.
        Object* backText = readText(text, rows.rows[i].typeCode);
        ASSERT_NE(backText, nullptr);
        EXPECT_EQ(writeText(backText), text);
        back->release();
        backText->release();
    }
}

TEST_F(ParamEventsStreamTest, ClassRowsFollowTheClassTable)
{
    struct Expected {
        uint32_t order;
        uint32_t typeCode;
        const char* className;
        const char* shortTag;
    };
    // The rows are compared position by position, so the table must keep this sequence; the order
    // numbers rise but have gaps. Type codes are four characters long, which is why "pcm " ends in
    // a blank.
    const Expected expected[] = {
        {63, fourCC("pccm"), "ParamChangeCommand", "ParamChgCmd"},
        {64, fourCC("prcm"), "ParamChangedMessage", "PrmChgMsg"},
        {68, fourCC("pcm "), "PropertyChangedMessage", "ParamChgCmd"},
        {69, fourCC("proc"), "PropertyCommand", "PropCmd"},
    };
    ClassRowList rows = paramEventRows();
    // Asserted before the loop, which indexes both tables with the same i.
    ASSERT_EQ(rows.count, std::size(expected));
    for (size_t i = 0; i < rows.count; ++i) {
        const ClassRow& row = rows.rows[i];
        const Expected& e = expected[i];
        SCOPED_TRACE(e.className);
        EXPECT_EQ(row.order, e.order);
        EXPECT_EQ(row.typeCode, e.typeCode);
        EXPECT_STREQ(row.className, e.className);
        EXPECT_STREQ(row.shortTag, e.shortTag);
        EXPECT_NE(row.factory, nullptr);
    }
    // The remote command has no record: no stream can make one.
    for (size_t i = 0; i < rows.count; ++i)
        EXPECT_NE(rows.rows[i].typeCode, RemoteParamCommand::kTypeCode);
}

TEST_F(ParamEventsStreamTest, TrailingFieldsMissingFromOlderRecordsTakeTheirDefaults)
{
    // The last fields get 7, 9, 4 and 6, none of them a default, so a default after reading can
    // only come from the missing field. The value word 1 is kept, unlike in a clone.
    ParamChangeCommand* set = ParamChangeCommand::create(mm(), kParamSource, kParamTarget, 12, 3, ParamValue::fromInt(5), 1);
    set->setPresetNum(7);
    RemoteParamCommand* remote = RemoteParamCommand::create(mm(), 7598, kParamSource, kParamTarget, 1, 2, 3, ParamValue(), 9);
    PropertyChangedMessage* property = PropertyChangedMessage::create(mm(), kParamSource, kParamTarget, 1001, nullptr, nullptr);
    property->setIndex(4);
    PropertyCommand* command = PropertyCommand::createGet(mm(), kParamSource, kParamTarget, 1001);
    command->setIndex(6);

    struct Row {
        const char* name;
        Event* event;
        // The size of the class's own segment before the cut, the same number as in
        // paramStreamCases(); for the set command 44 becomes 40.
        uint32_t lastSegment;
        const char* back;
    };
    const Row rows[] = {
        {"preset number means the current preset", set, 44,
         "pccm 2001 9.0.1.1>2.3.4.5 v1 u0 p12 i3 i:5 prev i:0 preset -1"},
        {"flags read as 0", remote, 48, "rmpc 7598 9.0.1.1>2.3.4.5 v0 u0 w1,2,3 i:0 prev i:0 flags 0"},
        {"property index reads as 0", property, 24, "pcm 3001 9.0.1.1>2.3.4.5 v0 prop 1001 i0 args - value -"},
        {"command index reads as 0", command, 24, "proc 3003 9.0.1.1>2.3.4.5 v0 u0 prop 1001 i0 args - value -"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both stream forms lose the same field and have to come back as the same event.
        Object* fromBinary = readBinary(withoutLastWord(writeBinary(row.event), row.lastSegment));
        Object* fromText = readText(withoutLastField(writeText(row.event)), row.event->getTypeCode());
        // describe() accepts null and returns "null", so a failed read shows as a text mismatch
        // and not as a crash. The releases below check for null for the same reason.
        EXPECT_EQ(describe(fromBinary), row.back);
        EXPECT_EQ(describe(fromText), row.back);
        if (fromBinary)
            fromBinary->release();
        if (fromText)
            fromText->release();
    }
}

TEST_F(ParamEventsStreamTest, CarriedObjectsAreWrittenAheadInTheirOrder)
{
    // A command writes its args before its value; a message its value before its args.
    PropertyCommand* command =
        PropertyCommand::createSet(mm(), kParamSource, kParamTarget, 5, Integer::create(mm(), 1), String::create(mm(), "v"));
    PropertyChangedMessage* message =
        PropertyChangedMessage::create(mm(), kParamSource, kParamTarget, 5, Integer::create(mm(), 1), String::create(mm(), "v"));
    // The carried objects are named by their quoted type codes, and the event's own record closes
    // the list.
    const std::pair<Event*, std::vector<std::string>> rows[] = {
        {command, {"\"int \"", "\"str \"", "\"proc\""}},
        {message, {"\"str \"", "\"int \"", "\"pcm \""}},
    };
    for (const auto& [event, order] : rows) {
        std::istringstream lines(writeText(event));
        std::string line;
        std::getline(lines, line); // the version
        for (const std::string& code : order) {
            // A missing line stops the test here, before the stale text of the previous line could
            // be compared.
            ASSERT_TRUE(std::getline(lines, line));
            // rfind with position 0 looks only at the start of the line, which makes it a prefix
            // test.
            EXPECT_EQ(line.rfind(code, 0), 0u) << line;
        }
    }
}

TEST_F(ParamEventsStreamTest, TextRecordsHoldTheFieldsInOrder)
{
    ParamChangeCommand* set = ParamChangeCommand::create(mm(), kParamSource, kParamTarget, 12, 3, ParamValue::fromFloat(0.5f), 77);
    set->setPrevValue(ParamValue::fromInt(-2));
    set->setPresetNum(4);
    PropertyCommand* command =
        PropertyCommand::createSet(mm(), kParamSource, kParamTarget, 5, Integer::create(mm(), 1), String::create(mm(), "v"));
    command->setIndex(2);
    PropertyChangedMessage* message =
        PropertyChangedMessage::create(mm(), kParamSource, kParamTarget, 5, Integer::create(mm(), 1), String::create(mm(), "v"));
    message->setIndex(2);
    // The objects a record refers to come first; a command names args then value, a message
    // value then args.
    const std::pair<Event*, const char*> rows[] = {
        {set, "zpt1\n\"pccm\",1,1,0,^,2001,^,9:0:1:1,2:3:4:5,77,0,^,12,3,0:0.500,1:-2,4,\n"},
        {command, "zpt1\n"
                   "\"int \",2,1,0,^,1,\n"
                   "\"str \",3,1,0,^,^,\"v\",\n"
                   "\"proc\",1,1,0,^,3004,^,9:0:1:1,2:3:4:5,0,0,^,5,2,3,2,\n"},
        {message, "zpt1\n"
                   "\"str \",2,1,0,^,^,\"v\",\n"
                   "\"int \",3,1,0,^,1,\n"
                   "\"pcm \",1,1,0,^,3001,^,9:0:1:1,2:3:4:5,0,^,5,2,3,2,\n"},
        {RemoteParamCommand::create(mm(), 7598, kParamSource, kParamTarget, 4001, 2, 60, ParamValue::fromFloat(64.0f), 0), "zpt1\n\"rmpc\",1,1,0,^,7598,^,9:0:1:1,2:3:4:5,0,0,^,4001,2,60,0:64.000,1:0,0,\n"},
        {ParamChangedMessage::create(mm(), kParamSource, kParamTarget, 7, 3, ParamValue::fromPortRef(1, 0, 2, -1)), "zpt1\n\"prcm\",1,1,0,^,2003,^,9:0:1:1,2:3:4:5,0,^,7,3,2:1:0:2:-1,\n"},
    };
    for (const auto& [event, text] : rows)
        EXPECT_EQ(writeText(event), text);
}

TEST_F(ParamEventsStreamTest, ReferencesToObjectsTheStreamNeverHeldReadAsNull)
{
    // Both records name objects 5 and 6, which the stream never held.
    const std::string text = "zpt1\n"
                             "\"proc\",1,1,0,^,3004,^,9:0:1:1,2:3:4:5,0,0,^,1001,5,6,2,\n"
                             "\"pcm \",2,1,0,^,3001,^,9:0:1:1,2:3:4:5,0,^,1001,5,6,2,\n";
    TextFileObjectInputStream* in = ostrel_test::textReader(mm(), text);
    // The version line comes first in the text and has to be consumed before the first object is
    // read.
    in->readVersion();
    // The unknown numbers 5 and 6 give null args and value, while the index after them still reads
    // as 2, so the reader stays in step with the fields.
    EXPECT_EQ(describe(in->readObject()), "proc 3004 9.0.1.1>2.3.4.5 v0 u0 prop 1001 i2 args - value -");
    // The second record is read from the same stream, so the unresolved numbers in the first must
    // not stop the reader.
    EXPECT_EQ(describe(in->readObject()), "pcm 3001 9.0.1.1>2.3.4.5 v0 prop 1001 i2 args - value -");
}

} // namespace
