// The input ring with its two real threads: an input thread writing numbered periods as fast
// as it can and a render thread reading them. Every period read is whole (no slot is read
// while it is written) and the numbers only grow; what is neither read nor dropped is still
// in the ring at the end. Run under ThreadSanitizer too.
#include "engine/audio/AudioInputRing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using ostrel_model::AudioInputRing;

constexpr uint32_t kChannels = 2;
constexpr uint32_t kFrames = 64;
constexpr uint32_t kPeriods = 20000;

TEST(AudioInputRingThreadTest, PeriodsCrossWholeAndInOrder)
{
    AudioInputRing ring;
    ring.init(kChannels, kFrames);
    std::atomic<bool> writerDone{false};
    uint64_t written = 0;

    std::thread writer([&] {
        std::vector<float> samples(kChannels * kFrames);
        const float* ptrs[kChannels] = {samples.data(), samples.data() + kFrames};
        for (uint32_t n = 1; n <= kPeriods; ++n) {
            std::fill(samples.begin(), samples.end(), float(n));
            written += ring.write(ptrs, kChannels, kFrames) ? 1 : 0;
            if (n % 64 == 0)
                std::this_thread::yield();
        }
        writerDone.store(true);
    });

    std::vector<float> out(kChannels * kFrames);
    float* outPtrs[kChannels] = {out.data(), out.data() + kFrames};
    float last = 0.0f;
    uint64_t read = 0;
    bool torn = false;
    bool backwards = false;
    for (;;) {
        // Read the flag first: once the writer is done, an empty ring stays empty.
        const bool done = writerDone.load();
        if (!ring.read(outPtrs, kChannels, kFrames)) {
            if (done)
                break;
            std::this_thread::yield();
            continue;
        }
        ++read;
        for (float v : out)
            torn = torn || v != out[0];
        backwards = backwards || out[0] <= last;
        last = out[0];
    }
    writer.join();
    EXPECT_FALSE(torn);
    EXPECT_FALSE(backwards);
    EXPECT_EQ(read, written) << "every published period is read once";
    EXPECT_EQ(written + ring.getDroppedPeriods(), kPeriods);
}

} // namespace
