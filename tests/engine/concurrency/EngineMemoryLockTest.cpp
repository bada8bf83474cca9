// The hand-over between the engine's buffer rebuild (render thread) and the service step the
// dispatcher's thread runs: never both at once, and neither side waits for the other. Both
// sides write one plain counter inside their guarded part, so ThreadSanitizer reports any
// overlap as a race.
//
// Neither side is promised a turn within any time: a rebuild attempted back to back holds the
// lock nearly always, and on a loaded machine the service thread then met it at every one of
// its few time slices for seconds on end. As in the engine, where a rebuild comes at most once
// a cycle, each side here leaves the other a turn: it goes on only while it is at most a few
// passes ahead, so both keep meeting the other mid-step and both reach their count, however
// slowly the scheduler runs them.
#include "engine/audio/EngineFixture.h"

#include "base/BaseFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace ostrel_engine_test {
namespace {

class GatedEngine : public TestEngine {
public:
    // The rebuild as the render cycle does it: refused (not waited for) while the service
    // step runs.
    void rebuild()
    {
        if (!tryTakeMemoryLock()) {
            ++refusedRebuilds;
            return;
        }
        ++shared;
        ++rebuilds;
        reinitializeBuffersLocked();
        releaseMemoryLock();
    }
    uint64_t shared = 0;
    uint64_t rebuilds = 0;
    uint64_t refusedRebuilds = 0;
    std::atomic<uint64_t> services{0};

protected:
    GatedEngine() = default;
    friend class ostrel_base::Object;
    void serviceWork() override
    {
        ++shared;
        services.fetch_add(1, std::memory_order_relaxed);
        TestEngine::serviceWork();
    }
};

TEST(EngineMemoryLockTest, RebuildAndServiceStepNeverOverlapAndNeitherWaits)
{
    ostrel_test::LogCapture logs;
    EngineHarness h({.frames = 256}, &TestEngine::make<GatedEngine>);
    auto* engine = static_cast<GatedEngine*>(h.engine);
    constexpr uint64_t kPasses = 200;
    constexpr uint64_t kLead = 4; // passes one side may be ahead of the other
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> rebuilds{0};
    std::thread service([&] {
        while (!stop.load()) {
            if (engine->services.load(std::memory_order_relaxed) >= rebuilds.load() + kLead)
                std::this_thread::yield();
            else
                engine->serviceStep();
        }
    });
    h.bind();
    // Only against a hang: every pass ends without waiting, the sides only take turns.
    const auto failsafe = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while ((engine->rebuilds < kPasses || engine->services.load() < kPasses) &&
           std::chrono::steady_clock::now() < failsafe) {
        if (engine->rebuilds >= engine->services.load() + kLead) {
            std::this_thread::yield();
            continue;
        }
        engine->rebuild();
        rebuilds.store(engine->rebuilds);
        engine->drainAutoreleasePool();
    }
    stop.store(true);
    service.join();
    EXPECT_GE(engine->rebuilds, kPasses);
    EXPECT_GE(engine->services.load(), kPasses);
    RecordProperty("refusedRebuilds", int(engine->refusedRebuilds));
    EXPECT_EQ(engine->getMemoryLock(), 0u);
    EXPECT_FALSE(engine->isServiceRunning());
}

} // namespace
} // namespace ostrel_engine_test
