/*
 * Checks the text object stream from both ends: the exact characters the writer produces, and what
 * the reader makes of written, hand-made, cut and garbled text. Writer output goes through a file
 * in a temporary folder, and hand-made lines reach the reader as a string. Classes must be
 * registered in the test's domain before reading, because the reader finds the class to build by
 * the type code that starts each object line. Where the text begins with a version line,
 * readVersion has to run before the first object is read. Later tests compare the text form with
 * the binary one, switch the process locale, and provoke open and write failures.
 */
#include "BaseFixture.h"
#include "StreamTestClasses.h"

#include "base/BinaryObjectInputStream.h"
#include "base/BinaryObjectOutputStream.h"
#include "base/FileHeader.h"
#include "base/TextObjectInputStream.h"
#include "base/TextObjectOutputStream.h"
#include "support/StreamRoundTrip.h"
#include "support/TestEnv.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

using namespace ostrel_base;
using namespace ostrel_stream_test;
using ostrel_test::BaseTest;

namespace {

// The path is taken from this source file, not from the working directory. For
// "tests/base/TextStreamTest.cpp" the cut at the last slash leaves "tests/base", so the result is
// "tests/base/../data/streams".
std::string textDataDir()
{
    std::string here = ostrel_test::sourcePath(__FILE__);
    return here.substr(0, here.rfind('/')) + "/../data/streams";
}

// A graph whose numbers survive the text form exactly: a shared point, two items (one
// linking the other) and a list holding one item twice.
TList* buildTextGraph(MemoryManager* mm)
{
    // The same point becomes both the value and the link of the first item, so a reader has to
    // bring back one object for two references.
    TPoint* p = TPoint::make(mm, 3, -4);
    TItem* a = TItem::make(mm, "alpha, \"quoted\": ^c \\n");
    a->i = -12;
    // The integers are out of reach of narrower types: 4000000000 does not fit a signed 32-bit
    // int, -(2^40) needs 64 bits, and the unsigned long has all its bits set.
    a->u = 4000000000u;
    a->l = -(int64_t(1) << 40);
    a->ul = ~uint64_t(0);
    // Quarters and eighths are exact in binary and end within six decimals, so printing loses
    // nothing. The 0.25 in the second item's value must fit in three decimals, as values are
    // printed shorter than plain floats.
    a->f = -2.25f;
    a->d = 3.125;
    a->id = EntityId{2, 7, 1, 9};
    a->setValue(ParamValue::fromObject(p));
    a->setLink(p);
    TItem* b = TItem::make(mm, "");
    b->setLink(a);
    b->setValue(ParamValue::fromFloat(0.25f));
    TList* list = create<TList>(mm);
    list->add(a);
    list->add(b);
    list->add(a);
    list->add(TLabelled::make(mm, 1, 2, "^label", 3));
    // The null entry is part of the graph: the list has to keep it as its fifth item.
    list->add(nullptr);
    return list;
}

// Switches LC_ALL to a locale whose decimal point is a comma for its lifetime, if one is
// installed.
class CommaLocale {
public:
    CommaLocale()
    {
        // A null locale name only asks for the current setting. The answer is copied into a string
        // because later setlocale calls may overwrite the buffer it points to.
        const char* current = setlocale(LC_ALL, nullptr);
        saved = current ? current : "C";
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8",
                                 "ru_RU.UTF-8"}) {
            // A successful setlocale has already switched the process, so a name that loads but
            // has no comma stays in force until the next one loads or the restore after the loop.
            if (setlocale(LC_ALL, name) && strcmp(localeconv()->decimal_point, ",") == 0) {
                active = true;
                return;
            }
        }
        setlocale(LC_ALL, saved.c_str());
    }
    // The locale belongs to the whole process, so it is put back even when a test returns early.
    // If no comma locale was found, this just sets the saved one again.
    ~CommaLocale() { setlocale(LC_ALL, saved.c_str()); }
    // Stays false when none of the names gave a comma. A test has to look at it first, or it would
    // pass without having tested anything.
    bool active = false;

private:
    std::string saved;
};

} // namespace

// Fixture with short ways to make writers and readers. Objects and streams are created on the
// fixture's memory manager, and files live in the temporary folder, which is new for each test
// because the test framework builds a new fixture object each time.
class TextStreamTest : public BaseTest {
protected:
    // A type code without a registered class reads as null, so this must come before any reading.
    // Tests that register another class for a code call the same function again to get the usual
    // set back.
    void SetUp() override { registerStreamTestClasses(dom.domain); }

    String* str(const std::string& s) { return String::create(mm(), s.c_str()); }
    std::string path(const std::string& name) { return tmp.file(name); }

    TextFileObjectOutputStream* writer(const std::string& name)
    {
        return TextFileObjectOutputStream::create(mm(), str(path(name)));
    }
    TextFileObjectInputStream* reader(const std::string& name) { return ostrel_test::textFileReader(mm(), path(name)); }
    TextFileObjectInputStream* readerOfText(const std::string& text) { return ostrel_test::textReader(mm(), text); }
    // What a writer puts in a file.
    std::string writeText(const std::function<void(TextFileObjectOutputStream*)>& write)
    {
        // The name is fixed, so a second call in one test replaces the first file. Tests that want
        // the file itself open "out.txt" again after this returns.
        TextFileObjectOutputStream* out = writer("out.txt");
        write(out);
        // Closing comes before reading the file back, so nothing is left in the writer's buffer,
        // and a result of 0 also shows that no earlier write failed.
        EXPECT_EQ(out->close(), 0u);
        return ostrel_test::readFile(path("out.txt"));
    }

    ostrel_test::TempDir tmp;
};

// --- the line format ---

TEST_F(TextStreamTest, GoldenLines)
{
    // The memory manager is passed as an argument, so most of the lambdas need no capture.
    struct Case {
        const char* name;
        std::function<void(TextFileObjectOutputStream*, MemoryManager*)> write;
        const char* text;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // An object line holds the quoted type code, the reference number, two more numbers, then a
    // caret before the fields of each class level. Each field ends in a comma and the line in a
    // line feed. Fields written outside an object get the comma but no line feed, as the number
    // cases show.
    const Case cases[] = {
        // The reserved word carries the mark of this writer's string escapes.
        {"file header record",
         [](auto* out, auto* mm) { out->writeObject(FileHeader::create(mm, 300, 40000, 0, 207.0f)); },
         "\"film\",1,1,0,^,300,40000,1,207.000000,\n"},
        {"magic line", [](auto* out, auto*) { out->writeVersion(fourCC("zpt1")); }, "zpt1\n"},
        {"allocator level is a bare marker", [](auto* out, auto* mm) { out->writeObject(create<TList>(mm)); },
         "\"tlst\",1,1,0,^,^,0,\n"},
        {"floats: zero, negative zero and NaN are 0.0",
         [nan](auto* out, auto*) {
             // Both zeros and NaN share the short form "0.0", so the sign of negative zero and the
             // NaN are lost. Other floats print six decimals.
             out->writeFloat(0.0f);
             out->writeFloat(-0.0f);
             out->writeFloat(nan);
             out->writeFloat(0.1f);
             out->writeFloat(-2.5f);
         },
         "0.0,0.0,0.0,0.100000,-2.500000,"},
        {"doubles", [](auto* out, auto*) { out->writeDouble(0.5); out->writeDouble(1234.5678); }, "0.500000,1234.567800,"},
        {"doubles that are not finite keep the field width of six",
         [](auto* out, auto*) {
             // Unlike floats, doubles keep NaN. Padding to six characters puts three spaces before
             // "nan" and "inf" but two before "-inf".
             out->writeDouble(std::numeric_limits<double>::quiet_NaN());
             out->writeDouble(std::numeric_limits<double>::infinity());
             out->writeDouble(-std::numeric_limits<double>::infinity());
         },
         "   nan,   inf,  -inf,"},
        {"integers",
         [](auto* out, auto*) {
             out->writeInt(-7);
             out->writeUInt(4000000000u);
             out->writeLong(std::numeric_limits<int64_t>::min());
             out->writeULong(std::numeric_limits<uint64_t>::max());
         },
         "-7,4000000000,-9223372036854775808,18446744073709551615,"},
        {"entity id", [](auto* out, auto*) { out->writeEntityId(EntityId{1, 2, 3, 65535}); }, "1:2:3:65535,"},
        {"float values keep three decimals",
         [](auto* out, auto*) {
             // The number before the colon is the kind of value: 0 for float, 1 for int, 2 for
             // port reference, 3 for object. So 0.12345 becomes "0:0.123".
             out->writeValue(ParamValue::fromFloat(0.12345f));
             out->writeValue(ParamValue::fromFloat(0.0f));
         },
         "0:0.123,0:0.0,"},
        {"integer and port values",
         [](auto* out, auto*) {
             out->writeValue(ParamValue::fromInt(-7));
             out->writeValue(ParamValue::fromPortRef(3, 1, -2, 5));
         },
         "1:-7,2:3:1:-2:5,"},
        {"object value",
         [](auto* out, auto* mm) {
             // The point is written first and gets reference number 1, so the value that holds it
             // is "3:1": kind 3, object 1. A null reference is written as 0.
             TPoint* p = TPoint::make(mm, 1, 2);
             out->writeObject(p);
             out->writeValue(ParamValue::fromObject(p));
             out->writeObjectRef(nullptr);
         },
         "\"tpnt\",1,1,0,^,1,2,\n3:1,0,"},
        {"strings and their escapes",
         [](auto* out, auto* mm) {
             // Empty and null strings give the same text, so the two cannot be told apart in the
             // file. In the others, quote, comma and colon become ^q, ^c and ^l, a line feed
             // becomes \n, and caret and backslash get a backslash in front.
             out->writeString(String::create(mm, ""));
             out->writeString(nullptr);
             out->writeString(String::create(mm, "\""));
             out->writeString(String::create(mm, "a,b:c"));
             out->writeString(String::create(mm, "\nx"));
             out->writeString(String::create(mm, "^c"));
             out->writeString(String::create(mm, "back\\slash"));
         },
         "\"\",\"\",\"^q\",\"a^cb^lc\",\"\\nx\",\"\\^c\",\"back\\\\slash\","},
        {"type code", [](auto* out, auto*) { out->writeTypeCode(fourCC("film")); }, "\"film\","},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(writeText([&](TextFileObjectOutputStream* out) { c.write(out, mm()); }), c.text);
    }
}

// Every double field is what "%6f" prints in the C locale, and reads back.
TEST_F(TextStreamTest, DoublesMatchTheFieldFormat)
{
    const double inf = std::numeric_limits<double>::infinity();
    // These include values that six decimals cannot hold: 1e-7 prints as 0.000000. At the other
    // end, 1e300 prints 301 digits before the point, which is why the buffer below has 512
    // characters.
    const double values[] = {0.0, -0.0, 1e-7, -3.25, 1e300, -1e-300, inf, -inf, std::nan(""), -std::nan("")};
    for (double v : values) {
        SCOPED_TRACE(v);
        char want[512];
        snprintf(want, sizeof want, "%6f,", v);
        EXPECT_EQ(writeText([&](TextFileObjectOutputStream* out) { out->writeDouble(v); }), want);
        // The field reads back as the value it prints (six decimals), the padded forms too.
        TItem* item = TItem::make(mm(), "d");
        item->d = v;
        const std::string file = writeText([&](TextFileObjectOutputStream* out) {
            out->writeVersion(ostrel_test::kTextVersion);
            out->writeObject(item);
        });
        auto* back = static_cast<TItem*>(ostrel_test::readTextRoot(readerOfText(file), TItem::kTypeCode));
        ASSERT_NE(back, nullptr);
        // The expected number is parsed from the printed text, not taken from v, since 1e-7 comes
        // back as 0. A plain == would also fail for NaN, which never equals itself.
        EXPECT_TRUE(sameFloat(back->d, strtod(want, nullptr))) << back->d;
    }
}

TEST_F(TextStreamTest, FileHeaderLineReadsBack)
{
    TextFileObjectInputStream* in = readerOfText("zpt1\n\"film\",1,1,0,^,300,40000,0,207.000000,\n");
    EXPECT_EQ(in->readVersion(), fourCC("zpt1"));
    FileHeader* h = FileHeader::cast(in->readObject());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->getFileVersion(), 300u);
    EXPECT_EQ(h->getCadmoVersion(), 40000u);
    EXPECT_EQ(h->getReserved(), 0u);
    EXPECT_FLOAT_EQ(h->getBuildVersion(), 207.0f);
    // The header takes a reference number like any other object, here the 1 from its line.
    EXPECT_EQ(in->objectForRefNum(1), h);
    EXPECT_EQ(in->readObject(), nullptr);
}

// --- strings ---

TEST_F(TextStreamTest, StringsComeBackAsWritten)
{
    // The labels mix real special characters with text that merely looks like an escape, such as a
    // caret followed by c. An escape character at the very end matters too, because the closing
    // quote follows it directly.
    const char* labels[] = {
        "",      "\"",         "\nfirst is a line feed", "literal ^c",  "^starts with a caret", "^",
        "\\",    "back\\slash", "literal \\n",           "a,b:c\"d",    "ends with \\",         "ends with ^",
        "\\^",   "tab\there",  "two\nlines\n",           "^q^l^c\\n^^",
    };
    writeText([&](TextFileObjectOutputStream* out) {
        int w = 0;
        for (const char* label : labels) {
            // x and width both get the counter, so each object carries its own check value. If the
            // reader ended a string in the wrong place, width would no longer match x.
            out->writeObject(TLabelled::make(mm(), w, -w, label, w));
            ++w;
        }
        // A plain object after the last label shows that the reader is still at the start of a
        // line.
        out->writeObject(TPoint::make(mm(), 100, 200));
    });
    TextFileObjectInputStream* in = reader("out.txt");
    for (const char* label : labels) {
        SCOPED_TRACE(label);
        TLabelled* t = static_cast<TLabelled*>(in->readObject());
        ASSERT_NE(t, nullptr);
        ASSERT_NE(t->label, nullptr);
        EXPECT_STREQ(t->label->getChars(), label);
        EXPECT_EQ(t->width, t->x) << "the field after the string is read in its place";
    }
    TPoint* p = static_cast<TPoint*>(in->readObject());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->y, 200);
    EXPECT_EQ(in->getError(), 0u);
}

TEST_F(TextStreamTest, OlderWritersFileReadsAsBefore)
{
    // This input is a stored data file, so it pins down what the reader accepts independently of
    // what the present writer produces.
    TextFileObjectInputStream* in = TextFileObjectInputStream::create(mm(), str(textDataDir() + "/legacy_text.zmp"));
    ASSERT_EQ(in->getStatus(), 0u);
    EXPECT_EQ(in->readVersion(), fourCC("zpt1"));
    TList* root = static_cast<TList*>(in->readLast(TList::kTypeCode));
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->count, 6u);
    const char* expected[] = {"a,b", "line\nnext", "x^y", "^begins", "C:\\dir\""};
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        TLabelled* t = static_cast<TLabelled*>(root->items[k]);
        ASSERT_NE(t, nullptr);
        ASSERT_NE(t->label, nullptr);
        EXPECT_STREQ(t->label->getChars(), expected[k]);
        EXPECT_EQ(t->width, k + 5);
    }
    TPoint* p = static_cast<TPoint*>(root->items[5]);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->y, 12);
    // A stray string literal is logged and skipped. The label and width checks above show that the
    // fields around it are still read correctly.
    EXPECT_NE(logs.take().find("TFOIS: orphan string literal (n), skipping"), std::string::npos);
}

// Fields as older writers wrote them: only line feed, comma, colon and double quote escaped,
// backslash and caret as they were. A header without the mark selects that rule; one with it
// (what this writer puts) or none at all selects this writer's.
TEST_F(TextStreamTest, StringsAreDecodedByTheRuleTheHeaderNames)
{
    struct Field {
        const char* written; // the field text in the file
        const char* older;   // what the older writers meant by it
        const char* current; // what this writer means by it
    };
    // Backslashes are doubled for C++, so the first field is a\^cb in the file. The older rule
    // keeps the backslash and turns ^c into a comma, giving a\,b. The current rule takes \^ as a
    // caret and leaves the c, giving a^cb. Under either rule, a backslash that starts no known
    // escape stays as it is.
    const Field fields[] = {
        {"a\\^cb", "a\\,b", "a^cb"},             // old: a backslash before an escaped comma
        {"C^l\\dir\\^q", "C:\\dir\\\"", "C:\\dir^q"},
        {"x\\\\y", "x\\\\y", "x\\y"},         // two backslashes
        {"\\\\n", "\\\n", "\\n"},              // old: a backslash, then an escaped line feed
        {"^^c\\^", "^,\\^", "^,^"},
        {"ends\\", "ends\\", "ends\\"},
    };
    struct Head {
        const char* name;
        const char* line; // "" for none
        bool older;
    };
    // What decides is the number after the two version numbers: 0 means the older rule and 1 the
    // current one. The build version may be absent without changing that.
    const Head heads[] = {
        {"older header", "\"film\",1,1,0,^,300,40000,0,207.000000,\n", true},
        {"older header with no build version", "\"film\",1,1,0,^,200,2000,0,\n", true},
        {"marked header", "\"film\",1,1,0,^,300,40000,1,207.000000,\n", false},
        {"no header", "", false},
    };
    for (const Head& head : heads) {
        SCOPED_TRACE(head.name);
        std::string text = std::string("zpt1\n") + head.line;
        // Number 1 is left for the header, and the labels start at 2 even when there is none.
        int refNum = 2;
        for (const Field& f : fields)
            text += "\"tlbl\"," + std::to_string(refNum++) + ",1,0,^,1,2,^,\"" + f.written + "\",5,\n";
        TextFileObjectInputStream* in = readerOfText(text);
        in->readVersion();
        // The header has to be read before the labels, because reading it is what sets the rule
        // for the strings that follow.
        if (*head.line) {
            FileHeader* h = FileHeader::cast(in->readObject());
            ASSERT_NE(h, nullptr);
            EXPECT_EQ(h->getReserved(), 0u) << "the mark is the stream's, not the header's";
        }
        EXPECT_EQ(in->readsAllEscapes(), !head.older);
        for (const Field& f : fields) {
            SCOPED_TRACE(f.written);
            TLabelled* t = static_cast<TLabelled*>(in->readObject());
            ASSERT_NE(t, nullptr);
            ASSERT_NE(t->label, nullptr);
            EXPECT_STREQ(t->label->getChars(), head.older ? f.older : f.current);
            EXPECT_EQ(t->width, 5) << "the field after the string is read in its place";
        }
        EXPECT_EQ(in->getError(), 0u);
    }
}

// A file this writer makes, header first, reads back exactly, backslashes and carets too.
TEST_F(TextStreamTest, HeadedFileOfThisWriterReadsBackExactly)
{
    // These would change under the older rule. The writer turns a\,b into a\\^cb, which the older
    // rule would read as a\\,b with both backslashes kept.
    const char* labels[] = {"a\\,b", "\\^c", "x\\\\y", "\\n", "^^c\\^", "C:\\dir\""};
    writeText([&](TextFileObjectOutputStream* out) {
        out->writeVersion(fourCC("zpt1"));
        // The header goes right after the version line, so its mark is known before any label is
        // decoded.
        out->writeObject(FileHeader::create(mm(), 300, 40000, 0, FileHeader::kBuildVersion));
        for (const char* label : labels)
            out->writeObject(TLabelled::make(mm(), 1, 2, label, 3));
    });
    TextFileObjectInputStream* in = reader("out.txt");
    in->readVersion();
    FileHeader* h = FileHeader::cast(in->readObject());
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(h->hasTextEscapesAll());
    // The mark read from the file must not leave a difference that equals would notice.
    EXPECT_TRUE(h->equals(FileHeader::create(mm(), 300, 40000, 0, FileHeader::kBuildVersion)));
    for (const char* label : labels) {
        TLabelled* t = static_cast<TLabelled*>(in->readObject());
        ASSERT_NE(t, nullptr);
        EXPECT_STREQ(t->label->getChars(), label);
    }
}

TEST_F(TextStreamTest, LinesLongerThanAnyBufferReadWhole)
{
    std::string big(3 << 20, 'x');
    // The step of 4099 leaves remainder 1 when divided by 6, so the six special characters are
    // used in turn: comma at 0, colon at 4099, quote at 8198. Being 3 more than 4096, it also
    // moves the escapes along relative to blocks of that size.
    for (size_t k = 0; k < big.size(); k += 4099)
        big[k] = ",:\"^\\\n"[k % 6];
    writeText([&](TextFileObjectOutputStream* out) {
        out->writeVersion(fourCC("zpt1"));
        out->writeObject(TLabelled::make(mm(), 1, 2, big.c_str(), 3));
        out->writeObject(TPoint::make(mm(), 4, 5));
    });
    TextFileObjectInputStream* in = reader("out.txt");
    in->readVersion();
    TLabelled* t = static_cast<TLabelled*>(in->readObject());
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->label, nullptr);
    EXPECT_EQ(t->label->length(), big.size());
    EXPECT_TRUE(t->label->getChars() == big);
    EXPECT_EQ(t->width, 3);
    TPoint* p = static_cast<TPoint*>(in->readObject());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->x, 4);
    // Three lines are the version, the label and the point. The line feeds inside the label are
    // escaped, so they add none.
    EXPECT_EQ(in->getLineCount(), 3u);
}

// --- compatibility and the root ---

TEST_F(TextStreamTest, CompatibilityBetweenClassVersions)
{
    struct Case {
        const char* name;
        const char* lines;
        std::function<void()> registerReader;
        std::function<void(Object*, Object*)> check;
    };
    // Extra fields at the end of a line are ignored, and missing ones give kMissing or a null
    // label without an error. The second object in each text shows that the reader went on at the
    // next line and did not take fields from it.
    const Case cases[] = {
        {"newer writer appended a field", "\"tpnt\",1,1,0,^,1,2,3,\n\"tpnt\",2,1,0,^,4,5,\n",
         [&] { registerClass<TPoint>(dom.domain); },
         [](Object* a, Object* b) {
             EXPECT_EQ(static_cast<TPoint*>(a)->y, 2);
             EXPECT_EQ(static_cast<TPoint*>(b)->x, 4);
         }},
        {"older writer lacks a field", "\"tpnt\",1,1,0,^,1,2,\n\"tpnt\",2,1,0,^,4,5,\n",
         [&] { registerClass<TPointV2>(dom.domain); },
         [](Object* a, Object*) { EXPECT_EQ(static_cast<TPointV2*>(a)->z, TPoint::kMissing); }},
        {"older writer lacks a class level", "\"tlbl\",1,1,0,^,1,2,\n\"tpnt\",2,1,0,^,4,5,\n", [] {},
         [](Object* a, Object* b) {
             TLabelled* t = static_cast<TLabelled*>(a);
             EXPECT_EQ(t->y, 2);
             EXPECT_EQ(t->label, nullptr);
             EXPECT_EQ(t->width, TPoint::kMissing);
             EXPECT_EQ(static_cast<TPoint*>(b)->y, 5);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.registerReader();
        TextFileObjectInputStream* in = readerOfText(c.lines);
        Object* a = in->readObject();
        Object* b = in->readObject();
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        c.check(a, b);
        EXPECT_EQ(in->getError(), 0u);
        // Cases may register another class for "tpnt", so the usual set is restored before the
        // next one.
        registerStreamTestClasses(dom.domain);
    }
}

TEST_F(TextStreamTest, ReadLastAnswersTheRootOnlyWhenItHasTheAskedType)
{
    const std::string text = writeText([&](TextFileObjectOutputStream* out) {
        out->writeVersion(fourCC("zpt1"));
        out->writeObject(FileHeader::create(mm(), 300, 40000, 0, 207.0f));
        out->writeObject(buildTextGraph(mm()));
    });
    TextFileObjectInputStream* in = reader("out.txt");
    in->readVersion();
    EXPECT_NE(in->readLast(TList::kTypeCode), nullptr);

    in = reader("out.txt");
    // This needs a new reader, as the first has already read to the end of the file.
    in->readVersion();
    EXPECT_EQ(in->readLast(TPoint::kTypeCode), nullptr);
    EXPECT_EQ(in->getLineCount(), uint32_t(std::count(text.begin(), text.end(), '\n'))) << "everything is read first";
    // A root of another type is answered with null but does not count as a read error.
    EXPECT_EQ(in->getError(), 0u);
}

TEST_F(TextStreamTest, StringSourceLinesStandAlone)
{
    TextFileObjectInputStream* in = readerOfText(
        "zpt1\n\"tlbl\",1,1,0,^,1,2,^,\"a rather long label\",3,\n\"tlbl\",2,1,0,^,4,5,^,\"ab\",6,");
    EXPECT_EQ(in->readVersion(), fourCC("zpt1"));
    TLabelled* first = static_cast<TLabelled*>(in->readObject());
    TLabelled* second = static_cast<TLabelled*>(in->readObject());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The second label is shorter than the first, so characters left over from the earlier line
    // would show up here.
    EXPECT_STREQ(second->label->getChars(), "ab");
    EXPECT_EQ(second->width, 6);
    EXPECT_EQ(in->readObject(), nullptr);
    EXPECT_EQ(in->getError(), 0u) << "a String source may end without a line feed";
}

TEST_F(TextStreamTest, TextAndBinaryFormsReadBackEqual)
{
    // One graph goes through both writers, so any difference between the results comes from the
    // forms themselves.
    TList* original = buildTextGraph(mm());

    writeText([&](TextFileObjectOutputStream* out) {
        out->writeVersion(fourCC("zpt1"));
        out->writeObject(original);
    });
    TextFileObjectInputStream* tin = reader("out.txt");
    tin->readVersion();
    TList* fromText = static_cast<TList*>(tin->readLast(TList::kTypeCode));

    BinaryObjectOutputStream* bout = BinaryObjectOutputStream::create(mm(), 4096);
    bout->writeObject(original);
    ASSERT_EQ(bout->getError(), 0u);
    BinaryObjectInputStream* bin = BinaryObjectInputStream::create(mm(), bout->getBuffer(), bout->getIndex(), 0);
    TList* fromBinary = static_cast<TList*>(bin->readUntilTarget(TList::kTypeCode, nullptr));

    ASSERT_NE(fromText, nullptr);
    ASSERT_NE(fromBinary, nullptr);
    EXPECT_TRUE(fromText->equals(original));
    EXPECT_TRUE(fromBinary->equals(original));
    EXPECT_TRUE(fromText->equals(fromBinary));
    EXPECT_EQ(fromText->items[0], fromText->items[2]) << "shared references stay shared";
    TItem* a = static_cast<TItem*>(fromText->items[0]);
    // Both fields were set to the same point, so the pointers must be equal. Two separate points
    // with equal coordinates would not be enough.
    EXPECT_EQ(a->value.getObject(), a->link);
}

// --- damaged input ---

TEST_F(TextStreamTest, EveryCutOfAFileIsSurvived)
{
    const std::string full = writeText([&](TextFileObjectOutputStream* out) {
        out->writeVersion(fourCC("zpt1"));
        out->writeObject(FileHeader::create(mm(), 300, 40000, 0, 207.0f));
        out->writeObject(buildTextGraph(mm()));
    });
    for (size_t len = 0; len < full.size(); ++len) {
        SCOPED_TRACE(len);
        ostrel_test::writeFile(path("cut.txt"), full.substr(0, len));
        TextFileObjectInputStream* in = reader("cut.txt");
        in->readVersion();
        // The list follows the objects it refers to, so every cut loses at least part of its line
        // and no root of that type can be returned.
        EXPECT_EQ(in->readLast(TList::kTypeCode), nullptr);
        // A cut just after a line feed looks like a shorter but well-formed file, so no error is
        // expected: 5 characters leave "zpt1" and its line feed. A cut at 2 leaves "zp", an
        // unfinished line, which must be reported.
        const bool midLine = len > 0 && full[len - 1] != '\n';
        EXPECT_EQ(in->getError(), midLine ? ObjectInputStream::kErrorReadPastRecord : 0u);
        dom.drain();
    }
    const std::string text = logs.take();
    EXPECT_NE(text.find("has no line feed, the file is cut short"), std::string::npos);
}

TEST_F(TextStreamTest, GarbledLines)
{
    TextFileObjectInputStream* in = readerOfText("\"zzzz\",1,1,0,^,1,\n");
    EXPECT_EQ(in->readObject(), nullptr);
    EXPECT_NE(logs.take().find("TFOIS: ERR no meta for object, typecode: zzzz"), std::string::npos);

    // A class that reads more plain fields than the line holds gets zeros and an error,
    // and the object is still returned.
    registerClass<TGreedy>(dom.domain);
    in = readerOfText("\"tpnt\",1,1,0,^,1,2,\n\"tpnt\",2,1,0,^,3,4,\n");
    TGreedy* g = static_cast<TGreedy*>(in->readObject());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->y, 2);
    EXPECT_EQ(g->extra1, 0);
    EXPECT_EQ(in->getError(), ObjectInputStream::kErrorReadPastRecord);
    EXPECT_NE(logs.take().find("TFOIS: read past end of line 1"), std::string::npos);
    EXPECT_NE(in->readObject(), nullptr);

    // Numbers that do not scan read as zero; stray text is not a segment.
    registerStreamTestClasses(dom.domain);
    in = readerOfText("\"tpnt\",1,1,0,^,abc,\"^x\",\n\"tval\",2,1,0,^,7:1,\n");
    // The text "abc" stands where x belongs and gives 0, and the object is still built. In the
    // second line the 7 before the colon is not a known kind of value.
    TPoint* p = static_cast<TPoint*>(in->readObject());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->x, 0);
    TValue* v = static_cast<TValue*>(in->readObject());
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->value == ParamValue::fromInt(-1)) << "an unknown kind gives the default";
    EXPECT_NE(logs.take().find("TFOIS: unknown paramValue type: 7"), std::string::npos);
}

// --- locale ---

TEST_F(TextStreamTest, NumbersIgnoreACommaDecimalLocale)
{
    // Must be in force during both writing and reading. A number printed the locale's way would be
    // -2,250000, and since the comma also ends a field, it would split in two.
    CommaLocale locale;
    if (!locale.active)
        GTEST_SKIP() << "no locale with a comma decimal point is installed";
    TList* original = buildTextGraph(mm());
    writeText([&](TextFileObjectOutputStream* out) { out->writeObject(original); });
    TextFileObjectInputStream* in = reader("out.txt");
    TList* back = static_cast<TList*>(in->readLast(TList::kTypeCode));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->equals(original));
    EXPECT_FLOAT_EQ(static_cast<TItem*>(back->items[0])->f, -2.25f);

    // The text itself is checked as well, because a round trip alone would not reveal a wrong form
    // that writer and reader happened to share.
    const std::string loose = writeText([&](TextFileObjectOutputStream* out) {
        out->writeFloat(0.5f);
        out->writeDouble(-1.75);
        out->writeValue(ParamValue::fromFloat(0.25f));
    });
    EXPECT_EQ(loose, "0.500000,-1.750000,0:0.250,");
}

// --- files that cannot be written or read ---

TEST_F(TextStreamTest, WriterReportsFailedOpenWriteAndClose)
{
    // A failed open still gives a usable stream object: the error is kept as its status, writing
    // to it does no harm, and close returns the same error.
    TextFileObjectOutputStream* out = writer("no/such/folder/file.zmp");
    EXPECT_EQ(out->getStatus(), uint32_t(ENOENT));
    EXPECT_FALSE(out->isOpen());
    out->writeObject(TPoint::make(mm(), 1, 2));
    EXPECT_EQ(out->close(), uint32_t(ENOENT));
    EXPECT_NE(logs.take().find("TFOOS: err opening file:"), std::string::npos);

    // This device can be opened, but every write to it fails with ENOSPC, so the error arises
    // after a successful open.
    out = TextFileObjectOutputStream::create(mm(), str("/dev/full"));
    if (!out->isOpen())
        GTEST_SKIP() << "/dev/full is not available";
    out->writeVersion(fourCC("zpt1"));
    // Each line is at least 55 characters, so the loop produces over 5500. A buffered write can
    // fail late, so the error is only looked for at close.
    for (int k = 0; k < 100; ++k)
        out->writeObject(TLabelled::make(mm(), k, k, "some text to fill the buffer", k));
    EXPECT_EQ(out->close(), uint32_t(ENOSPC));
    EXPECT_EQ(out->getStatus(), uint32_t(ENOSPC));
    EXPECT_EQ(out->close(), uint32_t(ENOSPC)) << "closing again is harmless and still reports";
}

TEST_F(TextStreamTest, ReaderReportsFailedOpen)
{
    // Creating the reader succeeds even without a file. The error is in the status, and reading
    // gives version 0 and null objects instead of failing harder.
    TextFileObjectInputStream* in = reader("missing.zmp");
    EXPECT_EQ(in->getStatus(), uint32_t(ENOENT));
    EXPECT_EQ(in->readVersion(), 0u);
    EXPECT_EQ(in->readObject(), nullptr);
    EXPECT_NE(logs.take().find("TFOOS: err opening file:"), std::string::npos);
}
