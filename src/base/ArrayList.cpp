#include "base/ArrayList.h"

#include "base/Log.h"
#include "base/MemoryManager.h"
#include "base/ObjectInputStream.h"
#include "base/ObjectOutputStream.h"
#include "base/Visitor.h"

#include <cstdlib>
#include <cstring>

namespace ostrel_base {

namespace {

// Pointer values this low are never objects: a slot holding one was filled with garbage.
constexpr uintptr_t kLowestObjectAddress = 4096;

constexpr size_t slotBytes(uint64_t slots) { return size_t(slots) * sizeof(Object*); }

// An object at count 0 may already be back in its pool, which zeroes freed blocks, operation
// table included: no virtual call is safe on it. The type code that init cached is read
// instead, as plain characters ('.' for unprintable ones).
struct CachedTypeCode : Object {
    static void text(Object* obj, char (&out)[5])
    {
        const uint32_t code = obj->*(&CachedTypeCode::typeCode);
        for (int i = 0; i < 4; ++i) {
            const char c = char(code >> (24 - 8 * i));
            out[i] = (c >= 32 && c < 127) ? c : '.';
        }
        out[4] = 0;
    }
};

void cachedTypeCodeText(Object* obj, char (&out)[5]) { CachedTypeCode::text(obj, out); }

} // namespace

// --- owned memory ---

void* allocOwnedBlock(MemoryManager* mm, size_t size, MemoryManager** from)
{
    // Blocks too large for the manager's pools come from the heap and are recorded as such,
    // so they can be freed again (a manager refuses to free a block larger than its pools).
    if (mm && size <= mm->getMaxBlockSize()) {
        *from = mm;
        return mm->alloc(uint32_t(size));
    }
    *from = nullptr;
    return calloc(1, size);
}

void freeOwnedBlock(MemoryManager* current, MemoryManager* from, size_t size, void* block)
{
    if (!block)
        return;
    if (!from) {
        ::free(block);
        return;
    }
    // Two managers of one domain id (managers not yet bound to a domain) cannot be told
    // apart by the memory queues, so the block goes straight back to its own pool.
    if (!current || current == from || current->getDomainId() == from->getDomainId()) {
        from->free(uint32_t(size), block);
        return;
    }
    current->freeFromDomain(uint32_t(size), block, from->getDomainId());
}

uint32_t grownCapacity(uint32_t capacity, uint32_t defaultCapacity, uint32_t index)
{
    const uint64_t base = capacity ? capacity : defaultCapacity;
    const uint64_t grown = (uint64_t(index) / base + 1) * base;
    return grown > UINT32_MAX ? 0 : uint32_t(grown);
}

// --- stream totals ---

namespace {
thread_local uint32_t tTotalDepth = 0;
thread_local uint32_t tTotalWork = 0;
} // namespace

StreamTotal::StreamTotal(uint32_t own) : sum(own)
{
    // The outermost container of one question starts a fresh work budget.
    if (tTotalDepth == 0)
        tTotalWork = 0;
    ++tTotalDepth;
}

StreamTotal::~StreamTotal() { --tTotalDepth; }

void StreamTotal::add(Object* child)
{
    if (!child || sum == kUnknown)
        return;
    if (tTotalDepth > kMaxDepth || ++tTotalWork > kMaxWork) {
        sum = kUnknown;
        return;
    }
    const uint64_t total = uint64_t(sum) + child->totalStreamSize();
    sum = total >= kUnknown ? kUnknown : uint32_t(total);
}

// --- creation ---

ArrayList* ArrayList::create(MemoryManager* mm, uint32_t capacity) { return create(mm, 1, capacity); }

ArrayList* ArrayList::create(MemoryManager* mm, uint32_t autorelease, uint32_t capacity)
{
    ArrayList* list = Object::construct<ArrayList>(mm);
    if (!list) {
        outPrintf("PNK ArrayList, could not allocate a new array!\n");
        return nullptr;
    }
    list->init(autorelease, capacity);
    return list;
}

void ArrayList::init(uint32_t autorelease) { init(autorelease, 0); }

void ArrayList::init(uint32_t autorelease, uint32_t newCapacity)
{
    // A list initialised twice gives back what it held before taking new slots.
    if (items) {
        releaseAll();
        freeSlots();
    }
    Allocator::init(autorelease);
    count = 0;
    capacity = newCapacity ? newCapacity : kDefaultCapacity;
    items = static_cast<Object**>(allocOwnedBlock(MM(), slotBytes(capacity), &arrayMemoryManager));
    if (!items) {
        capacity = 0;
        panic("ArrayList, could not allocate new array data!");
    }
}

void ArrayList::deInit()
{
    releaseAll();
    freeSlots();
    capacity = 0;
    Allocator::deInit();
}

// --- growth ---

bool ArrayList::growToHold(uint32_t index)
{
    if (items && index < capacity)
        return true;
    const uint32_t newCapacity = grownCapacity(capacity, kDefaultCapacity, index);
    return newCapacity != 0 && resizeSlots(newCapacity);
}

bool ArrayList::resizeSlots(uint32_t newCapacity)
{
    MemoryManager* from = nullptr;
    auto* fresh = static_cast<Object**>(allocOwnedBlock(MM(), slotBytes(newCapacity), &from));
    if (!fresh)
        return false;
    if (items) {
        memcpy(fresh, items, slotBytes(count));
        freeSlots();
    }
    items = fresh;
    arrayMemoryManager = from;
    capacity = newCapacity;
    return true;
}

bool ArrayList::growForOneMore()
{
    if (count + 1 >= capacity)
        return growToHold(capacity + 1);
    return items != nullptr;
}

void ArrayList::freeSlots()
{
    freeOwnedBlock(MM(), arrayMemoryManager, slotBytes(capacity), items);
    items = nullptr;
    arrayMemoryManager = nullptr;
}

// --- storing ---

Object* ArrayList::last() { return count ? items[count - 1] : nullptr; }

uint32_t ArrayList::add(Object* obj)
{
    if (!growForOneMore()) {
        panic("ArrayList, invalid index: %d", int(count));
        return count;
    }
    if (obj)
        obj->retain();
    items[count++] = obj;
    return count;
}

void ArrayList::set(uint32_t index, Object* obj)
{
    if (!growToHold(index)) {
        panic("ArrayList, invalid index: %d", int(index));
        return;
    }
    if (obj)
        obj->retain();
    Object* old = items[index];
    items[index] = obj;
    if (count <= index)
        count = index + 1;
    // Released last, so a list reached again from the old object's deInit is consistent.
    if (old)
        old->release();
}

void ArrayList::setUnretained(uint32_t index, Object* obj)
{
    if (!growToHold(index)) {
        panic("ArrayList, invalid index: %d", int(index));
        return;
    }
    items[index] = obj;
    if (count <= index)
        count = index + 1;
}

void ArrayList::clearUnretained(uint32_t index)
{
    if (items && index < capacity)
        items[index] = nullptr;
}

uint32_t ArrayList::insertAt(Object* obj, int32_t index)
{
    if (!growForOneMore()) {
        panic("ArrayList, invalid index: %d", int(index));
        return count;
    }
    const uint32_t at = uint32_t(index);
    if (at >= count)
        return add(obj);
    memmove(items + at + 1, items + at, slotBytes(count - at));
    if (obj)
        obj->retain();
    items[at] = obj;
    return ++count;
}

void ArrayList::addAll(Array* other)
{
    if (!other)
        return;
    const uint32_t n = other->size();
    for (uint32_t i = 0; i < n; ++i)
        add(other->get(i));
}

void ArrayList::addRange(Array* other, uint32_t from, uint32_t to)
{
    if (!other)
        return;
    const uint32_t end = to < other->size() ? to : other->size();
    for (uint32_t i = from; i < end; ++i)
        add(other->get(i));
}

// --- searching ---

uint32_t ArrayList::containsPointer(const void* ptr) { return indexOfPointer(ptr) >= 0 ? 1 : 0; }

uint32_t ArrayList::contains(Object* obj)
{
    for (uint32_t i = 0; i < count; ++i) {
        if (items[i] && items[i]->equals(obj))
            return 1;
    }
    return 0;
}

int32_t ArrayList::indexOfPointer(const void* ptr)
{
    for (uint32_t i = 0; i < count; ++i) {
        if (items[i] == ptr)
            return int32_t(i);
    }
    return -1;
}

uint32_t ArrayList::firstOpenIndex()
{
    for (uint32_t i = 0; i < count; ++i) {
        if (!items[i])
            return i;
    }
    return count;
}

// --- removing ---

void ArrayList::moveDown(uint32_t index)
{
    memmove(items + index, items + index + 1, slotBytes(count - index - 1));
    items[--count] = nullptr;
}

void ArrayList::remove(Object* obj)
{
    for (uint32_t i = 0; i < count; ++i) {
        Object* item = items[i];
        if (item && item->equals(obj)) {
            moveDown(i);
            item->release();
            return;
        }
    }
}

void ArrayList::removeAt(uint32_t index)
{
    if (index >= count)
        return;
    Object* item = items[index];
    moveDown(index);
    if (item)
        item->release();
}

void ArrayList::removeFirst(uint32_t n)
{
    n = n < count ? n : count;
    if (n == 0)
        return;
    for (uint32_t i = 0; i < n; ++i)
        releaseChecked(i);
    memmove(items, items + n, slotBytes(count - n));
    for (uint32_t i = count - n; i < count; ++i)
        items[i] = nullptr;
    count -= n;
}

void ArrayList::removeAll() { releaseAll(); }

void ArrayList::releaseChecked(uint32_t index)
{
    Object* item = items[index];
    items[index] = nullptr;
    if (!item)
        return;
    if (reinterpret_cast<uintptr_t>(item) < kLowestObjectAddress) {
        panic("ArrayList, garbage item, this: %d rc: %d dom: %d", int(reinterpret_cast<intptr_t>(this)),
              int(refCount), int(getDomainId()));
        return;
    }
    if (item->getRefCount() == 0) {
        char text[5];
        cachedTypeCodeText(item, text);
        logAt(kLogPlain, "double release: %s\n", text);
        logWarning("ArrayList, double release! this: %p: item %p", static_cast<void*>(this),
                   static_cast<void*>(item));
        return;
    }
    item->release();
}

void ArrayList::releaseAll()
{
    // The size is read again on every step: releasing may store into this list again.
    for (uint32_t i = 0; i < count; ++i)
        releaseChecked(i);
    count = 0;
}

// --- sorting ---

void ArrayList::sort()
{
    if (count < 2)
        return;
    for (uint32_t i = 1; i < count; ++i) {
        if (items[i]->compareTo(items[i - 1]) < 0) {
            sortRange(0, count - 1);
            return;
        }
    }
}

void ArrayList::sortRange(uint32_t lo, uint32_t hi)
{
    while (lo < hi) {
        const uint32_t p = partition(lo, hi);
        const uint32_t m = p == hi ? p - 1 : p;
        sortRange(lo, m);
        lo = m + 1;
    }
}

uint32_t ArrayList::partition(uint32_t lo, uint32_t hi)
{
    Object* pivot = items[lo];
    uint32_t i = lo;
    uint32_t j = hi;
    for (;;) {
        int32_t c = items[j]->compareTo(pivot);
        while (j > lo && c >= 0)
            c = items[--j]->compareTo(pivot);
        c = items[i]->compareTo(pivot);
        while (i < j && c < 0)
            c = items[++i]->compareTo(pivot);
        if (i >= j)
            return j;
        // Both slots stay inside the list, so the references it holds are unchanged.
        Object* t = items[i];
        items[i] = items[j];
        items[j] = t;
    }
}

// --- stream form ---

void ArrayList::initFromStream(ObjectInputStream* in, uint32_t refNum)
{
    // The Allocator level inits the list (with the default slots) and reads its segment.
    Allocator::initFromStream(in, refNum);
    in->enterSegmentAfterAllocator();
    const uint32_t n = in->readUIntOrDefault(0);
    const uint32_t first = n == 0 ? kDefaultCapacity : (n < kStreamSlotsUpFront ? n : kStreamSlotsUpFront);
    if (first != capacity && !resizeSlots(first)) {
        panic("ArrayList, could not allocate new array data!");
        return;
    }
    uint32_t i = 0;
    for (; i < n && !in->atSegmentEnd(); ++i)
        set(i, in->readObjectRefOrDefault(nullptr));
    if (i < n) {
        logError("ArrayList.initFromStream, %u items announced but %u in the stream\n", n, i);
        in->noteDropped();
        // The slots taken for the announced count go back: what a damaged record keeps
        // follows what it really held.
        const uint32_t fit = count > kDefaultCapacity ? count : kDefaultCapacity;
        if (capacity > fit)
            resizeSlots(fit);
        return;
    }
    // A large list got its slots step by step; it ends with exactly the written count.
    if (capacity != n && n > kStreamSlotsUpFront)
        resizeSlots(n);
}

void ArrayList::writeReferencedObjects(ObjectOutputStream* out)
{
    Allocator::writeReferencedObjects(out);
    for (uint32_t i = 0; i < count; ++i) {
        if (items[i])
            out->writeObject(items[i]);
    }
}

void ArrayList::writeToStream(ObjectOutputStream* out)
{
    Allocator::writeToStream(out);
    out->writeSegmentHeader(this, ArrayList::localStreamSize());
    out->writeUInt(count);
    for (uint32_t i = 0; i < count; ++i)
        out->writeObjectRef(items[i]);
}

uint32_t ArrayList::localStreamSize()
{
    const uint64_t size = ObjectOutputStream::kSegmentHeaderSize + 4 + 4 * uint64_t(count);
    return size > UINT32_MAX ? UINT32_MAX : uint32_t(size);
}

uint32_t ArrayList::streamSize() { return Allocator::streamSize() + ArrayList::localStreamSize(); }

uint32_t ArrayList::totalStreamSize()
{
    StreamTotal total(streamSize());
    for (uint32_t i = 0; i < count; ++i)
        total.add(items[i]);
    return total.value();
}

// --- walking and copying ---

void ArrayList::traverse(Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    for (uint32_t i = 0; i < count; ++i) {
        if (items[i])
            items[i]->traverse(visitor, arg);
    }
}

ArrayList* ArrayList::emptyCopy(MemoryManager* mm)
{
    ArrayList* copy = create(mm, 1, capacity);
    if (copy && copy->getRefCount() == 0)
        logError("Array.clone: %p zeroRefCount!", static_cast<void*>(this));
    return copy;
}

// `mm` null: each object copied by its clone, else by its cloneWithMemoryManager (mm).
void ArrayList::cloneInto(ArrayList* copy, MemoryManager* mm)
{
    for (uint32_t i = 0; i < count; ++i) {
        Object* item = items[i];
        Object* dup = nullptr;
        if (item) {
            dup = mm ? item->cloneWithMemoryManager(mm) : item->clone();
            if (dup && dup->getRefCount() == 0)
                logError("Array.cloneValue: %p zeroRefCount!", static_cast<void*>(dup));
        }
        // An object that cannot be copied leaves a hole, so the indices still match.
        copy->set(i, dup);
        if (copy->getRefCount() == 0)
            logError("Array.clone: %p zeroRefCount!", static_cast<void*>(this));
    }
}

Object* ArrayList::clone()
{
    ArrayList* copy = emptyCopy(MM());
    if (copy)
        cloneInto(copy, nullptr);
    return copy;
}

Object* ArrayList::cloneWithMemoryManager(MemoryManager* mm)
{
    ArrayList* copy = emptyCopy(mm);
    if (copy)
        cloneInto(copy, mm);
    return copy;
}

Object* ArrayList::deepCopy() { return clone(); }

Object* ArrayList::shallowCopy()
{
    ArrayList* copy = emptyCopy(MM());
    if (!copy)
        return nullptr;
    for (uint32_t i = 0; i < count; ++i)
        copy->set(i, items[i]);
    return copy;
}

void ArrayList::print()
{
    outPrintf("[ArrayList (%p: size: %d\n", static_cast<void*>(this), int(count));
    for (uint32_t i = 0; i < count; ++i) {
        if (items[i])
            items[i]->print();
        else
            outPrintf("null");
        outPrintf("\n");
    }
    outPrintf("]\n");
}

} // namespace ostrel_base
