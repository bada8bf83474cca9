// The OSC wire format: golden bytes of written events, what each type tag string reads as,
// bundles, and damaged datagrams, which are refused whole without reading past their end.

#include "OscBytes.h"
#include "base/BaseFixture.h"
#include "support/AllocCounter.h"

#include "base/ParamValueArray.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "event/OscEvent.h"
#include "model/remote/OscEventReader.h"
#include "model/remote/OscEventWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ostrel_base;
using namespace ostrel_event;
using ostrel_osc_test::OscBytes;

namespace {

// Each test gets a new writer and reader from SetUp. written() takes the bytes out of the writer
// and readAll() runs a datagram through the reader, so a round trip is the result of written() put
// into an OscBytes and read back.
class OscWireFormatTest : public ostrel_test::BaseTest {
protected:
    void SetUp() override
    {
        writer = OscEventWriter::create(mm(), OscEventWriter::kServiceCapacity);
        reader = OscEventReader::create(mm());
    }
    // Returns a copy, because the next writeEvent puts its bytes into the same buffer.
    std::vector<uint8_t> written() const
    {
        return std::vector<uint8_t>(writer->getBuffer(), writer->getBuffer() + writer->getLength());
    }
    // Every event the datagram yields, as the OSC service reads them.
    std::vector<OscEvent*> readAll(const OscBytes& d, uint32_t* lastStatus = nullptr)
    {
        std::vector<OscEvent*> out;
        // Setting new data also clears a failure left by an earlier datagram, so the tests can run
        // many datagrams through one reader.
        reader->setData(d.data(), d.size());
        uint32_t status = 0;
        for (;;) {
            OscEvent* e = reader->readEvent(&status);
            // A null event ends the loop before the next bundle element is asked for, so whatever
            // follows an element that yields nothing stays unread.
            if (!e)
                break;
            out.push_back(e);
            // Outside a bundle a datagram is a single message, and the loop ends after its first
            // event. Inside one, nextBundleElement moves to the next element and answers false
            // when none is left.
            if (!(reader->isInBundle() && reader->nextBundleElement()))
                break;
        }
        // The status comes from the last readEvent call. After a bundle read to its end it belongs
        // to the last event, not to the end of the bundle.
        if (lastStatus)
            *lastStatus = status;
        return out;
    }
    // Collects the numbers of a list argument. If argument 0 is no ParamValueArray the result is
    // empty, just as for a list without numbers, so a caller has to check the event's kind as
    // well.
    static std::vector<float> listOf(OscEvent* e)
    {
        std::vector<float> values;
        auto* list = dynamic_cast<ParamValueArray*>(e->getArg(0));
        for (uint32_t i = 0; list && i < list->getCount(); ++i)
            values.push_back(list->getValue(i).getFloat());
        return values;
    }

    OscEventWriter* writer = nullptr;
    OscEventReader* reader = nullptr;
};

TEST_F(OscWireFormatTest, WrittenDatagramsMatchGoldenBytes)
{
    String* a = String::create(mm(), "/a");
    String* abc = String::create(mm(), "/abc");
    struct Case {
        const char* name;
        OscEvent* event;
        std::vector<uint8_t> bytes;
    };
    // OSC strings end in at least one zero and are padded to a multiple of 4: "/a" takes 4 bytes,
    // but "/abc" fills its word and needs 4 more zeros, making 8. "/1/fader1" has 9 characters and
    // takes 12. Numbers are big-endian, so 0.5 is 3F 00 00 00.
    const Case cases[] = {
        // Kinds 3, 4 and 5 are written as their address alone.
        {"/a two floats", OscEvent::createWithTwoFloats(mm(), a, 1.0f, 2.0f), {0x2F, 0x61, 0, 0}},
        {"/abc two floats", OscEvent::createWithTwoFloats(mm(), abc, 1.0f, 2.0f), {0x2F, 0x61, 0x62, 0x63, 0, 0, 0, 0}},
        {"/a list", OscEvent::createWithList(mm(), a, ParamValueArray::create(mm(), 2)), {0x2F, 0x61, 0, 0}},
        {"/a midi", OscEvent::createWithMidi(mm(), a, MidiEvent::createNoteOn(mm(), 0, 60, 100)), {0x2F, 0x61, 0, 0}},
        {"/1/fader1 ,f 0.5", OscEvent::create(mm(), "/1/fader1", 0.5f),
         {0x2F, 0x31, 0x2F, 0x66, 0x61, 0x64, 0x65, 0x72, 0x31, 0, 0, 0, 0x2C, 0x66, 0, 0, 0x3F, 0, 0, 0}},
        {"/t ,s hi", OscEvent::createWithString(mm(), "/t", "hi"),
         {0x2F, 0x74, 0, 0, 0x2C, 0x73, 0, 0, 0x68, 0x69, 0, 0}},
        {"/t ,s abcd", OscEvent::createWithString(mm(), "/t", "abcd"),
         {0x2F, 0x74, 0, 0, 0x2C, 0x73, 0, 0, 0x61, 0x62, 0x63, 0x64, 0, 0, 0, 0}},
    };
    // One writer serves all cases in turn, so bytes left from an earlier event would show: the 4
    // bytes of the list event come straight after the 8 bytes of "/abc".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writer->writeEvent(c.event));
        EXPECT_EQ(c.bytes, written());
    }
}

TEST_F(OscWireFormatTest, WritingReusesTheBufferWithoutAllocating)
{
    OscEvent* fader = OscEvent::create(mm(), "/1/fader1", 0.25f);
    OscEvent* text = OscEvent::createWithString(mm(), "/label", "volume");
    // Counting starts after both events exist, so only the writes themselves are measured.
    ostrel_test::AllocCounter counter;
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(writer->writeEvent(fader));
        ASSERT_TRUE(writer->writeEvent(text));
    }
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
    // The length is that of the last event, not a sum over the loop: "/label" takes 8 bytes, ",s"
    // takes 4 and "volume" takes 8.
    EXPECT_EQ(20u, writer->getLength());
}

TEST_F(OscWireFormatTest, UnwritableEventsWriteNothing)
{
    // The event is made as a float and then stripped of its kind, which leaves the writer no
    // argument format to choose.
    OscEvent* noKind = OscEvent::create(mm(), "/a", 1.0f);
    noKind->setArgType(kOscArgNone);
    EXPECT_FALSE(writer->writeEvent(noKind));
    EXPECT_NE(std::string::npos, logs.take().find("OscEventWriter.writeEvent, NO ARG FORMAT!"));

    // An address longer than the buffer: refused whole, nothing left to send.
    ASSERT_TRUE(writer->writeEvent(OscEvent::create(mm(), "/ok", 1.0f)));
    const std::string longAddress = "/" + std::string(5000, 'x');
    EXPECT_FALSE(writer->writeEvent(OscEvent::create(mm(), longAddress.c_str(), 1.0f)));
    // The "/ok" event before it left 12 bytes in the buffer. The length must drop to 0, or a
    // caller that sends the buffer after a refusal would send the old event again.
    EXPECT_EQ(0u, writer->getLength());
    EXPECT_NE(std::string::npos, logs.take().find("does not fit 4096 bytes"));

    // One that ends exactly at the capacity still fits; four more characters do not.
    OscEventWriter* small = OscEventWriter::create(mm(), 16);
    EXPECT_TRUE(small->writeEvent(OscEvent::create(mm(), "/abcdef", 1.0f))); // 8 + 4 + 4
    EXPECT_EQ(16u, small->getLength());
    // The 11 characters and their terminator take 12 bytes, and with 4 for the tags and 4 for the
    // float the event needs 20 of the 16 available.
    EXPECT_FALSE(small->writeEvent(OscEvent::create(mm(), "/abcdefghij", 1.0f)));
}

TEST_F(OscWireFormatTest, TypeTagsReadAsTheirKinds)
{
    struct Case {
        const char* name;
        OscBytes datagram;
        uint32_t kind;
        float value;
        float value2;
        std::vector<float> list;
    };
    // One float or double reads as a float and exactly two floats as a pair; the other tag strings
    // here become a list, even a single ",i". Integers enter the list as floats and strings are
    // left out of its numbers, so ",si" with "abc" and -3 gives just -3.
    const Case cases[] = {
        {",f", OscBytes().str("/x").str(",f").f32(0.5f), kOscArgFloat, 0.5f, 0, {}},
        {",d", OscBytes().str("/x").str(",d").f64(0.25), kOscArgFloat, 0.25f, 0, {}},
        {",ff", OscBytes().str("/x").str(",ff").f32(0.25f).f32(0.75f), kOscArgTwoFloats, 0.25f, 0.75f, {}},
        {",i", OscBytes().str("/x").str(",i").u32(7), kOscArgList, 0, 0, {7.0f}},
        {",s", OscBytes().str("/x").str(",s").str("hello"), kOscArgList, 0, 0, {}},
        {",si", OscBytes().str("/x").str(",si").str("abc").u32(uint32_t(-3)), kOscArgList, 0, 0, {-3.0f}},
        {",fisf", OscBytes().str("/x").str(",fisf").f32(1.5f).u32(2).str("mid").f32(-4.0f), kOscArgList, 0, 0,
         {1.5f, 2.0f, -4.0f}},
        {",fff", OscBytes().str("/x").str(",fff").f32(1).f32(2).f32(3), kOscArgList, 0, 0, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // checkDatagram returns null for a datagram it accepts and the text of the fault
        // otherwise.
        ASSERT_EQ(nullptr, OscEventReader::checkDatagram(c.datagram.data(), c.datagram.size()));
        const std::vector<OscEvent*> events = readAll(c.datagram);
        ASSERT_EQ(1u, events.size());
        OscEvent* e = events[0];
        EXPECT_STREQ("/x", e->getAddress()->getChars());
        EXPECT_EQ(c.kind, e->getArgType());
        EXPECT_FLOAT_EQ(c.value, e->getValue());
        EXPECT_FLOAT_EQ(c.value2, e->getValue2());
        if (c.kind == kOscArgList) {
            EXPECT_EQ(c.list, listOf(e));
        }
    }
}

TEST_F(OscWireFormatTest, MidiArgumentBecomesAMidiEvent)
{
    // The four bytes of an ",m" argument are port, status, and two data bytes. Status 0x91 is a
    // note-on whose low half gives channel 1, counted from 0, and 60 is the note. The port byte is
    // not checked below.
    const OscBytes d = OscBytes().str("/keys").str(",m").raw({0x07, 0x91, 60, 100});
    const std::vector<OscEvent*> events = readAll(d);
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(uint32_t(kOscArgMidi), events[0]->getArgType());
    auto* midi = dynamic_cast<MidiEvent*>(events[0]->getArg(0));
    ASSERT_NE(nullptr, midi);
    EXPECT_EQ(1u, midi->getChannel());
    EXPECT_EQ(60, midi->getNoteNumber());
}

TEST_F(OscWireFormatTest, MessagesThatYieldNoEvent)
{
    struct Case {
        const char* name;
        OscBytes datagram;
        uint32_t status;
        bool logsType;
    };
    // An empty result alone does not tell these cases apart. A well-formed message without a
    // usable argument ends with kStatusOk, an empty datagram or bundle with kStatusNoData, and
    // other text with kStatusNotOsc.
    const Case cases[] = {
        {"bare comma", OscBytes().str("/x").str(","), OscEventReader::kStatusOk, false},
        {"no type tags", OscBytes().str("/x"), OscEventReader::kStatusOk, false},
        {"unknown tag", OscBytes().str("/x").str(",b").u32(0), OscEventReader::kStatusOk, true},
        {"tags without comma", OscBytes().str("/x").str("ff").f32(1).f32(2), OscEventReader::kStatusOk, true},
        {"not OSC", OscBytes().str("xyz"), OscEventReader::kStatusNotOsc, false},
        {"empty", OscBytes(), OscEventReader::kStatusNoData, false},
        {"bundle of no elements", OscBytes::bundle(), OscEventReader::kStatusNoData, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops what earlier cases logged, so the search below sees this case's messages alone.
        logs.take();
        uint32_t status = 99;
        EXPECT_TRUE(readAll(c.datagram, &status).empty());
        EXPECT_EQ(c.status, status);
        // Compared both ways: the quiet cases must not log a type string, and the two with
        // unreadable tags must.
        EXPECT_EQ(c.logsType, logs.take().find("OscEventReader UNEXPECTED TYPE STR") != std::string::npos);
        // The failure flag is for data that ends too soon, so none of these messages may set it.
        EXPECT_FALSE(reader->hasFailed());
    }
}

TEST_F(OscWireFormatTest, BundleElementsReadInOrder)
{
    const OscBytes first = OscBytes().str("/a").str(",f").f32(0.5f);
    const OscBytes second = OscBytes().str("/b").str(",i").u32(7);
    OscBytes d = OscBytes::bundle();
    d.element(first).element(second);
    // The bundle header is 16 bytes, "#bundle" with its zero and an 8-byte time tag. Each element
    // adds a 4-byte size and a 12-byte message, 48 bytes in all.
    ASSERT_EQ(16u + 4 + 12 + 4 + 12, d.size());
    ASSERT_EQ(nullptr, OscEventReader::checkDatagram(d.data(), d.size()));
    std::vector<OscEvent*> events = readAll(d);
    ASSERT_EQ(2u, events.size());
    EXPECT_STREQ("/a", events[0]->getAddress()->getChars());
    EXPECT_FLOAT_EQ(0.5f, events[0]->getValue());
    EXPECT_STREQ("/b", events[1]->getAddress()->getChars());
    EXPECT_EQ((std::vector<float>{7.0f}), listOf(events[1]));

    // A bundle inside a bundle is read in place; an element of unknown tags ends the reading.
    OscBytes inner = OscBytes::bundle();
    inner.element(second);
    OscBytes outer = OscBytes::bundle();
    outer.element(first).element(inner).element(first);
    ASSERT_EQ(nullptr, OscEventReader::checkDatagram(outer.data(), outer.size()));
    // The events are "/a", the inner bundle's "/b" and "/a" again. The third shows that the reader
    // returns to the outer bundle when the inner one ends.
    EXPECT_EQ(3u, readAll(outer).size());

    OscBytes stops = OscBytes::bundle();
    stops.element(first).element(OscBytes().str("/c").str(",b").u32(0)).element(second);
    // "/c" yields no event, so readAll stops there and the well-formed "/b" behind it is not
    // reached.
    EXPECT_EQ(1u, readAll(stops).size());
}

TEST_F(OscWireFormatTest, DamagedDatagramsAreRefusedWithoutReadingPastTheEnd)
{
    const OscBytes good = OscBytes().str("/a").str(",f").f32(0.5f);
    OscBytes oversized = OscBytes::bundle();
    // The size field claims 100 bytes where the 12 of one message follow.
    oversized.u32(100).raw(good.bytes);
    OscBytes unevenElement = OscBytes::bundle();
    // A size of 10 lies within the 12 bytes that follow, so the fault is its not being a multiple
    // of 4.
    unevenElement.u32(10).raw(good.bytes);
    OscBytes tooDeep = OscBytes().str("/a").str(",f").f32(1);
    // Counting up to and including the limit wraps the message in one bundle more than
    // kMaxBundleDepth allows.
    for (uint32_t i = 0; i <= OscEventReader::kMaxBundleDepth; ++i) {
        OscBytes wrap = OscBytes::bundle();
        tooDeep = wrap.element(tooDeep);
    }
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* fault;
        bool readerFails; // the reader alone also finds it (the rest only the check does)
    };
    // Apart from "odd length", every datagram here has a length that is a multiple of 4, so the
    // length check cannot hide the fault meant. The "truncated time tag" case, for one, has 12
    // bytes of a 16-byte header.
    const Case cases[] = {
        {"truncated address", {'/', 'a', 'b', 'c', 'd', 'e', 'f', 'g'}, "truncated address", true},
        {"truncated string argument", OscBytes().str("/a").str(",s").raw({'a', 'b', 'c', 'd'}).bytes,
         "truncated string argument", true},
        {"missing float", OscBytes().str("/a").str(",f").bytes, "truncated argument", true},
        {"missing second float", OscBytes().str("/a").str(",ff").f32(1).bytes, "truncated argument", true},
        {"missing list entry", OscBytes().str("/a").str(",fi").f32(1).bytes, "truncated argument", true},
        {"missing midi", OscBytes().str("/a").str(",m").bytes, "truncated argument", true},
        {"truncated tags", {'/', 'a', 0, 0, ',', 'f', 'f', 'f'}, "truncated type tags", true},
        {"odd length", {'/', 'a', 0, 0, ',', 0, 0, 0, 0}, "length not a multiple of 4", false},
        {"oversized bundle element", oversized.bytes, "bundle element larger than its bundle", true},
        {"element size not a multiple of 4", unevenElement.bytes, "bundle element size not a multiple of 4", false},
        {"truncated time tag", OscBytes().str("#bundle").u32(0).bytes, "truncated time tag", true},
        {"bundles nested too deep", tooDeep.bytes, "bundles nested too deep", false},
        {"not OSC", {'x', 'y', 'z', 0}, "not an OSC message or bundle", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy in a buffer of its exact size, so a read past the end is caught by the
        // sanitizer builds.
        std::vector<uint8_t> exact(c.bytes);
        const char* fault = OscEventReader::checkDatagram(exact.data(), uint32_t(exact.size()));
        ASSERT_NE(nullptr, fault);
        EXPECT_STREQ(c.fault, fault);
        OscBytes d;
        d.bytes = exact;
        uint32_t status = 0;
        // readAll runs for every case and fills status. Where only checkDatagram finds the fault,
        // the reader may still yield events, so the result counts just when readerFails is set.
        EXPECT_TRUE(readAll(d, &status).empty() || !c.readerFails);
        if (c.readerFails) {
            EXPECT_EQ(OscEventReader::kStatusMalformed, status);
            EXPECT_TRUE(reader->hasFailed());
        }
    }
}

TEST_F(OscWireFormatTest, PrimitiveReadsStopAtTheEnd)
{
    const uint8_t bytes[] = {0x3F, 0x80, 0, 0, 'a', 'b'};
    // The reader is told of 4 bytes although the array goes on, so an integer made from what
    // follows would show a missing limit check.
    reader->setData(bytes, 4);
    EXPECT_FLOAT_EQ(1.0f, reader->readFloat());
    EXPECT_EQ(0, reader->readInt());
    EXPECT_TRUE(reader->hasFailed());
    // A failed read returns 0 and leaves the position where it was.
    EXPECT_EQ(4u, reader->getPosition());

    reader->setData(bytes + 4, 2); // "ab" without its terminator
    EXPECT_EQ(nullptr, reader->readString());
    EXPECT_TRUE(reader->hasFailed());

    const OscBytes words = OscBytes().str("hi").u32(1).u32(2);
    reader->setData(words.data(), words.size());
    String* s = reader->readString();
    ASSERT_NE(nullptr, s);
    EXPECT_STREQ("hi", s->getChars());
    // The first word is the high half: 1 followed by 2 gives 0x100000002. This uses up the 12
    // bytes, 4 of them for "hi", so the double after it has nothing to read.
    EXPECT_EQ(int64_t(0x100000002), reader->readLong());
    EXPECT_FALSE(reader->hasFailed());
    EXPECT_EQ(0.0, reader->readDouble());
    EXPECT_TRUE(reader->hasFailed());
}

TEST_F(OscWireFormatTest, WrittenEventsReadBack)
{
    ASSERT_TRUE(writer->writeEvent(OscEvent::create(mm(), "/1/fader1", 0.75f)));
    OscBytes d;
    d.bytes = written();
    std::vector<OscEvent*> events = readAll(d);
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(uint32_t(kOscArgFloat), events[0]->getArgType());
    EXPECT_FLOAT_EQ(0.75f, events[0]->getValue());

    // Commands are recognised in what is read, as in what is made locally.
    ASSERT_TRUE(writer->writeEvent(OscEvent::create(mm(), "/Ostrel/SetPreset/Drums/3", 1.0f)));
    d.bytes = written();
    events = readAll(d);
    ASSERT_EQ(1u, events.size());
    // The datagram carries an address, tags and a float but no command number, so the reader has
    // to derive the command from the address.
    EXPECT_EQ(OscEvent::kCommandSetPreset, events[0]->getCommand());
}

} // namespace
