// The event queue between two threads: two connected domains exchanging millions of events
// cycle by cycle, with the queue running full again and again, and a raw link whose tiny ring
// refuses most adds. Every item must arrive exactly once and in order, and every block must go
// home. Built into the ThreadSanitizer program too.

#include "../DomainFixture.h"
#include "support/TestEnv.h"

#include "base/AtomicQueue.h"
#include "base/Command.h"
#include "base/DomainConnection.h"
#include "base/MemoryPool2.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace ostrel_base;
using ostrel_test::LogCapture;
using ostrel_test::TestDomain;

namespace {

using Clock = std::chrono::steady_clock;
// Generous: the point is that the exchange ends, not how fast (sanitizer builds are slow).
constexpr auto kDeadline = std::chrono::seconds(240);

constexpr uint32_t kEventType = 7101;

// Checks the value word of every command it is handed against the next number expected.
class QueueSink : public Entity {
public:
    void handleEvent(Event* event, uint64_t*, uint64_t*) override
    {
        auto* command = dynamic_cast<Command*>(event);
        if (!command || command->getType() != kEventType) {
            ++errors;
            return;
        }
        if (command->getValue() != next)
            ++outOfOrder; // lost, duplicated or overtaken
        if (command->getDomainId() != getDomainId())
            ++notAdopted;
        next = command->getValue() + 1;
        received.store(received.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }
    uint64_t next = 0;
    uint64_t errors = 0, outOfOrder = 0, notAdopted = 0;
    std::atomic<uint64_t> received{0};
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

void cycle(TestDomain& d)
{
    d.domain->processInboundEvents();
    d.domain->drainAutoreleasePool();
    d.domain->sendAllOutbound();
}

// A heap item for the raw link: the producer stamps it, the consumer reads it back.
class Token : public Object {
public:
    static constexpr uint32_t kTypeCode = fourCC("ttok");
    uint32_t getTypeCode() const override { return kTypeCode; }
    uint32_t seq = 0;
};

} // namespace

// The sender makes events in its pools, more a cycle than the queue holds and than the receiver takes
// (a few hundred a cycle): the queue between them is full most of the time, the flush keeps
// what does not fit, and the sender waits for its backlog to shrink before adding more.
// Both the first burst (before the receiver starts) and the steady state run the queue full.
TEST(EventQueueStress, DomainThreadsExchangeMillionsOfEventsExactlyOnceInOrder)
{
    LogCapture logs;
    TestDomain sender(9), receiver(2);
    ASSERT_TRUE(sender.domain->connectAsPrimaryToDomain(receiver.domain, 0, 0));
    DomainConnection* conn = sender.domain->getConnection(2);
    auto* queue = static_cast<AtomicQueue*>(conn->getOutQueue());

    constexpr uint64_t kTotal = 3000000;  // all of them under ThreadSanitizer too: fewer never run the queue full
    constexpr uint32_t kBurst = 5000;    // events the sender adds per cycle at most: more than the queue holds
    constexpr uint32_t kBacklog = 6000;  // kept events beyond which the sender adds none
    constexpr uint32_t kFirstBurst = AtomicQueue::kDefaultCapacity + 2000;
    receiver.bind();
    receiver.domain->setMaxEventsPerCycle(400);
    QueueSink* sink = Object::construct<QueueSink>(receiver.mm);
    sink->initWithId(0, 40, 1);
    const EntityId target = sink->getEntityId();
    receiver.drain();
    sender.bind();
    sender.drain();
    const uint64_t senderBefore = blocksOut(sender.mm);
    const uint64_t receiverBefore = blocksOut(receiver.mm);

    // The first burst, flushed before the receiver runs: the queue fills and the rest waits.
    uint64_t sent = 0;
    for (; sent < kFirstBurst; ++sent)
        sender.domain->sendEvent(Command::create(sender.mm, sender.domain->getEntityId(), target, kEventType, sent), 2);
    cycle(sender);
    EXPECT_EQ(conn->outboundCount(), kFirstBurst - AtomicQueue::kDefaultCapacity);
    EXPECT_EQ(queue->getRefusedCount(), 1u);
    Domain::clearCurrentDomain(sender.domain);

    std::atomic<bool> receiverDone{false};
    std::atomic<bool> senderDone{false};
    std::atomic<bool> allSent{false};
    const auto deadline = Clock::now() + kDeadline;
    std::thread senderThread([&] {
        sender.bind();
        uint64_t maxKept = 0;
        while (!receiverDone.load(std::memory_order_acquire) && Clock::now() < deadline) {
            if (sent < kTotal && conn->outboundCount() < kBacklog) {
                for (uint32_t i = 0; i < kBurst && sent < kTotal; ++i, ++sent)
                    sender.domain->sendEvent(
                        Command::create(sender.mm, sender.domain->getEntityId(), target, kEventType, sent), 2);
            }
            if (sent == kTotal)
                allSent.store(true, std::memory_order_release);
            cycle(sender);
            if (conn->outboundCount() > maxKept)
                maxKept = conn->outboundCount();
            std::this_thread::yield();
        }
        // Blocks the receiver released in its last cycles come home here.
        for (int i = 0; i < 3; ++i)
            cycle(sender);
        senderDone.store(true, std::memory_order_release);
        Domain::clearCurrentDomain(sender.domain);
        EXPECT_GT(maxKept, 0u) << "the steady state never ran the queue full";
    });
    std::thread receiverThread([&] {
        receiver.bind();
        // Now and then the receiver stops reading until the sender meets a full queue: how fast
        // each side runs depends on the build and the machine's load, and a receiver that keeps
        // up would never let the steady state run the queue full.
        for (uint32_t n = 1; sink->received.load(std::memory_order_acquire) < kTotal && Clock::now() < deadline; ++n) {
            cycle(receiver);
            if (n % 64 != 0)
                continue;
            const uint32_t refusedBefore = queue->getRefusedCount();
            while (queue->getRefusedCount() == refusedBefore && !allSent.load(std::memory_order_acquire)
                   && Clock::now() < deadline)
                std::this_thread::yield();
        }
        receiverDone.store(true, std::memory_order_release);
        // Keep reading the memory queue until the sender stops sending blocks home.
        while (!senderDone.load(std::memory_order_acquire))
            cycle(receiver);
        cycle(receiver);
        Domain::clearCurrentDomain(receiver.domain);
    });
    senderThread.join();
    receiverThread.join();

    EXPECT_EQ(sink->received.load(), kTotal) << "the exchange did not finish in time";
    EXPECT_EQ(sink->next, kTotal);
    EXPECT_EQ(sink->outOfOrder, 0u);
    EXPECT_EQ(sink->errors, 0u);
    EXPECT_EQ(sink->notAdopted, 0u) << "events arrived without being adopted by the receiver";
    EXPECT_GT(queue->getRefusedCount(), 1u);
    RecordProperty("refusals", int(queue->getRefusedCount()));
    EXPECT_EQ(conn->outboundCount(), 0u);
    EXPECT_EQ(queue->countFreeSlots(), AtomicQueue::kDefaultCapacity);

    receiver.bind();
    receiver.drain();
    EXPECT_EQ(blocksOut(receiver.mm), receiverBefore) << "no block may stay in the receiver's pools";
    sender.bind();
    sender.drain();
    EXPECT_EQ(blocksOut(sender.mm), senderBefore) << "blocks were lost on the way home";
    EXPECT_EQ(logs.take().find("AQ.remove"), std::string::npos);

    sender.bind();
    sender.domain->disconnectAsPrimaryToDomain(receiver.domain);
}

// A raw link whose ring has 16 slots: the producer meets a full ring again and again and
// retries what was refused; the consumer chases it item by item, refilling whenever it runs
// dry. Each item is read back with the number the producer stamped on it.
TEST(EventQueueStress, TinyRawLinkCarriesMillionsOfItemsInOrder)
{
    constexpr uint32_t kTotal = uint32_t(ostrel_test::stressCount(4000000));
    constexpr uint32_t kCapacity = 16;
    AtomicQueue* q = AtomicQueue::create(nullptr, kCapacity);

    // A token is stamped again only after the consumer has read it: the ring of tokens is
    // twice the queue, and the producer cannot get more than the queue ahead.
    std::vector<Token*> tokens;
    for (uint32_t i = 0; i < 2 * kCapacity + 2; ++i) {
        tokens.push_back(Object::construct<Token>(nullptr));
        tokens.back()->init(0);
    }
    std::atomic<bool> giveUp{false};
    uint64_t refusedByProducer = 0;
    std::thread producer([&] {
        for (uint32_t seq = 0; seq < kTotal && !giveUp.load(std::memory_order_relaxed); ++seq) {
            Token* t = tokens[seq % tokens.size()];
            t->seq = seq;
            while (q->addRaw(t) == EventQueue::kFull) {
                ++refusedByProducer;
                if (giveUp.load(std::memory_order_relaxed))
                    return;
                std::this_thread::yield();
            }
        }
    });

    uint32_t taken = 0, outOfOrder = 0;
    const auto deadline = Clock::now() + kDeadline;
    while (taken < kTotal) {
        Object* out = nullptr;
        if (q->removeRaw(&out) == EventQueue::kEmpty) {
            q->refill();
            if (q->removeRaw(&out) == EventQueue::kEmpty) {
                if (Clock::now() > deadline)
                    break;
                continue;
            }
        }
        auto* t = static_cast<Token*>(out);
        if (!t || t->seq != taken)
            ++outOfOrder;
        ++taken;
    }
    giveUp = true;
    producer.join();

    EXPECT_EQ(taken, kTotal) << "the exchange did not finish in time";
    EXPECT_EQ(outOfOrder, 0u);
    Object* extra = nullptr;
    q->refill();
    EXPECT_EQ(q->removeRaw(&extra), EventQueue::kEmpty) << "an item arrived twice or from nowhere";
    EXPECT_EQ(q->getRefusedCount(), refusedByProducer);
    EXPECT_GT(refusedByProducer, 0u);
    RecordProperty("refusals", int(refusedByProducer));
    EXPECT_EQ(q->countFreeSlots(), kCapacity);
    for (Token* t : tokens)
        EXPECT_EQ(t->getRefCount(), 1u) << "the raw link touched a count";
    q->destroy();
    for (Token* t : tokens)
        t->destroy();
}
