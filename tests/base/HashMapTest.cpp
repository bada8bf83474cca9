/*
 * Checks a hash map whose bucket count is fixed when it is made and whose buckets are chains of
 * ten-entry blocks. Small integers and keys with hand-picked hashes steer entries into known
 * buckets, so listings, chain lengths and block counts can be worked out beforehand. Ownership is
 * checked through reference counts: an object from the `num` or `str` helper starts at one, held
 * by the autorelease pool, and a map that stores it adds its own. Draining the pool therefore
 * leaves such objects to the maps that hold them. Log output is taken once before an action to
 * drop older text, and again afterwards to inspect what the action wrote.
 */
#include "BaseFixture.h"

#include "base/ArrayList.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/Long.h"
#include "base/MemoryPool2.h"
#include "base/String.h"
#include "base/Visitor.h"

#include <cstring>
#include <string>
#include <vector>

using namespace ostrel_base;

namespace {

// A key whose hash is chosen by the test, so many keys can be made to share one bucket, and
// which counts the calls of its `equals`. A wildcard key equals every object it is asked
// about, which shows whose `equals` the map calls.
class CollidingKey : public Object {
public:
    static constexpr uint32_t kTypeCode = fourCC("tcol");
    static constexpr const char* kClassName = "CollidingKey";

    CollidingKey(uint32_t hashValue, int32_t id) : hashValue(hashValue), id(id) {}

    static CollidingKey* create(MemoryManager* mm, uint32_t hashValue, int32_t id)
    {
        return ostrel_base::create<CollidingKey>(mm, hashValue, id);
    }

    uint32_t getTypeCode() const override { return kTypeCode; }
    // The hash ignores `id`, so two keys can agree here and still be unequal, which is the case
    // the map must settle through `equals`.
    uint64_t hash() override { return hashValue; }
    // The call is counted before any decision, so wildcard hits are counted too. The type code is
    // tested before the cast because the other key may be of a different class and have no `id`.
    bool equals(Object* other) override
    {
        ++equalsCalls;
        if (wildcard)
            return true;
        return other->getTypeCode() == kTypeCode && static_cast<CollidingKey*>(other)->id == id;
    }
    void traverse(Visitor* visitor, void* arg) override { visitor->apply(this, arg); }
    void print() override { outPrintf("CollidingKey[%d]", int(id)); }

    // One counter serves all keys, and storing a key may also raise it, so a test sets it to zero
    // just before the lookup it wants to measure.
    static inline uint32_t equalsCalls = 0;
    uint32_t hashValue;
    int32_t id;
    bool wildcard = false;
};

class HashMapTest : public ostrel_test::BaseTest {
protected:
    Integer* num(int32_t v) { return Integer::create(mm(), v); }
    String* str(const char* text) { return String::create(mm(), text); }

    // Flattens a list to plain numbers: the value of an Integer, the id of a CollidingKey.
    // Anything that is not an Integer is cast to CollidingKey unchecked, so a list holding strings
    // or other objects must not be passed in.
    static std::vector<int32_t> ints(ArrayList* list)
    {
        std::vector<int32_t> out;
        for (uint32_t i = 0; i < list->size(); ++i) {
            Object* o = list->get(i);
            if (Integer* n = o->getTypeCode() == Integer::kTypeCode ? Integer::cast(o) : nullptr)
                out.push_back(n->getValue());
            else
                out.push_back(static_cast<CollidingKey*>(o)->id);
        }
        return out;
    }

    // A map of `buckets` buckets holding Integer k -> Integer 1000 + k, inserted in order.
    HashMap* intMap(uint32_t buckets, const std::vector<int32_t>& keys)
    {
        HashMap* map = HashMap::create(mm(), buckets);
        // The offset of 1000 keeps keys and values apart, so a listing that mixed them up would
        // show. Negative keys work as well: key -1 gets value 999.
        for (int32_t k : keys)
            map->set(num(k), num(1000 + k));
        return map;
    }
};

TEST_F(HashMapTest, BucketCountIsFixedAtCreation)
{
    struct Case {
        uint32_t asked;
        uint32_t expected;
    };
    // Asking for 0 selects the default of 7 buckets; the other counts are taken as given,
    // including a single bucket and counts that are not prime, such as 99.
    const Case cases[] = {{0, 7}, {1, 1}, {5, 5}, {17, 17}, {99, 99}, {199, 199}, {511, 511}};
    for (const Case& c : cases) {
        HashMap* map = HashMap::create(mm(), c.asked);
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->getTypeCode(), HashMap::kTypeCode);
        EXPECT_EQ(map->getBucketCount(), c.expected) << "asked " << c.asked;
        EXPECT_EQ(map->size(), 0u);
        // Many more keys than buckets: the count never changes, chains just get longer.
        for (int32_t k = 0; k < int32_t(3 * c.expected + 25); ++k)
            map->set(num(k), num(k));
        EXPECT_EQ(map->getBucketCount(), c.expected) << "asked " << c.asked;
        EXPECT_EQ(map->size(), 3 * c.expected + 25);
    }
}

TEST_F(HashMapTest, CreateFormsDifferInOwnership)
{
    // The form with three arguments gives its reference to the caller, who must release it. The
    // form with two arguments leaves it to the autorelease pool, so `pooled` must not be touched
    // after the drain.
    HashMap* owned = HashMap::create(mm(), 0, 5);
    HashMap* pooled = HashMap::create(mm(), 5);
    EXPECT_EQ(owned->getRefCount(), 1u);
    EXPECT_EQ(pooled->getRefCount(), 1u);
    dom.drain();
    // The caller's map outlives the autorelease pool; the other is gone with it.
    EXPECT_EQ(owned->getRefCount(), 1u);
    owned->release();
}

TEST_F(HashMapTest, ChainGrowsByBlocksOfTenAndKeepsInsertionOrder)
{
    // The counts lie on both sides of the block borders: 10 keys still fit one block, 11 need two,
    // 20 fit two and 21 need three.
    const uint32_t counts[] = {1, 9, 10, 11, 12, 20, 21, 35};
    for (uint32_t n : counts) {
        HashMap* map = HashMap::create(mm(), 5);
        std::vector<CollidingKey*> keys;
        std::vector<int32_t> expected;
        for (uint32_t i = 0; i < n; ++i) {
            // Hashes 3, 8, 13 ... all fall into bucket 3 of 5.
            keys.push_back(CollidingKey::create(mm(), 3 + 5 * (i % 4), int32_t(i)));
            map->set(keys.back(), num(int32_t(i)));
            expected.push_back(int32_t(i));
        }
        EXPECT_EQ(map->size(), n);
        // The chain length counts blocks, not entries, so the expected value is n / 10 rounded up:
        // 35 keys give (35 + 9) / 10 = 4.
        EXPECT_EQ(map->chainLength(3), (n + 9) / 10) << n << " keys";
        // Blocks are made on demand, so a bucket that never received a key has a chain of length
        // 0.
        for (uint32_t b : {0u, 1u, 2u, 4u})
            EXPECT_EQ(map->chainLength(b), 0u) << "bucket " << b << " was never used";
        for (uint32_t i = 0; i < n; ++i) {
            // A distinct but equal key object finds each entry.
            CollidingKey* probe = CollidingKey::create(mm(), keys[i]->hashValue, keys[i]->id);
            Integer* v = Integer::cast(map->get(probe));
            ASSERT_NE(v, nullptr) << "key " << i << " of " << n;
            EXPECT_EQ(v->getValue(), int32_t(i));
        }
        // The hashes cycle through 3, 8, 13 and 18, yet the listing follows insertion: entries
        // within a bucket are not grouped or sorted by hash.
        EXPECT_EQ(ints(map->keys()), expected) << n << " keys";
    }
}

TEST_F(HashMapTest, ListingsFollowBucketsThenInsertionOrder)
{
    struct Case {
        uint32_t buckets;
        std::vector<int32_t> inserted;
        std::vector<int32_t> listed;
    };
    // Negative keys hash to large unsigned values: -1 is 0xFFFFFFFF, bucket 3 of 7.
    const Case cases[] = {
        {5, {12, 3, 7, 5, 0, 10, 8}, {5, 0, 10, 12, 7, 3, 8}},
        {0, {13, 6, 20, 1, -1, 27, -8}, {1, -1, -8, 13, 6, 20, 27}},
        {17, {100, 34, 51, -17, 16, 33}, {34, 51, -17, 100, 16, 33}},
        {1, {4, 2, 9}, {4, 2, 9}},
        {199, {}, {}},
    };
    for (const Case& c : cases) {
        HashMap* map = intMap(c.buckets, c.inserted);
        // Keys, values and the iterator must agree on one scan order, so that position i in the
        // key list belongs to position i in the value list.
        ArrayList* keys = map->keys();
        ArrayList* values = map->values();
        EXPECT_EQ(ints(keys), c.listed) << c.buckets << " buckets";
        std::vector<int32_t> valuesExpected;
        for (int32_t k : c.listed)
            valuesExpected.push_back(1000 + k);
        EXPECT_EQ(ints(values), valuesExpected);
        // The cases hold at most seven keys, so each list is expected to have the minimum capacity
        // of 16.
        EXPECT_EQ(keys->getCapacity(), c.listed.size() < 16 ? 16u : keys->getCapacity());
        std::vector<int32_t> walked;
        for (HashMapEntry& e : *map)
            walked.push_back(Integer::cast(e.key)->getValue());
        EXPECT_EQ(walked, c.listed);
    }
}

TEST_F(HashMapTest, KeysOfAnEmptyMapIsAnEmptyListOfCapacity16)
{
    HashMap* map = HashMap::create(mm(), 5);
    ArrayList* keys = map->keys();
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->size(), 0u);
    EXPECT_EQ(keys->getCapacity(), 16u);
    // With no entry in any bucket, the search for a first entry must run to the end position, so a
    // loop over an empty map does nothing.
    EXPECT_TRUE(map->begin() == map->end());
}

TEST_F(HashMapTest, KeysIntoAnotherManagerComesFromThatManager)
{
    MemoryManager* other = MemoryManager::create(1 << 16, false);
    {
        HashMap* map = intMap(5, {1, 2});
        ArrayList* keys = map->keysInto(other);
        EXPECT_EQ(keys->homeManager(), other);
        EXPECT_EQ(ints(keys), (std::vector<int32_t>{1, 2}));
        // The pool is drained while the second manager still exists, so that whatever the pool
        // holds of that manager's memory is let go before the manager is destroyed.
        dom.drain();
    }
    other->destroy();
}

TEST_F(HashMapTest, CloneIntoAnotherManagerTakesKeysAndValuesFromIt)
{
    // A map cloned for another domain must hold nothing of the first one's memory: keys too.
    MemoryManager* other = MemoryManager::create(1 << 16, false);
    {
        HashMap* map = intMap(5, {1, 2});
        // A pair of strings joins the integers, so the copying of keys and values is checked for
        // more than one class.
        map->set(str("name"), str("value"));
        auto* copy = HashMap::cast(map->cloneWithMemoryManager(other));
        ASSERT_NE(nullptr, copy);
        EXPECT_EQ(copy->homeManager(), other);
        for (HashMapEntry& e : *copy) {
            EXPECT_EQ(e.key->homeManager(), other);
            EXPECT_EQ(e.value->homeManager(), other);
        }
        // The copy and its contents live in the second manager's memory, so it has to be released
        // before that manager is destroyed.
        copy->release();
        dom.drain();
    }
    other->destroy();
}

TEST_F(HashMapTest, SetOfAnEqualKeyReplacesKeyAndValue)
{
    HashMap* map = HashMap::create(mm(), 5);
    Integer* k1 = num(7);
    String* v1 = str("first");
    map->set(k1, v1);
    // 7 and 12 both leave 2 when divided by 5, so the replacement below has to pick the right one
    // of two entries in the same chain.
    map->set(num(12), str("other in the same bucket"));
    // One reference belongs to the autorelease pool and one to the map.
    EXPECT_EQ(k1->getRefCount(), 2u);
    EXPECT_EQ(v1->getRefCount(), 2u);

    Integer* k2 = num(7);
    String* v2 = str("second");
    map->set(k2, v2);
    // Replacing an entry adds none: the size stays at 2, and the second 7 takes over the entry of
    // the first.
    EXPECT_EQ(map->size(), 2u);
    EXPECT_EQ(map->get(num(7)), v2);
    EXPECT_EQ(k1->getRefCount(), 1u) << "the old key was released once";
    EXPECT_EQ(v1->getRefCount(), 1u) << "the old value was released once";
    EXPECT_EQ(k2->getRefCount(), 2u);
    EXPECT_EQ(v2->getRefCount(), 2u);
    ArrayList* keys = map->keys();
    EXPECT_EQ(keys->get(0), k2) << "the stored key object is the new one, in the old place";
    EXPECT_EQ(map->chainLength(2), 1u);
}

// Each repeated set has to balance the reference it takes with the one it drops. If the old pair
// were not released, three sets would leave a count of 4 instead of 2.
TEST_F(HashMapTest, SetOfTheStoredPairAgainKeepsTheCounts)
{
    HashMap* map = HashMap::create(mm(), 5);
    Integer* k = num(3);
    Integer* v = num(4);
    map->set(k, v);
    map->set(k, v);
    map->set(k, v);
    EXPECT_EQ(map->size(), 1u);
    EXPECT_EQ(k->getRefCount(), 2u);
    EXPECT_EQ(v->getRefCount(), 2u);
    EXPECT_EQ(map->get(k), v);
}

TEST_F(HashMapTest, NullKeyOrValueIsRefused)
{
    HashMap* map = HashMap::create(mm(), 5);
    Integer* k = num(3);
    Integer* v = num(4);
    logs.take();
    map->set(k, nullptr);
    map->set(nullptr, v);
    // A refused pair must leave no trace: no entry is made, and the half that was not null is not
    // retained either.
    EXPECT_EQ(map->size(), 0u);
    EXPECT_EQ(k->getRefCount(), 1u);
    EXPECT_EQ(v->getRefCount(), 1u);
    EXPECT_NE(logs.take().find("HashMap.set, null key or value refused"), std::string::npos);
    EXPECT_EQ(map->get(nullptr), nullptr);
}

TEST_F(HashMapTest, RemoveReleasesAndTheEmptiedEntryIsReused)
{
    HashMap* map = HashMap::create(mm(), 5);
    Integer* a = num(2);
    Integer* av = num(102);
    Integer* b = num(7);
    Integer* bv = num(107);
    // 2 and 7 share bucket 2, so they occupy its first and second entries, and removing 2 leaves a
    // gap in front of 7.
    map->set(a, av);
    map->set(b, bv);

    // The removal is done with a new Integer, not the stored one, so the entry is found by hash
    // and equality rather than by address.
    map->remove(num(2));
    EXPECT_EQ(map->size(), 1u);
    EXPECT_EQ(map->get(a), nullptr);
    EXPECT_EQ(a->getRefCount(), 1u);
    EXPECT_EQ(av->getRefCount(), 1u);

    // The second key again replaces its own entry; no second entry is made for it.
    map->set(num(7), num(207));
    EXPECT_EQ(map->size(), 1u);
    EXPECT_EQ(Integer::cast(map->get(b))->getValue(), 207);

    // A new key of that bucket fills the emptied first entry, so it is listed first.
    map->set(num(12), num(112));
    EXPECT_EQ(ints(map->keys()), (std::vector<int32_t>{12, 7}));
    EXPECT_EQ(map->chainLength(2), 1u);
}

TEST_F(HashMapTest, RemovingAMissingKeyChangesNothing)
{
    struct Case {
        bool viaRemove;
        uint32_t complain;
        bool warns;
    };
    // `complain` matters only in the rows that go through `removeKey`: 1 asks for the warning, 0
    // keeps the miss silent. Plain `remove` warns by itself.
    const Case cases[] = {{true, 1, true}, {false, 1, true}, {false, 0, false}};
    for (const Case& c : cases) {
        HashMap* map = intMap(5, {1, 6});
        logs.take();
        if (c.viaRemove)
            map->remove(num(11));
        else
            map->removeKey(num(11), c.complain);
        const std::string out = logs.take();
        EXPECT_EQ(out.find("HashMap, can't find item for remove!") != std::string::npos, c.warns)
            << out;
        if (c.warns) {
            EXPECT_NE(out.find("WARN"), std::string::npos) << out;
        }
        EXPECT_EQ(map->size(), 2u);
        EXPECT_EQ(ints(map->keys()), (std::vector<int32_t>{1, 6}));
    }
}

TEST_F(HashMapTest, GetFindsOnlyEqualKeys)
{
    HashMap* map = HashMap::create(mm(), 5);
    // The Long and the Integer 7 have the same hash and thus the same bucket, so only the type
    // check in `equals` can tell them apart.
    map->set(Long::create(mm(), int64_t(7)), str("long seven"));
    map->set(num(8), str("eight"));
    struct Case {
        const char* what;
        Object* key;
        const char* expected;
    };
    const Case cases[] = {
        {"Integer 7 against a stored Long 7 (same hash)", num(7), nullptr},
        {"Long 7", Long::create(mm(), int64_t(7)), "long seven"},
        {"Long 7 + 2^32 (same low bits)", Long::create(mm(), int64_t(7) + (int64_t(1) << 32)), nullptr},
        {"Integer 8", num(8), "eight"},
        {"Integer 3 (same bucket as 8)", num(3), nullptr},
        {"missing Integer 9", num(9), nullptr},
        {"String \"eight\"", str("eight"), nullptr},
    };
    for (const Case& c : cases) {
        // The unchecked cast holds because this map stores nothing but strings as values.
        String* found = static_cast<String*>(map->get(c.key));
        if (!c.expected) {
            EXPECT_EQ(found, nullptr) << c.what;
        } else {
            ASSERT_NE(found, nullptr) << c.what;
            EXPECT_STREQ(found->getChars(), c.expected) << c.what;
            EXPECT_EQ(map->getValue(c.key), found);
        }
    }
}

TEST_F(HashMapTest, EqualsIsCalledOnlyOnEntriesWithTheSameHash)
{
    HashMap* map = HashMap::create(mm(), 5);
    // Hashes 3, 8 and 13 share bucket 3; only the entry with hash 13 may be compared.
    map->set(CollidingKey::create(mm(), 3, 1), num(1));
    map->set(CollidingKey::create(mm(), 8, 2), num(2));
    map->set(CollidingKey::create(mm(), 13, 3), num(3));
    CollidingKey::equalsCalls = 0;
    EXPECT_EQ(Integer::cast(map->get(CollidingKey::create(mm(), 13, 3)))->getValue(), 3);
    EXPECT_EQ(CollidingKey::equalsCalls, 1u);
    // Same hash, different identity: compared, not found.
    CollidingKey::equalsCalls = 0;
    EXPECT_EQ(map->get(CollidingKey::create(mm(), 8, 9)), nullptr);
    EXPECT_EQ(CollidingKey::equalsCalls, 1u);

    // The given key's equals decides, called with the stored key.
    CollidingKey* wildcard = CollidingKey::create(mm(), 8, 99);
    wildcard->wildcard = true;
    Object* found = map->get(wildcard);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(Integer::cast(found)->getValue(), 2);
    // Removal asks the given key in the same way as lookup, so the wildcard takes out the entry
    // with id 2 and leaves the other two.
    map->removeKey(wildcard, 1);
    EXPECT_EQ(map->size(), 2u);
    EXPECT_EQ(map->get(CollidingKey::create(mm(), 8, 2)), nullptr);
}

TEST_F(HashMapTest, ManyKeysAreFoundRemovedAndAddedAgain)
{
    const int32_t n = 3000;
    HashMap* map = intMap(17, {});
    // The keys run from -5000 to 15993 in steps of 7, which gives each of the 17 buckets about 176
    // keys and long chains to search.
    for (int32_t k = 0; k < n; ++k)
        map->set(num(k * 7 - 5000), num(k));
    ASSERT_EQ(map->size(), uint32_t(n));
    for (int32_t k = 0; k < n; ++k)
        ASSERT_EQ(Integer::cast(map->get(num(k * 7 - 5000)))->getValue(), k) << k;

    for (int32_t k = 0; k < n; k += 2)
        map->remove(num(k * 7 - 5000));
    EXPECT_EQ(map->size(), uint32_t(n / 2));
    // Blocks are counted after the removals, when half of the entries are gaps; this is the figure
    // that re-adding the keys must not exceed.
    uint32_t blocks = 0;
    for (uint32_t b = 0; b < map->getBucketCount(); ++b)
        blocks += map->chainLength(b);
    for (int32_t k = 0; k < n; ++k) {
        Object* v = map->get(num(k * 7 - 5000));
        if (k % 2 == 0)
            ASSERT_EQ(v, nullptr) << k;
        else
            ASSERT_EQ(Integer::cast(v)->getValue(), k) << k;
    }

    // Re-adding the removed keys fills the emptied entries: no chain grows.
    for (int32_t k = 0; k < n; k += 2)
        map->set(num(k * 7 - 5000), num(-k));
    EXPECT_EQ(map->size(), uint32_t(n));
    uint32_t blocksAfter = 0;
    for (uint32_t b = 0; b < map->getBucketCount(); ++b)
        blocksAfter += map->chainLength(b);
    EXPECT_EQ(blocksAfter, blocks);
    EXPECT_EQ(map->keys()->size(), uint32_t(n));
    dom.drain();
}

TEST_F(HashMapTest, StringKeysMatchByText)
{
    HashMap* map = HashMap::create(mm(), 17);
    // The texts include the empty string, bytes above 0x7F and one longer text. Each is looked up
    // through a new String object, so a match by address would not be enough.
    const char* texts[] = {"", "a", "abc", "Ostl_MonoNote", "\xe9t\xe9", "abcdefghijklmnopqrstuvwxyz"};
    for (const char* t : texts)
        map->set(str(t), str(t));
    EXPECT_EQ(map->size(), 6u);
    for (const char* t : texts) {
        String* v = String::cast(map->get(str(t)));
        ASSERT_NE(v, nullptr) << t;
        EXPECT_STREQ(v->getChars(), t);
    }
    EXPECT_EQ(map->get(str("ab")), nullptr);

    // A StringBuffer with the same text finds the String key.
    StringBuffer* sb = StringBuffer::create(mm(), 16);
    // This works only if both classes compute the same hash for the same text, because entries
    // with a different hash are not compared at all.
    sb->append("abc");
    EXPECT_NE(map->get(sb), nullptr);

    // A String key with an Integer's hash is still not equal to the Integer.
    String* a = str("a");
    HashMap* mixed = HashMap::create(mm(), 5);
    mixed->set(num(int32_t(a->hash())), str("int"));
    EXPECT_EQ(mixed->get(a), nullptr);
}

TEST_F(HashMapTest, ReleaseAllEmptiesButKeepsTheBlocks)
{
    HashMap* map = HashMap::create(mm(), 3);
    std::vector<Integer*> held;
    for (int32_t k = 0; k < 25; ++k) {
        held.push_back(num(k));
        // The same object serves as key and value, so the map holds it twice; with the pool's
        // reference that makes 3.
        map->set(held.back(), held.back());
    }
    const uint32_t chain0 = map->chainLength(0);
    EXPECT_EQ(held[0]->getRefCount(), 3u);
    map->releaseAll();
    EXPECT_EQ(map->size(), 0u);
    EXPECT_EQ(map->keys()->size(), 0u);
    for (Integer* i : held)
        EXPECT_EQ(i->getRefCount(), 1u);
    // Keys 0, 3, up to 24 put nine entries into bucket 0. Emptying the map clears those entries
    // but leaves the block in the chain for later use.
    EXPECT_EQ(map->chainLength(0), chain0);
    // Still usable.
    map->set(num(4), num(5));
    EXPECT_EQ(Integer::cast(map->get(num(4)))->getValue(), 5);
}

TEST_F(HashMapTest, ReleasingTheMapReleasesEntriesAndReturnsItsMemory)
{
    // The manager's pool for this size serves the map's blocks, so allocations minus frees on it
    // show how many blocks are in use.
    MemoryPool2* blockPool = mm()->poolForSize(sizeof(HashMapBlock));
    // These three are made with the owning form, so the drain below does not release them and
    // their counts can still be read after the map is gone.
    Integer* k = Integer::create(mm(), 0, 1);
    Integer* v = Integer::create(mm(), 0, 2);
    Integer* sk = Integer::create(mm(), 0, 3);
    HashMap* map = HashMap::create(mm(), 0, 5);
    ASSERT_NE(blockPool, nullptr);
    auto outstanding = [&] { return blockPool->getNumAllocs() - blockPool->getNumFree(); };
    // The starting figure is taken after the map is made, so the difference counts only what
    // filling the map allocates.
    const uint32_t before = outstanding();
    map->set(k, v);
    for (int32_t i = 0; i < 30; ++i)
        map->set(num(5 * i + 2), num(i));
    map->setSortKey(sk);
    EXPECT_EQ(sk->getRefCount(), 2u);
    EXPECT_EQ(outstanding(), before + 4) << "bucket 1: one block, bucket 2: three";
    // After the drain the map holds the last reference to the 30 pairs, so its release has to free
    // them as well as the blocks.
    dom.drain();
    EXPECT_EQ(map->size(), 31u);

    map->release();
    EXPECT_EQ(k->getRefCount(), 1u);
    EXPECT_EQ(v->getRefCount(), 1u);
    EXPECT_EQ(sk->getRefCount(), 1u);
    EXPECT_EQ(outstanding(), before);
    k->release();
    v->release();
    sk->release();
}

TEST_F(HashMapTest, AMapWithoutManagerLivesOnTheHeap)
{
    HashMap* map = HashMap::create(nullptr, 5);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->getRefCount(), 1u);
    Integer* k = num(1);
    for (int32_t i = 0; i < 23; ++i)
        map->set(num(i * 5), k);
    EXPECT_EQ(map->chainLength(0), 3u);
    EXPECT_EQ(k->getRefCount(), 24u);
    map->destroy();
    EXPECT_EQ(k->getRefCount(), 1u);
}

TEST_F(HashMapTest, AddToListMakesTheListOnce)
{
    HashMap* map = HashMap::create(mm(), 5);
    map->addToList(str("evens"), num(2));
    map->addToList(str("odds"), num(1));
    // The key is a new String with the same text, so the list made by the first call must be found
    // by equality and extended, not replaced.
    map->addToList(str("evens"), num(4));
    ArrayList* evens = ArrayList::cast(map->get(str("evens")));
    ASSERT_NE(evens, nullptr);
    EXPECT_EQ(evens->getCapacity(), 16u);
    EXPECT_EQ(ints(evens), (std::vector<int32_t>{2, 4}));
    EXPECT_EQ(evens->getRefCount(), 2u) << "held by the map and the autorelease pool";
    EXPECT_EQ(ints(ArrayList::cast(map->get(str("odds")))), (std::vector<int32_t>{1}));
    EXPECT_EQ(map->size(), 2u);

    // A value that is not a list is left alone.
    map->set(num(9), num(9));
    logs.take();
    // The stored Integer fails the cast to a list. The call must then stop with a log message
    // instead of putting a new list in its place.
    map->addToList(num(9), num(1));
    EXPECT_NE(logs.take().find("ArrayList: illegal cast!"), std::string::npos);
    EXPECT_EQ(Integer::cast(map->get(num(9)))->getValue(), 9);
}

TEST_F(HashMapTest, SortKeyOrdersMaps)
{
    String* order = str("order");
    // Builds a map that sorts by the value it stores under `order`. Without `withKey` the sort key
    // is set but no value lies under it, which gives the incomplete records used below.
    auto record = [&](int32_t rank, bool withKey) {
        HashMap* m = HashMap::create(mm(), 5);
        if (withKey)
            m->set(order, num(rank));
        m->setSortKey(order);
        return m;
    };
    HashMap* first = record(1, true);
    HashMap* second = record(2, true);
    EXPECT_EQ(first->getSortKey(), order);
    EXPECT_LT(first->compareTo(second), 0);
    EXPECT_GT(second->compareTo(first), 0);
    EXPECT_EQ(first->compareTo(record(1, true)), 0);

    struct Case {
        const char* what;
        HashMap* self;
        Object* other;
    };
    HashMap* plain = HashMap::create(mm(), 5);
    plain->set(order, num(0));
    // When either side cannot supply a value to compare, the result is 0. That holds for a missing
    // sort key, an object of another class and a missing value on either side.
    const Case zeroCases[] = {
        {"no sort key", plain, first},
        {"other is not a map", first, num(1)},
        {"other has no value under the key", first, record(0, false)},
        {"this has no value under the key", record(0, false), first},
    };
    for (const Case& c : zeroCases)
        EXPECT_EQ(c.self->compareTo(c.other), 0) << c.what;

    ArrayList* list = ArrayList::create(mm(), 4);
    for (int32_t r : {3, 1, 2})
        list->add(record(r, true));
    // The list orders its elements through their own `compareTo`, so ranks 3, 1, 2 come out as 1,
    // 2, 3.
    list->sort();
    std::vector<int32_t> ranks;
    for (uint32_t i = 0; i < list->size(); ++i)
        ranks.push_back(Integer::cast(HashMap::cast(list->get(i))->get(order))->getValue());
    EXPECT_EQ(ranks, (std::vector<int32_t>{1, 2, 3}));

    // The sort key is held by the map; clearing it releases it.
    const uint32_t before = order->getRefCount();
    HashMap* m = record(0, false);
    EXPECT_EQ(order->getRefCount(), before + 1);
    m->setSortKey(nullptr);
    EXPECT_EQ(order->getRefCount(), before);
    EXPECT_EQ(m->getSortKey(), nullptr);
}

TEST_F(HashMapTest, CopiesKeepScanOrderAndOwnership)
{
    HashMap* map = intMap(5, {12, 3, 7, 5, 0, 10, 8});
    map->set(str("name"), str("value"));
    const std::vector<int32_t> order = {5, 0, 10, 12, 7, 3, 8};

    struct Case {
        const char* what;
        HashMap* copy;
        bool sameObjects;
    };
    // `sameObjects` tells the two kinds of copy apart: the first three must hold equal but
    // separate objects, the shallow copy the very same ones.
    const Case cases[] = {
        {"clone", HashMap::cast(map->clone()), false},
        {"deepCopy", HashMap::cast(map->deepCopy()), false},
        {"cloneWithMemoryManager", HashMap::cast(map->cloneWithMemoryManager(mm())), false},
        {"shallowCopy", HashMap::cast(map->shallowCopy()), true},
    };
    ArrayList* originalKeys = map->keys();
    for (const Case& c : cases) {
        ASSERT_NE(c.copy, nullptr) << c.what;
        EXPECT_NE(c.copy, map);
        EXPECT_EQ(c.copy->getBucketCount(), 5u) << c.what;
        EXPECT_EQ(c.copy->size(), map->size()) << c.what;
        ArrayList* keys = c.copy->keys();
        ASSERT_EQ(keys->size(), originalKeys->size());
        // Comparing position by position works because the copy has the same bucket count and
        // keeps the order within each chain.
        for (uint32_t i = 0; i < keys->size(); ++i) {
            EXPECT_TRUE(keys->get(i)->equals(originalKeys->get(i))) << c.what << " " << i;
            EXPECT_EQ(keys->get(i) == originalKeys->get(i), c.sameObjects) << c.what << " " << i;
            Object* v = c.copy->get(keys->get(i));
            Object* orig = map->get(originalKeys->get(i));
            ASSERT_NE(v, nullptr);
            EXPECT_TRUE(v->equals(orig)) << c.what << " " << i;
            EXPECT_EQ(v == orig, c.sameObjects) << c.what << " " << i;
        }
    }
    // Whichever bucket the string key falls into, 5 stays first: it was the first key put into
    // bucket 0, and the string was added last.
    EXPECT_EQ(Integer::cast(originalKeys->get(0))->getValue(), order[0]);

    // A shallow copy holds one more reference to each key and value, a clone none.
    Object* key = originalKeys->get(0);
    Object* value = map->get(key);
    // The counts are read here because the shallow copy made earlier already holds references of
    // its own.
    const uint32_t keyCount = key->getRefCount();
    const uint32_t valueCount = value->getRefCount();
    map->clone();
    EXPECT_EQ(key->getRefCount(), keyCount);
    map->shallowCopy();
    EXPECT_EQ(key->getRefCount(), keyCount + 1);
    EXPECT_EQ(value->getRefCount(), valueCount + 1);
}

// Counts the objects a function visitor is applied to.
std::vector<Object*> gVisited;
// The list is global because a plain function can capture no state, so a test must clear it first.
// It keeps the order of the visits as well as their number.
void recordVisit(Visitor*, Object* obj, Object*) { gVisited.push_back(obj); }

TEST_F(HashMapTest, TraverseVisitsEachHeldObjectOnce)
{
    HashMap* map = HashMap::create(mm(), 5);
    Integer* shared = num(100);
    Integer* k1 = num(1);
    Integer* k2 = num(2);
    map->set(k1, shared);
    map->set(k2, shared);

    gVisited.clear();
    FunctionVisitor* fv = FunctionVisitor::create(mm(), recordVisit, nullptr);
    map->traverse(fv, nullptr);
    // The map reports itself first and then each entry's key before its value. `shared` is the
    // value of both entries but appears once, after `k1`.
    EXPECT_EQ(gVisited, (std::vector<Object*>{map, k1, shared, k2}));

    Visitor* clearer = Visitor::create(mm());
    map->traverse(clearer, nullptr);
    for (Object* o : {static_cast<Object*>(map), static_cast<Object*>(k1),
                      static_cast<Object*>(k2), static_cast<Object*>(shared)})
        EXPECT_EQ(o->getUserWord(), 0u);
}

TEST_F(HashMapTest, IteratingSurvivesRemovingTheCurrentEntry)
{
    HashMap* map = HashMap::create(mm(), 3);
    for (int32_t k = 0; k < 40; ++k)
        map->set(num(k), num(k));
    std::vector<int32_t> seen;
    for (HashMapEntry& e : *map) {
        // The number is copied out before the removal, since the entry is emptied by it.
        const int32_t k = Integer::cast(e.key)->getValue();
        seen.push_back(k);
        // With 3 buckets, k % 3 is also the bucket number. Buckets 0 and 2 are emptied completely
        // during the walk, while the 13 keys of bucket 1 stay.
        if (k % 3 != 1)
            map->removeKey(e.key, 1);
    }
    EXPECT_EQ(seen.size(), 40u);
    EXPECT_EQ(map->size(), 13u);
    // A second walk has to pass over the emptied entries and over whole buckets without any live
    // entry.
    for (HashMapEntry& e : *map)
        EXPECT_EQ(Integer::cast(e.key)->getValue() % 3, 1);
}

TEST_F(HashMapTest, PrintListsEntriesInScanOrder)
{
    HashMap* map = HashMap::create(mm(), 5);
    Integer* v = num(99);
    map->set(num(7), v);
    // Eleven keys with hash 3 overflow the first block of bucket 3, so key 10 opens a second one.
    for (int32_t i = 0; i < 11; ++i)
        map->set(CollidingKey::create(mm(), 3, i), num(i));
    logs.take();
    map->print();
    const std::string out = logs.take();
    char head[128];
    snprintf(head, sizeof head, "[HashMap: %p\n", static_cast<void*>(map));
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the output begins with the header.
    EXPECT_EQ(out.rfind(head, 0), 0u) << out;
    EXPECT_NE(out.find("\nkeyArraySize: 5  bucketArray: 0x"), std::string::npos) << out;
    char line[160];
    snprintf(line, sizeof line, "bucket: 2 item: 0 hash: 7 key: Integer[7] ptr: %p value: ",
             static_cast<void*>(v));
    const size_t first = out.find("bucket: 2 item: 0 hash: 7 key: ");
    // This has to stop the test on a miss, because `compare` throws when it is given npos as its
    // start position.
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_EQ(out.compare(first, strlen(line), line), 0) << out;
    EXPECT_NE(out.find("bucket: 3 item: 9 hash: 3 key: CollidingKey[9]"), std::string::npos) << out;
    EXPECT_NE(out.find("bucket: 3 item: 0 hash: 3 key: CollidingKey[10]"), std::string::npos)
        << "the second block numbers its entries from 0 again\n" << out;
    // Two lines start with bucket 3, item 0, one for each block, so the key's id is part of the
    // search text to pick the first block.
    EXPECT_LT(out.find("bucket: 2 item: 0"), out.find("bucket: 3 item: 0 hash: 3 key: CollidingKey[0]"));
    EXPECT_EQ(out.substr(out.size() - 2), "]\n");
}

TEST_F(HashMapTest, CastChecksTheTypeCode)
{
    HashMap* map = HashMap::create(mm(), 5);
    EXPECT_EQ(HashMap::cast(map), map);
    logs.take();
    // A failed cast gives null and a log message, so callers have to test the result before using
    // it.
    EXPECT_EQ(HashMap::cast(num(1)), nullptr);
    EXPECT_NE(logs.take().find("HashMap: illegal cast!"), std::string::npos);
}

} // namespace
