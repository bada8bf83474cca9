// The output check of hosted units against the plain reading of "NaN or infinity somewhere":
// a sum of every sample times zero, which only a NaN or an infinity turns into NaN. Every
// length up to a few steps of the wide loop, every position, at the start of a buffer and one
// sample in (the loads are unaligned), with the finite values that sit closest to the line.

#include "plat/lv2/NonFiniteScan.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

bool nonFiniteScanReference(const float* s, uint32_t n)
{
    float probe = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
        probe += s[i] * 0.0f;
    return probe != probe;
}

float nonFiniteScanBits(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

TEST(NonFiniteScan, AgreesWithTheSumOfZerosAtEveryLengthAndPosition)
{
    const float finite[] = {0.0f,
                            -0.0f,
                            std::numeric_limits<float>::denorm_min(),
                            -std::numeric_limits<float>::denorm_min(),
                            FLT_MIN,
                            FLT_MAX,
                            -FLT_MAX,
                            nonFiniteScanBits(0x7F7FFFFFu), // the largest finite
                            nonFiniteScanBits(0xFF7FFFFFu),
                            1.0f};
    const float nonFinite[] = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                               nonFiniteScanBits(0x7F800001u), // a signalling NaN's pattern
                               nonFiniteScanBits(0xFFFFFFFFu)};
    constexpr uint32_t kLongest = 70;
    std::vector<float> buffer(kLongest + 1);
    for (uint32_t shift = 0; shift < 2; ++shift) {
        float* s = buffer.data() + shift;
        for (uint32_t n = 0; n + shift <= kLongest; ++n) {
            for (uint32_t i = 0; i < n; ++i)
                s[i] = finite[(i + n) % (sizeof finite / sizeof finite[0])];
            ASSERT_FALSE(ostrel_plat::anyNonFinite(s, n)) << "length " << n;
            ASSERT_EQ(ostrel_plat::anyNonFinite(s, n), nonFiniteScanReference(s, n));
            for (uint32_t at = 0; at < n; ++at)
                for (float bad : nonFinite) {
                    const float kept = s[at];
                    s[at] = bad;
                    ASSERT_TRUE(ostrel_plat::anyNonFinite(s, n)) << "length " << n << " at " << at << " shift "
                                                                 << shift;
                    ASSERT_EQ(ostrel_plat::anyNonFinite(s, n), nonFiniteScanReference(s, n));
                    s[at] = kept;
                }
        }
    }
    // Past the length nothing is read.
    std::vector<float> tail = {1.0f, 2.0f, std::numeric_limits<float>::infinity()};
    EXPECT_FALSE(ostrel_plat::anyNonFinite(tail.data(), 2));
}

} // namespace
