// The stream forms of the containers, strings, boxed values and visitors: exact bytes and
// lines for small cases, round trips through both forms, and damaged input that must be
// survived (logged, cut short) without reading or allocating beyond what the input holds.

#include "BaseFixture.h"

#include "base/ArrayList.h"
#include "base/ClassRow.h"
#include "base/Color.h"
#include "base/Float.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/Long.h"
#include "base/RandomNumber.h"
#include "base/Stack.h"
#include "base/String.h"
#include "base/TextObjectInputStream.h"
#include "base/Visitor.h"
#include "support/StreamRoundTrip.h"
#include "support/TestEnv.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace ostrel_base;
using ostrel_test::BaseTest;

namespace {

using ostrel_test::Bytes;
using ostrel_test::loadU32;
using ostrel_test::storeU32;

// Each test builds objects through mm(), writes them with writeBinary or writeText, reads them
// with readBinaryRoot, readBinaryAll or readText, and compares values, bytes, lines or log text.
// roundTrip joins these steps for both forms. The helpers share the domain whose class records
// SetUp adds, so nothing can be read back before SetUp has run. Objects that were read live only
// until dom.drain(), so a test that drains inside a loop must finish its checks on them first.
class StreamFormsTest : public BaseTest {
protected:
    void SetUp() override
    {
        // The base layer's class records, as the registrar makes them. Long is never
        // registered in the program; here it gets a record so its form can be read back too.
        static constexpr ClassRow kLongRow = streamableRow<Long>(0, "Long");
        // The row is static, so its address stays valid after SetUp returns. Both row lists go in
        // with one call, before a test reads its first record.
        ostrel_test::addClassRows(dom.domain, {baseClassRows(), ClassRowList{&kLongRow, 1}});
        // Takes whatever registration logged, so that a test searching the log later looks at the
        // lines of its own streams.
        logs.take();
    }

    // The bytes of `root` and everything it refers to; the stream's error into `error`.
    Bytes writeBinary(Object* root, uint32_t* error = nullptr, uint32_t size = ostrel_test::kBinaryCapacity)
    {
        return ostrel_test::writeBinary(mm(), root, error, size);
    }

    // Every object of the bytes in order (the stream keeps them alive until the next drain).
    std::vector<Object*> readBinaryAll(const Bytes& bytes)
    {
        return ostrel_test::readAll(ostrel_test::binaryReader(mm(), bytes));
    }

    Object* readBinaryRoot(const Bytes& bytes) { return ostrel_test::readBinaryRoot(mm(), bytes); }

    // The text file of `root` (magic line first).
    std::string writeText(Object* root)
    {
        // The counter gives each call its own name, t1.txt, then t2.txt. roundTrip writes twice
        // per call, and its second text must not land in the file of the first.
        return ostrel_test::writeTextFile(mm(), dir.file("t" + std::to_string(++files) + ".txt"), root);
    }

    // The last object of a text held in memory, when it is of type `code`. The text may be
    // cut anywhere, even inside its magic line.
    Object* readText(const std::string& text, uint32_t code)
    {
        TextFileObjectInputStream* in = ostrel_test::textReader(mm(), text);
        // The magic line has to be consumed before the first record; readLast then goes on from
        // the line after it.
        in->readVersion();
        return in->readLast(code);
    }

    // Writes `obj` in both forms, checks the binary record size against streamSize, reads
    // each form back, lets `check` compare, and checks that writing the copy again gives the
    // same bytes and the same lines.
    void roundTrip(Object* obj, const std::function<void(Object* copy)>& check)
    {
        // A failing ASSERT in here leaves only roundTrip, not the test that called it, so later
        // calls in the same test still run. The check callback runs twice, once per form, and each
        // time before the copy is written again; it must not change anything that the copy writes.
        uint32_t error = 0;
        const Bytes bytes = writeBinary(obj, &error);
        EXPECT_EQ(0u, error);
        const uint32_t size = obj->streamSize();
        // Guards the subtraction below: with fewer bytes than the root claims, the unsigned
        // difference would wrap to a huge offset.
        ASSERT_GE(bytes.size(), size);
        // Objects referred to are written before the object that names them, so the root's record
        // is the last one. For a list [null, Integer] the stream is 28 + 44 = 72 bytes, the list
        // reports 44, and its record starts at 28.
        const size_t rootAt = bytes.size() - size;
        EXPECT_EQ(obj->getTypeCode(), loadU32(bytes, rootAt));
        // The second word of a record is its whole size, header included, and must agree with what
        // streamSize() reports.
        EXPECT_EQ(size, loadU32(bytes, rootAt + 4));
        // At most, not equal: the total counts an object once per reference, while the stream
        // holds its record once. A list naming one Integer twice writes 44 + 28 = 72 bytes but
        // totals 44 + 2 * 28 = 100.
        EXPECT_LE(bytes.size(), obj->totalStreamSize());

        Object* fromBinary = readBinaryRoot(bytes);
        ASSERT_NE(nullptr, fromBinary);
        ASSERT_EQ(obj->getTypeCode(), fromBinary->getTypeCode());
        check(fromBinary);
        // Comparing as hex text makes a failure readable. Equal bytes also demand that the copy
        // visits its children in the same order, which is why a map whose bucket count changes on
        // reading can't be passed in directly.
        EXPECT_EQ(ostrel_test::hexOf(bytes), ostrel_test::hexOf(writeBinary(fromBinary)));

        const std::string text = writeText(obj);
        // Asks for the type of the original, so a last line of another type gives null and is
        // caught by the next check, which prints the whole text.
        Object* fromText = readText(text, obj->getTypeCode());
        ASSERT_NE(nullptr, fromText) << text;
        check(fromText);
        EXPECT_EQ(text, writeText(fromText));
    }

    ostrel_test::TempDir dir;
    // Number of text files written so far in this test; writeText raises it before use, so names
    // start at 1.
    int files = 0;
};

// --- exact forms ---

struct GoldenCase {
    // Shown by SCOPED_TRACE when a check fails, since the cases share one loop body.
    const char* name;
    // Builds the object when the loop reaches the case, with the memory manager of the running
    // test.
    std::function<Object*(MemoryManager*)> make;
    // The whole binary stream as hexOf prints it: two upper-case digits per byte, separated by
    // single spaces.
    const char* bytes;
    // The text records without the magic line, which the loop puts in front.
    const char* lines;
};

// Pins the stored forms themselves. A round trip would still pass if writer and reader changed
// together, but streams stored earlier would then no longer read.
TEST_F(StreamFormsTest, RecordsHaveTheirExactBytesAndLines)
{
    // A record is a 16-byte header (type code, size, reference number, and a word that is 1 here),
    // then segments. A segment is a marker word, a length that includes its own 8 bytes, and its
    // data. For the integer: 16 + 8 + 4 = 28 = 1C, with segment length 12 = 0C. Words are
    // little-endian, so the code "int " shows as 20 74 6E 69. In text, a caret stands where a
    // segment begins, and the reference number follows the code.
    const GoldenCase cases[] = {
        {"integer", [](MemoryManager* mm) { return Integer::create(mm, -2); },
         "20 74 6E 69 1C 00 00 00 01 00 00 00 01 00 00 00 12 EB 34 3C 0C 00 00 00 FE FF FF FF",
         "\"int \",1,1,0,^,-2,\n"},
        {"long", [](MemoryManager* mm) { return Long::create(mm, int64_t(1) << 40); },
         "67 6E 6F 6C 20 00 00 00 01 00 00 00 01 00 00 00 12 EB 34 3C 10 00 00 00 "
         "00 00 00 00 00 01 00 00",
         "\"long\",1,1,0,^,1099511627776,\n"},
        {"float", [](MemoryManager* mm) { return Float::create(mm, 0.5f); },
         "74 6F 6C 66 1C 00 00 00 01 00 00 00 01 00 00 00 12 EB 34 3C 0C 00 00 00 00 00 00 3F",
         "\"flot\",1,1,0,^,0.500000,\n"},
        {"color", [](MemoryManager* mm) { return Color::create(mm, 0.5f, 0.0f, 1.0f, 0.25f); },
         "20 72 6C 63 28 00 00 00 01 00 00 00 01 00 00 00 12 EB 34 3C 18 00 00 00 "
         "00 00 00 3F 00 00 00 00 00 00 80 3F 00 00 80 3E",
         "\"clr \",1,1,0,^,0.500000,0.0,1.000000,0.250000,\n"},
        {"random number",
         [](MemoryManager* mm) {
             // One number is drawn after seeding, yet the record holds 13: the seed is stored, not
             // the position in the sequence. The field is 8 bytes wide in the binary form.
             RandomNumber* r = RandomNumber::create(mm);
             r->setSeed(13);
             r->nextFloat();
             return r;
         },
         "64 6E 61 72 20 00 00 00 01 00 00 00 01 00 00 00 12 EB 34 3C 10 00 00 00 "
         "0D 00 00 00 00 00 00 00",
         "\"rand\",1,1,0,^,13,\n"},
        {"empty string", [](MemoryManager* mm) { return String::create(mm, ""); },
         "20 72 74 73 34 00 00 00 01 00 00 00 01 00 00 00 12 EB 34 3C 08 00 00 00 "
         "12 EB 34 3C 1C 00 00 00 10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
         "\"str \",1,1,0,^,^,\"\",\n"},
        {"string with separators", [](MemoryManager* mm) { return String::create(mm, "a,b:c"); },
         "20 72 74 73 34 00 00 00 01 00 00 00 01 00 00 00 12 EB 34 3C 08 00 00 00 "
         "12 EB 34 3C 1C 00 00 00 10 00 00 00 61 2C 62 3A 63 00 00 00 00 00 00 00 00 00 00 00",
         "\"str \",1,1,0,^,^,\"a^cb^lc\",\n"},
        {"string buffer",
         [](MemoryManager* mm) {
             // A buffer is written as a string plus a closing segment without data, so its record
             // is 52 + 8 = 60 = 3C bytes, and its line ends in one more caret.
             StringBuffer* b = StringBuffer::create(mm, 0);
             b->append("hi");
             return b;
         },
         "62 72 74 73 3C 00 00 00 01 00 00 00 01 00 00 00 12 EB 34 3C 08 00 00 00 "
         "12 EB 34 3C 1C 00 00 00 10 00 00 00 68 69 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
         "12 EB 34 3C 08 00 00 00",
         "\"strb\",1,1,0,^,^,\"hi\",^,\n"},
        {"empty list", [](MemoryManager* mm) { return ArrayList::create(mm, 0); },
         "6C 72 72 61 24 00 00 00 01 00 00 00 01 00 00 00 12 EB 34 3C 08 00 00 00 "
         "12 EB 34 3C 0C 00 00 00 00 00 00 00",
         "\"arrl\",1,1,0,^,^,0,\n"},
        {"list with a hole",
         [](MemoryManager* mm) {
             // Setting index 1 of an empty list makes its size 2 and leaves index 0 null. Null is
             // written as reference 0, so the items are 0 and 2. The root has number 1 although
             // its record comes last; the Integer, written first, has number 2.
             ArrayList* list = ArrayList::create(mm, 0);
             list->set(1, Integer::create(mm, 5));
             return list;
         },
         "20 74 6E 69 1C 00 00 00 02 00 00 00 01 00 00 00 12 EB 34 3C 0C 00 00 00 05 00 00 00 "
         "6C 72 72 61 2C 00 00 00 01 00 00 00 01 00 00 00 12 EB 34 3C 08 00 00 00 "
         "12 EB 34 3C 14 00 00 00 02 00 00 00 00 00 00 00 02 00 00 00",
         "\"int \",2,1,0,^,5,\n\"arrl\",1,1,0,^,^,2,0,2,\n"},
        {"map of one pair",
         [](MemoryManager* mm) {
             // Key and value become records 2 and 3, written ahead of the map. The map's own
             // segment then holds the count of pairs, 1, followed by the pair as two references, 2
             // and 3.
             HashMap* map = HashMap::create(mm, 0);
             map->set(Integer::create(mm, 1), Integer::create(mm, 2));
             return map;
         },
         "20 74 6E 69 1C 00 00 00 02 00 00 00 01 00 00 00 12 EB 34 3C 0C 00 00 00 01 00 00 00 "
         "20 74 6E 69 1C 00 00 00 03 00 00 00 01 00 00 00 12 EB 34 3C 0C 00 00 00 02 00 00 00 "
         "70 61 6D 68 2C 00 00 00 01 00 00 00 01 00 00 00 12 EB 34 3C 08 00 00 00 "
         "12 EB 34 3C 14 00 00 00 01 00 00 00 02 00 00 00 03 00 00 00",
         "\"int \",2,1,0,^,1,\n\"int \",3,1,0,^,2,\n\"hmap\",1,1,0,^,^,1,2,3,\n"},
        {"stack", [](MemoryManager* mm) { return Stack::create(mm, 0); },
         "6C 72 72 61 24 00 00 00 02 00 00 00 01 00 00 00 12 EB 34 3C 08 00 00 00 "
         "12 EB 34 3C 0C 00 00 00 00 00 00 00 "
         "6B 61 74 73 1C 00 00 00 01 00 00 00 01 00 00 00 12 EB 34 3C 0C 00 00 00 02 00 00 00",
         "\"arrl\",2,1,0,^,^,0,\n\"stak\",1,1,0,^,2,\n"},
        {"visitor", [](MemoryManager* mm) { return Visitor::create(mm); },
         "72 74 73 76 18 00 00 00 01 00 00 00 01 00 00 00 12 EB 34 3C 08 00 00 00",
         "\"vstr\",1,1,0,^,\n"},
    };
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.name);
        Object* obj = c.make(mm());
        // Each case must also end without a stream error, so matching bytes alone are not enough.
        uint32_t error = 0;
        const Bytes bytes = writeBinary(obj, &error);
        EXPECT_EQ(0u, error);
        EXPECT_EQ(c.bytes, ostrel_test::hexOf(bytes));
        // The same object is written a second time here, so the binary write must not have left
        // marks on it. In these lines a zero float is printed as 0.0, other floats with six
        // decimals.
        EXPECT_EQ(std::string("zpt1\n") + c.lines, writeText(obj));
    }
    // Looked up once after the loop, so it covers both writes of each case.
    EXPECT_EQ(std::string::npos, logs.take().find("doesn't match")) << "a reported size was wrong";
}

// --- round trips ---

TEST_F(StreamFormsTest, BoxedValuesReadBackEqual)
{
    roundTrip(Integer::create(mm(), -123456), [](Object* c) { EXPECT_EQ(-123456, Integer::cast(c)->getValue()); });
    // The value needs both 32-bit halves: the low word is FFFFFFF9 and the high word FFFBFFFF. A
    // form that dropped or swapped a half would give another number.
    roundTrip(Long::create(mm(), -(int64_t(1) << 50) - 7),
              [](Object* c) { EXPECT_EQ(-(int64_t(1) << 50) - 7, Long::cast(c)->getValue()); });
    // Exact comparison works through text because the value has few decimals: 0.1f is written as
    // 0.100000, whose nearest float is 0.1f again. A value needing more than six decimals would
    // not come back equal.
    roundTrip(Float::create(mm(), 0.1f), [](Object* c) { EXPECT_EQ(0.1f, Float::cast(c)->getValue()); });
    roundTrip(Float::create(mm(), -2.75f), [](Object* c) { EXPECT_EQ(-2.75f, Float::cast(c)->getValue()); });
    roundTrip(Color::create(mm(), 0.7f, 0.6f, 0.5f, 0.4f), [](Object* c) {
        Color* color = Color::cast(c);
        EXPECT_EQ(0.7f, color->getRed());
        EXPECT_EQ(0.6f, color->getGreen());
        EXPECT_EQ(0.5f, color->getBlue());
        EXPECT_EQ(0.4f, color->getAlpha());
    });
}

// Takes the first two numbers of seed 222 as reference, moves a second generator five numbers on,
// and expects its copy to begin again at the first number.
TEST_F(StreamFormsTest, RandomNumberReadBackRestartsTheSequenceOfItsSeed)
{
    RandomNumber* fresh = RandomNumber::create(mm());
    fresh->setSeed(222);
    const float first = fresh->nextFloat();
    const float second = fresh->nextFloat();

    RandomNumber* used = RandomNumber::create(mm());
    used->setSeed(222);
    for (int i = 0; i < 5; ++i)
        used->nextFloat();
    // The callback draws from the copy before roundTrip writes it again. The bytes still match
    // because only the seed is written.
    roundTrip(used, [&](Object* c) {
        RandomNumber* r = RandomNumber::cast(c);
        EXPECT_EQ(222u, r->getSeed());
        EXPECT_EQ(first, r->nextFloat());
        EXPECT_EQ(second, r->nextFloat());
    });
}

TEST_F(StreamFormsTest, StringsReadBackWithTheCapacityOfTheirText)
{
    // The second text has 15 characters and fills 16 bytes with its terminator; the third is one
    // longer and does not fit there. The last two hold characters that the text form has to
    // escape. A literal ^c must come back as it is, although ^c is also the written form of a
    // comma.
    const char* texts[] = {"", "abcdefghijklmno", "abcdefghijklmnop", "^caret first",
                           "quote \" comma , colon : caret ^c backslash \\ end"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        roundTrip(String::create(mm(), text), [&](Object* c) {
            String* s = String::cast(c);
            ASSERT_NE(nullptr, s);
            EXPECT_EQ(String::kTypeCode, s->getTypeCode());
            EXPECT_STREQ(text, s->getChars());
            EXPECT_EQ(String::capacityFor(uint32_t(strlen(text))), s->capacity());
        });
    }
}

TEST_F(StreamFormsTest, StringBufferReadsBackAsABufferWhoseCapacityFollowsItsText)
{
    // Compared by hand instead of through roundTrip, because the original's grown capacity and the
    // copy's capacity may differ, and so may their bytes.
    StringBuffer* buffer = StringBuffer::create(mm(), 16);
    buffer->append("grown well beyond the first thirty-two bytes");
    // The text has 44 characters, 45 bytes with the terminator. Growth must have left more room
    // than that, or the capacity check on the copy would say little.
    ASSERT_GT(buffer->capacity(), 64u);
    const Bytes bytes = writeBinary(buffer);
    // A buffer refers to no other object, so its one record is the entire stream.
    EXPECT_EQ(buffer->streamSize(), bytes.size());
    Object* copy = readBinaryRoot(bytes);
    ASSERT_NE(nullptr, StringBuffer::cast(copy));
    EXPECT_STREQ(buffer->getChars(), StringBuffer::cast(copy)->getChars());
    EXPECT_EQ(String::capacityFor(buffer->length()), StringBuffer::cast(copy)->capacity());
    // The copy appends like any buffer.
    StringBuffer::cast(copy)->append("!");
    EXPECT_EQ(std::string(buffer->getChars()) + "!", StringBuffer::cast(copy)->getChars());

    // A short text that has not outgrown its first capacity can go through the byte-for-byte
    // comparison in both forms.
    StringBuffer* shortOne = StringBuffer::create(mm(), 0);
    shortOne->append("short");
    roundTrip(shortOne, [](Object* c) { EXPECT_STREQ("short", StringBuffer::cast(c)->getChars()); });
}

TEST_F(StreamFormsTest, ListReadsBackWithHolesSharedObjectsAndNestedLists)
{
    Integer* shared = Integer::create(mm(), 42);
    ArrayList* inner = ArrayList::create(mm(), 2);
    inner->add(String::create(mm(), "inner"));
    ArrayList* list = ArrayList::create(mm(), 4);
    list->add(shared);
    list->add(nullptr);
    list->add(inner);
    list->add(shared);
    // Setting index 6 on a list of four leaves indices 4 and 5 null, so the list has seven items
    // with holes at 1, 4 and 5.
    list->set(6, Float::create(mm(), 1.5f));
    roundTrip(list, [](Object* c) {
        ArrayList* copy = ArrayList::cast(c);
        ASSERT_EQ(7u, copy->size());
        // The capacity becomes the count that was read; the 4 asked for at creation is not carried
        // over.
        EXPECT_EQ(7u, copy->getCapacity());
        EXPECT_EQ(42, Integer::cast(copy->get(0))->getValue());
        // Compares pointers, not values: two equal Integers would mean that sharing was lost on
        // the way.
        EXPECT_EQ(copy->get(0), copy->get(3)) << "one object written once, referenced twice";
        EXPECT_EQ(nullptr, copy->get(1));
        EXPECT_EQ(nullptr, copy->get(4));
        EXPECT_EQ(nullptr, copy->get(5));
        ArrayList* nested = ArrayList::cast(copy->get(2));
        ASSERT_NE(nullptr, nested);
        ASSERT_EQ(1u, nested->size());
        EXPECT_STREQ("inner", String::cast(nested->get(0))->getChars());
        EXPECT_EQ(1.5f, Float::cast(copy->get(6))->getValue());
    });
}

TEST_F(StreamFormsTest, EmptyListReadsBackWithCapacity8AndLargeListWithItsExactCount)
{
    // The requested capacity of 100 is not part of the form, so an empty list comes back with 8
    // slots.
    roundTrip(ArrayList::create(mm(), 100), [](Object* c) {
        EXPECT_EQ(0u, ArrayList::cast(c)->size());
        EXPECT_EQ(8u, ArrayList::cast(c)->getCapacity());
    });
    // More items than the reader takes slots for up front.
    ArrayList* big = ArrayList::create(mm(), 8);
    Integer* one = Integer::create(mm(), 1);
    // Every seventh slot is null and the others name the same Integer, so the stream has just two
    // records, but the list's record alone holds 2500 * 4 = 10000 bytes of references.
    for (int i = 0; i < 2500; ++i)
        big->add(i % 7 == 0 ? nullptr : one);
    // Passes a larger buffer than the default, with room for the 28 + 10036 bytes of the two
    // records.
    const Bytes bytes = writeBinary(big, nullptr, 1 << 20);
    ArrayList* copy = ArrayList::cast(readBinaryRoot(bytes));
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(2500u, copy->size());
    EXPECT_EQ(2500u, copy->getCapacity());
    // 2499 is a multiple of 7 (7 * 357), so this is the last slot and a null one; 2498 % 7 is 6,
    // so the slot before it holds the Integer. Together they show that the end of the list was
    // read in place.
    EXPECT_EQ(nullptr, copy->get(2499 - 2499 % 7));
    EXPECT_EQ(1, Integer::cast(copy->get(2498))->getValue());
}

TEST_F(StreamFormsTest, MapReadsBackWithOneBucketPerEntry)
{
    HashMap* map = HashMap::create(mm(), 0);
    map->set(Integer::create(mm(), 7), String::create(mm(), "test string"));
    map->set(Integer::create(mm(), 11), String::create(mm(), "abcd1234abcd1234"));
    ArrayList* floats = ArrayList::create(mm(), 2);
    floats->add(Float::create(mm(), 0.5f));
    floats->add(Float::create(mm(), -3.0f));
    map->set(Integer::create(mm(), 17), floats);

    // The copy lists its keys in the scan order of 3 buckets, so only the copy's own rewrite
    // is compared byte for byte.
    const Bytes bytes = writeBinary(map);
    for (int form = 0; form < 2; ++form) {
        SCOPED_TRACE(form == 0 ? "binary" : "text");
        // The binary pass reads the bytes taken above, the text pass writes the map afresh; the
        // original map serves both.
        HashMap* copy = HashMap::cast(form == 0 ? readBinaryRoot(bytes) : readText(writeText(map), HashMap::kTypeCode));
        ASSERT_NE(nullptr, copy);
        EXPECT_EQ(3u, copy->size());
        EXPECT_EQ(3u, copy->getBucketCount());
        // The key is a new Integer, so the lookup finds the entry by value and not by the identity
        // of the key that was read.
        EXPECT_STREQ("test string", String::cast(copy->get(Integer::create(mm(), 7)))->getChars());
        EXPECT_STREQ("abcd1234abcd1234", String::cast(copy->get(Integer::create(mm(), 11)))->getChars());
        ArrayList* list = ArrayList::cast(copy->get(Integer::create(mm(), 17)));
        ASSERT_NE(nullptr, list);
        ASSERT_EQ(2u, list->size());
        EXPECT_EQ(0.5f, Float::cast(list->get(0))->getValue());
        EXPECT_EQ(-3.0f, Float::cast(list->get(1))->getValue());
        // Here the full round trip does hold: the copy has 3 buckets, and so does the copy of the
        // copy, so both list their keys in the same order.
        roundTrip(copy, [](Object* c) { EXPECT_EQ(3u, HashMap::cast(c)->size()); });
    }
    // With no entries to size it by, an empty map comes back with 7 buckets, whatever was asked
    // for at creation.
    roundTrip(HashMap::create(mm(), 50), [](Object* c) {
        EXPECT_EQ(0u, HashMap::cast(c)->size());
        EXPECT_EQ(7u, HashMap::cast(c)->getBucketCount());
    });
}

TEST_F(StreamFormsTest, StackReadsBackPoppingInTheSameOrder)
{
    // Three pushes go past the capacity of 2 asked for, so the stored list has grown.
    Stack* stack = Stack::create(mm(), 2);
    for (int i = 1; i <= 3; ++i)
        stack->push(Integer::create(mm(), i));
    // The callback only peeks. A pop would change the copy before roundTrip writes it again, and
    // the bytes would differ.
    roundTrip(stack, [&](Object* c) {
        Stack* copy = Stack::cast(c);
        ASSERT_EQ(3u, copy->size());
        EXPECT_EQ(3, Integer::cast(copy->peek())->getValue());
    });
    // A separate copy for popping, which empties it: 3, 2, 1, then null from the empty stack. The
    // push afterwards shows that the emptied stack can still be used.
    Stack* copy = Stack::cast(readBinaryRoot(writeBinary(stack)));
    ASSERT_NE(nullptr, copy);
    for (int i = 3; i >= 1; --i)
        EXPECT_EQ(i, Integer::cast(copy->pop())->getValue());
    EXPECT_EQ(nullptr, copy->pop());
    copy->push(Integer::create(mm(), 9));
    EXPECT_EQ(1u, copy->size());
}

// --- sizes of graphs that share or loop ---

TEST_F(StreamFormsTest, TotalSizeCountsEveryReferenceAndGivesUpOnRunawayGraphs)
{
    Integer* one = Integer::create(mm(), 1);
    ArrayList* level = ArrayList::create(mm(), 2);
    level->add(one);
    level->add(one);
    // A list of two references: 16 + 8 + 8 + 4 + 8 = 44 bytes, and each reference counts.
    EXPECT_EQ(44u + 2 * 28u, level->totalStreamSize());
    ArrayList* twice = ArrayList::create(mm(), 2);
    twice->add(level);
    twice->add(level);
    // The inner list totals 44 + 2 * 28 = 100 and is counted once per reference, so the outer
    // total is 44 + 2 * 100 = 244, although only three records would be written.
    EXPECT_EQ(44u + 2 * 100u, twice->totalStreamSize());

    // Doubling forty times would take 2^40 steps: the sum gives up instead, and the graph
    // (41 records) still writes and reads back.
    ArrayList* top = twice;
    // Each pass names the list below it twice, which doubles the total but adds a single record.
    for (int i = 0; i < 40; ++i) {
        ArrayList* next = ArrayList::create(mm(), 2);
        next->add(top);
        next->add(top);
        top = next;
    }
    EXPECT_EQ(StreamTotal::kUnknown, top->totalStreamSize());
    // Starts at 1, so that the 0 expected below must have been stored by the write.
    uint32_t error = 1;
    const Bytes bytes = writeBinary(top, &error);
    EXPECT_EQ(0u, error);
    // One Integer, the two lists made first and the forty from the loop: 43 objects, each written
    // and read once despite the shared references.
    EXPECT_EQ(43u, readBinaryAll(bytes).size());
}

TEST_F(StreamFormsTest, ListHoldingItselfWritesOnceAndReadsBackWithAHole)
{
    ArrayList* list = ArrayList::create(mm(), 2);
    list->add(Integer::create(mm(), 3));
    // The list is the root and has number 1, so its items are written as 2 and 1, the second
    // naming the record that is being written.
    list->add(list);
    EXPECT_EQ(StreamTotal::kUnknown, list->totalStreamSize());
    uint32_t error = 1;
    const Bytes bytes = writeBinary(list, &error);
    EXPECT_EQ(0u, error);
    // Both forms have to be written before the cycle is broken, since the lines below change the
    // original.
    const std::string text = writeText(list);
    list->set(1, nullptr); // breaks the cycle so the list can end

    ArrayList* copy = ArrayList::cast(readBinaryRoot(bytes));
    ASSERT_NE(nullptr, copy);
    ASSERT_EQ(2u, copy->size());
    // While the reader fills the list, record 1 is not complete and can't be looked up. The slot
    // is kept as null, so the size stays 2.
    EXPECT_EQ(nullptr, copy->get(1)) << "a reference to a record not yet read is null";
    ArrayList* fromText = ArrayList::cast(readText(text, ArrayList::kTypeCode));
    ASSERT_NE(nullptr, fromText);
    EXPECT_EQ(2u, fromText->size());
    EXPECT_EQ(nullptr, fromText->get(1));
    EXPECT_NE(std::string::npos, logs.take().find("no value for refnum: 1"));
}

// --- damaged input ---

// A graph of every class of this file, for damage.
ArrayList* buildGraph(MemoryManager* mm)
{
    // The two keys have different types, a String and an Integer, so damage also reaches a map
    // with mixed keys.
    HashMap* map = HashMap::create(mm, 3);
    map->set(String::create(mm, "k"), Color::create(mm, 0.1f, 0.2f, 0.3f, 0.4f));
    map->set(Integer::create(mm, 2), Long::create(mm, -5));
    Stack* stack = Stack::create(mm, 0);
    stack->push(Float::create(mm, 2.5f));
    RandomNumber* random = RandomNumber::create(mm);
    random->setSeed(77);
    StringBuffer* buffer = StringBuffer::create(mm, 0);
    buffer->append("buf");
    ArrayList* list = ArrayList::create(mm, 4);
    list->add(map);
    list->add(stack);
    list->add(random);
    list->add(buffer);
    // A null item puts a zero reference between real ones.
    list->add(nullptr);
    list->add(String::create(mm, "tail"));
    return list;
}

TEST_F(StreamFormsTest, EveryCutOfAGraphIsReadWithoutOverrun)
{
    const Bytes bytes = writeBinary(buildGraph(mm()));
    // Confirms that the list is the last record, so the cuts pass through all its children before
    // reaching it. The second graph is built only to ask for the root's size.
    ASSERT_EQ(ArrayList::kTypeCode, loadU32(bytes, bytes.size() - buildGraph(mm())->streamSize()));
    // Starts at 0, the empty input, and stops one byte short of the whole stream.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        // An exact-size copy, so a read past the cut is a read past the allocation.
        const Bytes part(bytes.begin(), bytes.begin() + long(cut));
        // The result is not looked at, as a cut stream may give any number of objects. The test is
        // that reading returns; a memory checker can catch an overrun.
        readBinaryAll(part);
        // Ends the objects of this pass, which the stream keeps alive until a drain; otherwise
        // they would pile up over all cuts.
        dom.drain();
    }
    const std::string text = writeText(buildGraph(mm()));
    for (size_t cut = 0; cut < text.size(); ++cut) {
        // The first five cuts end inside the magic line. The result may be null and is ignored.
        readText(text.substr(0, cut), ArrayList::kTypeCode);
        dom.drain();
    }
    SUCCEED();
}

TEST_F(StreamFormsTest, EveryDamagedByteIsSurvived)
{
    const Bytes bytes = writeBinary(buildGraph(mm()));
    // Five values per byte: all bits flipped, the top bit, the lowest bit, all zero, all ones. A
    // size byte of 1C becomes E3, 9C, 1D, 00 and FF, so sizes and counts are tried both too large
    // and too small.
    const std::function<uint8_t(uint8_t)> edits[] = {
        [](uint8_t b) { return uint8_t(b ^ 0xFF); }, [](uint8_t b) { return uint8_t(b ^ 0x80); },
        [](uint8_t b) { return uint8_t(b ^ 0x01); }, [](uint8_t) { return uint8_t(0x00); },
        [](uint8_t) { return uint8_t(0xFF); }};
    for (size_t at = 0; at < bytes.size(); ++at) {
        for (const auto& edit : edits) {
            // A fresh copy for each edit keeps the damage to one byte at a time, and the length of
            // the input unchanged.
            Bytes damaged = bytes;
            damaged[at] = edit(damaged[at]);
            readBinaryAll(damaged);
            dom.drain();
        }
    }
    SUCCEED();
}

// Offset of the count word of the last record (a list or map): after its record header, the
// Allocator's segment and its own segment header.
constexpr size_t kCountAfterRecordStart = 16 + 8 + 8;

// A sound object is written first and only its count word is then overwritten, so the rest of the
// record, its sizes included, stays consistent.
struct CountCase {
    const char* name;
    std::function<Object*(MemoryManager*)> make;
    uint32_t count; // written over the record's count
    std::function<void(Object*)> check;
    const char* log; // a line the reader must write
};

TEST_F(StreamFormsTest, CountsBeyondTheirSegmentAreCutShortWithoutTakingMemory)
{
    // The reader weighs the announced count against what the segment can hold, 4 bytes per list
    // item and 8 per map pair, and goes on with the smaller number.
    const CountCase cases[] = {
        {"list claims 4G items",
         [](MemoryManager* mm) {
             ArrayList* l = ArrayList::create(mm, 2);
             l->add(Integer::create(mm, 1));
             l->add(Integer::create(mm, 2));
             return l;
         },
         0xFFFFFFFFu,
         [](Object* o) {
             ArrayList* l = ArrayList::cast(o);
             ASSERT_NE(nullptr, l);
             EXPECT_EQ(2u, l->size());
             // The capacity is 8 and does not follow the false count, which would have asked for
             // billions of slots.
             EXPECT_EQ(8u, l->getCapacity());
             EXPECT_EQ(2, Integer::cast(l->get(1))->getValue());
         },
         "4294967295 items announced but 2 in the stream"},
        {"empty list claims 100000 items", [](MemoryManager* mm) { return ArrayList::create(mm, 0); }, 100000,
         [](Object* o) {
             EXPECT_EQ(0u, ArrayList::cast(o)->size());
             EXPECT_EQ(8u, ArrayList::cast(o)->getCapacity());
         },
         "100000 items announced but 0 in the stream"},
        {"map claims 4G entries",
         [](MemoryManager* mm) {
             HashMap* m = HashMap::create(mm, 0);
             m->set(Integer::create(mm, 1), Integer::create(mm, 10));
             return m;
         },
         0xFFFFFFFFu,
         [](Object* o) {
             HashMap* m = HashMap::cast(o);
             ASSERT_NE(nullptr, m);
             EXPECT_EQ(1u, m->size());
             // The buckets follow the one pair present, not the announced count.
             EXPECT_EQ(1u, m->getBucketCount());
         },
         "4294967295 entries announced but 1 in the stream"},
        {"empty map claims 4G entries", [](MemoryManager* mm) { return HashMap::create(mm, 0); }, 0xFFFFFFFFu,
         [](Object* o) { EXPECT_EQ(7u, HashMap::cast(o)->getBucketCount()); },
         "4294967295 entries announced but 0 in the stream"},
        {"list claims fewer items than it holds",
         [](MemoryManager* mm) {
             // The opposite case: the count is less than the segment holds. The reader takes one
             // item and logs that it stopped before the segment's end.
             ArrayList* l = ArrayList::create(mm, 2);
             l->add(Integer::create(mm, 1));
             l->add(Integer::create(mm, 2));
             return l;
         },
         1,
         [](Object* o) { EXPECT_EQ(1u, ArrayList::cast(o)->size()); },
         "currIndex less than prev + size"},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.name);
        Object* obj = c.make(mm());
        Bytes bytes = writeBinary(obj);
        // For the list of two Integers the stream is 28 + 28 + 44 = 100 bytes, its record starts
        // at 56, and the count is at 56 + 32 = 88.
        storeU32(bytes, bytes.size() - obj->streamSize() + kCountAfterRecordStart, c.count);
        // Drops the lines of building and writing, so the search below sees only what the reader
        // logged.
        logs.take();
        Object* copy = readBinaryRoot(bytes);
        ASSERT_NE(nullptr, copy);
        c.check(copy);
        EXPECT_NE(std::string::npos, logs.take().find(c.log));
    }
}

// Unlike the count cases, the input is written out by hand, so fields can be absent or of the
// wrong kind.
struct TextCase {
    const char* name;
    const char* lines; // after the magic line
    // Passed to readText, which gives null if the last object has another type.
    uint32_t code;     // of the last line
    std::function<void(Object*)> check;
    const char* log; // a line the reader must write, or ""
};

TEST_F(StreamFormsTest, DamagedLinesReadAsFarAsTheyGo)
{
    // In list and map lines the first caret opens the Allocator's segment and the second the
    // class's own, with the count and the references after it. In the seed case 4294967301 is 2^32
    // + 5, so keeping the low 32 bits leaves 5.
    const TextCase cases[] = {
        {"list count beyond the line", "\"arrl\",1,1,0,^,^,4294967295,\n", ArrayList::kTypeCode,
         [](Object* o) {
             EXPECT_EQ(0u, ArrayList::cast(o)->size());
             EXPECT_EQ(8u, ArrayList::cast(o)->getCapacity());
         },
         "4294967295 items announced but 0 in the stream"},
        {"list item never read", "\"int \",1,1,0,^,4,\n\"arrl\",2,1,0,^,^,3,1,9,\n", ArrayList::kTypeCode,
         [](Object* o) {
             // Three items are announced but two references follow, so the size is 2. Reference 9
             // names no record; its slot stays, as null, so the items keep their positions.
             ArrayList* l = ArrayList::cast(o);
             ASSERT_EQ(2u, l->size());
             EXPECT_EQ(4, Integer::cast(l->get(0))->getValue());
             EXPECT_EQ(nullptr, l->get(1));
         },
         "no value for refnum: 9"},
        {"list without its own segment", "\"arrl\",1,1,0,^,\n", ArrayList::kTypeCode,
         [](Object* o) { EXPECT_EQ(0u, ArrayList::cast(o)->size()); }, ""},
        {"map pair without a value", "\"int \",1,1,0,^,4,\n\"hmap\",2,1,0,^,^,2,1,1,1,\n", HashMap::kTypeCode,
         [](Object* o) {
             // The fields 1,1,1 make one pair and a key without a value. The half pair is left
             // out, while the bucket count still follows the announced 2.
             HashMap* m = HashMap::cast(o);
             EXPECT_EQ(1u, m->size());
             EXPECT_EQ(2u, m->getBucketCount());
         },
         "HashMap.initFromStream, null read"},
        {"map key of a record never read", "\"int \",1,1,0,^,4,\n\"hmap\",2,1,0,^,^,1,5,1,\n", HashMap::kTypeCode,
         [](Object* o) { EXPECT_EQ(0u, HashMap::cast(o)->size()); },
         "HashMap.initFromStream, null read"},
        {"stack naming an integer", "\"int \",1,1,0,^,4,\n\"stak\",2,1,0,^,1,\n", Stack::kTypeCode,
         [](Object* o) {
             Stack* s = Stack::cast(o);
             EXPECT_EQ(0u, s->size());
             // The named Integer can't serve as the list, so the stack goes on with an empty list
             // of its own; without one, the push below would have nothing to store into.
             ASSERT_NE(nullptr, s->getList());
             s->push(s->getList());
             EXPECT_EQ(1u, s->size());
             // The list was pushed into itself. Clearing breaks that cycle so the list can end.
             s->clear();
         },
         "list reference is not a list"},
        {"stack without a list", "\"stak\",1,1,0,^,0,\n", Stack::kTypeCode,
         [](Object* o) { EXPECT_NE(nullptr, Stack::cast(o)->getList()); }, "no list in the stream"},
        {"string without its text", "\"str \",1,1,0,^,^,\n", String::kTypeCode,
         [](Object* o) {
             EXPECT_STREQ("", String::cast(o)->getChars());
             EXPECT_EQ(16u, String::cast(o)->capacity());
         },
         ""},
        {"colour of one component", "\"clr \",1,1,0,^,0.5,\n", Color::kTypeCode,
         [](Object* o) {
             // Components absent from the line come back as 1.0.
             EXPECT_EQ(0.5f, Color::cast(o)->getRed());
             EXPECT_EQ(1.0f, Color::cast(o)->getGreen());
             EXPECT_EQ(1.0f, Color::cast(o)->getAlpha());
         },
         ""},
        {"integer that is not a number", "\"int \",1,1,0,^,abc,\n", Integer::kTypeCode,
         [](Object* o) { EXPECT_EQ(0, Integer::cast(o)->getValue()); }, ""},
        {"seed wider than 32 bits", "\"rand\",1,1,0,^,4294967301,\n", RandomNumber::kTypeCode,
         [](Object* o) { EXPECT_EQ(5u, RandomNumber::cast(o)->getSeed()); }, ""},
        {"float with extra fields", "\"flot\",1,1,0,^,0.25,9,9,^,7,\n", Float::kTypeCode,
         [](Object* o) { EXPECT_EQ(0.25f, Float::cast(o)->getValue()); }, ""},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        logs.take();
        Object* obj = readText(std::string("zpt1\n") + c.lines, c.code);
        ASSERT_NE(nullptr, obj);
        // Has to run before the drain at the end of the pass, which may end the object.
        c.check(obj);
        EXPECT_NE(std::string::npos, logs.take().find(c.log));
        dom.drain();
    }
}

// What the readers leave out and go on without is counted once per loss: the reader of a
// damaged project tells the user how much is missing. A sound stream counts nothing.
TEST_F(StreamFormsTest, WhatTheReadersLeaveOutIsCountedOncePerLoss)
{
    struct DropCase {
        const char* name;
        const char* lines; // after the magic line
        uint32_t dropped;
    };
    // Losses are counted, not items: 99999 announced with two present counts as 1. In the last
    // case three lists name record 5 and each counts, giving 3, while the list naming records 1
    // and 2, both already read, adds nothing.
    const DropCase cases[] = {
        {"sound list and map",
         "\"int \",1,1,0,^,4,\n\"arrl\",2,1,0,^,^,2,1,1,\n\"hmap\",3,1,0,^,^,1,1,2,\n", 0},
        {"list item that names nothing", "\"int \",1,1,0,^,4,\n\"arrl\",2,1,0,^,^,3,1,9,1,\n", 1},
        {"list count beyond the line", "\"int \",1,1,0,^,4,\n\"arrl\",2,1,0,^,^,99999,1,1,\n", 1},
        // The dangling reference is the entry's loss: the null pair it leaves is not a second one.
        {"map value that names nothing", "\"int \",1,1,0,^,4,\n\"hmap\",2,1,0,^,^,1,1,9,\n", 1},
        {"map pair cut short", "\"int \",1,1,0,^,4,\n\"hmap\",2,1,0,^,^,2,1,1,1,\n", 1},
        {"map count beyond the line and a dangling key",
         "\"int \",1,1,0,^,4,\n\"hmap\",2,1,0,^,^,99999,1,1,7,1,\n", 2},
        {"three records naming a record never read",
         "\"arrl\",1,1,0,^,^,1,5,\n\"arrl\",2,1,0,^,^,1,5,\n\"arrl\",3,1,0,^,^,2,1,2,\n\"arrl\",4,1,0,^,^,1,5,\n",
         3},
    };
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Works on the reader directly because readText hands back only the object, and the count
        // of losses is asked from the stream.
        TextFileObjectInputStream* in = ostrel_test::textReader(mm(), std::string("zpt1\n") + c.lines);
        in->readVersion();
        // Reads to the end, since losses in later records still add to the count.
        while (in->readObject()) {
        }
        // A loss is not a stream error: the reader goes on, and the dropped count is what reports
        // it.
        EXPECT_EQ(0u, in->getError());
        EXPECT_EQ(c.dropped, in->getDroppedCount());
        in->reset();
        dom.drain();
    }
}

} // namespace
