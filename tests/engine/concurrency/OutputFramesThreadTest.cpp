// The output's frame count read on another thread (a clock following the engine's output)
// while the engine closes its audio unit and opens a new one: the reader never touches the
// engine's unit pointer, and a unit is freed only after the last reading of it has ended.
// ThreadSanitizer reports a reading that overlaps the swap or the free as a race.
//
// The two sides take turns loosely (each swap waits until the reader has read at least once
// since the last one), so both reach their count however slowly the scheduler runs them.
#include "engine/audio/EngineFixture.h"

#include "base/BaseFixture.h"
#include "plat/SyncTimeBase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace ostrel_engine_test {
namespace {

TEST(OutputFramesThreadTest, ReadingsRunBesideUnitSwapsWithoutTouchingAFreedUnit)
{
    ostrel_test::LogCapture logs;
    EngineHarness h({.frames = 256});
    ostrel_model::AppEngine* engine = h.engine;
    ASSERT_TRUE(engine->createOutputAU());
    ostrel_plat::SyncTimeBase* frames = engine->getOutputTimeBase();
    ASSERT_NE(nullptr, frames);

    constexpr uint64_t kSwaps = 200;
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> reads{0};
    std::atomic<uint64_t> readsOpen{0};
    std::thread reader([&] {
        while (!stop.load()) {
            // The engine hands out the same object whichever unit is open, or none while none is.
            if (ostrel_plat::SyncTimeBase* base = engine->getOutputTimeBase()) {
                EXPECT_EQ(frames, base);
                (void)base->syncTimeNow();
                (void)base->syncTicksPerSecond();
                readsOpen.fetch_add(1);
            }
            // The object kept from before reads on across the swap, open or not.
            (void)frames->syncTimeNow();
            reads.fetch_add(1);
        }
    });
    // Only against a hang: neither side waits for the other beyond its turn.
    const auto failsafe = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    uint64_t swaps = 0;
    while (swaps < kSwaps && std::chrono::steady_clock::now() < failsafe) {
        const uint64_t seen = reads.load();
        engine->destroyOutputAU();
        EXPECT_EQ(nullptr, engine->getOutputTimeBase());
        ASSERT_TRUE(engine->createOutputAU());
        ++swaps;
        while (reads.load() == seen && std::chrono::steady_clock::now() < failsafe)
            std::this_thread::yield();
    }
    stop.store(true);
    reader.join();
    EXPECT_EQ(kSwaps, swaps);
    EXPECT_GE(reads.load(), kSwaps);
    RecordProperty("readsWithAUnitOpen", int(readsOpen.load()));
}

} // namespace
} // namespace ostrel_engine_test
