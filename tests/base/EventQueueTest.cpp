#include "BaseFixture.h"

#include "base/ArrayList.h"
#include "base/AtomicMemQueue.h"
#include "base/AtomicQueue.h"
#include "base/MemoryPool2.h"
#include "base/String.h"
#include "base/Visitor.h"

#include <deque>
#include <random>
#include <vector>

using namespace ostrel_base;
using ostrel_test::BaseTest;
using ostrel_test::LogCapture;
using ostrel_test::TestDomain;
using ostrel_test::connectMemQueues;
using ostrel_test::disconnectMemQueues;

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
    EXPECT_EQ(queue->countFreeNodes(), 16u);
    EXPECT_EQ(queue->getExtraNodes(), 0u);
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
    int64_t seq = 0;
    EXPECT_EQ(removeSeq(&seq), EventQueue::kEmpty) << "nothing is ready before a refill";
    queue->refill();
    EXPECT_EQ(queue->readyCount(), 3u);
    for (int64_t expected : {1, 2, 3}) {
        EXPECT_EQ(removeSeq(&seq), EventQueue::kOk);
        EXPECT_EQ(seq, expected);
    }
    EXPECT_EQ(removeSeq(&seq), EventQueue::kEmpty);
    EXPECT_EQ(queue->countFreeNodes(), 16u) << "every node goes back at refill";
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
    queue->refill(); // too early: 3 must not overtake 2
    ASSERT_EQ(removeSeq(&seq), EventQueue::kOk);
    EXPECT_EQ(seq, 2);
    EXPECT_EQ(removeSeq(&seq), EventQueue::kEmpty);
    queue->refill();
    ASSERT_EQ(removeSeq(&seq), EventQueue::kOk);
    EXPECT_EQ(seq, 3);
}

// Random interleavings of add, refill and remove against a model of the two sides.
TEST_F(AtomicQueueTest, MatchesTheTwoSidedModelOverRandomOperations)
{
    queue = makeQueue(8);
    std::mt19937 rng(1234);
    std::deque<uint32_t> pending, ready;
    uint32_t next = 0;
    for (int step = 0; step < 20000; ++step) {
        const uint32_t op = rng() % 10;
        if (op < 5) {
            addSeq(next);
            pending.push_back(next++);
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
        if (step % 500 == 0)
            dom.drain();
    }
    EXPECT_GT(queue->getExtraNodes(), 0u) << "the model should have pushed past 8 in flight";
}

// More events in flight than nodes: the queue grows from the heap, keeps every event in
// order and keeps the extra nodes for reuse.
TEST_F(AtomicQueueTest, GrowsPastItsCapacityWithoutLosingOrder)
{
    queue = makeQueue(AtomicQueue::kDefaultCapacity);
    const uint32_t total = AtomicQueue::kDefaultCapacity + 1;
    for (uint32_t s = 0; s < total; ++s)
        addSeq(s);
    EXPECT_EQ(queue->getExtraNodes(), 1u);
    EXPECT_EQ(queue->countFreeNodes(), 0u);
    for (uint32_t s = 0; s < total; ++s)
        ASSERT_EQ(takeNext(queue), int64_t(s));
    EXPECT_EQ(takeNext(queue), -1);
    EXPECT_EQ(queue->countFreeNodes(), total);

    // A second burst of the same size reuses the nodes.
    for (uint32_t s = 0; s < total; ++s)
        addSeq(s);
    EXPECT_EQ(queue->getExtraNodes(), 1u);
    for (uint32_t s = 0; s < total; ++s)
        ASSERT_EQ(takeNext(queue), int64_t(s));
}

TEST_F(AtomicQueueTest, QueueWithoutCapacityStillCarriesEverything)
{
    queue = makeQueue(0);
    for (uint32_t s = 0; s < 20; ++s)
        addSeq(s);
    EXPECT_EQ(queue->getExtraNodes(), 20u);
    for (uint32_t s = 0; s < 20; ++s)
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
    AtomicQueue* q = makeQueue(4);
    for (uint32_t s = 0; s < 3; ++s)
        q->add(TestEvent::make(mm(), s, Payload::make(mm(), "left", 2)));
    q->refill();
    for (uint32_t s = 3; s < 6; ++s)
        q->add(TestEvent::make(mm(), s, Payload::make(mm(), "left", 2)));
    q->release();
    dom.drain();
    EXPECT_EQ(blocksOut(mm()), before);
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
