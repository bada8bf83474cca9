// The plug-in helper's work on the main thread: one state capture (1025) and one state apply
// (1027) of fil4 and eg-sampler as the helper serves them, and one pump serving 100 queued
// apply requests of one module (fil4) with their replies taken in order.
//
//   taskset -c 3 build/release/bench/bench_AuHelperBench --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true
//
// BM_AuHelperPump100's time per iteration is one pump of 100 requests: the figure to set
// against the interface timer's tick that runs the pump.

#include "base/AtomicQueue.h"
#include "base/Domain.h"
#include "base/MemoryManager.h"
#include "engine/audio/AudioUnitHelper.h"
#include "module/audio/AuPresetMessage.h"
#include "module/audio/AuPresetMeta.h"
#include "plat/lv2/Lv2Unit.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using ostrel_base::AtomicQueue;
using ostrel_event::AuPresetMessage;
using ostrel_model::AuHelperMain;
using ostrel_model::AuPresetMeta;

constexpr const char* kHelperBenchFil4 = "http://gareus.org/oss/lv2/fil4#stereo";
constexpr const char* kHelperBenchSampler = "http://lv2plug.in/plugins/eg-sampler";

struct HelperBench {
    HelperBench()
    {
        mm = ostrel_base::MemoryManager::create(1 << 20, false);
        domain = ostrel_base::Domain::create(mm, 3, 0);
        ostrel_base::Domain::setCurrentDomain(domain);
        domain->setLogLevel(ostrel_base::kLogError);
        requests = AtomicQueue::create(mm, 256);
        replies = AtomicQueue::create(mm, 256);
        requests->retain();
        replies->retain();
    }
    std::unique_ptr<ostrel_plat::HostedUnit> open(const char* uri)
    {
        ostrel_plat::Lv2OpenSettings settings;
        settings.searchPath = "/usr/lib/lv2";
        settings.maxBlockLength = 1024;
        auto unit = ostrel_plat::Lv2Host::open(uri, settings, nullptr);
        if (!unit || !unit->initialize())
            std::abort();
        return unit;
    }
    AuPresetMessage* request(uint32_t type, ostrel_plat::HostedUnit* unit, AuPresetMeta* meta)
    {
        AuPresetMessage* m = AuPresetMessage::create(mm, type, {}, {});
        m->setPresetMeta(meta);
        m->setAudioUnit(unit);
        m->retain();
        return m;
    }
    // Adds `m`, runs one pump, takes the replies; aborts unless they are what was sent, in order.
    void serve(const std::vector<AuPresetMessage*>& sent)
    {
        for (AuPresetMessage* m : sent)
            if (requests->addRaw(m) != AtomicQueue::kOk)
                std::abort();
        AuHelperMain helper(requests, replies);
        if (helper.handleDomainEvents() != sent.size())
            std::abort();
        replies->refill();
        for (AuPresetMessage* m : sent) {
            ostrel_base::Object* got = nullptr;
            if (replies->removeRaw(&got) != AtomicQueue::kOk || got != m || m->getSuccess() != 1)
                std::abort();
            m->setType(m->getType() - 1);
        }
    }

    ostrel_base::MemoryManager* mm = nullptr;
    ostrel_base::Domain* domain = nullptr;
    AtomicQueue* requests = nullptr;
    AtomicQueue* replies = nullptr;
};

HelperBench& helperBench()
{
    static auto* b = new HelperBench();
    return *b;
}

// A meta holding the unit's present state (for the applies).
AuPresetMeta* capturedMeta(HelperBench& b, ostrel_plat::HostedUnit* unit)
{
    AuPresetMeta* meta = AuPresetMeta::create(b.mm, "Bench", 0, nullptr);
    meta->retain();
    AuPresetMessage* m = b.request(AuPresetMessage::kSaveToMediaFolder, unit, meta);
    b.serve({m});
    m->release();
    return meta;
}

void helperBenchOne(benchmark::State& state, const char* uri, uint32_t type)
{
    HelperBench& b = helperBench();
    auto unit = b.open(uri);
    AuPresetMeta* meta = capturedMeta(b, unit.get());
    AuPresetMessage* m = b.request(type, unit.get(), meta);
    for (auto _ : state)
        b.serve({m});
    m->release();
    meta->release();
    b.domain->drainAutoreleasePool();
}

void BM_AuHelperCaptureFil4(benchmark::State& s) { helperBenchOne(s, kHelperBenchFil4, AuPresetMessage::kSaveToMediaFolder); }
void BM_AuHelperApplyFil4(benchmark::State& s)
{
    helperBenchOne(s, kHelperBenchFil4, AuPresetMessage::kSetUserPresetFromClassInfo);
}
void BM_AuHelperCaptureSampler(benchmark::State& s)
{
    helperBenchOne(s, kHelperBenchSampler, AuPresetMessage::kSaveToMediaFolder);
}
void BM_AuHelperApplySampler(benchmark::State& s)
{
    helperBenchOne(s, kHelperBenchSampler, AuPresetMessage::kSetUserPresetFromClassInfo);
}

void BM_AuHelperPump100(benchmark::State& state)
{
    HelperBench& b = helperBench();
    auto unit = b.open(kHelperBenchFil4);
    AuPresetMeta* meta = capturedMeta(b, unit.get());
    std::vector<AuPresetMessage*> sent;
    for (int i = 0; i < 100; ++i)
        sent.push_back(b.request(AuPresetMessage::kSetUserPresetFromClassInfo, unit.get(), meta));
    for (auto _ : state)
        b.serve(sent);
    for (AuPresetMessage* m : sent)
        m->release();
    meta->release();
    b.domain->drainAutoreleasePool();
}

BENCHMARK(BM_AuHelperCaptureFil4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AuHelperApplyFil4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AuHelperCaptureSampler)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AuHelperApplySampler)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AuHelperPump100)->Unit(benchmark::kMillisecond);

} // namespace
