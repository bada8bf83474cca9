// The port reference as a value and a key: null and patchbay checks, equality, the wrapping hash
// and its text; the pointer reference beside it.
#include "oc_ctl/panel/ZMPortRefValue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <unordered_map>
#include <unordered_set>

using ostrel_oc_ctl::ZMPointerRef;
using ostrel_oc_ctl::ZMPortRefValue;

namespace {

// Same fields, another meaning: never equal to a plain reference.
class SubRef : public ZMPortRefValue {
public:
    using ZMPortRefValue::ZMPortRefValue;
};

TEST(ZMPortRefValueTest, NullAndPatchbayByModuleId)
{
    // The module id alone decides both answers: 0 and -999 are null, and every negative id here is
    // a patchbay port, so -999 is both at once.
    struct Case {
        int32_t moduleId;
        bool null;
        bool patchbay;
    };
    const Case cases[] = {
        {0, true, false}, {-999, true, true}, {-5, false, true}, {-1, false, true}, {1, false, false}, {999, false, false},
    };
    for (const Case& c : cases) {
        const ZMPortRefValue ref(0, 1, 2, c.moduleId);
        EXPECT_EQ(ref.isNullPortRef(), c.null) << c.moduleId;
        EXPECT_EQ(ref.isPatchbayPort(), c.patchbay) << c.moduleId;
    }
}

TEST(ZMPortRefValueTest, EqualityNeedsAllFieldsAndTheExactClass)
{
    const ZMPortRefValue base(1, 2, 3, 4);
    struct Case {
        ZMPortRefValue other;
        bool equal;
    };
    // Each unequal row changes exactly one field of base, so a comparison that skipped a field
    // would fail on its row.
    const Case cases[] = {
        {ZMPortRefValue(1, 2, 3, 4), true},  {ZMPortRefValue(0, 2, 3, 4), false}, {ZMPortRefValue(1, 1, 3, 4), false},
        {ZMPortRefValue(1, 2, 0, 4), false}, {ZMPortRefValue(1, 2, 3, 5), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(base.isEqual(&c.other), c.equal) << c.other.stringValue().toStdString();
        EXPECT_EQ(c.other.isEqual(&base), c.equal);
    }
    // SubRef adds no fields, so only its class differs. Both directions are checked because a test
    // for "is a ZMPortRefValue" would accept the subclass from one side.
    const SubRef sub(1, 2, 3, 4);
    EXPECT_FALSE(base.isEqual(&sub));
    EXPECT_FALSE(sub.isEqual(&base));
    EXPECT_TRUE(sub.isEqual(&sub));
    EXPECT_FALSE(base.isEqual(nullptr));
}

TEST(ZMPortRefValueTest, HashWrapsInThirtyTwoBits)
{
    // Mode, type, port id and module id are weighted 100000, 10000, 1000 and 1, which gives 123004
    // here.
    EXPECT_EQ(ZMPortRefValue(1, 2, 3, 4).hash(), 100000u + 20000u + 3000u + 4u);
    // A patchbay module id is negative: the sum wraps below zero.
    EXPECT_EQ(ZMPortRefValue(0, 1, 0, -5).hash(), uint32_t(10000 - 5));
    // As an unsigned number this is 4294967296 - 999 = 4294966297.
    EXPECT_EQ(ZMPortRefValue(0, 0, 0, -999).hash(), uint32_t(-999));
    // Large numbers wrap rather than overflow.
    const uint32_t big = 50000;
    // The expected product is formed in 64 bits and then cut: 5000000000 - 4294967296 = 705032704.
    // The port id case below reaches the same product.
    EXPECT_EQ(ZMPortRefValue(big, 0, 0, 0).hash(), uint32_t(uint64_t(big) * 100000u));
    EXPECT_EQ(ZMPortRefValue(0, 0, 5000000, 0).hash(), uint32_t(uint64_t(5000000) * 1000u));
}

TEST(ZMPortRefValueTest, KeysOfATable)
{
    // No hasher is named, so the table relies on the type's std::hash and its equality agreeing
    // with each other.
    std::unordered_map<ZMPortRefValue, int> byRef;
    byRef[ZMPortRefValue(0, 1, 2, 7)] = 1;
    byRef[ZMPortRefValue(1, 1, 2, 7)] = 2; // differs only in mode: another key
    byRef[ZMPortRefValue(0, 1, 2, 7)] = 3; // the same key again
    ASSERT_EQ(byRef.size(), 2u);
    EXPECT_EQ(byRef.at(ZMPortRefValue(0, 1, 2, 7)), 3);
    EXPECT_EQ(byRef.at(ZMPortRefValue(1, 1, 2, 7)), 2);
    EXPECT_EQ(byRef.count(ZMPortRefValue(0, 1, 2, 8)), 0u);

    ZMPortRefValue copy = ZMPortRefValue(1, 4, 0, -3);
    // Changing the port id must leave the other three fields alone.
    copy.setPortId(9);
    EXPECT_EQ(copy, ZMPortRefValue(1, 4, 9, -3));
}

TEST(ZMPortRefValueTest, TextNamesEveryField)
{
    // The text puts type before mode, while the constructor takes mode first.
    EXPECT_EQ(ZMPortRefValue(1, 2, 3, -4).stringValue(), QStringLiteral("[ZMPortRef, type: 2 mode: 1 id: 3 mod: -4 ]"));
}

TEST(ZMPointerRefTest, HoldsWithoutOwning)
{
    int a = 0, b = 0;
    ZMPointerRef ref(&a);
    EXPECT_EQ(ref.pointerValue(), &a);
    // Pointing the reference elsewhere only replaces the address it holds.
    ref.initWithPointer(&b);
    EXPECT_EQ(ref.pointerValue(), &b);
    // Both variables hold 0, so a set that compared the pointed-to values would keep one entry;
    // comparing addresses keeps two and drops the repeated one.
    std::unordered_set<ZMPointerRef> set{ZMPointerRef(&a), ZMPointerRef(&b), ZMPointerRef(&a)};
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ(ZMPointerRef().pointerValue(), nullptr);
}

} // namespace
