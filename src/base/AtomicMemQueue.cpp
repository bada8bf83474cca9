#include "base/AtomicMemQueue.h"

#include "base/Log.h"

namespace ostrel_base {

// --- MemoryQueue: the interface only ---

void MemoryQueue::print() { outPrintf("[MemoryQueue: %p]\n", static_cast<void*>(this)); }
void MemoryQueue::initWithCapacity(uint32_t) { initAutoreleased(); }

int MemoryQueue::add(void*, uint32_t)
{
    logAt(kLogPanic, "deprecated method\n");
    return 0;
}

void MemoryQueue::beginRead() {}

int MemoryQueue::remove(void**, uint32_t*)
{
    logAt(kLogPanic, "deprecated method\n");
    return 0;
}

uint32_t MemoryQueue::pendingCount() { return 0; }

// --- AtomicMemQueue ---

AtomicMemQueue* AtomicMemQueue::create(MemoryManager* mm, uint32_t capacity)
{
    AtomicMemQueue* queue = Object::construct<AtomicMemQueue>(mm);
    if (queue)
        queue->initWithCapacity(capacity);
    return queue;
}

void AtomicMemQueue::initWithCapacity(uint32_t capacity_)
{
    MemoryQueue::initWithCapacity(capacity_);
    capacity = capacity_;
}

// Blocks still on the queue belong to a domain that is going away with it; they are not
// ours to free.
void AtomicMemQueue::deInit()
{
    readStack = nullptr;
    inStack.store(nullptr, std::memory_order_relaxed);
    MemoryQueue::deInit();
}

int AtomicMemQueue::addTagged(void* block, uint32_t size, uint32_t tag)
{
    // A block carries its own link, so one without memory of its own cannot travel.
    if (!block || size == 0 || reinterpret_cast<uintptr_t>(block) <= 999) {
        outPrintf("MEM ERR, AtomicMemQ.add, null or empty block!");
        refused.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    push(block, size, tag);
    return 0;
}

int AtomicMemQueue::add(void* block, uint32_t size) { return addTagged(block, size, 0); }

void AtomicMemQueue::beginRead()
{
    if (!inStack.load(std::memory_order_relaxed))
        return;
    // Taken newest first; turning the chain over onto the read stack puts the oldest on top.
    InTransit* entry = inStack.exchange(nullptr, std::memory_order_acquire);
    while (entry) {
        InTransit* next = entry->next;
        entry->next = readStack;
        readStack = entry;
        entry = next;
    }
}

int AtomicMemQueue::removeTagged(void** block, uint32_t* size, uint32_t* tag)
{
    InTransit* entry = readStack;
    if (!entry)
        return 1;
    readStack = entry->next;
    *block = entry;
    *size = entry->size;
    if (tag)
        *tag = entry->tag;
    return 0;
}

int AtomicMemQueue::remove(void** block, uint32_t* size) { return removeTagged(block, size, nullptr); }

uint32_t AtomicMemQueue::pendingCount()
{
    uint32_t n = 0;
    for (InTransit* entry = readStack; entry; entry = entry->next)
        ++n;
    return n;
}

} // namespace ostrel_base
