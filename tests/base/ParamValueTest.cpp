// ParamValue (the tagged value of every parameter) and ParamValueArray (its growable array):
// construction and equality per kind, the array's growth, sparse stores, removal, clones, the
// memory it gives back, and its stream form.

#include "BaseFixture.h"
#include "support/StreamRoundTrip.h"

#include "base/Integer.h"
#include "base/MemoryPool2.h"
#include "base/ParamValue.h"
#include "base/SaturatingCast.h"
#include "base/ParamValueArray.h"
#include "base/Visitor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

using namespace ostrel_base;

namespace {

// A value whose unused payload half holds junk, as values copied out of foreign memory may.
ParamValue withJunkHighHalf(ParamValue v, uint32_t junk)
{
    // The parameter is a copy, so the caller's value stays as it was. The junk goes into bytes 4
    // to 7 of the payload, which are its high half on a little-endian machine.
    memcpy(reinterpret_cast<char*>(&v.payload) + 4, &junk, 4);
    return v;
}

// The text is copied into a std::string before the local buffer goes out of scope, so the result
// may outlive this call.
std::string text(const ParamValue& v)
{
    char buf[64];
    return v.describe(buf, sizeof buf);
}

// --- ParamValue ---

TEST(ParamValue, DefaultIsIntegerZeroAndTheLayoutIsTwoWords)
{
    const ParamValue v;
    EXPECT_EQ(v.getKind(), ParamValue::kInteger);
    EXPECT_EQ(v.getInt(), 0);
    EXPECT_EQ(v.payload.bits, 0u);
    EXPECT_EQ(v.getPortType(), 0);
    EXPECT_EQ(v.getPortMode(), 0);
    // Two words of 8 bytes each. The pool sizes computed further down, such as 8 *
    // sizeof(ParamValue) = 128, build on this.
    EXPECT_EQ(sizeof(ParamValue), 16u);
    // The payload must sit in the second word: streams and presets rely on that offset.
    EXPECT_EQ(offsetof(ParamValue, payload), 8u);
}

TEST(ParamValue, FactoriesSetTheKindAndOnlyTheBytesOfThatKind)
{
    // A made-up address that must not be dereferenced. Its two halves differ, so the low word
    // 0x9ABCDEF0 and the full pointer can be checked apart from each other.
    Object* obj = reinterpret_cast<Object*>(uintptr_t(0x123456789ABCDEF0ull));
    struct Case {
        const char* name;
        ParamValue value;
        uint16_t kind;
        uint8_t portType, portMode;
        uint32_t low;
        Object* object;
        float asFloat;
        int32_t asInt;
        const char* text;
    };
    const float half = 0.5f;
    // The float's bit pattern is taken with memcpy, which is defined behaviour where a pointer
    // cast would break the aliasing rules. For 0.5f it is 0x3F000000.
    uint32_t halfBits;
    memcpy(&halfBits, &half, 4);
    // The low word holds the bits of the kind: -2.75 is -1.375 * 2, giving 0xC0300000. A port
    // reference packs its index into the lower 16 bits and its module into the upper 16, so index
    // 3 with module -1 gives 0xFFFF0003. Port references and objects convert to 0 as numbers, and
    // -2.75 truncates towards zero to -2.
    const Case cases[] = {
        {"float", ParamValue::fromFloat(0.5f), 0, 0, 0, halfBits, nullptr, 0.5f, 0, "f:0.500"},
        {"negative float", ParamValue::fromFloat(-2.75f), 0, 0, 0, 0xC0300000u, nullptr, -2.75f, -2,
         "f:-2.750"},
        {"int", ParamValue::fromInt(-7), 1, 0, 0, 0xFFFFFFF9u, nullptr, -7.0f, -7, "i:-7"},
        {"port ref", ParamValue::fromPortRef(2, 1, 3, -1), 2, 2, 1, 0xFFFF0003u, nullptr, 0.0f, 0,
         "p:2:1:3:-1"},
        {"object", ParamValue::fromObject(obj), 3, 0, 0, 0x9ABCDEF0u, obj, 0.0f, 0, nullptr},
        {"null object", ParamValue::fromObject(nullptr), 3, 0, 0, 0, nullptr, 0.0f, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.getKind(), c.kind);
        EXPECT_EQ(c.value.getPortType(), c.portType);
        EXPECT_EQ(c.value.getPortMode(), c.portMode);
        EXPECT_EQ(c.value.lowWord(), c.low);
        // For the other kinds this must be null even though their low word is not zero, so that
        // number bits are never taken for an address.
        EXPECT_EQ(c.value.getObject(), c.object);
        EXPECT_EQ(c.value.asFloat(), c.asFloat);
        EXPECT_EQ(c.value.asInt(), c.asInt);
        EXPECT_TRUE(c.value.hasValidKind());
        if (c.kind != ParamValue::kObject) {
            // Every kind but an object leaves the payload's high half zero.
            EXPECT_EQ(c.value.payload.bits >> 32, 0u);
        }
        // The two object cases carry no expected text and skip this check.
        if (c.text) {
            EXPECT_EQ(text(c.value), c.text);
        }
    }
}

TEST(ParamValue, PortReferenceAccessorsAndStreamNumbersAgree)
{
    // Negative numbers show that index and module come back sign-extended from 16 bits: -300 is
    // stored as 0xFED4 and must not read as 65236.
    const ParamValue v = ParamValue::fromPortRef(6, 1, -300, -3);
    EXPECT_TRUE(v.isPortRef());
    EXPECT_EQ(v.getPortIndex(), -300);
    EXPECT_EQ(v.getModuleId(), -3);
    // r1 to r4 give the reference's parts in the order type, mode, index, module, the same order
    // as the arguments of fromPortRef.
    EXPECT_EQ(v.r1(), 6);
    EXPECT_EQ(v.r2(), 1);
    EXPECT_EQ(v.r3(), -300);
    EXPECT_EQ(v.r4(), -3);
}

TEST(ParamValue, SettersClearWhatTheOldKindLeft)
{
    // The start value has port bytes 5 and 1. Equality compares those bytes, so an int setter that
    // left them standing would make the comparison with a fresh integer fail.
    ParamValue v = ParamValue::fromPortRef(5, 1, 9, 9);
    v.setInt(4);
    EXPECT_EQ(v, ParamValue::fromInt(4));
    // This address fills the payload's high half with ones, which a setter writing only the
    // float's four bytes would leave behind.
    v.setObject(reinterpret_cast<Object*>(uintptr_t(0xFFFFFFFFFFFF0000ull)));
    v.setFloat(1.0f);
    // Checked on the raw bits, because equality ignores the high half and would not notice the
    // leftover.
    EXPECT_EQ(v.payload.bits >> 32, 0u);
    EXPECT_EQ(v.getObject(), nullptr);
    EXPECT_EQ(v, ParamValue::fromFloat(1.0f));
}

TEST(ParamValue, EqualityLooksAtKindPortBytesAndTheFirstFourPayloadBytes)
{
    // Both addresses have the low half 0x00001000 and differ only above bit 31. They serve as bit
    // patterns and must not be dereferenced.
    Object* a = reinterpret_cast<Object*>(uintptr_t(0x0000000100001000ull));
    Object* sameLow = reinterpret_cast<Object*>(uintptr_t(0x0000000200001000ull));
    struct Case {
        const char* name;
        ParamValue x, y;
        bool equal;
    };
    // The comparison is one of bits, not of numbers. 0.0f and -0.0f are 0 and 0x80000000, so they
    // differ here although the float operator would call them equal. Integer 0x1000 has the same
    // low word as the object a, and only the kind keeps the two apart.
    const Case cases[] = {
        {"floats 0.5 with junk beside", ParamValue::fromFloat(0.5f),
         withJunkHighHalf(ParamValue::fromFloat(0.5f), 0xDEADBEEF), true},
        {"ints with junk beside", ParamValue::fromInt(9), withJunkHighHalf(ParamValue::fromInt(9), 1),
         true},
        {"ports differ in mode only", ParamValue::fromPortRef(1, 0, 2, 3), ParamValue::fromPortRef(1, 1, 2, 3),
         false},
        {"ports differ in type only", ParamValue::fromPortRef(1, 0, 2, 3), ParamValue::fromPortRef(2, 0, 2, 3),
         false},
        {"ports differ in module", ParamValue::fromPortRef(1, 0, 2, 3), ParamValue::fromPortRef(1, 0, 2, 4),
         false},
        {"same port", ParamValue::fromPortRef(1, 0, 2, -1), ParamValue::fromPortRef(1, 0, 2, -1), true},
        {"float 0 and int 0", ParamValue::fromFloat(0.0f), ParamValue::fromInt(0), false},
        {"float 1 and int 1", ParamValue::fromFloat(1.0f), ParamValue::fromInt(1), false},
        {"0.0 and -0.0 differ in bits", ParamValue::fromFloat(0.0f), ParamValue::fromFloat(-0.0f), false},
        {"same object", ParamValue::fromObject(a), ParamValue::fromObject(a), true},
        // Only the low half of an object reference counts.
        {"objects alike in the low half", ParamValue::fromObject(a), ParamValue::fromObject(sameLow), true},
        {"object and int with the same bits", ParamValue::fromObject(a), ParamValue::fromInt(0x1000), false},
        {"default and int 0", ParamValue(), ParamValue::fromInt(0), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both orders are tried, so the equality must be symmetric, and the inequality must be its
        // exact opposite.
        EXPECT_EQ(c.x == c.y, c.equal);
        EXPECT_EQ(c.y == c.x, c.equal);
        EXPECT_EQ(c.x != c.y, !c.equal);
        // Equal values must hash alike, which means the hash may not mix in the payload's high
        // half: the junk cases would fail. Unequal values are allowed to collide, so nothing is
        // asked of them.
        if (c.equal) {
            EXPECT_EQ(c.x.hash(), c.y.hash());
        }
    }
}

TEST(ParamValue, HashSpreadsNeighbouringValues)
{
    std::vector<uint64_t> seen;
    for (int32_t i = 0; i < 64; ++i) {
        // The same number as integer and as float gives two unequal values, so both kinds share
        // the 97 buckets here.
        seen.push_back(ParamValue::fromInt(i).hash() % 97);
        seen.push_back(ParamValue::fromFloat(float(i)).hash() % 97);
    }
    // std::unique drops only neighbouring duplicates, so the bucket numbers must be sorted before
    // they are counted.
    std::sort(seen.begin(), seen.end());
    // A purely random spread would fill about 97 * (1 - e^(-128/97)), or 71 buckets, so the limit
    // of 60 leaves room for some bad luck.
    const size_t distinct = size_t(std::unique(seen.begin(), seen.end()) - seen.begin());
    // 128 values into 97 buckets: a poor hash would pile them into a few.
    EXPECT_GT(distinct, 60u);
}

TEST(ParamValue, NumericConversionsNeverOverflow)
{
    struct Case {
        float in;
        int32_t out;
    };
    // A plain cast of 3e9f, of NaN or of an infinity to a 32-bit integer is undefined in C++. The
    // conversion must therefore clamp to the nearest limit, turn NaN into 0, and truncate towards
    // zero for the rest.
    const Case cases[] = {
        {3e9f, INT32_MAX}, {-3e9f, INT32_MIN}, {NAN, 0}, {INFINITY, INT32_MAX}, {-2.9f, -2}, {2.9f, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParamValue::fromFloat(c.in).asInt(), c.out) << c.in;
}

TEST(SaturatingInt, LimitsNanAndInfinitiesNeverReachAnUndefinedConversion)
{
    struct Case {
        double in;
        int32_t out;
    };
    // A double holds every 32-bit integer exactly, so the edges can be tested to the unit.
    // 2147483648.0 is the first whole number above the range and is clamped, -2147483648.0 is
    // still the valid minimum, and 2147483646.9 must truncate to 2147483646 without being clamped.
    const Case cases[] = {
        {INFINITY, INT32_MAX}, {-INFINITY, INT32_MIN}, {NAN, 0}, {-NAN, 0},
        {2147483648.0, INT32_MAX}, {-2147483648.0, INT32_MIN}, {-2147483649.0, INT32_MIN},
        {2147483646.9, 2147483646}, {-2147483647.5, -2147483647}, {-0.999, 0}, {0.999, 0},
        {double(3.4e38f), INT32_MAX}, {-1e300, INT32_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ostrel_base::saturatingInt(c.in), c.out) << c.in;
    // Evaluated by the compiler, so the function has to stay constexpr. An undefined conversion on
    // this path would be a compile error.
    static_assert(ostrel_base::saturatingInt(-7.9) == -7);
}

TEST(ParamValue, UnknownKindIsReportedInvalid)
{
    ParamValue v;
    // The known kinds are 0 to 3. The tag is written directly because the factories set only
    // those.
    v.kind = 9;
    EXPECT_FALSE(v.hasValidKind());
    EXPECT_EQ(v.asInt(), 0);
    EXPECT_EQ(text(v), "?:9");
    // Four bytes leave room for three characters and the terminator, so "i:123456" is cut to
    // "i:1". The text must end in a zero even when it does not fit.
    char tiny[4];
    EXPECT_STREQ(ParamValue::fromInt(123456).describe(tiny, sizeof tiny), "i:1");
}

// --- ParamValueArray ---

class ParamValueArrayTest : public ::testing::Test {
protected:
    // Declared before the domain, so it is built first and destroyed last, and the capture is
    // still there while the domain goes down.
    ostrel_test::LogCapture logs;
    ostrel_test::TestDomain dom;

    MemoryManager* mm() { return dom.mm; }

    // An array owned by the test (count 1, not in the autorelease pool).
    ParamValueArray* owned(uint32_t capacity)
    {
        // The form with three arguments returns an array that has to be released exactly once.
        // Keeping it in the list leaves that to TearDown, so a test must not release or destroy
        // such an array itself.
        ParamValueArray* a = ParamValueArray::create(mm(), 0, capacity);
        held.push_back(a);
        return a;
    }
    ParamValueArray* ints(std::initializer_list<int32_t> values)
    {
        // Asking for capacity 0 gives the default of 8 slots, so up to eight values fit without
        // growth.
        ParamValueArray* a = owned(0);
        for (int32_t v : values)
            a->addInt(v);
        return a;
    }
    static std::vector<int32_t> intsOf(ParamValueArray* a)
    {
        std::vector<int32_t> out;
        // A slot of another kind becomes -999, a value the tests do not store, so a wrong kind
        // shows up as a mismatch in the comparison.
        for (uint32_t i = 0; i < a->getCount(); ++i)
            out.push_back(a->getValue(i).isInt() ? a->getValue(i).getInt() : -999);
        return out;
    }
    // Blocks handed out and not yet returned by the pool that serves this size. Anything else of
    // that size counts too, so tests compare against a number taken beforehand. A size without a
    // pool gives 0.
    uint32_t outstanding(uint32_t size)
    {
        MemoryPool2* pool = mm()->poolForSize(size);
        return pool ? pool->getNumAllocs() - pool->getNumFree() : 0;
    }

    void TearDown() override
    {
        // TearDown runs before the fixture's members are destroyed, so the arrays can return their
        // storage while the memory manager still exists.
        for (ParamValueArray* a : held)
            a->release();
    }

    std::vector<ParamValueArray*> held;
};

TEST_F(ParamValueArrayTest, FreshArrayHoldsIntegerZeroSlots)
{
    struct Case {
        uint32_t asked, capacity;
    };
    // A request for 0 means the default of 8. Other requests are taken exactly and are not rounded
    // up.
    for (const Case c : {Case{0, 8}, Case{1, 1}, Case{5, 5}, Case{100, 100}}) {
        SCOPED_TRACE(c.asked);
        ParamValueArray* a = owned(c.asked);
        EXPECT_EQ(a->getCapacity(), c.capacity);
        EXPECT_EQ(a->getCount(), 0u);
        // Reading at or beyond the count gives a default value, integer 0, and is not an error.
        EXPECT_EQ(a->getValue(0), ParamValue());
        EXPECT_EQ(a->getTypeCode(), fourCC("pva "));
        EXPECT_EQ(a->getStorageMemoryManager(), mm());
    }
}

TEST_F(ParamValueArrayTest, CreateIsAutoreleasedAndDiesWithThePool)
{
    // The default storage is 8 * 16 = 128 bytes. The number is taken before the array exists, so
    // that other blocks of that size do not matter.
    const uint32_t before = outstanding(8 * sizeof(ParamValue));
    ParamValueArray* a = ParamValueArray::create(mm(), 0u);
    // This form puts the array into the autorelease pool, so it is not added to the held list. A
    // release in TearDown would be one too many.
    ASSERT_NE(a, nullptr);
    a->addFloat(1.0f);
    EXPECT_EQ(outstanding(8 * sizeof(ParamValue)), before + 1);
    // The drain ends the array and with it its storage. The pointer must not be used after this.
    dom.drain();
    EXPECT_EQ(outstanding(8 * sizeof(ParamValue)), before);
}

TEST_F(ParamValueArrayTest, SparseStoresExposeTheSlotsBetween)
{
    const ParamValue v = ParamValue::fromFloat(0.75f);
    // Within the first storage the skipped slots still hold the integer 0 of creation.
    ParamValueArray* a = owned(0);
    // A store beyond the end raises the count to index + 1, here 6, so the slots skipped become
    // readable values.
    a->setValue(5, v);
    EXPECT_EQ(a->getCount(), 6u);
    EXPECT_EQ(a->getValue(5), v);
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(a->getValue(i), ParamValue::fromInt(0)) << i;

    // Beyond it, growth copies only the counted values into zeroed storage: float 0.0.
    ParamValueArray* b = owned(0);
    b->setValue(20, v);
    // The capacity grows in multiples of the old one: index 20 needs three times 8.
    EXPECT_EQ(b->getCapacity(), 24u);
    EXPECT_EQ(b->getCount(), 21u);
    EXPECT_EQ(b->getValue(20), v);
    // Kind 0 is the float, so a slot of zero bytes reads as float 0.0 and not as the integer 0 of
    // a default value. Code that looks at skipped slots gets a different kind depending on whether
    // the store made the array grow.
    for (uint32_t i = 0; i < 20; ++i)
        EXPECT_EQ(b->getValue(i), ParamValue::fromFloat(0.0f)) << i;
    // Slot 21 lies within the storage but not within the count, so the read gives integer 0 rather
    // than the zeroed float.
    EXPECT_EQ(b->getValue(21), ParamValue());
}

TEST_F(ParamValueArrayTest, GrowthMultipliesTheCapacityAndKeepsTheValues)
{
    struct Case {
        uint32_t initial, index, capacity;
    };
    // An index below the capacity changes nothing. Otherwise the new capacity is the old one times
    // (index / old + 1): 3 slots with index 10 give 3 * 4 = 12, and 8 slots with index 1000000
    // give 8 * 125001 = 1000008.
    const Case cases[] = {
        {8, 7, 8}, {8, 8, 16}, {8, 16, 24}, {3, 3, 6}, {3, 10, 12}, {1, 0, 1}, {1, 1, 2}, {8, 1000000, 1000008},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.initial) + " at " + std::to_string(c.index));
        ParamValueArray* a = owned(c.initial);
        a->addInt(11);
        a->setValue(c.index, ParamValue::fromInt(22));
        EXPECT_EQ(a->getCapacity(), c.capacity);
        EXPECT_EQ(a->getCount(), c.index + 1);
        // With index 0 the store has overwritten the 11, so there is no first value left to
        // compare.
        if (c.index > 0) {
            EXPECT_EQ(a->getValue(0), ParamValue::fromInt(11));
        }
        EXPECT_EQ(a->getValue(c.index), ParamValue::fromInt(22));
    }
    // Appending doubles the capacity, so n values take about log2(n) allocations.
    ParamValueArray* a = owned(0);
    std::vector<uint32_t> capacities;
    // An append to a full array stores at index == capacity, where the growth rule gives the
    // factor 2. 100 values thus pass through 8, 16, 32 and 64 slots and end with 128.
    for (int32_t i = 0; i < 100; ++i) {
        a->addInt(i);
        if (capacities.empty() || capacities.back() != a->getCapacity())
            capacities.push_back(a->getCapacity());
    }
    EXPECT_EQ(capacities, (std::vector<uint32_t>{8, 16, 32, 64, 128}));
    for (int32_t i = 0; i < 100; ++i)
        ASSERT_EQ(a->getValue(uint32_t(i)).getInt(), i);
}

TEST_F(ParamValueArrayTest, IndexLimitIsOneMillion)
{
    dom.domain->setLogLevel(kLogPlain);
    ParamValueArray* a = ints({1, 2});
    // take empties the capture, so each later take holds only what was logged since.
    logs.take();
    // The first index above the limit, the largest signed number, and one that is negative when
    // read as signed. The message prints the index as signed, so 0xFFFFFFFF appears as -1.
    for (uint32_t bad : {1000001u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        SCOPED_TRACE(bad);
        a->setValue(bad, ParamValue::fromInt(5));
        const std::string out = logs.take();
        EXPECT_NE(out.find("ParamValueArray, invalid index: " + std::to_string(int32_t(bad))),
                  std::string::npos)
            << out;
        // Refused before any growth.
        EXPECT_EQ(out.find("PVA.resize"), std::string::npos) << out;
        EXPECT_EQ(a->getCount(), 2u);
        EXPECT_EQ(a->getCapacity(), 8u);
        EXPECT_EQ(a->getValue(bad), ParamValue());
    }
    // The limit itself is still a valid index, so an array can hold 1000001 values.
    a->setValue(1000000, ParamValue::fromInt(5));
    const std::string out = logs.take();
    EXPECT_NE(out.find("PVA.resize this: "), std::string::npos) << out;
    // The old size in the message is the count of 2, not the capacity of 8, and the new size is
    // the index asked for.
    EXPECT_NE(out.find("old size: 2 new size: 1000000"), std::string::npos) << out;
    EXPECT_EQ(out.find("invalid index"), std::string::npos) << out;
    EXPECT_EQ(a->getCount(), 1000001u);
    EXPECT_EQ(a->getValue(1000000), ParamValue::fromInt(5));
    EXPECT_EQ(intsOf(a).front(), 1);
    // 16 MB is beyond the manager's pools: the storage comes from the general heap.
    EXPECT_EQ(a->getStorageMemoryManager(), nullptr);
}

TEST_F(ParamValueArrayTest, ClearKeepsStorageAndOldContents)
{
    ParamValueArray* a = ints({10, 20, 30});
    // Only the count goes back to 0. The slots keep their contents, but reads and searches stop at
    // the count and no longer see them.
    a->clear();
    EXPECT_EQ(a->getCount(), 0u);
    EXPECT_EQ(a->getCapacity(), 8u);
    EXPECT_EQ(a->getValue(0), ParamValue());
    EXPECT_EQ(a->contains(ParamValue::fromInt(10)), 0u);
    // The store raises the count from 0 to 3, which brings the old 10 and 20 back into view. After
    // a clear, skipped slots are therefore not zero.
    a->setValue(2, ParamValue::fromInt(99));
    EXPECT_EQ(intsOf(a), (std::vector<int32_t>{10, 20, 99}));
}

TEST_F(ParamValueArrayTest, RemoveInsertAndSearch)
{
    struct Case {
        const char* name;
        std::vector<int32_t> before;
        char op; // 'r' removeAt, 'v' removeValue, 'i' insertAt (value 7)
        // An index for 'r' and 'i', but the integer to look for in the case of 'v'.
        uint32_t arg;
        std::vector<int32_t> after;
    };
    // Removing at or beyond the count does nothing, while inserting there appends without leaving
    // a gap, unlike setValue. Removing by value takes out the first match only, so {4, 2, 4} keeps
    // its second 4. The last case starts with all eight slots in use, so the insert has to grow
    // the storage as well as shift the tail.
    const Case cases[] = {
        {"remove first", {1, 2, 3}, 'r', 0, {2, 3}},
        {"remove middle", {1, 2, 3}, 'r', 1, {1, 3}},
        {"remove last", {1, 2, 3}, 'r', 2, {1, 2}},
        {"remove at count", {1, 2, 3}, 'r', 3, {1, 2, 3}},
        {"remove far past", {1, 2, 3}, 'r', 0xFFFFFFFF, {1, 2, 3}},
        {"remove from empty", {}, 'r', 0, {}},
        {"remove value first match", {4, 2, 4}, 'v', 4, {2, 4}},
        {"remove value no match", {4, 2, 4}, 'v', 5, {4, 2, 4}},
        {"insert front", {1, 2}, 'i', 0, {7, 1, 2}},
        {"insert middle", {1, 2}, 'i', 1, {1, 7, 2}},
        {"insert at count appends", {1, 2}, 'i', 2, {1, 2, 7}},
        {"insert far past appends", {1, 2}, 'i', 50, {1, 2, 7}},
        {"insert into full storage", {1, 2, 3, 4, 5, 6, 7, 8}, 'i', 3, {1, 2, 3, 7, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParamValueArray* a = owned(0);
        for (int32_t v : c.before)
            a->addInt(v);
        if (c.op == 'r')
            a->removeAt(c.arg);
        else if (c.op == 'v')
            a->removeValue(ParamValue::fromInt(int32_t(c.arg)));
        else
            a->insertAt(c.arg, ParamValue::fromInt(7));
        EXPECT_EQ(intsOf(a), c.after);
    }
    ParamValueArray* a = ints({3, 4});
    a->addValue(ParamValue::fromPortRef(2, 1, 0, 5));
    // The searches use the same equality as ParamValue: float 4.0 does not match integer 4, and a
    // port reference that differs only in its mode does not match either.
    EXPECT_EQ(a->contains(ParamValue::fromInt(4)), 1u);
    EXPECT_EQ(a->contains(ParamValue::fromFloat(4.0f)), 0u);
    EXPECT_EQ(a->contains(ParamValue::fromPortRef(2, 0, 0, 5)), 0u);
    EXPECT_EQ(a->indexOf(ParamValue::fromPortRef(2, 1, 0, 5)), 2);
    // A removed tail slot no longer holds the value it had.
    a->removeAt(2);
    a->setValue(2, ParamValue::fromInt(1));
    a->removeAt(2);
    EXPECT_EQ(a->getCount(), 2u);
    a->clear();
    // The count goes from 0 to 3 again, and slot 1 still holds the 4 from the start, since neither
    // the removals behind it nor the clear touched it.
    a->setValue(2, ParamValue::fromInt(8));
    EXPECT_EQ(a->getValue(1), ParamValue::fromInt(4));
}

TEST_F(ParamValueArrayTest, CloneCopiesValuesButNotObjects)
{
    Integer* obj = Integer::create(mm(), 0, 42);
    // 12 differs from both the default of 8 and the three values stored, so the check on the copy
    // shows that a clone takes over the capacity of its source.
    ParamValueArray* a = owned(12);
    a->addFloat(0.25f);
    a->addValue(ParamValue::fromObject(obj));
    a->addValue(ParamValue::fromPortRef(0, 1, 2, 3));
    // Taken after the object went into the array, so any later change comes from the copies.
    const uint32_t objectCount = obj->getRefCount();

    auto* copy = static_cast<ParamValueArray*>(a->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, a);
    EXPECT_EQ(copy->getCapacity(), 12u);
    EXPECT_TRUE(copy->hasSameValues(a));
    EXPECT_EQ(copy->getValue(1).getObject(), obj);
    // A clone copies the pointer and takes no reference. The object has to be kept alive by
    // someone else for as long as a copy may use it.
    EXPECT_EQ(obj->getRefCount(), objectCount);
    EXPECT_EQ(copy->getStorageMemoryManager(), mm());
    // Identity is the object equality; contents are compared separately.
    EXPECT_FALSE(a->equals(copy));
    EXPECT_TRUE(a->equals(a));

    // Writing to the copy must leave the source alone, which proves that the two do not share
    // storage.
    copy->setValue(0, ParamValue::fromInt(1));
    EXPECT_EQ(a->getValue(0), ParamValue::fromFloat(0.25f));
    EXPECT_FALSE(copy->hasSameValues(a));
    EXPECT_FALSE(a->hasSameValues(nullptr));

    auto* shallow = static_cast<ParamValueArray*>(a->shallowCopy());
    EXPECT_TRUE(shallow->hasSameValues(a));

    // A copy on the general heap is owned by the caller and ends with destroy.
    auto* heap = static_cast<ParamValueArray*>(a->cloneWithMemoryManager(nullptr));
    ASSERT_NE(heap, nullptr);
    EXPECT_TRUE(heap->hasSameValues(a));
    EXPECT_EQ(heap->getStorageMemoryManager(), nullptr);
    heap->destroy();

    // Copies that end here must not release the object either: they never took a reference, so
    // doing so would make the count too low.
    dom.drain();
    EXPECT_EQ(obj->getRefCount(), objectCount);
    obj->release();
}

TEST_F(ParamValueArrayTest, LargeArraysLogTheirClones)
{
    dom.domain->setLogLevel(kLogPlain);
    ParamValueArray* a = owned(0);
    // 10001 values are enough for clone to log, while the single value further down is not. The
    // capture is emptied afterwards to drop what the growth logged.
    a->setValue(10000, ParamValue::fromInt(1));
    logs.take();
    a->clone();
    EXPECT_NE(logs.take().find("PVA.clone this: "), std::string::npos);
    ParamValueArray* small = ints({1});
    small->clone();
    EXPECT_EQ(logs.take().find("PVA.clone"), std::string::npos);
}

TEST_F(ParamValueArrayTest, StorageGoesBackOnReleaseGrowthAndReinit)
{
    // 128 and 256 bytes, served by different pools, so the move from one storage to the other can
    // be followed in the two counts.
    const uint32_t s8 = 8 * sizeof(ParamValue);
    const uint32_t s16 = 16 * sizeof(ParamValue);
    const uint32_t base8 = outstanding(s8);
    const uint32_t base16 = outstanding(s16);
    ParamValueArray* a = ParamValueArray::create(mm(), 0, 0);
    EXPECT_EQ(outstanding(s8), base8 + 1);
    // Index 8 is the first outside the default storage. Growth takes a block for 16 values and
    // must return the one for 8, or that block would leak with each step.
    a->setValue(8, ParamValue::fromInt(1));
    EXPECT_EQ(outstanding(s8), base8);
    EXPECT_EQ(outstanding(s16), base16 + 1);
    // Setting up the storage again on an array in use must first return the block it has. It then
    // starts over with the default 8 slots and no values.
    a->initStorage(0);
    EXPECT_EQ(outstanding(s16), base16);
    EXPECT_EQ(outstanding(s8), base8 + 1);
    EXPECT_EQ(a->getCount(), 0u);
    // This array was created directly and is not in the held list, so the test gives back its one
    // reference itself.
    a->release();
    EXPECT_EQ(outstanding(s8), base8);
}

TEST_F(ParamValueArrayTest, HeapArrayWorksWithoutAManager)
{
    ParamValueArray* a = ParamValueArray::create(nullptr, 2);
    ASSERT_NE(a, nullptr);
    // From 2 slots the appends pass through 4, 8, 16 and 32 to 64, so growth is also exercised
    // without a manager.
    for (int32_t i = 0; i < 40; ++i)
        a->addInt(i);
    EXPECT_EQ(a->getCount(), 40u);
    EXPECT_EQ(a->getValue(39), ParamValue::fromInt(39));
    EXPECT_EQ(a->getStorageMemoryManager(), nullptr);
    a->destroy();
}

// The callback is a plain function and its parameters carry no counter, so the number lives in a
// global. A test must set it to 0 before it traverses.
uint32_t gParamApplied = 0;
void countParamApplied(Visitor*, Object*, Object*) { ++gParamApplied; }

TEST_F(ParamValueArrayTest, TraverseReachesTheObjectsOfObjectValues)
{
    Integer* first = Integer::create(mm(), 0, 1);
    Integer* second = Integer::create(mm(), 0, 2);
    ParamValueArray* a = owned(0);
    a->addValue(ParamValue::fromObject(first));
    a->addInt(3);
    a->addValue(ParamValue::fromObject(second));
    a->addValue(ParamValue::fromObject(first)); // reached once
    a->addValue(ParamValue::fromObject(nullptr));
    gParamApplied = 0;
    a->traverse(FunctionVisitor::create(mm(), countParamApplied, nullptr), nullptr);
    // A plain visitor does not call the counting function, so the count stays as the first pass
    // left it. After both passes the object's user word must be 0 again.
    a->traverse(Visitor::create(mm()), nullptr);
    // The array itself, the first object and the second one. The repeated object counts once, and
    // the integer and the null object add nothing.
    EXPECT_EQ(gParamApplied, 3u);
    EXPECT_EQ(first->getUserWord(), 0u);
    first->release();
    second->release();
}

TEST_F(ParamValueArrayTest, CastChecksTheTypeCode)
{
    ParamValueArray* a = owned(0);
    EXPECT_EQ(ParamValueArray::cast(a), a);
    EXPECT_EQ(ParamValueArray::cast(nullptr), nullptr);
    logs.take();
    // An object of another type gives null and a log line, whereas null gives null. Callers have
    // to check the result before using it.
    EXPECT_EQ(ParamValueArray::cast(Integer::create(mm(), 1)), nullptr);
    EXPECT_NE(logs.take().find("ParamValueArray: illegal cast!"), std::string::npos);
}

// --- stream form ---

class ParamValueArrayStreamTest : public ParamValueArrayTest {
protected:
    void SetUp() override
    {
        // Runs before each test, because every test has a new domain and the class must be
        // registered there before a stream is read.
        ostrel_test::addClassMetas(dom.domain, {ostrel_test::classMeta<ParamValueArray>(mm(), "PVA ")});
    }

    // Writes `root` (and what it refers to) and returns the bytes.
    std::vector<uint8_t> write(Object* root) { return ostrel_test::writeBinary(mm(), root); }
    BinaryObjectInputStream* reader(const std::vector<uint8_t>& bytes)
    {
        return ostrel_test::binaryReader(mm(), bytes);
    }
    // Reads every record and returns the last array read (the root), or null.
    ParamValueArray* readBack(const std::vector<uint8_t>& bytes)
    {
        // Objects referred to are written before the object that refers to them, so the root is
        // the last record. A stream that yields no object gives null.
        const std::vector<Object*> objects = ostrel_test::readAll(reader(bytes));
        return objects.empty() ? nullptr : ParamValueArray::cast(objects.back());
    }

    // One array record by hand around the given fields of its own segment; without
    // `ownSegment` the record ends after the Allocator level (an older writer).
    static std::vector<uint8_t> record(const std::vector<uint8_t>& fields, bool ownSegment = true)
    {
        std::vector<uint8_t> b;
        // A segment's length includes its own 8 bytes of marker and length. For a count and two
        // values the fields take 4 + 2 * 12 = 28 bytes, so the segment is 36 long.
        const uint32_t own = ownSegment ? 8 + uint32_t(fields.size()) : 0;
        ostrel_test::appendU32(b, ParamValueArray::kTypeCode);
        // The record's length covers its 16-byte header, the empty Allocator segment of 8 bytes
        // and the own segment: 16 + 8 + 36 = 60 in that example.
        ostrel_test::appendU32(b, 16 + 8 + own);
        ostrel_test::appendU32(b, 1);
        ostrel_test::appendU32(b, 1);
        ostrel_test::appendU32(b, ObjectOutputStream::kSegmentMarker);
        ostrel_test::appendU32(b, 8);
        if (ownSegment) {
            ostrel_test::appendU32(b, ObjectOutputStream::kSegmentMarker);
            ostrel_test::appendU32(b, own);
            b.insert(b.end(), fields.begin(), fields.end());
        }
        return b;
    }
    // A count and the integer values given (a damaged writer may claim a count it did not
    // write).
    static std::vector<uint8_t> countAndInts(uint32_t claimedCount, const std::vector<int32_t>& values)
    {
        std::vector<uint8_t> b;
        ostrel_test::appendU32(b, claimedCount);
        for (int32_t v : values) {
            // Each value takes three words: the kind, the payload's low word and a third word,
            // which is 0 for an integer.
            ostrel_test::appendU32(b, ParamValue::kInteger);
            ostrel_test::appendU32(b, uint32_t(v));
            ostrel_test::appendU32(b, 0);
        }
        return b;
    }
};

TEST_F(ParamValueArrayStreamTest, RoundTripKeepsEveryKindAndTheLayout)
{
    // Capacity 12 with only four values, so a size computed from the capacity would not match the
    // lengths expected below.
    ParamValueArray* a = owned(12);
    a->addFloat(0.12345f);
    a->addInt(-7);
    a->addValue(ParamValue::fromPortRef(2, 1, -3, -1));
    a->addInt(0);
    const std::vector<uint8_t> bytes = write(a);

    // Record header, the Allocator level's empty segment, then count and 12 bytes per value.
    ASSERT_EQ(bytes.size(), a->streamSize());
    // Here 84 bytes in all, of which the array's own segment takes 60. The length fields at
    // offsets 4 and 28 must repeat these two numbers.
    EXPECT_EQ(a->streamSize(), 16u + 8u + 8u + 4u + 4u * 12u);
    EXPECT_EQ(a->localStreamSize(), 8u + 4u + 4u * 12u);
    EXPECT_EQ(ostrel_test::loadU32(bytes, 0), fourCC("pva "));
    EXPECT_EQ(ostrel_test::loadU32(bytes, 4), bytes.size());
    EXPECT_EQ(ostrel_test::loadU32(bytes, 16), ObjectOutputStream::kSegmentMarker);
    EXPECT_EQ(ostrel_test::loadU32(bytes, 20), 8u);
    EXPECT_EQ(ostrel_test::loadU32(bytes, 24), ObjectOutputStream::kSegmentMarker);
    EXPECT_EQ(ostrel_test::loadU32(bytes, 28), a->localStreamSize());
    EXPECT_EQ(ostrel_test::loadU32(bytes, 32), 4u);
    EXPECT_EQ(ostrel_test::loadU32(bytes, 36), uint32_t(ParamValue::kFloat));

    BinaryObjectInputStream* in = reader(bytes);
    ParamValueArray* back = ParamValueArray::cast(in->readObject());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(in->getError(), 0u);
    EXPECT_TRUE(back->hasSameValues(a));
    // The binary form keeps a float's every bit.
    EXPECT_EQ(back->getValue(0).getFloat(), 0.12345f);
    EXPECT_EQ(back->getValue(2).getModuleId(), -1);
    // Storage for exactly the values read.
    EXPECT_EQ(back->getCapacity(), 4u);

    ParamValueArray* empty = owned(0);
    ParamValueArray* emptyBack = readBack(write(empty));
    ASSERT_NE(emptyBack, nullptr);
    EXPECT_EQ(emptyBack->getCount(), 0u);
    EXPECT_EQ(emptyBack->getCapacity(), 8u);
}

TEST_F(ParamValueArrayStreamTest, ObjectValuesTravelAsReferencesToEarlierRecords)
{
    ParamValueArray* steps = ints({5, 6, 7});
    ParamValueArray* outer = owned(0);
    outer->addInt(1);
    outer->addValue(ParamValue::fromObject(steps));
    outer->addValue(ParamValue::fromObject(steps));
    // Only a lower bound, because the inner array is referred to twice. The stream itself must
    // hold it once, which the exact size checked below proves.
    EXPECT_GE(outer->totalStreamSize(), outer->streamSize() + steps->streamSize());

    const std::vector<uint8_t> bytes = write(outer);
    EXPECT_EQ(bytes.size(), outer->streamSize() + steps->streamSize());

    BinaryObjectInputStream* in = reader(bytes);
    ParamValueArray* stepsBack = ParamValueArray::cast(in->readObject());
    ParamValueArray* outerBack = ParamValueArray::cast(in->readObject());
    ASSERT_NE(stepsBack, nullptr);
    ASSERT_NE(outerBack, nullptr);
    EXPECT_EQ(in->getError(), 0u);
    EXPECT_TRUE(stepsBack->hasSameValues(steps));
    // Both values must lead to the very object read before, not to copies of it, so the pointers
    // are compared.
    EXPECT_EQ(outerBack->getValue(1).getObject(), stepsBack);
    EXPECT_EQ(outerBack->getValue(2).getObject(), stepsBack);

    // Each object value read holds a reference of its own, which its new holder gives back.
    const uint32_t withValues = stepsBack->getRefCount();
    // Must be called once by whoever takes over the values. It drops one reference per object
    // value, so two for the same object here, and turns those slots into integer 0, so that no
    // slot keeps a pointer whose reference is gone. Other kinds stay.
    outerBack->releaseObjectValues();
    EXPECT_EQ(stepsBack->getRefCount(), withValues - 2);
    EXPECT_EQ(outerBack->getValue(1), ParamValue());
    EXPECT_EQ(outerBack->getValue(0), ParamValue::fromInt(1));
}

TEST_F(ParamValueArrayStreamTest, ShortOrDamagedRecordsGiveWhatTheyHold)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::vector<int32_t> values;
        // An upper bound for the storage made on the strength of the claimed count, which may be
        // far larger than the data behind it.
        uint32_t maxCapacity;
    };
    // The number of values comes from what the segment really holds: a claim of 5 with two values
    // present gives two. The claim can only influence the storage, and kReadCapacityLimit caps
    // that, so a count of 0xFFFFFFFF cannot ask for gigabytes. Without a segment or a count the
    // array stays empty with its default 8 slots.
    const Case cases[] = {
        {"count claims more than the segment holds", record(countAndInts(5, {4, 8})), {4, 8}, 5},
        {"no own segment at all", record({}, false), {}, 8},
        {"count field missing", record({}), {}, 8},
        {"wild count", record(countAndInts(0xFFFFFFFF, {3})), {3}, ParamValueArray::kReadCapacityLimit},
        {"count beyond the index limit", record(countAndInts(2000000, {1, 2})), {1, 2},
         ParamValueArray::kReadCapacityLimit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParamValueArray* back = readBack(c.bytes);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(intsOf(back), c.values);
        EXPECT_LE(back->getCapacity(), c.maxCapacity);
    }
}

TEST_F(ParamValueArrayStreamTest, CutStreamsNeverCrashAndNeverInventValues)
{
    ParamValueArray* a = owned(0);
    for (int32_t i = 0; i < 6; ++i)
        a->addInt(100 + i);
    const std::vector<uint8_t> bytes = write(a);
    // The record is 16 + 8 + 8 + 4 + 6 * 12 = 108 bytes long, and every shorter length is tried,
    // including none at all.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        const std::vector<uint8_t> shorter(bytes.begin(), bytes.begin() + long(cut));
        ParamValueArray* back = readBack(shorter);
        // No array at all is an acceptable result. If there is one, its values must be the first
        // ones written, in order.
        if (!back)
            continue;
        ASSERT_LE(back->getCount(), 6u);
        for (uint32_t i = 0; i < back->getCount(); ++i)
            EXPECT_EQ(back->getValue(i), ParamValue::fromInt(int32_t(100 + i)));
    }
}

TEST_F(ParamValueArrayStreamTest, UnknownKindReadsAsIntegerZero)
{
    std::vector<uint8_t> bytes = record(countAndInts(3, {11, 22, 33}));
    // The second value's kind word becomes 9.
    bytes[36 + 12] = 9;
    ParamValueArray* back = readBack(bytes);
    ASSERT_NE(back, nullptr);
    ASSERT_GE(back->getCount(), 1u);
    EXPECT_EQ(back->getValue(0), ParamValue::fromInt(11));
    // The reader may stop at the unknown kind or go on. If it delivers the slot, the slot must be
    // integer 0 and not the 22 that stood beside the bad kind.
    if (back->getCount() > 1) {
        EXPECT_EQ(back->getValue(1), ParamValue());
    }
    EXPECT_NE(logs.take().find("unknown paramValue type: 9"), std::string::npos);
}

} // namespace
