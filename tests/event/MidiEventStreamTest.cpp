// The stream forms of the MIDI event classes: exact segments and sizes, round trips in binary
// and in text files, default instances, older and damaged records.

#include "MidiEventFixture.h"

#include "base/Integer.h"

#include <functional>

namespace ostrel_event_test {
namespace {

// One row of the shared table. Three tests walk the same rows: exact sizes, binary round trip and
// text round trip, so a class added to the table is covered by all three at once.
struct StreamCase {
    const char* name;
    uint32_t typeCode;
    // Base level first: the sequencer note's 12, 32, 16 is the plain event's 12, 32 followed by
    // one segment of its own.
    std::vector<uint32_t> segmentSizes; // of every level after the record header
    // Gives an object the caller does not own; a test that still needs it after draining the pool
    // must retain it first.
    std::function<Object*(MemoryManager*)> make;
    // Checks a copy read back against the original.
    std::function<void(Object* back, Object* original)> check;
};

// Returns void because the ASSERT macros need that, and a failed one leaves just this helper, not
// the test that called it. Serves plain events, sequencer notes and the event inside a message.
void expectSameEventFields(MidiEvent* back, MidiEvent* original)
{
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getType(), original->getType());
    EXPECT_EQ(back->getChannelWord(), original->getChannelWord());
    EXPECT_EQ(back->getData1(), original->getData1());
    EXPECT_EQ(back->getData2(), original->getData2());
    // Compared exactly, so times in the table must survive the six decimals of the text form. 1.5
    // and -2.25 do; a third would come back changed.
    EXPECT_EQ(back->getTime(), original->getTime());
    // Neither the tag nor the chain is streamed.
    EXPECT_EQ(back->getTag(), 0);
    // The first case sets tag 7 and a next event, so there a zero and a null prove that the values
    // were dropped, not merely never set.
    EXPECT_EQ(back->getNext(), nullptr);
    Object* text = original->getDataObject();
    if (!text) {
        EXPECT_EQ(back->getDataObject(), nullptr);
        return;
    }
    ASSERT_NE(back->getDataObject(), nullptr);
    // The copy must hold an object of its own, built by the reader; the match is then judged by
    // content through equals.
    EXPECT_NE(back->getDataObject(), text);
    EXPECT_TRUE(back->getDataObject()->equals(text));
}

// Builds the table afresh on each call. The objects themselves are not made until a test calls
// make with its own memory manager.
std::vector<StreamCase> streamCases()
{
    return {
        {"note with every field set", MidiEvent::kTypeCode, {12, 32},
         [](MemoryManager* mm) -> Object* {
             // 0x21 is 33, beyond the sixteen MIDI channels, so a stream that kept just the low
             // four bits would give back 1 and fail.
             MidiEvent* e = MidiEvent::createNoteOn(mm, 0x21, 60.0f, 0.5f);
             e->setTime(1.5);
             e->setTag(7);
             e->setNext(MidiEvent::createEmpty(mm));
             return e;
         },
         [](Object* back, Object* original) {
             expectSameEventFields(MidiEvent::cast(back), MidiEvent::cast(original));
         }},
        {"raw string", MidiEvent::kTypeCode, {12, 32},
         [](MemoryManager* mm) -> Object* {
             return MidiEvent::createMidiString(mm, String::create(mm, "F0 7E 7F 06 01 F7"));
         },
         [](Object* back, Object* original) {
             expectSameEventFields(MidiEvent::cast(back), MidiEvent::cast(original));
         }},
        {"sequencer note", MidiSeqEvent::kTypeCode, {12, 32, 16},
         [](MemoryManager* mm) -> Object* {
             MidiSeqEvent* e = MidiSeqEvent::create(mm, 1, 96, 64.0f, 0.25f);
             // Set so that the zero flags expected of the copy show that selection was left out.
             e->setFlags(MidiSeqEvent::kSelected);
             e->setTime(-2.25);
             return e;
         },
         [](Object* back, Object* original) {
             expectSameEventFields(MidiEvent::cast(back), MidiEvent::cast(original));
             MidiSeqEvent* b = MidiSeqEvent::cast(back);
             ASSERT_NE(b, nullptr);
             EXPECT_EQ(b->getLength(), 96.0);
             EXPECT_EQ(b->getFlags(), 0u); // selection is not streamed
         }},
        {"message", MidiMessage::kTypeCode, {12, 32, 20},
         [](MemoryManager* mm) -> Object* {
             MidiEvent* e = MidiEvent::createMidiString(mm, String::create(mm, "F0 F7"));
             // All sixteen hex digits differ and the top bit is set, so a word cut to 32 bits or
             // with its halves swapped cannot pass.
             MidiMessage* m = MidiMessage::create(mm, kSource, kTarget, e, 0xFEDCBA9876543210ull);
             m->setValue(-3);
             return m;
         },
         [](Object* back, Object* original) {
             MidiMessage* b = MidiMessage::cast(back);
             MidiMessage* o = MidiMessage::cast(original);
             ASSERT_NE(b, nullptr);
             EXPECT_EQ(b->getType(), o->getType());
             EXPECT_EQ(b->getSource(), kSource);
             EXPECT_EQ(b->getTarget(), kTarget);
             EXPECT_EQ(b->getValue(), -3);
             EXPECT_EQ(b->getWord(), 0xFEDCBA9876543210ull);
             expectSameEventFields(b->getMidiEvent(), o->getMidiEvent());
             // Once the stream and the pool are gone, the message's reference keeps its event.
             EXPECT_EQ(b->getMidiEvent()->getRefCount(), 1u);
         }},
        {"message without event", MidiMessage::kTypeCode, {12, 32, 20},
         [](MemoryManager* mm) -> Object* { return MidiMessage::create(mm, kSource, kTarget, nullptr, 5); },
         [](Object* back, Object*) {
             MidiMessage* b = MidiMessage::cast(back);
             ASSERT_NE(b, nullptr);
             EXPECT_EQ(b->getMidiEvent(), nullptr);
             EXPECT_EQ(b->getWord(), 5u);
         }},
        {"schedule command", MidiScheduleCommand::kTypeCode, {12, 40, 12},
         [](MemoryManager* mm) -> Object* {
             // A String stands in for the MIDI buffer, which lives in the module layer.
             MidiScheduleCommand* c =
                 MidiScheduleCommand::create(mm, kSource, kTarget, 4012, String::create(mm, "buffer"));
             // This and the third object are set so that the nulls expected in the copy mean they
             // were left out of the stream.
             c->setEndpoint(String::create(mm, "endpoint"));
             c->setObject3(String::create(mm, "third"));
             c->setUndoRefNum(4);
             return c;
         },
         [](Object* back, Object*) {
             MidiScheduleCommand* b = MidiScheduleCommand::cast(back);
             ASSERT_NE(b, nullptr);
             EXPECT_EQ(b->getType(), 4012u);
             EXPECT_EQ(b->getSource(), kSource);
             EXPECT_EQ(b->getTarget(), kTarget);
             EXPECT_EQ(b->getUndoRefNum(), 4);
             String* buffer = String::cast(b->getMidiBuffer());
             ASSERT_NE(buffer, nullptr);
             EXPECT_STREQ(buffer->getChars(), "buffer");
             // With the pool drained, the command's own reference is the one left on the buffer.
             EXPECT_EQ(buffer->getRefCount(), 1u);
             EXPECT_EQ(b->getEndpoint(), nullptr);
             EXPECT_EQ(b->getObject3(), nullptr);
         }},
    };
}

TEST_F(MidiStreamTest, SegmentsAndSizesAreExactInBinary)
{
    for (const StreamCase& sc : streamCases()) {
        SCOPED_TRACE(sc.name);
        Object* object = sc.make(mm());
        // The object is not retained here, as nothing drains the pool between making it and its
        // last use.
        const Bytes bytes = writeBinary(object);
        // Everything written is what the total promised; the root's record comes last.
        ASSERT_EQ(bytes.size(), size_t(object->totalStreamSize()));
        ostrel_test::expectRootRecord(object, bytes, sc.typeCode, sc.segmentSizes);
    }
}

TEST_F(MidiStreamTest, EveryClassRoundTripsInBinary)
{
    for (const StreamCase& sc : streamCases()) {
        SCOPED_TRACE(sc.name);
        Object* original = sc.make(mm());
        // make returns a pooled object, and the drain below would otherwise free it before check
        // compares the copy with it.
        original->retain();
        const Bytes bytes = writeBinary(original);
        Object* back = readBinary(bytes);
        ASSERT_NE(back, nullptr);
        // Must come before the counts are checked: references still waiting in the pool would
        // raise them above 1.
        dom.drain();
        // Stops on a wrong class before check casts the copy to the class of the row.
        ASSERT_EQ(back->getTypeCode(), sc.typeCode);
        EXPECT_EQ(back->getRefCount(), 1u);
        sc.check(back, original);
        // Writing the copy again catches a difference in a streamed field that check does not look
        // at.
        EXPECT_EQ(writeBinary(back), bytes);
        back->release();
        original->release();
    }
}

TEST_F(MidiStreamTest, EveryClassRoundTripsInText)
{
    for (const StreamCase& sc : streamCases()) {
        SCOPED_TRACE(sc.name);
        Object* original = sc.make(mm());
        original->retain();
        const std::string written = writeText(original);
        Object* back = readText(written, sc.typeCode);
        ASSERT_NE(back, nullptr) << written;
        dom.drain();
        ASSERT_EQ(back->getTypeCode(), sc.typeCode);
        sc.check(back, original);
        // Equal text also means that the records come in the same order with the same numbers as
        // in the first writing.
        EXPECT_EQ(writeText(back), written);
        back->release();
        original->release();
    }
}

TEST_F(MidiStreamTest, TextLinesHoldTheFieldsInOrder)
{
    MidiEvent* event = MidiEvent::createMidiString(mm(), text("F0 F7"));
    event->setChannel(3);
    event->setData1(60.0f);
    event->setData2(0.5f);
    event->setTime(1.5);
    // Each ^ opens a segment. The root is number 1 but stands last, after the string it needs,
    // which is number 2; the 2 before the time 1.500000 is the event's reference to that string.
    EXPECT_EQ(writeText(event), "zpt1\n"
                                "\"str \",2,1,0,^,^,\"F0 F7\",\n"
                                "\"mdev\",1,1,0,^,4011,^,3,60.000000,0.500000,2,1.500000,\n");

    MidiMessage* message = MidiMessage::create(mm(), kSource, kTarget, MidiEvent::createNoteOn(mm(), 1, 60, 0.5f), 77);
    // The message names its event by number, so its last segment reads 2, the record above, then
    // the word 77.
    EXPECT_EQ(writeText(message), "zpt1\n"
                                  "\"mdev\",2,1,0,^,4001,^,1,60.000000,0.500000,0,0.000000,\n"
                                  "\"mmsg\",1,1,0,^,4001,^,2:0:1:1,5:0:1:1,0,^,2,77,\n");

    MidiSeqEvent* note = MidiSeqEvent::create(mm(), 1, 96, 60, 0.5f);
    // With no data object the reference before the time is 0, and the note's own segment holds
    // just the length 96.
    EXPECT_EQ(writeText(note), "zpt1\n\"msev\",1,1,0,^,4020,^,1,60.000000,0.500000,0,0.000000,^,96,\n");

    MidiScheduleCommand* command = MidiScheduleCommand::create(mm(), kSource, kTarget, 4012, nullptr);
    EXPECT_EQ(writeText(command), "zpt1\n\"mscm\",1,1,0,^,4012,^,2:0:1:1,5:0:1:1,0,0,^,0,\n");
}

TEST_F(MidiStreamTest, DefaultInstancesReadBackToTheSameBytesAndLines)
{
    // Default instances leave references null and numbers at their initial values, a state the
    // table of cases does not cover for each class.
    const std::pair<const char*, std::function<Object*()>> rows[] = {
        {"MidiEvent", [this] { return create<MidiEvent>(mm()); }},
        {"MidiSeqEvent", [this] { return create<MidiSeqEvent>(mm()); }},
        {"MidiMessage", [this] { return create<MidiMessage>(mm()); }},
        {"MidiScheduleCommand", [this] { return create<MidiScheduleCommand>(mm()); }},
    };
    for (const auto& [name, make] : rows) {
        SCOPED_TRACE(name);
        Object* original = make();
        const Bytes bytes = writeBinary(original);
        Object* back = readBinary(bytes);
        ASSERT_NE(back, nullptr);
        // Comparing bytes instead of getters lets one loop serve all four classes.
        EXPECT_EQ(writeBinary(back), bytes);
        back->release();

        const std::string lines = writeText(original);
        back = readText(lines, original->getTypeCode());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(writeText(back), lines);
        back->release();
    }
}

TEST_F(MidiStreamTest, RowsCarryTheRegistrationOrderAndTags)
{
    const ClassRowList rows = midiEventRows();
    // Asserted, not expected, because rows[1] is read below. The sequencer note and the schedule
    // command are not in this list; the fixture registers them separately.
    ASSERT_EQ(rows.count, 2u);
    EXPECT_EQ(rows.rows[0].order, 51u);
    EXPECT_EQ(rows.rows[0].typeCode, fourCC("mdev"));
    EXPECT_STREQ(rows.rows[0].className, "MidiEvent");
    EXPECT_STREQ(rows.rows[0].shortTag, "MidiEvent");
    EXPECT_EQ(rows.rows[0].instanceSize, sizeof(MidiEvent));
    EXPECT_EQ(rows.rows[1].order, 54u);
    EXPECT_EQ(rows.rows[1].typeCode, fourCC("mmsg"));
    EXPECT_STREQ(rows.rows[1].className, "MidiMessage");
    EXPECT_STREQ(rows.rows[1].shortTag, "MidiMsg");
    EXPECT_EQ(rows.rows[1].instanceSize, sizeof(MidiMessage));
    for (size_t i = 0; i < rows.count; ++i) {
        EXPECT_NE(rows.rows[i].factory, nullptr);
        EXPECT_NE(rows.rows[i].makeDefault, nullptr);
    }
}

TEST_F(MidiStreamTest, ReadingAMessageSaysSo)
{
    MidiMessage* message = MidiMessage::create(mm(), kSource, kTarget, MidiEvent::createNoteOn(mm(), 0, 60, 1), 0);
    const Bytes bytes = writeBinary(message);
    // Empties the log of whatever making and writing the message left, since the comparison below
    // is exact.
    logs.take();
    Object* back = readBinary(bytes);
    // The order matters too: the factory speaks before the fields are read, and the event inside
    // the message adds no line of its own.
    EXPECT_EQ(logs.take(), "MidiMessage, newFromStreamProc\nMidiMessage.initFromStream\n");
    back->release();
}

TEST_F(MidiStreamTest, EventSegmentEndingEarlyReadsNoTextAndTimeZero)
{
    // An older writer's event: its segment stops after data2.
    const std::string lines = "zpt1\n\"mdev\",1,1,0,^,4006,^,2,7.000000,0.500000,\n";
    // A full event segment goes on with a reference and a time after 0.500000. Reading must stop
    // at the segment's end and leave both at their defaults.
    MidiEvent* back = MidiEvent::cast(readText(lines, MidiEvent::kTypeCode));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getType(), 4006u);
    EXPECT_EQ(back->getChannelWord(), 2u);
    EXPECT_EQ(back->getData1(), 7.0f);
    EXPECT_EQ(back->getData2(), 0.5f);
    EXPECT_EQ(back->getDataObject(), nullptr);
    EXPECT_EQ(back->getTime(), 0.0);
    back->release();
}

TEST_F(MidiStreamTest, ReferencesThatNameNoEventReadAsNone)
{
    struct Row {
        const char* name;
        std::string lines;
        const char* complaint; // null: none expected from the cast
    };
    // Three ways to lose the event: reference 2 names a String, reference 9 matches no record, and
    // the last row ends before the segment that would hold the reference.
    const Row rows[] = {
        {"a String where the event belongs",
         "zpt1\n\"str \",2,1,0,^,^,\"F0\",\n\"mmsg\",1,1,0,^,4001,^,2:0:1:1,5:0:1:1,0,^,2,77,\n",
         "MidiEvent: illegal cast!"},
        {"a reference to nothing read", "zpt1\n\"mmsg\",1,1,0,^,4001,^,2:0:1:1,5:0:1:1,0,^,9,77,\n", nullptr},
        {"no event segment", "zpt1\n\"mmsg\",1,1,0,^,4001,^,2:0:1:1,5:0:1:1,0,\n", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Clears the log for each row, so a complaint found below belongs to this row.
        logs.take();
        MidiMessage* back = MidiMessage::cast(readText(row.lines, MidiMessage::kTypeCode));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->getMidiEvent(), nullptr);
        // The type sits in the first segment, so it survives even though the event is lost.
        EXPECT_EQ(back->getType(), 4001u);
        const std::string said = logs.take();
        if (row.complaint) {
            EXPECT_TRUE(contains(said, row.complaint)) << said;
        }
        back->release();
    }
}

TEST_F(MidiStreamTest, EventCarryingAnObjectOfAnotherClassStillStreams)
{
    // The data object is held as it is; only the raw-string writer needs it to be text.
    MidiEvent* event = MidiEvent::createMidiString(mm(), nullptr);
    // Replaces the null text with an Integer, which gets a record of its own; the total size must
    // count that record as well as the event's.
    event->setDataObject(Integer::create(mm(), 5));
    const Bytes bytes = writeBinary(event);
    EXPECT_EQ(bytes.size(), size_t(event->totalStreamSize()));
}

} // namespace
} // namespace ostrel_event_test
