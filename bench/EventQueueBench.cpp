// The hand-off between two threads: the lock-free event queue against a mutex-guarded
// std::deque and against a plain single-producer single-consumer ring written here as the
// reference (the least any hand-off can cost), in one run so all see the same machine load.
//
// OneThread: push and pop on the benchmark thread, item by item (batch:1: push one, pop one;
// the queue refills at every pop) or in batches (batch:64: push 64, pop 64, one refill).
// Nothing is shared with another core, so this is the bare cost of the operations.
//
// Throughput: a producer thread feeds the consumer (the benchmark thread) with at most
// kWindow items in flight; items per second count what the consumer took. The argument
// `idle` is how long (in pause instructions) the consumer rests when it finds nothing:
// idle:0 is item by item, a consumer chasing the producer, the worst case for any hand-off;
// idle:64 (a rest of about a microsecond) is batched, closer to a domain, which drains its
// queues once per cycle.
//
// Latency: one item bounces between two threads over a pair of links; the time per
// iteration is a round trip, one_way the time of a single hop. LatencyPair takes turns
// between two kinds of link on the same threads and reports the ratio of their round trips.
// `items` is how many items take turns: 16 stay in both cores' caches, as a sender's event
// is in its own cache when it goes (it has just made it); 8192 are cold every time, which
// costs the queue's producer a miss when it reads the item's count for the dropped-event
// rule (the ring and the deque never look at an item).
//
// Where the two threads run matters more than anything the links do: on a virtual machine
// a cache line can take four times longer to reach one core than another. Set
// OSTREL_BENCH_CPUS=a,b to pin the consumer (and echo) to CPU a and the producer to CPU b.
//
// Instructions: BM_Instructions runs one fixed loop of push+pop (2^20 items) per transport
// and batch, for counting under callgrind; the loop is its own function so that callgrind
// can count it alone:
//   valgrind --tool=callgrind --toggle-collect='*instructionLoop*' bench_EventQueueBench
//       --benchmark_filter='BM_Instructions<Queue>/batch:64/'
// and divide the total Ir by 1048576. (Its wall time means nothing.)
//
// The OneThread, Throughput, Latency and Instructions runs move bare pointers (addRaw and
// removeRaw, the same work the deque and the ring do). The HandOff runs do what an event
// between two domains costs: allocation in the sender's pools, both ownership walks, the
// receiver's autorelease pool and the blocks' way home; the deque variant does the same walks
// around its mutex. per_refill tells how many events one refill found.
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
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace ostrel_base;

namespace {

constexpr uint32_t kBatch = 1024;   // items the consumer takes per iteration
constexpr uint32_t kWindow = 2048;  // items in flight at most (below every link's capacity)
constexpr uint32_t kRing = 8192;    // reusable items, more than can be in flight
constexpr uint32_t kInstructionItems = 1u << 20;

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

// --- transports moving bare pointers: produce answers false when the link is full ---

// A transport seen through a pointer kept in a local.
template <class T>
struct Ref {
    T* t;
    bool produce(Object* o) { return t->produce(o); }
    Object* consume() { return t->consume(); }
};

// The reference: a bounded ring for one producer and one consumer, each side's index on its
// own cache line with a cached copy of the other's, acquire/release only.
class PlainRing {
public:
    static constexpr uint32_t kCapacity = 4096;
    bool produce(Object* o)
    {
        const uint32_t tail = writeIndex.load(std::memory_order_relaxed);
        if (tail - readSeen == kCapacity) {
            readSeen = readIndex.load(std::memory_order_acquire);
            if (tail - readSeen == kCapacity)
                return false;
        }
        slots[tail & (kCapacity - 1)] = o;
        writeIndex.store(tail + 1, std::memory_order_release);
        return true;
    }
    Object* consume()
    {
        const uint32_t head = readIndex.load(std::memory_order_relaxed);
        if (head == writeSeen) {
            writeSeen = writeIndex.load(std::memory_order_acquire);
            if (head == writeSeen)
                return nullptr;
        }
        Object* o = slots[head & (kCapacity - 1)];
        readIndex.store(head + 1, std::memory_order_release);
        return o;
    }
    Ref<PlainRing> link() { return {this}; }

private:
    alignas(64) std::atomic<uint32_t> writeIndex{0};
    uint32_t readSeen = 0;
    alignas(64) std::atomic<uint32_t> readIndex{0};
    uint32_t writeSeen = 0;
    alignas(64) Object* slots[kCapacity] = {};
};

// The queue as a domain's drain uses it: refill only when remove reports empty.
struct QueueLink {
    AtomicQueue* q;
    bool produce(Object* o) { return q->addRaw(o) == EventQueue::kOk; }
    Object* consume()
    {
        Object* out;
        if (q->removeRaw(&out) == EventQueue::kEmpty) {
            q->refill();
            q->removeRaw(&out);
        }
        return out;
    }
};

struct Queue {
    AtomicQueue* q = AtomicQueue::create(nullptr, AtomicQueue::kDefaultCapacity);
    ~Queue() { q->destroy(); }
    bool produce(Object* o) { return link().produce(o); }
    Object* consume() { return link().consume(); }
    // What a caller keeps in a local, as the domain's drain keeps its queue.
    QueueLink link() { return {q}; }
};

struct MutexDeque {
    std::mutex mutex;
    std::deque<Object*> items;
    bool produce(Object* o)
    {
        std::lock_guard<std::mutex> lock(mutex);
        items.push_back(o);
        return true;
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
    Ref<MutexDeque> link() { return {this}; }
};

template <class Transport>
void produceWaiting(Transport& transport, Object* o)
{
    while (!transport.produce(o))
        relax();
}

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

// Push `batch` items, pop them again, until `count` items have gone through (batch 1: push
// one, pop one); `items` has 1024 entries and `count` is a multiple of 1024. The link comes by
// value, as a caller holds its queue in a local. Not inlined, so that callgrind can count
// this function alone.
template <class Link>
__attribute__((noinline)) uintptr_t instructionLoop(Link link, Object* const* items, uint32_t count, uint32_t batch)
{
    uintptr_t sum = 0;
    for (uint32_t i = 0; i < count; i += 1024) {
        if (batch == 1) {
            for (uint32_t k = 0; k < 1024; ++k) {
                link.produce(items[k]);
                sum += reinterpret_cast<uintptr_t>(link.consume());
            }
            continue;
        }
        for (uint32_t k = 0; k < 1024; k += batch) {
            for (uint32_t j = k; j < k + batch; ++j)
                link.produce(items[j]);
            for (uint32_t j = k; j < k + batch; ++j)
                sum += reinterpret_cast<uintptr_t>(link.consume());
        }
    }
    return sum;
}

template <class Transport>
void BM_OneThread(benchmark::State& state)
{
    auto transport = std::make_unique<Transport>();
    std::vector<Tick*> ticks = makeTicks();
    std::vector<Object*> items(ticks.begin(), ticks.begin() + 1024);
    const auto batch = uint32_t(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(instructionLoop(transport->link(), items.data(), kBatch, batch));
    state.SetItemsProcessed(int64_t(state.iterations()) * kBatch);
    endTicks(ticks);
}

template <class Transport>
void BM_Instructions(benchmark::State& state)
{
    auto transport = std::make_unique<Transport>();
    std::vector<Tick*> ticks = makeTicks();
    std::vector<Object*> items(ticks.begin(), ticks.begin() + 1024);
    const auto batch = uint32_t(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(instructionLoop(transport->link(), items.data(), kInstructionItems, batch));
    state.SetItemsProcessed(int64_t(state.iterations()) * kInstructionItems);
    endTicks(ticks);
}

template <class Transport>
void BM_Throughput(benchmark::State& state)
{
    auto transportBox = std::make_unique<Transport>();
    Transport& transport = *transportBox;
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
            if (transport.produce(ticks[seq % kRing]))
                ++seq;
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
    endTicks(ticks);
}

template <class Transport>
void BM_Latency(benchmark::State& state)
{
    auto there = std::make_unique<Transport>();
    auto back = std::make_unique<Transport>();
    std::vector<Tick*> ticks = makeTicks();
    std::atomic<bool> stop{false};
    pinTo(0);
    std::thread echo([&] {
        pinTo(1);
        while (!stop.load(std::memory_order_relaxed)) {
            if (Object* o = there->consume())
                produceWaiting(*back, o);
            else
                relax();
        }
    });
    const auto items = uint64_t(state.range(0));
    uint64_t n = 0, errors = 0;
    for (auto _ : state) {
        Object* sent = ticks[n++ % items];
        produceWaiting(*there, sent);
        Object* o;
        while (!(o = back->consume()))
            relax();
        errors += o != sent;
    }
    stop = true;
    echo.join();
    if (errors)
        state.SkipWithError("the wrong item came back");
    state.counters["one_way"] =
        benchmark::Counter(double(state.iterations()) * 2, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    endTicks(ticks);
}

// Round trips over two kinds of link in turns of 256, on the same pair of threads: a virtual
// machine that moves a core further away in the middle of a run slows both alike, so the
// ratio holds where the separate Latency runs can disagree by a factor of four. The counters
// give each link's round trip and `ratio`, the first's over the second's.
template <class First, class Second>
void BM_LatencyPair(benchmark::State& state)
{
    auto thereA = std::make_unique<First>();
    auto backA = std::make_unique<First>();
    auto thereB = std::make_unique<Second>();
    auto backB = std::make_unique<Second>();
    std::vector<Tick*> ticks = makeTicks();
    std::atomic<bool> stop{false};
    pinTo(0);
    std::thread echo([&] {
        pinTo(1);
        while (!stop.load(std::memory_order_relaxed)) {
            if (Object* o = thereA->consume())
                produceWaiting(*backA, o);
            else if (Object* p = thereB->consume())
                produceWaiting(*backB, p);
            else
                relax();
        }
    });
    using Clock = std::chrono::steady_clock;
    constexpr int kTurn = 256;
    Clock::duration spentA{}, spentB{};
    const auto items = uint64_t(state.range(0));
    uint64_t n = 0, errors = 0;
    auto roundTrips = [&](auto& there, auto& back) {
        const auto start = Clock::now();
        for (int i = 0; i < kTurn; ++i) {
            Object* sent = ticks[n++ % items];
            produceWaiting(there, sent);
            Object* o;
            while (!(o = back.consume()))
                relax();
            errors += o != sent;
        }
        return Clock::now() - start;
    };
    for (auto _ : state) {
        spentA += roundTrips(*thereA, *backA);
        spentB += roundTrips(*thereB, *backB);
    }
    stop = true;
    echo.join();
    if (errors)
        state.SkipWithError("the wrong item came back");
    const double trips = double(state.iterations()) * kTurn;
    const double a = std::chrono::duration<double, std::nano>(spentA).count() / trips;
    const double b = std::chrono::duration<double, std::nano>(spentB).count() / trips;
    state.counters["first_ns"] = a;
    state.counters["second_ns"] = b;
    state.counters["ratio"] = a / b;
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
    bool produce(Object* o)
    {
        o->traverse(producerVisitor, nullptr);
        o->traverse(producerMarks, nullptr);
        return deque.produce(o);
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
    bool produce(Object* o) { return q->add(o) == EventQueue::kOk; }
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
                produceWaiting(transport, t);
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

BENCHMARK_TEMPLATE(BM_OneThread, Queue)->ArgName("batch")->Arg(1)->Arg(64);
BENCHMARK_TEMPLATE(BM_OneThread, PlainRing)->ArgName("batch")->Arg(1)->Arg(64);
BENCHMARK_TEMPLATE(BM_OneThread, MutexDeque)->ArgName("batch")->Arg(1)->Arg(64);
BENCHMARK_TEMPLATE(BM_Throughput, Queue)->UseRealTime()->ArgName("idle")->Arg(0)->Arg(64);
BENCHMARK_TEMPLATE(BM_Throughput, PlainRing)->UseRealTime()->ArgName("idle")->Arg(0)->Arg(64);
BENCHMARK_TEMPLATE(BM_Throughput, MutexDeque)->UseRealTime()->ArgName("idle")->Arg(0)->Arg(64);
BENCHMARK_TEMPLATE(BM_Latency, Queue)->UseRealTime()->ArgName("items")->Arg(16)->Arg(kRing);
BENCHMARK_TEMPLATE(BM_Latency, PlainRing)->UseRealTime()->ArgName("items")->Arg(16)->Arg(kRing);
BENCHMARK_TEMPLATE(BM_Latency, MutexDeque)->UseRealTime()->ArgName("items")->Arg(16)->Arg(kRing);
BENCHMARK_TEMPLATE(BM_LatencyPair, Queue, PlainRing)->UseRealTime()->ArgName("items")->Arg(16)->Arg(kRing);
BENCHMARK_TEMPLATE(BM_LatencyPair, Queue, MutexDeque)->UseRealTime()->ArgName("items")->Arg(16)->Arg(kRing);
BENCHMARK_TEMPLATE(BM_HandOff, AtomicHandOff)->UseRealTime()->ArgName("idle")->Arg(0)->Arg(64);
BENCHMARK_TEMPLATE(BM_HandOff, MutexDequeHandOff)->UseRealTime()->ArgName("idle")->Arg(0)->Arg(64);
BENCHMARK_TEMPLATE(BM_Instructions, Queue)->Iterations(1)->ArgName("batch")->Arg(1)->Arg(64);
BENCHMARK_TEMPLATE(BM_Instructions, PlainRing)->Iterations(1)->ArgName("batch")->Arg(1)->Arg(64);
BENCHMARK_TEMPLATE(BM_Instructions, MutexDeque)->Iterations(1)->ArgName("batch")->Arg(1)->Arg(64);
