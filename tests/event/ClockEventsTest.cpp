// Clock messages, record commands and offline commands: factories and ownership, flag words,
// positions through both stream forms, short segments, readers meeting wrong or missing
// references, clones, undo, keys, print texts, walks and the class-record rows.

#include "base/BaseFixture.h"
#include "support/StreamRoundTrip.h"

#include "base/ArrayList.h"
#include "base/Entity.h"
#include "base/EntityRef.h"
#include "base/Integer.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "event/ClockMessage.h"
#include "event/EventLayer.h"
#include "event/OfflineCommand.h"
#include "event/RecordCommand.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace ostrel_base;
using namespace ostrel_event;

namespace {

// The stream texts further down spell these ids out by hand: an EntityId goes into a text line as
// its four numbers joined by colons, so kClockSource is "2:0:3:7", kHub "1:0:1:1" and kEngine
// "2:0:0:0". Changing a constant means changing those literal lines too.
constexpr EntityId kClockSource{2, 0, 3, 7};
constexpr EntityId kClockTarget{2, 0, 1, 1};
constexpr EntityId kHub{1, 0, 1, 1};
constexpr EntityId kEngine{2, 0, 0, 0};

using ostrel_test::Bytes;
using ostrel_test::loadU32;

using ostrel_test::contains;

// The stream stores positions as 32-bit floats. The word is loaded as an integer first and its
// bits are copied into a float with memcpy, since reading it through a float pointer would break
// the language's aliasing rule.
float f32At(const Bytes& b, size_t at)
{
    const uint32_t bits = loadU32(b, at);
    float v;
    memcpy(&v, &bits, sizeof v);
    return v;
}

// SetUp registers only the base rows and this family's rows, and the latter leave RecordCommand
// out. A test that reads a record command back has to call allowRecordCommands() first, or both
// readers return null, which RecordCommandWithoutItsRecordReadsAsNothing relies on.
class ClockEventsTest : public ostrel_test::StreamTest<ostrel_test::BaseTest> {
public:
    // Both helpers are public because the make lambdas in roundTrips() call them from outside the
    // fixture. The object starts with one reference, which dom.drain() gives back, so a test that
    // needs it after a drain must retain it or hand it to something that does.
    String* str(const char* text) { return String::create(mm(), text); }
    Integer* integer(int32_t v) { return Integer::create(mm(), v); }

protected:
    // The records the registrar would make from the base layer's rows and this family's.
    void SetUp() override { ostrel_test::addClassRows(dom.domain, {baseClassRows(), clockEventRows()}); }

    // A domain that reads record commands adds their record itself.
    void allowRecordCommands() { ostrel_test::addClassMetas(dom.domain, {RecordCommand::createObjectMeta(mm())}); }
};

// ---------------------------------------------------------------------------------------------
// kinds, factories and ownership

TEST_F(ClockEventsTest, EveryClassAnswersItsKindTypeCodeAndTarget)
{
    struct Row {
        const char* name;
        Event* event;
        uint32_t isCommand, isMessage, typeCode;
    };
    // The three factories take their arguments in different shapes: the clock message ends at the
    // event type, the record command adds port id and two objects after it, and the offline
    // command puts the engine id before it.
    const Row rows[] = {
        {"clock", ClockMessage::create(mm(), kClockSource, kClockTarget, ClockMessage::kClockStart), 0, 1, fourCC("clkm")},
        {"record", RecordCommand::create(mm(), kClockSource, kHub, 8005, 3, nullptr, nullptr), 1, 0, fourCC("rccm")},
        {"offline", OfflineCommand::create(mm(), kClockSource, kHub, kEngine, 1508, nullptr, nullptr), 1, 0,
         fourCC("oflc")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.event->isCommand(), row.isCommand);
        EXPECT_EQ(row.event->isMessage(), row.isMessage);
        EXPECT_EQ(row.event->getTypeCode(), row.typeCode);
        // Only the first row is addressed to kClockTarget, so the expected target is chosen by
        // comparing the event pointer with that row's.
        EXPECT_EQ(row.event->getTarget(), row.event == rows[0].event ? kClockTarget : kHub);
        EXPECT_EQ(row.event->getRefCount(), 1u);
        EXPECT_EQ(row.event->ownerManager(), mm());
    }
    // Offline commands travel as standard commands with payloads.
    EXPECT_NE(dynamic_cast<StandardCommand*>(rows[2].event), nullptr);
}

// Covers the values a fresh message starts with, what reset() leaves alone, and that construct
// followed by setup() gives the same state as create().
TEST_F(ClockEventsTest, ClockMessageStartsAtZeroAndKeepsWhatIsSet)
{
    ClockMessage* message = ClockMessage::create(mm(), kClockSource, kClockTarget, ClockMessage::kClockLocate);
    EXPECT_EQ(message->getType(), 7006u);
    EXPECT_EQ(message->getSource(), kClockSource);
    EXPECT_EQ(message->getValue(), 0);
    EXPECT_EQ(message->getPosition(), 0.0);
    EXPECT_EQ(message->getValue2(), 0.0);
    EXPECT_EQ(message->getIntValue(), 0u);

    message->setPosition(32.75);
    message->setValue2(-1.5);
    // 4000000000 lies above the signed 32-bit maximum of 2147483647, so the unsigned field is
    // exercised in its upper half, while value below takes a negative number.
    message->setIntValue(4000000000u);
    message->setValue(-9);
    // Reset keeps everything: a clock message has nothing a receiver must not see.
    message->reset();
    EXPECT_EQ(message->getPosition(), 32.75);
    EXPECT_EQ(message->getValue2(), -1.5);
    EXPECT_EQ(message->getIntValue(), 4000000000u);
    EXPECT_EQ(message->getValue(), -9);
    EXPECT_EQ(message->getType(), 7006u);

    // The in-place form on an allocated message is the factory.
    ClockMessage* inPlace = Object::construct<ClockMessage>(mm());
    // setup() takes source, target and type in the same order as the factory, without the manager,
    // which construct has already been given. It must leave the count at 1 and the position at
    // zero, just as create() does.
    inPlace->setup(kClockSource, kClockTarget, ClockMessage::kTransportRecordEnded);
    EXPECT_EQ(inPlace->getRefCount(), 1u);
    EXPECT_EQ(inPlace->getType(), 7022u);
    EXPECT_EQ(inPlace->getTarget(), kClockTarget);
    EXPECT_EQ(inPlace->getPosition(), 0.0);
}

// Follows reference counts through creation, a pool drain, the setters and the final release. The
// test keeps a reference of its own on each carried object so that the counts can still be read
// after the command is gone.
TEST_F(ClockEventsTest, RecordCommandHoldsItsObjectsUntilItEnds)
{
    String* key = str("Main");
    Integer* buffer = integer(1); // stands in for the port's media buffer
    String* path = str("/projects/song");
    // For key the sum runs: 1 from create, 2 after this retain, 3 once the command holds it, and 2
    // after the drain gives back the creation reference. The path is not yet attached at the
    // drain, so it stands at 1 there.
    key->retain();
    buffer->retain();
    path->retain();
    RecordCommand* command =
        RecordCommand::create(mm(), kClockSource, kHub, RecordCommand::kAudioBufferFull, -1, key, buffer);
    // Without this retain the drain would drop the command's only reference and destroy it before
    // the getters below are called.
    command->retain();
    dom.drain();
    EXPECT_EQ(command->getPortId(), -1);
    EXPECT_EQ(command->getFileObject(), key);
    EXPECT_EQ(command->getObject2(), buffer);
    // The recording path, beat and take are not factory arguments, so they have to start as null
    // and zero and are filled in through setters.
    EXPECT_EQ(command->getRecPath(), nullptr);
    EXPECT_EQ(command->getBeat(), 0.0);
    EXPECT_EQ(command->getTake(), 0u);
    EXPECT_EQ(command->getValue(), 0u);
    EXPECT_EQ(key->getRefCount(), 2u);
    EXPECT_EQ(buffer->getRefCount(), 2u);

    // The setters release the old object and retain the new one; null is allowed.
    command->setRecPath(path);
    // Setting the same object twice must be neutral: path stays at 2, one reference for the test
    // and one for the command. A setter that retained without releasing the old object would leave
    // 3.
    command->setRecPath(path);
    EXPECT_EQ(path->getRefCount(), 2u);
    command->setObject2(nullptr);
    EXPECT_EQ(buffer->getRefCount(), 1u);
    // The buffer goes back in, from 1 to 2, so that the release below has all three objects to let
    // go of.
    command->setObject2(buffer);
    command->setBeat(17.25);
    command->setTake(4);
    EXPECT_EQ(command->getBeat(), 17.25);
    EXPECT_EQ(command->getTake(), 4u);

    // This is the last reference, so the command is destroyed here and gives up its file object,
    // path and buffer. Each falls from 2 to the single reference the test holds.
    command->release();
    EXPECT_EQ(key->getRefCount(), 1u);
    EXPECT_EQ(path->getRefCount(), 1u);
    EXPECT_EQ(buffer->getRefCount(), 1u);
    key->release();
    path->release();
    buffer->release();
}

TEST_F(ClockEventsTest, RecordCommandInPlaceSetupMatchesTheFactory)
{
    String* key = str("Bass-2");
    RecordCommand* command = Object::construct<RecordCommand>(mm());
    // setup() takes the event type first, then source and target, whereas create() takes source,
    // target and then the type. Swapping the two forms is the easy mistake when copying calls
    // between them.
    command->setup(RecordCommand::kStartMidiRecording, kClockSource, kHub, 12, key, nullptr);
    EXPECT_EQ(command->getRefCount(), 1u);
    EXPECT_EQ(command->getType(), 8010u);
    EXPECT_EQ(command->getSource(), kClockSource);
    EXPECT_EQ(command->getTarget(), kHub);
    EXPECT_EQ(command->getPortId(), 12);
    EXPECT_EQ(command->getFileObject(), key);
    EXPECT_EQ(command->getObject2(), nullptr);
    // Nothing has been drained yet, so the two references are the one from creation and the one
    // the command took in setup().
    EXPECT_EQ(key->getRefCount(), 2u);
}

// A port type of 1 maps an audio code to its MIDI counterpart, for instance 8005 to 8010 and 8007
// to 8012. Port types 0 and 2 both return the audio code unchanged, so only 1 counts as MIDI among
// the values tried.
TEST_F(ClockEventsTest, PortTypeChoosesTheMidiOrAudioCodes)
{
    struct Row {
        uint32_t audioType, portType, type;
    };
    const Row rows[] = {
        {RecordCommand::kStartAudioRecording, 1, 8010}, {RecordCommand::kStopAudioRecording, 1, 8011},
        {RecordCommand::kAudioBufferFull, 1, 8012},     {RecordCommand::kAudioBufferEmptied, 1, 8013},
        {RecordCommand::kStartAudioRecording, 0, 8005}, {RecordCommand::kStopAudioRecording, 0, 8006},
        {RecordCommand::kAudioBufferFull, 0, 8007},     {RecordCommand::kAudioBufferFull, 2, 8007},
    };
    for (const Row& row : rows)
        EXPECT_EQ(RecordCommand::typeForPort(row.audioType, row.portType), row.type)
            << row.audioType << " on port type " << row.portType;
    // Checked at compile time, which ties the named constant to the literal 8013 used in the table
    // above.
    static_assert(RecordCommand::kMidiBufferEmptied == 8013);
}

// Separates what the command owns from what it merely points at: the argument, the value object
// and the extra events are retained, while the work entity set through setData() is not.
TEST_F(ClockEventsTest, OfflineCommandStartsEmptyAndOwnsItsObjects)
{
    ArrayList* updates = ArrayList::create(mm(), 0);
    EntityRef* session = EntityRef::create(mm(), EntityId{2, 1, 5, 1});
    Entity* worker = Entity::create(mm(), 0, 0); // stands in for the group or session
    OfflineCommand* command = OfflineCommand::create(mm(), kEngine, kHub, kEngine,
                                                     OfflineCommand::kOlGroupAddNewModule, updates, session);
    EXPECT_EQ(command->getType(), 1508u);
    EXPECT_EQ(command->getSource(), kEngine);
    EXPECT_EQ(command->getTarget(), kHub);
    EXPECT_EQ(command->getEngineId(), kEngine);
    EXPECT_EQ(command->getArgObject(), updates);
    EXPECT_EQ(command->getValueObject(), session);
    EXPECT_EQ(command->getValue(), 0u);
    EXPECT_EQ(command->getData(), nullptr);
    EXPECT_EQ(command->getFlags(), 0u);
    EXPECT_EQ(command->getExtraEvents(), nullptr);
    // One reference from creation and one from the command, as no drain has happened yet.
    EXPECT_EQ(updates->getRefCount(), 2u);

    // The work entity is only named: the command neither retains nor releases it.
    const uint32_t workerRefs = worker->getRefCount();
    command->setData(worker);
    command->setFlags(OfflineCommand::kModelWorkFlags);
    EXPECT_EQ(worker->getRefCount(), workerRefs);

    ArrayList* extra = ArrayList::create(mm(), 0);
    extra->retain();
    updates->retain();
    command->setExtraEvents(extra);
    command->setExtraEvents(extra);
    // Creation, the test's retain and the command make 3. The repeated setExtraEvents() call must
    // not add a fourth, because the setter releases what it held before.
    EXPECT_EQ(extra->getRefCount(), 3u);

    // Keeps the command alive across the drain. The drain then takes the creation reference from
    // extra and from updates, leaving each with one reference from the test and one from the
    // command.
    command->retain();
    dom.drain();
    EXPECT_EQ(extra->getRefCount(), 2u);
    worker->retain(); // outlives the command on purpose
    const uint32_t before = worker->getRefCount();
    // Destroys the command. Both lists drop from 2 to 1, while the worker's count must stay equal
    // to the snapshot taken just before.
    command->release();
    EXPECT_EQ(extra->getRefCount(), 1u);
    EXPECT_EQ(updates->getRefCount(), 1u);
    EXPECT_EQ(worker->getRefCount(), before);
    extra->release();
    updates->release();
    worker->release();
}

TEST_F(ClockEventsTest, OfflineCommandInPlaceSetupMatchesTheFactory)
{
    EntityRef* target = EntityRef::create(mm(), kClockSource);
    OfflineCommand* command = Object::construct<OfflineCommand>(mm());
    // As with the record command, setup() starts with the event type, followed by source, target
    // and engine id, whereas the factory puts the type after the engine id. A null argument object
    // is accepted and stays null.
    command->setup(OfflineCommand::kOlAutoSaveSession, kEngine, kEngine, kEngine, nullptr, target);
    EXPECT_EQ(command->getRefCount(), 1u);
    EXPECT_EQ(command->getType(), 1517u);
    EXPECT_EQ(command->getEngineId(), kEngine);
    EXPECT_EQ(command->getArgObject(), nullptr);
    EXPECT_EQ(command->getValueObject(), target);
    EXPECT_EQ(command->getFlags(), 0u);
}

// reset() drops only the work entity pointer and the flag word. Every other field is given a value
// first, so a reset that cleared too much would show in the checks after it.
TEST_F(ClockEventsTest, OfflineResetClearsDataAndFlagsOnly)
{
    Integer* arg = integer(5);
    OfflineCommand* command = OfflineCommand::create(mm(), kClockSource, kHub, kEngine, 1501, arg, nullptr);
    ArrayList* extra = ArrayList::create(mm(), 0);
    command->setExtraEvents(extra);
    command->setData(Entity::create(mm(), 0, 0));
    command->setFlags(0xFF);
    command->setValue(3);
    command->reset();
    EXPECT_EQ(command->getData(), nullptr);
    EXPECT_EQ(command->getFlags(), 0u);
    // The payloads, the reply address and the rest of the command stay.
    EXPECT_EQ(command->getArgObject(), arg);
    EXPECT_EQ(command->getExtraEvents(), extra);
    EXPECT_EQ(command->getEngineId(), kEngine);
    EXPECT_EQ(command->getType(), 1501u);
    EXPECT_EQ(command->getValue(), 3u);
}

// ---------------------------------------------------------------------------------------------
// flag words

TEST_F(ClockEventsTest, OfflineFlagOperationsInSequence)
{
    // The operations are data in a table, so one command can be driven through a long sequence and
    // checked after each step.
    enum Op { kSetFlag, kTestFlags, kSetDone, kSetFlags };
    // In a step, a and b are the operation's arguments, with b used by setFlag alone. The flags
    // and done columns give the state expected after the step, including steps that only test
    // bits.
    struct Step {
        const char* name;
        Op op;
        uint32_t a, b;
        int64_t returns; // -1: no result to check
        uint32_t flags;
        uint32_t done;
    };
    // Each row starts from the word the previous row left, so rows cannot be reordered or removed
    // on their own. For example 18 with bit 4 set gives 22, clearing bit 2 gives 20, and testing 6
    // against 20 returns 4, the bits in common. Setting 33 on 20 gives 53, which contains bit 1
    // and so reads as done.
    const Step steps[] = {
        {"start with the model-work flags", kSetFlags, 18, 0, -1, 18, 0},
        {"forward on", kSetFlag, 4, 1, 22, 22, 0},
        {"return-to-sender off", kSetFlag, 2, 0, 20, 20, 0},
        {"test two bits, one set", kTestFlags, 6, 0, 4, 20, 0},
        {"test a clear bit", kTestFlags, 1, 0, 0, 20, 0},
        {"any non-zero value sets done", kSetDone, 7, 0, -1, 21, 1},
        {"done again changes nothing", kSetDone, 1, 0, -1, 21, 1},
        {"done off", kSetDone, 0, 0, -1, 20, 0},
        {"several bits at once", kSetFlag, 33, 0xFFFFFFFFu, 53, 53, 1},
        {"clearing a clear bit", kSetFlag, 2, 0, 53, 53, 1},
        {"test nothing", kTestFlags, 0, 0, 0, 53, 1},
        {"replace the word", kSetFlags, OfflineCommand::kRemoteManagerFlags, 0, -1, 34, 0},
    };
    // One command serves the entire table, because the point is how the operations build on each
    // other's result.
    OfflineCommand* command = OfflineCommand::create(mm(), kClockSource, kHub, kEngine, 7555, nullptr, nullptr);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // The result is wider than the 32-bit flag word, so -1 cannot be mistaken for a value that
        // setFlag or testFlags returned.
        int64_t result = -1;
        switch (step.op) {
        case kSetFlag:
            result = command->setFlag(step.a, step.b);
            break;
        case kTestFlags:
            result = command->testFlags(step.a);
            break;
        case kSetDone:
            // Any non-zero argument turns on bit 1 and nothing else: passing 7 moves the word from
            // 20 to 21, not to 23. isDone() then answers exactly 1.
            command->setDone(step.a);
            break;
        case kSetFlags:
            command->setFlags(step.a);
            break;
        }
        if (step.returns >= 0) {
            EXPECT_EQ(result, step.returns);
        }
        // Checked after testFlags steps as well, which proves that testing leaves the word as it
        // was.
        EXPECT_EQ(command->getFlags(), step.flags);
        EXPECT_EQ(command->isDone(), step.done);
    }
}

// Pins the two named words to their numbers and then checks the first against the single flags.
// testFlags() returns the bits in common, so the combined mask in the last check yields 0 only if
// neither the lock nor the forward bit is set.
TEST_F(ClockEventsTest, NamedFlagWordsAreTheSendersWords)
{
    EXPECT_EQ(OfflineCommand::kModelWorkFlags, 18u);
    EXPECT_EQ(OfflineCommand::kRemoteManagerFlags, 34u);
    OfflineCommand* command = OfflineCommand::create(mm(), kClockSource, kHub, kEngine, 1509, nullptr, nullptr);
    command->setFlags(OfflineCommand::kModelWorkFlags);
    EXPECT_NE(command->testFlags(OfflineCommand::kFlagReturnToSender), 0u);
    EXPECT_NE(command->testFlags(OfflineCommand::kFlagUiUpdateMessages), 0u);
    EXPECT_EQ(command->testFlags(OfflineCommand::kFlagLockModel | OfflineCommand::kFlagForward), 0u);
}

// ---------------------------------------------------------------------------------------------
// positions through the streams

TEST_F(ClockEventsTest, PositionsTravelInSinglePrecisionInBinary)
{
    // The expected columns are kept apart from the written ones because a double comes back
    // rounded to the nearest float, which for many values is a different number.
    struct Row {
        double position;
        double value2;
        double expectedPosition;
        double expectedValue2;
    };
    // Floats near 100000 lie 1/128 apart, so 100000.3 becomes 100000.296875. 16777217 is 2^24 + 1,
    // halfway between two floats, and rounds to 16777216. Halves and quarters such as 12.5 and
    // -0.25 are exact and return unchanged.
    const Row rows[] = {
        {0.1, 0.0, 0.10000000149011612, 0.0},
        {16.0, 0.0, 16.0, 0.0},
        {12.5, -0.25, 12.5, -0.25},
        {1.0 / 3.0, 2.0 / 3.0, double(float(1.0 / 3.0)), double(float(2.0 / 3.0))},
        {-4.75, 1e-3, -4.75, double(1e-3f)},
        {100000.3, 0.0, 100000.296875, 0.0},
        {16777217.0, 0.0, 16777216.0, 0.0}, // past 24 significant bits
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.position);
        ClockMessage* message = ClockMessage::create(mm(), kClockSource, kClockTarget, ClockMessage::kClockLocate);
        message->setPosition(row.position);
        message->setValue2(row.value2);
        const Bytes bytes = writeBinary(message);
        // The own segment closes the record: header, position, value2, intValue.
        const size_t own = bytes.size() - ClockMessage::kSegmentSize;
        // The second word of a segment header is the segment's size in bytes. Here it is 20: 8 for
        // the header and 4 each for the three fields, which puts the position at offset 8 and
        // value2 at offset 12.
        EXPECT_EQ(loadU32(bytes, own + 4), ClockMessage::kSegmentSize);
        EXPECT_EQ(f32At(bytes, own + 8), float(row.position));
        EXPECT_EQ(f32At(bytes, own + 12), float(row.value2));

        ClockMessage* back = ClockMessage::cast(readBinary(bytes));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->getPosition(), row.expectedPosition);
        EXPECT_EQ(back->getValue2(), row.expectedValue2);
        // An object obtained from a reader carries a reference that belongs to the caller, so it
        // is given back on each pass.
        back->release();
    }
}

TEST_F(ClockEventsTest, PositionsReadBackTheSameFromATextFile)
{
    // Values the text form's six decimals carry exactly as the binary form's single precision.
    const double positions[] = {0.1, 16.0, 12.5, -4.75, 1234.5678, 100000.3};
    // The decimal text is parsed and narrowed to a float, so the result must equal the written
    // double rounded the same way. 1234.5678, for instance, needs only four of the six decimals,
    // so the text loses nothing before the narrowing.
    for (double position : positions) {
        SCOPED_TRACE(position);
        ClockMessage* message = ClockMessage::create(mm(), kClockSource, kClockTarget, ClockMessage::kClockStart);
        message->setPosition(position);
        ClockMessage* back = ClockMessage::cast(readTextFile(writeTextFile(message), ClockMessage::kTypeCode));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->getPosition(), double(float(position)));
        back->release();
    }
}

TEST_F(ClockEventsTest, ClockTextLineHoldsTheFieldsInOrder)
{
    ClockMessage* message = ClockMessage::create(mm(), kClockSource, kClockTarget, ClockMessage::kClockLocate);
    message->setPosition(12.5);
    message->setIntValue(3);
    message->setValue(9);
    // Each "^" opens a segment: first the event type, then source, target and value, then
    // position, value2 and the integer value. A non-zero number is written with six decimals, as
    // 12.500000, while zero is shortened to 0.0.
    EXPECT_EQ(writeText(message), "zpt1\n\"clkm\",1,1,0,^,7006,^,2:0:3:7,2:0:1:1,9,^,12.500000,0.0,3,\n");
}

// ---------------------------------------------------------------------------------------------
// round trips of every class in both forms

struct RoundTrip {
    const char* name;
    // Used twice: the binary test expects this code in the root record, and the text test passes
    // it to the reader as the class to look for.
    uint32_t typeCode;
    std::vector<uint32_t> segments; // sizes of the root's segments, in order
    // The event is built only when a test calls this with its own fixture and manager. The table
    // itself therefore holds no objects and can be made anew by each test.
    std::function<Event*(ClockEventsTest*, MemoryManager*)> make;
    std::function<void(Event* back, Event* original)> check;
};

// Compares the fields that come from the base classes, for commands and messages alike. The
// class-specific fields are left to each case's check function.
void expectSameAddressing(Event* back, Event* original)
{
    ASSERT_NE(back, nullptr);
    // The static_casts below depend on this line: the dynamic_cast looks only at the original, and
    // equal type codes make the same cast valid for the copy. A failed ASSERT leaves this helper
    // but not the calling test.
    ASSERT_EQ(back->getTypeCode(), original->getTypeCode());
    EXPECT_EQ(back->getType(), original->getType());
    EXPECT_EQ(back->getTarget(), original->getTarget());
    if (Command* c = dynamic_cast<Command*>(original)) {
        EXPECT_EQ(static_cast<Command*>(back)->getSource(), c->getSource());
        EXPECT_EQ(static_cast<Command*>(back)->getValue(), c->getValue());
        EXPECT_EQ(static_cast<Command*>(back)->getUndoRefNum(), c->getUndoRefNum());
    }
    if (Message* m = dynamic_cast<Message*>(original)) {
        EXPECT_EQ(static_cast<Message*>(back)->getSource(), m->getSource());
        EXPECT_EQ(static_cast<Message*>(back)->getValue(), m->getValue());
    }
}

// A carried object read back is a copy of its own, held only by the event once the stream
// and the pool are gone.
void expectCopy(Object* back, Object* original)
{
    // An empty slot has to read back as an empty slot. A null original therefore ends the
    // comparison here, before any pointer is followed.
    if (!original) {
        EXPECT_EQ(back, nullptr);
        return;
    }
    ASSERT_NE(back, nullptr);
    EXPECT_NE(back, original);
    EXPECT_EQ(back->getTypeCode(), original->getTypeCode());
    // Holds only after the pool has been drained, which is why both round-trip tests drain between
    // reading and checking.
    EXPECT_EQ(back->getRefCount(), 1u);
}

void expectSameString(Object* back, Object* original)
{
    expectCopy(back, original);
    // A failed ASSERT inside expectCopy returns only from expectCopy, so both pointers are tested
    // again here before the characters are compared.
    if (back && original) {
        EXPECT_STREQ(static_cast<String*>(back)->getChars(), static_cast<String*>(original)->getChars());
    }
}

std::vector<RoundTrip> roundTrips()
{
    std::vector<RoundTrip> cases;
    // The original still holds full doubles, so it is narrowed to float before the comparison. The
    // same check then serves both stream forms.
    const auto checkClock = [](Event* b, Event* o) {
        auto* back = static_cast<ClockMessage*>(b);
        auto* original = static_cast<ClockMessage*>(o);
        EXPECT_EQ(back->getPosition(), double(float(original->getPosition())));
        EXPECT_EQ(back->getValue2(), double(float(original->getValue2())));
        EXPECT_EQ(back->getIntValue(), original->getIntValue());
    };
    // The three sizes are the event, message and clock segments. The value -123456789012 does not
    // fit in 32 bits and 0xFFFFFFFF fills the integer field, so a narrowed field would show.
    cases.push_back({"clock locate", ClockMessage::kTypeCode, {12, 32, 20},
                     [](ClockEventsTest*, MemoryManager* mm) -> Event* {
                         ClockMessage* m = ClockMessage::create(mm, kClockSource, kClockTarget, ClockMessage::kClockLocate);
                         m->setPosition(12.5);
                         m->setValue2(0.75);
                         m->setIntValue(0xFFFFFFFFu);
                         m->setValue(-123456789012LL);
                         return m;
                     },
                     checkClock});
    // A message straight from create<> with no setup writes segments of the same sizes as a filled
    // one, as the fields have fixed widths.
    cases.push_back({"clock default", ClockMessage::kTypeCode, {12, 32, 20},
                     [](ClockEventsTest*, MemoryManager* mm) -> Event* { return create<ClockMessage>(mm); },
                     checkClock});

    const auto checkRecord = [](Event* b, Event* o) {
        auto* back = static_cast<RecordCommand*>(b);
        auto* original = static_cast<RecordCommand*>(o);
        EXPECT_EQ(back->getPortId(), original->getPortId());
        expectSameString(back->getFileObject(), original->getFileObject());
        expectSameString(back->getRecPath(), original->getRecPath());
        // The object in this slot may be a list as well as null, so only its type and ownership
        // are compared, without treating it as a string as the two naming slots are.
        expectCopy(back->getObject2(), original->getObject2());
        EXPECT_EQ(back->getTake(), original->getTake());
        // The beat is not part of the record.
        EXPECT_EQ(back->getBeat(), 0.0);
    };
    // The last segment is 28 bytes: an 8-byte header, then port id, three object references and
    // take at 4 bytes each. The carried strings are records of their own, so their length does not
    // change this number.
    cases.push_back({"record start", RecordCommand::kTypeCode, {12, 40, 28},
                     [](ClockEventsTest* t, MemoryManager* mm) -> Event* {
                         RecordCommand* c = RecordCommand::create(mm, kClockSource, kHub, 8005, -1, t->str("Main"), nullptr);
                         c->setRecPath(t->str("/home/user/Music/Song One"));
                         c->setTake(7);
                         // The beat is given a non-zero value on purpose. If it were written to
                         // the stream, the check for 0.0 on the copy would fail.
                         c->setBeat(32.5);
                         return c;
                     },
                     checkRecord});
    // Puts a list with one element into the buffer slot, so the reader has to restore an object
    // that itself refers to another. 32767 is the largest signed 16-bit port id.
    cases.push_back({"record buffer full", RecordCommand::kTypeCode, {12, 40, 28},
                     [](ClockEventsTest* t, MemoryManager* mm) -> Event* {
                         ArrayList* buffer = ArrayList::create(mm, 0);
                         buffer->add(t->integer(11));
                         return RecordCommand::create(mm, kClockSource, kHub, 8012, 32767, t->str("Drums-3"), buffer);
                     },
                     checkRecord});
    cases.push_back({"record default", RecordCommand::kTypeCode, {12, 40, 28},
                     [](ClockEventsTest*, MemoryManager* mm) -> Event* { return create<RecordCommand>(mm); },
                     checkRecord});

    const auto checkOffline = [](Event* b, Event* o) {
        auto* back = static_cast<OfflineCommand*>(b);
        auto* original = static_cast<OfflineCommand*>(o);
        EXPECT_EQ(back->getFlags(), original->getFlags());
        EXPECT_EQ(back->getEngineId(), original->getEngineId());
        expectCopy(back->getArgObject(), original->getArgObject());
        expectCopy(back->getValueObject(), original->getValueObject());
        expectCopy(back->getExtraEvents(), original->getExtraEvents());
        // The work entity belongs to the writer's domain.
        EXPECT_EQ(back->getData(), nullptr);
    };
    // Four segments, because the class adds to the standard command. That one's 16 bytes are a
    // header and two references. The last 24 are a header, 4 bytes of flags, 8 of engine id and a
    // reference to the extra events.
    cases.push_back({"offline save with extra events", OfflineCommand::kTypeCode, {12, 40, 16, 24},
                     [](ClockEventsTest* t, MemoryManager* mm) -> Event* {
                         ArrayList* updates = ArrayList::create(mm, 0);
                         updates->add(StandardMessage::create(mm, 106, kEngine, kClockTarget, nullptr, nullptr));
                         ArrayList* extra = ArrayList::create(mm, 0);
                         // The extra list holds a complete command with its own payload, so the
                         // events inside the lists must go through the stream as well.
                         extra->add(StandardCommand::create(mm, kClockSource, kClockTarget, 1044, nullptr, t->integer(2)));
                         OfflineCommand* c = OfflineCommand::create(mm, kClockSource, kHub, kEngine, 1501, updates,
                                                                    EntityRef::create(mm, EntityId{2, 1, 5, 1}));
                         c->setExtraEvents(extra);
                         c->setFlags(OfflineCommand::kModelWorkFlags | OfflineCommand::kFlagDone);
                         // The entity is set only so that the null expected on the copy means
                         // something. The pointer is left out of what is written.
                         c->setData(Entity::create(mm, 0, 0));
                         // A value with eight different bytes loses something visible if any part
                         // of the 64 bits is cut off, and the negative undo number on the next
                         // line does the same for a signed field.
                         c->setValue(0x1122334455667788ull);
                         c->setUndoRefNum(-4);
                         return c;
                     },
                     checkOffline});
    cases.push_back({"offline without objects", OfflineCommand::kTypeCode, {12, 40, 16, 24},
                     [](ClockEventsTest*, MemoryManager* mm) -> Event* {
                         // 65535 is the largest 16-bit value, so two parts of the engine id sit at
                         // that limit while the others stay small. Both object slots and the extra
                         // events remain null.
                         OfflineCommand* c = OfflineCommand::create(mm, kClockSource, kHub, EntityId{65535, 7, 65535, 12},
                                                                    7555, nullptr, nullptr);
                         c->setFlags(OfflineCommand::kRemoteManagerFlags);
                         return c;
                     },
                     checkOffline});
    cases.push_back({"offline default", OfflineCommand::kTypeCode, {12, 40, 16, 24},
                     [](ClockEventsTest*, MemoryManager* mm) -> Event* { return create<OfflineCommand>(mm); },
                     checkOffline});
    return cases;
}

TEST_F(ClockEventsTest, EveryClassRoundTripsInBinaryAndWritesTheSameBytesAgain)
{
    allowRecordCommands();
    for (const RoundTrip& rt : roundTrips()) {
        SCOPED_TRACE(rt.name);
        Event* original = rt.make(this, mm());
        // Without this reference the drain after reading would destroy the original, which is
        // still needed for the comparison.
        original->retain();

        const Bytes bytes = writeBinary(original);
        // The size announced by totalStreamSize() has to match what the writer really produced,
        // with the carried objects included.
        ASSERT_EQ(bytes.size(), size_t(original->totalStreamSize()));
        ostrel_test::expectRootRecord(original, bytes, rt.typeCode, rt.segments);

        Object* back = readBinary(bytes);
        // Must come before the check: it gives back the references still waiting in the pool, so
        // that each carried object is left with the single one its event holds.
        dom.drain();
        rt.check(Event::cast(back), original);
        expectSameAddressing(Event::cast(back), original);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->getRefCount(), 1u);
        // Writing the copy again and comparing all bytes catches differences in fields that the
        // check functions do not look at. It works because the fields that are lost on reading,
        // the beat and the work entity, are not written in the first place.
        EXPECT_EQ(writeBinary(back), bytes);
        back->release();
        original->release();
        // Empties the pool before the next case, so counts in one case are not affected by objects
        // from another.
        dom.drain();
    }
}

TEST_F(ClockEventsTest, EveryClassRoundTripsThroughATextFileAndWritesTheSameLinesAgain)
{
    allowRecordCommands();
    for (const RoundTrip& rt : roundTrips()) {
        SCOPED_TRACE(rt.name);
        Event* original = rt.make(this, mm());
        original->retain();
        const std::string path = writeTextFile(original);
        Object* back = readTextFile(path, rt.typeCode);
        dom.drain();
        // The file's contents are added to the failure message, since a text record that cannot be
        // read is easiest to judge from its line.
        ASSERT_NE(back, nullptr) << ostrel_test::readFile(path);
        rt.check(Event::cast(back), original);
        expectSameAddressing(Event::cast(back), original);
        // The file was written from the original, so equal text means the copy produces the same
        // lines, carried objects and reference numbers included.
        EXPECT_EQ(writeText(back), ostrel_test::readFile(path));
        back->release();
        original->release();
        dom.drain();
    }
}

TEST_F(ClockEventsTest, PortIdMinusOneStreamsAllOnes)
{
    // The nested casts turn the 16-bit pattern 65535 into -1 and widen it with its sign. A plain
    // int32_t(65535) would keep the positive number instead.
    RecordCommand* command = RecordCommand::create(mm(), kClockSource, kHub, 8006, int32_t(int16_t(65535)), nullptr, nullptr);
    EXPECT_EQ(command->getPortId(), -1);
    const Bytes bytes = writeBinary(command);
    const size_t own = bytes.size() - RecordCommand::kSegmentSize;
    // The port id is the first field after the 8-byte header. As a 32-bit word, -1 is 0xFFFFFFFF,
    // and the text form prints the same bits unsigned as 4294967295.
    EXPECT_EQ(loadU32(bytes, own + 8), 0xFFFFFFFFu);
    // No object, no reference: the three references are 0.
    EXPECT_EQ(loadU32(bytes, own + 12), 0u);
    EXPECT_EQ(loadU32(bytes, own + 16), 0u);
    EXPECT_EQ(loadU32(bytes, own + 20), 0u);
    // After the port id come the three references and the take, all 0, and then the end of the
    // line.
    EXPECT_TRUE(contains(writeText(command), ",^,4294967295,0,0,0,0,\n"));
}

// ---------------------------------------------------------------------------------------------
// short segments and damaged references

// Keeps `keep` fields of the line's last segment (after its last "^,").
std::string shortenedLine(const std::string& text, int keep)
{
    // Searching from the end finds the last segment of the last record, so the text must finish
    // with the record that is to be shortened.
    const size_t start = text.rfind("^,");
    size_t end = start + 2;
    // Each pass moves past one field and its comma. On "^,8.500000,2.250000,6," a keep of 1 leaves
    // "^,8.500000,", 0 leaves the bare "^," and -1 removes that marker too. The count must not
    // exceed the fields present, because a failed find would wrap the position round to 0.
    for (int i = 0; i < keep; ++i)
        end = text.find(',', end) + 1;
    return text.substr(0, keep < 0 ? start : end) + "\n";
}

TEST_F(ClockEventsTest, ClockSegmentEndingEarlyLeavesTheRestAtZero)
{
    ClockMessage* message = ClockMessage::create(mm(), kClockSource, kClockTarget, ClockMessage::kClockLocate);
    message->setPosition(8.5);
    message->setValue2(2.25);
    message->setIntValue(6);
    message->setValue(4);
    const Bytes bytes = writeBinary(message);
    const std::string text = writeText(message);

    struct Row {
        const char* name;
        // The cut and the keep count describe the same damage for the two forms. The clock segment
        // is 20 bytes, so cutting 8 leaves the header and position, matching one kept field, and
        // cutting 12 leaves only the header, matching none.
        uint32_t cut;   // bytes cut off the binary record
        int keep;       // fields kept in the text line (-1: no own segment)
        double position, value2;
        uint32_t intValue;
    };
    const Row rows[] = {
        {"ends after position", 8, 1, 8.5, 0.0, 0},
        {"ends after value2", 4, 2, 8.5, 2.25, 0},
        {"own segment empty", 12, 0, 0.0, 0.0, 0},
        {"no own segment", 20, -1, 0.0, 0.0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The binary and the text reader are given equally short input and must agree, so both
        // results go through the same checks.
        Object* objects[] = {
            readBinary(ostrel_test::cutLastRecord(bytes, message->streamSize(), ClockMessage::kSegmentSize, row.cut)),
            readText(shortenedLine(text, row.keep), ClockMessage::kTypeCode),
        };
        for (Object* obj : objects) {
            ClockMessage* back = ClockMessage::cast(obj);
            ASSERT_NE(back, nullptr);
            // Type and value lie in the earlier segments, which the cut does not touch, so they
            // must survive in every row.
            EXPECT_EQ(back->getType(), 7006u);
            EXPECT_EQ(back->getValue(), 4);
            EXPECT_EQ(back->getPosition(), row.position);
            EXPECT_EQ(back->getValue2(), row.value2);
            EXPECT_EQ(back->getIntValue(), row.intValue);
            back->release();
        }
    }
}

TEST_F(ClockEventsTest, OfflineSegmentEndingEarlyLeavesExtraEventsNull)
{
    OfflineCommand* command = OfflineCommand::create(mm(), kClockSource, kHub, kEngine, 1516, nullptr, nullptr);
    command->setFlags(OfflineCommand::kFlagReturnToSender);
    // A list is set before writing, so a null on the copy comes from the missing reference and not
    // from an event that had none.
    command->setExtraEvents(ArrayList::create(mm(), 0));
    const uint32_t streamSize = command->streamSize();
    const Bytes bytes = writeBinary(command);
    const std::string text = writeText(command);

    struct Row {
        const char* name;
        uint32_t cut;
        int keep;
        uint32_t flags;
        EntityId engineId;
    };
    // Of the 24 bytes, the last 4 are the extra events reference and the 8 before it the engine
    // id. Cutting 4 therefore keeps flags and engine id, and cutting 12 keeps the flags alone.
    // With all 24 gone the flags read as 0 and the id as a default one.
    const Row rows[] = {
        {"ends after engineId", 4, 2, 2, kEngine},
        {"ends after flags", 12, 1, 2, EntityId{}},
        {"no own segment", 24, -1, 0, EntityId{}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Object* objects[] = {
            readBinary(ostrel_test::cutLastRecord(bytes, streamSize, OfflineCommand::kSegmentSize, row.cut)),
            readText(shortenedLine(text, row.keep), OfflineCommand::kTypeCode),
        };
        for (Object* obj : objects) {
            OfflineCommand* back = OfflineCommand::cast(obj);
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->getType(), 1516u);
            EXPECT_EQ(back->getFlags(), row.flags);
            EXPECT_EQ(back->getEngineId(), row.engineId);
            EXPECT_EQ(back->getExtraEvents(), nullptr);
            EXPECT_EQ(back->getData(), nullptr);
            back->release();
        }
    }
}

// Of the 28-byte segment the cut of 12 removes the last three 4-byte fields, leaving header, port
// id and file object. Path and take are set before writing, so their absence on the copy is a
// result of the cut.
TEST_F(ClockEventsTest, RecordSegmentEndingEarlyLeavesTheRestEmpty)
{
    allowRecordCommands();
    RecordCommand* command = RecordCommand::create(mm(), kClockSource, kHub, 8005, 9, str("Main"), nullptr);
    command->setRecPath(str("/p"));
    command->setTake(2);
    const uint32_t streamSize = command->streamSize();
    const Bytes bytes = writeBinary(command);
    // Cut after the file object: recPath, object2 and take are missing.
    RecordCommand* back = RecordCommand::cast(readBinary(ostrel_test::cutLastRecord(bytes, streamSize, RecordCommand::kSegmentSize, 12)));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getPortId(), 9);
    ASSERT_NE(back->getFileObject(), nullptr);
    EXPECT_EQ(back->getRecPath(), nullptr);
    EXPECT_EQ(back->getObject2(), nullptr);
    EXPECT_EQ(back->getTake(), 0u);
    back->release();
}

TEST_F(ClockEventsTest, RecordReaderDropsNamingObjectsThatAreNotStrings)
{
    allowRecordCommands();
    // The writer does not check; the reader must not take a non-String for a name.
    ArrayList* buffer = ArrayList::create(mm(), 0);
    // An Integer stands in the file object slot, and the same list is used as path and as buffer.
    // The list is thus refused in one slot and accepted in the other, which shows that the check
    // belongs to the slot and not to the object.
    RecordCommand* command = RecordCommand::create(mm(), kClockSource, kHub, 8007, 4, integer(5), buffer);
    command->setRecPath(buffer);
    const Bytes bytes = writeBinary(command);
    const std::string path = writeTextFile(command);
    // Discards anything logged while writing, so the message looked for below can come only from
    // the readers.
    logs.take();
    Object* objects[] = {readBinary(bytes), readTextFile(path, RecordCommand::kTypeCode)};
    for (Object* obj : objects) {
        RecordCommand* back = RecordCommand::cast(obj);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->getFileObject(), nullptr);
        EXPECT_EQ(back->getRecPath(), nullptr);
        // The buffer slot takes whatever buffer object was written.
        ASSERT_NE(back->getObject2(), nullptr);
        EXPECT_EQ(back->getObject2()->getTypeCode(), ArrayList::kTypeCode);
        EXPECT_EQ(back->getPortId(), 4);
        back->release();
    }
    const std::string said = logs.take();
    // The wrong object is dropped by way of the failed cast to String, which logs this complaint
    // and yields null. Reading then goes on, as the intact port id shows.
    EXPECT_TRUE(contains(said, "String: illegal cast!")) << said;
    dom.drain();
}

TEST_F(ClockEventsTest, ReferencesToObjectsTheStreamNeverHeldReadAsNull)
{
    allowRecordCommands();
    // Reference numbers that name nothing written before: the fields stay empty, no crash.
    const std::string text = "zpt1\n"
                             "\"rccm\",1,1,0,^,8007,^,2:0:3:7,1:0:1:1,0,0,^,3,41,42,43,5,\n"
                             "\"oflc\",2,1,0,^,1501,^,2:0:3:7,1:0:1:1,0,0,^,44,45,^,18,2:0:0:0,46,\n";
    // Both records are read from one stream, so the second also proves that the first left the
    // reader at the right place.
    TextFileObjectInputStream* in = ostrel_test::textReader(mm(), text);
    // The "zpt1" line stands before the records and has to be consumed before the first
    // readObject().
    in->readVersion();
    RecordCommand* record = RecordCommand::cast(in->readObject());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->getPortId(), 3);
    EXPECT_EQ(record->getFileObject(), nullptr);
    EXPECT_EQ(record->getRecPath(), nullptr);
    EXPECT_EQ(record->getObject2(), nullptr);
    // The take follows the three unresolved references on the line. Reading 5 here means each of
    // them used up its field although it named no object.
    EXPECT_EQ(record->getTake(), 5u);
    OfflineCommand* offline = OfflineCommand::cast(in->readObject());
    ASSERT_NE(offline, nullptr);
    EXPECT_EQ(offline->getFlags(), 18u);
    EXPECT_EQ(offline->getEngineId(), kEngine);
    EXPECT_EQ(offline->getArgObject(), nullptr);
    EXPECT_EQ(offline->getValueObject(), nullptr);
    EXPECT_EQ(offline->getExtraEvents(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// class records

TEST_F(ClockEventsTest, RowsListTheClockAndOfflineClassesOnly)
{
    // Checks the table that the registrar works from, then the record that RecordCommand makes for
    // itself.
    const ClassRowList list = clockEventRows();
    struct Expected {
        uint32_t order, typeCode;
        const char* className;
        const char* tag;
        uint32_t size;
    };
    // The sizes come from sizeof, so they follow the classes when a field is added. Order, names
    // and tags are literals and must be changed here along with the rows.
    const Expected expected[] = {
        {55, fourCC("clkm"), "ClockMessage", "StandardMsg", uint32_t(sizeof(ClockMessage))},
        {71, fourCC("oflc"), "OfflineCommand", "PropCmd", uint32_t(sizeof(OfflineCommand))},
    };
    // An ASSERT, because the loop below indexes the expected table with the list's own count and
    // would run past its end if a row were added.
    ASSERT_EQ(list.count, 2u);
    for (size_t i = 0; i < list.count; ++i) {
        const ClassRow& row = list.rows[i];
        SCOPED_TRACE(expected[i].className);
        EXPECT_EQ(row.order, expected[i].order);
        EXPECT_EQ(row.typeCode, expected[i].typeCode);
        EXPECT_STREQ(row.className, expected[i].className);
        EXPECT_STREQ(row.shortTag, expected[i].tag);
        EXPECT_EQ(row.instanceSize, expected[i].size);
        EXPECT_NE(row.factory, nullptr);
        ASSERT_NE(row.makeDefault, nullptr);
        // Calls the row's function instead of only testing that it exists. The type code of the
        // object it makes ties the function to the row it stands in.
        Object* made = row.makeDefault(mm());
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->getTypeCode(), row.typeCode);
    }
    // The record command's record exists only on request.
    ObjectMeta* meta = RecordCommand::createObjectMeta(mm());
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(meta->getDescribedTypeCode(), fourCC("rccm"));
    EXPECT_STREQ(meta->getClassName(), "RecordCommand");
    EXPECT_STREQ(meta->getShortName(), "RecCmd");
    EXPECT_NE(meta->getNewFromStreamProc(), nullptr);
}

// allowRecordCommands() is left out here on purpose. Writing works without a class record, while
// each reader has to look the class up and gives null with its own log message.
TEST_F(ClockEventsTest, RecordCommandWithoutItsRecordReadsAsNothing)
{
    RecordCommand* command = RecordCommand::create(mm(), kClockSource, kHub, 8005, 1, nullptr, nullptr);
    const Bytes bytes = writeBinary(command);
    const std::string path = writeTextFile(command);
    logs.take();
    uint32_t error = 0;
    EXPECT_EQ(readBinary(bytes, &error), nullptr);
    EXPECT_EQ(readTextFile(path, RecordCommand::kTypeCode), nullptr);
    const std::string said = logs.take();
    EXPECT_TRUE(contains(said, "BOIS: no meta")) << said;
    EXPECT_TRUE(contains(said, "TFOIS: ERR no meta")) << said;
}

// ---------------------------------------------------------------------------------------------
// clones

TEST_F(ClockEventsTest, ClockCloneCopiesEveryFieldAndStandsAlone)
{
    ClockMessage* original = ClockMessage::create(mm(), kClockSource, kClockTarget, ClockMessage::kClockLocate);
    original->setPosition(12.5);
    original->setIntValue(3);
    original->setValue(9);
    original->setValue2(0.5);
    // The clone keeps the clock message class, unlike that of an offline command, which comes back
    // as a plain standard command.
    ClockMessage* copy = original->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, original);
    EXPECT_EQ(copy->getTypeCode(), ClockMessage::kTypeCode);
    EXPECT_EQ(copy->getType(), 7006u);
    EXPECT_EQ(copy->getSource(), kClockSource);
    EXPECT_EQ(copy->getTarget(), kClockTarget);
    EXPECT_EQ(copy->getPosition(), 12.5);
    EXPECT_EQ(copy->getValue2(), 0.5);
    EXPECT_EQ(copy->getIntValue(), 3u);
    EXPECT_EQ(copy->getValue(), 9);
    EXPECT_EQ(copy->ownerManager(), mm());
    EXPECT_EQ(copy->getRefCount(), 1u);

    // A subscriber's clone is its own: later changes to either do not reach the other.
    copy->retain();
    original->setPosition(1.0);
    copy->setTarget(kHub);
    EXPECT_EQ(copy->getPosition(), 12.5);
    EXPECT_EQ(original->getTarget(), kClockTarget);
    dom.drain();
    EXPECT_EQ(copy->getRefCount(), 1u);
    EXPECT_EQ(copy->getPosition(), 12.5);

    logs.take();
    copy->print();
    EXPECT_EQ(logs.take(), "[Message]");
    copy->release();
}

// An unsupported clone gives null and a log message. The key stays at 2, one reference from
// creation and one from the command, so the refused call took none.
TEST_F(ClockEventsTest, RecordCommandHasNoClone)
{
    String* key = str("Alt");
    RecordCommand* command = RecordCommand::create(mm(), kClockSource, kHub, 8007, 1, key, nullptr);
    logs.take();
    EXPECT_EQ(command->clone(), nullptr);
    EXPECT_TRUE(contains(logs.take(), "Clone not supported for this object!"));
    EXPECT_EQ(key->getRefCount(), 2u);
}

TEST_F(ClockEventsTest, OfflineCloneIsAStandardCommandWithItsOwnPayloads)
{
    ArrayList* updates = ArrayList::create(mm(), 0);
    updates->add(integer(1));
    EntityRef* ref = EntityRef::create(mm(), EntityId{2, 1, 5, 1});
    OfflineCommand* original = OfflineCommand::create(mm(), kClockSource, kHub, kEngine, 1513, updates, ref);
    // Flags, work entity, extra events and value are all filled in although the clone has no use
    // for them. The value of 5, for instance, is expected as 0 on the copy, while the undo number
    // 21 is carried over.
    original->setFlags(0x3F);
    original->setData(Entity::create(mm(), 0, 0));
    original->setExtraEvents(ArrayList::create(mm(), 0));
    original->setUndoRefNum(21);
    original->setValue(5);

    StandardCommand* copy = original->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getTypeCode(), StandardCommand::kTypeCode);
    // A caller that clones an offline command can't cast the result back to OfflineCommand, so it
    // has no way to ask the copy for the flags or the engine id.
    EXPECT_EQ(OfflineCommand::cast(copy), nullptr);
    EXPECT_EQ(copy->getType(), 1513u);
    EXPECT_EQ(copy->getSource(), kClockSource);
    EXPECT_EQ(copy->getTarget(), kHub);
    EXPECT_EQ(copy->getUndoRefNum(), 21);
    EXPECT_EQ(copy->getValue(), 0u);
    ASSERT_NE(copy->getArgObject(), nullptr);
    ASSERT_NE(copy->getValueObject(), nullptr);
    EXPECT_NE(copy->getArgObject(), updates);
    EXPECT_NE(copy->getValueObject(), ref);
    // The pointers differ but the contents agree, so the payload was copied and not shared.
    EXPECT_TRUE(copy->getValueObject()->equals(ref));

    // The clone's payloads outlive the original and all it held.
    copy->retain();
    // Only the clone has been retained, so the original, its list and its reference object are
    // gone after this. The list of the clone is then left with a single holder, the clone itself.
    dom.drain();
    ArrayList* list = ArrayList::cast(copy->getArgObject());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getRefCount(), 1u);
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ(Integer::cast(list->get(0))->getValue(), 1);
    EXPECT_EQ(copy->getValueObject()->getRefCount(), 1u);
    copy->release();
}

// ---------------------------------------------------------------------------------------------
// undo, keys, casts, print texts

TEST_F(ClockEventsTest, UndoForms)
{
    // A null undo command can mean two things, and the log tells them apart: a record command
    // returns null silently, while an offline command whose type has no undo reports it.
    RecordCommand* record = RecordCommand::create(mm(), kClockSource, kHub, 8005, 1, nullptr, nullptr);
    logs.take();
    EXPECT_EQ(record->getUndoCommand(), nullptr);
    EXPECT_EQ(logs.take(), ""); // recording is not undone, and that is no error

    // Offline commands undo as standard commands do.
    OfflineCommand* redo = OfflineCommand::create(mm(), kClockSource, kHub, kEngine,
                                                  StandardCommand::kProxyRedoCommand, nullptr, nullptr);
    // The undo command carries the same number as the redo it answers. That number is how the pair
    // stays linked, so 8 must come through unchanged.
    redo->setUndoRefNum(8);
    StandardCommand* undo = StandardCommand::cast(redo->getUndoCommand());
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(undo->getType(), StandardCommand::kProxyUndoCommand);
    EXPECT_EQ(undo->getUndoRefNum(), 8);
    OfflineCommand* save = OfflineCommand::create(mm(), kClockSource, kHub, kEngine, 1501, nullptr, nullptr);
    logs.take();
    EXPECT_EQ(save->getUndoCommand(), nullptr);
    EXPECT_TRUE(contains(logs.take(), "SUBCLASS SHOULD IMPLEMENT"));
}

TEST_F(ClockEventsTest, SubscriptionKeysAreTheBareType)
{
    // The expected key is the event type times 100000: 7001 gives 700100000 and 8013 gives
    // 801300000.
    struct Row {
        const char* name;
        Event* event;
        uint64_t key;
    };
    // Position 99 and integer value 7 are set to show that neither finds its way into the key,
    // which stays 700500000. A subscriber can therefore find the event by type without knowing
    // what it carries.
    ClockMessage* withPosition = ClockMessage::create(mm(), kClockSource, kClockTarget, 7005);
    withPosition->setPosition(99.0);
    withPosition->setIntValue(7);
    const Row rows[] = {
        {"start", ClockMessage::create(mm(), kClockSource, kClockTarget, 7001), 700100000u},
        {"locate", ClockMessage::create(mm(), kClockSource, kClockTarget, 7006), 700600000u},
        {"record ended", ClockMessage::create(mm(), kClockSource, kClockTarget, 7022), 702200000u},
        {"other clock event with values", withPosition, 700500000u},
        {"record", RecordCommand::create(mm(), kClockSource, kHub, 8013, 2, nullptr, nullptr), 801300000u},
        {"offline", OfflineCommand::create(mm(), kClockSource, kHub, kEngine, 7555, nullptr, nullptr), 755500000u},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.event->hash(), row.key) << row.name;
}

TEST_F(ClockEventsTest, CastsAcceptTheirClassAndRefuseOthers)
{
    ClockMessage* clock = ClockMessage::create(mm(), kClockSource, kClockTarget, 7001);
    OfflineCommand* offline = OfflineCommand::create(mm(), kClockSource, kHub, kEngine, 1501, nullptr, nullptr);
    RecordCommand* record = RecordCommand::create(mm(), kClockSource, kHub, 8005, 1, nullptr, nullptr);
    // Uses type 7001 like the clock message, and the standard command below shares 1501 with the
    // offline one. A refused cast therefore shows that the class decides and not the event type.
    // The two factories also differ in argument order: this one takes the type first.
    StandardMessage* standardMessage = StandardMessage::create(mm(), 7001, kClockSource, kClockTarget, nullptr, nullptr);
    StandardCommand* standardCommand = StandardCommand::create(mm(), kClockSource, kHub, 1501, nullptr, nullptr);
    struct Row {
        const char* name;
        // The cast is stored as a function so that it runs inside the loop, after the log has been
        // emptied. Casting while the table is being built would mix the messages of all rows.
        std::function<Object*()> cast;
        Object* expected;
        const char* complaint;
    };
    const Row rows[] = {
        {"clock", [&] { return ClockMessage::cast(clock); }, clock, nullptr},
        {"clock as message", [&] { return Message::cast(clock); }, clock, nullptr},
        {"offline", [&] { return OfflineCommand::cast(offline); }, offline, nullptr},
        {"offline as command", [&] { return Command::cast(offline); }, offline, nullptr},
        {"record", [&] { return RecordCommand::cast(record); }, record, nullptr},
        {"standard message as clock", [&] { return ClockMessage::cast(standardMessage); }, nullptr,
         "ClockMessage: illegal cast!"},
        {"standard command as offline", [&] { return OfflineCommand::cast(standardCommand); }, nullptr,
         "OfflineCommand: illegal cast!"},
        {"record as offline", [&] { return OfflineCommand::cast(record); }, nullptr, "OfflineCommand: illegal cast!"},
        {"null", [&] { return ClockMessage::cast(nullptr); }, nullptr, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        logs.take();
        EXPECT_EQ(row.cast(), row.expected);
        const std::string said = logs.take();
        // A row without a complaint must also stay quiet. That includes the null row: casting null
        // gives null and is not reported as an illegal cast.
        if (row.complaint)
            EXPECT_TRUE(contains(said, row.complaint)) << said;
        else
            EXPECT_FALSE(contains(said, "illegal cast")) << said;
    }
}

TEST_F(ClockEventsTest, PrintTexts)
{
    // The clock message prints the base text alone, with no type and no line end. The two commands
    // print their class name, the event type and a newline.
    const std::pair<Object*, const char*> rows[] = {
        {ClockMessage::create(mm(), kClockSource, kClockTarget, 7002), "[Message]"},
        {RecordCommand::create(mm(), kClockSource, kHub, 8011, 1, nullptr, nullptr), "RecordCommand[eventType: 8011]\n"},
        {OfflineCommand::create(mm(), kClockSource, kHub, kEngine, 1510, nullptr, nullptr),
         "OfflineCommand[eventType: 1510]\n"},
    };
    for (const auto& [event, text] : rows) {
        logs.take();
        event->print();
        EXPECT_EQ(logs.take(), text);
    }
}

// ---------------------------------------------------------------------------------------------
// walks

std::vector<Object*> gClockReached;

// The visitor is given a plain function with no captured state, so the objects are gathered in a
// global list, which has to be cleared before each walk. The pointers are compared by address and
// no reference is taken.
void collect(Visitor*, Object* obj, Object*) { gClockReached.push_back(obj); }

// The order of a walk is fixed: the event itself, then its objects in the order of its fields. For
// a record command that is file object, path and buffer, even though the path is set last here.
// Empty slots are passed over, so the bare command reaches only itself.
TEST_F(ClockEventsTest, TraverseReachesTheCommandAndWhatItCarries)
{
    String* key = str("Main");
    String* path = str("/p");
    Integer* buffer = integer(3);
    RecordCommand* record = RecordCommand::create(mm(), kClockSource, kHub, 8006, 1, key, buffer);
    record->setRecPath(path);
    RecordCommand* bare = RecordCommand::create(mm(), kClockSource, kHub, 8006, 1, nullptr, nullptr);

    Integer* arg = integer(1);
    EntityRef* value = EntityRef::create(mm(), kClockSource);
    ArrayList* extra = ArrayList::create(mm(), 0);
    OfflineCommand* offline = OfflineCommand::create(mm(), kClockSource, kHub, kEngine, 1501, arg, value);
    offline->setExtraEvents(extra);
    ClockMessage* clock = ClockMessage::create(mm(), kClockSource, kClockTarget, 7001);

    struct Row {
        const char* name;
        Event* root;
        std::vector<Object*> reached;
    };
    const Row rows[] = {
        {"record", record, {record, key, path, buffer}},
        {"record without objects", bare, {bare}},
        {"offline", offline, {offline, arg, value, extra}},
        {"clock", clock, {clock}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        gClockReached.clear();
        row.root->traverse(FunctionVisitor::create(mm(), collect, nullptr), nullptr);
        EXPECT_EQ(gClockReached, row.reached);
        // Walks the same event with the base Visitor, which has no function to call. Nothing is
        // compared: the walk only has to run to its end.
        row.root->traverse(Visitor::create(mm()), nullptr);
    }
}

} // namespace
