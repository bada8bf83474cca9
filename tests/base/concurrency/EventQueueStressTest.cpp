#include "../BaseFixture.h"

#include "base/AtomicMemQueue.h"
#include "base/AtomicQueue.h"
#include "base/MemoryPool2.h"
#include "base/String.h"
#include "base/Visitor.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace ostrel_base;
using ostrel_test::LogCapture;
using ostrel_test::TestDomain;
using ostrel_test::connectMemQueues;
using ostrel_test::disconnectMemQueues;

namespace {

using Clock = std::chrono::steady_clock;
// Generous: the point is that the exchange ends, not how fast (sanitizer builds are slow).
constexpr auto kDeadline = std::chrono::seconds(120);

class Note : public Object {
public:
    static constexpr uint32_t kTypeCode = fourCC("tnot");
    uint32_t getTypeCode() const override { return kTypeCode; }

    static Note* make(MemoryManager* mm, uint32_t seq, bool withText)
    {
        Note* n = Object::construct<Note>(mm);
        n->init(0);
        n->seq = seq;
        if (withText)
            assignRetained(n->text, String::create(mm, "carried along"));
        return n;
    }
    void traverse(Visitor* visitor, void* arg) override
    {
        visitor->apply(this, arg);
        visitor->visit(text, arg);
    }
    void deInit() override
    {
        releaseAndClear(text);
        Object::deInit();
    }

    uint32_t seq = 0;
    String* text = nullptr;
};

// A heap item for the raw link: the producer stamps it, the consumer reads it back.
class Token : public Object {
public:
    static constexpr uint32_t kTypeCode = fourCC("ttok");
    uint32_t getTypeCode() const override { return kTypeCode; }
    uint32_t producer = 0;
    uint32_t seq = 0;
};

uint64_t blocksOut(MemoryManager* mm)
{
    uint64_t out = 0;
    for (uint32_t size = 16; size <= 4096; size += 16) {
        MemoryPool2* pool = mm->poolForSize(size);
        out += pool->getNumAllocs() - pool->getNumFree();
    }
    return out;
}


// Takes one item as the inbound drain does: remove, and once empty a refill and remove again.
template <class Take>
Object* takeOne(AtomicQueue* q, Take take)
{
    Object* out = nullptr;
    if ((q->*take)(&out) == EventQueue::kEmpty) {
        q->refill();
        (q->*take)(&out);
    }
    return out;
}

} // namespace

// Two domain threads exchange a quarter of a million events with the full hand-over: the
// producer makes them in its pools and sends them cycle by cycle, the consumer adopts and
// frees them in its own cycles, and every block travels home. More events are let into
// flight than the queue has nodes, so it also grows while both sides work.
TEST(EventQueueStress, DomainThreadsExchangeEventsExactlyOnceInOrder)
{
    LogCapture logs;
    TestDomain a(1);
    TestDomain b(2);
    AtomicMemQueue *to, *from;
    connectMemQueues(a, b, to, from);

    constexpr uint32_t kTotal = 250000;
    constexpr uint32_t kCycle = 64;     // events the producer sends per cycle
    constexpr uint32_t kWindow = 1500;  // events in flight at most
    constexpr uint32_t kFirstBurst = 600; // sent before the consumer starts: beyond the 512 nodes
    a.bind();
    AtomicQueue* q = AtomicQueue::create(a.mm, 512);
    q->retain();
    q->setOwnerDomain(a.domain);
    q->setPeerDomain(b.domain);
    a.drain();
    const uint64_t homeBefore = blocksOut(a.mm);
    const uint64_t peerBefore = blocksOut(b.mm);
    Domain::clearCurrentDomain(a.domain);

    std::atomic<uint32_t> consumed{0};
    std::atomic<bool> giveUp{false};
    std::atomic<bool> firstBurstSent{false};
    std::thread producer([&] {
        Domain::setCurrentDomain(a.domain);
        std::vector<Note*> cycle;
        for (uint32_t seq = 0; seq < kTotal && !giveUp.load();) {
            while (seq - consumed.load(std::memory_order_acquire) > kWindow && !giveUp.load())
                std::this_thread::yield();
            cycle.clear();
            const uint32_t count = seq == 0 ? kFirstBurst : kCycle;
            for (uint32_t i = 0; i < count && seq < kTotal; ++i, ++seq)
                cycle.push_back(Note::make(a.mm, seq, seq % 8 == 0));
            // End of the sender's cycle: its pool lets go before the events leave.
            a.drain();
            for (Note* n : cycle)
                q->add(n);
            firstBurstSent.store(true, std::memory_order_release);
        }
        a.drain();
        Domain::clearCurrentDomain(a.domain);
    });

    b.bind();
    while (!firstBurstSent.load(std::memory_order_acquire))
        std::this_thread::yield();
    uint32_t expected = 0;
    uint32_t outOfOrder = 0;
    uint32_t notAdopted = 0;
    const auto deadline = Clock::now() + kDeadline;
    while (expected < kTotal && Clock::now() < deadline) {
        Object* out = takeOne(q, &AtomicQueue::remove);
        if (!out) {
            std::this_thread::yield();
            continue;
        }
        auto* n = static_cast<Note*>(out);
        if (n->getDomainId() != 2 || (n->text && n->text->getDomainId() != 2))
            ++notAdopted;
        if (n->seq != expected)
            ++outOfOrder;
        ++expected;
        if (expected % 128 == 0) {
            b.drain();
            consumed.store(expected, std::memory_order_release);
        }
    }
    giveUp = true;
    producer.join();
    b.drain();

    EXPECT_EQ(expected, kTotal) << "the exchange did not finish in time";
    EXPECT_EQ(outOfOrder, 0u);
    EXPECT_EQ(notAdopted, 0u) << "events arrived without being adopted by the peer";
    EXPECT_GE(q->getExtraNodes(), kFirstBurst - 512);
    Object* extra = takeOne(q, &AtomicQueue::remove);
    EXPECT_EQ(extra, nullptr) << "an event arrived twice or from nowhere";
    EXPECT_EQ(blocksOut(b.mm), peerBefore);

    a.bind();
    a.drain();
    EXPECT_EQ(blocksOut(a.mm), homeBefore) << "blocks were lost on the way home";
    q->release();
    a.drain();
    disconnectMemQueues(a, b, to, from);
    EXPECT_EQ(logs.take().find("AQ.remove"), std::string::npos);
}

// Two producers on a raw link with a tiny queue: the node stacks must stay whole while both
// pop free nodes and the consumer pushes them back. Each producer's items keep their order.
TEST(EventQueueStress, RawLinkSurvivesTwoProducersAndGrowth)
{
    constexpr uint32_t kProducers = 2;
    constexpr uint32_t kEach = 120000;
    constexpr uint32_t kWindow = 400; // per producer, far beyond the 16 nodes
    AtomicQueue* q = AtomicQueue::create(nullptr, 16);

    // Each producer cycles through its own tokens; a token is stamped again only after the
    // consumer has read it (the window is smaller than the ring).
    std::vector<std::vector<Token*>> tokens(kProducers);
    for (auto& ring : tokens)
        for (uint32_t i = 0; i < 2 * kWindow; ++i) {
            ring.push_back(Object::construct<Token>(nullptr));
            ring.back()->init(0);
        }
    std::atomic<uint32_t> consumed[kProducers] = {};
    std::atomic<bool> giveUp{false};

    std::vector<std::thread> producers;
    for (uint32_t p = 0; p < kProducers; ++p)
        producers.emplace_back([&, p] {
            for (uint32_t seq = 0; seq < kEach && !giveUp.load(); ++seq) {
                while (seq - consumed[p].load(std::memory_order_acquire) >= kWindow && !giveUp.load())
                    std::this_thread::yield();
                Token* t = tokens[p][seq % tokens[p].size()];
                t->producer = p;
                t->seq = seq;
                q->addRaw(t);
            }
        });

    uint32_t next[kProducers] = {};
    uint32_t total = 0, outOfOrder = 0;
    const auto deadline = Clock::now() + kDeadline;
    while (total < kProducers * kEach && Clock::now() < deadline) {
        Object* out = takeOne(q, &AtomicQueue::removeRaw);
        if (!out) {
            std::this_thread::yield();
            continue;
        }
        auto* t = static_cast<Token*>(out);
        const uint32_t p = t->producer;
        if (p >= kProducers || t->seq != next[p])
            ++outOfOrder;
        if (p < kProducers)
            consumed[p].store(++next[p], std::memory_order_release);
        ++total;
    }
    giveUp = true;
    for (auto& t : producers)
        t.join();

    EXPECT_EQ(total, kProducers * kEach) << "the exchange did not finish in time";
    EXPECT_EQ(outOfOrder, 0u);
    EXPECT_EQ(takeOne(q, &AtomicQueue::removeRaw), nullptr);
    EXPECT_GT(q->getExtraNodes(), 0u);
    EXPECT_EQ(q->countFreeNodes(), 16u + q->getExtraNodes()) << "a node was lost or duplicated";
    q->destroy();
    for (auto& ring : tokens)
        for (Token* t : ring)
            t->destroy();
}
