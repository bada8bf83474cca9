#pragma once
// Queues of (block, size) entries on which freed blocks travel home to their domain.
//
// Threads: AtomicMemQueue takes `add` from any number of threads (lock-free pushes) and is
// read by one consumer thread (beginRead, remove), the block's home domain.

#include "base/Object.h"

#include <atomic>

namespace ostrel_base {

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

// Blocks travel in their own memory: a queued block holds the link to the next one and its
// size and tag, so nothing is allocated and no node is shared between the two threads. A
// producer pushes with one compare-and-swap; the consumer takes everything with one swap and
// turns it over, oldest first. There is no capacity to run out of.
class AtomicMemQueue : public MemoryQueue {
public:
    static constexpr uint32_t kTypeCode = fourCC("ammq");
    static constexpr const char* kClassName = "AtomicMemQueue";
    static constexpr uint32_t kDefaultCapacity = 32768;

    // The head of a block on its way.
    struct InTransit {
        InTransit* next;
        uint32_t size;
        uint32_t tag;
    };

    static AtomicMemQueue* create(MemoryManager* mm, uint32_t capacity);
    uint32_t getTypeCode() const override { return kTypeCode; }

    void initWithCapacity(uint32_t capacity) override;
    void deInit() override;
    int add(void* block, uint32_t size) override;
    void beginRead() override;
    int remove(void** block, uint32_t* size) override;
    uint32_t pendingCount() override;

    // A block must be at least 16 bytes (every pool block is) and nobody else's any more.
    virtual int addTagged(void* block, uint32_t size, uint32_t tag);
    virtual int removeTagged(void** block, uint32_t* size, uint32_t* tag);

    // The owning manager's fast paths: `push` takes a block known to be sound (at least 16
    // bytes, a real address); `takeRead` hands the consumer the whole read stack, oldest
    // first, linked through `InTransit::next`.
    void push(void* block, uint32_t size, uint32_t tag = 0)
    {
        auto* entry = static_cast<InTransit*>(block);
        entry->size = size;
        entry->tag = tag;
        InTransit* top = inStack.load(std::memory_order_relaxed);
        do {
            entry->next = top;
        } while (!inStack.compare_exchange_weak(top, entry, std::memory_order_release, std::memory_order_relaxed));
    }
    InTransit* takeRead()
    {
        InTransit* taken = readStack;
        readStack = nullptr;
        return taken;
    }

    // The capacity asked for at init; blocks beyond it need nothing extra.
    uint32_t getCapacity() const { return capacity; }
    // Blocks refused because they could not carry themselves (null or a bad address).
    uint32_t getRefused() const { return refused.load(std::memory_order_relaxed); }

private:
    // Producers change the stack head, the consumer its read stack: padding keeps them on
    // lines of their own (pool blocks are only 16-byte aligned, so padding rather than alignas).
    [[maybe_unused]] char padBefore[64] = {};
    std::atomic<InTransit*> inStack{nullptr}; // newest first
    [[maybe_unused]] char padBetween[64] = {};
    InTransit* readStack = nullptr;           // the consumer's own: oldest on top
    uint32_t capacity = 0;
    std::atomic<uint32_t> refused{0};
};

} // namespace ostrel_base
