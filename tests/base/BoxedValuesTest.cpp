/*
 * Exercises the small value objects (Integer, Long, Float, Color, PointerWrapper and RandomNumber)
 * through the operations they share as Objects: hashing, comparing, cloning, printing, casting and
 * traversal. Objects come from the fixture's mm(), and the lifecycle test watches the autorelease
 * pool of dom to see who holds a reference. Refused operations report through the log, so those
 * tests empty it with logs.take(), perform the call, then take again to read what that call wrote.
 * The random generator is checked against fixed values, against its own step function and against
 * erand48.
 */
#include "BaseFixture.h"

#include "base/Color.h"
#include "base/Float.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/Long.h"
#include "base/PointerWrapper.h"
#include "base/RandomNumber.h"
#include "base/String.h"
#include "base/Visitor.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

using namespace ostrel_base;

namespace {

using BoxedValuesTest = ostrel_test::BaseTest;

TEST_F(BoxedValuesTest, IntegerEqualityHashAndOrder)
{
    Integer* seven = Integer::create(mm(), 7);
    EXPECT_TRUE(seven->equals(Integer::create(mm(), 7)));
    EXPECT_FALSE(seven->equals(Integer::create(mm(), 8)));
    EXPECT_FALSE(seven->equals(nullptr));
    EXPECT_EQ(seven->hash(), 7u);
    // The hash is the value's 32-bit pattern read as unsigned, so -1 becomes 0xFFFFFFFF.
    EXPECT_EQ(Integer::create(mm(), -1)->hash(), 0xFFFFFFFFu);

    // Equal hashes do not imply equal objects: Integer 7 and Long 7 both hash to 7, yet equals()
    // must be false in both directions. The HashMap test below depends on this to keep them as
    // separate keys.
    Long* longSeven = Long::create(mm(), 7);
    EXPECT_EQ(longSeven->hash(), seven->hash());
    EXPECT_FALSE(seven->equals(longSeven));
    EXPECT_FALSE(longSeven->equals(seven));

    EXPECT_EQ(Integer::create(mm(), -1)->compareTo(Integer::create(mm(), 1)), -1);
    EXPECT_EQ(Integer::create(mm(), 1)->compareTo(Integer::create(mm(), -1)), 1);
    EXPECT_EQ(seven->compareTo(Integer::create(mm(), 7)), 0);
    // The extremes rule out ordering by 32-bit subtraction: INT32_MIN - INT32_MAX wraps to 1,
    // which would report the smaller value as the larger.
    EXPECT_EQ(Integer::create(mm(), INT32_MIN)->compareTo(Integer::create(mm(), INT32_MAX)), -1);
}

TEST_F(BoxedValuesTest, LongEqualityHashAndOrder)
{
    // The low 32 bits of 1 << 40 are zero, so a comparison that narrowed to 32 bits would see 0
    // against 1 and give -1 instead of 1.
    const int64_t big = int64_t(1) << 40;
    Long* a = Long::create(mm(), big);
    EXPECT_EQ(a->compareTo(Long::create(mm(), 1)), 1);
    EXPECT_EQ(Long::create(mm(), -big)->compareTo(Long::create(mm(), 1)), -1);
    EXPECT_EQ(a->compareTo(Long::create(mm(), big)), 0);
    EXPECT_TRUE(a->equals(Long::create(mm(), big)));
    EXPECT_FALSE(a->equals(Long::create(mm(), big + 1)));
    // Only the low 32 bits count in the hash.
    EXPECT_EQ(Long::create(mm(), (int64_t(5) << 32) | 9)->hash(), 9u);
    // In 64 bits -2 is 0xFFFFFFFFFFFFFFFE; its low word is the hash, with no sign bits carried
    // above bit 31.
    EXPECT_EQ(Long::create(mm(), -2)->hash(), 0xFFFFFFFEu);
}

// A compareTo() result of 0 is not proof of equality: it is also the answer for an argument of
// another class or for null. The log entry naming compareTo is what tells the two apart.
TEST_F(BoxedValuesTest, CompareToRefusesAnotherClass)
{
    Object* values[] = {Integer::create(mm(), 5), Long::create(mm(), 5), Float::create(mm(), 5)};
    Object* stranger = Color::create(mm());
    for (Object* v : values) {
        logs.take();
        EXPECT_EQ(v->compareTo(stranger), 0);
        EXPECT_EQ(v->compareTo(nullptr), 0);
        EXPECT_NE(logs.take().find("compareTo"), std::string::npos);
    }
}

TEST_F(BoxedValuesTest, FloatHashEqualityAndOrder)
{
    // The hash is the value in thousandths, cut toward zero and then read as unsigned 32 bits. For
    // -0.0019 that is -1.9, cut to -1, hence 0xFFFFFFFF; rounding down would give -2. Values
    // beyond the int32 range clamp to its nearest end, and NaN hashes to 0.
    struct Case {
        float value;
        uint64_t hash;
    };
    const Case cases[] = {
        {0.5f, 500u},
        {-0.0019f, 0xFFFFFFFFu},
        {0.0009f, 0u},
        {-0.0f, 0u},
        {2.5f, 2500u},
        {1e30f, uint32_t(INT32_MAX)},
        {-1e30f, uint32_t(INT32_MIN)},
        {std::numeric_limits<float>::quiet_NaN(), 0u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Float::create(mm(), c.value)->hash(), c.hash) << c.value;

    EXPECT_TRUE(Float::create(mm(), 0.25f)->equals(Float::create(mm(), 0.25f)));
    // Zero and negative zero compare equal, so they must also share a hash; the table above
    // expects 0 for -0.0f.
    EXPECT_TRUE(Float::create(mm(), 0.0f)->equals(Float::create(mm(), -0.0f)));
    EXPECT_FALSE(Float::create(mm(), 0.25f)->equals(Float::create(mm(), 0.5f)));
    EXPECT_FALSE(Float::create(mm(), 1.0f)->equals(Integer::create(mm(), 1)));

    EXPECT_EQ(Float::create(mm(), 2.0f)->compareTo(Float::create(mm(), 1.0f)), 1);
    EXPECT_EQ(Float::create(mm(), -2.0f)->compareTo(Float::create(mm(), 1.0f)), -1);
    EXPECT_EQ(Float::create(mm(), 1.0f)->compareTo(Float::create(mm(), 1.0f)), 0);
}

TEST_F(BoxedValuesTest, BoxedKeysInAHashMap)
{
    HashMap* map = HashMap::create(mm(), 7);
    map->set(Integer::create(mm(), 7), String::create(mm(), "int"));
    map->set(Long::create(mm(), 7), String::create(mm(), "long"));
    map->set(Float::create(mm(), 0.25f), String::create(mm(), "float"));
    EXPECT_EQ(map->size(), 3u) << "Integer 7 and Long 7 share a hash but are different keys";
    // Lookups use freshly created keys, so a hit needs matching hash() and equals() rather than
    // the same pointer.
    EXPECT_STREQ(String::cast(map->get(Integer::create(mm(), 7)))->getChars(), "int");
    EXPECT_STREQ(String::cast(map->get(Long::create(mm(), 7)))->getChars(), "long");
    EXPECT_STREQ(String::cast(map->get(Float::create(mm(), 0.25f)))->getChars(), "float");

    Color* c = Color::create(mm());
    map->set(c, String::create(mm(), "color"));
    EXPECT_EQ(map->get(Color::create(mm())), nullptr) << "a Color key finds only itself";
    EXPECT_NE(map->get(c), nullptr);
}

TEST_F(BoxedValuesTest, CreateFormsAndLifecycle)
{
    const uint32_t poolBefore = dom.domain->getAutoreleasePoolSize();
    // This three-argument form returns an object the caller owns, with a count of 1 and no pool
    // entry, so it has to be balanced by the release() further down.
    Integer* owned = Integer::create(mm(), 0, 11);
    Long* ownedLong = Long::create(mm(), 0, int64_t(-3));
    EXPECT_EQ(dom.domain->getAutoreleasePoolSize(), poolBefore) << "retained forms skip the pool";
    EXPECT_EQ(owned->getRefCount(), 1u);
    EXPECT_EQ(owned->getValue(), 11);
    EXPECT_EQ(ownedLong->getValue(), -3);

    Integer* pooled = Integer::create(mm(), 12);
    EXPECT_EQ(dom.domain->getAutoreleasePoolSize(), poolBefore + 1);
    // The extra reference keeps the object alive across the drain. The pool gives up its own
    // reference there, which leaves a count of 1, and the reads that follow rely on it.
    pooled->retain();
    dom.drain();
    EXPECT_EQ(pooled->getRefCount(), 1u);
    EXPECT_EQ(pooled->getValue(), 12);
    pooled->setValue(13);
    EXPECT_EQ(pooled->getValue(), 13);

    owned->release();
    ownedLong->release();
    pooled->release();

    // With a null manager the object has no home manager and is not tied to mm(); the test ends
    // its life directly with destroy().
    Integer* heap = Integer::create(nullptr, 5);
    EXPECT_EQ(heap->getRefCount(), 1u);
    EXPECT_EQ(heap->homeManager(), nullptr);
    heap->destroy();
}

TEST_F(BoxedValuesTest, ClonesAreNewAutoreleasedCopies)
{
    Integer* i = Integer::create(mm(), 42);
    Integer* ic = Integer::cast(i->clone());
    ASSERT_NE(ic, nullptr);
    EXPECT_NE(ic, i);
    EXPECT_EQ(ic->getValue(), 42);
    EXPECT_EQ(ic->getRefCount(), 1u);

    // Passing null to cloneWithMemoryManager() gives a copy without a home manager, even though
    // the source came from mm(). The test has to destroy that copy itself.
    Integer* onHeap = Integer::cast(i->cloneWithMemoryManager(nullptr));
    ASSERT_NE(onHeap, nullptr);
    EXPECT_EQ(onHeap->homeManager(), nullptr);
    EXPECT_EQ(onHeap->getValue(), 42);
    onHeap->destroy();

    // The set bit lies above the low 32, so a clone that copied just an int would come back as 0.
    Long* l = Long::cast(Long::create(mm(), int64_t(1) << 50)->clone());
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->getValue(), int64_t(1) << 50);

    Float* f = Float::cast(Float::create(mm(), 1.5f)->cloneWithMemoryManager(mm()));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->getValue(), 1.5f);
    EXPECT_EQ(Float::cast(f->clone())->getValue(), 1.5f);

    // Four different components make a swapped or dropped channel visible in the copy. Equal
    // components still do not make two Colors equal, since equals() compares identity.
    Color* c = Color::cast(Color::create(mm(), 0.1f, 0.2f, 0.3f, 0.4f)->clone());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getRed(), 0.1f);
    EXPECT_EQ(c->getGreen(), 0.2f);
    EXPECT_EQ(c->getBlue(), 0.3f);
    EXPECT_EQ(c->getAlpha(), 0.4f);
    EXPECT_FALSE(c->equals(Color::create(mm(), 0.1f, 0.2f, 0.3f, 0.4f))) << "identity";
    EXPECT_TRUE(c->equals(c));
}

TEST_F(BoxedValuesTest, UnsupportedCopiesYieldNullWithTheBaseMessage)
{
    // viaManager selects which clone call is made, and the two calls log different messages. Long
    // appears solely with the manager form because its plain clone() works, as the previous test
    // shows; PointerWrapper refuses both.
    struct Case {
        Object* obj;
        bool viaManager;
        const char* message;
    };
    const Case cases[] = {
        {PointerWrapper::create(mm(), this), false, "Clone not supported for this object!"},
        {RandomNumber::create(mm()), false, "Clone not supported for this object!"},
        {Long::create(mm(), 1), true, "Clone (w/ memMgr) not supported for this object!"},
        {PointerWrapper::create(mm(), this), true, "Clone (w/ memMgr) not supported for this object!"},
    };
    for (const Case& c : cases) {
        logs.take();
        Object* copy = c.viaManager ? c.obj->cloneWithMemoryManager(mm()) : c.obj->clone();
        EXPECT_EQ(copy, nullptr);
        EXPECT_NE(logs.take().find(c.message), std::string::npos) << c.message;
    }
}

TEST_F(BoxedValuesTest, ColorDefaultsToOpaqueWhite)
{
    Color* c = Color::create(mm());
    EXPECT_EQ(c->getRed(), 1.0f);
    EXPECT_EQ(c->getGreen(), 1.0f);
    EXPECT_EQ(c->getBlue(), 1.0f);
    EXPECT_EQ(c->getAlpha(), 1.0f);

    c->setRed(0.7f);
    c->setGreen(0.6f);
    c->setBlue(0.5f);
    c->setAlpha(0.4f);
    EXPECT_EQ(c->getRed(), 0.7f);
    EXPECT_EQ(c->getAlpha(), 0.4f);
    c->setDefault();
    EXPECT_EQ(c->getRed(), 1.0f);
    EXPECT_EQ(c->getAlpha(), 1.0f);

    Color* d = Color::create(mm(), 0.0f, 0.25f, 0.5f, 0.75f);
    EXPECT_EQ(d->getRed(), 0.0f);
    EXPECT_EQ(d->getGreen(), 0.25f);
    EXPECT_EQ(d->getBlue(), 0.5f);
    EXPECT_EQ(d->getAlpha(), 0.75f);
    EXPECT_EQ(d->getRefCount(), 1u);
}

TEST_F(BoxedValuesTest, PointerWrapperCarriesAPointerAndAWord)
{
    int target = 0;
    PointerWrapper* w = PointerWrapper::create(mm(), &target);
    EXPECT_EQ(w->getPointer(), &target);
    EXPECT_EQ(w->getExtra(), 0u);
    // This value needs 40 bits, so the extra word must hold more than 32. Setting the pointer
    // afterwards and reading both back shows that neither setter disturbs the other.
    w->setExtra(0xFFFFFFFFFFull);
    w->setPointer(nullptr);
    EXPECT_EQ(w->getExtra(), 0xFFFFFFFFFFull);
    EXPECT_EQ(w->getPointer(), nullptr);
    EXPECT_TRUE(w->equals(w));
    EXPECT_FALSE(w->equals(PointerWrapper::create(mm(), nullptr)));
}

TEST_F(BoxedValuesTest, Print)
{
    RandomNumber* r = RandomNumber::create(mm());
    r->setSeed(13);
    // The text is compared in full, so spacing, the six decimals and the line end all matter.
    // Color's text ends with a newline, while the others here do not.
    struct Case {
        Object* obj;
        const char* text;
    };
    const Case cases[] = {
        {Integer::create(mm(), -5), "Integer[-5]"},
        {Long::create(mm(), int64_t(1) << 40), "Long[1099511627776]"},
        {Float::create(mm(), 0.5f), "Float[0.500000]"},
        {Float::create(mm(), -1234.125f), "Float[-1234.125000]"},
        {Color::create(mm(), 0.5f, 0.25f, 1.0f, 0.0f),
         "Color[red: 0.500000 green: 0.250000 blue: 1.000000 alpha: 0.000000]\n"},
        {PointerWrapper::create(mm(), nullptr), "PointerWrapper[]"},
        {r, "RandomNumber[13]"},
    };
    for (const Case& c : cases) {
        logs.take();
        c.obj->print();
        EXPECT_EQ(logs.take(), c.text);
    }
}

TEST_F(BoxedValuesTest, CastsNameTheirClass)
{
    // A String is none of the classes in the table, so every cast must return null and log exactly
    // its own class name.
    Object* s = String::create(mm(), "x");
    struct Case {
        // Lambdas without captures convert to this plain function pointer, and their Object*
        // return type lets casts with different result types share one table.
        Object* (*cast)(Object*);
        const char* message;
    };
    const Case cases[] = {
        {[](Object* o) -> Object* { return Integer::cast(o); }, "Integer: illegal cast!\n"},
        {[](Object* o) -> Object* { return Long::cast(o); }, "Long: illegal cast!\n"},
        {[](Object* o) -> Object* { return Float::cast(o); }, "Float: illegal cast!\n"},
        {[](Object* o) -> Object* { return Color::cast(o); }, "Color: illegal cast!\n"},
        {[](Object* o) -> Object* { return RandomNumber::cast(o); },
         "RandomNumber: illegal cast!\n"},
        {[](Object* o) -> Object* { return PointerWrapper::cast(o); },
         "PointerWrapper: illegal cast!\n"},
    };
    for (const Case& c : cases) {
        logs.take();
        EXPECT_EQ(c.cast(s), nullptr);
        EXPECT_EQ(logs.take(), c.message);
    }
    Integer* i = Integer::create(mm(), 1);
    EXPECT_EQ(Integer::cast(i), i);
    // A cast checks the class and does not convert: an Integer is refused as a Long although its
    // value would fit.
    EXPECT_EQ(Long::cast(i), nullptr);
}

TEST_F(BoxedValuesTest, TypeCodes)
{
    // The literal fixes the byte order: the first letter sits in the top byte, and a three-letter
    // code is filled up with a space (0x20).
    EXPECT_EQ(Integer::create(mm(), 0)->getTypeCode(), 0x696E7420u); // "int "
    EXPECT_EQ(Long::create(mm(), 0)->getTypeCode(), fourCC("long"));
    EXPECT_EQ(Float::create(mm(), 0)->getTypeCode(), fourCC("flot"));
    EXPECT_EQ(Color::create(mm())->getTypeCode(), 0x636C7220u); // "clr "
    EXPECT_EQ(PointerWrapper::create(mm(), nullptr)->getTypeCode(), fourCC("ptrw"));
    EXPECT_EQ(RandomNumber::create(mm())->getTypeCode(), fourCC("rand"));
}

// --- RandomNumber ---

TEST_F(BoxedValuesTest, RandomNumberKnownSequences)
{
    // Worked for seed 13: the state becomes 13 * 0x5DEECE66D + 11 = 327793750932, and dividing by
    // 2^48 gives about 0.0011646. The expected values carry seven decimals, hence the tolerance in
    // the check.
    struct Case {
        uint32_t seed;
        float first[3];
    };
    const Case cases[] = {
        {13, {0.0011646f, 0.5035666f, 0.8375539f}},
        {222, {0.0198871f, 0.2758331f, 0.4027750f}},
    };
    RandomNumber* r = RandomNumber::create(mm());
    for (const Case& c : cases) {
        r->setSeed(c.seed);
        EXPECT_EQ(r->getSeed(), c.seed);
        for (float expected : c.first)
            EXPECT_NEAR(r->nextFloat(), expected, 5e-7) << "seed " << c.seed;
    }
}

TEST_F(BoxedValuesTest, RandomNumberUnseededAndReseeded)
{
    RandomNumber* r = RandomNumber::create(mm());
    EXPECT_EQ(r->getSeed(), 0u);
    // A new generator starts as if seeded with 0, so its first draw is the increment 11 divided by
    // 2^48.
    EXPECT_EQ(r->nextFloat(), float(11.0 / 281474976710656.0)) << "state 0 steps to 11";

    r->setSeed(13);
    // Declarators in one declaration are evaluated left to right, so a, b and c are the first,
    // second and third draws.
    const float a = r->nextFloat(), b = r->nextFloat(), c = r->nextFloat();
    r->setSeed(13);
    EXPECT_EQ(r->nextFloat(), a);
    EXPECT_EQ(r->nextFloat(), b);
    EXPECT_EQ(r->nextFloat(), c);

    // Two generators do not share state.
    RandomNumber* other = RandomNumber::create(mm());
    other->setSeed(13);
    r->setSeed(13);
    // Advancing r by two draws must leave the other generator at its start, so its next value is
    // still a.
    r->nextFloat();
    r->nextFloat();
    EXPECT_EQ(other->nextFloat(), a);
}

TEST_F(BoxedValuesTest, RandomNumberMatchesTheCLibraryErand48)
{
    const uint32_t seeds[] = {0, 1, 13, 222, 0x12345678u, 0xFFFFFFFFu, 0x80000000u};
    RandomNumber* r = RandomNumber::create(mm());
    for (uint32_t seed : seeds) {
        // erand48 takes its 48-bit state as three 16-bit words, lowest first. The seed fills the
        // lower two and the top one is zero: 0x12345678 becomes {0x5678, 0x1234, 0}.
        unsigned short xsubi[3] = {uint16_t(seed & 0xFFFF), uint16_t(seed >> 16), 0};
        r->setSeed(seed);
        for (int i = 0; i < 2000; ++i) {
            // erand48 writes the new state back into xsubi, so both generators advance one step
            // per pass. An additional draw on either side would put the rest of the sequence out
            // of step.
            const double libc = erand48(xsubi);
            const float ours = r->nextFloat();
            ASSERT_EQ(ours, float(libc)) << "seed " << seed << " draw " << i;
            ASSERT_GE(ours, 0.0f);
            // The upper bound includes 1.0f because narrowing can round up: a double from 1 -
            // 2^-25 upward, though below 1, becomes 1.0f.
            ASSERT_LE(ours, 1.0f);
        }
    }
}

TEST_F(BoxedValuesTest, RandomNumberStepIsTheLinearCongruence)
{
    // States 0 and 1 isolate the constants: 0 yields the increment alone, and 1 yields multiplier
    // plus increment.
    EXPECT_EQ(RandomNumber::nextState(0), 0xBu);
    EXPECT_EQ(RandomNumber::nextState(1), 0x5DEECE66Du + 0xBu);
    // Wraps modulo 2^48.
    const uint64_t top = (uint64_t(1) << 48) - 1;
    // The product overflows 64 bits, but unsigned arithmetic wraps modulo 2^64, a multiple of
    // 2^48, so masking with top still gives the exact remainder.
    EXPECT_EQ(RandomNumber::nextState(top), ((0x5DEECE66Dull * top) + 0xBu) & top);
    EXPECT_LT(RandomNumber::nextState(top), uint64_t(1) << 48);
}

} // namespace

namespace {

// The visitor callback is a plain function with no access to the test object, so it counts in a
// global.
int gBoxedApplied = 0;
void countBoxedApplied(Visitor*, Object*, Object*) { ++gBoxedApplied; }

TEST_F(BoxedValuesTest, TraverseHandsTheObjectToTheVisitor)
{
    Object* leaves[] = {Integer::create(mm(), 1),          Long::create(mm(), 1),
                        Float::create(mm(), 1),            Color::create(mm()),
                        PointerWrapper::create(mm(), nullptr), RandomNumber::create(mm()),
                        String::create(mm(), "s"),         StringBuffer::create(mm(), 4)};
    FunctionVisitor* visitor = FunctionVisitor::create(mm(), countBoxedApplied, nullptr);
    for (Object* leaf : leaves) {
        // The counter is reset for each leaf, so the check means exactly one callback per object,
        // not a total over the array.
        gBoxedApplied = 0;
        leaf->traverse(visitor, nullptr);
        EXPECT_EQ(gBoxedApplied, 1) << leaf->getTypeCode();
    }
}

} // namespace
