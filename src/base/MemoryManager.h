#pragma once
// A domain's allocator: one pool per 16-byte size class up to `maxBlockSize`.
//
// Threads: alloc, free, freeFromDomain and drainMemoryQueues run on the owning domain's
// thread and take no lock. topUpPools may run on another thread (the dispatcher tops up the
// engine's pools) while the owner allocates. Blocks freed by another domain come home on an
// AtomicMemQueue and are freed by the owner at its next drain.

#include "base/Object.h"

#include <atomic>
#include <bitset>

namespace ostrel_base {

class ArrayList;
class AtomicMemQueue;
class MemoryPool2;

class MemoryManager : public Object {
public:
    static constexpr uint32_t kTypeCode = fourCC("mmgr");
    static constexpr const char* kClassName = "MemoryManager";
    static constexpr uint32_t kMaxDomains = 100;

    // Managers live on the general heap and are their own home manager.
    static MemoryManager* create(uint32_t maxBlockSize, bool locked);
    MemoryManager(uint32_t maxBlockSize, bool locked);
    ~MemoryManager() override;

    uint32_t getTypeCode() const override { return kTypeCode; }
    void setDomain(Object* domain) override;
    void initAutoreleased() override;
    void deInit() override;
    void destroy() override;

    void* alloc(uint32_t size);
    void free(uint32_t size, void* block);
    void freeFromDomain(uint32_t size, void* block, uint32_t homeDomainId);
    MemoryPool2* poolForSize(uint32_t size);

    Domain* getDomain() const { return domain; }
    uint32_t getDomainId() const;
    uint32_t getMaxBlockSize() const { return maxBlockSize; }
    bool isLocked() const { return locked; }

    void addMemoryQueueToRead(AtomicMemQueue* queue, uint32_t domainId, uint32_t retain);
    void addMemoryQueueForDomain(AtomicMemQueue* queue, uint32_t domainId, uint32_t retain);
    void removeMemoryQueueToRead(uint32_t domainId, uint32_t release);
    void removeMemoryQueueForDomain(uint32_t domainId, uint32_t release);
    AtomicMemQueue* memoryQueueToRead(uint32_t domainId) const;
    AtomicMemQueue* memoryQueueForDomain(uint32_t domainId) const;

    void drainMemoryQueues();
    void topUpPools();

    void report();
    static void printReportHeader();
    uint32_t getRecentAllocs() const { return recentAllocs; }
    uint32_t getRecentFrees() const { return recentFrees; }
    MemoryPool2* getLastPool() const { return lastPool; }

    static uint32_t sizeKey(uint32_t size) { return (size + 15u) / 16u; }

private:
    using RetainedSlots = std::bitset<kMaxDomains>;
    void setQueue(ArrayList* list, RetainedSlots& retained, AtomicMemQueue* queue, uint32_t domainId,
                  uint32_t retain);
    void removeQueue(ArrayList* list, RetainedSlots& retained, const char* name, uint32_t domainId,
                     uint32_t release);
    static void destroyQueueList(ArrayList*& list, RetainedSlots& retained);

    uint32_t maxBlockSize = 0;
    bool locked = false;
    uint32_t keyTableSize = 0;
    uint32_t recentAllocs = 0;
    uint32_t recentFrees = 0;
    // Grows only at its head, published with release order: another thread may walk it
    // (topUpPools) while the owner adds a pool.
    std::atomic<MemoryPool2*> poolList{nullptr};
    MemoryPool2** keyTable = nullptr;
    MemoryPool2* lastPool = nullptr;
    ArrayList* queuesForDomain = nullptr;
    ArrayList* queuesToRead = nullptr;
    // Which slots hold a reference (the side that made a queue pair retains it, the peer
    // stores it bare).
    RetainedSlots retainedForDomain;
    RetainedSlots retainedToRead;
    Domain* domain = nullptr;
};

} // namespace ostrel_base
