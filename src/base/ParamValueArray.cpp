#include "base/ParamValueArray.h"

#include "base/Array.h"
#include "base/Log.h"
#include "base/MemoryManager.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/Visitor.h"

#include <cstring>

namespace ostrel_base {

namespace {

constexpr size_t paramValueArraySlotBytes(uint64_t slots) { return size_t(slots) * sizeof(ParamValue); }

} // namespace

// --- creation ---

ParamValueArray* ParamValueArray::create(MemoryManager* mm, uint32_t capacity)
{
    return create(mm, 1, capacity);
}

ParamValueArray* ParamValueArray::create(MemoryManager* mm, uint32_t autorelease, uint32_t capacity)
{
    ParamValueArray* array = Object::construct<ParamValueArray>(mm);
    if (!array) {
        outPrintf("PNK ParamValueArray, could not allocate a new array!\n");
        return nullptr;
    }
    array->init(autorelease, capacity);
    return array;
}

void ParamValueArray::init(uint32_t autorelease) { init(autorelease, 0); }

void ParamValueArray::init(uint32_t autorelease, uint32_t newCapacity)
{
    Allocator::init(autorelease);
    initStorage(newCapacity);
}

void ParamValueArray::initStorage(uint32_t newCapacity)
{
    // Storage held from before goes back before new storage is taken.
    freeStorage();
    count = 0;
    capacity = newCapacity ? newCapacity : kDefaultCapacity;
    storage = allocStorage(capacity, &storageMemoryManager);
    if (!storage && capacity > kDefaultCapacity) {
        // A capacity nobody can provide still leaves a usable array.
        logError("ParamValueArray, could not allocate %u slots\n", unsigned(capacity));
        capacity = kDefaultCapacity;
        storage = allocStorage(capacity, &storageMemoryManager);
    }
    if (!storage) {
        capacity = 0;
        panic("ParamValueArray, could not allocate new array data!\n");
        return;
    }
    fillEmpty(0, capacity);
}

void ParamValueArray::deInit()
{
    freeStorage();
    capacity = 0;
    count = 0;
    Allocator::deInit();
}

// --- storage ---

ParamValue* ParamValueArray::allocStorage(uint32_t slots, MemoryManager** from)
{
    return static_cast<ParamValue*>(allocOwnedBlock(MM(), paramValueArraySlotBytes(slots), from));
}

void ParamValueArray::freeStorage()
{
    if (storage)
        freeOwnedBlock(MM(), storageMemoryManager, paramValueArraySlotBytes(capacity), storage);
    storage = nullptr;
    storageMemoryManager = nullptr;
}

void ParamValueArray::fillEmpty(uint32_t from, uint32_t to)
{
    for (uint32_t i = from; i < to; ++i)
        storage[i] = ParamValue();
}

bool ParamValueArray::growToHold(uint32_t index)
{
    if (index >= kLargeCount)
        log("PVA.resize this: %p old size: %d new size: %d\n", static_cast<void*>(this), int(count),
            int(index));
    if (storage && capacity > index)
        return true;
    const uint32_t newCapacity = grownCapacity(capacity, kDefaultCapacity, index);
    if (newCapacity == 0)
        return false;
    MemoryManager* from = nullptr;
    ParamValue* fresh = allocStorage(newCapacity, &from);
    if (!fresh)
        return false;
    // The fresh block is zero-filled: slots beyond the copied values read as float 0.0.
    if (storage) {
        memcpy(static_cast<void*>(fresh), storage, paramValueArraySlotBytes(count));
        freeStorage();
    }
    storage = fresh;
    storageMemoryManager = from;
    capacity = newCapacity;
    return true;
}

void ParamValueArray::refuseIndex(uint32_t index)
{
    panic("ParamValueArray, invalid index: %d\n", int(index));
}

// --- values ---

void ParamValueArray::setValueBeyondCount(uint32_t index, const ParamValue& value)
{
    // The bound is checked before growing: a wild index must not cost a huge allocation
    // only to be refused afterwards.
    if (index > kMaxIndex) {
        refuseIndex(index);
        return;
    }
    if ((index >= capacity || !storage) && !growToHold(index)) {
        refuseIndex(index);
        return;
    }
    storage[index] = value;
    if (index >= count)
        count = index + 1;
}

void ParamValueArray::insertAt(uint32_t index, const ParamValue& value)
{
    if (index >= count) {
        addValue(value);
        return;
    }
    if (count > kMaxIndex) {
        refuseIndex(count);
        return;
    }
    if (count >= capacity && !growToHold(count)) {
        refuseIndex(count);
        return;
    }
    memmove(static_cast<void*>(storage + index + 1), storage + index, paramValueArraySlotBytes(count - index));
    storage[index] = value;
    ++count;
}

void ParamValueArray::removeAt(uint32_t index)
{
    if (index >= count)
        return;
    memmove(static_cast<void*>(storage + index), storage + index + 1, paramValueArraySlotBytes(count - index - 1));
    --count;
    // The vacated slot forgets its value, so no stale object pointer lingers past the count.
    storage[count] = ParamValue();
}

void ParamValueArray::removeFirst(uint32_t n)
{
    n = n < count ? n : count;
    if (n == 0)
        return;
    memmove(static_cast<void*>(storage), storage + n, paramValueArraySlotBytes(count - n));
    for (uint32_t i = count - n; i < count; ++i)
        storage[i] = ParamValue();
    count -= n;
}

void ParamValueArray::removeValue(const ParamValue& value)
{
    const int32_t at = indexOf(value);
    if (at >= 0)
        removeAt(uint32_t(at));
}

int32_t ParamValueArray::indexOf(const ParamValue& value) const
{
    for (uint32_t i = 0; i < count; ++i) {
        if (storage[i] == value)
            return int32_t(i);
    }
    return -1;
}

uint32_t ParamValueArray::contains(const ParamValue& value) const { return indexOf(value) >= 0 ? 1 : 0; }

bool ParamValueArray::hasSameValues(const ParamValueArray* other) const
{
    if (!other || other->count != count)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        if (storage[i] != other->storage[i])
            return false;
    }
    return true;
}

void ParamValueArray::releaseObjectValues()
{
    for (uint32_t i = 0; i < count; ++i) {
        Object* obj = storage[i].getObject();
        // The slot is emptied first, so a release that reaches this array again finds no
        // reference to give back twice.
        if (storage[i].isObject())
            storage[i] = ParamValue();
        if (obj)
            obj->release();
    }
}

// --- walking and copying ---

void ParamValueArray::traverse(Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    for (uint32_t i = 0; i < count; ++i) {
        if (Object* obj = storage[i].getObject())
            visitor->visit(obj, arg);
    }
}

ParamValueArray* ParamValueArray::cloneIn(MemoryManager* mm)
{
    if (count >= kLargeCount)
        log("PVA.clone this: %p size: %d\n", static_cast<void*>(this), int(count));
    // Slots are copied as they are, as setValue copies them, in one block.
    ParamValueArray* copy = create(mm, capacity);
    if (!copy)
        return nullptr;
    if (copy->capacity >= count) {
        if (count > 0)
            memcpy(static_cast<void*>(copy->storage), storage, paramValueArraySlotBytes(count));
        copy->count = count;
        return copy;
    }
    for (uint32_t i = 0; i < count; ++i)
        copy->setValue(i, storage[i]);
    return copy;
}

Object* ParamValueArray::clone() { return cloneIn(MM()); }

Object* ParamValueArray::cloneWithMemoryManager(MemoryManager* mm) { return cloneIn(mm); }

// --- streaming ---
//
// A record holds, after the Object part, the empty segment of the Allocator level and then
// this level's segment: u32 count, then count values of 12 bytes each.

uint32_t ParamValueArray::localStreamSize()
{
    return ObjectOutputStream::kSegmentHeaderSize + 4 + count * kStreamValueSize;
}

uint32_t ParamValueArray::streamSize() { return Allocator::streamSize() + ParamValueArray::localStreamSize(); }

uint32_t ParamValueArray::totalStreamSize()
{
    // An object named twice is counted twice; the total is an upper bound, which is all
    // the writer checks it against.
    uint32_t total = streamSize();
    for (uint32_t i = 0; i < count; ++i) {
        if (Object* obj = storage[i].getObject())
            total += obj->totalStreamSize();
    }
    return total;
}

void ParamValueArray::writeReferencedObjects(ObjectOutputStream* out)
{
    Allocator::writeReferencedObjects(out);
    // Object values are written as reference numbers, so their objects must come first.
    for (uint32_t i = 0; i < count; ++i) {
        if (Object* obj = storage[i].getObject())
            out->writeObject(obj);
    }
}

void ParamValueArray::writeToStream(ObjectOutputStream* out)
{
    Allocator::writeToStream(out);
    out->writeSegmentHeader(this, ParamValueArray::localStreamSize());
    out->writeUInt(count);
    for (uint32_t i = 0; i < count; ++i)
        out->writeValue(storage[i]);
}

void ParamValueArray::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    Allocator::initFromStream(in, refNum);
    in->nextSegment();
    const uint32_t n = in->readUIntOrDefault(0);
    // The count comes from outside: storage is sized for it only up to a bound, and the
    // values read are those the segment really holds.
    initStorage(n < kReadCapacityLimit ? n : kReadCapacityLimit);
    readValues(in, n);
}

void ParamValueArray::readValues(ObjectInputStream* in, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i) {
        if (in->getError() != 0 || in->atSegmentEnd())
            return;
        if (i > kMaxIndex) {
            refuseIndex(i);
            return;
        }
        setValue(i, in->readValueOrDefault(ParamValue()));
    }
}

} // namespace ostrel_base
