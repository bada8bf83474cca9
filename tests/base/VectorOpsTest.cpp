// The vector helpers against plain one-sample-at-a-time loops: every length around the block
// size, every misalignment of the arrays, in place and out of place, and nothing written
// outside the n samples asked for.

#include "base/VectorOps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace VectorOps = ostrel_base::VectorOps;

namespace {

constexpr size_t kLengths[] = {0, 1, 2, 3, 5, 7, 8, 9, 15, 16, 17, 31, 33, 63, 100, 257, 1023};
constexpr size_t kOffsets[] = {0, 1, 2, 3, 5};
// Samples around each array that must stay untouched.
constexpr size_t kGuard = 16;
constexpr float kSentinel = -12345.0f;
constexpr float kK = 0.37f;

// An array with guard samples on both sides, its data starting `offset` floats after an
// aligned start, filled with distinct values.
struct Lane {
    Lane(size_t n, size_t offset, float seed) : storage(n + offset + 2 * kGuard, kSentinel), at(kGuard + offset)
    {
        for (size_t i = 0; i < n; ++i)
            storage[at + i] = seed + float(i % 97) * 0.5f - float(i % 13) * 1.25f;
    }
    float* data() { return storage.data() + at; }
    // Every sample outside [at, at + n) still holds the sentinel.
    bool guardsIntact(size_t n) const
    {
        for (size_t i = 0; i < storage.size(); ++i) {
            if ((i < at || i >= at + n) && storage[i] != kSentinel)
                return false;
        }
        return true;
    }
    std::vector<float> storage;
    size_t at;
};

// The wide paths some processors take must give the plain loop's samples bit for bit.
bool vectorSameBits(float p, float q) { return std::memcmp(&p, &q, sizeof p) == 0; }

using BinaryOp = std::function<void(const float*, const float*, float*, size_t)>;
using Reference = std::function<float(float, float)>;

struct BinaryCase {
    const char* name;
    BinaryOp op;
    Reference reference;
};

std::vector<BinaryCase> binaryCases()
{
    return {
        {"add", VectorOps::add, [](float a, float b) { return a + b; }},
        {"subtract", VectorOps::subtract, [](float a, float b) { return a - b; }},
        {"scale", [](const float* a, const float*, float* out, size_t n) { VectorOps::scale(a, kK, out, n); },
         [](float a, float) { return a * kK; }},
        {"scaleAdd",
         [](const float* a, const float* b, float* out, size_t n) { VectorOps::scaleAdd(a, kK, b, out, n); },
         [](float a, float b) { return a * kK + b; }},
    };
}

std::string label(const char* name, size_t n, size_t offA, size_t offOut)
{
    return std::string(name) + " n=" + std::to_string(n) + " offsets " + std::to_string(offA) + "/" +
           std::to_string(offOut);
}

TEST(VectorOpsTest, BinaryOperationsMatchPlainLoopsAtEveryLengthAndAlignment)
{
    for (const BinaryCase& c : binaryCases()) {
        for (size_t n : kLengths) {
            for (size_t offA : kOffsets) {
                for (size_t offOut : kOffsets) {
                    SCOPED_TRACE(label(c.name, n, offA, offOut));
                    Lane a(n, offA, 1.0f), b(n, (offA + 2) % 4, -3.0f), out(n, offOut, 0.0f);
                    c.op(a.data(), b.data(), out.data(), n);
                    for (size_t i = 0; i < n; ++i)
                        ASSERT_TRUE(vectorSameBits(c.reference(a.data()[i], b.data()[i]), out.data()[i]))
                            << "sample " << i;
                    ASSERT_TRUE(out.guardsIntact(n));
                    ASSERT_TRUE(a.guardsIntact(n));
                }
            }
        }
    }
}

TEST(VectorOpsTest, BinaryOperationsWorkInPlaceOnEitherInput)
{
    for (const BinaryCase& c : binaryCases()) {
        for (size_t n : kLengths) {
            for (size_t off : kOffsets) {
                SCOPED_TRACE(label(c.name, n, off, off));
                Lane a(n, off, 2.0f), b(n, off + 1, 5.0f);
                std::vector<float> expected(n);
                for (size_t i = 0; i < n; ++i)
                    expected[i] = c.reference(a.data()[i], b.data()[i]);

                Lane intoA = a;
                c.op(intoA.data(), b.data(), intoA.data(), n);
                Lane intoB = b;
                c.op(a.data(), intoB.data(), intoB.data(), n);
                for (size_t i = 0; i < n; ++i) {
                    ASSERT_TRUE(vectorSameBits(expected[i], intoA.data()[i])) << "out == a, sample " << i;
                    ASSERT_TRUE(vectorSameBits(expected[i], intoB.data()[i])) << "out == b, sample " << i;
                }
                ASSERT_TRUE(intoA.guardsIntact(n));
                ASSERT_TRUE(intoB.guardsIntact(n));
            }
        }
    }
}

// A sum of several arrays in one pass: what filling with +0 and adding each array in turn
// gives, bit for bit (negative zeros come out positive, infinities and NaNs as the adds make
// them), for every count of arrays, at every length and alignment, into a separate array or
// into one of the inputs, nothing written outside the n samples.
TEST(VectorOpsTest, SumIntoMatchesAFillAndOneAddPerArray)
{
    for (size_t count : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(8), size_t(11)}) {
        for (size_t n : kLengths) {
            for (size_t off : kOffsets) {
                SCOPED_TRACE("count " + std::to_string(count) + " " + label("sumInto", n, off, off + 1));
                std::vector<Lane> lanes;
                for (size_t k = 0; k < count; ++k)
                    lanes.emplace_back(n, (off + k) % 5, float(k) * 1.5f - 4.0f);
                // Signed zeros and the special values where the order of the adds shows.
                for (size_t k = 0; k < count && n > 4; ++k) {
                    lanes[k].data()[0] = -0.0f;
                    lanes[k].data()[1] = k == 1 ? std::numeric_limits<float>::infinity() : 1e30f;
                    lanes[k].data()[2] = k == 2 ? std::numeric_limits<float>::quiet_NaN() : -1e-30f;
                    lanes[k].data()[3] = k % 2 ? 16777216.0f : 1.0f;
                }
                std::vector<const float*> in;
                for (Lane& lane : lanes)
                    in.push_back(lane.data());
                Lane expected(n, 0, 0.0f);
                VectorOps::fill(0.0f, expected.data(), n);
                for (const float* p : in)
                    for (size_t i = 0; i < n; ++i)
                        expected.data()[i] = expected.data()[i] + p[i];

                Lane out(n, off + 1, 7.0f);
                VectorOps::sumInto(in.data(), count, out.data(), n);
                for (size_t i = 0; i < n; ++i)
                    ASSERT_TRUE(vectorSameBits(expected.data()[i], out.data()[i])) << "sample " << i;
                ASSERT_TRUE(out.guardsIntact(n));
                if (count == 0)
                    continue;
                // Into the last input: every input is read before a sample is written.
                Lane& last = lanes.back();
                VectorOps::sumInto(in.data(), count, last.data(), n);
                for (size_t i = 0; i < n; ++i)
                    ASSERT_TRUE(vectorSameBits(expected.data()[i], last.data()[i])) << "into input, sample " << i;
                ASSERT_TRUE(last.guardsIntact(n));
            }
        }
    }
}

// One input scaled into two outputs: each output the plain loop's products, bit for bit, at
// every length and alignment, nothing written outside either.
TEST(VectorOpsTest, ScaleTwoGivesEachOutputThePlainProducts)
{
    constexpr float kOther = -1.7f;
    for (size_t n : kLengths) {
        for (size_t offA : kOffsets) {
            for (size_t offOut : kOffsets) {
                SCOPED_TRACE(label("scaleTwo", n, offA, offOut));
                Lane a(n, offA, 1.0f), left(n, offOut, 0.0f), right(n, (offOut + 3) % 5, 0.0f);
                VectorOps::scaleTwo(a.data(), kK, kOther, left.data(), right.data(), n);
                for (size_t i = 0; i < n; ++i) {
                    ASSERT_TRUE(vectorSameBits(a.data()[i] * kK, left.data()[i])) << "left sample " << i;
                    ASSERT_TRUE(vectorSameBits(a.data()[i] * kOther, right.data()[i])) << "right sample " << i;
                }
                ASSERT_TRUE(left.guardsIntact(n));
                ASSERT_TRUE(right.guardsIntact(n));
                ASSERT_TRUE(a.guardsIntact(n));
            }
        }
    }
}

// A signal kept and mixed in one pass: the copy the input's bits, the sum the plain loop's add
// of the copy, at every length and alignment, a signalling NaN and negative zeros included,
// nothing written outside either output.
TEST(VectorOpsTest, CopyAddGivesTheCopyAndThePlainSums)
{
    for (size_t n : kLengths) {
        for (size_t offA : kOffsets) {
            for (size_t offOut : kOffsets) {
                SCOPED_TRACE(label("copyAdd", n, offA, offOut));
                Lane a(n, offA, 1.0f), copy(n, offOut, 0.0f), acc(n, (offOut + 2) % 5, -3.0f);
                if (n > 2) {
                    a.data()[0] = std::numeric_limits<float>::signaling_NaN();
                    a.data()[1] = -0.0f;
                    acc.data()[1] = -0.0f;
                    acc.data()[2] = std::numeric_limits<float>::infinity();
                }
                const std::vector<float> before(acc.data(), acc.data() + n);
                VectorOps::copyAdd(a.data(), copy.data(), acc.data(), n);
                for (size_t i = 0; i < n; ++i) {
                    ASSERT_TRUE(vectorSameBits(a.data()[i], copy.data()[i])) << "copy sample " << i;
                    ASSERT_TRUE(vectorSameBits(before[i] + a.data()[i], acc.data()[i])) << "sum sample " << i;
                }
                ASSERT_TRUE(copy.guardsIntact(n));
                ASSERT_TRUE(acc.guardsIntact(n));
                ASSERT_TRUE(a.guardsIntact(n));
            }
        }
    }
}

TEST(VectorOpsTest, FillSetsExactlyTheSamplesAskedFor)
{
    for (size_t n : kLengths) {
        for (size_t off : kOffsets) {
            SCOPED_TRACE(label("fill", n, off, off));
            Lane out(n, off, 9.0f);
            VectorOps::fill(0.0f, out.data(), n);
            for (size_t i = 0; i < n; ++i)
                ASSERT_EQ(0.0f, out.data()[i]);
            ASSERT_TRUE(out.guardsIntact(n));
            VectorOps::fill(-0.5f, out.data(), n);
            for (size_t i = 0; i < n; ++i)
                ASSERT_EQ(-0.5f, out.data()[i]);
            ASSERT_TRUE(out.guardsIntact(n));
            // Negative zero keeps its sign: clearing must not turn it into +0.0.
            VectorOps::fill(-0.0f, out.data(), n);
            for (size_t i = 0; i < n; ++i)
                ASSERT_TRUE(std::signbit(out.data()[i]) && out.data()[i] == 0.0f);
            ASSERT_TRUE(out.guardsIntact(n));
        }
    }
}

TEST(VectorOpsTest, CopyMatchesAPlainLoopAndHandlesOverlapBothWays)
{
    for (size_t n : kLengths) {
        for (size_t offA : kOffsets) {
            for (size_t offOut : kOffsets) {
                SCOPED_TRACE(label("copy", n, offA, offOut));
                Lane a(n, offA, 4.0f), out(n, offOut, 0.0f);
                VectorOps::copy(a.data(), out.data(), n);
                ASSERT_EQ(0, std::memcmp(a.data(), out.data(), n * sizeof(float)));
                ASSERT_TRUE(out.guardsIntact(n));
            }
        }
        // Overlapping ranges, as when a buffer's own samples are shifted along.
        for (size_t shift : {size_t(1), size_t(3), size_t(8), size_t(9)}) {
            SCOPED_TRACE(label("overlap", n, shift, 0));
            std::vector<float> block(n + shift);
            for (size_t i = 0; i < block.size(); ++i)
                block[i] = float(i);
            std::vector<float> forward = block, backward = block;
            VectorOps::copy(forward.data(), forward.data() + shift, n);
            VectorOps::copy(backward.data() + shift, backward.data(), n);
            for (size_t i = 0; i < n; ++i) {
                ASSERT_EQ(float(i), forward[i + shift]);
                ASSERT_EQ(float(i + shift), backward[i]);
            }
        }
    }
}

TEST(VectorOpsTest, SpecialValuesPassThroughAsInAPlainLoop)
{
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> a = {inf, -inf, 0.0f, -0.0f, 1e-40f, 3.0e38f, 1.0f, 2.0f, 3.0f};
    std::vector<float> b = {1.0f, 1.0f, -0.0f, -0.0f, 1e-40f, 3.0e38f, -1.0f, -2.0f, -3.0f};
    std::vector<float> out(a.size());
    VectorOps::add(a.data(), b.data(), out.data(), a.size());
    for (size_t i = 0; i < a.size(); ++i) {
        const float expected = a[i] + b[i];
        EXPECT_EQ(std::signbit(expected), std::signbit(out[i])) << i;
        EXPECT_EQ(expected, out[i]) << i;
    }
}

TEST(VectorOpsTest, AllFiniteAndZeroNonFiniteFindEveryBadSampleAtEveryPosition)
{
    using VectorOps::allFinite;
    using VectorOps::zeroNonFinite;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> v(37, 1.5f);
    v[3] = -0.0f;
    v[4] = std::numeric_limits<float>::max();
    EXPECT_TRUE(allFinite(v.data(), v.size()));
    EXPECT_TRUE(allFinite(v.data(), 0));
    // Finite samples whose sum overflows are still all finite.
    const std::vector<float> huge(40, std::numeric_limits<float>::max());
    EXPECT_TRUE(allFinite(huge.data(), huge.size()));
    std::vector<float> opposite = huge;
    opposite[39] = -std::numeric_limits<float>::infinity();
    EXPECT_FALSE(allFinite(opposite.data(), opposite.size()));
    for (size_t at = 0; at < v.size(); ++at) {
        for (float b : {nan, inf, -inf}) {
            std::vector<float> w = v;
            w[at] = b;
            EXPECT_FALSE(allFinite(w.data(), w.size())) << at;
            EXPECT_EQ(1u, zeroNonFinite(w.data(), w.size())) << at;
            EXPECT_EQ(0.0f, w[at]);
            EXPECT_TRUE(allFinite(w.data(), w.size()));
            EXPECT_EQ(at == 4 ? 0.0f : std::numeric_limits<float>::max(), w[4]) << "the largest float is finite";
        }
    }
}

} // namespace
