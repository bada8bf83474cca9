// ArrayList, Stack, SoloStack and List: growth, holes, shifting, the references they hold,
// release-all reporting, and the blocks they give back to their memory manager.

#include "BaseFixture.h"

#include "base/ArrayList.h"
#include "base/Integer.h"
#include "base/List.h"
#include "base/MemoryPool2.h"
#include "base/SoloStack.h"
#include "base/Stack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace ostrel_base;

namespace {

// Runs the containers against a private domain and measures two things beside their contents: the
// reference counts of the stored objects and the number of blocks the memory manager has handed
// out. Tests make Integers with owned(), which leaves one reference with the fixture, so an
// expected count is that one plus what the containers hold. Block counts are compared with a
// baseline taken earlier in the same test. Containers from the create form without a zero second
// argument belong to the autorelease pool, so a test that drains the pool must retain such a
// container first if it still needs it.
class ContainersTest : public ::testing::Test {
protected:
    // Declared before the domain, so it is destroyed after it and still exists while the domain is
    // torn down.
    ostrel_test::LogCapture logs;
    // The pool's list lives on the general heap, as the interface's and the dispatcher's do.
    ostrel_test::TestDomain dom{9, 1 << 20, false, Domain::kFlagHeapPool};

    MemoryManager* mm() { return dom.mm; }

    // An Integer owned by the test (count 1, not in the autorelease pool).
    Integer* owned(int32_t value)
    {
        // The three-argument create leaves its one reference with the caller. Recording the object
        // in held hands that reference to TearDown, so a test must not release it itself.
        Integer* i = Integer::create(mm(), 0, value);
        held.push_back(i);
        return i;
    }
    // The caller must release the list. Draining the pool does not end it.
    ArrayList* ownedList(uint32_t capacity) { return ArrayList::create(mm(), 0, capacity); }

    // Blocks of this size handed out by the manager and not yet given back.
    uint32_t outstanding(uint32_t size)
    {
        // The result is a level rather than a total, so tests compare it before and after a step
        // instead of expecting a fixed number.
        MemoryPool2* pool = mm()->poolForSize(size);
        return pool->getNumAllocs() - pool->getNumFree();
    }

    // Flattens a list for comparison, with -1 standing for a hole. An Integer of -1 would look the
    // same, so the tests keep that value out of their input. Since the loop runs to size(),
    // comparing the vectors checks the size as well.
    std::vector<int32_t> values(ArrayList* list)
    {
        std::vector<int32_t> out;
        for (uint32_t i = 0; i < list->size(); ++i) {
            Integer* v = list->get(i) ? Integer::cast(list->get(i)) : nullptr;
            out.push_back(v ? v->getValue() : -1);
        }
        return out;
    }

    // Runs before the members are destroyed, so the Integers go back while their manager still
    // exists. By then the containers must have dropped their own references, or these releases
    // would not be the last ones.
    void TearDown() override
    {
        for (Integer* i : held)
            i->release();
    }

    std::vector<Integer*> held;
};

// --- ArrayList: growth ---

TEST_F(ContainersTest, AddGrowsByWholeMultiplesBeforeTheSlotsRunOut)
{
    struct Case {
        uint32_t initial;
        uint32_t adds;
        uint32_t capacity;
    };
    // An add grows the list when it would fill the last slot, not when it finds none left. With
    // capacity 8, seven adds fit and the eighth moves to 16; the sixteenth then moves to 32. A
    // capacity of 1 goes to 3 on the first add, and the third add takes it to 6. A requested
    // capacity of 0 becomes 8.
    const Case cases[] = {
        {0, 0, 8}, {0, 7, 8}, {0, 8, 16}, {0, 16, 32}, {1, 1, 3}, {1, 3, 6},
        {2, 1, 2}, {2, 2, 4}, {3, 2, 3}, {3, 3, 6}, {8, 8, 16}, {100, 99, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("initial " + std::to_string(c.initial) + " adds " + std::to_string(c.adds));
        ArrayList* list = ownedList(c.initial);
        for (uint32_t i = 0; i < c.adds; ++i)
            EXPECT_EQ(list->add(owned(int32_t(i))), i + 1);
        EXPECT_EQ(list->getCapacity(), c.capacity);
        EXPECT_EQ(list->size(), c.adds);
        std::vector<int32_t> expected(c.adds);
        for (uint32_t i = 0; i < c.adds; ++i)
            expected[i] = int32_t(i);
        EXPECT_EQ(values(list), expected);
        list->release();
    }
}

TEST_F(ContainersTest, SetBeyondTheEndGrowsAndLeavesHoles)
{
    struct Case {
        uint32_t initial;
        uint32_t index;
        uint32_t capacity;
    };
    // Unlike add, set may use the last slot: index 7 leaves capacity 8 alone. Past the end,
    // capacity becomes the first multiple of the old one above the index, so 20 with capacity 8
    // gives 24, and 100 with capacity 3 gives 34 * 3 = 102.
    const Case cases[] = {{8, 7, 8}, {8, 8, 16}, {8, 20, 24}, {3, 100, 102}, {0, 20, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE("index " + std::to_string(c.index));
        ArrayList* list = ownedList(c.initial);
        Integer* obj = owned(42);
        list->set(c.index, obj);
        EXPECT_EQ(list->getCapacity(), c.capacity);
        EXPECT_EQ(list->size(), c.index + 1);
        for (uint32_t i = 0; i < c.index; ++i)
            EXPECT_EQ(list->get(i), nullptr) << i;
        EXPECT_EQ(list->get(c.index), obj);
        // The skipped slots must read as null, or this search and the release of the list would
        // meet leftover pointers.
        EXPECT_EQ(list->firstOpenIndex(), c.index == 0 ? 1u : 0u);
        EXPECT_EQ(obj->getRefCount(), 2u);
        list->release();
        EXPECT_EQ(obj->getRefCount(), 1u);
    }
}

TEST_F(ContainersTest, GrowthGivesTheOldSlotArrayBack)
{
    // The Integers are made before the baselines are read, so their own blocks cannot shift the
    // counts.
    std::vector<Integer*> objs;
    for (int i = 0; i < 16; ++i)
        objs.push_back(owned(i));
    const uint32_t slots8 = outstanding(8 * sizeof(void*));
    const uint32_t slots16 = outstanding(16 * sizeof(void*));
    const uint32_t slots32 = outstanding(32 * sizeof(void*));
    ArrayList* list = ownedList(8);
    EXPECT_EQ(list->getArrayMemoryManager(), mm());
    EXPECT_EQ(outstanding(8 * sizeof(void*)), slots8 + 1);
    for (Integer* obj : objs)
        list->add(obj);
    // Sixteen adds pass through two growths, 8 to 16 and 16 to 32. The two smaller arrays must be
    // back in their pools, leaving one array of 32 outstanding.
    EXPECT_EQ(list->getCapacity(), 32u);
    EXPECT_EQ(outstanding(8 * sizeof(void*)), slots8);
    EXPECT_EQ(outstanding(16 * sizeof(void*)), slots16);
    EXPECT_EQ(outstanding(32 * sizeof(void*)), slots32 + 1);
    list->release();
    EXPECT_EQ(outstanding(32 * sizeof(void*)), slots32);
}

TEST_F(ContainersTest, SlotsLargerThanThePoolsComeFromTheHeap)
{
    // 1 MiB pools hold at most 131072 pointers.
    ArrayList* list = ownedList(8);
    // 200000 / 8 is 25000, so the capacity becomes 25001 * 8 = 200008 slots, more than a pool can
    // hold.
    list->set(200000, owned(7));
    EXPECT_EQ(list->getCapacity(), 200008u);
    // The slot array has its own manager, separate from the one the list came from. Null marks
    // heap memory, and releasing the list has to give the array back there rather than to a pool.
    EXPECT_EQ(list->getArrayMemoryManager(), nullptr);
    EXPECT_EQ(list->size(), 200001u);
    list->release();
    EXPECT_EQ(logs.take().find("MEM ERR"), std::string::npos);
}

TEST_F(ContainersTest, HeapListLivesOutsideAnyPool)
{
    const uint32_t pooled = dom.domain->getAutoreleasePoolSize();
    // Without a manager the list starts with one reference but is not entered in the autorelease
    // pool, as the unchanged pool size below shows. The test therefore has to end it itself.
    ArrayList* list = ArrayList::create(nullptr, 4);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getRefCount(), 1u);
    EXPECT_EQ(list->homeManager(), nullptr);
    EXPECT_EQ(list->getArrayMemoryManager(), nullptr);
    EXPECT_EQ(dom.domain->getAutoreleasePoolSize(), pooled);
    Integer* a = owned(1);
    for (int i = 0; i < 10; ++i)
        list->add(a);
    // Ten adds of one object take ten references, on top of the fixture's.
    EXPECT_EQ(a->getRefCount(), 11u);
    list->destroy();
    EXPECT_EQ(a->getRefCount(), 1u);
}

TEST_F(ContainersTest, CreateIsAutoreleasedUnlessAskedOtherwise)
{
    const uint32_t before = dom.domain->getAutoreleasePoolSize();
    // This form puts the list in the autorelease pool, which owns its single reference, so the
    // test does not release it. The three-argument form below adds no pool entry and is released
    // by hand.
    ArrayList* pooled = ArrayList::create(mm(), 0);
    EXPECT_EQ(pooled->getCapacity(), 8u);
    EXPECT_EQ(pooled->getRefCount(), 1u);
    EXPECT_EQ(dom.domain->getAutoreleasePoolSize(), before + 1);
    ArrayList* mine = ArrayList::create(mm(), 0, 3);
    EXPECT_EQ(mine->getCapacity(), 3u);
    EXPECT_EQ(dom.domain->getAutoreleasePoolSize(), before + 1);
    mine->release();
}

// --- ArrayList: storing and references ---

TEST_F(ContainersTest, SetRetainsTheNewAndReleasesTheOld)
{
    ArrayList* list = ownedList(4);
    Integer* a = owned(1);
    Integer* b = owned(2);
    list->set(0, a);
    EXPECT_EQ(a->getRefCount(), 2u);
    // The net change must be nothing. If the old object were released before the new one is
    // retained, an object held by this slot alone would be gone before it was stored again.
    list->set(0, a); // the same object again: still one reference
    EXPECT_EQ(a->getRefCount(), 2u);
    list->set(0, b);
    EXPECT_EQ(a->getRefCount(), 1u);
    EXPECT_EQ(b->getRefCount(), 2u);
    // Storing null gives up the reference but keeps the slot, so the size stays 1.
    list->set(0, nullptr);
    EXPECT_EQ(b->getRefCount(), 1u);
    EXPECT_EQ(list->size(), 1u);
    list->release();
}

TEST_F(ContainersTest, UnretainedSlotsTouchNoCounts)
{
    ArrayList* list = ownedList(4);
    Integer* a = owned(1);
    // Index 9 is beyond capacity 4, so the unretained form grows the list and raises the size just
    // as set does.
    list->setUnretained(9, a);
    EXPECT_EQ(a->getRefCount(), 1u);
    EXPECT_EQ(list->size(), 10u);
    EXPECT_EQ(list->get(9), a);
    // The slot has to be emptied before the list is released. The list would otherwise release an
    // object it never retained, taking the fixture's reference.
    list->clearUnretained(9);
    EXPECT_EQ(list->get(9), nullptr);
    EXPECT_EQ(list->size(), 10u);
    EXPECT_EQ(a->getRefCount(), 1u);
    list->clearUnretained(1000); // beyond the capacity: ignored
    list->release();
    EXPECT_EQ(a->getRefCount(), 1u);
}

TEST_F(ContainersTest, GetAndLastBeyondTheSizeYieldNull)
{
    ArrayList* list = ownedList(8);
    EXPECT_EQ(list->last(), nullptr);
    EXPECT_EQ(list->get(0), nullptr);
    Integer* a = owned(1);
    list->add(a);
    EXPECT_EQ(list->last(), a);
    EXPECT_EQ(list->get(1), nullptr);
    // Index 7 is inside the capacity but past the size of 1. The size is the bound that counts,
    // and UINT32_MAX checks that a huge index is not taken for a small or negative one.
    EXPECT_EQ(list->get(7), nullptr);
    EXPECT_EQ(list->get(UINT32_MAX), nullptr);
    list->release();
}

TEST_F(ContainersTest, InsertAtShiftsUpOrAppends)
{
    struct Case {
        int32_t index;
        std::vector<int32_t> expected;
    };
    // Indices 0 to 2 shift the later objects up by one. Index 3 equals the size and so appends, as
    // do 10, which is past the end, and -1.
    const Case cases[] = {
        {0, {9, 1, 2, 3}},  {1, {1, 9, 2, 3}},  {2, {1, 2, 9, 3}},
        {3, {1, 2, 3, 9}},  {10, {1, 2, 3, 9}}, {-1, {1, 2, 3, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("index " + std::to_string(c.index));
        // Capacity 4 with three objects: the insert has to grow the list first.
        ArrayList* list = ownedList(4);
        for (int v = 1; v <= 3; ++v)
            list->add(owned(v));
        Integer* x = owned(9);
        // The result is the new size. The fourth object would fill the last of the four slots, so
        // capacity doubles to 8 by the same rule as add.
        EXPECT_EQ(list->insertAt(x, c.index), 4u);
        EXPECT_EQ(list->getCapacity(), 8u);
        EXPECT_EQ(values(list), c.expected);
        EXPECT_EQ(x->getRefCount(), 2u);
        EXPECT_EQ(list->get(4), nullptr);
        list->release();
        EXPECT_EQ(x->getRefCount(), 1u);
    }
}

TEST_F(ContainersTest, RemoveTakesTheFirstEqualObjectAndSkipsHoles)
{
    ArrayList* list = ownedList(8);
    Integer* first = owned(1);
    Integer* second = owned(1);
    list->set(1, owned(2));
    list->set(2, first);
    list->set(3, owned(3));
    list->set(4, second); // [null, 2, 1, 3, 1]
    // The hole at index 0 has to be passed over without comparing it. The object at index 2 is the
    // first equal one; it loses the list's reference, and the twin at index 4 moves down to index
    // 3 with its count unchanged.
    list->remove(owned(1)); // equal by value, not the same object
    EXPECT_EQ(values(list), (std::vector<int32_t>{-1, 2, 3, 1}));
    EXPECT_EQ(list->get(3), second);
    EXPECT_EQ(first->getRefCount(), 1u);
    EXPECT_EQ(second->getRefCount(), 2u);
    EXPECT_EQ(list->get(4), nullptr);

    list->remove(owned(99));
    EXPECT_EQ(values(list), (std::vector<int32_t>{-1, 2, 3, 1}));
    list->release();
}

TEST_F(ContainersTest, RemoveAtShiftsDownAndReleases)
{
    struct Case {
        uint32_t index;
        std::vector<int32_t> expected;
    };
    // Index 4 equals the size, so nothing is removed and all four objects keep their count of 2.
    const Case cases[] = {{0, {2, 3, 4}}, {1, {1, 3, 4}}, {3, {1, 2, 3}}, {4, {1, 2, 3, 4}}};
    for (const Case& c : cases) {
        SCOPED_TRACE("index " + std::to_string(c.index));
        ArrayList* list = ownedList(8);
        std::vector<Integer*> objs;
        for (int v = 1; v <= 4; ++v) {
            objs.push_back(owned(v));
            list->add(objs.back());
        }
        list->removeAt(c.index);
        EXPECT_EQ(values(list), c.expected);
        for (uint32_t i = 0; i < objs.size(); ++i)
            EXPECT_EQ(objs[i]->getRefCount(), i == c.index ? 1u : 2u) << i;
        EXPECT_EQ(list->get(uint32_t(c.expected.size())), nullptr);
        list->release();
    }
    ArrayList* empty = ownedList(8);
    empty->removeAt(0);
    EXPECT_EQ(empty->size(), 0u);
    empty->release();
}

TEST_F(ContainersTest, SearchesByPointerAndByEquality)
{
    ArrayList* list = ownedList(8);
    Integer* a = owned(5);
    Integer* twin = owned(5);
    list->set(1, a);
    EXPECT_EQ(list->containsPointer(a), 1u);
    EXPECT_EQ(list->containsPointer(twin), 0u);
    // The twin is a different object of equal value, so this search finds it while the pointer
    // search does not. It also has to get past the null at index 0.
    EXPECT_EQ(list->contains(twin), 1u);
    EXPECT_EQ(list->contains(owned(6)), 0u);
    EXPECT_EQ(list->indexOfPointer(a), 1);
    EXPECT_EQ(list->indexOfPointer(twin), -1);
    EXPECT_EQ(list->indexOfPointer(nullptr), 0); // the hole at index 0
    list->release();
}

TEST_F(ContainersTest, FirstOpenIndexFindsTheFirstHole)
{
    ArrayList* list = ownedList(8);
    EXPECT_EQ(list->firstOpenIndex(), 0u);
    list->add(owned(1));
    list->add(owned(2));
    // Without holes the answer is the size, which is the slot the next add would use. After set(4)
    // the holes are 2 and 3, and filling 2 moves the answer to 3.
    EXPECT_EQ(list->firstOpenIndex(), 2u);
    list->set(4, owned(3));
    EXPECT_EQ(list->firstOpenIndex(), 2u);
    list->set(2, owned(4));
    EXPECT_EQ(list->firstOpenIndex(), 3u);
    list->release();
}

TEST_F(ContainersTest, AddAllAndAddRangeAppendInOrderWithTheirHoles)
{
    ArrayList* source = ownedList(8);
    Integer* a = owned(1);
    Integer* c = owned(3);
    source->add(a);
    // Adding null stores a hole and counts towards the size.
    source->add(nullptr);
    source->add(c); // [1, null, 3]

    ArrayList* all = ownedList(2);
    all->add(owned(0));
    all->addAll(source);
    EXPECT_EQ(values(all), (std::vector<int32_t>{0, 1, -1, 3}));
    EXPECT_EQ(a->getRefCount(), 3u);

    ArrayList* range = ownedList(8);
    // The end index is exclusive: 1 to 3 copies indices 1 and 2, the hole and the 3.
    range->addRange(source, 1, 3);
    EXPECT_EQ(values(range), (std::vector<int32_t>{-1, 3}));
    range->addRange(source, 2, 50); // indices past the source's size are skipped
    EXPECT_EQ(values(range), (std::vector<int32_t>{-1, 3, 3}));
    // One reference from the fixture, one each from source and all, and two from range, which
    // received the object twice.
    EXPECT_EQ(c->getRefCount(), 5u);

    all->release();
    range->release();
    source->release();
    EXPECT_EQ(a->getRefCount(), 1u);
    EXPECT_EQ(c->getRefCount(), 1u);
}

// --- ArrayList: release-all ---

TEST_F(ContainersTest, ReleaseAllReportsGarbageAndZeroCountsAndGoesOn)
{
    dom.domain->setLogLevel(kLogPlain);
    Integer zeroCount; // a live object nobody holds a reference to
    zeroCount.initRetained();
    zeroCount.release();
    // Drops what the preparation logged, so the text examined below comes from the list's own
    // work.
    logs.take();

    ArrayList* list = ownedList(8);
    Integer* a = owned(1);
    Integer* b = owned(2);
    list->add(a);
    // Address 16 holds no object, so it must be recognised without being dereferenced. Plain set
    // would call retain on it, and would raise the count of zeroCount from 0 to 1, hiding the case
    // the next line prepares.
    list->setUnretained(1, reinterpret_cast<Object*>(uintptr_t(16)));
    list->setUnretained(2, &zeroCount);
    // Lands at index 3, behind both bad entries. Its count dropping to 1 proves that the loop
    // carried on after reporting them.
    list->add(b);
    const uint32_t capacity = list->getCapacity();
    list->releaseAll();

    const std::string text = logs.take();
    EXPECT_NE(text.find("ArrayList, garbage item, this: "), std::string::npos) << text;
    EXPECT_NE(text.find("double release: int "), std::string::npos) << text;
    EXPECT_NE(text.find("ArrayList, double release! this: "), std::string::npos) << text;
    EXPECT_EQ(zeroCount.getRefCount(), 0u);
    EXPECT_EQ(a->getRefCount(), 1u);
    EXPECT_EQ(b->getRefCount(), 1u);
    // The size returns to 0 while the slot array is kept. The bad entries must be gone too, or the
    // list's final release would meet them again.
    EXPECT_EQ(list->size(), 0u);
    EXPECT_EQ(list->getCapacity(), capacity);
    for (uint32_t i = 0; i < capacity; ++i)
        EXPECT_EQ(list->get(i), nullptr);
    // The list is still usable afterwards.
    list->add(a);
    EXPECT_EQ(values(list), (std::vector<int32_t>{1}));
    list->removeAll();
    EXPECT_EQ(a->getRefCount(), 1u);
    list->release();
}

TEST_F(ContainersTest, ReleasingTheListReleasesWhatItHolds)
{
    const uint32_t listBlocks = outstanding(sizeof(ArrayList));
    ArrayList* list = ownedList(8);
    Integer* a = owned(1);
    list->add(a);
    list->add(a);
    list->set(5, a);
    // Three slots hold the same object and each has its own reference; the fixture has the fourth.
    // The holes at 2 to 4 must not disturb the release.
    EXPECT_EQ(a->getRefCount(), 4u);
    list->release();
    EXPECT_EQ(a->getRefCount(), 1u);
    EXPECT_EQ(outstanding(sizeof(ArrayList)), listBlocks);
}

// --- ArrayList: sorting ---

TEST_F(ContainersTest, SortOrdersByCompareTo)
{
    // Covers duplicates, reversed and nearly sorted input, and negative numbers. The value -1 is
    // left out because values() uses it for holes.
    const std::vector<std::vector<int32_t>> cases = {
        {3, 1, 2}, {2, 1}, {5, 4, 3, 2, 1}, {1, 3, 2, 3, 1}, {7, 7, 7, 1},
        {1, 2, 3, 5, 4}, {9, -3, 0, 12, 5, 5, -8, 2, 2, 11, 0, 4}, {4, 4, 1, 4, 4},
    };
    for (const auto& input : cases) {
        ArrayList* list = ownedList(4);
        for (int32_t v : input)
            list->add(owned(v));
        list->sort();
        std::vector<int32_t> expected = input;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(values(list), expected);
        // Sorting moves pointers between slots, so the counts must stay at one for the list and
        // one for the fixture.
        for (uint32_t i = 0; i < list->size(); ++i)
            EXPECT_EQ(list->get(i)->getRefCount(), 2u);
        list->release();
    }
}

TEST_F(ContainersTest, SortLeavesAnOrderedListExactlyAsItWas)
{
    ArrayList* list = ownedList(8);
    // Equal values are separate objects here. Comparing pointers afterwards reveals a swap of
    // equals, which a comparison of values would miss.
    std::vector<Object*> objs = {owned(1), owned(1), owned(2), owned(2), owned(3)};
    for (Object* o : objs)
        list->add(o);
    list->sort();
    for (uint32_t i = 0; i < objs.size(); ++i)
        EXPECT_EQ(list->get(i), objs[i]) << i;

    ArrayList* single = ownedList(1);
    single->add(objs[0]);
    single->sort();
    EXPECT_EQ(single->get(0), objs[0]);
    single->release();
    list->release();
}

// --- ArrayList: copies ---

TEST_F(ContainersTest, CloneCopiesEachObjectAndKeepsHoles)
{
    ArrayList* list = ownedList(5);
    Integer* a = owned(1);
    Integer* b = owned(2);
    list->add(a);
    list->add(nullptr);
    list->add(b);

    auto* copy = ArrayList::cast(list->clone());
    ASSERT_NE(copy, nullptr);
    // The clone belongs to the autorelease pool, so without this reference the drain would free it
    // before the checks.
    copy->retain();
    dom.drain(); // the copy and its objects outlive the pool only through references
    EXPECT_EQ(copy->getCapacity(), 5u);
    EXPECT_EQ(values(copy), (std::vector<int32_t>{1, -1, 2}));
    EXPECT_NE(copy->get(0), a);
    EXPECT_NE(copy->get(2), b);
    // After the drain the copied Integer is held by the copy alone. The original still has the
    // fixture's and the source list's references, so cloning left none behind on it.
    EXPECT_EQ(copy->get(0)->getRefCount(), 1u);
    EXPECT_EQ(a->getRefCount(), 2u);
    copy->release();

    auto* deep = ArrayList::cast(list->deepCopy());
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(values(deep), (std::vector<int32_t>{1, -1, 2}));
    EXPECT_NE(deep->get(0), a);

    auto* moved = ArrayList::cast(list->cloneWithMemoryManager(mm()));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(values(moved), (std::vector<int32_t>{1, -1, 2}));
    EXPECT_NE(moved->get(2), b);
    list->release();
}

TEST_F(ContainersTest, CloneLeavesAHoleForAnObjectThatCannotBeCopied)
{
    ArrayList* list = ownedList(4);
    // A Stack cannot be cloned. The list's clone logs this and leaves null in the slot, so later
    // objects keep their indices.
    Stack* stack = Stack::create(mm(), 0);
    list->add(owned(1));
    list->add(stack);
    list->add(owned(3));
    auto* copy = ArrayList::cast(list->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(values(copy), (std::vector<int32_t>{1, -1, 3}));
    EXPECT_NE(logs.take().find("Clone not supported for this object!"), std::string::npos);
    list->release();
}

TEST_F(ContainersTest, ShallowCopyHoldsTheSameObjects)
{
    ArrayList* list = ownedList(6);
    Integer* a = owned(1);
    list->add(a);
    list->add(nullptr);
    auto* copy = ArrayList::cast(list->shallowCopy());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getCapacity(), 6u);
    EXPECT_EQ(copy->size(), 2u);
    EXPECT_EQ(copy->get(0), a);
    EXPECT_EQ(copy->get(1), nullptr);
    // The fixture, the list and the copy each hold one. Releasing the list removes one, and
    // draining the pool ends the copy and removes another.
    EXPECT_EQ(a->getRefCount(), 3u);
    list->release();
    dom.drain();
    EXPECT_EQ(a->getRefCount(), 1u);
}

TEST_F(ContainersTest, PrintAndCast)
{
    ArrayList* list = ownedList(4);
    list->add(owned(7));
    list->add(nullptr);
    logs.take();
    list->print();
    const std::string text = logs.take();
    // rfind with position 0 tests for a prefix. The pieces are checked separately, without fixing
    // what stands in the parentheses.
    EXPECT_EQ(text.rfind("[ArrayList (", 0), 0u) << text;
    EXPECT_NE(text.find(": size: 2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nnull\n]\n"), std::string::npos) << text;

    EXPECT_EQ(ArrayList::cast(list), list);
    EXPECT_EQ(ArrayList::cast(owned(1)), nullptr);
    EXPECT_NE(logs.take().find("ArrayList: illegal cast!"), std::string::npos);
    list->release();
}

// --- Stack ---

TEST_F(ContainersTest, StackPopsInReverseOrder)
{
    Stack* stack = Stack::create(mm(), 2);
    // A null push is ignored, unlike a null added to an ArrayList. A null from pop or peek
    // therefore means that the stack is empty.
    stack->push(nullptr);
    EXPECT_EQ(stack->size(), 0u);
    EXPECT_EQ(stack->pop(), nullptr);
    EXPECT_EQ(stack->peek(), nullptr);
    std::vector<Integer*> objs;
    for (int v = 0; v < 5; ++v) {
        objs.push_back(owned(v));
        stack->push(objs.back());
    }
    EXPECT_EQ(stack->size(), 5u);
    EXPECT_EQ(stack->peek(), objs[4]);
    EXPECT_EQ(objs[4]->getRefCount(), 2u);
    for (int v = 4; v >= 0; --v)
        EXPECT_EQ(stack->pop(), objs[size_t(v)]);
    EXPECT_EQ(stack->pop(), nullptr);
    EXPECT_EQ(stack->size(), 0u);
}

TEST_F(ContainersTest, StackPopHandsItsReferenceToTheAutoreleasePool)
{
    Stack* stack = Stack::create(mm(), 0);
    stack->retain(); // kept alive across the drain below
    // Made directly rather than through owned(), because the drain below frees it and TearDown
    // would then release a dead object.
    Integer* only = Integer::create(mm(), 0, 77);
    stack->push(only);
    only->release(); // now the stack holds the only reference
    EXPECT_EQ(only->getRefCount(), 1u);
    const uint32_t pooled = dom.domain->getAutoreleasePoolSize();
    // Pop does not lower the count; the stack's reference passes to the autorelease pool, which
    // grows by one entry. The caller may use the object until the next drain and must retain it to
    // keep it longer.
    Object* popped = stack->pop();
    ASSERT_EQ(popped, only);
    // Still alive and readable until the pool is emptied.
    EXPECT_EQ(popped->getRefCount(), 1u);
    EXPECT_EQ(Integer::cast(popped)->getValue(), 77);
    EXPECT_EQ(dom.domain->getAutoreleasePoolSize(), pooled + 1);
    EXPECT_EQ(stack->size(), 0u);
    const uint32_t intBlocks = outstanding(sizeof(Integer));
    dom.drain();
    // The drain gives back exactly one block, the popped Integer's.
    EXPECT_EQ(outstanding(sizeof(Integer)), intBlocks - 1);
    EXPECT_EQ(logs.take().find("refCount is zero"), std::string::npos);
    stack->release();
}

TEST_F(ContainersTest, StackClearAndEndReleaseTheObjects)
{
    Stack* stack = Stack::create(mm(), 0);
    stack->retain();
    Integer* a = owned(1);
    stack->push(a);
    stack->push(a);
    EXPECT_EQ(a->getRefCount(), 3u);
    stack->clear();
    EXPECT_EQ(stack->size(), 0u);
    EXPECT_EQ(a->getRefCount(), 1u);
    stack->push(a);
    const uint32_t listBlocks = outstanding(sizeof(ArrayList));
    // Leaves the autorelease pool's reference, so the stack ends at the drain. That releases the
    // object pushed again above and returns one block of ArrayList's size.
    stack->release();
    dom.drain();
    EXPECT_EQ(a->getRefCount(), 1u);
    EXPECT_EQ(outstanding(sizeof(ArrayList)), listBlocks - 1);
}

// --- SoloStack ---

TEST_F(ContainersTest, PlainSoloStackGrowsAndPopsInReverse)
{
    SoloStack* stack = SoloStack::create(mm(), false, 8);
    EXPECT_FALSE(stack->isCounted());
    int slots[17];
    // The push that would fill the last slot grows the stack: the eighth takes 8 to 16 and the
    // sixteenth takes 16 to 32.
    const uint32_t expectedCapacity[17] = {8, 8, 8, 8, 8, 8, 8, 16, 16, 16, 16, 16, 16, 16, 16, 32, 32};
    for (int i = 0; i < 17; ++i) {
        stack->push(&slots[i]);
        EXPECT_EQ(stack->getCapacity(), expectedCapacity[i]) << i;
    }
    stack->push(nullptr);
    EXPECT_EQ(stack->size(), 17u);
    EXPECT_EQ(stack->peek(), &slots[16]);
    for (int i = 16; i >= 0; --i)
        EXPECT_EQ(stack->pop(), &slots[i]);
    EXPECT_EQ(stack->pop(), nullptr);
    // A second pop on the empty stack checks that the unsigned size stays at 0 instead of wrapping
    // round.
    EXPECT_EQ(stack->pop(), nullptr);
    EXPECT_EQ(stack->size(), 0u);
    EXPECT_EQ(stack->peek(), nullptr);
}

TEST_F(ContainersTest, SoloStackDefaultCapacityIsEight)
{
    EXPECT_EQ(SoloStack::create(mm(), false, 0)->getCapacity(), 8u);
    EXPECT_EQ(SoloStack::create(mm(), true, 0)->getCapacity(), 8u);
    // Only a request of 0 is replaced by 8. A capacity of 1 is kept until the first push, which
    // takes it to 3.
    EXPECT_EQ(SoloStack::create(mm(), true, 1)->getCapacity(), 1u);
}

TEST_F(ContainersTest, CountedSoloStackHoldsOneReferencePerPush)
{
    SoloStack* stack = SoloStack::create(mm(), true, 1);
    stack->retain();
    Integer* a = owned(1);
    Integer* b = owned(2);
    stack->push(a);
    EXPECT_EQ(a->getRefCount(), 2u);
    EXPECT_EQ(stack->getCapacity(), 3u);
    stack->push(b);
    stack->push(b);
    EXPECT_EQ(b->getRefCount(), 3u);
    EXPECT_EQ(stack->pop(), b);
    // The count falls at once, from 3 to 2, whereas Stack defers it to the pool. The popped
    // pointer stays valid here because the fixture still holds b.
    EXPECT_EQ(b->getRefCount(), 2u);
    stack->release(); // still holds a and b once each
    dom.drain();
    EXPECT_EQ(a->getRefCount(), 1u);
    EXPECT_EQ(b->getRefCount(), 1u);
}

TEST_F(ContainersTest, PlainSoloStackTouchesNoCounts)
{
    SoloStack* stack = SoloStack::create(mm(), false, 2);
    Integer* a = owned(1);
    for (int i = 0; i < 5; ++i)
        stack->push(a);
    EXPECT_EQ(a->getRefCount(), 1u);
    EXPECT_EQ(stack->pop(), a);
    dom.drain();
    EXPECT_EQ(a->getRefCount(), 1u);
}

// --- List ---

TEST_F(ContainersTest, ListKeepsInsertionOrder)
{
    struct Case {
        uint32_t index;
        std::vector<int> expected; // positions in `v`; 9 is the inserted value
    };
    // Index 3 equals the size and 50 lies past it; both append. The others put the new value in
    // front of the one that was at that index.
    const Case cases[] = {
        {0, {9, 0, 1, 2}}, {1, {0, 9, 1, 2}}, {2, {0, 1, 9, 2}}, {3, {0, 1, 2, 9}}, {50, {0, 1, 2, 9}},
    };
    // The list stores addresses and the test compares them, so the ints need no values.
    int v[10];
    for (const Case& c : cases) {
        SCOPED_TRACE("index " + std::to_string(c.index));
        List* list = List::create(mm());
        for (int i = 0; i < 3; ++i)
            list->append(&v[i]);
        ListNode* node = list->insertAt(&v[9], c.index);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->value, &v[9]);
        ASSERT_EQ(list->size(), 4u);
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(list->get(i), &v[c.expected[i]]) << i;
        EXPECT_EQ(list->get(4), nullptr);
        EXPECT_EQ(list->getTail()->value, &v[c.expected[3]]);
        // The tail stays right: a later append goes last.
        list->append(&v[5]);
        EXPECT_EQ(list->get(4), &v[5]);
    }
}

TEST_F(ContainersTest, ListInsertIntoEmptyAndRemove)
{
    int v[4];
    List* list = List::create(mm());
    EXPECT_EQ(list->size(), 0u);
    EXPECT_EQ(list->get(0), nullptr);
    list->insertAt(&v[1], 7); // empty list: becomes head and tail
    // A single node must be both head and tail, otherwise the insert in front and the appends that
    // follow would link to the wrong end.
    EXPECT_EQ(list->getHead(), list->getTail());
    list->insertAt(&v[0], 0);
    list->append(&v[2]);
    list->append(&v[3]); // [0, 1, 2, 3]

    list->remove(&v[3]); // the tail
    EXPECT_EQ(list->getTail()->value, &v[2]);
    list->remove(&v[0]); // the head
    EXPECT_EQ(list->getHead()->value, &v[1]);
    list->remove(&v[0]); // not there any more: nothing happens
    EXPECT_EQ(list->size(), 2u);
    list->remove(&v[1]);
    list->remove(&v[2]);
    EXPECT_EQ(list->getHead(), nullptr);
    EXPECT_EQ(list->getTail(), nullptr);
    // Removing the last node has to clear both ends. A tail left over would make this append link
    // to a node already given back.
    list->append(&v[3]);
    EXPECT_EQ(list->get(0), &v[3]);
    EXPECT_EQ(list->size(), 1u);
}

TEST_F(ContainersTest, ListNodesGoBackToTheirPool)
{
    const uint32_t nodes = outstanding(sizeof(ListNode));
    int v[6];
    List* list = List::create(mm());
    list->retain();
    for (int& x : v)
        list->append(&x);
    // The node records the manager it came from, which is where its block has to return.
    EXPECT_EQ(list->getHead()->owner, mm());
    EXPECT_EQ(outstanding(sizeof(ListNode)), nodes + 6);
    list->remove(&v[2]);
    EXPECT_EQ(outstanding(sizeof(ListNode)), nodes + 5);
    // The autorelease pool still holds the list, so its five remaining nodes go back at the drain.
    list->release();
    dom.drain();
    EXPECT_EQ(outstanding(sizeof(ListNode)), nodes);
}

TEST_F(ContainersTest, ListPrintsPositionsAndValues)
{
    List* list = List::create(mm());
    // Null is a legal value here and takes a position. It also keeps addresses that differ between
    // runs out of the text, which allows an exact comparison.
    list->append(nullptr);
    list->append(nullptr);
    logs.take();
    list->print();
    EXPECT_EQ(logs.take(), "[List: \n  0: (nil)\n  1: (nil)\n]");
}

} // namespace
