// The null device's unit started, stopped and re-bound from several set-up threads at once
// while its timer thread runs cycles and another thread reads its state.

#include "plat/audio/NullAudioUnit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using ostrel_plat::AudioIOUnit;
using ostrel_plat::NullAudioUnit;

namespace {

// A callback context whose state only the I/O thread writes while it is bound.
struct Sink {
    std::atomic<uint64_t> calls{0};
    uint64_t samplesSeen = 0; // plain: only ever touched inside the callback
    static void callback(void* context, const AudioIOUnit::Cycle& cycle)
    {
        auto* self = static_cast<Sink*>(context);
        self->samplesSeen += cycle.frames;
        for (uint32_t c = 0; c < cycle.numOutputs; ++c)
            cycle.outputs[c][0] = 1.0f;
        self->calls.fetch_add(1, std::memory_order_relaxed);
    }
};

} // namespace

TEST(NullAudioUnitThreads, StartStopAndCallbackSwapsFromManyThreads)
{
    NullAudioUnit unit(32, 96000, 2, 2);
    constexpr int kThreads = 4;
    constexpr int kRounds = 60;
    std::vector<Sink> sinks(kThreads);
    std::atomic<bool> done{false};

    std::thread reader([&] {
        uint64_t seen = 0;
        while (!done.load()) {
            seen += unit.counters().cycles + unit.deviceChanges() + unit.bufferFrames() + (unit.isRunning() ? 1 : 0);
            std::this_thread::yield();
        }
        EXPECT_GT(seen, 0u);
    });
    std::vector<std::thread> setup;
    for (int t = 0; t < kThreads; ++t) {
        setup.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                EXPECT_TRUE(unit.start());
                unit.setRenderCallback(&Sink::callback, &sinks[t]);
                std::this_thread::yield();
                if (i % 3 == t % 3)
                    unit.stop();
            }
        });
    }
    for (std::thread& t : setup)
        t.join();
    unit.setRenderCallback(nullptr, nullptr);
    // Once the swap returned no cycle touches the sinks: their plain counters can be read.
    uint64_t total = 0;
    for (const Sink& s : sinks)
        total += s.samplesSeen;
    EXPECT_EQ(total % 32, 0u);
    unit.stop();
    unit.stop();
    EXPECT_FALSE(unit.isRunning());
    done.store(true);
    reader.join();
}
