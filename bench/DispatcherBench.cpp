// The dispatcher's cycle and the hand-over of events from the engine's domain to it.
//
// IdleCycle: runCycle with nothing to do. The cycle's run loop waits up to 5 ms for a source,
// so wall time says nothing; the CPU time per iteration is the cycle's own work (and the wait's
// system calls). RunLoopOnly is the reference in the same run: the bounded run-loop wait alone.
// For an exact figure count instructions: valgrind --tool=callgrind --toggle-collect=
// 'ostrel_model::Dispatcher::runCycle()' on BM_IdleCycle.
//
// EngineHandOver: an engine domain (id 2), connected as the start-up connects it (service link
// and back-door queues), posts `batch` commands per engine cycle to the dispatcher, whose own
// thread runs; each command carries its post time, and the dispatcher's handler notes the
// latency from post to handleEvent. Reported: events per second and the mean and largest
// latency. The dispatcher's 2 ms sleep plus its 5 ms run-loop wait bound the latency from below
// for an idle dispatcher: an event waits for the next cycle's inbound step.
//
// Pin the process to fixed CPUs with taskset (two or more: the dispatcher has its own thread).

#include "base/Command.h"
#include "base/Domain.h"
#include "base/Log.h"
#include "base/MemoryManager.h"
#include "engine/dispatcher/Dispatcher.h"
#include "model/device/CadmoDomain.h"
#include "plat/RunLoop.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

using namespace ostrel_base;
using ostrel_model::CadmoDomain;
using ostrel_model::Dispatcher;

constexpr uint32_t kBenchEvent = 4500;

uint64_t nowNs()
{
    return uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// The runtime's own lines would swamp the report.
struct QuietLogs {
    QuietLogs() : sink(std::fopen("/dev/null", "w")) { setLogSink(sink); }
    ~QuietLogs()
    {
        setLogSink(nullptr);
        std::fclose(sink);
    }
    FILE* sink;
};

struct DispatcherHarness {
    DispatcherHarness()
    {
        mm = MemoryManager::create(Dispatcher::kMemoryManagerBlock, false);
        d = Dispatcher::create(mm, Dispatcher::kAppRunMode);
        d->setLogLevel(kLogPanic);
    }
    ~DispatcherHarness()
    {
        Domain::setCurrentDomain(d);
        d->drainAutoreleasePool();
        d->destroy();
        Domain::setCurrentDomain(nullptr);
        mm->destroy();
    }
    MemoryManager* mm = nullptr;
    Dispatcher* d = nullptr;
};

void BM_RunLoopOnly(benchmark::State& state)
{
    ostrel_plat::RunLoop& loop = ostrel_plat::RunLoop::current();
    for (auto _ : state)
        loop.runOnce(Dispatcher::kRunLoopLimitSeconds);
}
BENCHMARK(BM_RunLoopOnly)->Iterations(400);

void BM_IdleCycle(benchmark::State& state)
{
    QuietLogs quiet;
    DispatcherHarness h;
    for (auto _ : state)
        h.d->runCycle();
}
BENCHMARK(BM_IdleCycle)->Iterations(400);

// What the dispatcher's handler saw (its thread writes; read after each batch is handled).
struct Arrivals {
    std::atomic<uint64_t> count{0};
    std::atomic<uint64_t> latencySum{0};
    std::atomic<uint64_t> latencyMax{0};

    static void record(Domain*, Event* event, uint64_t*, uint64_t*, void* context)
    {
        auto* self = static_cast<Arrivals*>(context);
        auto* c = dynamic_cast<Command*>(event);
        if (!c || c->getType() != kBenchEvent)
            return;
        const uint64_t latency = nowNs() - c->getValue();
        self->latencySum.fetch_add(latency, std::memory_order_relaxed);
        if (latency > self->latencyMax.load(std::memory_order_relaxed))
            self->latencyMax.store(latency, std::memory_order_relaxed);
        self->count.fetch_add(1, std::memory_order_release);
    }
};

void BM_EngineHandOver(benchmark::State& state)
{
    const auto batch = uint32_t(state.range(0));
    QuietLogs quiet;
    DispatcherHarness h;
    Domain::setCurrentDomain(nullptr); // the engine makes its domain with nothing bound
    MemoryManager* engineMM = MemoryManager::create(1u << 20, false);
    CadmoDomain* engine = CadmoDomain::create(engineMM, 2, 0);
    engine->setLogLevel(kLogPanic);
    Domain::setCurrentDomain(h.d);
    h.d->connectAsPrimaryToDomain(engine, 1, 1);
    Arrivals arrivals;
    h.d->setEventHandler(&Arrivals::record, &arrivals);
    Domain::setCurrentDomain(nullptr);
    ostrel_model::StartDispatcherThread(h.d);

    Domain::setCurrentDomain(engine);
    uint64_t posted = 0;
    for (auto _ : state) {
        for (uint32_t i = 0; i < batch; ++i)
            engine->sendEventToTarget(
                Command::create(engineMM, EntityId{2, 0, 1, 1}, EntityId{1, 0, 1, 1}, kBenchEvent, nowNs()));
        posted += batch;
        engine->drainAutoreleasePool();
        engine->sendAllOutbound();
        // The engine's next cycles: its blocks come home while the dispatcher works.
        while (arrivals.count.load(std::memory_order_acquire) < posted) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            engine->drainAutoreleasePool();
        }
    }
    ostrel_model::stopDispatcherThread();
    ostrel_model::joinDispatcherThread();
    const double n = double(arrivals.count.load());
    state.SetItemsProcessed(int64_t(n));
    state.counters["events_per_s"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
    state.counters["latency_mean_us"] = n > 0 ? double(arrivals.latencySum.load()) / n / 1000.0 : 0.0;
    state.counters["latency_max_us"] = double(arrivals.latencyMax.load()) / 1000.0;

    engine->drainAutoreleasePool();
    Domain::setCurrentDomain(h.d);
    h.d->disconnectAsPrimaryToDomain(engine);
    Domain::setCurrentDomain(engine);
    engine->drainAutoreleasePool();
    engine->destroy();
    Domain::setCurrentDomain(nullptr);
    engineMM->destroy();
}
BENCHMARK(BM_EngineHandOver)->Arg(1)->Arg(64)->Arg(900)->UseRealTime()->Iterations(100);

} // namespace
