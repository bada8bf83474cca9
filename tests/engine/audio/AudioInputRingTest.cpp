// The ring between a separate input device and the render thread: periods come out oldest
// first and whole, nothing unpublished is ever read, an empty ring reads as silence and a
// full one drops the new period; both cases are counted.
#include "engine/audio/AudioInputRing.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using ostrel_model::AudioInputRing;

// Known sample values are pushed through the ring and read back on one thread, with the return
// values and counters checked along the way. Period supplies planar input and Out receives it,
// both through arrays of channel pointers. Each ring is given its channel count and period length
// by init before its first use.
constexpr uint32_t kFrames = 8;

// `channels` planar channels of kFrames frames, channel c holding value + c.
struct Period {
    // With 2 channels and value 10, samples 0 to 7 hold 10 and 8 to 15 hold 11, so swapped
    // channels show. The pointers lead into the object's own vector, which must not be resized
    // afterwards.
    Period(uint32_t channels, float value) : samples(channels * kFrames)
    {
        for (uint32_t c = 0; c < channels; ++c) {
            std::fill(samples.begin() + c * kFrames, samples.begin() + (c + 1) * kFrames, value + float(c));
            ptrs.push_back(samples.data() + c * kFrames);
        }
    }
    std::vector<float> samples;
    std::vector<const float*> ptrs;
};

struct Out {
    // The fill of -1 is a value no test writes, so a zero found later was put there by the ring.
    explicit Out(uint32_t channels, uint32_t frames = kFrames) : samples(channels * frames, -1.0f), frames(frames)
    {
        for (uint32_t c = 0; c < channels; ++c)
            ptrs.push_back(samples.data() + c * frames);
    }
    float at(uint32_t c, uint32_t f) const { return samples[c * frames + f]; }
    std::vector<float> samples;
    std::vector<float*> ptrs;
    uint32_t frames;
};

TEST(AudioInputRingTest, PeriodsComeOutOldestFirstAndAnEmptyRingIsSilent)
{
    AudioInputRing ring;
    ring.init(2, kFrames);
    Out out(2);
    // An empty read returns false but still writes the output.
    EXPECT_FALSE(ring.read(out.ptrs.data(), 2, kFrames));
    EXPECT_EQ(out.at(0, 0), 0.0f) << "silence, not stale samples";
    EXPECT_EQ(ring.getSilentCycles(), 1u);

    for (float v : {10.0f, 20.0f, 30.0f}) {
        Period p(2, v);
        EXPECT_TRUE(ring.write(p.ptrs.data(), 2, kFrames));
    }
    for (float v : {10.0f, 20.0f, 30.0f}) {
        SCOPED_TRACE(v);
        ASSERT_TRUE(ring.read(out.ptrs.data(), 2, kFrames));
        // Frame 7 of channel 0 and frame 0 of channel 1 are neighbours in memory, so a wrong
        // channel stride shows here.
        EXPECT_EQ(out.at(0, kFrames - 1), v);
        EXPECT_EQ(out.at(1, 0), v + 1.0f);
    }
    // The buffer still holds 30 and 31 from the last read, so this one has to overwrite them.
    EXPECT_FALSE(ring.read(out.ptrs.data(), 2, kFrames));
    EXPECT_EQ(out.at(1, 3), 0.0f);
}

TEST(AudioInputRingTest, AFullRingDropsTheNewPeriodAndKeepsTheOldOnes)
{
    AudioInputRing ring;
    ring.init(1, kFrames);
    for (uint32_t i = 0; i < AudioInputRing::kSlots + 2; ++i) {
        Period p(1, float(i));
        // Only the last two writes, i = kSlots and kSlots + 1, are refused, hence the 2 dropped
        // periods below.
        EXPECT_EQ(ring.write(p.ptrs.data(), 1, kFrames), i < AudioInputRing::kSlots) << i;
    }
    EXPECT_EQ(ring.getDroppedPeriods(), 2u);
    Out out(1);
    for (uint32_t i = 0; i < AudioInputRing::kSlots; ++i) {
        ASSERT_TRUE(ring.read(out.ptrs.data(), 1, kFrames));
        // Had a refused write replaced the oldest period, the first value read would not be 0.
        EXPECT_EQ(out.at(0, 0), float(i));
    }
    // Room again after the reads.
    Period p(1, 99.0f);
    EXPECT_TRUE(ring.write(p.ptrs.data(), 1, kFrames));
}

TEST(AudioInputRingTest, SizesThatDoNotMatchAreCutOrFilledWithSilence)
{
    struct Case {
        const char* what;
        uint32_t ringChannels, writeChannels, writeFrames, readChannels, readFrames;
        float lastChannelFirst;  // out[readChannels - 1][0]
        float lastFrameOfFirst;  // out[0][readFrames - 1]
    };
    const Case cases[] = {
        {"a shorter period: the rest of the cycle is silent", 1, 1, 4, 1, kFrames, 5.0f, 0.0f},
        {"a longer period is cut to the ring", 1, 1, 2 * kFrames, 1, kFrames, 5.0f, 5.0f},
        {"a channel the device did not give is silent", 2, 1, kFrames, 2, kFrames, 0.0f, 5.0f},
        {"a channel the ring does not have is silent", 1, 1, kFrames, 2, kFrames, 0.0f, 5.0f},
    };
    // In the first case 4 frames of 5 go in and 8 are read: frame 0 is 5 and frame 7 is 0. In the
    // second, 16 go in and the 8 kept are all 5.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AudioInputRing ring;
        ring.init(c.ringChannels, kFrames);
        std::vector<float> samples(size_t(c.writeChannels) * c.writeFrames, 5.0f);
        std::vector<const float*> ptrs;
        for (uint32_t ch = 0; ch < c.writeChannels; ++ch)
            ptrs.push_back(samples.data() + size_t(ch) * c.writeFrames);
        // A size mismatch is no failure: both write and read still return true.
        ASSERT_TRUE(ring.write(ptrs.data(), c.writeChannels, c.writeFrames));
        Out out(c.readChannels, c.readFrames);
        ASSERT_TRUE(ring.read(out.ptrs.data(), c.readChannels, c.readFrames));
        EXPECT_EQ(out.at(c.readChannels - 1, 0), c.lastChannelFirst);
        EXPECT_EQ(out.at(0, c.readFrames - 1), c.lastFrameOfFirst);
    }
}

} // namespace
