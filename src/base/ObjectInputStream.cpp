#include "base/ObjectInputStream.h"

#include "base/Domain.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/Visitor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace ostrel_base {

ObjectInputStream* ObjectInputStream::cast(Object* o)
{
    // Every reader shares this interface whatever its own type code.
    if (ObjectInputStream* in = dynamic_cast<ObjectInputStream*>(o))
        return in;
    return objectCast<ObjectInputStream>(o);
}

void ObjectInputStream::init(uint32_t autorelease)
{
    Object::init(autorelease);
    entityScope = 0;
    streamId = 0;
    buildVersion = kCurrentBuildVersion;
    error = 0;
    dropped = 0;
    // The table grows as records are read; the hash maps are made when a number needs them.
    slots = nullptr;
    slotCount = 0;
    held = 0;
    objects = nullptr;
    nestings = nullptr;
    scratchKey = Integer::create(MM(), 0, 0);
    openRecords = 0;
    deepestReference = 0;
}

void ObjectInputStream::deInit()
{
    forgetObjects();
    freeSlots();
    releaseAndClear(scratchKey);
    releaseAndClear(objects);
    releaseAndClear(nestings);
    Object::deInit();
}

void ObjectInputStream::traverse(Visitor* visitor, void* arg) { visitor->apply(this, arg); }

void ObjectInputStream::setError(uint32_t code)
{
    if (code == 0 || error == 0)
        error = code;
}

Domain* ObjectInputStream::recordDomain() const
{
    if (Domain* domain = getDomain())
        return domain;
    return Domain::getCurrentDomain();
}

// --- the table of objects read ---

ObjectInputStream::RefSlot* ObjectInputStream::denseSlot(uint32_t refNum, bool grow)
{
    if (refNum < slotCount)
        return &slots[refNum];
    if (!grow)
        return nullptr;
    const uint64_t reach = std::max<uint64_t>(kDenseFloor, 4 * (uint64_t(held) + 1));
    if (refNum >= reach || !growSlots(refNum))
        return nullptr;
    return &slots[refNum];
}

bool ObjectInputStream::growSlots(uint32_t refNum)
{
    uint64_t count = slotCount ? uint64_t(slotCount) * 2 : 256;
    while (count <= refNum)
        count *= 2;
    if (count > UINT32_MAX)
        return false;
    RefSlot* grown = static_cast<RefSlot*>(realloc(slots, size_t(count) * sizeof(RefSlot)));
    if (!grown) {
        logError("ObjectInputStream: no memory for a table of %llu objects\n", (unsigned long long)count);
        return false;
    }
    memset(grown + slotCount, 0, size_t(count - slotCount) * sizeof(RefSlot));
    slots = grown;
    slotCount = uint32_t(count);
    return true;
}

void ObjectInputStream::freeSlots()
{
    free(slots);
    slots = nullptr;
    slotCount = 0;
}

void ObjectInputStream::remember(uint32_t refNum, Object* obj)
{
    if (!obj)
        return;
    if (RefSlot* slot = denseSlot(refNum, true)) {
        // The table may have grown over a number the hash map holds: the slot takes over.
        if (objects && objects->size() > 0 && scratchKey) {
            scratchKey->setValue(int32_t(refNum));
            if (objects->get(scratchKey)) {
                objects->removeKey(scratchKey, 0);
                --held;
            }
        }
        // A later record under the same number replaces the earlier one, as a reset writer's
        // numbers start again.
        obj->retain();
        Object* old = slot->object;
        slot->object = obj;
        if (old)
            old->release();
        else
            ++held;
        return;
    }
    rememberSparse(refNum, obj);
}

void ObjectInputStream::rememberSparse(uint32_t refNum, Object* obj)
{
    if (!objects)
        objects = HashMap::create(MM(), 0, kObjectBuckets);
    if (!objects || !scratchKey)
        return;
    const uint32_t before = objects->size();
    Integer* key = Integer::create(MM(), 0, int32_t(refNum));
    objects->set(key, obj);
    key->release();
    if (objects->size() > before) {
        ++held;
        growSparse();
    }
}

void ObjectInputStream::growSparse()
{
    for (HashMap** map : {&objects, &nestings}) {
        HashMap* old = *map;
        if (!old || old->size() <= 2 * old->getBucketCount())
            continue;
        HashMap* grown = HashMap::create(MM(), 0, 4 * old->getBucketCount() + 1);
        if (!grown)
            continue;
        for (HashMapEntry& e : *old)
            grown->set(e.key, e.value);
        old->release();
        *map = grown;
    }
}

void ObjectInputStream::setSparseNesting(uint32_t refNum, uint32_t nesting)
{
    if (!nestings)
        nestings = HashMap::create(MM(), 0, kObjectBuckets);
    if (!nestings)
        return;
    Integer* key = Integer::create(MM(), 0, int32_t(refNum));
    Integer* value = Integer::create(MM(), 0, int32_t(nesting));
    nestings->set(key, value);
    key->release();
    value->release();
    growSparse();
}

uint32_t ObjectInputStream::sparseNesting(uint32_t refNum)
{
    if (!nestings || !scratchKey)
        return 1;
    scratchKey->setValue(int32_t(refNum));
    Integer* stored = static_cast<Integer*>(nestings->get(scratchKey));
    return stored ? uint32_t(stored->getValue()) : 1;
}

Object* ObjectInputStream::rememberedObject(uint32_t refNum, const char* tag)
{
    if (refNum == 0)
        return nullptr;
    Object* obj = nullptr;
    uint32_t nesting = 1;
    RefSlot* slot = denseSlot(refNum, false);
    if (slot && slot->object) {
        obj = slot->object;
        if (slot->nesting > 1)
            nesting = slot->nesting;
    } else if (objects && scratchKey) {
        // Also a number the table has grown over since its object was read.
        scratchKey->setValue(int32_t(refNum));
        obj = objects->get(scratchKey);
        if (obj)
            nesting = sparseNesting(refNum);
    }
    if (!obj) {
        logError("%s: no value for refnum: %d\n", tag, int(refNum));
        noteDropped();
        return nullptr;
    }
    if (openRecords > 0 && nesting > deepestReference)
        deepestReference = nesting;
    return obj;
}

void ObjectInputStream::forgetObjects()
{
    // Newest first: a record refers only to records before it, so each object goes before the
    // objects it holds, and no release has a chain of last references to follow.
    for (uint32_t i = slotCount; i-- > 0;) {
        Object* obj = slots[i].object;
        slots[i].object = nullptr;
        slots[i].nesting = 0;
        if (obj)
            obj->release();
    }
    if (objects)
        objects->releaseAll();
    if (nestings)
        nestings->releaseAll();
    held = 0;
}

uint32_t ObjectInputStream::beginRecord()
{
    const uint32_t outer = deepestReference;
    deepestReference = 0;
    ++openRecords;
    return outer;
}

uint32_t ObjectInputStream::endRecord(uint32_t outer)
{
    const uint32_t nesting = deepestReference + 1;
    deepestReference = outer;
    --openRecords;
    // An embedded record is referred to by the record around it.
    if (openRecords > 0 && nesting > deepestReference)
        deepestReference = nesting;
    return nesting;
}

bool ObjectInputStream::acceptNesting(uint32_t refNum, uint32_t nesting, const char* tag)
{
    if (nesting > kMaxNesting) {
        logError("%s: record (refnum %u) nests deeper than %u levels, the stream is damaged\n", tag, refNum,
                 kMaxNesting);
        setError(kErrorReadPastRecord);
        return false;
    }
    // Kept where the object will be: the number's slot, or the hash map beside the objects
    // (there only above one level). A record read again under its number replaces the old one.
    if (RefSlot* slot = denseSlot(refNum, true)) {
        slot->nesting = nesting;
    } else if (nesting > 1) {
        setSparseNesting(refNum, nesting);
    } else if (nestings && scratchKey) {
        scratchKey->setValue(int32_t(refNum));
        nestings->removeKey(scratchKey, 0);
    }
    return true;
}

} // namespace ostrel_base
