// Events, commands and messages: kinds, reset, factories and ownership, subscription keys,
// clones, undo, casts, print texts, walks, and the stream forms in binary and text.

#include "BaseFixture.h"
#include "support/StreamRoundTrip.h"

#include "base/Command.h"
#include "base/Event.h"
#include "base/FileHeader.h"
#include "base/Integer.h"
#include "base/Message.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "base/Visitor.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace ostrel_base;

namespace {

// Source and target differ in three of their four numbers, so an event that swapped or dropped one
// of its addresses fails the comparisons below. The text stream tests spell the same ids as
// 9:0:1:1 and 2:0:3:4, so changing a number here means changing those literals too.
constexpr EntityId kSource{9, 0, 1, 1};
constexpr EntityId kTarget{2, 0, 3, 4};

using ostrel_test::contains;

// Gives the tests their memory manager, domain and captured log through the base fixture. Objects
// from the factories sit in the domain's autorelease pool, so a test that calls dom.drain() has to
// retain first whatever it still wants to use afterwards.
class EventTest : public ostrel_test::BaseTest {
protected:
    // The Integer comes back with one reference, which belongs to the pool. Each event that
    // carries it adds one more, and the counts checked in the tests start from there.
    Integer* integer(int32_t v) { return Integer::create(mm(), v); }
};

// --- kinds and reset ---

TEST_F(EventTest, EveryClassAnswersItsKindTargetAndTypeCode)
{
    // One row per class, holding the answers expected from the virtual getters when they are asked
    // through an Event pointer. A plain Event has no address of its own and answers with a default
    // EntityId.
    struct Row {
        const char* name;
        Event* event;
        uint32_t isCommand;
        uint32_t isMessage;
        EntityId target;
        uint32_t typeCode;
    };
    // Mind the argument order: StandardCommand::create takes the type after the two ids, while
    // StandardMessage::create takes it before them.
    const Row rows[] = {
        {"Event", create<Event>(mm()), 0, 0, EntityId{}, fourCC("Evnt")},
        {"Command", Command::create(mm(), kSource, kTarget, 2001, 5), 1, 0, kTarget, fourCC("cmd ")},
        {"Message", Message::create(mm(), kSource, kTarget, 3001, 5), 0, 1, kTarget, fourCC("msg ")},
        {"StandardCommand", StandardCommand::create(mm(), kSource, kTarget, 1044, nullptr, nullptr), 1, 0,
         kTarget, fourCC("stdc")},
        {"StandardMessage", StandardMessage::create(mm(), 106, kSource, kTarget, nullptr, nullptr), 0, 1,
         kTarget, fourCC("stdm")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fatal check, because the lines after it dereference the pointer. It ends the whole
        // test, and the trace names the row that stopped it.
        ASSERT_NE(row.event, nullptr);
        EXPECT_EQ(row.event->isCommand(), row.isCommand);
        EXPECT_EQ(row.event->isMessage(), row.isMessage);
        EXPECT_EQ(row.event->isOtherKind(), 0u);
        EXPECT_EQ(row.event->getTarget(), row.target);
        EXPECT_EQ(row.event->getTypeCode(), row.typeCode);
    }
}

// Each object gets nonzero fields before its reset, so a zero afterwards proves that the reset
// wrote it and that it was not just the starting state.
TEST_F(EventTest, ResetClearsWhatEachLevelOwns)
{
    Event* event = create<Event>(mm());
    event->setType(77);
    event->reset();
    EXPECT_EQ(event->getType(), 0u);

    // Commands and messages keep their type and addresses; only the value words go.
    Command* command = Command::create(mm(), kSource, kTarget, 2001, 42);
    // The factory leaves the undo number at 0, so it has to be set for the check after the reset
    // to mean anything.
    command->setUndoRefNum(9);
    command->reset();
    EXPECT_EQ(command->getType(), 2001u);
    EXPECT_EQ(command->getValue(), 0u);
    EXPECT_EQ(command->getUndoRefNum(), 0);
    EXPECT_EQ(command->getSource(), kSource);
    EXPECT_EQ(command->getTarget(), kTarget);

    // A message's value is signed, unlike a command's, hence the negative start value.
    Message* message = Message::create(mm(), kSource, kTarget, 3001, -7);
    message->reset();
    EXPECT_EQ(message->getType(), 3001u);
    EXPECT_EQ(message->getValue(), 0);
    EXPECT_EQ(message->getSource(), kSource);
}

// On the standard events reset() nulls the object pointers and leaves the reference counts alone.
// Whoever resets an event that carries objects must therefore hold its own pointers to them and
// release what the event had retained.
TEST_F(EventTest, StandardResetForgetsObjectsWithoutReleasingThem)
{
    Integer* arg = integer(1);
    Integer* value = integer(2);
    StandardCommand* command = StandardCommand::create(mm(), kSource, kTarget, 1044, arg, value);
    StandardMessage* message = StandardMessage::create(mm(), 106, kSource, kTarget, arg, value);
    // One reference from the pool plus one from each of the two events makes three. The same count
    // after the resets shows that nothing was released.
    ASSERT_EQ(arg->getRefCount(), 3u);
    command->reset();
    message->reset();
    EXPECT_EQ(command->getArgObject(), nullptr);
    EXPECT_EQ(command->getValueObject(), nullptr);
    EXPECT_EQ(message->getArgObject(), nullptr);
    EXPECT_EQ(message->getValueObject(), nullptr);
    EXPECT_EQ(arg->getRefCount(), 3u);
    EXPECT_EQ(value->getRefCount(), 3u);
    // The references the events forgot are the test's to give back.
    for (int i = 0; i < 2; ++i) {
        // Two rounds, one for each event that forgot the object, take both counts from 3 down to
        // the single reference the pool will drop.
        arg->release();
        value->release();
    }
}

// --- factories and ownership ---

TEST_F(EventTest, FreshCommandIsOwnedByThePoolAndHasNoUndoNumber)
{
    // The size is taken just before the create call, so the difference of one belongs to the
    // command alone.
    const uint32_t before = dom.domain->getAutoreleasePoolSize();
    Command* command = Command::create(mm(), kSource, kTarget, 2001, 123);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->getRefCount(), 1u);
    EXPECT_EQ(dom.domain->getAutoreleasePoolSize(), before + 1);
    EXPECT_EQ(command->getUndoRefNum(), 0);
    EXPECT_EQ(command->getType(), 2001u);
    EXPECT_EQ(command->getValue(), 123u);
    EXPECT_EQ(command->getSource(), kSource);
    EXPECT_EQ(command->getTarget(), kTarget);
    EXPECT_EQ(command->ownerManager(), mm());

    // A handler that keeps the command holds the only reference once the pool is emptied.
    command->retain();
    // The retain above brought the count to 2, and draining takes away the pool's share. Without
    // that retain the command would be gone here and the next line would read freed memory.
    dom.drain();
    EXPECT_EQ(command->getRefCount(), 1u);
    command->release();
}

// Follows the counts of two carried objects through creation, draining, replacement and the end of
// both events. The test retains all four objects before the drain, so every remaining reference
// has a known holder.
TEST_F(EventTest, StandardEventsHoldTheirObjectsUntilTheyEnd)
{
    Integer* arg = integer(3);
    Integer* value = integer(4);
    arg->retain();
    value->retain();
    StandardCommand* command = StandardCommand::create(mm(), kSource, kTarget, 1044, arg, value);
    StandardMessage* message = StandardMessage::create(mm(), 106, kSource, kTarget, arg, nullptr);
    // The standard factories take objects and no value word, so the word starts at zero until
    // setValue() is called.
    EXPECT_EQ(command->getValue(), 0u);
    EXPECT_EQ(message->getValue(), 0);
    command->retain();
    message->retain();
    // Before this call arg counts 4: pool, test, command and message. value counts 3: pool, test
    // and command. The drain removes one from each.
    dom.drain();
    EXPECT_EQ(arg->getRefCount(), 3u);   // the test, the command, the message
    EXPECT_EQ(value->getRefCount(), 2u); // the test, the command

    // Replacing an object releases the old one and retains the new one.
    message->setArgObject(value);
    // The message gave up arg, so 3 becomes 2, and took value as its argument, so 2 becomes 3.
    EXPECT_EQ(arg->getRefCount(), 2u);
    EXPECT_EQ(value->getRefCount(), 3u);
    // A setter that retained without releasing would show 4 here, and one that released without
    // retaining would show 2.
    message->setArgObject(value); // the same object again stays held once
    EXPECT_EQ(value->getRefCount(), 3u);

    // The command lets go of arg and value, the message of value, which it holds as its argument.
    // That takes arg from 2 to 1 and value from 3 to 1, leaving the test's own references.
    command->release();
    message->release();
    EXPECT_EQ(arg->getRefCount(), 1u);
    EXPECT_EQ(value->getRefCount(), 1u);
    arg->release();
    value->release();
}

// The two-step route, construct and then setup(), has to end in the same state as create(). Both
// setup() methods take the type first, which for StandardCommand is a different order from its
// factory.
TEST_F(EventTest, InPlaceSetupMatchesTheFactories)
{
    Integer* arg = integer(8);
    StandardCommand* command = Object::construct<StandardCommand>(mm());
    command->setup(1044, kSource, kTarget, arg, nullptr);
    StandardMessage* message = Object::construct<StandardMessage>(mm());
    // The shared Integer goes in as the value here and as the argument above, so an event that
    // mixed up its two slots would fail the pointer checks.
    message->setup(9008, kSource, kTarget, nullptr, arg);
    EXPECT_EQ(command->getRefCount(), 1u);
    EXPECT_EQ(command->getType(), 1044u);
    EXPECT_EQ(command->getSource(), kSource);
    EXPECT_EQ(command->getArgObject(), arg);
    EXPECT_EQ(message->getRefCount(), 1u);
    EXPECT_EQ(message->getTarget(), kTarget);
    EXPECT_EQ(message->getValueObject(), arg);
    // One reference from the pool and one from each event: setup() retains what it is given, as
    // the factories do.
    EXPECT_EQ(arg->getRefCount(), 3u);
}

// --- subscription keys ---

TEST_F(EventTest, MakeEventKeyCombinesTypeSubTypeAndIndex)
{
    // The key is type * 100000 + subType * 1000 + index. For 2003, 12 and 3 that is 200300000 +
    // 12000 + 3 = 200312003.
    struct Row {
        uint32_t type, subType, index, key;
    };
    // The parts are added, not packed into separate fields. Subtype 1001 contributes 1001000 and
    // so reaches into the type's digits: type 3001 with subtype 1001 gives 301101000, the same sum
    // as type 3011 with subtype 1.
    const Row rows[] = {
        {3001, 1001, 0, 3001u * 100000u + 1001u * 1000u},
        {2003, 12, 3, 2003u * 100000u + 12u * 1000u + 3u},
        {2001, 0, 0, 200100000u},
        {9008, 0, 65, 900800065u},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Event::makeEventKey(row.type, row.subType, row.index), row.key)
            << row.type << "/" << row.subType << "/" << row.index;
    // Keeps makeEventKey usable in constant expressions: if it stopped being constexpr, this line
    // would no longer compile.
    static_assert(Event::makeEventKey(3001, 1001, 0) == 301101000u);
}

// The hash equals makeEventKey(type, 0, 0), so events of one type share a hash whatever their
// addresses and values are.
TEST_F(EventTest, HashIsTheTypeTimesOneHundredThousand)
{
    struct Row {
        const char* name;
        Event* event;
        uint64_t hash;
    };
    // The first two rows swap the ids and change the value, yet expect the same hash. The last two
    // carry an Integer that must not count: one is a StandardMessage of a type other than 9008,
    // the other has type 9008 but is a command.
    const Row rows[] = {
        {"plain command", Command::create(mm(), kSource, kTarget, 2001, 0), 200100000u},
        {"other target and value", Command::create(mm(), kTarget, kSource, 2001, 987654321), 200100000u},
        {"message", Message::create(mm(), kSource, kTarget, 3001, -1), 300100000u},
        {"event", [this] {
             // An Event has no factory that takes a type, so a lambda called on the spot creates
             // it and sets the type within the table.
             Event* e = create<Event>(mm());
             e->setType(8502);
             return e;
         }(),
         850200000u},
        {"standard message of another type",
         StandardMessage::create(mm(), 106, kSource, kTarget, nullptr, integer(5)), 10600000u},
        {"standard command", StandardCommand::create(mm(), kSource, kTarget, 9008, nullptr, integer(5)),
         900800000u},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.event->hash(), row.hash) << row.name;
}

// A StandardMessage of type 9008 adds the Integer in its value object as the index of the key. Key
// code 5 gives 900800005, and 'a', which is 97 in ASCII, gives 900800097.
TEST_F(EventTest, ComputerKeyMessageIsQualifiedByItsKeyCode)
{
    StandardMessage* key = StandardMessage::create(mm(), 9008, kSource, kTarget, nullptr, integer(5));
    EXPECT_EQ(key->hash(), uint64_t(Event::makeEventKey(9008, 0, 5)));
    StandardMessage* letter = StandardMessage::create(mm(), 9008, kSource, kTarget, nullptr, integer('a'));
    EXPECT_EQ(letter->hash(), uint64_t(Event::makeEventKey(9008, 0, 'a')));
}

TEST_F(EventTest, ComputerKeyMessageWithoutKeyCodeHashesToItsTypeAndSaysSo)
{
    // Two ways to lack a key code: no value object at all, and one of the wrong class. The String
    // "5" is not parsed as a number.
    const std::pair<const char*, Object*> rows[] = {
        {"no value object", nullptr},
        {"not an Integer", String::create(mm(), "5")},
    };
    for (const auto& [name, value] : rows) {
        SCOPED_TRACE(name);
        // Taking the log empties it, so the complaint found below comes from this row and not from
        // the one before.
        logs.take();
        StandardMessage* key = StandardMessage::create(mm(), 9008, kSource, kTarget, nullptr, value);
        // Falls back to index 0, that is 9008 * 100000, so the message still has a usable hash.
        EXPECT_EQ(key->hash(), 900800000u);
        EXPECT_TRUE(contains(logs.take(), "carries no Integer key code"));
    }
}

// --- clones ---

TEST_F(EventTest, StandardCommandCloneOwnsCopiesAndKeepsTheUndoNumber)
{
    Integer* value = integer(7);
    StandardCommand* original = StandardCommand::create(mm(), kSource, kTarget, 1044, nullptr, value);
    // Set to a nonzero number so that the 0 expected from the copy shows the word was left out.
    original->setValue(55);
    original->setUndoRefNum(17);
    StandardCommand* copy = original->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, original);
    EXPECT_EQ(copy->getArgObject(), nullptr);
    ASSERT_NE(copy->getValueObject(), nullptr);
    EXPECT_NE(copy->getValueObject(), value);
    EXPECT_TRUE(copy->getValueObject()->equals(value));
    EXPECT_EQ(copy->getType(), 1044u);
    EXPECT_EQ(copy->getSource(), kSource);
    EXPECT_EQ(copy->getTarget(), kTarget);
    EXPECT_EQ(copy->getUndoRefNum(), 17);
    EXPECT_EQ(copy->getValue(), 0u);
    EXPECT_EQ(copy->getRefCount(), 1u);

    // The clone's object outlives the original and everything the original held.
    copy->retain();
    // Removes the pool's references to the original, its Integer and the copy's Integer. The copy
    // lives on through the retain above, and its Integer through the reference the copy holds.
    dom.drain();
    Integer* kept = Integer::cast(copy->getValueObject());
    ASSERT_NE(kept, nullptr);
    // The single reference is the copy's own. A second one would mean that cloning had left an
    // extra reference behind.
    EXPECT_EQ(kept->getRefCount(), 1u);
    EXPECT_EQ(kept->getValue(), 7);
    copy->release();
}

TEST_F(EventTest, StandardMessageCloneOwnsCopiesOfBothObjects)
{
    Integer* arg = integer(1);
    String* value = String::create(mm(), "text");
    StandardMessage* original = StandardMessage::create(mm(), 106, kSource, kTarget, arg, value);
    // As with the command, the word is set to a nonzero number and the clone is expected to start
    // again at zero.
    original->setValue(99);
    StandardMessage* copy = original->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->getArgObject(), arg);
    EXPECT_NE(copy->getValueObject(), value);
    EXPECT_TRUE(copy->getArgObject()->equals(arg));
    EXPECT_TRUE(copy->getValueObject()->equals(value));
    EXPECT_EQ(copy->getType(), 106u);
    EXPECT_EQ(copy->getSource(), kSource);
    EXPECT_EQ(copy->getTarget(), kTarget);
    EXPECT_EQ(copy->getValue(), 0);
}

// A plain Message does carry its value word into the clone, unlike a StandardMessage. The number
// is negative and too large for 32 bits, so a copy through a narrower or unsigned type would
// change it.
TEST_F(EventTest, MessageCloneCopiesEveryField)
{
    Message* original = Message::create(mm(), kSource, kTarget, 3001, -12345678901LL);
    Message* copy = original->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, original);
    EXPECT_EQ(copy->getTypeCode(), Message::kTypeCode);
    EXPECT_EQ(copy->getType(), 3001u);
    EXPECT_EQ(copy->getSource(), kSource);
    EXPECT_EQ(copy->getTarget(), kTarget);
    EXPECT_EQ(copy->getValue(), -12345678901LL);
    EXPECT_EQ(copy->getRefCount(), 1u);
}

// --- undo ---

TEST_F(EventTest, RedoProxyUndoesAsTheUndoProxyWithTheSameNumber)
{
    // Carries two objects on purpose: the null checks below would prove nothing if the redo had
    // none.
    StandardCommand* redo = StandardCommand::create(mm(), kSource, kTarget, StandardCommand::kProxyRedoCommand,
                                                    integer(1), integer(2));
    redo->setUndoRefNum(17);
    StandardCommand* undo = StandardCommand::cast(redo->getUndoCommand());
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(undo->getType(), 1043u);
    EXPECT_EQ(undo->getUndoRefNum(), 17);
    EXPECT_EQ(undo->getSource(), kSource);
    EXPECT_EQ(undo->getTarget(), kTarget);
    EXPECT_EQ(undo->getValue(), 0u);
    EXPECT_EQ(undo->getArgObject(), nullptr);
    EXPECT_EQ(undo->getValueObject(), nullptr);
    EXPECT_EQ(undo->getRefCount(), 1u);
}

TEST_F(EventTest, CommandsWithoutAnUndoFormYieldNoneAndSaySo)
{
    // The last row has type 1044 but is a plain Command, so the class counts here and not just the
    // type.
    const std::pair<const char*, Command*> rows[] = {
        {"undo proxy", StandardCommand::create(mm(), kSource, kTarget, 1043, nullptr, nullptr)},
        {"other standard command", StandardCommand::create(mm(), kSource, kTarget, 2001, nullptr, nullptr)},
        {"plain command", Command::create(mm(), kSource, kTarget, 1044, 0)},
    };
    for (const auto& [name, command] : rows) {
        SCOPED_TRACE(name);
        logs.take();
        EXPECT_EQ(command->getUndoCommand(), nullptr);
        // This text comes from the base class, so finding it shows that a StandardCommand with no
        // undo form hands the call up to Command.
        EXPECT_TRUE(contains(logs.take(), "Command.getUndoCommand, SUBCLASS SHOULD IMPLEMENT!"));
    }
}

TEST_F(EventTest, BaseCommandKeepsNoPreviousValueAndHasAnEmptyLabel)
{
    Command* command = Command::create(mm(), kSource, kTarget, 2001, 0);
    logs.take();
    // The two overloads log different texts, which lets the test tell which one a ParamValue and
    // which one an object pointer reached.
    command->setPrevValue(ParamValue::fromInt(4));
    EXPECT_TRUE(contains(logs.take(), "Command.setPrevValue, SUBCLASS SHOULD IMPLEMENT!"));
    command->setPrevValue(integer(4));
    EXPECT_TRUE(contains(logs.take(), "Command.setPrevValue (object), SUBCLASS SHOULD IMPLEMENT!"));

    String* label = command->getUndoLabel();
    // The label is an empty String, not null, so a caller can use it without a null check.
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(label->getChars(), "");
    EXPECT_EQ(label->ownerManager(), mm());
}

// --- casts and print texts ---

TEST_F(EventTest, CastsAcceptTheirClassesAndRefuseOthers)
{
    // All four events get type 1, so a cast can succeed or fail on the class alone.
    Command* command = Command::create(mm(), kSource, kTarget, 1, 0);
    Message* message = Message::create(mm(), kSource, kTarget, 1, 0);
    StandardCommand* standardCommand = StandardCommand::create(mm(), kSource, kTarget, 1, nullptr, nullptr);
    StandardMessage* standardMessage = StandardMessage::create(mm(), 1, kSource, kTarget, nullptr, nullptr);
    Integer* number = integer(1);

    struct Row {
        const char* name;
        // Wrapped in a function so that the cast runs inside the loop, after the log has been
        // emptied. Casting while the table is built would put all the complaints into one log
        // before the first row is checked.
        std::function<Object*()> cast;
        Object* expected;
        const char* complaint; // null when the cast succeeds
    };
    // A cast goes up to a base class and down to the object's real class, but not sideways between
    // commands and messages. A refusal returns null and logs the name of the class asked for. Null
    // input returns null without a complaint.
    const Row rows[] = {
        {"command as event", [&] { return Event::cast(command); }, command, nullptr},
        {"standard message as event", [&] { return Event::cast(standardMessage); }, standardMessage, nullptr},
        {"standard command as command", [&] { return Command::cast(standardCommand); }, standardCommand, nullptr},
        {"standard message as message", [&] { return Message::cast(standardMessage); }, standardMessage, nullptr},
        {"standard command", [&] { return StandardCommand::cast(standardCommand); }, standardCommand, nullptr},
        {"standard message", [&] { return StandardMessage::cast(standardMessage); }, standardMessage, nullptr},
        {"integer as event", [&] { return Event::cast(number); }, nullptr, "Event: illegal cast!"},
        {"message as command", [&] { return Command::cast(message); }, nullptr, "Command: illegal cast!"},
        {"command as message", [&] { return Message::cast(command); }, nullptr, "Message: illegal cast!"},
        {"plain command as standard", [&] { return StandardCommand::cast(command); }, nullptr,
         "StandardCommand: illegal cast!"},
        {"standard command as standard message", [&] { return StandardMessage::cast(standardCommand); }, nullptr,
         "StandardMessage: illegal cast!"},
        {"null", [&] { return StandardMessage::cast(nullptr); }, nullptr, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        logs.take();
        EXPECT_EQ(row.cast(), row.expected);
        const std::string said = logs.take();
        if (row.complaint)
            EXPECT_TRUE(contains(said, row.complaint)) << said;
        else
            EXPECT_FALSE(contains(said, "illegal cast")) << said;
    }
}

TEST_F(EventTest, PrintTexts)
{
    // Compared as whole strings, so the line break counts: the standard events end their text with
    // one, the plain Message does not.
    const std::pair<Object*, const char*> rows[] = {
        {Message::create(mm(), kSource, kTarget, 3001, 0), "[Message]"},
        {StandardCommand::create(mm(), kSource, kTarget, 1044, nullptr, nullptr), "StandardCommand[eventType: 1044]\n"},
        {StandardMessage::create(mm(), 9008, kSource, kTarget, nullptr, nullptr), "StandardMessage[eventType: 9008]\n"},
    };
    for (const auto& [event, text] : rows) {
        logs.take();
        event->print();
        EXPECT_EQ(logs.take(), text);
    }
}

// --- walks ---

std::vector<Object*> gReached;

// Notes every object in the order the walk reaches it. The list is shared by all walks, so it has
// to be cleared before each one.
void collectProc(Visitor*, Object* obj, Object*) { gReached.push_back(obj); }

TEST_F(EventTest, TraverseReachesTheEventAndWhatItCarries)
{
    Integer* arg = integer(1);
    Integer* value = integer(2);
    Command* command = Command::create(mm(), kSource, kTarget, 1, 0);
    Message* message = Message::create(mm(), kSource, kTarget, 1, 0);
    // A standard event carrying another: the walk goes on into the carried event.
    StandardMessage* inner = StandardMessage::create(mm(), 106, kSource, kTarget, nullptr, value);
    // Expected order is outer, arg, inner, value: an event comes before what it carries, its
    // argument before its value, and a carried event is followed down when it is reached.
    StandardCommand* outer = StandardCommand::create(mm(), kSource, kTarget, 1044, arg, inner);
    // The same object in both places is reached once.
    StandardMessage* twice = StandardMessage::create(mm(), 106, kSource, kTarget, arg, arg);
    Event* plain = create<Event>(mm());

    struct Row {
        const char* name;
        Event* root;
        std::vector<Object*> reached;
    };
    const Row rows[] = {
        {"event", plain, {plain}},
        {"command", command, {command}},
        {"message", message, {message}},
        {"standard command", outer, {outer, arg, inner, value}},
        {"same object twice", twice, {twice, arg}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        gReached.clear();
        // This walk leaves marks in the objects' user words, and those marks are how an object met
        // a second time is skipped.
        row.root->traverse(FunctionVisitor::create(mm(), collectProc, nullptr), nullptr);
        EXPECT_EQ(gReached, row.reached);
        // The clearing walk leaves no marks behind.
        row.root->traverse(Visitor::create(mm()), nullptr);
        for (Object* obj : row.reached)
            EXPECT_EQ(obj->getUserWord(), 0u);
    }
}

// --- stream forms ---

class EventStreamTest : public ostrel_test::StreamTest<EventTest> {
protected:
    // Registers all the classes that occur in the streams of these tests. FileHeader is among them
    // because the StandardMessage case carries one. A class added to streamCases() needs an entry
    // here too.
    void SetUp() override
    {
        using ostrel_test::classMeta;
        ostrel_test::addClassMetas(dom.domain, {
                                                   classMeta<Event>(mm(), Event::kShortName),
                                                   classMeta<Command>(mm(), Command::kShortName),
                                                   classMeta<Message>(mm(), Message::kShortName),
                                                   classMeta<StandardCommand>(mm(), StandardCommand::kShortName),
                                                   classMeta<StandardMessage>(mm(), StandardMessage::kShortName),
                                                   classMeta<FileHeader>(mm(), FileHeader::kShortName),
                                               });
    }
};

// Builds one event of each class with every field set, and checks one read back.
struct StreamCase {
    const char* name;
    uint32_t typeCode;
    // Bytes of the event's own record: a 16-byte header plus its segments. Carried objects have
    // records of their own and are not counted.
    uint32_t streamSize;
    // One entry per class level, base first, each including 8 bytes for the marker and the length.
    // The Event level is 12 because its payload is the 4-byte type.
    std::vector<uint32_t> segmentSizes;
    // A function and not a finished event, so the table needs no memory manager and each test gets
    // fresh objects in its own pool.
    std::function<Event*(MemoryManager*)> make;
};

// Compares the fields of one event but not the objects it carries, which expectSameCarried()
// handles. A fatal failure in here leaves this helper, and the calling test goes on.
void expectSameEvent(Event* back, Event* original)
{
    ASSERT_NE(back, nullptr);
    // Must come first: the static_casts of back below rely on it having the same class as
    // original.
    ASSERT_EQ(back->getTypeCode(), original->getTypeCode());
    EXPECT_EQ(back->getType(), original->getType());
    EXPECT_EQ(back->getTarget(), original->getTarget());
    // The dynamic_cast also matches a StandardCommand, so the fields it inherits are covered
    // without a branch of their own.
    if (Command* c = dynamic_cast<Command*>(original)) {
        Command* b = static_cast<Command*>(back);
        EXPECT_EQ(b->getSource(), c->getSource());
        EXPECT_EQ(b->getValue(), c->getValue());
        EXPECT_EQ(b->getUndoRefNum(), c->getUndoRefNum());
    }
    if (Message* m = dynamic_cast<Message*>(original)) {
        Message* b = static_cast<Message*>(back);
        EXPECT_EQ(b->getSource(), m->getSource());
        EXPECT_EQ(b->getValue(), m->getValue());
    }
}

// The carried objects of a standard event, or nulls.
std::pair<Object*, Object*> carried(Object* event)
{
    // The exact type code makes the static_cast valid. Other events fall through to a pair of
    // nulls, so callers can treat every case alike.
    if (event->getTypeCode() == StandardCommand::kTypeCode) {
        auto* c = static_cast<StandardCommand*>(event);
        return {c->getArgObject(), c->getValueObject()};
    }
    if (event->getTypeCode() == StandardMessage::kTypeCode) {
        auto* m = static_cast<StandardMessage*>(event);
        return {m->getArgObject(), m->getValueObject()};
    }
    return {nullptr, nullptr};
}

// Call this after the pool has been drained, or the count at the end will include references the
// pool still holds. A null original demands a null in the result.
void expectSameCarried(Object* back, Object* original)
{
    if (!original) {
        EXPECT_EQ(back, nullptr);
        return;
    }
    ASSERT_NE(back, nullptr);
    EXPECT_NE(back, original);
    // FileHeader is the one carried class here that is not an event, so it is compared with
    // equals(). Anything else has to be an Event for the casts in the other branch.
    if (original->getTypeCode() == FileHeader::kTypeCode)
        EXPECT_TRUE(back->equals(original));
    else
        expectSameEvent(Event::cast(back), Event::cast(original));
    // Once the stream and the pool are gone, the event's own reference keeps it.
    EXPECT_EQ(back->getRefCount(), 1u);
}

std::vector<StreamCase> streamCases()
{
    // 65535 is the largest unsigned 16-bit number, so a reader that treated these parts as signed
    // would return something else. The lambda captures the id by value, as it runs after this
    // function has returned.
    const EntityId far{65535, 7, 65535, 12};
    return {
        {"Event", Event::kTypeCode, 16 + 12, {12},
         [](MemoryManager* mm) {
             Event* e = create<Event>(mm);
             e->setType(8502);
             return e;
         }},
        {"Command", Command::kTypeCode, 16 + 12 + 40, {12, 40},
         [far](MemoryManager* mm) {
             // The value has its top bit set and eight different bytes, so truncation or a wrong
             // byte order shows in the comparison.
             Command* c = Command::create(mm, kSource, far, 2001, 0xFEDCBA9876543210ull);
             c->setUndoRefNum(-3);
             return c;
         }},
        {"Message", Message::kTypeCode, 16 + 12 + 32, {12, 32},
         [](MemoryManager* mm) { return Message::create(mm, kSource, kTarget, 3001, -42); }},
        {"StandardCommand", StandardCommand::kTypeCode, 16 + 12 + 40 + 16, {12, 40, 16},
         [](MemoryManager* mm) {
             // The carried message has source and target the other way round from the command, so
             // mixing up the two records would be noticed. The null argument covers a missing
             // object next to a present one.
             StandardCommand* c = StandardCommand::create(mm, kSource, kTarget, 1044, nullptr,
                                                          Message::create(mm, kTarget, kSource, 6018, 37));
             c->setValue(11);
             c->setUndoRefNum(17);
             return c;
         }},
        {"StandardMessage", StandardMessage::kTypeCode, 16 + 12 + 32 + 16, {12, 32, 16},
         [](MemoryManager* mm) {
             // Fills both slots with objects of different classes, so exchanged references would
             // fail on the type code.
             StandardMessage* m =
                 StandardMessage::create(mm, 107, kSource, kTarget, FileHeader::create(mm, 300, 40000, 0, 207.0f),
                                         Command::create(mm, kTarget, kSource, 8502, 5));
             m->setValue(-9);
             return m;
         }},
    };
}

TEST_F(EventStreamTest, SegmentsAndSizesAreExactInBinary)
{
    for (const StreamCase& sc : streamCases()) {
        SCOPED_TRACE(sc.name);
        Event* event = sc.make(mm());
        // For the StandardCommand case this is 16 + 12 + 40 + 16 = 84. Its carried Message takes
        // 16 + 12 + 32 = 60, so the total checked below is 144.
        EXPECT_EQ(event->streamSize(), sc.streamSize);
        auto [arg, value] = carried(event);
        const uint32_t carriedTotal = (arg ? arg->totalStreamSize() : 0) + (value ? value->totalStreamSize() : 0);
        EXPECT_EQ(event->totalStreamSize(), sc.streamSize + carriedTotal);

        const ostrel_test::Bytes bytes = writeBinary(event);
        // Everything written is what the sizes promised; the event's record comes last.
        ASSERT_EQ(bytes.size(), size_t(event->totalStreamSize()));
        ostrel_test::expectRootRecord(event, bytes, sc.typeCode, sc.segmentSizes);
    }
}

TEST_F(EventStreamTest, EveryClassRoundTripsInBinary)
{
    for (const StreamCase& sc : streamCases()) {
        SCOPED_TRACE(sc.name);
        Event* original = sc.make(mm());
        // Keeps the original, and through it the carried objects, alive past the drain, so the two
        // can still be compared.
        original->retain();
        Object* back = readBinary(writeBinary(original));
        // Drained before comparing, so the result must stand on its own references and not on what
        // the pool still holds.
        dom.drain();
        expectSameEvent(Event::cast(back), original);
        auto [arg, value] = carried(original);
        auto [argBack, valueBack] = carried(back);
        expectSameCarried(argBack, arg);
        expectSameCarried(valueBack, value);
        // The reference left after the drain is the one readBinary() handed to the caller, which
        // the test has to release.
        EXPECT_EQ(back->getRefCount(), 1u);
        back->release();
        original->release();
    }
}

// The same path as the binary round trip, with the same cases, so both forms must preserve the
// same fields. The text reader is also given the type code expected of the root.
TEST_F(EventStreamTest, EveryClassRoundTripsInText)
{
    for (const StreamCase& sc : streamCases()) {
        SCOPED_TRACE(sc.name);
        Event* original = sc.make(mm());
        original->retain();
        const std::string text = writeText(original);
        Object* back = readText(text, sc.typeCode);
        dom.drain();
        expectSameEvent(Event::cast(back), original);
        auto [arg, value] = carried(original);
        auto [argBack, valueBack] = carried(back);
        expectSameCarried(argBack, arg);
        expectSameCarried(valueBack, value);
        if (back)
            back->release();
        original->release();
    }
}

TEST_F(EventStreamTest, TextLinesHoldTheFieldsInOrder)
{
    Command* command = Command::create(mm(), kSource, kTarget, 2001, 42);
    command->setUndoRefNum(17);
    // A caret opens each class level: first the Event level with the type, then the Command level
    // with source, target, value and undo number in that order. Files already written depend on
    // this order.
    EXPECT_EQ(writeText(command), "zpt1\n\"cmd \",1,1,0,^,2001,^,9:0:1:1,2:0:3:4,42,17,\n");

    // The root is number 1 and the carried message number 2, although the message's line comes
    // first. In the root's last segment, 0 stands for the null argument and 2 refers to the
    // message.
    StandardMessage* message = StandardMessage::create(mm(), 106, kSource, kTarget, nullptr,
                                                       Message::create(mm(), kTarget, kSource, 6018, 3));
    // The root takes its number before the objects it carries are written ahead of it.
    EXPECT_EQ(writeText(message), "zpt1\n"
                                  "\"msg \",2,1,0,^,6018,^,2:0:3:4,9:0:1:1,3,\n"
                                  "\"stdm\",1,1,0,^,106,^,9:0:1:1,2:0:3:4,0,^,0,2,\n");
}

TEST_F(EventStreamTest, CommandSegmentEndingAfterTheTargetKeepsValueAndUndoAtZero)
{
    // An older writer's command: its own segment stops after the two ids.
    using ostrel_test::appendU32;
    ostrel_test::Bytes bytes;
    appendU32(bytes, Command::kTypeCode);
    // Size of the whole record: 16 bytes of header, the 12-byte Event segment and the 24-byte
    // Command segment, 52 in all. It has to agree with what is appended below.
    appendU32(bytes, 16 + 12 + 24);
    appendU32(bytes, 1);
    appendU32(bytes, 1);
    appendU32(bytes, ObjectOutputStream::kSegmentMarker);
    appendU32(bytes, 12);
    appendU32(bytes, 2001);
    appendU32(bytes, ObjectOutputStream::kSegmentMarker);
    // Marker and length take 8 bytes and the two ids 8 each. A full Command segment is 40 bytes
    // long, the other 16 holding the value and the undo number.
    appendU32(bytes, 24);
    ostrel_test::appendEntityId(bytes, kSource);
    ostrel_test::appendEntityId(bytes, kTarget);

    const std::string text = "zpt1\n\"cmd \",1,1,0,^,2001,^,9:0:1:1,2:0:3:4,\n";
    // The same short record in both forms. Each reader has to notice the end of the segment and
    // leave the remaining fields at their defaults.
    Object* rows[] = {readBinary(bytes), readText(text, Command::kTypeCode)};
    for (Object* obj : rows) {
        Command* back = Command::cast(obj);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->getType(), 2001u);
        EXPECT_EQ(back->getSource(), kSource);
        EXPECT_EQ(back->getTarget(), kTarget);
        EXPECT_EQ(back->getValue(), 0u);
        EXPECT_EQ(back->getUndoRefNum(), 0);
        back->release();
    }
}

// The two records are numbered 1 and 2, so the references 5 and 6 in the second one match nothing.
// Reading has to carry on with null objects and keep the Message fields already read.
TEST_F(EventStreamTest, StandardEventWithoutItsOwnSegmentReadsNullObjects)
{
    // A message record that ends after the Message level, and one whose references name
    // objects the stream never held: both leave the carried objects null.
    const std::string text = "zpt1\n"
                             "\"stdm\",1,1,0,^,106,^,9:0:1:1,2:0:3:4,0,\n"
                             "\"stdm\",2,1,0,^,107,^,9:0:1:1,2:0:3:4,0,^,5,6,\n";
    TextFileObjectInputStream* in = ostrel_test::textReader(mm(), text);
    // Takes the "zpt1" line off the stream, so that the first readObject() starts at a record.
    in->readVersion();
    // Listed in stream order. The type shows which record was read, and getting 107 proves that
    // the first record's missing segment did not disturb the start of the second.
    for (uint32_t type : {106u, 107u}) {
        StandardMessage* back = StandardMessage::cast(in->readObject());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->getType(), type);
        EXPECT_EQ(back->getTarget(), kTarget);
        EXPECT_EQ(back->getArgObject(), nullptr);
        EXPECT_EQ(back->getValueObject(), nullptr);
    }
}

} // namespace
