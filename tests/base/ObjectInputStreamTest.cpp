// The reader's table of the objects read, by reference number: numbers of any size resolve,
// a record read again under its number replaces the earlier one, nesting is followed through
// every number, and large streams resolve every reference (their cost is measured in
// bench/StreamReadBench.cpp).

#include "BaseFixture.h"
#include "StreamTestClasses.h"

#include "base/TextObjectInputStream.h"
#include "support/StreamRoundTrip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ostrel_base;
using namespace ostrel_stream_test;
using ostrel_test::BaseTest;

namespace {

std::string pointLine(uint32_t refNum, int32_t x)
{
    return "\"tpnt\"," + std::to_string(refNum) + ",1,0,^," + std::to_string(x) + ",0,\n";
}

std::string listLine(uint32_t refNum, const std::vector<uint32_t>& refs)
{
    std::string line = "\"tlst\"," + std::to_string(refNum) + ",1,0,^,^," + std::to_string(refs.size()) + ",";
    for (uint32_t r : refs)
        line += std::to_string(r) + ",";
    return line + "\n";
}

class ObjectInputStreamTest : public BaseTest {
protected:
    void SetUp() override { registerStreamTestClasses(dom.domain); }

    TextFileObjectInputStream* reader(const std::string& lines)
    {
        TextFileObjectInputStream* in = ostrel_test::textReader(mm(), "zpt1\n" + lines);
        in->readVersion();
        return in;
    }
    static std::vector<Object*> readAll(TextFileObjectInputStream* in)
    {
        std::vector<Object*> objects;
        while (Object* o = in->readObject())
            objects.push_back(o);
        return objects;
    }
    static int32_t xOf(Object* o)
    {
        TPoint* p = dynamic_cast<TPoint*>(o);
        return p ? p->x : -1;
    }
};

// Writers number records 1, 2, 3 ...; a damaged or foreign stream may use any number at all,
// even after dense ones, and each must still name its own object.
TEST_F(ObjectInputStreamTest, ReferenceNumbersOfAnySizeResolve)
{
    const std::vector<uint32_t> numbers = {1u,       2u,          255u,        256u,       65535u,     65536u,
                                           70000u,   1000000u,    2147483647u, 2147483648u, 4000000000u, 4294967295u,
                                           3u};
    std::string lines;
    int32_t x = 10;
    for (uint32_t n : numbers)
        lines += pointLine(n, x++);
    TextFileObjectInputStream* in = reader(lines + listLine(5, {4294967295u, 2147483648u, 1u, 65536u}));
    const std::vector<Object*> read = readAll(in);
    ASSERT_EQ(read.size(), numbers.size() + 1);
    x = 10;
    for (uint32_t n : numbers) {
        SCOPED_TRACE(n);
        EXPECT_EQ(in->objectForRefNum(n), read[size_t(x - 10)]);
        EXPECT_EQ(xOf(in->objectForRefNum(n)), x++);
    }
    TList* list = static_cast<TList*>(read.back());
    ASSERT_EQ(list->count, 4u);
    EXPECT_EQ(xOf(list->items[0]), 21);
    EXPECT_EQ(xOf(list->items[1]), 19);
    EXPECT_EQ(xOf(list->items[2]), 10);
    EXPECT_EQ(xOf(list->items[3]), 15);
    EXPECT_EQ(in->getError(), 0u);

    // Numbers next to those read name nothing.
    logs.take();
    for (uint32_t n : {4u, 65537u, 999999u, 2147483646u, 4294967294u}) {
        EXPECT_EQ(in->objectForRefNum(n), nullptr) << n;
        EXPECT_NE(logs.take().find("no value for refnum"), std::string::npos) << n;
    }
    EXPECT_EQ(in->objectForRefNum(0), nullptr);
}

// A number read before the table reached it stays readable once the table has grown over it,
// and a record read again under it later takes its place.
TEST_F(ObjectInputStreamTest, NumberReadAheadOfTheTableStaysReadableAsTheTableGrows)
{
    const uint32_t ahead = 100000;
    std::string lines = pointLine(ahead, -1) + pointLine(ahead + 1, -2);
    for (uint32_t n = 1; n <= 70000; ++n)
        lines += pointLine(n, int32_t(n));
    lines += listLine(70001, {ahead, 5, ahead + 1}) + pointLine(ahead + 1, -3) + listLine(70002, {ahead + 1});
    TextFileObjectInputStream* in = reader(lines);
    const std::vector<Object*> read = readAll(in);
    ASSERT_EQ(read.size(), 70005u);
    TList* first = static_cast<TList*>(in->objectForRefNum(70001));
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->count, 3u);
    EXPECT_EQ(xOf(first->items[0]), -1);
    EXPECT_EQ(xOf(first->items[1]), 5);
    EXPECT_EQ(xOf(first->items[2]), -2);
    EXPECT_EQ(xOf(in->objectForRefNum(ahead)), -1);
    EXPECT_EQ(xOf(in->objectForRefNum(ahead + 1)), -3);
    EXPECT_EQ(xOf(static_cast<TList*>(in->objectForRefNum(70002))->items[0]), -3);
}

// A writer that was reset numbers from 1 again: the later record takes the number, and the
// stream lets go of the earlier object.
TEST_F(ObjectInputStreamTest, RecordReadAgainUnderItsNumberReplacesTheEarlierOne)
{
    for (uint32_t n : {7u, 3000000000u}) {
        SCOPED_TRACE(n);
        TextFileObjectInputStream* in = reader(pointLine(n, 1) + pointLine(n, 2) + listLine(9, {n}));
        in->readObject();
        Object* earlier = in->objectForRefNum(n);
        earlier->retain();
        const uint32_t before = earlier->getRefCount();
        readAll(in);
        EXPECT_EQ(earlier->getRefCount(), before - 1) << "the stream dropped its reference";
        EXPECT_EQ(xOf(in->objectForRefNum(n)), 2);
        EXPECT_EQ(xOf(static_cast<TList*>(in->objectForRefNum(9))->items[0]), 2);
        earlier->release();
    }
}

TEST_F(ObjectInputStreamTest, ResetForgetsEveryObjectRead)
{
    TextFileObjectInputStream* in = reader(pointLine(1, 1) + pointLine(4000000000u, 2));
    const std::vector<Object*> read = readAll(in);
    ASSERT_EQ(read.size(), 2u);
    for (Object* o : read)
        o->retain();
    std::vector<uint32_t> counts;
    for (Object* o : read)
        counts.push_back(o->getRefCount());
    in->reset();
    logs.take();
    EXPECT_EQ(in->objectForRefNum(1), nullptr);
    EXPECT_EQ(in->objectForRefNum(4000000000u), nullptr);
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i]->getRefCount(), counts[i] - 1);
        read[i]->release();
    }
}

// Nesting is counted through references of every size, so a deep chain of sparse numbers is
// as damaged as a dense one.
TEST_F(ObjectInputStreamTest, NestingIsFollowedThroughEveryNumber)
{
    struct Case {
        const char* name;
        uint32_t first;
        uint32_t step;
    };
    for (const Case c : {Case{"dense", 1, 1}, Case{"sparse", 3000000000u, 977}, Case{"spread", 5, 65521}}) {
        for (uint32_t levels : {ObjectInputStream::kMaxNesting - 1, ObjectInputStream::kMaxNesting}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(levels));
            uint32_t num = c.first;
            std::string lines = pointLine(num, 7);
            for (uint32_t k = 0; k < levels; ++k) {
                const uint32_t inner = num;
                num += c.step;
                lines += listLine(num, {inner});
            }
            TextFileObjectInputStream* in = reader(lines);
            const std::vector<Object*> read = readAll(in);
            if (levels < ObjectInputStream::kMaxNesting) {
                EXPECT_EQ(read.size(), size_t(levels) + 1);
                EXPECT_EQ(in->getError(), 0u);
            } else {
                EXPECT_EQ(read.size(), size_t(ObjectInputStream::kMaxNesting));
                EXPECT_EQ(in->getError(), ObjectInputStream::kErrorReadPastRecord);
            }
            logs.take();
        }
    }
}

// Many records, each naming earlier ones far back and near: every reference resolves.
TEST_F(ObjectInputStreamTest, LargeStreamResolvesEveryReference)
{
    constexpr uint32_t kPoints = 150000;
    std::string lines;
    lines.reserve(size_t(kPoints) * 40);
    for (uint32_t n = 1; n <= kPoints; ++n)
        lines += pointLine(n, int32_t(n));
    std::vector<std::vector<uint32_t>> lists;
    for (uint32_t k = 0; k < 1000; ++k)
        lists.push_back({1 + (k * 7919) % kPoints, kPoints - k, 1 + k * 150});
    uint32_t num = kPoints;
    for (const auto& refs : lists)
        lines += listLine(++num, refs);
    TextFileObjectInputStream* in = reader(lines);
    const std::vector<Object*> read = readAll(in);
    ASSERT_EQ(read.size(), size_t(kPoints) + lists.size());
    EXPECT_EQ(in->getError(), 0u);
    for (size_t k = 0; k < lists.size(); ++k) {
        TList* list = static_cast<TList*>(read[kPoints + k]);
        ASSERT_EQ(list->count, 3u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(xOf(list->items[i]), int32_t(lists[k][i])) << k;
    }
}

} // namespace
