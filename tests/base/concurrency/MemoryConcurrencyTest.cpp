/*
 * Stresses pool memory shared between threads, in three independent tests. In the first, one
 * domain makes objects, a thread bound to a second domain releases them, and the first keeps
 * draining until its pool has counted every block back. The second drives the memory queue
 * directly, with a tag naming the producer of each entry. The third runs pool top-ups against an
 * owner that allocates and frees. Checks on totals wait until the other threads have been joined.
 */
#include "../BaseFixture.h"

#include "base/AtomicMemQueue.h"
#include "base/MemoryPool2.h"

#include <atomic>
#include <set>
#include <thread>
#include <vector>

using namespace ostrel_base;
using ostrel_test::LogCapture;
using ostrel_test::TestDomain;
using ostrel_test::connectMemQueues;
using ostrel_test::disconnectMemQueues;

namespace {
class Box : public Object {
public:
    static constexpr uint32_t kTypeCode = fourCC("box ");
    uint32_t getTypeCode() const override { return kTypeCode; }
    uint64_t value = 0;
};

} // namespace

// Tens of thousands of objects made in A are released on B's thread while A keeps draining:
// every block reaches home, whole.
TEST(MemoryConcurrency, BlocksReleasedAbroadAllComeHome)
{
    LogCapture logs;
    TestDomain a(1);
    TestDomain b(2);
    AtomicMemQueue *to, *from;
    connectMemQueues(a, b, to, from);

    constexpr int kCount = 40000;
    std::vector<Box*> made;
    a.bind();
    for (int i = 0; i < kCount; ++i) {
        Box* box = Object::construct<Box>(a.mm);
        box->init(0);
        box->value = uint64_t(i);
        made.push_back(box);
    }
    MemoryPool2* pool = a.mm->poolForSize(sizeof(Box));
    // The baseline is taken before the releaser starts, so the final difference counts just this
    // test's blocks.
    const uint32_t freedBefore = pool->getNumFree();

    std::atomic<bool> done{false};
    std::thread releaser([&] {
        Domain::setCurrentDomain(b.domain);
        for (Box* box : made)
            box->release();
        Domain::clearCurrentDomain(b.domain);
        done = true;
    });
    while (!done.load())
        a.drain();
    releaser.join();
    // The loop can leave after a drain that ran before the last releases; with the releaser
    // joined, this drain picks up what they queued.
    a.drain();
    EXPECT_EQ(pool->getNumFree(), freedBefore + kCount);
    EXPECT_EQ(pool->check(), 0u);

    disconnectMemQueues(a, b, to, from);
}

// Several producers and one consumer on one queue: each entry arrives exactly once.
TEST(MemoryConcurrency, AtomicMemQueueManyProducersOneConsumer)
{
    AtomicMemQueue* q = AtomicMemQueue::create(nullptr, 1024);
    constexpr int kProducers = 4, kEach = 20000;
    // Blocks carry their own links, so the entries are real 16-byte blocks.
    struct alignas(16) Slot {
        char bytes[16];
    };
    std::vector<Slot> slots(size_t(kProducers) * kEach);
    const auto base = reinterpret_cast<uintptr_t>(slots.data());
    std::atomic<int> running{kProducers};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&, p] {
            for (int i = 0; i < kEach; ++i)
                q->addTagged(&slots[size_t(p) * kEach + size_t(i)], 16, uint32_t(p));
            running--;
        });
    std::set<uintptr_t> seen;
    // Starts at -1 so that a producer's index 0 already counts as rising.
    std::vector<int> lastPerProducer(kProducers, -1);
    bool inOrder = true;
    auto drainAll = [&] {
        q->beginRead();
        void* block;
        uint32_t size, tag;
        while (q->removeTagged(&block, &size, &tag) == 0) {
            const auto v = reinterpret_cast<uintptr_t>(block);
            seen.insert(v);
            // Turns the address back into the producer's own index. Producer 2's entry 5 is slot
            // 40005, at byte offset 640080; 640080 / 16 - 2 * 20000 gives 5.
            const int index = int((v - base) / sizeof(Slot)) - int(tag) * kEach;
            inOrder = inOrder && index > lastPerProducer[tag];
            lastPerProducer[tag] = index;
        }
    };
    while (running.load() > 0)
        drainAll();
    for (auto& t : producers)
        t.join();
    drainAll();
    // The set hides a repeated block, but its index would not be greater than the last one, so
    // inOrder catches it; the size catches losses.
    EXPECT_EQ(seen.size(), size_t(kProducers * kEach));
    EXPECT_TRUE(inOrder);
    q->destroy();
}

// The dispatcher tops up the engine's pools while the engine allocates and frees.
TEST(MemoryConcurrency, TopUpFromAnotherThreadWhileOwnerAllocates)
{
    LogCapture logs;
    TestDomain engine(2, 1 << 16, true);
    MemoryPool2* pool = engine.mm->poolForSize(64);
    std::atomic<bool> stop{false};
    std::thread service([&] {
        while (!stop.load())
            engine.mm->topUpPools();
    });
    std::vector<void*> held;
    for (int round = 0; round < 200; ++round) {
        for (int i = 0; i < 300; ++i)
            held.push_back(engine.mm->alloc(64));
        for (void* block : held)
            engine.mm->free(64, block);
        held.clear();
    }
    stop = true;
    service.join();
    // Checked after the join, when no top-up can be changing the pool.
    EXPECT_EQ(pool->check(), 0u);
}
