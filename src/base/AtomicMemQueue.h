#pragma once
// Queues of (block, size) entries on which freed blocks travel home to their domain.
//
// Threads: AtomicMemQueue takes `add` from any number of threads (lock-free pushes) and is
// read by one consumer thread (beginRead, remove), the block's home domain.

#include "base/LockFreeStack.h"
#include "base/Object.h"

#include <atomic>

namespace ostrel_base {

class MQNode : public Object {
public:
    static constexpr uint32_t kTypeCode = fourCC("mqnd");
    static constexpr const char* kClassName = "MQNode";
    uint32_t getTypeCode() const override { return kTypeCode; }
    void print() override;

    std::atomic<MQNode*> next{nullptr};
    void* block = nullptr;
    uint32_t size = 0;
    uint32_t tag = 0;
};

class MemoryQueue : public Allocator {
public:
    static constexpr uint32_t kTypeCode = fourCC("memq");
    static constexpr const char* kClassName = "MemoryQueue";
    uint32_t getTypeCode() const override { return kTypeCode; }
    void print() override;

    // `init (capacity)` of the queue family; a name of its own, since Object::init takes a
    // u32 as well.
    virtual void initWithCapacity(uint32_t capacity);
    virtual int add(void* block, uint32_t size);
    virtual void beginRead();
    // 0 when an entry was taken, 1 when the queue is empty.
    virtual int remove(void** block, uint32_t* size);
    virtual uint32_t pendingCount();
};

class AtomicMemQueue : public MemoryQueue {
public:
    static constexpr uint32_t kTypeCode = fourCC("ammq");
    static constexpr const char* kClassName = "AtomicMemQueue";
    static constexpr uint32_t kDefaultCapacity = 32768;

    static AtomicMemQueue* create(MemoryManager* mm, uint32_t capacity);
    ~AtomicMemQueue() override;
    uint32_t getTypeCode() const override { return kTypeCode; }

    void initWithCapacity(uint32_t capacity) override;
    void deInit() override;
    int add(void* block, uint32_t size) override;
    void beginRead() override;
    int remove(void** block, uint32_t* size) override;
    uint32_t pendingCount() override;

    virtual int addTagged(void* block, uint32_t size, uint32_t tag);
    virtual int removeTagged(void** block, uint32_t* size, uint32_t* tag);

    uint32_t getCapacity() const { return capacity; }
    uint32_t getExtraNodes() const { return extraNodes.load(); }

private:
    static MQNode* newNode();
    void freeNodeList(MQNode* node);

    LockFreeStack<MQNode> freeNodes;
    LockFreeStack<MQNode> inStack;
    MQNode* readStack = nullptr; // the consumer's own: oldest entry on top
    uint32_t capacity = 0;
    std::atomic<uint32_t> extraNodes{0};
};

} // namespace ostrel_base
