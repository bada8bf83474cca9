#pragma once
// Object keys to object values, hashed and compared by the keys' own `hash` and `equals`.
//
// Threads: one thread only, that of the map's domain; no locking. The bucket count is fixed at
// creation and the map never rehashes; chain blocks come from the domain's memory manager, so
// once the pools are filled a map on the engine's thread takes nothing from the general heap.
// The map holds one reference to every key and one to every value it stores.

#include "base/Object.h"

#include <cstdint>

namespace ostrel_base {

class ArrayList;

// One stored pair. A null key marks an empty entry (hash 0, no value).
struct HashMapEntry {
    uint32_t hash;
    Object* key;
    Object* value;
};

// A bucket is a chain of these blocks. The hash sits beside the key so that most
// non-matching entries are passed over without calling `equals`.
struct HashMapBlock {
    static constexpr uint32_t kEntries = 10;

    MemoryManager* owner; // the manager the block came from; null for the general heap
    HashMapBlock* next;
    HashMapEntry entries[kEntries];
};

class HashMap : public Allocator {
public:
    static constexpr uint32_t kTypeCode = fourCC("hmap");
    static constexpr const char* kClassName = "HashMap";
    static constexpr uint32_t kDefaultBuckets = 7;
    static constexpr uint32_t kListCapacity = 16;

    // A new autoreleased map of `buckets` buckets (0 gives 7).
    static HashMap* create(MemoryManager* mm, uint32_t buckets);
    static HashMap* create(MemoryManager* mm, uint32_t autorelease, uint32_t buckets);
    static HashMap* cast(Object* o) { return objectCast<HashMap>(o); }

    // --- operations overridden from Object ---
    // Stream form: after the Allocator's empty segment, one segment holding the number of
    // entries and each entry's key and value reference numbers in scan order; keys and values
    // are written before the map. The bucket count is not stored: a map read back has one
    // bucket per entry (7 when empty). Reading trusts no count: memory follows the entries
    // the stream really holds, and a pair with a missing key or value is logged and skipped.
    void initFromStream(ObjectInputStream* in, uint32_t refNum) override;
    void writeReferencedObjects(ObjectOutputStream* out) override;
    void writeToStream(ObjectOutputStream* out) override;
    uint32_t localStreamSize() override;
    uint32_t streamSize() override;
    uint32_t totalStreamSize() override;
    void traverse(Visitor* visitor, void* arg) override;
    uint32_t getTypeCode() const override { return kTypeCode; }
    void deInit() override;
    Object* clone() override;
    Object* cloneWithMemoryManager(MemoryManager* mm) override;
    Object* shallowCopy() override;
    Object* deepCopy() override;
    int32_t compareTo(Object* other) override;
    void print() override;

    // --- operation the map adds ---
    // The plain init gives the default bucket count, so a map made by the generic create
    // path (and the Object level of stream reading) is usable at once.
    void init(uint32_t autorelease) override { init(autorelease, 0); }
    virtual void init(uint32_t autorelease, uint32_t buckets);

    // Stores the pair, retaining both; an entry whose key equals `key` is replaced (its old key
    // and value released). Null keys and values are refused with a log line.
    void set(Object* key, Object* value);
    // The value stored under a key equal to `key`, or null; no reference is added.
    Object* get(Object* key);
    Object* getValue(Object* key) { return get(key); }
    // Removes the key's entry, warning when there is none.
    void remove(Object* key) { removeKey(key, 1); }
    void removeKey(Object* key, uint32_t complain);
    uint32_t size() const { return entryCount; }

    // New autoreleased lists of capacity 16, in scan order.
    ArrayList* keys();
    ArrayList* keysInto(MemoryManager* mm);
    ArrayList* values();
    ArrayList* valuesInto(MemoryManager* mm);

    // The value under `key` is a list: made (capacity 16) when missing, then `object` added.
    void addToList(Object* key, Object* object);

    // Releases every key and value; blocks and the bucket array stay for reuse.
    void releaseAll();

    void setSortKey(Object* key);
    Object* getSortKey() const { return sortKey; }

    uint32_t getBucketCount() const { return bucketCount; }
    // Bucket of a hash: the hash modulo the bucket count.
    uint32_t bucketOf(uint32_t hash) const { return hash % bucketCount; }
    // Number of blocks in a bucket's chain (0 while the bucket was never used).
    uint32_t chainLength(uint32_t bucket) const;

    // The 32 bits of a key's hash that the map files it under.
    static uint32_t keyHash(Object* key) { return uint32_t(key->hash()); }

    // Walks the non-empty entries in scan order: buckets in index order, each chain from its
    // head, each block's entries in order. Emptying the current entry (removeKey) or adding
    // entries while walking is safe: blocks are never moved or unlinked while the map lives.
    class Iterator {
    public:
        Iterator(const HashMap* owner, uint32_t first);
        HashMapEntry& operator*() const { return block->entries[slot]; }
        HashMapEntry* operator->() const { return &block->entries[slot]; }
        Iterator& operator++();
        bool operator==(const Iterator& o) const
        {
            return bucket == o.bucket && block == o.block && slot == o.slot;
        }
        bool operator!=(const Iterator& o) const { return !(*this == o); }
        uint32_t bucketIndex() const { return bucket; }
        uint32_t entryIndex() const { return slot; }

    private:
        void settle();
        const HashMap* map;
        uint32_t bucket;
        HashMapBlock* block = nullptr;
        uint32_t slot = 0;
    };
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, bucketCount); }

private:
    // Replaces the (empty) map's buckets by `buckets` fresh ones (0 gives 7).
    bool replaceBuckets(uint32_t buckets);
    HashMapBlock* newBlock();
    void freeBlock(HashMapBlock* block);
    void freeBuckets();
    HashMapEntry* find(Object* key, uint32_t hash);
    void releaseEntry(HashMapEntry& entry);
    ArrayList* listInto(MemoryManager* mm, bool wantKeys);
    HashMap* emptyCopy(MemoryManager* mm);

    HashMapBlock** bucketArray = nullptr;
    MemoryManager* bucketMemoryManager = nullptr;
    uint32_t bucketCount = 0;
    uint32_t entryCount = 0;
    Object* sortKey = nullptr;
};

} // namespace ostrel_base
