// The hand-off between two threads: the lock-free event queue against a mutex-guarded
// std::deque, in one run so both see the same machine load.
//
// Throughput: a producer thread feeds the consumer (the benchmark thread) with at most
// kWindow items in flight; items per second count what the consumer took. The argument
// `idle` is how long (in pause instructions) the consumer rests when it finds nothing:
// idle:0 is a consumer that chases the producer item by item, the worst case for any
// hand-off; idle:64 (a rest of about a microsecond) is closer to a domain, which drains its
// queues once per cycle. per_refill tells how many events one refill found.
//
// Latency: one item bounces between two threads over a pair of queues; the time per
// iteration is a round trip, one_way the time of a single hop.
//
// Where the two threads run matters more than anything the queues do: on a virtual machine
// a cache line can take four times longer to reach one core than another. Set
// OSTREL_BENCH_CPUS=a,b to pin the consumer (and echo) to CPU a and the producer to CPU b.
//
// The Throughput and Latency runs move bare pointers (addRaw and removeRaw, the same work
// the deque does). The HandOff runs do what an event between two domains costs: allocation
// in the sender's pools, both ownership walks, the receiver's autorelease pool and the
// blocks' way home; the deque variant does the same walks around its mutex.
#include "base/AtomicMemQueue.h"
#include "base/AtomicQueue.h"
#include "base/Domain.h"
#include "base/Log.h"
#include "base/MemoryManager.h"
#include "base/Visitor.h"

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

using namespace ostrel_base;

namespace {

constexpr uint32_t kBatch = 1024;   // items the consumer takes per iteration
constexpr uint32_t kWindow = 2048;  // items in flight at most
constexpr uint32_t kRing = 8192;    // reusable items, more than can be in flight

// The cheapest possible event: it carries nothing, so its walk is one call.
class Tick : public Object {
public:
    static constexpr uint32_t kTypeCode = fourCC("btck");
    uint32_t getTypeCode() const override { return kTypeCode; }
    void traverse(Visitor* visitor, void* arg) override { visitor->apply(this, arg); }
    uint64_t seq = 0;
};

// Pins the calling thread to the first (consumer) or second (producer) CPU named in
// OSTREL_BENCH_CPUS; without it the scheduler places the threads.
void pinTo(int which)
{
    const char* cpuList = getenv("OSTREL_BENCH_CPUS");
    int cpus[2];
    if (!cpuList || sscanf(cpuList, "%d,%d", &cpus[0], &cpus[1]) != 2)
        return;
    if (cpus[which] < 0 || cpus[which] >= CPU_SETSIZE)
        return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpus[which], &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

inline void relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// --- transports moving bare pointers ---

struct RawAtomic {
    AtomicQueue* q = AtomicQueue::create(nullptr, AtomicQueue::kDefaultCapacity);
    uint64_t refills = 0, refilled = 0;
    ~RawAtomic() { q->destroy(); }
    void produce(Object* o) { q->addRaw(o); }
    Object* consume()
    {
        Object* out = nullptr;
        if (q->removeRaw(&out) == EventQueue::kEmpty) {
            q->refill();
            ++refills;
            refilled += q->readyCount();
            q->removeRaw(&out);
        }
        return out;
    }
};

struct MutexDeque {
    std::mutex mutex;
    std::deque<Object*> items;
    void produce(Object* o)
    {
        std::lock_guard<std::mutex> lock(mutex);
        items.push_back(o);
    }
    Object* consume()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (items.empty())
            return nullptr;
        Object* o = items.front();
        items.pop_front();
        return o;
    }
};

template <class Transport>
Object* waitFor(Transport& transport, int64_t idle)
{
    Object* o;
    while (!(o = transport.consume()))
        for (int64_t k = 0; k <= idle; ++k)
            relax();
    return o;
}

template <class Transport>
void reportRefills(benchmark::State& state, const Transport& transport)
{
    if constexpr (requires { transport.refills; })
        state.counters["per_refill"] = transport.refills ? double(transport.refilled) / double(transport.refills) : 0;
}

std::vector<Tick*> makeTicks()
{
    std::vector<Tick*> ticks;
    for (uint32_t i = 0; i < kRing; ++i) {
        ticks.push_back(Object::construct<Tick>(nullptr));
        ticks.back()->init(0);
    }
    return ticks;
}

void endTicks(std::vector<Tick*>& ticks)
{
    for (Tick* t : ticks)
        t->destroy();
}

template <class Transport>
void BM_Throughput(benchmark::State& state)
{
    Transport transport;
    std::vector<Tick*> ticks = makeTicks();
    std::atomic<uint64_t> consumed{0};
    std::atomic<bool> stop{false};
    pinTo(0);
    std::thread producer([&] {
        pinTo(1);
        uint64_t seq = 0, seen = 0;
        while (!stop.load(std::memory_order_relaxed)) {
            if (seq - seen >= kWindow) {
                seen = consumed.load(std::memory_order_acquire);
                if (seq - seen >= kWindow) {
                    relax();
                    continue;
                }
            }
            transport.produce(ticks[seq++ % kRing]);
        }
    });

    uint64_t taken = 0, expected = 0, errors = 0;
    const int64_t idle = state.range(0);
    for (auto _ : state) {
        for (uint32_t i = 0; i < kBatch; ++i) {
            Object* o = waitFor(transport, idle);
            // Order is checked by identity, so the consumer never touches the item's memory.
            errors += o != ticks[expected++ % kRing];
            if ((++taken & 255) == 0)
                consumed.store(taken, std::memory_order_release);
        }
    }
    stop = true;
    producer.join();
    if (errors)
        state.SkipWithError("items arrived out of order");
    state.SetItemsProcessed(int64_t(taken));
    reportRefills(state, transport);
    endTicks(ticks);
}

template <class Transport>
void BM_Latency(benchmark::State& state)
{
    Transport there, back;
    std::vector<Tick*> ticks = makeTicks();
    std::atomic<bool> stop{false};
    pinTo(0);
    std::thread echo([&] {
        pinTo(1);
        while (!stop.load(std::memory_order_relaxed)) {
            if (Object* o = there.consume())
                back.produce(o);
            else
                relax();
        }
    });
    uint64_t n = 0;
    for (auto _ : state) {
        there.produce(ticks[n++ % kRing]);
        while (!back.consume())
            relax();
    }
    stop = true;
    echo.join();
    state.counters["one_way"] =
        benchmark::Counter(double(state.iterations()) * 2, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    endTicks(ticks);
}

// --- the whole hand-off between two domains ---

struct DomainPair {
    DomainPair()
    {
        mmA = MemoryManager::create(1 << 20, false);
        a = Domain::create(mmA, 1, 0);
        mmB = MemoryManager::create(1 << 20, false);
        b = Domain::create(mmB, 2, 0);
        to = AtomicMemQueue::create(nullptr, AtomicMemQueue::kDefaultCapacity);
        from = AtomicMemQueue::create(nullptr, AtomicMemQueue::kDefaultCapacity);
        mmA->addMemoryQueueToRead(from, 2, 0);
        mmA->addMemoryQueueForDomain(to, 2, 0);
        mmB->addMemoryQueueForDomain(from, 1, 0);
        mmB->addMemoryQueueToRead(to, 1, 0);
    }
    ~DomainPair()
    {
        // B's releases first, so their blocks are on the way home when A drains.
        for (Domain* d : {b, a}) {
            Domain::setCurrentDomain(d);
            d->drainAutoreleasePool();
        }
        mmA->removeMemoryQueueToRead(2, 0);
        mmA->removeMemoryQueueForDomain(2, 0);
        mmB->removeMemoryQueueForDomain(1, 0);
        mmB->removeMemoryQueueToRead(1, 0);
        to->destroy();
        from->destroy();
        for (Domain* d : {b, a}) {
            Domain::setCurrentDomain(d);
            d->destroy();
        }
        Domain::setCurrentDomain(nullptr);
        mmA->destroy();
        mmB->destroy();
    }
    MemoryManager *mmA, *mmB;
    Domain *a, *b;
    AtomicMemQueue *to, *from;
};

// The same ownership walks as the lock-free queue, around a mutex-guarded deque.
struct MutexDequeHandOff {
    static void clearProc(Visitor*, Object* o, Object*) { o->clearMemoryManager(); }
    static void adoptProc(Visitor*, Object* o, Object* d) { o->setDomain(d); }
    MutexDeque deque;
    FunctionVisitor* producerVisitor = FunctionVisitor::create(nullptr, clearProc, nullptr);
    FunctionVisitor* consumerVisitor = FunctionVisitor::create(nullptr, adoptProc, nullptr);
    Visitor* producerMarks = Visitor::create(nullptr);
    Visitor* consumerMarks = Visitor::create(nullptr);
    ~MutexDequeHandOff()
    {
        for (Object* o : {static_cast<Object*>(producerVisitor), static_cast<Object*>(consumerVisitor),
                          static_cast<Object*>(producerMarks), static_cast<Object*>(consumerMarks)})
            o->destroy();
    }
    void connect(Domain* owner, Domain* peer)
    {
        producerVisitor->setArgument(owner);
        consumerVisitor->setArgument(peer);
    }
    void produce(Object* o)
    {
        o->traverse(producerVisitor, nullptr);
        o->traverse(producerMarks, nullptr);
        deque.produce(o);
    }
    Object* consume()
    {
        Object* o = deque.consume();
        if (o) {
            o->traverse(consumerVisitor, nullptr);
            o->traverse(consumerMarks, nullptr);
            o->autorelease();
        }
        return o;
    }
};

struct AtomicHandOff {
    AtomicQueue* q = AtomicQueue::create(nullptr, AtomicQueue::kDefaultCapacity);
    uint64_t refills = 0, refilled = 0;
    ~AtomicHandOff() { q->destroy(); }
    void connect(Domain* owner, Domain* peer)
    {
        q->setOwnerDomain(owner);
        q->setPeerDomain(peer);
    }
    void produce(Object* o) { q->add(o); }
    Object* consume()
    {
        Object* out = nullptr;
        if (q->remove(&out) == EventQueue::kEmpty) {
            q->refill();
            ++refills;
            refilled += q->readyCount();
            q->remove(&out);
        }
        return out;
    }
};

// Events made in domain A's pools, sent in cycles of 64, adopted and freed by domain B in
// cycles of 256; their blocks travel home and A frees them at its next cycle.
template <class Transport>
void BM_HandOff(benchmark::State& state)
{
    // The domains' set-up lines would break up the results table.
    static FILE* quiet = fopen("/dev/null", "w");
    setLogSink(quiet);
    DomainPair pair;
    Transport transport;
    transport.connect(pair.a, pair.b);
    std::atomic<uint64_t> consumed{0};
    std::atomic<bool> stop{false};
    pinTo(0);
    std::thread producer([&] {
        pinTo(1);
        Domain::setCurrentDomain(pair.a);
        uint64_t seq = 0, seen = 0;
        Tick* cycle[64];
        while (!stop.load(std::memory_order_relaxed)) {
            if (seq - seen + 64 > kWindow) {
                seen = consumed.load(std::memory_order_acquire);
                if (seq - seen + 64 > kWindow) {
                    relax();
                    continue;
                }
            }
            for (Tick*& t : cycle) {
                t = Object::construct<Tick>(pair.mmA);
                t->init(0);
                t->seq = seq++;
            }
            pair.a->drainAutoreleasePool();
            for (Tick* t : cycle)
                transport.produce(t);
        }
        pair.a->drainAutoreleasePool();
        Domain::clearCurrentDomain(pair.a);
    });

    Domain::setCurrentDomain(pair.b);
    uint64_t taken = 0, expected = 0, errors = 0;
    const int64_t idle = state.range(0);
    for (auto _ : state) {
        for (uint32_t i = 0; i < kBatch; ++i) {
            Object* o = waitFor(transport, idle);
            errors += static_cast<Tick*>(o)->seq != expected++;
            if ((++taken & 255) == 0) {
                pair.b->drainAutoreleasePool();
                consumed.store(taken, std::memory_order_release);
            }
        }
    }
    stop = true;
    producer.join();
    // Events still in flight are adopted and freed here, so every block is accounted for.
    while (Object* o = transport.consume())
        (void)o;
    pair.b->drainAutoreleasePool();
    Domain::setCurrentDomain(nullptr);
    if (errors)
        state.SkipWithError("events arrived out of order");
    state.SetItemsProcessed(int64_t(taken));
    reportRefills(state, transport);
}

} // namespace

BENCHMARK_TEMPLATE(BM_Throughput, RawAtomic)->UseRealTime()->ArgName("idle")->Arg(0)->Arg(64);
BENCHMARK_TEMPLATE(BM_Throughput, MutexDeque)->UseRealTime()->ArgName("idle")->Arg(0)->Arg(64);
BENCHMARK_TEMPLATE(BM_Latency, RawAtomic)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Latency, MutexDeque)->UseRealTime();
BENCHMARK_TEMPLATE(BM_HandOff, AtomicHandOff)->UseRealTime()->ArgName("idle")->Arg(0)->Arg(64);
BENCHMARK_TEMPLATE(BM_HandOff, MutexDequeHandOff)->UseRealTime()->ArgName("idle")->Arg(0)->Arg(64);
