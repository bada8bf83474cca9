/*
 * Checks the binary object streams in both directions: the exact bytes a writer produces, and what
 * a reader makes of those bytes, of older or newer layouts and of damaged ones. Most tests build
 * objects in the fixture's domain, write them to a byte vector, sometimes patch or cut it, and
 * read it back through a fresh reader. Which class a record becomes depends on what is registered
 * for its type code in that domain, so several tests swap the registration between writing and
 * reading. Errors are checked twice, by the stream's error code and by the line left in the
 * captured log.
 */
#include "BaseFixture.h"
#include "StreamTestClasses.h"

#include "base/BinaryObjectInputStream.h"
#include "base/BinaryObjectOutputStream.h"
#include "base/EntityId.h"
#include "base/FileHeader.h"
#include "base/ObjectMeta.h"
#include "base/Integer.h"
#include "base/Long.h"
#include "support/StreamRoundTrip.h"
#include "support/TestEnv.h"

#include <functional>
#include <string>
#include <vector>

using namespace ostrel_base;
using namespace ostrel_stream_test;
using ostrel_test::BaseTest;

namespace {

using ostrel_test::Bytes;
using ostrel_test::bytesOf;
using ostrel_test::hexOf;
using ostrel_test::loadU32;
using ostrel_test::readAll;
using ostrel_test::storeU32;

std::string dataDir()
{
    std::string here = ostrel_test::sourcePath(__FILE__);
    // Cuts the file name off this source's own path, so tests/base/ leads to
    // tests/base/../data/streams whatever directory the tests are run from.
    return here.substr(0, here.rfind('/')) + "/../data/streams";
}

} // namespace

// Each test gets its own domain, since gtest builds the fixture anew, so a class one test
// registers does not reach the next. The base fixture declares the log capture before the domain;
// the domain is therefore destroyed first, while its log lines still go to the capture.
class BinaryStreamTest : public BaseTest {
protected:
    // The reader looks classes up by type code in the domain, so this has to come before the first
    // read; a type code without a usable registration ends reading with kErrorUnknownClass.
    void SetUp() override { registerStreamTestClasses(dom.domain); }

    BinaryObjectOutputStream* writer(uint32_t size = 4096) { return BinaryObjectOutputStream::create(mm(), size); }
    BinaryObjectInputStream* reader(const Bytes& b) { return ostrel_test::binaryReader(mm(), b); }

    // Takes objects of any class, not just points. The bytes begin directly with the first
    // record's type code, with no version or FileHeader in front, which is what lets tests patch
    // fields at fixed offsets.
    Bytes pointsStream(std::initializer_list<Object*> objs) { return ostrel_test::writeBinary(mm(), objs); }
};

// --- the byte format ---

TEST_F(BinaryStreamTest, GoldenBytes)
{
    struct Case {
        const char* name;
        std::function<void(BinaryObjectOutputStream*, MemoryManager*)> write;
        const char* hex;
    };
    // Numbers are little-endian. A record has a 16-byte header (type code at 0, whole size at 4,
    // reference number at 8) followed by segments, each with a marker and a size that counts its
    // own 8 bytes. The file header record is 16 + 8 + 16 = 40 bytes, hence 28 hex at offset 4 and
    // 18 hex as its segment size. A string is its capacity and then that many bytes, terminator
    // included: 15 characters fit 16, while 16 characters need 17 bytes and so take 32.
    const Case cases[] = {
        {"file header record",
         [](auto* out, auto* mm) { out->writeObject(FileHeader::create(mm, 300, 40000, 0, 207.0f)); },
         "6D 6C 69 66 28 00 00 00 01 00 00 00 01 00 00 00 12 EB 34 3C 18 00 00 00 2C 01 00 00 40 9C 00 00 "
         "00 00 00 00 00 00 4F 43"},
        {"allocator level writes an empty segment",
         [](auto* out, auto* mm) { out->writeObject(create<TList>(mm)); },
         "74 73 6C 74 24 00 00 00 01 00 00 00 01 00 00 00 12 EB 34 3C 08 00 00 00 12 EB 34 3C 0C 00 00 00 "
         "00 00 00 00"},
        {"format id zpb2", [](auto* out, auto*) { out->writeVersion(fourCC("zpb2")); }, "32 62 70 7A"},
        {"type code", [](auto* out, auto*) { out->writeTypeCode(fourCC("film")); }, "6D 6C 69 66"},
        {"segment header", [](auto* out, auto*) { out->writeSegmentHeader(nullptr, 24); }, "12 EB 34 3C 18 00 00 00"},
        {"i16 and u16", [](auto* out, auto*) { out->writeShort(-2); out->writeUShort(0xABCD); }, "FE FF CD AB"},
        {"i32 and u32", [](auto* out, auto*) { out->writeInt(-1); out->writeUInt(300); }, "FF FF FF FF 2C 01 00 00"},
        {"i64", [](auto* out, auto*) { out->writeLong(-2); }, "FE FF FF FF FF FF FF FF"},
        {"u64", [](auto* out, auto*) { out->writeULong(0x0102030405060708ULL); }, "08 07 06 05 04 03 02 01"},
        {"f32", [](auto* out, auto*) { out->writeFloat(207.0f); }, "00 00 4F 43"},
        {"f64", [](auto* out, auto*) { out->writeDouble(1.0); }, "00 00 00 00 00 00 F0 3F"},
        {"entity id", [](auto* out, auto*) { out->writeEntityId(EntityId{1, 2, 3, 4}); }, "01 00 02 00 03 00 04 00"},
        {"empty string has capacity 16",
         [](auto* out, auto* mm) { out->writeString(String::create(mm, "")); },
         "10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"null string is the empty string", [](auto* out, auto*) { out->writeString(nullptr); },
         "10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"15 characters fit capacity 16",
         [](auto* out, auto* mm) { out->writeString(String::create(mm, "abcdefghijklmno")); },
         "10 00 00 00 61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F 00"},
        {"16 characters take capacity 32",
         [](auto* out, auto* mm) { out->writeString(String::create(mm, "abcdefghijklmnop")); },
         "20 00 00 00 61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F 70 00 00 00 00 00 00 00 00 00 00 00 00 "
         "00 00 00 00"},
        {"float value", [](auto* out, auto*) { out->writeValue(ParamValue::fromFloat(0.5f)); },
         "00 00 00 00 00 00 00 3F 00 00 00 00"},
        {"integer value", [](auto* out, auto*) { out->writeValue(ParamValue::fromInt(-7)); },
         "01 00 00 00 F9 FF FF FF 00 00 00 00"},
        {"port reference value", [](auto* out, auto*) { out->writeValue(ParamValue::fromPortRef(3, 1, -2, 5)); },
         "02 00 00 00 03 00 01 00 FE FF 05 00"},
        {"object value is a reference number",
         [](auto* out, auto* mm) {
             // The point has to be written first to have a number to refer to. Its record takes 32
             // bytes and number 1; the value after it is only 12 bytes: kind 3, number 1 and four
             // zero bytes.
             TPoint* p = TPoint::make(mm, 1, 2);
             out->writeObject(p);
             out->writeValue(ParamValue::fromObject(p));
         },
         "74 6E 70 74 20 00 00 00 01 00 00 00 01 00 00 00 12 EB 34 3C 10 00 00 00 01 00 00 00 02 00 00 00 "
         "03 00 00 00 01 00 00 00 00 00 00 00"},
        {"null object reference", [](auto* out, auto*) { out->writeObjectRef(nullptr); }, "00 00 00 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new writer for each case starts its reference numbers at 1 again, which the expected
        // bytes of the record cases rely on.
        BinaryObjectOutputStream* out = writer(256);
        c.write(out, mm());
        EXPECT_EQ(hexOf(bytesOf(out)), c.hex);
        EXPECT_EQ(out->getError(), 0u);
    }
}

// The longest text, four times 65535 with three dots, is 23 characters plus the terminator, so
// kEntityIdTextSize must be at least 24 for it to come out whole.
TEST_F(BinaryStreamTest, EntityIdFormsAndCompares)
{
    const EntityId id{2, 0, 1, 1};
    char text[kEntityIdTextSize];
    EXPECT_STREQ(id.format(text, sizeof text), "2.0.1.1");
    EXPECT_EQ(id.toNumber(), 2010001u);
    EXPECT_EQ((EntityId{65535, 65535, 65535, 65535}).format(text, sizeof text), std::string("65535.65535.65535.65535"));
    // The extra parentheses keep the commas inside the braces from being taken as separators of
    // macro arguments.
    EXPECT_TRUE((id == EntityId{2, 0, 1, 1}));
    EXPECT_TRUE((id != EntityId{2, 0, 1, 2}));
}

// --- records and references ---

TEST_F(BinaryStreamTest, SameObjectIsWrittenOnce)
{
    BinaryObjectOutputStream* out = writer();
    TPoint* p = TPoint::make(mm(), 5, 6);
    const uint32_t first = out->writeObject(p);
    const uint32_t written = out->getIndex();
    EXPECT_EQ(first, 1u);
    // A second write of the same object returns the number it already has and adds no bytes, which
    // is what keeps shared objects single in a stream.
    EXPECT_EQ(out->writeObject(p), first);
    EXPECT_EQ(out->getIndex(), written);
    // Zero stands for null, in the return value as in a written reference, so real numbers start
    // at 1.
    EXPECT_EQ(out->writeObject(nullptr), 0u);

    // The position and the numbers have to be cleared together: with the numbers kept, the next
    // write of p would add no record, and references to it would point at nothing in the new
    // stream.
    out->reset();
    EXPECT_EQ(out->getIndex(), 0u);
    EXPECT_EQ(out->writeObject(p), 1u) << "reset forgets the numbers";
    EXPECT_EQ(out->getIndex(), written);
}

TEST_F(BinaryStreamTest, SharedReferencesReadBackAsOneObject)
{
    TPoint* p = TPoint::make(mm(), 3, -4);
    TItem* a = TItem::make(mm(), "alpha");
    // Values that show a wrong width or sign: 4000000000 turns negative as a signed 32-bit number,
    // and minus 2 to the 40th does not fit in 32 bits. The two fractions are exact in binary, so
    // they can be compared for equality.
    a->i = -12;
    a->u = 4000000000u;
    a->l = -(int64_t(1) << 40);
    a->ul = ~uint64_t(0);
    a->f = -2.25f;
    a->d = 3.125;
    a->id = EntityId{2, 7, 1, 9};
    a->setValue(ParamValue::fromObject(p));
    a->setLink(p);
    TItem* b = TItem::make(mm(), "beta");
    b->setLink(a);
    b->setValue(ParamValue::fromPortRef(3, 1, -2, 5));
    // Five slots for three objects and a null: alpha is listed twice, and the point is reached
    // from the list, from alpha's link and from alpha's value.
    TList* list = create<TList>(mm());
    list->add(a);
    list->add(b);
    list->add(a);
    list->add(p);
    list->add(nullptr);

    BinaryObjectOutputStream* out = writer();
    out->writeVersion(fourCC("zpb4"));
    out->writeObject(FileHeader::create(mm(), 200, 40000, 0, FileHeader::kBuildVersion));
    out->writeObject(list);
    ASSERT_EQ(out->getError(), 0u);
    const Bytes bytes = bytesOf(out);

    BinaryObjectInputStream* in = reader(bytes);
    // The version is the first four bytes, ahead of any record, so it must be taken off before
    // objects are read.
    EXPECT_EQ(in->readVersion(), fourCC("zpb4"));
    EXPECT_EQ(in->getStreamId(), fourCC("zpb4"));
    const std::vector<Object*> objs = readAll(in);
    EXPECT_EQ(in->getError(), 0u);
    ASSERT_EQ(objs.size(), 5u) << "header, point, alpha, beta, list: each once";
    // What an object refers to is written before the object's own record, so the list, as the
    // root, comes last. The type code is checked before the cast because a static_cast would
    // accept any object.
    TList* back = TList::kTypeCode == objs.back()->getTypeCode() ? static_cast<TList*>(objs.back()) : nullptr;
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->equals(list));
    // equals() compares contents; these comparisons are of pointers, and show that a repeated
    // reference gives back the very same object rather than an equal copy.
    EXPECT_EQ(back->items[0], back->items[2]);
    TItem* ra = static_cast<TItem*>(back->items[0]);
    TItem* rb = static_cast<TItem*>(back->items[1]);
    EXPECT_EQ(ra->link, back->items[3]);
    EXPECT_EQ(ra->value.getObject(), back->items[3]);
    EXPECT_EQ(rb->link, ra);
    EXPECT_EQ(back->items[4], nullptr);
    EXPECT_EQ(in->objectForRefNum(1)->getTypeCode(), FileHeader::kTypeCode);
}

// An object gets its number when its writing starts, but its record follows those of the objects
// it refers to. So a takes 1, b takes 2, and b's record goes out first with a link to 1. When the
// reader meets that link, number 1 has no object yet and it becomes null; a's link to 2 resolves,
// because b has been read by then.
TEST_F(BinaryStreamTest, CycleReferenceBackReadsAsNull)
{
    TItem* a = TItem::make(mm(), "a");
    TItem* b = TItem::make(mm(), "b");
    a->setLink(b);
    b->setLink(a);
    BinaryObjectOutputStream* out = writer();
    EXPECT_EQ(out->writeObject(a), 1u);
    EXPECT_EQ(out->getRefNum(b), 2u);
    const Bytes bytes = bytesOf(out);
    EXPECT_EQ(loadU32(bytes, 8), 2u) << "b's record comes first";
    b->setLink(nullptr); // break the cycle so both die at the drain

    BinaryObjectInputStream* in = reader(bytes);
    const std::vector<Object*> objs = readAll(in);
    ASSERT_EQ(objs.size(), 2u);
    EXPECT_EQ(static_cast<TItem*>(objs[0])->link, nullptr);
    EXPECT_EQ(static_cast<TItem*>(objs[1])->link, objs[0]);
    EXPECT_NE(logs.take().find("BOIS: no value for refnum: 1"), std::string::npos);
}

// The writer gives a null string and an empty one the same bytes, so the reader cannot tell them
// apart and returns an empty string for both. The width after the label also shows that the
// string's whole capacity was stepped over, not just its characters.
TEST_F(BinaryStreamTest, EmptyStringReadsBackEmptyNotNull)
{
    const Bytes bytes = pointsStream({TLabelled::make(mm(), 1, 2, "", 3)});
    BinaryObjectInputStream* in = reader(bytes);
    TLabelled* t = static_cast<TLabelled*>(in->readObject());
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->label, nullptr);
    EXPECT_STREQ(t->label->getChars(), "");
    EXPECT_EQ(t->width, 3);
}

// --- older and newer writers ---

TEST_F(BinaryStreamTest, CompatibilityBetweenClassVersions)
{
    // The cases hold functions so that each runs in order: write with one version of a class,
    // register another under the same type code, then read. A null logText means that no
    // particular line is looked for, not that the log must be empty.
    struct Case {
        const char* name;
        std::function<Bytes()> write;
        std::function<void()> registerReader;
        std::function<void(const std::vector<Object*>&)> check;
        const char* logText;
    };
    const Case cases[] = {
        {"newer writer appended a field",
         [&] { return pointsStream({TPointV2::make(mm(), 1, 2, 3), TPoint::make(mm(), 4, 5)}); },
         [&] { registerClass<TPoint>(dom.domain); },
         [](const std::vector<Object*>& objs) {
             ASSERT_EQ(objs.size(), 2u);
             EXPECT_EQ(static_cast<TPoint*>(objs[0])->x, 1);
             EXPECT_EQ(static_cast<TPoint*>(objs[0])->y, 2);
             EXPECT_EQ(static_cast<TPoint*>(objs[1])->x, 4);
             // The second point comes out right only if the reader moved on by the size recorded
             // for the first one, over the field it does not know.
             EXPECT_EQ(static_cast<TPoint*>(objs[1])->y, 5);
         },
         "currIndex less than prev + size"},
        {"older writer lacks a field",
         [&] { return pointsStream({TPoint::make(mm(), 1, 2), TPoint::make(mm(), 4, 5)}); },
         [&] { registerClass<TPointV2>(dom.domain); },
         [](const std::vector<Object*>& objs) {
             ASSERT_EQ(objs.size(), 2u);
             EXPECT_EQ(static_cast<TPointV2*>(objs[0])->y, 2);
             EXPECT_EQ(static_cast<TPointV2*>(objs[0])->z, TPoint::kMissing);
             EXPECT_EQ(static_cast<TPointV2*>(objs[1])->x, 4);
         },
         nullptr},
        {"older writer lacks a class level",
         [&] { return pointsStream({TLabelledOld::make(mm(), 1, 2), TPoint::make(mm(), 4, 5)}); },
         [&] { registerClass<TLabelled>(dom.domain); },
         [](const std::vector<Object*>& objs) {
             ASSERT_EQ(objs.size(), 2u);
             TLabelled* t = static_cast<TLabelled*>(objs[0]);
             EXPECT_EQ(t->x, 1);
             // A class level absent from the record leaves the label null, unlike a label written
             // as null, which reads back empty.
             EXPECT_EQ(t->label, nullptr);
             EXPECT_EQ(t->width, TPoint::kMissing);
             EXPECT_EQ(static_cast<TPoint*>(objs[1])->y, 5);
         },
         nullptr},
        {"a record of size 0 ends reading",
         [&] {
             Bytes b = pointsStream({TPoint::make(mm(), 1, 2)});
             // Sixteen zero bytes make one complete record header, so reading stops because the
             // size in it is 0 and not because the header is cut short; the error stays 0 and the
             // valid point behind it is not reached.
             Bytes zero(16, 0);
             Bytes more = pointsStream({TPoint::make(mm(), 3, 4)});
             b.insert(b.end(), zero.begin(), zero.end());
             b.insert(b.end(), more.begin(), more.end());
             return b;
         },
         [] {},
         [](const std::vector<Object*>& objs) { ASSERT_EQ(objs.size(), 1u); },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = c.write();
        c.registerReader();
        BinaryObjectInputStream* in = reader(bytes);
        c.check(readAll(in));
        // Differences between class versions are not errors; at most they are logged.
        EXPECT_EQ(in->getError(), 0u);
        const std::string text = logs.take();
        if (c.logText) {
            EXPECT_NE(text.find(c.logText), std::string::npos) << text;
        }
        // The cases share one domain, so the usual classes are put back before the next case
        // writes and reads.
        registerStreamTestClasses(dom.domain);
    }
}

// --- port references and build versions ---

TEST_F(BinaryStreamTest, PortReferenceLayoutFollowsBuildVersion)
{
    // Set in the tests that look for the reader's "BOIS got" lines; the other tests look for
    // messages that appear without it.
    dom.domain->setLogLevel(kLogPlain);
    const ParamValue port = ParamValue::fromPortRef(3, 1, -2, 5);
    const Bytes plain = pointsStream({TValue::make(mm(), port)});

    // No header: the stream comes from this build.
    BinaryObjectInputStream* in = reader(plain);
    EXPECT_FLOAT_EQ(in->getBuildVersion(), 207.0f);
    TValue* t = static_cast<TValue*>(in->readObject());
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->value == port);

    // A reader told the stream is from an old build unpacks the older 64-bit layout.
    in = reader(plain);
    in->setBuildVersion(0.0f);
    t = static_cast<TValue*>(in->readObject());
    ASSERT_NE(t, nullptr);
    // The same eight bytes give 3, 1, -2, 5 in the current layout and 1, 0, -2, 5 in the older
    // one: the last two parts agree, the first two do not. The build version alone decides, as
    // nothing in the value marks its layout.
    EXPECT_TRUE(t->value == ParamValue::fromPortRef(1, 0, -2, 5));

    // A header of this build in front keeps the current layout.
    BinaryObjectOutputStream* out = writer();
    out->writeObject(FileHeader::create(mm(), 200, 40000, 0, 207.0f));
    out->writeObject(TValue::make(mm(), port));
    const Bytes withHeader = bytesOf(out);
    in = reader(withHeader);
    // Set to the old build on purpose: the value comes out right only because the header record,
    // read on the way to the target, replaces this with its own 207.
    in->setBuildVersion(0.0f);
    FileHeader* header = nullptr;
    t = static_cast<TValue*>(in->readUntilTarget(TValue::kTypeCode, &header));
    ASSERT_NE(t, nullptr);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->getFileVersion(), 200u);
    EXPECT_TRUE(t->value == port);
    EXPECT_NE(logs.take().find("BOIS got file header, build num: 207.000000"), std::string::npos);
}

// Counterpart of the test above with bytes stored in the older layout: the header's build version,
// 50, makes the reader unpack them to 3, 1, -2, 5 without being told.
TEST_F(BinaryStreamTest, OldBuildFixtureReadsPortReferences)
{
    const std::string raw = ostrel_test::readFile(dataDir() + "/old_build_portref.bin");
    // Stops here if the fixture could not be read, rather than failing later on an empty stream.
    ASSERT_FALSE(raw.empty());
    const Bytes bytes(raw.begin(), raw.end());
    BinaryObjectInputStream* in = reader(bytes);
    EXPECT_EQ(in->readVersion(), fourCC("zpb2"));
    FileHeader* header = nullptr;
    TValue* t = static_cast<TValue*>(in->readUntilTarget(TValue::kTypeCode, &header));
    ASSERT_NE(t, nullptr);
    ASSERT_NE(header, nullptr);
    EXPECT_FLOAT_EQ(header->getBuildVersion(), 50.0f);
    EXPECT_FLOAT_EQ(in->getBuildVersion(), 50.0f);
    EXPECT_TRUE(t->value == ParamValue::fromPortRef(3, 1, -2, 5));
}

// A search reads records as it goes, so one that finds nothing would leave the reader at the end.
// It goes back to the start without an error instead, and the next search finds the first point, x
// = 1. Callers that do not want the header may pass null for it.
TEST_F(BinaryStreamTest, ReadUntilTargetResetsWhenNotFound)
{
    dom.domain->setLogLevel(kLogPlain);
    const Bytes bytes = pointsStream({TPoint::make(mm(), 1, 2), TPoint::make(mm(), 3, 4)});
    BinaryObjectInputStream* in = reader(bytes);
    EXPECT_EQ(in->readUntilTarget(TValue::kTypeCode, nullptr), nullptr);
    EXPECT_EQ(in->getIndex(), 0u);
    EXPECT_EQ(in->getError(), 0u);
    TPoint* p = static_cast<TPoint*>(in->readUntilTarget(TPoint::kTypeCode, nullptr));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->x, 1);
    EXPECT_NE(logs.take().find("BOIS got target object"), std::string::npos);
}

// --- writer limits ---

TEST_F(BinaryStreamTest, UnderReportedSizeIsError1001)
{
    BinaryObjectOutputStream* out = writer(256);
    TLiar* liar = create<TLiar>(mm());
    EXPECT_EQ(out->writeObject(liar), 1u);
    // The size goes into the record header before the body, so a wrong one shows only once the
    // body is out. With room in the buffer the record stays, keeps its number, and the error is
    // set.
    EXPECT_EQ(out->getIndex(), 32u) << "the whole record is written";
    EXPECT_EQ(out->getError(), ObjectOutputStream::kErrorSizeMismatch);
    EXPECT_NE(logs.take().find("reported streaming size for object (28) doesn't match written size(32)"),
              std::string::npos);
}

TEST_F(BinaryStreamTest, UnderReportedSizeNeverWritesPastTheBuffer)
{
    // The record claims 28 bytes and the buffer has exactly 28; the class writes 32.
    uint8_t memory[64];
    // The writer is told of 28 bytes while the array has 64, so bytes written too far would land
    // in the pattern and be seen. The claimed 28 pass the check made before the record; it is the
    // check on each write that holds back the last four.
    memset(memory, 0xAB, sizeof memory);
    BinaryObjectOutputStream* out = BinaryObjectOutputStream::create(mm(), memory, 28, 0);
    out->writeObject(create<TLiar>(mm()));
    EXPECT_EQ(out->getIndex(), 28u);
    EXPECT_EQ(out->getError(), ObjectOutputStream::kErrorBufferFull);
    for (size_t i = 28; i < sizeof memory; ++i)
        ASSERT_EQ(memory[i], 0xAB) << "byte " << i;
    EXPECT_NE(logs.take().find("BOOS: write past end of buffer"), std::string::npos);
}

// The reported size is checked before anything is written: 4 of 20 bytes are used and a point
// needs 32, so no part of the record appears, the position stays at 4 and the number returned is
// 0.
TEST_F(BinaryStreamTest, RecordTooLargeIsNotWrittenAndReported)
{
    BinaryObjectOutputStream* out = writer(20);
    out->writeUInt(7);
    EXPECT_EQ(out->writeObject(TPoint::make(mm(), 1, 2)), 0u);
    EXPECT_EQ(out->getIndex(), 4u);
    EXPECT_EQ(out->getError(), ObjectOutputStream::kErrorBufferFull);
    EXPECT_NE(logs.take().find("BOOS: object to large for buffer!"), std::string::npos);
    out->reset();
    EXPECT_EQ(out->getError(), 0u);
}

TEST_F(BinaryStreamTest, WriterIntoCallersBufferStartsAtItsIndex)
{
    uint8_t memory[32] = {};
    BinaryObjectOutputStream* out = BinaryObjectOutputStream::create(mm(), memory, sizeof memory, 4);
    out->writeUInt(0x01020304);
    // The index counts from the start of the caller's memory, not from where writing began: 4 + 4
    // = 8.
    EXPECT_EQ(out->getIndex(), 8u);
    EXPECT_EQ(memory[4], 0x04);
    EXPECT_EQ(memory[7], 0x01);
}

// --- damaged input ---

TEST_F(BinaryStreamTest, DamagedInputGivesErrorCodes)
{
    // [point 1,2][labelled 3,4,"label",5][point 6,7]; offsets of the second record.
    const Bytes good = pointsStream(
        {TPoint::make(mm(), 1, 2), TLabelled::make(mm(), 3, 4, "label", 5), TPoint::make(mm(), 6, 7)});
    // A point's record is 16 bytes of header plus a 16-byte segment, so the second record starts
    // at 32.
    const size_t second = 32;
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        uint32_t error;
        size_t objects; // read before reading stops
        const char* logText;
    };
    // Offsets within the second record: size at 4, first segment's marker at 16 and size at 20, x
    // and y at 24 and 28, second segment's header at 32, label capacity at 40. Damage to a
    // record's bounds gives 2001, damage inside its segments 2002. The capacity 0x7FFFFFF0 is
    // close to the largest signed 32-bit number, so a check that added an offset to it in that
    // type would overflow.
    const Case cases[] = {
        {"bad segment marker", [&](Bytes& b) { storeU32(b, second + 16, 12345); }, 2002, 1,
         "invalid segment ID: 12345"},
        {"segment larger than its record", [&](Bytes& b) { storeU32(b, second + 20, 500); }, 2002, 1,
         "bad segment size: 500"},
        {"segment smaller than its header", [&](Bytes& b) { storeU32(b, second + 20, 3); }, 2002, 1,
         "bad segment size: 3"},
        {"record larger than the buffer", [&](Bytes& b) { storeU32(b, second + 4, 100000); }, 2001, 1,
         "record runs past end of buffer"},
        {"record smaller than its header", [&](Bytes& b) { storeU32(b, second + 4, 8); }, 2001, 1,
         "record size smaller than its header"},
        {"string longer than its segment", [&](Bytes& b) { storeU32(b, second + 40, 0x7FFFFFF0); }, 2002, 1,
         "item runs past end of segment"},
        {"cut inside a record header", [&](Bytes& b) { b.resize(second + 10); }, 2001, 1, "truncated record header"},
        {"cut inside a record", [&](Bytes& b) { b.resize(second + 30); }, 2001, 1, "record runs past end of buffer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bad = good;
        c.damage(bad);
        BinaryObjectInputStream* in = reader(bad);
        // The first record is untouched in every case, so exactly one object is read; the sound
        // third record is not reached, because an error ends reading for good.
        EXPECT_EQ(readAll(in).size(), c.objects);
        EXPECT_EQ(in->getError(), c.error);
        EXPECT_EQ(in->readObject(), nullptr) << "reading stays stopped";
        const std::string text = logs.take();
        EXPECT_NE(text.find(c.logText), std::string::npos) << text;
    }
}

// TGreedy takes over the point's type code and reads more than a point's record holds. The second
// point supplies further bytes in the buffer, so this shows that the limit is the record's end and
// not the buffer's. The half-read object is not handed out.
TEST_F(BinaryStreamTest, ClassReadingPastItsRecordIsError2001)
{
    const Bytes bytes = pointsStream({TPoint::make(mm(), 1, 2), TPoint::make(mm(), 3, 4)});
    registerClass<TGreedy>(dom.domain);
    BinaryObjectInputStream* in = reader(bytes);
    EXPECT_EQ(in->readObject(), nullptr);
    EXPECT_EQ(in->getError(), ObjectInputStream::kErrorReadPastRecord);
    EXPECT_EQ(in->readObject(), nullptr);
    EXPECT_NE(logs.take().find("BOIS: read past end of record"), std::string::npos);
}

TEST_F(BinaryStreamTest, UnknownTypeCodeAndUnknownValueKind)
{
    Bytes bytes = pointsStream({TPoint::make(mm(), 1, 2)});
    // Offset 0 is the record's type code.
    storeU32(bytes, 0, fourCC("zzzz"));
    BinaryObjectInputStream* in = reader(bytes);
    EXPECT_EQ(in->readObject(), nullptr);
    EXPECT_EQ(in->getError(), ObjectInputStream::kErrorUnknownClass);
    EXPECT_NE(logs.take().find("BOIS: no meta for object w/"), std::string::npos);

    // A value of kind 9 inside an otherwise sound record: the default, a bounded dump, and
    // the record's remaining bytes are skipped.
    Bytes value = pointsStream({TValue::make(mm(), ParamValue::fromInt(4)), TPoint::make(mm(), 8, 9)});
    // Offset 24 is the value's kind: 16 bytes of record header and 8 of segment header come before
    // it. The log line names the same index.
    storeU32(value, 24, 9);
    in = reader(value);
    TValue* t = static_cast<TValue*>(in->readObject());
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->value == ParamValue::fromInt(-1));
    TPoint* p = static_cast<TPoint*>(in->readObject());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->x, 8);
    const std::string text = logs.take();
    EXPECT_NE(text.find("BOIS: unknown paramValue type: 9 index: 24"), std::string::npos) << text;
    EXPECT_NE(text.find("dump mem at"), std::string::npos);
}

// A record this domain cannot make ends reading with an error naming its class, so a caller
// tells it from the end of the stream; the records after it are not read.
TEST_F(BinaryStreamTest, UnreadableClassEndsReadingWithAnError)
{
    struct Case {
        const char* name;
        Object* record;
        std::function<void()> registerRecord;
        const char* logged;
    };
    const Case cases[] = {
        {"a class without a record (a Long)", Long::create(mm(), 5), [] {}, "tc: long"},
        {"a record without a factory", Integer::create(mm(), 5),
         [&] {
             // Registers a meta with no factory: the type code is then known, but no object can be
             // made from it.
             ObjectMeta* meta = ObjectMeta::create(mm(), Integer::kTypeCode, "Integer", "Int", sizeof(Integer));
             ostrel_test::addClassMetas(dom.domain, {meta});
         },
         "tc: int "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.registerRecord();
        const Bytes bytes = pointsStream({TPoint::make(mm(), 1, 2), c.record, TPoint::make(mm(), 3, 4)});
        // Drops whatever registering and writing logged, so the search below sees only the
        // reader's lines.
        logs.take();
        uint32_t error = 0;
        const std::vector<Object*> objects = readAll(reader(bytes), &error);
        ASSERT_EQ(objects.size(), 1u);
        EXPECT_EQ(error, ObjectInputStream::kErrorUnknownClass);
        EXPECT_NE(logs.take().find(c.logged), std::string::npos);
    }
}

TEST_F(BinaryStreamTest, EveryTruncationAndByteFlipIsSurvived)
{
    // A name longer than the smallest string capacity, a port reference, a nested list and a class
    // with two levels put many kinds of length and reference field in the path of the damage.
    TItem* a = TItem::make(mm(), "a longer name than sixteen bytes");
    a->setValue(ParamValue::fromPortRef(1, 1, 2, 3));
    TList* list = create<TList>(mm());
    list->add(TPoint::make(mm(), 1, 2));
    list->add(a);
    list->add(TLabelled::make(mm(), 5, 6, "x", 7));
    BinaryObjectOutputStream* out = writer();
    out->writeObject(FileHeader::create(mm(), 300, 40000, 0, 207.0f));
    out->writeObject(list);
    const Bytes good = bytesOf(out);

    for (size_t len = 0; len < good.size(); ++len) {
        // An exact-size copy, so a read past it is caught by the address sanitizer build.
        Bytes cut(good.begin(), good.begin() + long(len));
        BinaryObjectInputStream* in = reader(cut);
        const size_t n = readAll(in).size();
        // The whole stream has five records, the list being the last, and any cut removes at least
        // part of that one.
        EXPECT_LT(n, 6u) << "length " << len;
        // Each pass leaves a reader and its objects in the autorelease pool; draining here keeps
        // them from piling up over hundreds of passes. From here on the test needs only the byte
        // vector, not the objects it was written from.
        dom.drain();
    }
    for (size_t at = 0; at < good.size(); ++at) {
        // Cleared, all ones, and 0x7F, which in the top byte of a length makes a huge but still
        // positive signed number. Some changes hit plain data and read without complaint, so no
        // result is checked: the test passes if every read returns.
        for (uint8_t v : {uint8_t(0x00), uint8_t(0xFF), uint8_t(0x7F)}) {
            Bytes bad = good;
            bad[at] = v;
            BinaryObjectInputStream* in = reader(bad);
            readAll(in);
        }
        dom.drain();
    }
    logs.take();
}

TEST_F(BinaryStreamTest, ReaderOwningItsBufferIsFilledByTheCaller)
{
    const Bytes bytes = pointsStream({TPoint::make(mm(), 11, 12)});
    BinaryObjectInputStream* in = BinaryObjectInputStream::create(mm(), 64);
    // The point's record fills 32 of the 64 bytes; the rest is the zero filler that the reader
    // takes as a record of size 0, which is an end and not an error.
    memcpy(in->getBuffer(), bytes.data(), bytes.size());
    TPoint* p = static_cast<TPoint*>(in->readObject());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->y, 12);
    EXPECT_EQ(in->readObject(), nullptr) << "the zero filler after the record ends reading";
    EXPECT_EQ(in->getError(), 0u);
    // Sixteen bytes still hold the whole record header, but the size in it is 32, so the record
    // runs past the limit. The limit stays in force over the reset, which only takes reading back
    // to the start.
    in->setMaxIndex(16);
    in->reset();
    EXPECT_EQ(in->readObject(), nullptr) << "a record beyond maxIndex is not read";
    EXPECT_EQ(in->getError(), ObjectInputStream::kErrorReadPastRecord);
}
