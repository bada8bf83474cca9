// Note names from several threads at once (the engine's wave oscillator and the interface name
// notes at the same time): each thread gets exactly the names one thread alone gets, and under
// ThreadSanitizer no shared state shows up.

#include "base/NoteNames.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(NoteNamesThreads, EveryThreadNamesEveryNoteAsOneThreadAlone)
{
    constexpr int32_t kLow = -300;
    constexpr int32_t kHigh = 300;
    std::vector<std::string> expected;
    for (int32_t n = kLow; n <= kHigh; ++n)
        expected.push_back(ostrel_base::noteNameWithOctave(n) + "|" + ostrel_base::intervalName(n) + "|" +
                           ostrel_base::scaleDegreeName(n));

    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            char name[ostrel_base::kNoteTextSize], interval[ostrel_base::kNoteTextSize],
                degree[ostrel_base::kNoteTextSize];
            for (int round = 0; round < 200; ++round) {
                // Each thread walks the range from its own end, so neighbours differ at every step.
                for (int32_t i = 0; i <= kHigh - kLow; ++i) {
                    const int32_t n = (t % 2 == 0) ? kLow + i : kHigh - i;
                    ostrel_base::noteNameWithOctave(name, n);
                    ostrel_base::intervalName(interval, n);
                    ostrel_base::scaleDegreeName(degree, n);
                    if (std::string(name) + "|" + interval + "|" + degree != expected[size_t(n - kLow)])
                        mismatches.fetch_add(1, std::memory_order_relaxed);
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
