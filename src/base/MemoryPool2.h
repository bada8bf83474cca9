#pragma once
// Block pool of one size class.
//
// Threads: alloc and free run on the owning domain's thread only and take no lock; the
// lists `_newBlocks`, `_nearlyFreeBlocks` and `_allocatedChunks` also take pushes from other
// threads (the dispatcher tops up the engine's pools), so they are lock-free stacks.

#include "base/LockFreeStack.h"

#include <atomic>
#include <cstdint>

namespace ostrel_base {

struct MPNode {
    std::atomic<MPNode*> next{nullptr};
    void* block = nullptr;
};

class MemoryPool {
public:
    virtual ~MemoryPool() = default;
    virtual void* alloc() = 0;
    virtual void free(void* block) = 0;
    virtual uint32_t freeCount() { return 0; }
    virtual uint32_t getBlockSize() { return blockSize; }
    virtual void report() {}
    virtual void print();
    virtual uint32_t check() { return 0; }
    virtual void topUp() {}
    virtual uint64_t totalBytes() { return 0; }

    MemoryPool* next = nullptr;
    uint32_t blockSize = 0;
    uint32_t blocksPerChunk = 0;
    uint32_t domainId = 0;
};

class MemoryPool2 : public MemoryPool {
public:
    MemoryPool2(uint32_t blockSize, uint32_t blocksPerChunk, bool locked);
    ~MemoryPool2() override;

    void* alloc() override;
    void free(void* block) override;
    uint32_t freeCount() override;
    void report() override;
    void print() override;
    uint32_t check() override;
    void topUp() override;
    uint64_t totalBytes() override;

    // Makes one chunk and pushes its blocks onto `_newBlocks`; safe from any thread.
    void allocateNewBlocks();

    // Blocks per chunk for a requested size: 128 up to 512 bytes, 16 up to 4096, 2 above.
    static uint32_t chunkCountForSize(uint32_t size);

    uint32_t getNumAllocs() const { return numAllocs; }
    uint32_t getNumFree() const { return numFree; }
    uint32_t getNumChunks() const { return numChk.load(); }
    uint32_t getErrorCount() const { return errorCount; }
    uint32_t freeBlocksLength() const;
    uint32_t nearlyFreeLength() const;
    uint32_t newBlocksLength() const;
    uint32_t spareNodesLength() const;

private:
    static uint32_t lengthOf(const MPNode* node);
    void refillFreeBlocks();
    void printList(const char* title, const MPNode* node) const;

    MPNode* _spareNodes = nullptr;
    MPNode* _freeBlocks = nullptr;
    LockFreeStack<MPNode> _nearlyFreeBlocks;
    LockFreeStack<MPNode> _newBlocks;
    LockFreeStack<MPNode> _allocatedChunks; // `block` holds the chunk
    bool locked = false;
    uint32_t numAllocs = 0;
    uint32_t numFree = 0;
    uint32_t errorCount = 0;
    std::atomic<uint32_t> numChk{0};
};

} // namespace ostrel_base
