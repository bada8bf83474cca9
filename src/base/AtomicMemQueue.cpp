#include "base/AtomicMemQueue.h"

#include "base/Log.h"

namespace ostrel_base {

void MQNode::print() { outPrintf("MQNode[%p]", block); }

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

AtomicMemQueue::~AtomicMemQueue()
{
    freeNodeList(readStack);
    readStack = nullptr;
    freeNodeList(inStack.takeAll());
    freeNodeList(freeNodes.takeAll());
}

MQNode* AtomicMemQueue::newNode() { return new MQNode; }

void AtomicMemQueue::freeNodeList(MQNode* node)
{
    while (node) {
        MQNode* next = node->next.load(std::memory_order_relaxed);
        delete node;
        node = next;
    }
}

void AtomicMemQueue::initWithCapacity(uint32_t capacity_)
{
    MemoryQueue::initWithCapacity(capacity_);
    capacity = capacity_;
    for (uint32_t i = 0; i < capacity; ++i)
        freeNodes.push(newNode());
}

void AtomicMemQueue::deInit()
{
    freeNodeList(readStack);
    readStack = nullptr;
    MemoryQueue::deInit();
}

int AtomicMemQueue::addTagged(void* block, uint32_t size, uint32_t tag)
{
    if (!block || size == 0)
        outPrintf("MEM ERR, AtomicMemQ.add, null or empty block!");
    MQNode* node = freeNodes.pop();
    if (!node) {
        // Never refuse a block: past its capacity the queue grows.
        node = newNode();
        extraNodes.fetch_add(1, std::memory_order_relaxed);
    }
    node->block = block;
    node->size = size;
    node->tag = tag;
    inStack.push(node);
    return 0;
}

int AtomicMemQueue::add(void* block, uint32_t size) { return addTagged(block, size, 0); }

void AtomicMemQueue::beginRead()
{
    // The taken list is newest first; reversing it onto the read stack puts the oldest on top.
    MQNode* node = inStack.takeAll();
    while (node) {
        MQNode* next = node->next.load(std::memory_order_relaxed);
        node->next.store(readStack, std::memory_order_relaxed);
        readStack = node;
        node = next;
    }
}

int AtomicMemQueue::removeTagged(void** block, uint32_t* size, uint32_t* tag)
{
    MQNode* node = readStack;
    if (!node)
        return 1;
    readStack = node->next.load(std::memory_order_relaxed);
    *block = node->block;
    *size = node->size;
    if (tag)
        *tag = node->tag;
    node->block = nullptr;
    node->size = 0;
    freeNodes.push(node);
    return 0;
}

int AtomicMemQueue::remove(void** block, uint32_t* size) { return removeTagged(block, size, nullptr); }

uint32_t AtomicMemQueue::pendingCount()
{
    uint32_t n = 0;
    for (MQNode* node = readStack; node; node = node->next.load(std::memory_order_relaxed))
        ++n;
    return n;
}

} // namespace ostrel_base
