// The event queue between two threads: two connected domains exchanging millions of events
// cycle by cycle, with the queue running full again and again, and a raw link whose tiny ring
// refuses most adds. Every item must arrive exactly once and in order, and every block must go
// home. Built into the ThreadSanitizer program too.
//
// How many items a run makes depends on the machine: the producer makes its full count, or as
// many as it made in kProduceBudget when that ran out first (never fewer than a floor that
// still runs the queue full many times over). On a machine with two cores and dozens of busy
// processes the full count took longer than any deadline; a smaller volume is checked just
// as strictly: every item made arrives exactly once, in order.

#include "../DomainFixture.h"
#include "support/TestEnv.h"

#include "base/AtomicQueue.h"
#include "base/Command.h"
#include "base/DomainConnection.h"
#include "base/MemoryPool2.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace ostrel_base;
using ostrel_test::LogCapture;
using ostrel_test::TestDomain;

namespace {

using Clock = std::chrono::steady_clock;
// Only against a hang: the point is that the exchange ends, not how fast.
constexpr auto kDeadline = std::chrono::seconds(240);
// The time after which the producer makes no more items, once it has made the floor's count.
constexpr auto kProduceBudget = std::chrono::seconds(20);

// Whether a producer that has made `made` items (of `floor` at least) stops now.
bool produceBudgetSpent(Clock::time_point start, uint64_t made, uint64_t floor)
{
    return made >= floor && Clock::now() - start > kProduceBudget;
}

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
namespace {

// The exchange above, over a plain queue or one that adopts on the sending side (as the
// engine's in-queues do: the receiver's drain then walks no graph).
void exchangeMillionsOfEvents(bool adoptOnSend)
{
    LogCapture logs;
    TestDomain sender(9), receiver(2);
    ASSERT_TRUE(sender.domain->connectAsPrimaryToDomain(receiver.domain, 0, 0));
    DomainConnection* conn = sender.domain->getConnection(2);
    auto* queue = static_cast<AtomicQueue*>(conn->getOutQueue());
    queue->setAdoptsOnSend(adoptOnSend);
    ASSERT_EQ(queue->adoptsOnSend(), adoptOnSend);

    constexpr uint64_t kTotal = 3000000;  // all of them under ThreadSanitizer too, when the budget allows
    constexpr uint64_t kFloor = 10 * AtomicQueue::kDefaultCapacity;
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
    std::atomic<uint64_t> made{0}; // the count once allSent is set
    const auto start = Clock::now();
    const auto deadline = start + kDeadline;
    std::thread senderThread([&] {
        sender.bind();
        uint64_t maxKept = 0;
        uint64_t total = kTotal;
        while (!receiverDone.load(std::memory_order_acquire) && Clock::now() < deadline) {
            if (sent < total && produceBudgetSpent(start, sent, kFloor))
                total = sent;
            if (sent < total && conn->outboundCount() < kBacklog) {
                for (uint32_t i = 0; i < kBurst && sent < total; ++i, ++sent)
                    sender.domain->sendEvent(
                        Command::create(sender.mm, sender.domain->getEntityId(), target, kEventType, sent), 2);
            }
            if (sent == total && !allSent.load(std::memory_order_relaxed)) {
                made.store(sent, std::memory_order_relaxed);
                allSent.store(true, std::memory_order_release);
            }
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
        auto allReceived = [&] {
            return allSent.load(std::memory_order_acquire) &&
                   sink->received.load(std::memory_order_acquire) == made.load(std::memory_order_relaxed);
        };
        for (uint32_t n = 1; !allReceived() && Clock::now() < deadline; ++n) {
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

    ASSERT_TRUE(allSent.load()) << "the sender did not finish in time";
    const uint64_t total = made.load();
    EXPECT_GE(total, kFloor);
    ::testing::Test::RecordProperty("events", std::to_string(total));
    EXPECT_EQ(sink->received.load(), total) << "the exchange did not finish in time";
    EXPECT_EQ(sink->next, total);
    EXPECT_EQ(sink->outOfOrder, 0u);
    EXPECT_EQ(sink->errors, 0u);
    EXPECT_EQ(sink->notAdopted, 0u) << "events arrived without being adopted by the receiver";
    EXPECT_GT(queue->getRefusedCount(), 1u);
    ::testing::Test::RecordProperty("refusals", int(queue->getRefusedCount()));
    EXPECT_EQ(conn->outboundCount(), 0u);
    EXPECT_EQ(queue->countFreeSlots(), AtomicQueue::kDefaultCapacity);

    receiver.bind();
    receiver.drain();
    EXPECT_EQ(blocksOut(receiver.mm), receiverBefore) << "no block may stay in the receiver's pools";
    sender.bind();
    sender.drain();
    EXPECT_EQ(blocksOut(sender.mm), senderBefore) << "blocks were lost on the way home";
    EXPECT_EQ(logs.take().find("AQ.remove"), std::string::npos);
    if (adoptOnSend) {
        EXPECT_EQ(queue->getConsumerWalks(), 0u) << "the receiver walked events the sender had adopted";
        EXPECT_EQ(queue->getSideOverflows(), 0u);
    } else {
        EXPECT_GE(queue->getConsumerWalks(), total) << "the receiver walks every event of a plain queue";
    }

    sender.bind();
    sender.domain->disconnectAsPrimaryToDomain(receiver.domain);
}

} // namespace

TEST(EventQueueStress, DomainThreadsExchangeMillionsOfEventsExactlyOnceInOrder) { exchangeMillionsOfEvents(false); }

// The same exchange with the sender's thread adopting every event into the receiver.
TEST(EventQueueStress, EventsAdoptedOnTheSendingSideCrossMillionsOfTimesExactlyOnceInOrder)
{
    exchangeMillionsOfEvents(true);
}

// A raw link whose ring has 16 slots: the producer meets a full ring again and again and
// retries what was refused; the consumer chases it item by item, refilling whenever it runs
// dry. Each item is read back with the number the producer stamped on it.
TEST(EventQueueStress, TinyRawLinkCarriesMillionsOfItemsInOrder)
{
    constexpr uint32_t kTotal = uint32_t(ostrel_test::stressCount(4000000));
    constexpr uint32_t kCapacity = 16;
    constexpr uint32_t kFloor = 4000; // the ring wraps 250 times
    AtomicQueue* q = AtomicQueue::create(nullptr, kCapacity);

    // A token is stamped again only after the consumer has read it: the ring of tokens is
    // twice the queue, and the producer cannot get more than the queue ahead.
    std::vector<Token*> tokens;
    for (uint32_t i = 0; i < 2 * kCapacity + 2; ++i) {
        tokens.push_back(Object::construct<Token>(nullptr));
        tokens.back()->init(0);
    }
    std::atomic<bool> giveUp{false};
    std::atomic<bool> producerDone{false};
    std::atomic<uint32_t> made{0}; // the count once producerDone is set
    uint64_t refusedByProducer = 0;
    const auto start = Clock::now();
    std::thread producer([&] {
        uint32_t seq = 0;
        for (; seq < kTotal && !giveUp.load(std::memory_order_relaxed); ++seq) {
            if (seq % 1024 == 0 && produceBudgetSpent(start, seq, kFloor))
                break;
            Token* t = tokens[seq % tokens.size()];
            t->seq = seq;
            while (q->addRaw(t) == EventQueue::kFull) {
                ++refusedByProducer;
                if (giveUp.load(std::memory_order_relaxed))
                    return;
                std::this_thread::yield();
            }
        }
        made.store(seq, std::memory_order_relaxed);
        producerDone.store(true, std::memory_order_release);
    });

    uint32_t taken = 0, outOfOrder = 0;
    const auto deadline = start + kDeadline;
    while (!producerDone.load(std::memory_order_acquire) || taken < made.load(std::memory_order_relaxed)) {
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

    ASSERT_TRUE(producerDone.load());
    const uint32_t total = made.load();
    EXPECT_GE(total, kFloor);
    ::testing::Test::RecordProperty("items", std::to_string(total));
    EXPECT_EQ(taken, total) << "the exchange did not finish in time";
    EXPECT_EQ(outOfOrder, 0u);
    Object* extra = nullptr;
    q->refill();
    EXPECT_EQ(q->removeRaw(&extra), EventQueue::kEmpty) << "an item arrived twice or from nowhere";
    EXPECT_EQ(q->getRefusedCount(), refusedByProducer);
    EXPECT_GT(refusedByProducer, 0u);
    ::testing::Test::RecordProperty("refusals", int(refusedByProducer));
    EXPECT_EQ(q->countFreeSlots(), kCapacity);
    for (Token* t : tokens)
        EXPECT_EQ(t->getRefCount(), 1u) << "the raw link touched a count";
    q->destroy();
    for (Token* t : tokens)
        t->destroy();
}
