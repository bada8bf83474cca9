// Stream forms of the model-edit and preset events: exact segments, round trips in the binary
// and the text form through the classes' own records, references of the wrong class or to
// nothing, segments an older writer cut short, and the file message that is never streamed.

#include "base/BaseFixture.h"
#include "support/StreamRoundTrip.h"

#include "base/ArrayList.h"
#include "base/ClassRow.h"
#include "base/FileHeader.h"
#include "base/Integer.h"
#include "base/Message.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "event/EventLayer.h"
#include "event/FileMessage.h"
#include "event/ModelEditCommand.h"
#include "event/ModelEditedMessage.h"
#include "event/PresetCommand.h"
#include "event/PresetMessage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace ostrel_base;
using namespace ostrel_event;

namespace {

// Checks that events of four classes survive being written to a stream and read back. One table of
// sample events feeds three tests: exact binary segment sizes, a binary round trip and a text
// round trip, where the event read back is compared field by field with its original and then
// written again to give identical output. Hand-written text records and a shortened binary record
// cover input the current writers would not produce. The tests lean on the fixture's pool and log
// capture: draining the pool shows who owns an object, and emptying the log before a step ties
// later messages to that step.
constexpr EntityId kStreamSource{9, 0, 1, 1};
constexpr EntityId kStreamDispatcher{1, 0, 1, 1};
// Four different parts, so a swapped or dropped part shows up in a comparison. The hand-written
// text records below spell these ids out as 9:0:1:1, 1:0:1:1 and 2:3:4:5, so changing a constant
// means changing those strings too.
constexpr EntityId kStreamModel{2, 3, 4, 5};

using ostrel_test::contains;

using ostrel_test::Bytes;

// Compares by content, because an object read back is a new instance and pointers differ. It
// recurses through lists, so a list must not contain itself.
bool sameObject(Object* a, Object* b)
{
    // Null equals only null. This lets optional fields go through the same check as filled ones.
    if (!a || !b)
        return a == b;
    // The static_casts below rely on this test: once the type codes agree, b is taken to have the
    // class that the dynamic_cast finds for a.
    if (a->getTypeCode() != b->getTypeCode())
        return false;
    if (ArrayList* la = dynamic_cast<ArrayList*>(a)) {
        ArrayList* lb = static_cast<ArrayList*>(b);
        // The sizes must agree before the loop, which indexes both lists with a's size. Order
        // counts: the elements are compared position by position.
        if (la->size() != lb->size())
            return false;
        for (uint32_t i = 0; i < la->size(); ++i)
            if (!sameObject(la->get(i), lb->get(i)))
                return false;
        return true;
    }
    // Messages are matched on type, value, source and target only. Anything a subclass adds is not
    // compared here, which is enough for the plain Message in the extra events list.
    if (Message* ma = dynamic_cast<Message*>(a)) {
        Message* mb = static_cast<Message*>(b);
        return ma->getType() == mb->getType() && ma->getValue() == mb->getValue() &&
               ma->getSource() == mb->getSource() && ma->getTarget() == mb->getTarget();
    }
    return a->equals(b);
}

// Every field of one of the four streamed classes, compared with its original.
void expectSameEvent(Object* backObj, Object* originalObj)
{
    // An ASSERT in a helper leaves only the helper, not the calling test. A caller that goes on to
    // use the object has to check for null itself.
    ASSERT_NE(backObj, nullptr);
    ASSERT_EQ(backObj->getTypeCode(), originalObj->getTypeCode());
    // Reading must build a new object; getting the original pointer back would make all the
    // comparisons below trivially true.
    EXPECT_NE(backObj, originalObj);
    Event* back = Event::cast(backObj);
    Event* original = Event::cast(originalObj);
    EXPECT_EQ(back->getType(), original->getType());
    EXPECT_EQ(back->getTarget(), original->getTarget());
    // The shared levels come first: an event is compared as a Command or as a Message, and then
    // the block for its own class adds that class's fields.
    if (auto* o = dynamic_cast<Command*>(original)) {
        auto* b = static_cast<Command*>(back);
        EXPECT_EQ(b->getSource(), o->getSource());
        EXPECT_EQ(b->getValue(), o->getValue());
        EXPECT_EQ(b->getUndoRefNum(), o->getUndoRefNum());
    }
    if (auto* o = dynamic_cast<Message*>(original)) {
        auto* b = static_cast<Message*>(back);
        EXPECT_EQ(b->getSource(), o->getSource());
        EXPECT_EQ(b->getValue(), o->getValue());
    }
    // The second condition repeats what the assertion on type codes already established, so the
    // static_cast inside applies only to a ModelEditCommand.
    if (auto* o = ModelEditCommand::cast(originalObj); o && backObj->getTypeCode() == ModelEditCommand::kTypeCode) {
        auto* b = static_cast<ModelEditCommand*>(backObj);
        // Object fields go through sameObject because they were rebuilt by the reader; ids and
        // words are compared directly.
        EXPECT_TRUE(sameObject(b->getArgObject(), o->getArgObject()));
        EXPECT_TRUE(sameObject(b->getModelObject(), o->getModelObject()));
        EXPECT_EQ(b->getModelId(), o->getModelId());
        EXPECT_EQ(b->getIndex(), o->getIndex());
        EXPECT_EQ(b->getIndex2(), o->getIndex2());
        EXPECT_EQ(b->getFlags(), o->getFlags());
        EXPECT_TRUE(sameObject(b->getExtraEvents(), o->getExtraEvents()));
        EXPECT_TRUE(sameObject(b->getCreateArg(), o->getCreateArg()));
        EXPECT_TRUE(sameObject(b->getArg2List(), o->getArg2List()));
        EXPECT_EQ(b->getUiDomainId(), o->getUiDomainId());
        EXPECT_EQ(b->getEngineId(), o->getEngineId());
        EXPECT_TRUE(sameObject(b->getIoConfig(), o->getIoConfig()));
    }
    if (originalObj->getTypeCode() == ModelEditedMessage::kTypeCode) {
        auto* o = static_cast<ModelEditedMessage*>(originalObj);
        auto* b = static_cast<ModelEditedMessage*>(backObj);
        EXPECT_TRUE(sameObject(b->getName(), o->getName()));
        EXPECT_TRUE(sameObject(b->getText2(), o->getText2()));
        EXPECT_EQ(b->getModelId(), o->getModelId());
        EXPECT_TRUE(sameObject(b->getList(), o->getList()));
    }
    if (originalObj->getTypeCode() == PresetCommand::kTypeCode) {
        auto* o = static_cast<PresetCommand*>(originalObj);
        auto* b = static_cast<PresetCommand*>(backObj);
        EXPECT_EQ(b->getPresetNum(), o->getPresetNum());
        EXPECT_EQ(b->getSelectNum(), o->getSelectNum());
    }
    // The three plain words and the preset number sit next to each other in the class's data, so
    // each is compared by its own getter to catch two that changed places.
    if (originalObj->getTypeCode() == PresetMessage::kTypeCode) {
        auto* o = static_cast<PresetMessage*>(originalObj);
        auto* b = static_cast<PresetMessage*>(backObj);
        EXPECT_EQ(b->getDeletedNum(), o->getDeletedNum());
        EXPECT_EQ(b->getPresetNum(), o->getPresetNum());
        EXPECT_EQ(b->getWord2(), o->getWord2());
        EXPECT_EQ(b->getWord3(), o->getWord3());
        EXPECT_EQ(b->getPresetId(), o->getPresetId());
        EXPECT_TRUE(sameObject(b->getName(), o->getName()));
        EXPECT_TRUE(sameObject(b->getDetail(), o->getDetail()));
    }
}

// Adds the class rows the reader needs and short builders for field values. Without the rows set
// up here the reading domain would not know which class a type code in a record belongs to.
class ModelEditStreamTest : public ostrel_test::StreamTest<ostrel_test::BaseTest> {
protected:
    // The reading domain knows the base classes and this family through their rows.
    void SetUp() override { ostrel_test::addClassRows(dom.domain, {baseClassRows(), modelEditEventRows()}); }

public:
    // The builders are public because the lambdas in streamCases() call them from outside the
    // class.
    String* str(const char* text) { return String::create(mm(), text); }
    Integer* integer(int32_t v) { return Integer::create(mm(), v); }
    // An empty item list gives an empty ArrayList, not null. The wrong-class cases use that to
    // tell a surviving list from a missing one.
    ArrayList* listOf(std::initializer_list<Object*> items)
    {
        ArrayList* list = ArrayList::create(mm(), 0);
        for (Object* item : items)
            list->add(item);
        return list;
    }
};

// One event of the family with its fields set, and the sizes of its segments.
struct StreamCase {
    const char* name;
    std::vector<uint32_t> segments; // Event level first
    const char* readerSays;         // what the class's reader prints, or null
    // Builds the event only when a test asks for it. The fixture and memory manager come in as
    // arguments, so the table captures nothing and can be made outside a test.
    std::function<Event*(ModelEditStreamTest*, MemoryManager*)> make;
};

std::vector<StreamCase> streamCases()
{
    using T = ModelEditStreamTest;
    // Segment sizes include an 8-byte header. For ModelEditCommand the last one is 8 + six
    // references of 4 + three ids of 8 + three words of 4 = 68. Adding a field to a class changes
    // its last number here.
    return {
        {"module insert with all twelve fields", {12, 40, 68}, "ModelEditCommand",
         [](T* t, MemoryManager* mm) {
             ModelEditCommand* c =
                 ModelEditCommand::create1201(mm, kStreamSource, kStreamDispatcher, t->str("Ostl_Arpeggiator"), kStreamModel, 4321);
             c->setModelObject(t->listOf({t->integer(11)}));
             c->setIndex(5);
             // A negative index must come back negative in both forms.
             c->setIndex2(-1);
             c->setFlags(1);
             // The list holds another event, so the stream has to write nested objects two levels
             // down: the command, its list, and the message in that list.
             c->setExtraEvents(t->listOf({Message::create(mm, kStreamSource, kStreamModel, 6018, 3)}));
             c->setCreateArg(t->str("-3"));
             c->setArg2List(t->listOf({t->integer(8), t->integer(2)}));
             c->setUiDomainId(EntityId{9, 0, 0, 0});
             c->setEngineId(EntityId{2, 0, 1, 1});
             c->setIoConfig(t->str("stereo"));
             c->setUndoRefNum(17);
             return c;
         }},
        {"import answer, argument and group only", {12, 40, 68}, "ModelEditCommand",
         [](T* t, MemoryManager* mm) {
             // The path holds a space and a comma on purpose. Commas separate fields in the text
             // form, so the string must be written in a way that keeps its own comma from ending
             // the field.
             return ModelEditCommand::create1012(mm, kStreamDispatcher, kStreamSource, t->str("/tmp/a b,c.stk"), t->integer(3));
         }},
        {"one object in two places", {12, 40, 68}, "ModelEditCommand",
         [](T* t, MemoryManager* mm) {
             // The same String goes into both arguments. The round trips check its content;
             // OneObjectInTwoPlacesIsWrittenOnceAndReadBackShared checks that it is still one
             // object afterwards.
             String* path = t->str("/tmp/x");
             return ModelEditCommand::create1013(mm, kStreamSource, kStreamDispatcher, path, path, kStreamModel, 1);
         }},
        {"module added", {12, 32, 28}, nullptr,
         [](T* t, MemoryManager* mm) {
             // The last segment is 8 for the header + three references of 4 + one id of 8 = 28.
             ModelEditedMessage* m = ModelEditedMessage::create(mm, 1202, -77, kStreamModel, kStreamSource, kStreamModel, t->str("Arp-3"),
                                                                t->listOf({t->integer(1), t->str("sub")}));
             m->setText2(t->str("Ostl_Arpeggiator"));
             return m;
         }},
        {"session added, nothing carried", {12, 32, 28}, nullptr,
         [](T*, MemoryManager* mm) {
             // A null reference still takes its 4 bytes, so the sizes are the same as for the
             // filled message above.
             return ModelEditedMessage::create(mm, 1002, 0, kStreamModel, kStreamSource, kStreamModel, nullptr, nullptr);
         }},
        {"delete preset 4", {12, 40, 16}, "PresetCommand",
         [](T*, MemoryManager* mm) { return PresetCommand::createDelete(mm, kStreamSource, kStreamModel, 4); }},
        {"select preset 4", {12, 40, 16}, "PresetCommand",
         [](T*, MemoryManager* mm) { return PresetCommand::createSelect(mm, kStreamSource, kStreamModel, 4); }},
        {"preset changed", {12, 32, 36}, "PresetMessage",
         [](T* t, MemoryManager* mm) {
             // The last segment is 8 for the header + four words of 4 + the name reference, the id
             // and the detail reference at 4 each = 36.
             PresetMessage* m = PresetMessage::create1108(mm, kStreamModel, kStreamSource, 6, t->str("Chorus"), 61, 1, 0);
             m->setDetail(t->listOf({t->integer(120)}));
             m->setDeletedNum(2);
             return m;
         }},
        {"preset deleted", {12, 32, 36}, "PresetMessage",
         [](T*, MemoryManager* mm) { return PresetMessage::create1114(mm, kStreamModel, kStreamSource, 4, 2); }},
    };
}

TEST_F(ModelEditStreamTest, SegmentsAndSizesAreExactInBinary)
{
    for (const StreamCase& sc : streamCases()) {
        SCOPED_TRACE(sc.name);
        Event* event = sc.make(this, mm());
        const Bytes bytes = writeBinary(event);
        // The announced total needs only to be large enough for what was written; the exact sizes
        // are checked by the next call.
        EXPECT_LE(bytes.size(), size_t(event->totalStreamSize()));
        ostrel_test::expectRootRecord(event, bytes, event->getTypeCode(), sc.segments);
    }
}

TEST_F(ModelEditStreamTest, EveryCaseRoundTripsInBinaryAndWritesTheSameBytesAgain)
{
    for (const StreamCase& sc : streamCases()) {
        SCOPED_TRACE(sc.name);
        Event* original = sc.make(this, mm());
        // The factories hand out pooled objects, so without this reference the drain below would
        // destroy the original before it is compared.
        original->retain();
        const Bytes bytes = writeBinary(original);
        // Throws away what building and writing logged, so that the text collected next comes from
        // the reader alone.
        logs.take();
        Object* back = readBinary(bytes);
        const std::string said = logs.take();
        // Draining before the comparison means the event read back must hold its own references to
        // its fields; a field kept alive only by the pool would be gone by now.
        dom.drain();
        expectSameEvent(back, original);
        // Writing the copy again catches differences the getters do not show, such as another
        // order of records or a shared object split in two.
        EXPECT_EQ(writeBinary(back), bytes);
        // The expected lines are exact, for instance "PresetCommand, newFromStreamProc" followed
        // by "PresetCommand.initFromStream". ModelEditedMessage has null here and must print no
        // such line.
        if (sc.readerSays) {
            EXPECT_TRUE(contains(said, std::string(sc.readerSays) + ", newFromStreamProc\n")) << said;
            EXPECT_TRUE(contains(said, std::string(sc.readerSays) + ".initFromStream\n")) << said;
        } else {
            EXPECT_FALSE(contains(said, "newFromStreamProc")) << said;
        }
        EXPECT_FALSE(contains(said, "illegal cast")) << said;
        // Once the stream and the pool are gone, the event holds what it read by itself.
        EXPECT_EQ(back->getRefCount(), 1u);
        // Reading hands the caller one reference that is not in the pool, so the test has to give
        // it back. The second release balances the retain at the top of the loop.
        back->release();
        original->release();
    }
}

TEST_F(ModelEditStreamTest, EveryCaseRoundTripsInTextAndWritesTheSameLinesAgain)
{
    for (const StreamCase& sc : streamCases()) {
        SCOPED_TRACE(sc.name);
        Event* original = sc.make(this, mm());
        original->retain();
        const std::string text = writeText(original);
        // The text reader is also told which type code to expect for the root object.
        Object* back = readText(text, original->getTypeCode());
        dom.drain();
        expectSameEvent(back, original);
        // expectSameEvent has already reported a null result, but it returns here, so the pointer
        // is checked before it is used.
        if (back) {
            EXPECT_EQ(writeText(back), text);
            back->release();
        }
        original->release();
    }
}

TEST_F(ModelEditStreamTest, OneObjectInTwoPlacesIsWrittenOnceAndReadBackShared)
{
    String* path = str("/tmp/x");
    ModelEditCommand* c = ModelEditCommand::create1013(mm(), kStreamSource, kStreamDispatcher, path, path, kStreamModel, 1);
    Object* back = readBinary(writeBinary(c));
    ModelEditCommand* b = ModelEditCommand::cast(back);
    ASSERT_NE(b, nullptr);
    // Compares pointers, not content: two equal Strings would mean that the object was written
    // twice or that the reader did not resolve both references to the same record.
    EXPECT_EQ(b->getArgObject(), b->getCreateArg());
    back->retain();
    dom.drain();
    // With the pool drained, the two references left are those of the command's two fields. A
    // higher count would mean that something else still holds the string.
    EXPECT_EQ(b->getArgObject()->getRefCount(), 2u);
    // Two releases: one for the retain above and one for the reference that reading handed over.
    back->release();
    back->release();
}

TEST_F(ModelEditStreamTest, DefaultInstancesOfEveryRowReadBackToTheSameBytesAndLines)
{
    const ClassRowList rows = modelEditEventRows();
    // A class added to the family must be counted here, and its row then goes through the whole
    // loop.
    ASSERT_EQ(rows.count, 4u);
    for (size_t i = 0; i < rows.count; ++i) {
        const ClassRow& row = rows.rows[i];
        SCOPED_TRACE(row.className);
        ASSERT_NE(row.factory, nullptr);
        ASSERT_NE(row.makeDefault, nullptr);
        // A default instance has whatever its class sets at construction, so this covers the unset
        // state that the filled cases in streamCases() mostly avoid.
        Object* original = row.makeDefault(mm());
        ASSERT_EQ(original->getTypeCode(), row.typeCode);
        const Bytes bytes = writeBinary(original);
        Object* fromBinary = readBinary(bytes);
        ASSERT_NE(fromBinary, nullptr);
        // Only the output is compared here, not the fields: equal bytes and lines show that the
        // defaults are read back as they were written.
        EXPECT_EQ(writeBinary(fromBinary), bytes);
        const std::string text = writeText(original);
        Object* fromText = readText(text, row.typeCode);
        ASSERT_NE(fromText, nullptr);
        EXPECT_EQ(writeText(fromText), text);
        fromBinary->release();
        fromText->release();
    }
}

TEST_F(ModelEditStreamTest, RowsCarryTheRegistrationOrderAndTags)
{
    struct Expected {
        uint32_t order;
        uint32_t typeCode;
        const char* className;
        const char* tag;
    };
    // The type codes are case-sensitive, so "MEdM" and "medc" must keep their exact letters. They
    // are written into each record, and a changed code would stop existing streams from finding
    // their class.
    const Expected expected[] = {
        {56, fourCC("medc"), "ModelEditCommand", "MECmd"},
        {57, fourCC("MEdM"), "ModelEditedMessage", "MEMsg"},
        {66, fourCC("pstc"), "PresetCommand", "PresetCmd"},
        {67, fourCC("prsm"), "PresetMessage", "PresetMsg"},
    };
    const ClassRowList rows = modelEditEventRows();
    // Must be an assertion that stops the test: the loop runs to rows.count and indexes expected
    // with it, so an extra row would read past the end of the array.
    ASSERT_EQ(rows.count, std::size(expected));
    for (size_t i = 0; i < rows.count; ++i) {
        EXPECT_EQ(rows.rows[i].order, expected[i].order);
        EXPECT_EQ(rows.rows[i].typeCode, expected[i].typeCode);
        EXPECT_STREQ(rows.rows[i].className, expected[i].className);
        EXPECT_STREQ(rows.rows[i].shortTag, expected[i].tag);
        // The file message shares 'film' with the file header and must never get a record.
        EXPECT_NE(rows.rows[i].typeCode, FileMessage::kTypeCode);
    }
}

// --- references that are not what the reader expects ---

TEST_F(ModelEditStreamTest, ReferencesOfTheWrongClassReadAsNoneAndAreReported)
{
    struct Row {
        const char* name;
        // Builds an event with an object of the wrong class in a checked field. The setters accept
        // it; the class is tested only when the reader takes the reference back.
        std::function<Event*()> make;
        std::function<std::vector<Object*>(Object*)> checkedFields; // must all be null
        // Text the log must contain after reading, naming the class that the field requires.
        const char* castSays;
        std::function<void(Object*)> rest; // the other fields survive
    };
    const Row rows[] = {
        {"argObject not a String",
         [this] {
             // An Integer stands where a String is required. The valid createArg next to it must
             // still arrive, which shows that one rejected reference does not spoil its
             // neighbours.
             ModelEditCommand* c = ModelEditCommand::create1201(mm(), kStreamSource, kStreamDispatcher, integer(5), kStreamModel, 9);
             c->setCreateArg(str("-1"));
             return c;
         },
         [](Object* o) { return std::vector<Object*>{ModelEditCommand::cast(o)->getArgObject()}; }, "String: illegal cast!",
         [](Object* o) {
             EXPECT_EQ(ModelEditCommand::cast(o)->getModelId(), kStreamModel);
             EXPECT_TRUE(String::cast(ModelEditCommand::cast(o)->getCreateArg())->equalsCString("-1"));
         }},
        {"name and text2 not Strings",
         [this] {
             // Two fields are wrong in different ways, an Integer as the name and a list as the
             // second text, while the empty list in the last field is valid and must come back
             // non-null.
             ModelEditedMessage* m =
                 ModelEditedMessage::create(mm(), 1202, 1, kStreamModel, kStreamSource, kStreamModel, integer(1), listOf({}));
             m->setText2(listOf({}));
             return m;
         },
         [](Object* o) {
             auto* m = ModelEditedMessage::cast(o);
             return std::vector<Object*>{m->getName(), m->getText2()};
         },
         "String: illegal cast!", [](Object* o) { EXPECT_NE(ModelEditedMessage::cast(o)->getList(), nullptr); }},
        {"list not an ArrayList",
         [this] {
             return ModelEditedMessage::create(mm(), 1010, 1, kStreamModel, kStreamSource, kStreamModel, str("S"), str("not a list"));
         },
         [](Object* o) { return std::vector<Object*>{ModelEditedMessage::cast(o)->getList()}; }, "ArrayList: illegal cast!",
         [](Object* o) { EXPECT_NE(ModelEditedMessage::cast(o)->getName(), nullptr); }},
        {"preset name not a String",
         [this] { return PresetMessage::create1108(mm(), kStreamModel, kStreamSource, 3, integer(4), 33, 1, 0); },
         [](Object* o) { return std::vector<Object*>{PresetMessage::cast(o)->getName()}; }, "String: illegal cast!",
         [](Object* o) { EXPECT_EQ(PresetMessage::cast(o)->getPresetId(), 33); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Event* original = row.make();
        original->retain(); // outlives the drains below
        for (int form = 0; form < 2; ++form) {
            SCOPED_TRACE(form == 0 ? "binary" : "text");
            // Clears the log for each form; otherwise the message from the binary pass could
            // satisfy the check in the text pass.
            logs.take();
            Object* back = form == 0 ? readBinary(writeBinary(original))
                                     : readText(writeText(original), original->getTypeCode());
            ASSERT_NE(back, nullptr);
            EXPECT_TRUE(contains(logs.take(), row.castSays));
            for (Object* field : row.checkedFields(back))
                EXPECT_EQ(field, nullptr);
            row.rest(back);
            // The extra reference keeps the object through the drain, which clears what this pass
            // put in the pool. The two releases then undo this retain and the reference from
            // reading.
            back->retain();
            dom.drain();
            back->release();
            back->release();
        }
        original->release();
    }
}

TEST_F(ModelEditStreamTest, ReferencesToObjectsTheStreamNeverHeldReadAsNone)
{
    // Reference numbers 5 to 9 name nothing in this stream.
    const std::string text = "zpt1\n"
                             "\"medc\",1,1,0,^,1201,^,9:0:1:1,1:0:1:1,7,0,^,5,6,2:3:4:5,1,2,1,7,8,9,9:0:0:0,2:0:1:1,5,\n"
                             "\"MEdM\",2,1,0,^,1202,^,2:3:4:5,9:0:1:1,0,^,5,6,2:3:4:5,7,\n"
                             "\"prsm\",3,1,0,^,1108,^,2:3:4:5,9:0:1:1,0,^,3,1,0,0,5,44,6,\n";
    // All three records are read from one stream. They carry the numbers 1 to 3, so the references
    // 5 to 9 cannot match any of them.
    TextFileObjectInputStream* in = ostrel_test::textReader(mm(), text);
    // The version line "zpt1" has to be consumed first, or the first readObject would start on it
    // instead of on a record.
    in->readVersion();

    // Each readObject takes the next record, so the calls must follow the order of the text:
    // command, edited message, preset message.
    ModelEditCommand* c = ModelEditCommand::cast(in->readObject());
    ASSERT_NE(c, nullptr);
    for (Object* obj : {c->getArgObject(), c->getModelObject(), c->getExtraEvents(), c->getCreateArg(),
                        c->getArg2List(), c->getIoConfig()})
        EXPECT_EQ(obj, nullptr);
    // The plain values lie between the unresolved references. Reading 2:3:4:5, 1, 2 and 1 into the
    // right fields shows that an unresolved reference still uses up exactly one place.
    EXPECT_EQ(c->getModelId(), kStreamModel);
    EXPECT_EQ(c->getIndex(), 1);
    EXPECT_EQ(c->getIndex2(), 2);
    EXPECT_EQ(c->getFlags(), 1u);
    EXPECT_EQ(c->getEngineId(), (EntityId{2, 0, 1, 1}));

    ModelEditedMessage* m = ModelEditedMessage::cast(in->readObject());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getName(), nullptr);
    EXPECT_EQ(m->getText2(), nullptr);
    EXPECT_EQ(m->getList(), nullptr);
    EXPECT_EQ(m->getModelId(), kStreamModel);

    PresetMessage* p = PresetMessage::cast(in->readObject());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getName(), nullptr);
    EXPECT_EQ(p->getDetail(), nullptr);
    // The record ends in 5,44,6: an unknown name, the id 44 and an unknown detail. The id must
    // survive between the two missing objects.
    EXPECT_EQ(p->getPresetId(), 44);
    EXPECT_EQ(p->getPresetNum(), 3u);
}

// --- segments an older writer cut short ---

TEST_F(ModelEditStreamTest, CommandSegmentEndingAfterTheFlagsReadsTheLaterFieldsAsNone)
{
    ModelEditCommand* c = ModelEditCommand::create1101(mm(), kStreamSource, kStreamDispatcher, nullptr, kStreamModel, 4, 6, 3);
    c->setFlags(1);
    // Given a real value although its bytes are about to be cut away, so the empty id expected
    // below proves that the reader did not pick it up.
    c->setUiDomainId(kStreamSource);
    // Cut the last segment after flags: header, two references, the id and three words.
    const uint32_t kept = 8 + 4 + 4 + 8 + 4 + 4 + 4;
    // 36 of the 68 bytes are kept. The 32 removed are four references of 4 and two ids of 8, which
    // are exactly the fields expected to be empty below.
    const Bytes bytes = ostrel_test::cutLastRecord(writeBinary(c), c->streamSize(), ModelEditCommand::kSegmentSize,
                                                   ModelEditCommand::kSegmentSize - kept);

    // The same shortened record by hand: after the last ^ come two null references, the model id,
    // the indexes 4 and 6 and the flags 1, and then the line ends.
    const std::string text = "zpt1\n\"medc\",1,1,0,^,1101,^,9:0:1:1,1:0:1:1,3,0,^,0,0,2:3:4:5,4,6,1,\n";
    for (Object* obj : {readBinary(bytes), readText(text, ModelEditCommand::kTypeCode)}) {
        ModelEditCommand* back = ModelEditCommand::cast(obj);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->getType(), 1101u);
        EXPECT_EQ(back->getValue(), 3u);
        EXPECT_EQ(back->getModelId(), kStreamModel);
        EXPECT_EQ(back->getIndex(), 4);
        EXPECT_EQ(back->getIndex2(), 6);
        EXPECT_EQ(back->getFlags(), 1u);
        // Fields after the end of the segment must take their empty values, not leftovers or data
        // from whatever follows.
        EXPECT_EQ(back->getExtraEvents(), nullptr);
        EXPECT_EQ(back->getCreateArg(), nullptr);
        EXPECT_EQ(back->getArg2List(), nullptr);
        EXPECT_EQ(back->getIoConfig(), nullptr);
        EXPECT_EQ(back->getUiDomainId(), EntityId{});
        EXPECT_EQ(back->getEngineId(), EntityId{});
        obj->release();
    }
}

TEST_F(ModelEditStreamTest, PresetMessageSegmentEndingBeforeTheIdReadsIdNone)
{
    // An older writer's deletion notice: four words and the name, nothing after.
    const std::string text = "zpt1\n\"prsm\",1,1,0,^,1114,^,2:3:4:5,9:0:1:1,0,^,2,0,0,4,0,\n";
    PresetMessage* back = PresetMessage::cast(readText(text, PresetMessage::kTypeCode));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getType(), 1114u);
    // The four words are 2,0,0,4: the preset number comes first and the deleted number last, the
    // reverse of the argument order in create1114.
    EXPECT_EQ(back->getPresetNum(), 2u);
    EXPECT_EQ(back->getDeletedNum(), 4u);
    EXPECT_EQ(back->getName(), nullptr);
    // The missing id must read as -1, not 0, so that zero is not mistaken for the absence of an
    // id.
    EXPECT_EQ(back->getPresetId(), -1);
    EXPECT_EQ(back->getDetail(), nullptr);
    back->release();
}

TEST_F(ModelEditStreamTest, DeletionNoticeReadsBackWithoutNameAndWithIdNone)
{
    // The arguments are the deleted number 4 and then the preset number 2. The full record written
    // here must read the same as the shortened notice in the test above, so both ages of record
    // look alike to a receiver.
    PresetMessage* original = PresetMessage::create1114(mm(), kStreamModel, kStreamSource, 4, 2);
    for (Object* obj : {readBinary(writeBinary(original)), readText(writeText(original), PresetMessage::kTypeCode)}) {
        PresetMessage* back = PresetMessage::cast(obj);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->getPresetId(), -1);
        EXPECT_EQ(back->getName(), nullptr);
        EXPECT_EQ(back->getDeletedNum(), 4u);
        EXPECT_EQ(back->getPresetNum(), 2u);
        obj->release();
    }
}

// --- the file message and the file header share 'film' ---

TEST_F(ModelEditStreamTest, AFilmRecordAlwaysReadsAsAFileHeader)
{
    // The code 'film' can belong to one class in the domain, and it has to be the header; a row
    // for FileMessage would compete for the same code.
    EXPECT_STREQ(dom.domain->getObjectMeta(fourCC("film"))->getClassName(), "FileHeader");
    FileHeader* header = FileHeader::create(mm(), 300, 40000, 0, 207.0f);
    for (Object* obj : {readBinary(writeBinary(header)), readText(writeText(header), FileHeader::kTypeCode)}) {
        ASSERT_NE(obj, nullptr);
        // Both classes carry the same type code, so comparing codes would not tell them apart; the
        // cast and the equals call check the object itself.
        EXPECT_NE(FileHeader::cast(obj), nullptr);
        EXPECT_TRUE(obj->equals(header));
        obj->release();
    }
}

TEST_F(ModelEditStreamTest, WritingAFileMessageFailsLoudlyInBothForms)
{
    FileMessage* m = FileMessage::create(mm(), FileMessage::kFileWillBeSaved, kStreamSource, kStreamModel);
    m->setFile(str("/tmp/Song.cdm"));
    m->setPathName(str("/tmp/Song.cdm"));
    // Alone, or carried inside another event.
    StandardMessage* carrier = StandardMessage::create(mm(), 106, kStreamSource, kStreamModel, nullptr, m);
    // The list type is spelled out because the two pointers have different classes and no common
    // type would be deduced. The carrier shows that the failure also surfaces when the file
    // message is only reached through a reference.
    for (Object* root : std::initializer_list<Object*>{m, carrier}) {
        logs.take();
        uint32_t error = 0;
        writeBinary(root, &error);
        EXPECT_NE(error, 0u);
        EXPECT_TRUE(contains(logs.take(), "file messages are never streamed"));
        // Reset before the second write, otherwise the error left by the binary form would let the
        // text check pass. The log was emptied by the take above for the same reason.
        error = 0;
        writeText(root, &error);
        EXPECT_NE(error, 0u);
        EXPECT_TRUE(contains(logs.take(), "file messages are never streamed"));
    }
}

} // namespace
