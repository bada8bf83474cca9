#include "base/HashMap.h"

#include "base/Array.h"
#include "base/ArrayList.h"
#include "base/Log.h"
#include "base/MemoryManager.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/Visitor.h"

namespace ostrel_base {

namespace {

constexpr uint32_t kBlockSize = uint32_t(sizeof(HashMapBlock));

} // namespace

// --- creation ---

HashMap* HashMap::create(MemoryManager* mm, uint32_t buckets)
{
    return create(mm, 1, buckets);
}

HashMap* HashMap::create(MemoryManager* mm, uint32_t autorelease, uint32_t buckets)
{
    HashMap* map = Object::construct<HashMap>(mm);
    if (map)
        map->init(autorelease, buckets);
    return map;
}

void HashMap::init(uint32_t autorelease, uint32_t buckets)
{
    Allocator::init(autorelease);
    bucketCount = buckets == 0 ? kDefaultBuckets : buckets;
    entryCount = 0;
    sortKey = nullptr;
    const size_t bytes = size_t(bucketCount) * sizeof(HashMapBlock*);
    bucketArray = static_cast<HashMapBlock**>(allocOwnedBlock(MM(), bytes, &bucketMemoryManager));
    if (!bucketArray)
        panic("HashMap, could not allocate bucket array of %u buckets!\n", bucketCount);
}

bool HashMap::replaceBuckets(uint32_t buckets)
{
    freeBuckets();
    bucketCount = buckets == 0 ? kDefaultBuckets : buckets;
    const size_t bytes = size_t(bucketCount) * sizeof(HashMapBlock*);
    bucketArray = static_cast<HashMapBlock**>(allocOwnedBlock(MM(), bytes, &bucketMemoryManager));
    if (!bucketArray) {
        panic("HashMap, could not allocate bucket array of %u buckets!\n", bucketCount);
        return false;
    }
    return true;
}

// --- chain blocks ---

HashMapBlock* HashMap::newBlock()
{
    MemoryManager* from = nullptr;
    auto* block = static_cast<HashMapBlock*>(allocOwnedBlock(MM(), kBlockSize, &from));
    if (block)
        block->owner = from;
    return block;
}

void HashMap::freeBlock(HashMapBlock* block)
{
    freeOwnedBlock(MM(), block->owner, kBlockSize, block);
}

void HashMap::freeBuckets()
{
    if (!bucketArray)
        return;
    for (uint32_t b = 0; b < bucketCount; ++b) {
        HashMapBlock* block = bucketArray[b];
        while (block) {
            HashMapBlock* next = block->next;
            freeBlock(block);
            block = next;
        }
    }
    freeOwnedBlock(MM(), bucketMemoryManager, size_t(bucketCount) * sizeof(HashMapBlock*),
                   bucketArray);
    bucketArray = nullptr;
    bucketMemoryManager = nullptr;
}

uint32_t HashMap::chainLength(uint32_t bucket) const
{
    if (!bucketArray || bucket >= bucketCount)
        return 0;
    uint32_t n = 0;
    for (HashMapBlock* block = bucketArray[bucket]; block; block = block->next)
        ++n;
    return n;
}

// --- lookup and storage ---

HashMapEntry* HashMap::find(Object* key, uint32_t hash)
{
    if (!bucketArray)
        return nullptr;
    for (HashMapBlock* block = bucketArray[bucketOf(hash)]; block; block = block->next) {
        for (HashMapEntry& e : block->entries) {
            if (e.key && e.hash == hash && key->equals(e.key))
                return &e;
        }
    }
    return nullptr;
}

void HashMap::releaseEntry(HashMapEntry& entry)
{
    Object* key = entry.key;
    Object* value = entry.value;
    entry.hash = 0;
    entry.key = nullptr;
    entry.value = nullptr;
    --entryCount;
    // Releasing last, after the entry is empty, keeps the map consistent even when a key or
    // value's deInit reaches back into this map.
    key->release();
    if (value)
        value->release();
    else
        logError("HashMap, null value in hashMap");
}

void HashMap::set(Object* key, Object* value)
{
    if (!key || !value) {
        logError("HashMap.set, null key or value refused: key: %p value: %p",
                 static_cast<void*>(key), static_cast<void*>(value));
        return;
    }
    if (!bucketArray) {
        panic("fell off end of buckets on hashMap set!");
        return;
    }
    const uint32_t hash = keyHash(key);
    HashMapBlock** link = &bucketArray[bucketOf(hash)];
    HashMapEntry* empty = nullptr;
    while (*link) {
        for (HashMapEntry& e : (*link)->entries) {
            if (!e.key) {
                if (!empty)
                    empty = &e;
            } else if (e.hash == hash && key->equals(e.key)) {
                // Retain before releasing: the caller may pass the very objects stored here.
                key->retain();
                value->retain();
                Object* oldKey = e.key;
                Object* oldValue = e.value;
                e.key = key;
                e.value = value;
                oldKey->release();
                if (oldValue)
                    oldValue->release();
                else
                    logError("HashMap, null value in hashMap");
                return;
            }
        }
        link = &(*link)->next;
    }
    if (!empty) {
        HashMapBlock* block = newBlock();
        if (!block) {
            panic("fell off end of buckets on hashMap set!");
            return;
        }
        *link = block;
        empty = &block->entries[0];
    }
    key->retain();
    value->retain();
    empty->hash = hash;
    empty->key = key;
    empty->value = value;
    ++entryCount;
}

Object* HashMap::get(Object* key)
{
    if (!key)
        return nullptr;
    HashMapEntry* e = find(key, keyHash(key));
    return e ? e->value : nullptr;
}

void HashMap::removeKey(Object* key, uint32_t complain)
{
    HashMapEntry* e = key ? find(key, keyHash(key)) : nullptr;
    if (!e) {
        if (complain)
            logWarning("HashMap, can't find item for remove!");
        return;
    }
    releaseEntry(*e);
}

void HashMap::releaseAll()
{
    for (HashMapEntry& e : *this)
        releaseEntry(e);
}

// --- lists ---

ArrayList* HashMap::listInto(MemoryManager* mm, bool wantKeys)
{
    ArrayList* list = ArrayList::create(mm, kListCapacity);
    if (!list)
        return nullptr;
    for (HashMapEntry& e : *this)
        list->add(wantKeys ? e.key : e.value);
    return list;
}

ArrayList* HashMap::keys() { return keysInto(MM()); }
ArrayList* HashMap::keysInto(MemoryManager* mm) { return listInto(mm, true); }
ArrayList* HashMap::values() { return valuesInto(MM()); }
ArrayList* HashMap::valuesInto(MemoryManager* mm) { return listInto(mm, false); }

void HashMap::addToList(Object* key, Object* object)
{
    Object* value = get(key);
    if (!value) {
        value = ArrayList::create(MM(), kListCapacity);
        if (!value)
            return;
        set(key, value);
    }
    if (ArrayList* list = ArrayList::cast(value))
        list->add(object);
}

void HashMap::setSortKey(Object* key) { assignRetained(sortKey, key); }

// --- stream form ---

namespace {

// Ends a temporary the caller owns: heap objects are destroyed, pooled ones released.
void dispose(Object* obj)
{
    if (!obj)
        return;
    if (obj->homeManager())
        obj->release();
    else
        obj->destroy();
}

} // namespace

void HashMap::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    // The Allocator level inits the map (with the default buckets) and reads its segment.
    Allocator::initFromStream(in, refNum);
    in->nextSegment();
    const uint32_t n = in->readUIntOrDefault(0);
    // The pairs are gathered first, in stream order: the bucket count follows the number of
    // entries, and a count from a damaged stream must not size anything by itself.
    constexpr uint32_t kPairsUpFront = 512;
    ArrayList* pairs = ArrayList::create(MM(), 0, 2 * (n < kPairsUpFront ? n : kPairsUpFront) + 2);
    if (!pairs)
        return;
    uint32_t read = 0;
    uint32_t nullPairs = 0; // left out below, not yet counted by the stream
    for (; read < n && !in->atSegmentEnd(); ++read) {
        const uint32_t droppedBefore = in->getDroppedCount();
        Object* key = in->readObjectRefOrDefault(nullptr);
        Object* value = in->readObjectRefOrDefault(nullptr);
        // A reference that named nothing has been counted once already: the entry it leaves
        // out is that same loss.
        if ((!key || !value) && in->getDroppedCount() == droppedBefore)
            ++nullPairs;
        pairs->add(key);
        pairs->add(value);
    }
    in->noteDropped(nullPairs);
    if (read < n) {
        logError("HashMap.initFromStream, %u entries announced but %u in the stream\n", n, read);
        in->noteDropped();
    }
    if (read != bucketCount && !(read == 0 && bucketCount == kDefaultBuckets))
        replaceBuckets(read);
    for (uint32_t i = 0; i < read; ++i) {
        Object* key = pairs->get(2 * i);
        Object* value = pairs->get(2 * i + 1);
        if (!key || !value) {
            panic("HashMap.initFromStream, null read: key: %p value: %p", static_cast<void*>(key),
                  static_cast<void*>(value));
            continue;
        }
        set(key, value);
    }
    dispose(pairs);
}

void HashMap::writeReferencedObjects(ObjectOutputStream* out)
{
    Allocator::writeReferencedObjects(out);
    for (HashMapEntry& e : *this) {
        out->writeObject(e.key);
        out->writeObject(e.value);
    }
}

void HashMap::writeToStream(ObjectOutputStream* out)
{
    Allocator::writeToStream(out);
    out->writeSegmentHeader(this, HashMap::localStreamSize());
    out->writeUInt(entryCount);
    for (HashMapEntry& e : *this) {
        out->writeObjectRef(e.key);
        out->writeObjectRef(e.value);
    }
}

uint32_t HashMap::localStreamSize()
{
    const uint64_t size = ObjectOutputStream::kSegmentHeaderSize + 4 + 8 * uint64_t(entryCount);
    return size > UINT32_MAX ? UINT32_MAX : uint32_t(size);
}

uint32_t HashMap::streamSize() { return Allocator::streamSize() + HashMap::localStreamSize(); }

uint32_t HashMap::totalStreamSize()
{
    StreamTotal total(streamSize());
    for (HashMapEntry& e : *this) {
        total.add(e.key);
        total.add(e.value);
    }
    return total.value();
}

// --- object operations ---

void HashMap::traverse(Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    for (HashMapEntry& e : *this) {
        visitor->visit(e.key, arg);
        visitor->visit(e.value, arg);
    }
}

void HashMap::deInit()
{
    releaseAll();
    freeBuckets();
    releaseAndClear(sortKey);
    Allocator::deInit();
}

HashMap* HashMap::emptyCopy(MemoryManager* mm) { return create(mm, 1, bucketCount); }

// Copies are built by `set` in scan order into a map of the same bucket count, so they list
// their keys in the same order as the original.
Object* HashMap::clone()
{
    HashMap* copy = emptyCopy(MM());
    if (!copy)
        return nullptr;
    for (HashMapEntry& e : *this)
        copy->set(e.key->clone(), e.value->clone());
    return copy;
}

Object* HashMap::cloneWithMemoryManager(MemoryManager* mm)
{
    HashMap* copy = emptyCopy(mm);
    if (!copy)
        return nullptr;
    for (HashMapEntry& e : *this)
        copy->set(e.key->cloneWithMemoryManager(mm), e.value->cloneWithMemoryManager(mm));
    return copy;
}

Object* HashMap::shallowCopy()
{
    HashMap* copy = emptyCopy(MM());
    if (!copy)
        return nullptr;
    for (HashMapEntry& e : *this)
        copy->set(e.key, e.value);
    return copy;
}

Object* HashMap::deepCopy() { return clone(); }

int32_t HashMap::compareTo(Object* other)
{
    if (!sortKey || !other || other->getTypeCode() != kTypeCode)
        return 0;
    Object* a = get(sortKey);
    Object* b = static_cast<HashMap*>(other)->get(sortKey);
    if (!a || !b)
        return 0;
    return a->compareTo(b);
}

void HashMap::print()
{
    outPrintf("[HashMap: %p\n", static_cast<void*>(this));
    outPrintf("keyArraySize: %u  bucketArray: %p\n", bucketCount, static_cast<void*>(bucketArray));
    for (auto it = begin(); it != end(); ++it) {
        outPrintf("bucket: %d item: %d hash: %d key: ", int(it.bucketIndex()),
                  int(it.entryIndex()), int(it->hash));
        it->key->print();
        outPrintf(" ptr: %p value: ", static_cast<void*>(it->value));
        it->value->print();
        outPrintf("\n");
    }
    outPrintf("]\n");
}

// --- iteration ---

HashMap::Iterator::Iterator(const HashMap* owner, uint32_t first) : map(owner), bucket(first)
{
    if (first < map->bucketCount && map->bucketArray)
        block = map->bucketArray[first];
    else
        bucket = map->bucketCount;
    settle();
}

// Moves forward from the current position to the first non-empty entry, or to the end.
void HashMap::Iterator::settle()
{
    while (bucket < map->bucketCount) {
        while (block) {
            for (; slot < HashMapBlock::kEntries; ++slot)
                if (block->entries[slot].key)
                    return;
            block = block->next;
            slot = 0;
        }
        ++bucket;
        block = bucket < map->bucketCount ? map->bucketArray[bucket] : nullptr;
        slot = 0;
    }
    block = nullptr;
    slot = 0;
}

HashMap::Iterator& HashMap::Iterator::operator++()
{
    ++slot;
    settle();
    return *this;
}

} // namespace ostrel_base
