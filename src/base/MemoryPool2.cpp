#include "base/MemoryPool2.h"

#include "base/Log.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace ostrel_base {

void MemoryPool::print() { outPrintf("  MemoryPool: %p numBlocks: %lu\n", static_cast<void*>(this), 0ul); }

uint32_t MemoryPool2::chunkCountForSize(uint32_t size)
{
    if (size <= 512)
        return 128;
    if (size <= 4096)
        return 16;
    return 2;
}

MemoryPool2::MemoryPool2(uint32_t blockSize_, uint32_t blocksPerChunk_, bool locked_)
{
    blockSize = blockSize_;
    blocksPerChunk = blocksPerChunk_;
    locked = locked_;
}

// A pool ends only with its manager, when the domain is gone and nothing lives in its blocks
// any more: chunks and node records go back to the heap.
MemoryPool2::~MemoryPool2()
{
    const size_t bytes = size_t(blocksPerChunk) * blockSize;
    for (MPNode* chunk = _allocatedChunks.peek(); chunk; chunk = chunk->next.load(std::memory_order_relaxed)) {
        if (locked)
            munlock(chunk->block, bytes);
        ::free(chunk->block);
    }
    auto freeNodes = [](MPNode* node) {
        while (node) {
            MPNode* next = node->next.load(std::memory_order_relaxed);
            delete node;
            node = next;
        }
    };
    freeNodes(_spareNodes);
    freeNodes(_freeBlocks);
    freeNodes(_nearlyFreeBlocks.takeAll());
    freeNodes(_newBlocks.takeAll());
    freeNodes(_allocatedChunks.takeAll());
}

void MemoryPool2::refillFreeBlocks()
{
    MPNode* taken = _nearlyFreeBlocks.takeAll();
    if (!taken)
        taken = _newBlocks.takeAll();
    if (!taken) {
        allocateNewBlocks();
        taken = _newBlocks.takeAll();
    }
    // Pushing node by node reverses the taken list: the node returned or made first is
    // used first.
    while (taken) {
        MPNode* next = taken->next.load(std::memory_order_relaxed);
        taken->next.store(_freeBlocks, std::memory_order_relaxed);
        _freeBlocks = taken;
        taken = next;
    }
}

void* MemoryPool2::alloc()
{
    for (;;) {
        if (!_freeBlocks)
            refillFreeBlocks();
        if (!_freeBlocks) {
            outPrintf("MEM ERR, MP2 PANIC, cannot alloc memory!");
            ++errorCount;
            return nullptr;
        }
        MPNode* node = _freeBlocks;
        _freeBlocks = node->next.load(std::memory_order_relaxed);
        void* block = node->block;
        uint64_t head = 0;
        if (block)
            memcpy(&head, block, sizeof head);
        if (block && head == 0) {
            node->block = nullptr;
            node->next.store(_spareNodes, std::memory_order_relaxed);
            _spareNodes = node;
            ++numAllocs;
            return block;
        }
        // A free block is all zeros: one that is not was written after it was freed, so it is
        // never handed out again.
        if (block)
            outPrintf("MEM ERR, MP2, block already allocated! %p\n", block);
        else
            outPrintf("MEM ERR, MP2.alloc, attempt to alloc NULL block!, node: %p size: %lu\n",
                      static_cast<void*>(node), static_cast<unsigned long>(blockSize));
        ++errorCount;
        delete node;
    }
}

void MemoryPool2::free(void* block)
{
    MPNode* node = _spareNodes;
    if (!node) {
        outPrintf("MEM ERR, MP2.free, out of MPNodes dom: %u size: %u block: %p!\n", domainId,
                  blockSize, block);
        ++errorCount;
        return;
    }
    if (!block) {
        outPrintf("MEM ERR, MP2.free, attempt to free NULL block!");
        ++errorCount;
        return;
    }
    _spareNodes = node->next.load(std::memory_order_relaxed);
    memset(block, 0, blockSize);
    node->block = block;
    _nearlyFreeBlocks.push(node);
    ++numFree;
}

void MemoryPool2::allocateNewBlocks()
{
    const size_t bytes = size_t(blocksPerChunk) * blockSize;
    void* chunk = nullptr;
    if (locked) {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        const size_t rounded = (bytes + page - 1) / page * page;
        if (posix_memalign(&chunk, page, rounded) == 0) {
            memset(chunk, 0, rounded);
            if (mlock(chunk, rounded) != 0)
                outPrintf("MEM ERR MemoryPool2.allocateNewBlocks, MLOCK FAILED, buff: %p ERR: %d\n",
                          chunk, errno);
        } else {
            chunk = nullptr;
        }
    }
    if (!chunk)
        chunk = calloc(1, bytes);
    if (!chunk) {
        outPrintf("MEM ERR, MP2, mem pool malloc failed!, blockSize: %lu\n",
                  static_cast<unsigned long>(blockSize));
        return;
    }
    // Link the chunk's blocks in address order, then publish them with one swap.
    char* base = static_cast<char*>(chunk);
    MPNode* first = nullptr;
    MPNode* last = nullptr;
    for (uint32_t i = 0; i < blocksPerChunk; ++i) {
        MPNode* node = new MPNode;
        node->block = base + size_t(i) * blockSize;
        node->next.store(first, std::memory_order_relaxed);
        if (!last)
            last = node;
        first = node;
    }
    if (first)
        _newBlocks.pushChain(first, last);
    numChk.fetch_add(1);
    MPNode* record = new MPNode;
    record->block = chunk;
    _allocatedChunks.push(record);
}

void MemoryPool2::topUp()
{
    if (_newBlocks.empty())
        allocateNewBlocks();
}

uint32_t MemoryPool2::lengthOf(const MPNode* node)
{
    uint32_t n = 0;
    for (; node; node = node->next.load(std::memory_order_relaxed))
        ++n;
    return n;
}

uint32_t MemoryPool2::freeBlocksLength() const { return lengthOf(_freeBlocks); }
uint32_t MemoryPool2::nearlyFreeLength() const { return lengthOf(_nearlyFreeBlocks.peek()); }
uint32_t MemoryPool2::newBlocksLength() const { return lengthOf(_newBlocks.peek()); }
uint32_t MemoryPool2::spareNodesLength() const { return lengthOf(_spareNodes); }

uint32_t MemoryPool2::freeCount() { return freeBlocksLength() + nearlyFreeLength() + newBlocksLength(); }

uint64_t MemoryPool2::totalBytes() { return uint64_t(numChk.load()) * blockSize * blocksPerChunk; }

void MemoryPool2::report()
{
    const uint32_t out = spareNodesLength();
    const uint32_t total = numChk.load() * blocksPerChunk;
    const uint32_t listed = out + freeBlocksLength() + nearlyFreeLength() + newBlocksLength();
    outPrintf("%12p %8lu %8d %8d %8d %8d %8d %8d %8lu %8lu %8d %8lu   %lu    %lu\n",
              static_cast<void*>(this), static_cast<unsigned long>(blockSize), int(numAllocs),
              int(numFree), int(out), int(freeBlocksLength()), int(nearlyFreeLength()),
              int(newBlocksLength()), static_cast<unsigned long>(numChk.load()),
              static_cast<unsigned long>(blocksPerChunk), int(total),
              static_cast<unsigned long>(errorCount),
              static_cast<unsigned long>(numAllocs - numFree == out),
              static_cast<unsigned long>(listed == total));
}

uint32_t MemoryPool2::check()
{
    uint32_t failed = 0;
    const uint32_t out = spareNodesLength();
    if (numAllocs - numFree != out) {
        outPrintf("MP2.check, ERR allocs - frees (%u) != blocks out (%u), size: %u\n",
                  numAllocs - numFree, out, blockSize);
        ++failed;
    }
    const uint32_t listed = out + freeBlocksLength() + nearlyFreeLength() + newBlocksLength();
    if (listed != numChk.load() * blocksPerChunk) {
        outPrintf("MP2.check, ERR listed blocks (%u) != chunk blocks (%u), size: %u\n", listed,
                  numChk.load() * blocksPerChunk, blockSize);
        ++failed;
    }
    if (errorCount != 0)
        outPrintf("MP2.check, ERR error count: %u, size: %u\n", errorCount, blockSize);
    return failed + errorCount;
}

void MemoryPool2::printList(const char* title, const MPNode* node) const
{
    outPrintf("%s\n", title);
    for (; node; node = node->next.load(std::memory_order_relaxed))
        outPrintf("  MPNode: %p mem: %p\n", static_cast<const void*>(node), node->block);
}

void MemoryPool2::print()
{
    printList("MP2: _freeBlocks: ", _freeBlocks);
    printList("MP2: _nearlyFreeBlocks: ", _nearlyFreeBlocks.peek());
    printList("MP2: _allocatedChunks: ", _allocatedChunks.peek());
}

} // namespace ostrel_base
