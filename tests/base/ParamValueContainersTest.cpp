// ParamValuePair, ParamValueTriple and ParamValueRef: values and defaults, the references they
// hold on object values, clones, equality, walks, and their binary and text stream forms,
// including records written by older and newer writers.

#include "BaseFixture.h"
#include "support/StreamRoundTrip.h"

#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/ParamValue.h"
#include "base/ParamValueArray.h"
#include "base/ParamValueContainers.h"
#include "base/String.h"
#include "base/Visitor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace ostrel_base;

namespace {

using Values = std::vector<ParamValue>;

// One row per container class: how to make one, read its values and set one of them, so
// every behaviour the three share is checked once over all three.
struct Shape {
    const char* name;
    uint32_t typeCode;
    uint32_t count;
    const char* shortName;
    // With autorelease 0 the caller owns the reference, with 1 the pool does. The rows index the
    // values unchecked, so at least count of them must be given.
    std::function<Object*(MemoryManager*, uint32_t autorelease, const Values&)> make;
    // Goes through create, so the object belongs to the autorelease pool and a caller who wants it
    // past a drain must retain it.
    std::function<Object*(MemoryManager*)> makeEmpty;
    std::function<Object*(Object*)> cast;
    // The index must be below count: the rows do not check it, and a larger one lands on the last
    // slot.
    std::function<ParamValue(Object*, uint32_t)> get;
    std::function<void(Object*, uint32_t, const ParamValue&)> set;
    std::function<ObjectMeta*(MemoryManager*)> meta;
};

// Its instances have the plain signature the meta column needs, and the name registered comes from
// the class itself.
template <class T>
ObjectMeta* metaOf(MemoryManager* mm)
{
    return ostrel_test::classMeta<T>(mm, T::kShortName);
}

const std::vector<Shape>& shapes()
{
    // Built on the first call and kept for the whole run, so tests may hold references to single
    // rows.
    static const std::vector<Shape> rows = {
        {"pair", fourCC("pvpr"), 2, "PVA ",
         [](MemoryManager* mm, uint32_t ar, const Values& v) -> Object* {
             return ParamValuePair::create(mm, ar, v[0], v[1]);
         },
         [](MemoryManager* mm) -> Object* { return create<ParamValuePair>(mm); },
         [](Object* o) -> Object* { return ParamValuePair::cast(o); },
         [](Object* o, uint32_t i) {
             // The cast is unchecked, here and in the other accessors, so the object must be of
             // the row's own class.
             auto* p = static_cast<ParamValuePair*>(o);
             return i == 0 ? p->getFirst() : p->getSecond();
         },
         [](Object* o, uint32_t i, const ParamValue& v) {
             auto* p = static_cast<ParamValuePair*>(o);
             i == 0 ? p->setFirst(v) : p->setSecond(v);
         },
         metaOf<ParamValuePair>},
        {"triple", fourCC("pvtr"), 3, "PVA ",
         [](MemoryManager* mm, uint32_t ar, const Values& v) -> Object* {
             return ParamValueTriple::create(mm, ar, v[0], v[1], v[2]);
         },
         [](MemoryManager* mm) -> Object* { return create<ParamValueTriple>(mm); },
         [](Object* o) -> Object* { return ParamValueTriple::cast(o); },
         [](Object* o, uint32_t i) {
             auto* t = static_cast<ParamValueTriple*>(o);
             // Any index other than 0 and 1 reads the third value, and the setter below follows
             // the same rule.
             return i == 0 ? t->getFirst() : i == 1 ? t->getSecond() : t->getThird();
         },
         [](Object* o, uint32_t i, const ParamValue& v) {
             auto* t = static_cast<ParamValueTriple*>(o);
             if (i == 0)
                 t->setFirst(v);
             else if (i == 1)
                 t->setSecond(v);
             else
                 t->setThird(v);
         },
         metaOf<ParamValueTriple>},
        {"ref", fourCC("pvrf"), 1, "ParamValue",
         [](MemoryManager* mm, uint32_t ar, const Values& v) -> Object* {
             return ParamValueRef::create(mm, ar, v[0]);
         },
         [](MemoryManager* mm) -> Object* { return create<ParamValueRef>(mm); },
         [](Object* o) -> Object* { return ParamValueRef::cast(o); },
         [](Object* o, uint32_t) { return static_cast<ParamValueRef*>(o)->getValue(); },
         [](Object* o, uint32_t, const ParamValue& v) { static_cast<ParamValueRef*>(o)->setValue(v); },
         metaOf<ParamValueRef>},
    };
    return rows;
}

// Three distinct values of three kinds; a shape takes as many as it holds.
Values sample()
{
    // The float comes first on purpose: every shape then has it in slot 0, where the binary test
    // looks for the float kind. It has more than three decimals, so a form that rounds can be told
    // from one that does not.
    return {ParamValue::fromFloat(0.12345f), ParamValue::fromInt(-7), ParamValue::fromPortRef(2, 1, -3, -1)};
}

// Reads through the row's getter, so the result holds copies and later changes to the container do
// not show in it.
Values valuesOf(const Shape& s, Object* o)
{
    Values out;
    for (uint32_t i = 0; i < s.count; ++i)
        out.push_back(s.get(o, i));
    return out;
}

// The count must not exceed the size of v, since the end iterator is not checked.
Values firstN(const Values& v, uint32_t n) { return Values(v.begin(), v.begin() + n); }

// Joins the values into one string, so that a failed comparison prints both whole lists and not
// just the first difference.
std::string describeAll(const Values& values)
{
    std::string out;
    for (const ParamValue& v : values) {
        char buf[64];
        // The text is appended at once because buf lives only for this round of the loop.
        out += v.describe(buf, sizeof buf);
        out += ' ';
    }
    return out;
}

// Keeps the objects that a test owns outright, next to those the autorelease pool owns, so that
// reference counts can be predicted exactly. Owned objects survive a drain and end in TearDown.
class ParamValueContainersTest : public ostrel_test::BaseTest {
protected:
    // A container owned by the test (not in the autorelease pool), released at the end.
    Object* owned(const Shape& s, const Values& v)
    {
        Object* o = s.make(mm(), 0, v);
        held.push_back(o);
        return o;
    }
    // The count starts at 1, the test's own reference, so anything above 1 in the tests below is
    // held by a container.
    Integer* ownedInteger(int32_t v)
    {
        Integer* i = Integer::create(mm(), 0, v);
        held.push_back(i);
        return i;
    }
    void TearDown() override
    {
        // Containers first: they hold references to the integers.
        for (auto it = held.rbegin(); it != held.rend(); ++it)
            (*it)->release();
    }

    // One reference is owed for every entry. The order matters: TearDown walks it backwards, and
    // one stream test finds its objects by position.
    std::vector<Object*> held;
};

TEST_F(ParamValueContainersTest, ValuesStartAsIntegerZeroAndSettersTouchOneSlot)
{
    const Values v = sample();
    for (const Shape& s : shapes()) {
        SCOPED_TRACE(s.name);
        Object* empty = s.makeEmpty(mm());
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(empty->getTypeCode(), s.typeCode);
        for (uint32_t i = 0; i < s.count; ++i) {
            // The kind is checked apart from the value, since a zero of another kind would be a
            // different value.
            EXPECT_TRUE(s.get(empty, i).isInt());
            EXPECT_EQ(s.get(empty, i), ParamValue::fromInt(0));
        }

        Object* made = s.make(mm(), 1, firstN(v, s.count));
        EXPECT_EQ(describeAll(valuesOf(s, made)), describeAll(firstN(v, s.count)));
        // Autoreleased: the pool holds the only reference.
        EXPECT_EQ(made->getRefCount(), 1u);

        for (uint32_t i = 0; i < s.count; ++i) {
            Values expected = firstN(v, s.count);
            // The number -1.5 is not in the sample, so a write to the wrong slot shows up. The
            // container is made afresh for each slot, so an earlier change cannot hide a later
            // fault.
            expected[i] = ParamValue::fromFloat(-1.5f);
            Object* o = s.make(mm(), 1, firstN(v, s.count));
            s.set(o, i, ParamValue::fromFloat(-1.5f));
            EXPECT_EQ(describeAll(valuesOf(s, o)), describeAll(expected)) << "slot " << i;
        }
    }
}

TEST_F(ParamValueContainersTest, GettersReturnCopies)
{
    ParamValuePair* pair = ParamValuePair::create(mm(), ParamValue::fromInt(1), ParamValue::fromInt(2));
    ParamValue first = pair->getFirst();
    // Changes the local copy only; if the getter exposed the stored value, the pair would now
    // answer 99.
    first.setInt(99);
    EXPECT_EQ(pair->getFirst(), ParamValue::fromInt(1));
}

TEST_F(ParamValueContainersTest, ObjectValuesHoldOneReferenceWhileStored)
{
    for (const Shape& s : shapes()) {
        SCOPED_TRACE(s.name);
        Integer* a = ownedInteger(1);
        Integer* b = ownedInteger(2);
        Object* o = s.makeEmpty(mm());
        // The object now has two references, the pool's and the test's, and both must go before it
        // gives back what it holds.
        o->retain();

        s.set(o, 0, ParamValue::fromObject(a));
        EXPECT_EQ(a->getRefCount(), 2u);
        // Storing the value already held keeps exactly one reference.
        s.set(o, 0, ParamValue::fromObject(a));
        // If the setter took a second reference without returning the first, this would be 3.
        EXPECT_EQ(a->getRefCount(), 2u);
        // Replacing it gives the old reference back and takes the new one.
        s.set(o, 0, ParamValue::fromObject(b));
        EXPECT_EQ(a->getRefCount(), 1u);
        EXPECT_EQ(b->getRefCount(), 2u);
        // Replacing an object by a plain integer must also give the reference back.
        s.set(o, 0, ParamValue::fromInt(4));
        EXPECT_EQ(b->getRefCount(), 1u);

        // One reference per slot, all given back when the container goes.
        for (uint32_t i = 0; i < s.count; ++i)
            s.set(o, i, ParamValue::fromObject(a));
        // The same object in several slots is counted once per slot: for the triple 1 + 3 = 4.
        EXPECT_EQ(a->getRefCount(), 1u + s.count);
        o->release(); // the test's reference
        dom.drain();  // the pool's
        EXPECT_EQ(a->getRefCount(), 1u);

        // Values given at creation are held the same way; a null object value is harmless.
        Values withObjects(s.count, ParamValue::fromObject(b));
        // Slot 0 no longer holds b, which leaves count - 1 slots and the test's own reference, so
        // count in total. For the ref, whose only slot is now null, b stays at 1.
        withObjects[0] = ParamValue::fromObject(nullptr);
        Object* made = s.make(mm(), 0, withObjects);
        EXPECT_EQ(b->getRefCount(), s.count);
        // Made with autorelease 0, so this single release ends the container without a drain.
        made->release();
        EXPECT_EQ(b->getRefCount(), 1u);
    }
}

TEST_F(ParamValueContainersTest, CloneCopiesValuesAndSharesObjects)
{
    for (const Shape& s : shapes()) {
        SCOPED_TRACE(s.name);
        Integer* obj = ownedInteger(5);
        Values v = firstN(sample(), s.count);
        // The object goes into the last slot, which for the ref is its only one and replaces the
        // float.
        v[s.count - 1] = ParamValue::fromObject(obj);
        Object* original = owned(s, v);
        // One reference is the test's and one the original's; each clone below adds one more.
        EXPECT_EQ(obj->getRefCount(), 2u);

        Object* copy = original->clone();
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, original);
        EXPECT_EQ(copy->getTypeCode(), s.typeCode);
        EXPECT_EQ(describeAll(valuesOf(s, copy)), describeAll(v));
        // The copy points to the very same object: cloning does not go down into object values.
        EXPECT_EQ(s.get(copy, s.count - 1).getObject(), obj);
        // The copy holds a reference of its own to the shared object.
        EXPECT_EQ(obj->getRefCount(), 3u);

        // A clone on the general heap is owned by the caller and ends with destroy.
        Object* heap = original->cloneWithMemoryManager(nullptr);
        ASSERT_NE(heap, nullptr);
        EXPECT_EQ(heap->ownerManager(), nullptr);
        EXPECT_EQ(describeAll(valuesOf(s, heap)), describeAll(v));
        EXPECT_EQ(obj->getRefCount(), 4u);
        // The heap copy is in no pool, so a drain would not end it; destroying it returns its
        // reference to the shared object.
        heap->destroy();
        EXPECT_EQ(obj->getRefCount(), 3u);

        // The copy's values are its own.
        s.set(copy, 0, ParamValue::fromInt(77));
        EXPECT_EQ(s.get(original, 0), v[0]);

        dom.drain();
        // The drain has ended the copy, so the test's reference and the original's remain,
        // whichever slot was overwritten above.
        EXPECT_EQ(obj->getRefCount(), 2u);
    }
}

TEST_F(ParamValueContainersTest, PairAndTripleCompareByIdentity)
{
    for (const Shape& s : shapes()) {
        // The ref compares by value and has its own test below.
        if (s.typeCode == ParamValueRef::kTypeCode)
            continue;
        SCOPED_TRACE(s.name);
        Object* a = s.make(mm(), 1, firstN(sample(), s.count));
        Object* b = a->clone();
        EXPECT_TRUE(a->equals(a));
        // The clone holds the same values and is still unequal. Both objects are alive here, so
        // their identity hashes have to differ.
        EXPECT_FALSE(a->equals(b));
        EXPECT_NE(a->hash(), b->hash());
    }
}

TEST_F(ParamValueContainersTest, RefComparesByValue)
{
    // The row that differs in mode changes just the second number, 0 to 1, so equality has to look
    // at every part that row varies.
    const ParamValue port = ParamValue::fromPortRef(1, 0, 2, 3);
    struct Case {
        const char* name;
        ParamValue mine;
        std::function<Object*(MemoryManager*)> other;
        bool equal;
    };
    // The kind takes part in the comparison, so float 1.0 is not int 1. The class does too: an
    // Integer 9 and a pair of zeros are unequal to a ref, and null gives false without a crash.
    const Case cases[] = {
        {"same int", ParamValue::fromInt(9), [](MemoryManager* mm) { return ParamValueRef::create(mm, ParamValue::fromInt(9)); }, true},
        {"same port", port, [port](MemoryManager* mm) { return ParamValueRef::create(mm, port); }, true},
        {"port differing in mode", port,
         [](MemoryManager* mm) { return ParamValueRef::create(mm, ParamValue::fromPortRef(1, 1, 2, 3)); }, false},
        {"float and int of one number", ParamValue::fromFloat(1.0f),
         [](MemoryManager* mm) { return ParamValueRef::create(mm, ParamValue::fromInt(1)); }, false},
        {"an Integer of the same number", ParamValue::fromInt(9),
         [](MemoryManager* mm) { return Integer::create(mm, 9); }, false},
        {"a pair", ParamValue::fromInt(0),
         [](MemoryManager* mm) { return ParamValuePair::create(mm, ParamValue(), ParamValue()); }, false},
        {"null", ParamValue::fromInt(0), [](MemoryManager*) -> Object* { return nullptr; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParamValueRef* ref = ParamValueRef::create(mm(), c.mine);
        Object* other = c.other(mm());
        EXPECT_EQ(ref->equals(other), c.equal);
        // Equality has to hold in both directions and equal refs must share a hash, or a map
        // lookup with an equal key could miss its entry.
        if (c.equal) {
            EXPECT_TRUE(other->equals(ref));
            EXPECT_EQ(ref->hash(), other->hash());
        }
    }
}

TEST_F(ParamValueContainersTest, RefWorksAsAHashMapKey)
{
    HashMap* map = HashMap::create(mm(), 32);
    Integer* stored = Integer::create(mm(), 42);
    map->set(ParamValueRef::create(mm(), ParamValue::fromPortRef(3, 1, 4, -2)), stored);
    map->set(ParamValueRef::create(mm(), ParamValue::fromInt(4)), Integer::create(mm(), 4));
    // The lookup key is a new object, so the entry can be found only through hash and equality by
    // value.
    EXPECT_EQ(map->get(ParamValueRef::create(mm(), ParamValue::fromPortRef(3, 1, 4, -2))), stored);
    // Differs from the stored key in the second number alone, 0 for 1, and must miss.
    EXPECT_EQ(map->get(ParamValueRef::create(mm(), ParamValue::fromPortRef(3, 0, 4, -2))), nullptr);
    EXPECT_EQ(map->size(), 2u);
}

TEST_F(ParamValueContainersTest, CastChecksTheTypeCode)
{
    Integer* stranger = Integer::create(mm(), 1);
    for (const Shape& s : shapes()) {
        SCOPED_TRACE(s.name);
        Object* o = s.makeEmpty(mm());
        EXPECT_EQ(s.cast(o), o);
        EXPECT_EQ(s.cast(nullptr), nullptr);
        // Empties the log first, so the message checked below can only come from the cast of the
        // stranger.
        logs.take();
        EXPECT_EQ(s.cast(stranger), nullptr);
        // The message names the class that was asked for, not the class of the object given.
        const std::string className = s.typeCode == ParamValuePair::kTypeCode     ? "ParamValuePair"
                                      : s.typeCode == ParamValueTriple::kTypeCode ? "ParamValueTriple"
                                                                                  : "ParamValueRef";
        EXPECT_NE(logs.take().find(className + ": illegal cast!"), std::string::npos);
    }
    // The triple is not a pair, nor the other way round.
    EXPECT_EQ(ParamValuePair::cast(create<ParamValueTriple>(mm())), nullptr);
    // Neither class accepts the other's code, although both hold the same kind of values.
    EXPECT_EQ(ParamValueTriple::cast(create<ParamValuePair>(mm())), nullptr);
}

TEST_F(ParamValueContainersTest, OnlyTheRefPrintsItsName)
{
    // Taking the log also empties it, so every check below sees the output of one print. The pair
    // and the triple show the generic form with their type code in brackets.
    logs.take();
    ParamValueRef::create(mm(), ParamValue::fromInt(3))->print();
    EXPECT_EQ(logs.take(), "ParamValueRef");
    create<ParamValuePair>(mm())->print();
    EXPECT_EQ(logs.take(), "Object[pvpr]");
    create<ParamValueTriple>(mm())->print();
    EXPECT_EQ(logs.take(), "Object[pvtr]");
}

// Global because the visitor calls a plain function that cannot capture. It must be cleared before
// each walk, and it holds bare pointers without references.
std::vector<Object*> gContainerReached;
void collect(Visitor*, Object* obj, Object*) { gContainerReached.push_back(obj); }

TEST_F(ParamValueContainersTest, TraverseReachesTheObjectsOfObjectValues)
{
    Integer* a = ownedInteger(1);
    Integer* b = ownedInteger(2);
    struct Case {
        const char* name;
        Object* root;
        std::vector<Object*> reached;
    };
    ParamValuePair* pair = ParamValuePair::create(mm(), ParamValue::fromObject(a), ParamValue::fromInt(3));
    // Both slots name b, yet the walk is expected to report it once.
    ParamValuePair* twice = ParamValuePair::create(mm(), ParamValue::fromObject(b), ParamValue::fromObject(b));
    // The null object in the middle is skipped, and the walk goes on to the third value.
    ParamValueTriple* triple = ParamValueTriple::create(mm(), ParamValue::fromObject(b), ParamValue::fromObject(nullptr),
                                                        ParamValue::fromObject(a));
    ParamValueRef* plain = ParamValueRef::create(mm(), ParamValue::fromFloat(2.0f));
    // The walk goes through the object it finds: from the ref to the pair and on to the pair's own
    // object a.
    ParamValueRef* ref = ParamValueRef::create(mm(), ParamValue::fromObject(pair));
    const Case cases[] = {
        {"pair", pair, {pair, a}},
        {"same object twice", twice, {twice, b}},
        {"triple", triple, {triple, b, a}},
        {"plain ref", plain, {plain}},
        {"ref to a pair", ref, {ref, pair, a}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gContainerReached.clear();
        c.root->traverse(FunctionVisitor::create(mm(), collect, nullptr), nullptr);
        // The order counts as well: the container comes first, then its objects in slot order.
        EXPECT_EQ(gContainerReached, c.reached);
        // A second walk with a plain visitor; afterwards the user word of every object reached
        // must be 0, so nothing is left behind for a later walk.
        c.root->traverse(Visitor::create(mm()), nullptr);
        for (Object* obj : c.reached)
            EXPECT_EQ(obj->getUserWord(), 0u);
    }
}

// --- stream forms ---

class ParamValueContainersStreamTest : public ostrel_test::StreamTest<ParamValueContainersTest> {
protected:
    // Registers the three containers with the domain, and the value array too, since one test
    // below stores an array inside a pair and reads it back.
    void SetUp() override
    {
        std::vector<ObjectMeta*> metas;
        for (const Shape& s : shapes())
            metas.push_back(s.meta(mm()));
        metas.push_back(ostrel_test::classMeta<ParamValueArray>(mm(), "PVA "));
        ostrel_test::addClassMetas(dom.domain, metas);
    }

    // Every record read, in order (autoreleased objects).
    std::vector<Object*> readBinary(const std::vector<uint8_t>& bytes, uint32_t* error = nullptr)
    {
        return ostrel_test::readAll(ostrel_test::binaryReader(mm(), bytes), error);
    }
    // Every record of the text, in order (autoreleased objects).
    std::vector<Object*> readText(const std::string& text)
    {
        TextFileObjectInputStream* in = ostrel_test::textReader(mm(), text);
        // The version line stands ahead of the records, so it has to be read before the first of
        // them.
        EXPECT_EQ(in->readVersion(), ostrel_test::kTextVersion);
        return ostrel_test::readAll(in);
    }

    // One record by hand holding `ints` as integer values in its own segment; without
    // `ownSegment` the record ends after its header, as a writer that had no values did.
    static std::vector<uint8_t> record(uint32_t typeCode, uint32_t refNum, const std::vector<int32_t>& ints,
                                       bool ownSegment = true)
    {
        using ostrel_test::appendU32;
        std::vector<uint8_t> b;
        // The segment length counts its own 8-byte header plus 12 bytes per value: two values give
        // 8 + 24 = 32.
        const uint32_t own = ownSegment ? 8 + 12 * uint32_t(ints.size()) : 0;
        appendU32(b, typeCode);
        // The record length includes its 16-byte header, so two values give 48, and a record
        // without a segment is 16.
        appendU32(b, 16 + own);
        appendU32(b, refNum);
        appendU32(b, 1);
        if (ownSegment) {
            appendU32(b, ObjectOutputStream::kSegmentMarker);
            appendU32(b, own);
            for (int32_t v : ints) {
                // A value takes three words: its kind and two more. An integer sits in the second
                // word, and the third is written as 0.
                appendU32(b, ParamValue::kInteger);
                appendU32(b, uint32_t(v));
                appendU32(b, 0);
            }
        }
        return b;
    }
};

TEST_F(ParamValueContainersStreamTest, BinaryRoundTripKeepsEveryBitAndTheLayout)
{
    for (const Shape& s : shapes()) {
        SCOPED_TRACE(s.name);
        const Values v = firstN(sample(), s.count);
        Object* original = s.make(mm(), 1, v);
        const std::vector<uint8_t> bytes = writeBinary(original);

        // Record header, then one segment: its header and 12 bytes per value.
        EXPECT_EQ(original->localStreamSize(), 8u + 12u * s.count);
        // For the pair this is 16 + 8 + 24 = 48 bytes, for the triple 60 and for the ref 36.
        EXPECT_EQ(original->streamSize(), 16u + 8u + 12u * s.count);
        // None of the sample values is an object, so nothing beyond the container itself adds to
        // the total.
        EXPECT_EQ(original->totalStreamSize(), original->streamSize());
        ASSERT_EQ(bytes.size(), original->streamSize());
        EXPECT_EQ(ostrel_test::loadU32(bytes, 0), s.typeCode);
        EXPECT_EQ(ostrel_test::loadU32(bytes, 4), bytes.size());
        // Byte 16 is the first after the record header, and byte 24, checked below, the first
        // after the segment header, where the kind of slot 0 stands.
        EXPECT_EQ(ostrel_test::loadU32(bytes, 16), ObjectOutputStream::kSegmentMarker);
        EXPECT_EQ(ostrel_test::loadU32(bytes, 20), original->localStreamSize());
        EXPECT_EQ(ostrel_test::loadU32(bytes, 24), uint32_t(ParamValue::kFloat));

        // Starts at 1 so that the check for 0 proves the reader reported success.
        uint32_t error = 1;
        const std::vector<Object*> back = readBinary(bytes, &error);
        EXPECT_EQ(error, 0u);
        ASSERT_EQ(back.size(), 1u);
        ASSERT_NE(s.cast(back[0]), nullptr);
        EXPECT_EQ(describeAll(valuesOf(s, back[0])), describeAll(v));
        // The binary form keeps a float exactly.
        EXPECT_EQ(s.get(back[0], 0).getFloat(), 0.12345f);
    }
}

TEST_F(ParamValueContainersStreamTest, TextRoundTripKeepsThreeDecimals)
{
    // The line is the exact record expected after the version line; a value is written as its
    // kind, a colon and its content, for example 1:-7 for the integer -7.
    struct Case {
        const char* name;
        std::function<Object*(MemoryManager*)> make;
        const char* line;
    };
    const Case cases[] = {
        {"pair",
         [](MemoryManager* mm) { return ParamValuePair::create(mm, ParamValue::fromFloat(0.12345f), ParamValue::fromInt(-7)); },
         "\"pvpr\",1,1,0,^,0:0.123,1:-7,\n"},
        {"triple",
         [](MemoryManager* mm) {
             return ParamValueTriple::create(mm, ParamValue::fromFloat(0.0f), ParamValue::fromPortRef(2, 1, -3, -1),
                                             ParamValue::fromFloat(100.0f));
         },
         "\"pvtr\",1,1,0,^,0:0.0,2:2:1:-3:-1,0:100.000,\n"},
        {"ref", [](MemoryManager* mm) { return ParamValueRef::create(mm, ParamValue::fromInt(2147483647)); },
         "\"pvrf\",1,1,0,^,1:2147483647,\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Object* original = c.make(mm());
        const std::string text = writeText(original);
        EXPECT_EQ(text, std::string("zpt1\n") + c.line);
        const std::vector<Object*> back = readText(text);
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0]->getTypeCode(), original->getTypeCode());
        // The row is found by type code and used without a check for the end, so every class in
        // the cases needs a row in shapes().
        const Shape& s = *std::find_if(shapes().begin(), shapes().end(),
                                       [&](const Shape& row) { return row.typeCode == original->getTypeCode(); });
        Values expected = valuesOf(s, original);
        // The values are expected as the text can carry them: 0.12345 is written as 0.123 and
        // comes back as that, while the other values survive unchanged.
        for (ParamValue& v : expected) {
            if (v.isFloat() && v.getFloat() == 0.12345f)
                v.setFloat(0.123f);
        }
        EXPECT_EQ(describeAll(valuesOf(s, back[0])), describeAll(expected));
        for (uint32_t i = 0; i < s.count; ++i)
            EXPECT_EQ(s.get(back[0], i), expected[i]) << i;
    }
}

TEST_F(ParamValueContainersStreamTest, ObjectValuesTravelAsReferencesToEarlierRecords)
{
    // Owned by the test, because it is compared with the arrays read back and must outlast the
    // pair.
    ParamValueArray* steps = ParamValueArray::create(mm(), 0, 0);
    held.push_back(steps);
    steps->addInt(5);
    steps->addInt(6);
    ParamValuePair* pair = ParamValuePair::create(mm(), ParamValue::fromObject(steps), ParamValue::fromObject(steps));
    // Only a lower bound is asked of the total, while the size actually written must match
    // exactly: two values name the array, but it is written once.
    EXPECT_GE(pair->totalStreamSize(), pair->streamSize() + steps->streamSize());

    const std::vector<uint8_t> bytes = writeBinary(pair);
    EXPECT_EQ(bytes.size(), pair->streamSize() + steps->streamSize());
    const std::string text = writeText(pair);
    // The pair takes its number first; the array it names is written ahead of it.
    EXPECT_EQ(text, "zpt1\n"
                    "\"pva \",2,1,0,^,^,2,1:5,1:6,\n"
                    "\"pvpr\",1,1,0,^,3:2,3:2,\n");

    const std::vector<Object*> fromBinary = readBinary(bytes);
    const std::vector<Object*> fromText = readText(text);
    // The same checks run on both forms. The array arrives first because the pair's record refers
    // to it by number.
    for (const std::vector<Object*>* records : {&fromBinary, &fromText}) {
        ASSERT_EQ(records->size(), 2u);
        ParamValueArray* stepsBack = ParamValueArray::cast((*records)[0]);
        ParamValuePair* pairBack = ParamValuePair::cast((*records)[1]);
        ASSERT_NE(stepsBack, nullptr);
        ASSERT_NE(pairBack, nullptr);
        EXPECT_TRUE(stepsBack->hasSameValues(steps));
        // Both values must resolve to the one array object read, not to copies with equal content.
        EXPECT_EQ(pairBack->getFirst().getObject(), stepsBack);
        EXPECT_EQ(pairBack->getSecond().getObject(), stepsBack);
        // Both are retained because the drain below takes the pool's references. They are held
        // array first, so TearDown releases the pair before its array.
        stepsBack->retain();
        pairBack->retain();
        held.push_back(stepsBack);
        held.push_back(pairBack);
    }
    // With the streams and the pool gone, each value read still holds its reference: the
    // array is kept by the test and by the pair's two values.
    dom.drain();
    for (size_t k = 0; k < 2; ++k) {
        // The written array is at 0, followed by an array and a pair per form: 1 and 2 for binary,
        // 3 and 4 for text.
        ParamValueArray* stepsBack = ParamValueArray::cast(held[1 + 2 * k]);
        ParamValuePair* pairBack = ParamValuePair::cast(held[2 + 2 * k]);
        EXPECT_EQ(stepsBack->getRefCount(), 3u);
        // A default value is integer zero, so the second slot gives its reference back and the
        // count falls from 3 to 2.
        pairBack->setSecond(ParamValue());
        EXPECT_EQ(stepsBack->getRefCount(), 2u);
    }
}

TEST_F(ParamValueContainersStreamTest, OlderAndNewerRecordsReadWhatTheyHold)
{
    // Holds the binary and text form of a record together with the integers expected from both;
    // slots that the record does not fill are expected as 0.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string text;
        uint32_t typeCode;
        std::vector<int32_t> ints;
    };
    const uint32_t pvpr = ParamValuePair::kTypeCode;
    const uint32_t pvtr = ParamValueTriple::kTypeCode;
    const uint32_t pvrf = ParamValueRef::kTypeCode;
    // In the binary row with three values the segment is 8 + 36 = 44 bytes, of which a pair uses 8
    // + 24 = 32; the remaining 12 have to be skipped. The text row carries a further segment as
    // well.
    const Case cases[] = {
        {"pair with one value", record(pvpr, 1, {5}), "\"pvpr\",1,1,0,^,1:5,\n", pvpr, {5, 0}},
        {"pair without its segment", record(pvpr, 1, {}, false), "\"pvpr\",1,1,0,\n", pvpr, {0, 0}},
        {"triple with two values", record(pvtr, 1, {8, 9}), "\"pvtr\",1,1,0,^,1:8,1:9,\n", pvtr, {8, 9, 0}},
        {"ref with an empty segment", record(pvrf, 1, {}), "\"pvrf\",1,1,0,^,\n", pvrf, {0}},
        // A newer writer's extra value and extra segment are passed over.
        {"pair from a newer writer", record(pvpr, 1, {1, 2, 3}), "\"pvpr\",1,1,0,^,1:1,1:2,1:3,^,7,\n", pvpr, {1, 2}},
        {"ref from a newer writer", record(pvrf, 1, {4, 5}), "\"pvrf\",1,1,0,^,1:4,1:5,\n", pvrf, {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Shape& s = *std::find_if(shapes().begin(), shapes().end(),
                                       [&](const Shape& row) { return row.typeCode == c.typeCode; });
        Values expected;
        for (int32_t v : c.ints)
            expected.push_back(ParamValue::fromInt(v));

        // The record under test, then a ref record that must still be read whole after it.
        std::vector<uint8_t> bytes = c.bytes;
        // If the reader stopped short of the first record's end or ran past it, this record would
        // not come back as 42.
        const std::vector<uint8_t> after = record(pvrf, 2, {42});
        bytes.insert(bytes.end(), after.begin(), after.end());
        uint32_t error = 1;
        const std::vector<Object*> fromBinary = readBinary(bytes, &error);
        EXPECT_EQ(error, 0u);
        const std::vector<Object*> fromText = readText("zpt1\n" + c.text + "\"pvrf\",2,1,0,^,1:42,\n");
        for (const std::vector<Object*>* records : {&fromBinary, &fromText}) {
            ASSERT_EQ(records->size(), 2u);
            ASSERT_NE(s.cast((*records)[0]), nullptr);
            EXPECT_EQ(describeAll(valuesOf(s, (*records)[0])), describeAll(expected));
            ParamValueRef* next = ParamValueRef::cast((*records)[1]);
            ASSERT_NE(next, nullptr);
            EXPECT_EQ(next->getValue(), ParamValue::fromInt(42));
        }
    }
}

TEST_F(ParamValueContainersStreamTest, CutStreamsNeverCrashAndNeverInventValues)
{
    // None of these equals the default value, so a slot that was read can be told from one that
    // was left alone.
    const Values v = {ParamValue::fromInt(11), ParamValue::fromFloat(2.5f), ParamValue::fromPortRef(1, 1, 2, 3)};
    for (const Shape& s : shapes()) {
        SCOPED_TRACE(s.name);
        const std::vector<uint8_t> bytes = writeBinary(s.make(mm(), 1, firstN(v, s.count)));
        // Tries every length from nothing up to one byte short of the whole stream.
        for (size_t cut = 0; cut < bytes.size(); ++cut) {
            SCOPED_TRACE(cut);
            const std::vector<uint8_t> shorter(bytes.begin(), bytes.begin() + long(cut));
            // A cut stream may yield no object at all, and then there is nothing to check beyond
            // having returned.
            for (Object* back : readBinary(shorter)) {
                ASSERT_NE(s.cast(back), nullptr);
                for (uint32_t i = 0; i < s.count; ++i) {
                    const ParamValue got = s.get(back, i);
                    // A slot holds either the value written or integer zero. A pair cut at byte
                    // 36, for instance, has its first value complete and nothing of the second; a
                    // mixture of real and missing bytes must not appear.
                    EXPECT_TRUE(got == v[i] || got == ParamValue()) << i;
                }
            }
        }
    }
}

TEST_F(ParamValueContainersStreamTest, UnknownKindReadsAsIntegerZero)
{
    std::vector<uint8_t> bytes = record(ParamValueTriple::kTypeCode, 1, {11, 22, 33});
    // The second value's kind word becomes 9.
    bytes[24 + 12] = 9;
    const std::vector<Object*> back = readBinary(bytes);
    ASSERT_EQ(back.size(), 1u);
    ParamValueTriple* triple = ParamValueTriple::cast(back[0]);
    ASSERT_NE(triple, nullptr);
    EXPECT_EQ(triple->getFirst(), ParamValue::fromInt(11));
    // The 22 that follows the unknown kind is dropped with it and does not survive as an integer.
    EXPECT_EQ(triple->getSecond(), ParamValue());
    EXPECT_NE(logs.take().find("unknown paramValue type: 9"), std::string::npos);

    // The text form follows the same rule: kind 7 is unknown, so its 1 is dropped and the first
    // value reads as zero.
    const std::vector<Object*> fromText = readText("zpt1\n\"pvpr\",1,1,0,^,7:1,1:3,\n");
    ASSERT_EQ(fromText.size(), 1u);
    ParamValuePair* pair = ParamValuePair::cast(fromText[0]);
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->getFirst(), ParamValue());
    EXPECT_NE(logs.take().find("TFOIS: unknown paramValue type: 7"), std::string::npos);
}

} // namespace
