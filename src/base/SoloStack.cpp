/*
 * Keeps pointers in one contiguous slot array, with push and pop working at its end. The counted
 * flag, set in create, decides both where the slots are allocated and whether a pushed pointer is
 * retained and later released, so the two modes share the rest of the code. push asks growToHold
 * for a larger array before the slots run out; growToHold copies the entries over and returns the
 * old array through freeSlots.
 */
#include "base/SoloStack.h"

#include "base/Array.h"
#include "base/Log.h"
#include "base/Visitor.h"

#include <cstdlib>
#include <cstring>

namespace ostrel_base {

SoloStack* SoloStack::create(MemoryManager* mm, bool counted, uint32_t capacity)
{
    SoloStack* stack = Object::construct<SoloStack>(mm);
    if (!stack)
        return nullptr;
    stack->initAutoreleased();
    stack->counted = counted;
    stack->capacity = capacity ? capacity : kDefaultCapacity;
    const size_t bytes = size_t(stack->capacity) * sizeof(void*);
    if (counted)
        stack->items = static_cast<void**>(allocOwnedBlock(stack->MM(), bytes, &stack->arrayMemoryManager));
    else
        stack->items = static_cast<void**>(calloc(1, bytes));
    // Capacity 0 with no items makes the next push try the allocation again through growToHold.
    if (!stack->items) {
        stack->capacity = 0;
        stack->panic("SoloStack, could not allocate new array data!");
    }
    return stack;
}

bool SoloStack::growToHold(uint32_t index)
{
    if (items && index < capacity)
        return true;
    const uint32_t newCapacity = grownCapacity(capacity, kDefaultCapacity, index);
    if (newCapacity == 0)
        return false;
    const size_t bytes = size_t(newCapacity) * sizeof(void*);
    MemoryManager* from = nullptr;
    void** fresh = counted ? static_cast<void**>(allocOwnedBlock(MM(), bytes, &from))
                           : static_cast<void**>(calloc(1, bytes));
    if (!fresh)
        return false;
    // Only the pointers move, so in counted mode their references pass to the new array without a
    // retain or release. freeSlots reads the old capacity as the block's size, hence capacity
    // changes afterwards.
    if (items) {
        memcpy(fresh, items, size_t(count) * sizeof(void*));
        freeSlots();
    }
    items = fresh;
    arrayMemoryManager = from;
    capacity = newCapacity;
    return true;
}

void SoloStack::freeSlots()
{
    if (counted)
        freeOwnedBlock(MM(), arrayMemoryManager, size_t(capacity) * sizeof(void*), items);
    else
        ::free(items);
    items = nullptr;
    arrayMemoryManager = nullptr;
}

void SoloStack::push(void* ptr)
{
    if (!ptr)
        return;
    // Growth starts one slot early: with capacity 8, the push made at count 7 already asks for a
    // larger array.
    if (count + 1 >= capacity && !growToHold(capacity + 1)) {
        panic("SoloStack, could not grow past: %d", int(capacity));
        return;
    }
    if (counted)
        static_cast<Object*>(ptr)->retain();
    items[count++] = ptr;
}

void* SoloStack::pop()
{
    if (count == 0)
        return nullptr;
    void* top = items[--count];
    items[count] = nullptr;
    if (counted && top)
        static_cast<Object*>(top)->release();
    return top;
}

void* SoloStack::peek() { return count ? items[count - 1] : nullptr; }

void SoloStack::deInit()
{
    if (counted) {
        for (uint32_t i = 0; i < count; ++i) {
            auto* obj = static_cast<Object*>(items[i]);
            items[i] = nullptr;
            if (obj)
                obj->release();
        }
    }
    count = 0;
    freeSlots();
    capacity = 0;
    Object::deInit();
}

void SoloStack::traverse(Visitor* visitor, void* arg)
{
    visitor->apply(this, arg);
    // Plain pointers need not be Objects, so they are not visited.
    if (!counted)
        return;
    for (uint32_t i = 0; i < count; ++i)
        visitor->visit(static_cast<Object*>(items[i]), arg);
}

void SoloStack::print() { outPrintf("SoloStack"); }

} // namespace ostrel_base
