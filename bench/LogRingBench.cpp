// One log line of the render thread: a push into the log ring against the same line written
// through standard I/O, in one run so both see the same machine load. Pin the run to one CPU:
//   taskset -c 2 bench_LogRingBench
//
// Raw: the ring's push against domainLog (the stdio line with its local-time text), both
// formatting the same message; the stdio sink is /dev/null, so no terminal or disk is timed,
// only the C library's formatting, clock text and buffered write.
// Domain: the same line through a domain's logInfo, once with the domain on a ring and once
// on stdio (the level check and the funnel are included in both).
// Drain: what the consumer pays per record to print it (the dispatcher's side).
//
// The ring is emptied outside the timed part whenever a push finds it full.
#include "base/Domain.h"
#include "base/Log.h"
#include "base/LogRing.h"
#include "base/MemoryManager.h"

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace ostrel_base;

namespace {

FILE* devNull()
{
    static FILE* f = fopen("/dev/null", "w");
    return f;
}

void stdioLine(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    domainLog(2, kLogInfo, fmt, args);
    va_end(args);
}

struct BenchDomain {
    BenchDomain()
    {
        mm = MemoryManager::create(1 << 20, false);
        domain = Domain::create(mm, 2, 0);
        Domain::setCurrentDomain(domain);
    }
    ~BenchDomain()
    {
        domain->drainAutoreleasePool();
        domain->destroy();
        Domain::setCurrentDomain(nullptr);
        mm->destroy();
    }
    MemoryManager* mm = nullptr;
    Domain* domain = nullptr;
};

void emptyIfFull(benchmark::State& state, LogRing& ring, bool pushed)
{
    if (pushed)
        return;
    state.PauseTiming();
    ring.drainToEnd(devNull());
    state.ResumeTiming();
}

void BM_RawRingPush(benchmark::State& state)
{
    LogRing ring;
    uint32_t i = 0;
    for (auto _ : state) {
        const LogRing::Push result = ring.pushf(
            2, kLogInfo, "Engine.render, cycle %u frames %d load %.2f\n", i++, 256, 0.25);
        emptyIfFull(state, ring, result == LogRing::Push::kStored);
    }
}

void BM_RawStdioLine(benchmark::State& state)
{
    setLogSink(devNull());
    uint32_t i = 0;
    for (auto _ : state)
        stdioLine("Engine.render, cycle %u frames %d load %.2f\n", i++, 256, 0.25);
    setLogSink(nullptr);
}

void BM_DomainLogLine(benchmark::State& state)
{
    const bool onRing = state.range(0) != 0;
    setLogSink(devNull());
    BenchDomain d;
    LogRing ring;
    if (onRing)
        d.domain->setLogRing(&ring);
    uint32_t i = 0;
    for (auto _ : state) {
        const uint64_t lostBefore = ring.getLostCount();
        d.domain->logInfo("Engine.render, cycle %u frames %d load %.2f\n", i++, 256, 0.25);
        if (onRing)
            emptyIfFull(state, ring, ring.getLostCount() == lostBefore);
    }
    d.domain->setLogRing(nullptr);
    setLogSink(nullptr);
}

void BM_RingDrainPerLine(benchmark::State& state)
{
    LogRing ring;
    for (auto _ : state) {
        state.PauseTiming();
        for (uint32_t i = 0; i < ring.getCapacity(); ++i)
            ring.pushf(2, kLogInfo, "Engine.render, cycle %u frames %d load %.2f\n", i, 256, 0.25);
        state.ResumeTiming();
        ring.drain(devNull());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * ring.getCapacity());
}

} // namespace

BENCHMARK(BM_RawRingPush);
BENCHMARK(BM_RawStdioLine);
BENCHMARK(BM_DomainLogLine)->ArgName("ring")->Arg(1)->Arg(0);
BENCHMARK(BM_RingDrainPerLine);
