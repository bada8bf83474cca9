// The hand-over between the engine's buffer rebuild (render thread) and the service step the
// dispatcher's thread runs: never both at once, and neither side waits for the other. Both
// sides write one plain counter inside their guarded part, so ThreadSanitizer reports any
// overlap as a race.
#include "engine/audio/EngineFixture.h"

#include "base/BaseFixture.h"

#include <gtest/gtest.h>

#include <atomic>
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
    std::atomic<bool> stop{false};
    std::thread service([&] {
        while (!stop.load())
            engine->serviceStep();
    });
    h.bind();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end && (engine->rebuilds < 200 || engine->services.load() < 200)) {
        engine->rebuild();
        engine->drainAutoreleasePool();
    }
    stop.store(true);
    service.join();
    EXPECT_GE(engine->rebuilds, 1u);
    EXPECT_GE(engine->services.load(), 1u);
    EXPECT_EQ(engine->getMemoryLock(), 0u);
    EXPECT_FALSE(engine->isServiceRunning());
}

} // namespace
} // namespace ostrel_engine_test
