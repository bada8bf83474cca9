/*
 * Checks String and StringBuffer: how buffers are sized, which memory manager they come from and
 * return to, and what the text, hash and number methods give at their edges. Most tests run on the
 * shared fixture with its one domain, and many loop over a table of inputs and expected results.
 * StringTwoDomains instead joins two domains by queues to follow a buffer that is released or
 * grown away from home. Checks on log text first empty the capture with logs.take(), so that what
 * follows comes from the call under test.
 */
#include "BaseFixture.h"

#include "base/ArrayList.h"
#include "base/AtomicMemQueue.h"
#include "base/Float.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/MemoryPool2.h"
#include "base/String.h"

#include <clocale>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

using namespace ostrel_base;

namespace {

class StringTest : public ostrel_test::BaseTest {
protected:
    // The strings made here belong to the domain's autorelease pool, so tests do not release them.
    // One that must outlive a drain needs a retain, or the form of create with 0.
    String* str(const char* text) { return String::create(mm(), text); }

    static std::vector<std::string> texts(ArrayList* list)
    {
        std::vector<std::string> out;
        // Every element must be a String or StringBuffer, since String::cast gives null for other
        // classes. The texts are copied out, so the result stays valid after the list is gone.
        for (uint32_t i = 0; i < list->size(); ++i)
            out.emplace_back(String::cast(list->get(i))->getChars());
        return out;
    }
};

TEST_F(StringTest, CapacityIsTextPlusZeroRoundedUpTo16)
{
    struct Case {
        std::string text;
        uint32_t capacity;
    };
    // The lengths sit on both sides of each step: 15 characters plus the zero byte fill 16
    // exactly, 16 need 17 and so get 32, 47 fit in 48, and 48 need 49 and get 64.
    const Case cases[] = {{"", 16}, {"a", 16}, {std::string(15, 'x'), 16},
                          {std::string(16, 'x'), 32}, {std::string(47, 'x'), 48},
                          {std::string(48, 'x'), 64}};
    for (const Case& c : cases) {
        String* s = str(c.text.c_str());
        EXPECT_EQ(s->length(), c.text.size()) << c.text;
        EXPECT_EQ(s->capacity(), c.capacity) << c.text;
        EXPECT_STREQ(s->getChars(), c.text.c_str());
        EXPECT_EQ(s->getChars()[s->length()], '\0');
    }
    EXPECT_EQ(str("")->hash(), 0u);
    EXPECT_STREQ(str(nullptr)->getChars(), "");
}

TEST_F(StringTest, BufferComesFromTheManagerAndGoesBackToIt)
{
    // Made with 0, so the test holds the sole reference and the release below frees the buffer at
    // once, with no drain. The 20 characters and the zero byte need 21 bytes, rounded up to 32.
    String* s = String::create(mm(), 0, "twenty characters...");
    ASSERT_EQ(s->capacity(), 32u);
    MemoryPool2* pool = static_cast<MemoryPool2*>(mm()->getLastPool());
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->getBlockSize(), 32u) << "the buffer was the last block taken";
    const uint32_t freedBefore = pool->getNumFree();
    s->release();
    EXPECT_EQ(pool->getNumFree(), freedBefore + 1) << "deInit returned the buffer";
}

TEST_F(StringTest, RetainedFormStaysOutOfTheAutoreleasePool)
{
    String* kept = String::create(mm(), 0, "kept");
    String* pooled = String::create(mm(), 1, "pooled");
    // The pool holds one reference to this string, and the retain makes it two. The drain takes
    // the pool's one away, which leaves 1; the string made with 0 was not in the pool and keeps
    // its count.
    pooled->retain();
    dom.drain();
    EXPECT_EQ(kept->getRefCount(), 1u);
    EXPECT_EQ(pooled->getRefCount(), 1u);
    EXPECT_STREQ(pooled->getChars(), "pooled");
    kept->release();
    pooled->release();
}

TEST_F(StringTest, HeapStringsUseTheGeneralHeap)
{
    String* s = String::create(nullptr, "heap,text");
    EXPECT_EQ(s->homeManager(), nullptr);
    EXPECT_EQ(s->getRefCount(), 1u);
    // The end index is exclusive: 5 to 9 takes characters 5, 6, 7 and 8. Strings made from a heap
    // string are on the heap as well, so each is destroyed by hand.
    String* piece = s->substring(5, 9);
    EXPECT_STREQ(piece->getChars(), "text");
    String* replaced = s->replace(",", "--");
    EXPECT_STREQ(replaced->getChars(), "heap--text");
    piece->destroy();
    replaced->destroy();
    s->destroy();
}

TEST(StringLargeBuffer, TextsBeyondTheLargestPooledBlockLiveOnTheHeap)
{
    ostrel_test::LogCapture logs;
    // Large enough for the domain's own objects, far too small for these texts.
    ostrel_test::TestDomain dom(9, 512);
    // The text needs 1001 bytes, rounded up to 1008. The appends below take the buffer through
    // several growths up to 20000 characters, so large blocks are also freed along the way.
    const std::string big(1000, 'q');
    String* s = String::create(dom.mm, 0, big.c_str());
    EXPECT_EQ(s->length(), 1000u);
    StringBuffer* b = StringBuffer::create(dom.mm, 16);
    b->retain();
    for (int i = 0; i < 20; ++i)
        b->append(big.c_str());
    EXPECT_EQ(b->length(), 20000u);
    s->release();
    b->release();
    dom.drain();
    // Taken after the drain, so that complaints from giving the blocks back are covered as well as
    // those from getting them.
    const std::string out = logs.take();
    EXPECT_EQ(out.find("MEM ERR"), std::string::npos) << out;
    EXPECT_EQ(out.find("too large"), std::string::npos) << out;
}

// Two domains joined by the pair of memory queues that a connection sets up.
class StringTwoDomains : public ::testing::Test {
protected:
    StringTwoDomains()
    {
        // Each queue has one direction: A puts B's blocks into toB and B reads them there, while
        // fromB carries A's blocks back. The number passed is the id of the domain at the other
        // end, 2 for A's calls and 1 for B's.
        a.mm->addMemoryQueueToRead(fromB, 2, 0);
        a.mm->addMemoryQueueForDomain(toB, 2, 0);
        b.mm->addMemoryQueueForDomain(fromB, 1, 0);
        b.mm->addMemoryQueueToRead(toB, 1, 0);
    }
    ~StringTwoDomains() override
    {
        // Both managers have to let go of the queues before these are destroyed, because the
        // domains themselves are torn down after this body and must not find a dead queue.
        a.mm->removeMemoryQueueToRead(2, 0);
        a.mm->removeMemoryQueueForDomain(2, 0);
        b.mm->removeMemoryQueueToRead(1, 0);
        b.mm->removeMemoryQueueForDomain(1, 0);
        toB->destroy();
        fromB->destroy();
    }
    static uint32_t freedIn(ostrel_test::TestDomain& d, uint32_t size)
    {
        return d.mm->poolForSize(size)->getNumFree();
    }

    // Declared first and so destroyed last: the capture is still there while the two domains shut
    // down.
    ostrel_test::LogCapture logs;
    ostrel_test::TestDomain a{1};
    ostrel_test::TestDomain b{2};
    AtomicMemQueue* toB = AtomicMemQueue::create(nullptr, 64);
    AtomicMemQueue* fromB = AtomicMemQueue::create(nullptr, 64);
};

TEST_F(StringTwoDomains, BufferReleasedAbroadTravelsHome)
{
    a.bind();
    String* s = String::create(a.mm, 0, "a text of 20 bytes..");
    ASSERT_EQ(s->capacity(), 32u);
    const uint32_t freedA = freedIn(a, 32);
    const uint32_t freedB = freedIn(b, 32);

    b.bind();
    // B is the running domain now, so the block cannot go straight into A's pool. It waits in the
    // queue, and A's free count goes up only once A runs and drains.
    s->release();
    b.drain();
    EXPECT_EQ(freedIn(b, 32), freedB) << "B never takes A's buffer into its pool";
    EXPECT_EQ(freedIn(a, 32), freedA);
    a.bind();
    a.drain();
    EXPECT_EQ(freedIn(a, 32), freedA + 1);
}

TEST_F(StringTwoDomains, BufferGrownAbroadComesFromTheRunningDomain)
{
    a.bind();
    StringBuffer* buffer = StringBuffer::create(a.mm, 16);
    buffer->retain();
    // Drops the pool's reference, so the retain above is the only one left and the later release
    // really frees the buffer.
    a.drain();
    const uint32_t freedA = freedIn(a, 32);

    b.bind();
    buffer->append("more than thirty-two bytes of text");
    EXPECT_STREQ(buffer->getChars(), "more than thirty-two bytes of text");
    const uint32_t grown = buffer->capacity();
    // The text has 34 characters, so the new capacity is (34 + 1 + 32) * 2 = 134, and the pool
    // that serves it has blocks of 144 bytes.
    EXPECT_EQ(grown, (34u + 1u + 32u) * 2u);
    EXPECT_EQ(b.mm->getLastPool()->getBlockSize(), roundUp16(grown)) << "B's pool served the growth";
    a.bind();
    a.drain();
    EXPECT_EQ(freedIn(a, 32), freedA + 1) << "the old buffer went home to A";

    const uint32_t freedB = freedIn(b, grown);
    // Released while A is bound, though the grown block came from B. A buffer's home is the domain
    // that allocated that block, not the one that created the StringBuffer, so B gets it back at
    // its next drain.
    buffer->release();
    b.bind();
    b.drain();
    EXPECT_EQ(freedIn(b, grown), freedB + 1) << "the grown buffer went home to B";
    EXPECT_EQ(logs.take().find("MEM ERR"), std::string::npos);
}

TEST_F(StringTest, CreateWithLengthCopiesAtMostNBytes)
{
    String* cut = String::createWithLength(mm(), "abcdef", 3);
    EXPECT_STREQ(cut->getChars(), "abc");
    EXPECT_EQ(cut->length(), 3u);
    EXPECT_EQ(cut->capacity(), 16u);

    // A source shorter than n is not read past its zero byte; the rest stays zero.
    String* padded = String::createWithLength(mm(), "ab", 20);
    // The length is the n that was asked for, not the length of the text found, so here length()
    // is 20 while strlen gives 2.
    EXPECT_EQ(padded->length(), 20u);
    EXPECT_EQ(padded->capacity(), 32u);
    EXPECT_STREQ(padded->getChars(), "ab");
    // Index 20 is included: it is the closing zero byte behind the 20 counted ones.
    for (uint32_t i = 2; i <= 20; ++i)
        EXPECT_EQ(padded->getChars()[i], '\0') << i;
}

TEST_F(StringTest, FromFourCCEscapesUnprintableBytes)
{
    struct Case {
        uint32_t code;
        const char* text;
    };
    // The highest byte comes first, so 0x61750D75 reads a, u, 0x0D, u. The backslash is escaped
    // although it is printable; otherwise a code containing one could look like an escape. A space
    // stays as it is.
    const Case cases[] = {
        {fourCC("aumu"), "aumu"},
        {fourCC("str "), "str "},
        {0x61750D75u, "au\\x0du"},
        {0x5C414243u, "\\x5cABC"},
        {0x80FF7F20u, "\\x80\\xff\\x7f "},
        {0u, "\\x00\\x00\\x00\\x00"},
    };
    for (const Case& c : cases) {
        String* s = String::fromFourCC(mm(), c.code);
        EXPECT_STREQ(s->getChars(), c.text);
        EXPECT_EQ(s->length(), strlen(c.text));
    }
}

TEST_F(StringTest, CastAcceptsBothStringClasses)
{
    String* s = str("x");
    StringBuffer* b = StringBuffer::create(mm(), 4);
    Integer* i = Integer::create(mm(), 1);
    // A StringBuffer passes as a String, but not the other way round. A failed cast returns null
    // and logs one line, which is compared in full.
    EXPECT_EQ(String::cast(s), s);
    EXPECT_EQ(String::cast(b), b);
    EXPECT_EQ(StringBuffer::cast(b), b);
    logs.take();
    EXPECT_EQ(String::cast(i), nullptr);
    EXPECT_EQ(logs.take(), "String: illegal cast!\n");
    EXPECT_EQ(StringBuffer::cast(s), nullptr);
    EXPECT_EQ(logs.take(), "StringBuffer: illegal cast!\n");
}

TEST_F(StringTest, IndexOf)
{
    struct Case {
        const char* text;
        const char* find;
        uint32_t from;
        int32_t expected;
    };
    // An empty search text is found at any start up to and including the length, so 3 works for
    // "abc" and 4 does not. With UINT32_MAX as the start, adding the search length 1 in 32 bits
    // would wrap to 0 and seem in range.
    const Case cases[] = {
        {"abc", "", 2, 2},       {"abc", "", 3, 3},      {"abc", "", 4, -1},
        {"abcbc", "bc", 0, 1},   {"abcbc", "bc", 2, 3},  {"abcbc", "bc", 4, -1},
        {"abc", "abcd", 0, -1},  {"abc", "abc", 0, 0},   {"abc", "c", 2, 2},
        {"abc", "x", 0, -1},     {"", "a", 0, -1},       {"abc", "a", UINT32_MAX, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(str(c.text)->indexOf(c.find, c.from), c.expected)
            << c.text << " / " << c.find << " from " << c.from;
    }
    EXPECT_EQ(str("abcbc")->indexOf("c"), 2);
}

TEST_F(StringTest, LastIndexOfSkipsOverlappingOccurrences)
{
    struct Case {
        const char* text;
        const char* find;
        int32_t expected;
    };
    // The results are those of a forward search that steps over each hit. In "aaa" the hit at 0
    // continues at 2, where "aa" no longer fits, so the answer is 0 and not 1; in "aaaa" the hits
    // are 0 and 2. An empty search text gives the length.
    const Case cases[] = {
        {"abcabc", "bc", 4}, {"aaa", "aa", 0}, {"aaaa", "aa", 2}, {"abc", "x", -1},
        {"ab", "abc", -1},   {"abc", "abc", 0}, {"a/b/c", "/", 3}, {"abc", "", 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(str(c.text)->lastIndexOf(c.find), c.expected) << c.text << " / " << c.find;
}

TEST_F(StringTest, ContainsChar)
{
    String* s = str("abc");
    EXPECT_TRUE(s->containsChar('b'));
    EXPECT_FALSE(s->containsChar('z'));
    // The closing zero byte counts as part of the text here, as it does for strchr.
    EXPECT_TRUE(s->containsChar('\0'));
}

TEST_F(StringTest, SubstringAndTailMakeNewStrings)
{
    String* s = str("hello world");
    String* sub = s->substring(6, 11);
    EXPECT_STREQ(sub->getChars(), "world");
    EXPECT_EQ(sub->length(), 5u);
    EXPECT_NE(sub, s);
    EXPECT_STREQ(s->tail(6)->getChars(), "world");
    EXPECT_STREQ(s->tail(11)->getChars(), "");
    EXPECT_STREQ(s->substring(3, 3)->getChars(), "");
    // Out-of-range bounds are clamped to the text rather than read past it.
    EXPECT_STREQ(s->substring(6, 500)->getChars(), "world");
    // A start behind the end gives an empty string, not an error and not the swapped range.
    EXPECT_STREQ(s->substring(9, 4)->getChars(), "");
    EXPECT_STREQ(s->tail(40)->getChars(), "");
    EXPECT_STREQ(s->getChars(), "hello world");
}

TEST_F(StringTest, Replace)
{
    struct Case {
        const char* text;
        const char* find;
        const char* with;
        const char* expected;
    };
    // Hits are taken from left to right without overlap, and inserted text is not searched again.
    // An empty search text leaves the text as it is, yet the result is still a new string.
    const Case cases[] = {
        {"xxx\nyyy", "\n", "\\n", "xxx\\nyyy"},
        {"xxx\\nyyy", "\\n", "\n", "xxx\nyyy"},
        {"abc", "zz", "y", "abc"},
        {"aaa", "a", "", ""},
        {"aaaa", "aa", "b", "bb"},
        {"a.b.c", ".", "::", "a::b::c"},
        {"", "a", "b", ""},
        {".x.", ".", "", "x"},
        {"abc", "", "z", "abc"},
    };
    for (const Case& c : cases) {
        String* s = str(c.text);
        String* r = s->replace(c.find, c.with);
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ(r->getChars(), c.expected) << c.text;
        EXPECT_EQ(r->length(), strlen(c.expected));
        EXPECT_NE(r, s);
        EXPECT_STREQ(s->getChars(), c.text) << "the original is unchanged";
    }
    // The working buffer is gone already; emptying the pool finds nothing released twice.
    dom.drain();
    const std::string out = logs.take();
    EXPECT_EQ(out.find("release"), std::string::npos) << out;
}

TEST_F(StringTest, ReplaceGrowsPastTheFirstBuffer)
{
    const std::string text(200, ',');
    String* r = str(text.c_str())->replace(",", "<comma>");
    EXPECT_EQ(std::string(r->getChars()), [] {
        std::string s;
        for (int i = 0; i < 200; ++i)
            s += "<comma>";
        return s;
    }());
    // 200 commas become 200 * 7 = 1400 characters. The result has the capacity of a fresh string
    // of that length, 1408, and not the larger one the working buffer grew to.
    EXPECT_EQ(r->length(), 1400u);
    EXPECT_EQ(r->capacity(), String::capacityFor(1400));
}

TEST_F(StringTest, SplitDropsEmptyPieces)
{
    struct Case {
        const char* text;
        const char* separator;
        std::vector<std::string> pieces;
    };
    // Pieces between, before or after separators are dropped when empty, so "," alone gives an
    // empty list. A text without the separator is returned whole, which is why "" gives one empty
    // piece. An empty separator does not split.
    const Case cases[] = {
        {"a,b,c", ",", {"a", "b", "c"}},
        {"a,,b", ",", {"a", "b"}},
        {",a", ",", {"a"}},
        {"a,", ",", {"a"}},
        {",a,", ",", {"a"}},
        {"abc", ",", {"abc"}},
        {"", ",", {""}},
        {",", ",", {}},
        {"x::y::::z", "::", {"x", "y", "z"}},
        {"a,b", "", {"a,b"}},
    };
    for (const Case& c : cases) {
        ArrayList* list = str(c.text)->split(c.separator);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(texts(list), c.pieces) << "'" << c.text << "' at '" << c.separator << "'";
    }
}

TEST_F(StringTest, SplitPiecesSurviveTheCycleWhileTheListHoldsThem)
{
    ArrayList* list = str("one two")->split(" ");
    // Without this the drain would free the list along with its pieces. Afterwards the pool's
    // references to the pieces are gone and the list's own remain, hence the count of 1.
    list->retain();
    dom.drain();
    EXPECT_EQ(texts(list), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(list->get(0)->getRefCount(), 1u) << "the list holds the only reference";
    list->release();
}

TEST_F(StringTest, EqualityHashAndOrder)
{
    String* abc = str("abc");
    StringBuffer* buffer = StringBuffer::create(mm(), 8);
    buffer->append("abc");
    EXPECT_TRUE(abc->equals(buffer));
    EXPECT_TRUE(buffer->equals(abc));
    EXPECT_TRUE(abc->equals(str("abc")));
    EXPECT_FALSE(abc->equals(str("abd")));
    EXPECT_FALSE(abc->equals(Integer::create(mm(), 0)));
    EXPECT_FALSE(abc->equals(nullptr));
    // Needed for use as map keys: two objects that are equal must have the same hash, even when
    // one is a String and the other a StringBuffer.
    EXPECT_EQ(abc->hash(), buffer->hash());

    EXPECT_TRUE(abc->equalsCString("abc"));
    EXPECT_FALSE(abc->equalsCString("ab"));
    EXPECT_FALSE(abc->equalsCString(nullptr));

    EXPECT_LT(abc->compareTo(str("abd")), 0);
    EXPECT_GT(str("b")->compareTo(abc), 0);
    EXPECT_EQ(abc->compareTo(buffer), 0);
    logs.take();
    // For something that is not a string the result is 0, the same as for equal texts, so only the
    // log line tells the two apart. Use equals to ask whether two objects match.
    EXPECT_EQ(abc->compareTo(Integer::create(mm(), 1)), 0);
    EXPECT_NE(logs.take().find("not a string"), std::string::npos);
}

TEST_F(StringTest, HashIsTheElfHashOverSignedBytes)
{
    struct Case {
        const char* text;
        uint32_t hash;
    };
    // The byte 0xE9 shows the sign: as a signed char it is -23, or 0xFFFFFFE9 in 32 bits. The top
    // four bits are folded in by XOR with 0xF0 and then cleared, which gives 0x0FFFFF19. Read as
    // unsigned, the hash would be just 0xE9.
    const Case cases[] = {
        {"", 0u},
        {"printf", 0x077905A6u},
        {"exit", 0x0006CF04u},
        {"abcdefghijklmnop", 0x0BB9A310u},
        {"\xE9", 0x0FFFFF19u},
        {"caf\xC3\xA9", 0x006971D9u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(str(c.text)->hash(), uint64_t(c.hash)) << c.text;
        EXPECT_EQ(String::textHash(c.text), c.hash) << c.text;
    }
}

TEST_F(StringTest, EqualTextsFindEachOtherAsHashMapKeys)
{
    HashMap* map = HashMap::create(mm(), 7);
    map->set(str("alpha"), Integer::create(mm(), 1));
    map->set(str("beta"), Integer::create(mm(), 2));
    // The key differs from the stored one in address and in class and is built in two steps, so
    // the lookup can succeed only through hash and equals.
    StringBuffer* key = StringBuffer::create(mm(), 8);
    key->append("al");
    key->append("pha");
    Integer* found = Integer::cast(map->get(key));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->getValue(), 1);
    EXPECT_EQ(Integer::cast(map->get(str("beta")))->getValue(), 2);
    EXPECT_EQ(map->get(str("gamma")), nullptr);
}

TEST_F(StringTest, CloneCopiesTheText)
{
    String* s = str("original");
    String* copy = String::cast(s->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, s);
    EXPECT_STREQ(copy->getChars(), "original");
    EXPECT_EQ(copy->getRefCount(), 1u);

    StringBuffer* b = StringBuffer::create(mm(), 4);
    b->append("built");
    Object* bufferCopy = b->clone();
    ASSERT_NE(bufferCopy, nullptr);
    // The type code is checked because String::cast accepts a StringBuffer too and would not show
    // which class the clone has.
    EXPECT_EQ(bufferCopy->getTypeCode(), String::kTypeCode) << "a buffer clones into a String";
    EXPECT_STREQ(String::cast(bufferCopy)->getChars(), "built");
    EXPECT_EQ(logs.take().find("mismatch"), std::string::npos);
}

TEST_F(StringTest, Print)
{
    logs.take();
    str("abc")->print();
    EXPECT_EQ(logs.take(), "String[abc]");
    StringBuffer* b = StringBuffer::create(mm(), 4);
    b->append("x");
    b->print();
    EXPECT_EQ(logs.take(), "StringBuffer[x]");
}

TEST_F(StringTest, ToIntegerReadsALeadingNumber)
{
    struct Case {
        const char* text;
        bool found;
        int32_t value;
    };
    // Reading is decimal, so "0x1A" stops at the x and gives 0. Values out of range are held at
    // the int32 limits. Without a leading number the result is null, which keeps "abc" apart from
    // a real 0.
    const Case cases[] = {
        {"42abc", true, 42},      {"abc", false, 0},        {"  -7", true, -7},
        {"+12", true, 12},        {"", false, 0},           {"0x1A", true, 0},
        {"2147483647", true, INT32_MAX}, {"99999999999", true, INT32_MAX},
        {"-99999999999", true, INT32_MIN},
    };
    for (const Case& c : cases) {
        Integer* i = str(c.text)->toInteger();
        ASSERT_EQ(i != nullptr, c.found) << c.text;
        if (i) {
            EXPECT_EQ(i->getValue(), c.value) << c.text;
            EXPECT_EQ(i->homeManager(), mm());
        }
    }
}

TEST_F(StringTest, ToFloatReadsALeadingNumber)
{
    struct Case {
        const char* text;
        bool found;
        float value;
    };
    // The expected values are exact in binary, so they can be compared with ==. A comma ends the
    // number: "7,5" gives 7.
    const Case cases[] = {
        {"0.5", true, 0.5f},  {"-2.25xyz", true, -2.25f}, {"1e3", true, 1000.0f},
        {" 3", true, 3.0f},   {"abc", false, 0.0f},        {"", false, 0.0f},
        {".5", true, 0.5f},   {"7,5", true, 7.0f},
    };
    for (const Case& c : cases) {
        Float* f = str(c.text)->toFloat();
        ASSERT_EQ(f != nullptr, c.found) << c.text;
        if (f) {
            EXPECT_EQ(f->getValue(), c.value) << c.text;
        }
    }
}

// Restores the numeric locale however the test ends.
class NumericLocale {
public:
    // A null name only asks for the current setting. The answer is copied into a std::string
    // because a later setlocale call may overwrite the text behind the returned pointer.
    NumericLocale() : saved(setlocale(LC_NUMERIC, nullptr)) {}
    ~NumericLocale() { setlocale(LC_NUMERIC, saved.c_str()); }
    bool useCommaLocale()
    {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "nl_NL.UTF-8"}) {
            // setlocale returns null for a locale that is not installed, and the next name is
            // tried. On success the comma locale stays in force until the destructor restores the
            // old one.
            if (setlocale(LC_NUMERIC, name) && localeconv()->decimal_point[0] == ',')
                return true;
        }
        return false;
    }

private:
    std::string saved;
};

TEST_F(StringTest, NumberTextsIgnoreACommaDecimalLocale)
{
    NumericLocale locale;
    if (!locale.useCommaLocale())
        GTEST_SKIP() << "no comma-decimal locale installed";

    // In such a locale plain strtof would stop at the point and give 0 here, and would read "7,5"
    // below as 7.5. Likewise printf would write the float as 0,250000.
    Float* half = str("0.5")->toFloat();
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(half->getValue(), 0.5f);
    EXPECT_EQ(str("7,5")->toFloat()->getValue(), 7.0f);
    EXPECT_EQ(str("-12")->toInteger()->getValue(), -12);

    logs.take();
    Float::create(mm(), 0.25f)->print();
    EXPECT_EQ(logs.take(), "Float[0.250000]");

    StringBuffer* b = StringBuffer::create(mm(), 4);
    b->appendInt(-1234567);
    EXPECT_STREQ(b->getChars(), "-1234567");
}

TEST_F(StringTest, StringBufferGrowthRule)
{
    StringBuffer* b = StringBuffer::create(mm(), 16);
    EXPECT_EQ(b->capacity(), 32u);
    EXPECT_EQ(b->length(), 0u);
    EXPECT_STREQ(b->getChars(), "");

    b->append("0123456789");
    EXPECT_EQ(b->capacity(), 32u) << "10 bytes fit without growing";
    // An append fits while the old length, the added length and 2 stay below the capacity: 10 + 19
    // + 2 = 31 fits in 32, and one more character makes 32 and forces growth.
    b->append(std::string(19, 'y').c_str());
    EXPECT_EQ(b->length(), 29u);
    EXPECT_EQ(b->capacity(), 32u) << "29 + 0 + 2 < 32 still fits";
    b->append("z");
    // The new capacity comes from the added text alone, (1 + 1 + 32) * 2 = 68; the 29 characters
    // already there are not in the sum. It is not rounded to 16, unlike a String's capacity.
    EXPECT_EQ(b->capacity(), (1u + 1u + 32u) * 2u) << "29 + 1 + 2 reaches the capacity";
    EXPECT_EQ(b->length(), 30u);
    EXPECT_EQ(std::string(b->getChars()), "0123456789" + std::string(19, 'y') + "z");

    StringBuffer* c = StringBuffer::create(mm(), 16);
    const std::string thirty(30, 'x');
    c->append(thirty.c_str());
    // Starting empty, 0 + 30 + 2 already reaches 32, so this grows at once, to (30 + 1 + 32) * 2 =
    // 126.
    EXPECT_EQ(c->capacity(), 126u);
    EXPECT_EQ(std::string(c->getChars()), thirty);
    EXPECT_EQ(logs.take().find("StringBuffer.append"), std::string::npos);
}

TEST_F(StringTest, StringBufferComposesTexts)
{
    StringBuffer* b = StringBuffer::create(mm(), 0);
    b->append("id=");
    b->appendInt(-42);
    b->append("/");
    // The smallest int32 has no positive counterpart, so code that negates the number before
    // writing its digits would overflow on it.
    b->appendInt(INT32_MIN);
    b->appendString(str(" name"));
    // Null is accepted by both append forms and adds nothing, as the text and the length below
    // confirm.
    b->appendString(nullptr);
    b->append(nullptr);
    EXPECT_STREQ(b->getChars(), "id=-42/-2147483648 name");
    EXPECT_EQ(b->length(), strlen("id=-42/-2147483648 name"));

    String* s = b->toString();
    EXPECT_EQ(s->getTypeCode(), String::kTypeCode);
    EXPECT_STREQ(s->getChars(), b->getChars());
    // The copy is sized for its 23 characters, which gives 32, and does not take over the buffer's
    // spare room.
    EXPECT_EQ(s->capacity(), String::capacityFor(s->length()));
    b->append("!");
    EXPECT_STREQ(s->getChars(), "id=-42/-2147483648 name") << "the copy is independent";
}

} // namespace
