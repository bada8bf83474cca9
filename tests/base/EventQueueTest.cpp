#include "DomainFixture.h"

#include "base/ArrayList.h"
#include "base/AtomicMemQueue.h"
#include "base/AtomicQueue.h"
#include "base/Command.h"
#include "base/DomainConnection.h"
#include "base/MemoryPool2.h"
#include "base/String.h"
#include "base/Visitor.h"
#include "support/AllocCounter.h"

#include <deque>
#include <random>
#include <vector>

using namespace ostrel_base;
using ostrel_test::AllocCounter;
using ostrel_test::BaseTest;
using ostrel_test::LogCapture;
using ostrel_test::Recorder;
using ostrel_test::TestDomain;
using ostrel_test::connectMemQueues;
using ostrel_test::disconnectMemQueues;
using ostrel_test::idOf;
using ostrel_test::runCycle;

namespace {

// What an event carries: a name and a list of strings, each held with a reference.
class Payload : public Object {
public:
    static constexpr uint32_t kTypeCode = fourCC("tpay");
    static constexpr const char* kClassName = "Payload";
    uint32_t getTypeCode() const override { return kTypeCode; }

    static Payload* make(MemoryManager* mm, const char* name, int listed)
    {
        Payload* p = create<Payload>(mm);
        assignRetained(p->name, String::create(mm, name));
        assignRetained(p->list, ArrayList::create(mm, 4));
        for (int i = 0; i < listed; ++i)
            p->list->add(String::create(mm, "listed"));
        return p;
    }
    void traverse(Visitor* visitor, void* arg) override
    {
        visitor->apply(this, arg);
        visitor->visit(name, arg);
        visitor->visit(list, arg);
    }
    void deInit() override
    {
        releaseAndClear(name);
        releaseAndClear(list);
        Object::deInit();
    }

    String* name = nullptr;
    ArrayList* list = nullptr;
};

// An event stand-in: a sequence number and an optional payload.
class TestEvent : public Object {
public:
    static constexpr uint32_t kTypeCode = fourCC("tevt");
    static constexpr const char* kClassName = "TestEvent";
    uint32_t getTypeCode() const override { return kTypeCode; }

    // Count 1, owned by the caller: the reference an outbound list hands to the queue.
    static TestEvent* make(MemoryManager* mm, uint32_t seq, Payload* payload = nullptr)
    {
        TestEvent* e = Object::construct<TestEvent>(mm);
        e->init(0);
        e->seq = seq;
        assignRetained(e->payload, payload);
        return e;
    }
    void traverse(Visitor* visitor, void* arg) override
    {
        visitor->apply(this, arg);
        visitor->visit(payload, arg);
    }
    void deInit() override
    {
        releaseAndClear(payload);
        Object::deInit();
    }
    // A broken event as a faulty sender would queue it.
    void breakRefCount() { refCount = 0; }
    // The reference the broken event's sender meant to give, back for the test to end it.
    void restoreRefCount() { refCount = 1; }

    uint32_t seq = 0;
    Payload* payload = nullptr;
};

// Blocks handed out and not yet back, over the pools of the smaller size classes.
uint64_t blocksOut(MemoryManager* mm)
{
    uint64_t out = 0;
    for (uint32_t size = 16; size <= 4096; size += 16) {
        MemoryPool2* pool = mm->poolForSize(size);
        out += pool->getNumAllocs() - pool->getNumFree();
    }
    return out;
}

// Every object an event carries, for checks on each of them.
std::vector<Object*> graphOf(TestEvent* e)
{
    std::vector<Object*> all{e};
    if (Payload* p = e->payload) {
        all.push_back(p);
        all.push_back(p->name);
        all.push_back(p->list);
        for (uint32_t i = 0; i < p->list->size(); ++i)
            all.push_back(p->list->get(i));
    }
    return all;
}


// The sequence number of the next event off the queue, refilling once when it reports empty
// as the inbound drain does; -1 when nothing is there even then.
int64_t takeNext(AtomicQueue* q)
{
    Object* out = nullptr;
    if (q->remove(&out) == EventQueue::kEmpty) {
        q->refill();
        if (q->remove(&out) == EventQueue::kEmpty)
            return -1;
    }
    return out ? int64_t(static_cast<TestEvent*>(out)->seq) : -2;
}

class AtomicQueueTest : public BaseTest {
protected:
    AtomicQueue* makeQueue(uint32_t capacity)
    {
        AtomicQueue* q = AtomicQueue::create(mm(), capacity);
        q->retain();
        q->setOwnerDomain(dom.domain);
        q->setPeerDomain(dom.domain);
        return q;
    }
    void TearDown() override
    {
        if (queue)
            queue->release();
        dom.drain();
    }
    void addSeq(uint32_t seq) { ASSERT_EQ(queue->add(TestEvent::make(mm(), seq)), EventQueue::kOk); }
    // The status of add; a refused event is still the test's, which lets it go.
    int tryAddSeq(uint32_t seq)
    {
        TestEvent* e = TestEvent::make(mm(), seq);
        const int status = queue->add(e);
        if (status != EventQueue::kOk)
            e->release();
        return status;
    }
    int removeSeq(int64_t* seq)
    {
        Object* out = reinterpret_cast<Object*>(1);
        const int status = queue->remove(&out);
        *seq = out ? int64_t(static_cast<TestEvent*>(out)->seq) : -1;
        return status;
    }

    AtomicQueue* queue = nullptr;
};

} // namespace

TEST_F(AtomicQueueTest, CreateSetsUpAnEmptyQueueOfTheFamily)
{
    queue = makeQueue(16);
    EXPECT_EQ(queue->getCapacity(), 16u);
    EXPECT_EQ(queue->countFreeSlots(), 16u);
    EXPECT_EQ(queue->getRefusedCount(), 0u);
    EXPECT_EQ(queue->getOwnerDomain(), dom.domain);
    EXPECT_EQ(EventQueue::cast(queue), queue);
    ostrel_event::AtomicQueue* seenFromEvents = queue;
    EXPECT_EQ(seenFromEvents->getTypeCode(), fourCC("atmq"));

    int64_t seq = 0;
    EXPECT_EQ(removeSeq(&seq), EventQueue::kEmpty);
    EXPECT_EQ(seq, -1);
    queue->refill();
    EXPECT_EQ(removeSeq(&seq), EventQueue::kEmpty);
    EXPECT_EQ(queue->readyCount(), 0u);
}

TEST_F(AtomicQueueTest, ThreeEventsComeOffInTheOrderAdded)
{
    queue = makeQueue(16);
    for (uint32_t s : {1u, 2u, 3u})
        addSeq(s);
    EXPECT_EQ(queue->countFreeSlots(), 13u);
    int64_t seq = 0;
    EXPECT_EQ(removeSeq(&seq), EventQueue::kEmpty) << "nothing is ready before a refill";
    queue->refill();
    EXPECT_EQ(queue->readyCount(), 3u);
    for (int64_t expected : {1, 2, 3}) {
        EXPECT_EQ(removeSeq(&seq), EventQueue::kOk);
        EXPECT_EQ(seq, expected);
    }
    EXPECT_EQ(removeSeq(&seq), EventQueue::kEmpty);
    EXPECT_EQ(queue->countFreeSlots(), 16u) << "every slot is free again once its event is taken";
}

// An event added while older ones wait on the consumer side is not seen until those are
// taken and the queue is refilled; then it follows them, even when a refill comes too early.
TEST_F(AtomicQueueTest, LaterAddsWaitForTheNextRefill)
{
    queue = makeQueue(16);
    addSeq(1);
    addSeq(2);
    queue->refill();
    int64_t seq = 0;
    ASSERT_EQ(removeSeq(&seq), EventQueue::kOk);
    EXPECT_EQ(seq, 1);
    addSeq(3);
    queue->refill(); // too early: 3 must not show before the consumer side is empty
    EXPECT_EQ(queue->readyCount(), 1u);
    ASSERT_EQ(removeSeq(&seq), EventQueue::kOk);
    EXPECT_EQ(seq, 2);
    EXPECT_EQ(removeSeq(&seq), EventQueue::kEmpty);
    queue->refill();
    ASSERT_EQ(removeSeq(&seq), EventQueue::kOk);
    EXPECT_EQ(seq, 3);
}

// The ring goes round many times; the indices count on past it.
TEST_F(AtomicQueueTest, OrderHoldsAsTheRingWrapsAround)
{
    queue = makeQueue(4);
    uint32_t next = 0, expected = 0;
    for (int round = 0; round < 500; ++round) {
        const uint32_t burst = 1 + uint32_t(round) % 4;
        for (uint32_t i = 0; i < burst; ++i)
            addSeq(next++);
        while (expected < next)
            ASSERT_EQ(takeNext(queue), int64_t(expected++)) << "round " << round;
        if (round % 50 == 0)
            dom.drain();
    }
    EXPECT_EQ(takeNext(queue), -1);
    EXPECT_EQ(queue->getRefusedCount(), 0u);
}

// Random interleavings of add, refill and remove against a model of the two sides; with 8
// slots the model runs full often, and a full queue refuses.
TEST_F(AtomicQueueTest, MatchesTheTwoSidedModelOverRandomOperations)
{
    constexpr uint32_t kCapacity = 8;
    queue = makeQueue(kCapacity);
    std::mt19937 rng(1234);
    std::deque<uint32_t> pending, ready;
    uint32_t next = 0, refusals = 0;
    for (int step = 0; step < 20000; ++step) {
        const uint32_t op = rng() % 10;
        if (op < 5) {
            const int status = tryAddSeq(next);
            if (pending.size() + ready.size() == kCapacity) {
                ASSERT_EQ(status, EventQueue::kFull) << "step " << step;
                ++refusals;
            } else {
                ASSERT_EQ(status, EventQueue::kOk) << "step " << step;
                pending.push_back(next++);
            }
        } else if (op < 7) {
            queue->refill();
            if (ready.empty()) {
                ready.assign(pending.begin(), pending.end());
                pending.clear();
            }
        } else {
            int64_t seq = 0;
            const int status = removeSeq(&seq);
            if (ready.empty()) {
                ASSERT_EQ(status, EventQueue::kEmpty) << "step " << step;
            } else {
                ASSERT_EQ(status, EventQueue::kOk) << "step " << step;
                ASSERT_EQ(seq, int64_t(ready.front())) << "step " << step;
                ready.pop_front();
            }
        }
        ASSERT_EQ(queue->readyCount(), ready.size());
        ASSERT_EQ(queue->countFreeSlots(), kCapacity - pending.size() - ready.size());
        if (step % 500 == 0)
            dom.drain();
    }
    EXPECT_GT(refusals, 0u) << "the model should have run the queue full";
    EXPECT_EQ(queue->getRefusedCount(), refusals);
}

// With `capacity` events in flight the queue refuses the next one and leaves it exactly as it
// was: not walked, still the caller's, nothing allocated. Once the consumer takes one, there
// is room again and the order holds.
TEST_F(AtomicQueueTest, RefusesPastItsCapacityAndLeavesTheEventAlone)
{
    queue = makeQueue(AtomicQueue::kDefaultCapacity);
    std::vector<TestEvent*> events;
    for (uint32_t s = 0; s <= AtomicQueue::kDefaultCapacity; ++s)
        events.push_back(TestEvent::make(mm(), s, s == AtomicQueue::kDefaultCapacity ? Payload::make(mm(), "x", 2) : nullptr));
    dom.drain();

    AllocCounter counter;
    for (uint32_t s = 0; s < AtomicQueue::kDefaultCapacity; ++s)
        ASSERT_EQ(queue->add(events[s]), EventQueue::kOk);
    TestEvent* refused = events.back();
    EXPECT_EQ(queue->add(refused), EventQueue::kFull);
    EXPECT_EQ(queue->add(refused), EventQueue::kFull);
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
    EXPECT_EQ(queue->getRefusedCount(), 2u);
    EXPECT_EQ(queue->countFreeSlots(), 0u);
    for (Object* o : graphOf(refused)) {
        EXPECT_EQ(o->ownerManager(), mm()) << "a refused event must not be walked";
        EXPECT_EQ(o->getUserWord(), 0u);
    }
    EXPECT_EQ(refused->getRefCount(), 1u);

    EXPECT_EQ(takeNext(queue), 0);
    ASSERT_EQ(queue->add(refused), EventQueue::kOk) << "a taken event frees its slot";
    for (uint32_t s = 1; s <= AtomicQueue::kDefaultCapacity; ++s)
        ASSERT_EQ(takeNext(queue), int64_t(s));
    EXPECT_EQ(takeNext(queue), -1);
    EXPECT_EQ(queue->countFreeSlots(), AtomicQueue::kDefaultCapacity);
}

// Neither side allocates, locks or prints once the queue is made, not even when it is full.
TEST_F(AtomicQueueTest, NothingAllocatesAfterInitOnEitherSide)
{
    constexpr uint32_t kCapacity = 64;
    queue = makeQueue(kCapacity);
    std::vector<TestEvent*> events;
    for (uint32_t s = 0; s < 3 * kCapacity; ++s)
        events.push_back(TestEvent::make(mm(), s, s % 3 == 0 ? Payload::make(mm(), "p", 1) : nullptr));
    dom.drain();

    // Per side: the rounds that made any call, and what the last of them made.
    uint32_t producerRounds = 0, consumerRounds = 0;
    std::string producerSeen, consumerSeen;
    uint32_t added = 0, taken = 0;
    while (taken < events.size()) {
        AllocCounter p;
        while (added < events.size() && queue->add(events[added]) == EventQueue::kOk)
            ++added;
        if (!p.clean()) {
            ++producerRounds;
            producerSeen = p.counts().describe();
        }
        AllocCounter c;
        Object* out = nullptr;
        for (int i = 0; i < 40; ++i) {
            if (queue->remove(&out) == EventQueue::kEmpty) {
                queue->refill();
                if (queue->remove(&out) == EventQueue::kEmpty)
                    break;
            }
            ASSERT_EQ(static_cast<TestEvent*>(out)->seq, taken++);
        }
        if (!c.clean()) {
            ++consumerRounds;
            consumerSeen = c.counts().describe();
        }
        dom.drain();
    }
    EXPECT_GT(queue->getRefusedCount(), 0u);
    EXPECT_EQ(producerRounds, 0u) << producerSeen;
    EXPECT_EQ(consumerRounds, 0u) << consumerSeen;
    EXPECT_EQ(logs.take().find("AQ.remove"), std::string::npos);
}

TEST_F(AtomicQueueTest, QueueAskedForNoCapacityGetsTheMinimum)
{
    queue = makeQueue(0);
    EXPECT_EQ(queue->getCapacity(), AtomicQueue::kMinimumCapacity);
    for (uint32_t s = 0; s < AtomicQueue::kMinimumCapacity; ++s)
        addSeq(s);
    EXPECT_EQ(tryAddSeq(99), EventQueue::kFull);
    for (uint32_t s = 0; s < AtomicQueue::kMinimumCapacity; ++s)
        ASSERT_EQ(takeNext(queue), int64_t(s));
}

TEST_F(AtomicQueueTest, NullEventIsNotQueued)
{
    queue = makeQueue(4);
    EXPECT_EQ(queue->add(nullptr), EventQueue::kOk);
    EXPECT_EQ(queue->addRaw(nullptr), EventQueue::kOk);
    addSeq(7);
    EXPECT_EQ(takeNext(queue), 7);
    EXPECT_EQ(takeNext(queue), -1);
}

// A broken event is reported and dropped; the queue goes on with the next one.
TEST_F(AtomicQueueTest, EventWithZeroRefCountIsDropped)
{
    queue = makeQueue(4);
    addSeq(1);
    // A heap event, so the test can end it after the queue drops it.
    TestEvent* broken = TestEvent::make(nullptr, 2);
    broken->breakRefCount();
    queue->add(broken);
    addSeq(3);
    queue->refill();
    logs.take();

    int64_t seq = 0;
    EXPECT_EQ(removeSeq(&seq), EventQueue::kOk);
    EXPECT_EQ(seq, 1);
    EXPECT_EQ(removeSeq(&seq), EventQueue::kOk);
    EXPECT_EQ(seq, -1) << "a dropped event comes back as null with status 0";
    const std::string line = logs.take();
    EXPECT_NE(line.find("AQ.remove, this: "), std::string::npos) << line;
    EXPECT_NE(line.find(" td: 9  event: "), std::string::npos) << line;
    EXPECT_NE(line.find("invalid ref count! (0)"), std::string::npos) << line;
    EXPECT_EQ(removeSeq(&seq), EventQueue::kOk);
    EXPECT_EQ(seq, 3);
    broken->destroy();
}

// A broken item on a raw link is dropped the same way, and the consumer never reads the
// item to find out: the producer marked the slot.
TEST_F(AtomicQueueTest, RawItemWithZeroRefCountIsDropped)
{
    queue = makeQueue(4);
    TestEvent* a = TestEvent::make(nullptr, 1);
    TestEvent* broken = TestEvent::make(nullptr, 2);
    broken->breakRefCount();
    queue->addRaw(a);
    queue->addRaw(broken);
    queue->refill();
    logs.take();
    Object* out = nullptr;
    ASSERT_EQ(queue->removeRaw(&out), EventQueue::kOk);
    EXPECT_EQ(out, a);
    out = a;
    ASSERT_EQ(queue->removeRaw(&out), EventQueue::kOk);
    EXPECT_EQ(out, nullptr);
    const std::string line = logs.take();
    EXPECT_NE(line.find("AQ.remove, this: "), std::string::npos) << line;
    EXPECT_NE(line.find("invalid ref count! (0)"), std::string::npos) << line;
    EXPECT_EQ(queue->removeRaw(&out), EventQueue::kEmpty);
    a->destroy();
    broken->destroy();
}

TEST_F(AtomicQueueTest, RawLinkRefusesWhenFullAndGoesOnInOrder)
{
    queue = makeQueue(4);
    std::vector<TestEvent*> items;
    for (uint32_t s = 0; s < 6; ++s)
        items.push_back(TestEvent::make(nullptr, s));
    for (uint32_t s = 0; s < 4; ++s)
        ASSERT_EQ(queue->addRaw(items[s]), EventQueue::kOk);
    EXPECT_EQ(queue->addRaw(items[4]), EventQueue::kFull);
    EXPECT_EQ(queue->getRefusedCount(), 1u);
    Object* out = nullptr;
    queue->refill();
    ASSERT_EQ(queue->removeRaw(&out), EventQueue::kOk);
    EXPECT_EQ(out, items[0]);
    ASSERT_EQ(queue->addRaw(items[4]), EventQueue::kOk);
    EXPECT_EQ(queue->addRaw(items[5]), EventQueue::kFull);
    for (uint32_t s = 1; s < 5; ++s) {
        if (queue->removeRaw(&out) == EventQueue::kEmpty) {
            queue->refill();
            ASSERT_EQ(queue->removeRaw(&out), EventQueue::kOk);
        }
        EXPECT_EQ(out, items[s]);
    }
    for (TestEvent* t : items)
        EXPECT_EQ(t->getRefCount(), 1u);
    for (TestEvent* t : items)
        t->destroy();
}

// The raw link moves items without walking them and without touching their counts.
TEST_F(AtomicQueueTest, RawLinkLeavesOwnershipAndCountsAlone)
{
    queue = makeQueue(4);
    TestEvent* a = TestEvent::make(mm(), 1, Payload::make(mm(), "a", 1));
    TestEvent* b = TestEvent::make(mm(), 2);
    dom.drain();
    const uint32_t poolBefore = dom.domain->getAutoreleasePoolSize();
    queue->addRaw(a);
    queue->addRaw(b);
    for (Object* o : graphOf(a))
        EXPECT_EQ(o->ownerManager(), mm());

    Object* out = nullptr;
    EXPECT_EQ(queue->removeRaw(&out), EventQueue::kEmpty);
    EXPECT_EQ(out, nullptr);
    queue->refill();
    ASSERT_EQ(queue->removeRaw(&out), EventQueue::kOk);
    EXPECT_EQ(out, a);
    ASSERT_EQ(queue->removeRaw(&out), EventQueue::kOk);
    EXPECT_EQ(out, b);
    EXPECT_EQ(queue->removeRaw(&out), EventQueue::kEmpty);
    EXPECT_EQ(a->getRefCount(), 1u);
    EXPECT_EQ(b->getRefCount(), 1u);
    EXPECT_EQ(dom.domain->getAutoreleasePoolSize(), poolBefore);
    for (Object* o : graphOf(a))
        EXPECT_EQ(o->ownerManager(), mm());
    a->release();
    b->release();
}

// Events left on a queue when it ends are released, so their blocks are not lost.
TEST_F(AtomicQueueTest, EndingTheQueueReleasesUndeliveredEvents)
{
    dom.drain();
    const uint64_t before = blocksOut(mm());
    AtomicQueue* q = makeQueue(8);
    // Some made ready by a refill, some not: both kinds are released.
    for (uint32_t s = 0; s < 3; ++s)
        ASSERT_EQ(q->add(TestEvent::make(mm(), s, Payload::make(mm(), "left", 2))), EventQueue::kOk);
    q->refill();
    for (uint32_t s = 3; s < 6; ++s)
        ASSERT_EQ(q->add(TestEvent::make(mm(), s, Payload::make(mm(), "left", 2))), EventQueue::kOk);
    q->release();
    dom.drain();
    EXPECT_EQ(blocksOut(mm()), before);
}

// Items of a raw link are not the queue's: one that ends with them still on leaves their
// counts alone.
TEST_F(AtomicQueueTest, EndingTheQueueLeavesRawItemsAlone)
{
    AtomicQueue* q = makeQueue(8);
    TestEvent* a = TestEvent::make(nullptr, 1);
    TestEvent* b = TestEvent::make(nullptr, 2);
    ASSERT_EQ(q->addRaw(a), EventQueue::kOk);
    q->refill();
    ASSERT_EQ(q->addRaw(b), EventQueue::kOk);
    q->release();
    dom.drain();
    EXPECT_EQ(a->getRefCount(), 1u);
    EXPECT_EQ(b->getRefCount(), 1u);
    a->destroy();
    b->destroy();
}

TEST_F(AtomicQueueTest, HeapQueueEndsWithDestroy)
{
    AtomicQueue* q = AtomicQueue::create(nullptr, 8);
    q->setPeerDomain(dom.domain);
    q->add(TestEvent::make(mm(), 1));
    q->refill();
    EXPECT_EQ(takeNext(q), 1);
    q->add(TestEvent::make(mm(), 2));
    dom.drain();
    const uint64_t withOneLeft = blocksOut(mm());
    q->destroy();
    EXPECT_EQ(blocksOut(mm()), withOneLeft - 1);
}

// The hand-over between two domains: on the queue an event and everything it carries belong
// to nobody; taken off, they belong to the peer; released there, their blocks go home.
TEST(AtomicQueueHandOver, PayloadMovesToThePeerAndItsBlocksGoHome)
{
    LogCapture logs;
    TestDomain a(1);
    TestDomain b(2);
    AtomicMemQueue *to, *from;
    connectMemQueues(a, b, to, from);

    a.bind();
    AtomicQueue* q = AtomicQueue::create(a.mm, 16);
    q->retain();
    q->setOwnerDomain(a.domain);
    q->setPeerDomain(b.domain);
    a.drain();
    const uint64_t homeBefore = blocksOut(a.mm);
    const uint64_t peerBefore = blocksOut(b.mm);

    std::vector<TestEvent*> sent;
    for (uint32_t s = 0; s < 3; ++s)
        sent.push_back(TestEvent::make(a.mm, s, Payload::make(a.mm, "carried", int(s) + 1)));
    a.drain(); // only the references the graph holds remain
    for (TestEvent* e : sent) {
        ASSERT_EQ(q->add(e), EventQueue::kOk);
        for (Object* o : graphOf(e)) {
            EXPECT_EQ(o->ownerManager(), nullptr);
            EXPECT_EQ(o->getDomainId(), 0u);
            EXPECT_EQ(o->homeManager(), a.mm);
            EXPECT_EQ(o->getUserWord(), 0u) << "a visit mark was left behind";
        }
        EXPECT_EQ(e->getRefCount(), 1u);
    }

    b.bind();
    const uint32_t poolBefore = b.domain->getAutoreleasePoolSize();
    q->refill();
    for (TestEvent* e : sent) {
        Object* out = nullptr;
        ASSERT_EQ(q->remove(&out), EventQueue::kOk);
        ASSERT_EQ(out, e);
        for (Object* o : graphOf(e)) {
            EXPECT_EQ(o->ownerManager(), b.mm);
            EXPECT_EQ(o->getDomainId(), 2u);
            EXPECT_EQ(o->getHomeDomainId(), 1u);
            EXPECT_EQ(o->getUserWord(), 0u);
        }
        EXPECT_EQ(e->getRefCount(), 1u) << "the one reference is now the peer's pool's";
    }
    EXPECT_EQ(b.domain->getAutoreleasePoolSize(), poolBefore + 3);
    EXPECT_GT(blocksOut(a.mm), homeBefore);

    b.drain(); // the events end in the peer; their blocks travel home
    EXPECT_EQ(blocksOut(b.mm), peerBefore) << "no block may be freed into the peer's pools";
    a.bind();
    a.drain();
    EXPECT_EQ(blocksOut(a.mm), homeBefore);

    q->release();
    a.drain();
    disconnectMemQueues(a, b, to, from);
}

// --- adoption on the sending side (the queues into the render thread) ---

namespace {

// Two domains joined by a queue that adopts on the sending side, as the engine's in-queues do:
// the sender builds events carrying strings and entities (each registered in the sender's
// directory and let go of there before it is sent, as the dispatcher lets a project go).
class AtomicQueueSendSide : public ::testing::Test {
protected:
    void SetUp() override
    {
        connectMemQueues(a, b, to, from);
        a.bind();
    }
    void TearDown() override
    {
        b.bind();
        for (Recorder* r : entities) {
            b.domain->removeEntity(r);
            r->release();
        }
        b.drain();
        a.bind();
        if (q)
            q->release();
        a.drain();
        disconnectMemQueues(a, b, to, from);
    }
    void makeQueue(uint32_t capacity)
    {
        a.bind();
        q = AtomicQueue::create(a.mm, capacity);
        q->retain();
        q->setOwnerDomain(a.domain);
        q->setPeerDomain(b.domain);
        q->setAdoptsOnSend(true);
    }
    // An event whose payload lists `strings` strings and `entityCount` entities.
    TestEvent* makeEvent(uint32_t seq, int strings, uint32_t entityCount)
    {
        a.bind();
        Payload* p = Payload::make(a.mm, "carried", strings);
        for (uint32_t i = 0; i < entityCount; ++i) {
            Recorder* r = Recorder::make(a.mm, 7);
            r->retain();
            r->removeFromDomain();
            p->list->add(r);
            entities.push_back(r);
        }
        TestEvent* e = TestEvent::make(a.mm, seq, p);
        a.drain();
        return e;
    }

    LogCapture logs;
    TestDomain a{1};
    TestDomain b{2};
    AtomicMemQueue* to = nullptr;
    AtomicMemQueue* from = nullptr;
    AtomicQueue* q = nullptr;
    std::vector<Recorder*> entities;
};

bool isEntity(Object* o) { return dynamic_cast<Entity*>(o) != nullptr; }

} // namespace

// The sender's thread gives every plain object the peer's manager; the peer's `remove` takes
// only the entities (its directory is its own) off a flat list, walks nothing, allocates
// nothing, and the blocks still go home when the peer lets the event go.
TEST_F(AtomicQueueSendSide, TheSenderAdoptsTheGraphAndThePeerOnlyRegistersItsEntities)
{
    makeQueue(16);
    ASSERT_TRUE(q->adoptsOnSend());
    // A first event of the same shape stocks the peer's pools and directory tables, as a
    // running engine's are stocked before a project arrives.
    ASSERT_EQ(q->add(makeEvent(0, 300, 3)), EventQueue::kOk);
    b.bind();
    q->refill();
    Object* first = nullptr;
    ASSERT_EQ(q->remove(&first), EventQueue::kOk);
    b.drain();
    const uint64_t adoptionsBefore = q->getConsumerAdoptions();
    const size_t warmEntities = entities.size();

    TestEvent* e = makeEvent(1, 300, 3);
    const std::vector<Recorder*> carried(entities.begin() + long(warmEntities), entities.end());
    const std::vector<Object*> graph = graphOf(e);
    ASSERT_EQ(graph.size(), 3u + 300u + 3u + 1u);
    const uint64_t homeBefore = blocksOut(a.mm);
    const uint64_t peerBefore = blocksOut(b.mm);

    ASSERT_EQ(q->add(e), EventQueue::kOk);
    for (Object* o : graph) {
        EXPECT_EQ(o->ownerManager(), isEntity(o) ? nullptr : b.mm) << "in transit: " << o;
        EXPECT_EQ(o->homeManager(), a.mm);
        EXPECT_EQ(o->getUserWord(), 0u) << "a visit mark was left behind";
    }

    b.bind();
    q->refill();
    Object* out = nullptr;
    AllocCounter onPeer;
    ASSERT_EQ(q->remove(&out), EventQueue::kOk);
    EXPECT_TRUE(onPeer.clean()) << onPeer.counts().describe();
    ASSERT_EQ(out, e);
    EXPECT_EQ(q->getConsumerWalks(), 0u);
    EXPECT_EQ(q->getConsumerAdoptions() - adoptionsBefore, 3u) << "the peer adopted more than the entities";
    for (Object* o : graph) {
        EXPECT_EQ(o->ownerManager(), b.mm) << o;
        EXPECT_EQ(o->getUserWord(), 0u);
    }
    for (Recorder* r : carried) {
        EXPECT_EQ(r->getEntityId().domain, 2u);
        EXPECT_EQ(b.domain->getEntity(r->getEntityId()), r) << "the entity is not in the peer's directory";
    }

    // The event ends in the peer, the entities leave its directory: the graph's blocks go
    // home, none into the peer's pools (which hold no more than the directory's entries).
    b.drain();
    EXPECT_LE(blocksOut(b.mm), peerBefore + 3 * carried.size()) << "blocks were freed into the peer's pools";
    for (Recorder* r : carried) {
        b.domain->removeEntity(r);
        r->release();
    }
    entities.resize(warmEntities);
    b.drain();
    a.bind();
    a.drain();
    EXPECT_LE(blocksOut(a.mm), homeBefore - graph.size());
}

// Lists longer than the side ring, events dropped for a broken count and events taken off raw
// all keep the side ring in step with the events: every later event still comes off adopted,
// in order, and an event whose list did not fit is walked by the peer as any other.
TEST_F(AtomicQueueSendSide, TheSideRingKeepsInStepWhenAListOverflowsOrAnEventIsDropped)
{
    makeQueue(8); // a side ring of 16 entries
    ASSERT_EQ(q->getSideCapacity(), 16u);
    struct Case {
        uint32_t entityCount;
        bool broken; // sent with a count of 0: dropped by the peer
        bool raw;    // taken off with removeRaw
    };
    const Case cases[] = {{2, false, false}, {17, false, false}, {3, true, false}, {1, false, true},
                          {0, false, false}, {15, false, false}, {16, false, false}, {3, false, false}};
    uint64_t adoptedByPeer = 0;
    for (uint32_t round = 0; round < 4; ++round) {
        for (uint32_t c = 0; c < std::size(cases); ++c) {
            const Case& k = cases[c];
            const size_t firstEntity = entities.size();
            TestEvent* e = makeEvent(round * 100 + c, 2, k.entityCount);
            if (k.broken)
                e->breakRefCount();
            a.bind();
            ASSERT_EQ(q->add(e), EventQueue::kOk);
            b.bind();
            q->refill();
            Object* out = nullptr;
            if (k.raw) {
                ASSERT_EQ(q->removeRaw(&out), EventQueue::kOk);
                ASSERT_EQ(out, e);
                out = nullptr;
                // Taken raw, the event is still the queue's reference: adopted and let go here.
                e->setDomainDeep(b.domain);
                e->release();
            } else {
                ASSERT_EQ(q->remove(&out), EventQueue::kOk);
            }
            if (k.broken) {
                EXPECT_EQ(out, nullptr);
                // The dropped event is nobody's: the test gives it the reference it lacked and
                // ends it in the peer.
                e->restoreRefCount();
                e->setDomainDeep(b.domain);
                e->release();
                continue;
            }
            if (k.raw)
                continue;
            ASSERT_EQ(out, e) << "round " << round << " case " << c;
            if (k.entityCount + 1 <= 16)
                adoptedByPeer += k.entityCount;
            for (Object* o : graphOf(e))
                EXPECT_EQ(o->ownerManager(), b.mm) << "round " << round << " case " << c;
            for (size_t i = firstEntity; i < entities.size(); ++i)
                EXPECT_EQ(b.domain->getEntity(entities[i]->getEntityId()), entities[i]);
        }
        b.drain();
    }
    EXPECT_EQ(q->getSideOverflows(), 8u) << "only the lists of 16 and 17 entities (and the header) overflow";
    EXPECT_EQ(q->getConsumerWalks(), 8u) << "the peer walks the overflowed events alone";
    EXPECT_EQ(q->getConsumerAdoptions(), adoptedByPeer);
    EXPECT_NE(logs.take().find("more objects for the peer than the side ring holds"), std::string::npos);
}

// --- the flush of a domain connection over a full queue ---

namespace {

Command* commandTo(TestDomain& from, const EntityId& target, uint64_t value)
{
    return Command::create(from.mm, from.domain->getEntityId(), target, 2001, value);
}

// A connection whose out-queue (or backdoor out-queue) has two slots, drained by hand on the
// same domain, so every step of a flush that runs the queue full can be watched.
struct TinyLink {
    explicit TinyLink(TestDomain& d, bool backdoor) : dom(d), backdoor(backdoor)
    {
        queue = AtomicQueue::create(d.mm, 2);
        queue->setOwnerDomain(d.domain);
        queue->setPeerDomain(d.domain);
        conn = backdoor ? DomainConnection::create(d.mm, nullptr, nullptr) : DomainConnection::create(d.mm, nullptr, queue);
        if (backdoor)
            conn->setBackdoorQueues(nullptr, queue);
        conn->retain();
    }
    ~TinyLink() { conn->release(); }
    // Puts an event on the list with count 1 (`extra` more references make a bad count).
    TestEvent* send(uint32_t seq, int extra = 0)
    {
        TestEvent* e = TestEvent::make(dom.mm, seq);
        backdoor ? conn->addBackdoorOutbound(e) : conn->addOutbound(e);
        if (extra == 0)
            e->release();
        return e;
    }
    void flush() { backdoor ? conn->sendAllBackdoor() : conn->sendAllOutbound(); }
    uint32_t kept() const { return backdoor ? conn->backdoorOutboundCount() : conn->outboundCount(); }

    TestDomain& dom;
    bool backdoor;
    AtomicQueue* queue = nullptr;
    DomainConnection* conn = nullptr;
};

void checkFlushKeepsWhatDoesNotFit(bool backdoor)
{
    LogCapture logs;
    TestDomain d(9);
    TinyLink link(d, backdoor);
    link.send(1);
    link.send(2);
    TestEvent* badCount = link.send(3, 1);
    link.send(4);
    d.drain();

    link.flush();
    EXPECT_EQ(link.kept(), 2u) << "3 and 4 wait: the queue holds two";
    EXPECT_EQ(link.queue->getRefusedCount(), 1u);
    EXPECT_EQ(badCount->ownerManager(), d.mm) << "a kept event stays the sender's";
    link.flush(); // the reader has not moved: nothing changes, nothing is reported again
    EXPECT_EQ(link.kept(), 2u);
    link.send(5); // joins the end, behind the kept ones
    EXPECT_EQ(link.kept(), 3u);

    EXPECT_EQ(takeNext(link.queue), 1);
    EXPECT_EQ(takeNext(link.queue), 2);
    link.flush();
    EXPECT_EQ(link.kept(), 1u);
    EXPECT_EQ(takeNext(link.queue), 3);
    EXPECT_EQ(takeNext(link.queue), 4);
    EXPECT_EQ(takeNext(link.queue), -1);
    link.flush();
    EXPECT_EQ(link.kept(), 0u);
    EXPECT_EQ(takeNext(link.queue), 5);
    EXPECT_EQ(takeNext(link.queue), -1);

    const std::string text = logs.take();
    size_t reports = 0;
    for (size_t at = text.find("MEM ERR, DomConn.sendAllOutbound"); at != std::string::npos;
         at = text.find("MEM ERR, DomConn.sendAllOutbound", at + 1))
        ++reports;
    EXPECT_EQ(reports, 1u) << "the bad count is reported once, not at every flush: " << text;
    EXPECT_NE(text.find("refCnt: 2"), std::string::npos) << text;
    d.drain();
    badCount->release();
}

} // namespace

TEST(DomainConnectionFlush, FullQueueKeepsTheRestInOrderForTheNextFlush) { checkFlushKeepsWhatDoesNotFit(false); }

TEST(DomainConnectionFlush, FullBackdoorQueueKeepsTheRestInOrderToo) { checkFlushKeepsWhatDoesNotFit(true); }

// The engine stops reading while the interface sends more than its queue holds. The flush
// fills the queue and keeps the surplus in the outbound list without allocating anything;
// further cycles change nothing; once the engine reads again, a thousand events a cycle,
// every event arrives exactly once and in the order sent.
TEST(DomainConnectionFlush, StalledReaderLosesNothingAndTheSenderAllocatesNothing)
{
    LogCapture logs;
    ostrel_test::EngineLink link(9);
    TestDomain& ui = link.sender;
    TestDomain& engine = link.engine;
    const EntityId target = idOf(link.sink);
    DomainConnection* conn = ui.domain->getConnection(2);
    auto* queue = static_cast<AtomicQueue*>(conn->getOutQueue());
    ASSERT_EQ(queue->getCapacity(), AtomicQueue::kDefaultCapacity);
    constexpr uint32_t kSurplus = 904;
    constexpr uint32_t kBurst = AtomicQueue::kDefaultCapacity + kSurplus;

    ui.bind();
    for (uint32_t i = 0; i < kBurst; ++i)
        ui.domain->sendEvent(commandTo(ui, target, i), 2);
    ui.drain();
    AllocCounter counter;
    ui.domain->sendAllOutbound();
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
    EXPECT_EQ(conn->outboundCount(), kSurplus);
    EXPECT_EQ(queue->countFreeSlots(), 0u);
    EXPECT_EQ(queue->getRefusedCount(), 1u);

    // Two more cycles of the sender, one with a new event, while the engine still sleeps.
    ui.domain->sendEvent(commandTo(ui, target, kBurst), 2);
    for (int cycle = 0; cycle < 2; ++cycle) {
        ui.drain();
        counter.restart();
        ui.domain->sendAllOutbound();
        EXPECT_TRUE(counter.clean()) << counter.counts().describe();
    }
    EXPECT_EQ(conn->outboundCount(), kSurplus + 1);
    EXPECT_EQ(link.sink->values.size(), 0u);

    uint32_t cycles = 0;
    while (link.sink->values.size() < kBurst + 1 && cycles < 100) {
        runCycle(engine);
        runCycle(ui);
        ++cycles;
    }
    EXPECT_GE(cycles, 6u) << "the engine takes at most a thousand a cycle";
    ASSERT_EQ(link.sink->values.size(), kBurst + 1);
    for (uint32_t i = 0; i <= kBurst; ++i)
        ASSERT_EQ(link.sink->values[i], i) << "lost, duplicated or out of order";
    EXPECT_EQ(conn->outboundCount(), 0u);
    runCycle(engine);
    EXPECT_EQ(link.sink->values.size(), kBurst + 1);
    const std::string text = logs.take();
    EXPECT_EQ(text.find("MEM ERR"), std::string::npos) << text;
    EXPECT_EQ(text.find("AQ.remove"), std::string::npos) << text;
}

// Random cycles of a sender that adds a few events and flushes, and a reader that sometimes
// sleeps and sometimes takes a few: over a queue of three slots, the flush is refused at
// every position of the list, and every event must still come off once and in order.
TEST(DomainConnectionFlush, RandomCyclesOverATinyQueueKeepOrder)
{
    LogCapture logs;
    TestDomain d(9);
    AtomicQueue* queue = AtomicQueue::create(d.mm, 3);
    queue->setOwnerDomain(d.domain);
    queue->setPeerDomain(d.domain);
    DomainConnection* conn = DomainConnection::create(d.mm, nullptr, queue);
    conn->retain();
    std::mt19937 rng(99);
    uint32_t next = 0, expected = 0;
    for (int cycle = 0; cycle < 5000; ++cycle) {
        const uint32_t adds = rng() % 6;
        for (uint32_t i = 0; i < adds; ++i) {
            TestEvent* e = TestEvent::make(d.mm, next++);
            conn->addOutbound(e);
            e->release();
        }
        d.drain();
        conn->sendAllOutbound();
        ASSERT_LE(conn->outboundCount(), next - expected);
        const uint32_t takes = rng() % 3 == 0 ? 0 : rng() % 5;
        for (uint32_t i = 0; i < takes; ++i) {
            const int64_t seq = takeNext(queue);
            if (seq == -1)
                break;
            ASSERT_EQ(seq, int64_t(expected)) << "cycle " << cycle;
            ++expected;
        }
    }
    while (expected < next) {
        d.drain();
        conn->sendAllOutbound();
        for (int64_t seq; (seq = takeNext(queue)) != -1; ++expected)
            ASSERT_EQ(seq, int64_t(expected));
    }
    EXPECT_EQ(conn->outboundCount(), 0u);
    EXPECT_GT(queue->getRefusedCount(), 100u);
    d.drain();
    conn->release();
}
