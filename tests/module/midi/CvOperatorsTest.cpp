// The unary, binary and ternary operator modules, one render cycle at a time: every listed
// value of their operation tables, the per-frame cache and the whole-cycle shortcut, the
// mirrored parameters, the integer conversions at and beyond the 32-bit range, and the own
// stand-in buffers across buffer-size changes and before production set-up.

#include "module/midi/CvBlockFixture.h"

#include "module/midi/BinaryOp.h"
#include "module/midi/TernaryCond.h"
#include "module/midi/UnaryOp.h"
#include "support/AllocCounter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace ostrel_model_test {
namespace {

using ostrel_module::BinaryOp;
using ostrel_module::TernaryCond;
using ostrel_module::UnaryOp;

constexpr float cvOpInf = std::numeric_limits<float>::infinity();
constexpr float cvOpNaN = std::numeric_limits<float>::quiet_NaN();

// Exact, NaN, or within `tolerance` when it is not 0.
void expectOpValue(float want, float got, float tolerance, const std::string& what)
{
    if (std::isnan(want))
        EXPECT_TRUE(std::isnan(got)) << what << " gave " << got;
    else if (tolerance > 0.0f)
        EXPECT_NEAR(want, got, tolerance) << what;
    else
        EXPECT_EQ(want, got) << what;
}

class CvOperatorsTest : public CvBlockTest {
protected:
    // Every frame of the output equals `want`.
    void expectAll(ostrel_model::StandardModule* m, float want, float tolerance, const std::string& what)
    {
        const float* o = out(m);
        ASSERT_NE(nullptr, o);
        for (uint32_t i = 0; i < ctlFrames(); ++i)
            expectOpValue(want, o[i], tolerance, what + " frame " + std::to_string(i));
    }
};

struct UnaryRow {
    int32_t op;
    float x;
    float want;
    float tolerance;
};

TEST_F(CvOperatorsTest, UnaryOperationsGiveTheListedValuesOnceTheInputHasChanged)
{
    const UnaryRow rows[] = {
        {3, 0.0f, cvOpInf, 0},         {3, -0.0f, -cvOpInf, 0},       {10, 0.0f, cvOpInf, 0},
        {18, 0.0f, -cvOpInf, 0},       {19, 0.0f, -cvOpInf, 0},       {20, 0.0f, -cvOpInf, 0},
        {11, 0.0f, -cvOpInf, 0},       {12, 0.0f, -cvOpInf, 0},       {9, 0.0f, -cvOpInf, 0},
        {18, -2.0f, cvOpNaN, 0},       {19, -2.0f, cvOpNaN, 0},       {20, -2.0f, cvOpNaN, 0},
        {11, -2.0f, cvOpNaN, 0},       {12, -2.0f, cvOpNaN, 0},       {9, -2.0f, cvOpNaN, 0},
        {21, -4.0f, 0.0f, 0},       {22, -4.0f, 2.0f, 0},       {21, 1e-39f, 0.0f, 0},
        {22, -1e-39f, 0.0f, 0},     {26, 1.5f, cvOpNaN, 0},        {27, 1.5f, cvOpNaN, 0},
        {33, 0.5f, cvOpNaN, 0},        {34, 1.0f, cvOpInf, 0},        {8, 57.0f, 440.0f, 1e-3f},
        {8, 69.0f, 880.0f, 1e-3f},  {9, 440.0f, 57.0f, 1e-4f},  {39, 0.0f, 1.0f, 0},
        {39, 0.5f, 1.0f, 0},        {39, -0.9f, 1.0f, 0},       {39, 1.0f, 0.0f, 0},
        {39, -1.0f, 0.0f, 0},       {39, 3.7f, 0.0f, 0},        {4, 2.5f, 3.0f, 0},
        {4, -2.5f, -3.0f, 0},       {37, 5.0f, 3.1415927f, 0},  {38, 5.0f, 2.7182817f, 0},
        {40, -3.25f, -3.25f, 0},    {77, -3.25f, -3.25f, 0},    {100, -3.25f, -3.25f, 0},
        {1, -2.0f, 2.0f, 0},        {2, 2.0f, -2.0f, 0},        {5, 1.2f, 2.0f, 0},
        {6, -1.2f, -2.0f, 0},       {7, -1.7f, -1.0f, 0},       {10, 120.0f, 0.5f, 0},
        {11, 100.0f, 20.0f, 1e-5f}, {12, 10.0f, 20.0f, 1e-5f},  {13, 20.0f, 100.0f, 1e-3f},
        {14, 20.0f, 10.0f, 1e-4f},  {15, 1.0f, 2.7182817f, 1e-6f}, {16, 3.0f, 8.0f, 0},
        {17, 2.0f, 100.0f, 1e-3f},  {35, 180.0f, 3.1415927f, 1e-6f}, {36, 3.1415927f, 180.0f, 1e-4f},
        // Integer conversion beyond the 32-bit range and of NaN: saturating, NaN as 0.
        {39, cvOpNaN, 1.0f, 0},        {39, 1e20f, 0.0f, 0},       {39, -3e9f, 0.0f, 0},
    };
    for (const UnaryRow& row : rows) {
        const std::string what = "op " + std::to_string(row.op) + " of " + std::to_string(row.x);
        SCOPED_TRACE(what);
        expectOpValue(row.want, UnaryOp::apply(row.op, row.x), row.tolerance, what + " (apply)");
        UnaryOp* m = make<UnaryOp>();
        m->setIntParam(UnaryOp::kOperatorParam, row.op);
        // A first cycle from another value, so the value of the row is a change.
        m->setFloatParam(UnaryOp::kInputParam, row.x == 1.0f ? 2.0f : 1.0f);
        cycle({m});
        m->setFloatParam(UnaryOp::kInputParam, row.x);
        cycle({m});
        expectAll(m, row.want, row.tolerance, what);
    }
}

TEST_F(CvOperatorsTest, UnaryCacheAndShortcutRepeatTheOutputWhileTheInputHolds)
{
    // A fresh module with Input 0.0 outputs Output (0.0) for every operator until it changes.
    for (int32_t op : {24, 37}) {
        UnaryOp* fresh = make<UnaryOp>();
        fresh->setIntParam(UnaryOp::kOperatorParam, op);
        cycle({fresh});
        expectAll(fresh, 0.0f, 0, "fresh op " + std::to_string(op));
    }

    UnaryOp* m = make<UnaryOp>();
    m->setIntParam(UnaryOp::kOperatorParam, 1);
    m->setFloatParam(UnaryOp::kInputParam, -2.0f);
    cycle({m});
    expectAll(m, 2.0f, 0, "abs");
    EXPECT_EQ(2.0f, m->getFloatParam(UnaryOp::kOutputParam));
    EXPECT_EQ(-2.0f, m->getLastInput());

    // Another operator while the input holds: the old output stays.
    m->setIntParam(UnaryOp::kOperatorParam, 2);
    cycle({m});
    expectAll(m, 2.0f, 0, "negate, input held");
    // A value typed into Output holds while the input does.
    m->setFloatParam(UnaryOp::kOutputParam, 42.0f);
    cycle({m});
    expectAll(m, 42.0f, 0, "typed output");
    m->setFloatParam(UnaryOp::kInputParam, -3.0f);
    cycle({m});
    expectAll(m, 3.0f, 0, "negate, input changed");

    // Bypassed: zeros, nothing touched.
    m->setIntParam(ostrel_model::StandardModule::kBypassParamId, 1);
    m->setFloatParam(UnaryOp::kInputParam, 9.0f);
    cycle({m});
    expectAll(m, 0.0f, 0, "bypassed");
    EXPECT_EQ(-3.0f, m->getLastInput());
    EXPECT_EQ(3.0f, m->getFloatParam(UnaryOp::kOutputParam));
}

TEST_F(CvOperatorsTest, UnaryConnectedInputIsCachedPerFrameAndMirrored)
{
    UnaryOp* m = make<UnaryOp>();
    m->setIntParam(UnaryOp::kOperatorParam, 3); // reciprocal, cached
    ostrel_model::Port* src = feed(m, 0);
    const uint32_t n = ctlFrames();
    for (uint32_t i = 0; i < n; ++i)
        cv(src)[i] = i < n / 2 ? 2.0f : 4.0f;
    cycle({m});
    for (uint32_t i = 0; i < n; ++i)
        ASSERT_EQ(i < n / 2 ? 0.5f : 0.25f, out(m)[i]) << i;
    EXPECT_EQ(4.0f, m->getFloatParam(UnaryOp::kInputParam)) << "the last frame's input mirrored";
    EXPECT_EQ(0.25f, m->getFloatParam(UnaryOp::kOutputParam));

    // Only the last frame changes: Input follows it at the end of the cycle.
    for (uint32_t i = 0; i < n; ++i)
        cv(src)[i] = i + 1 < n ? 4.0f : 8.0f;
    cycle({m});
    EXPECT_EQ(0.25f, out(m)[0]);
    EXPECT_EQ(0.125f, out(m)[n - 1]);
    EXPECT_EQ(8.0f, m->getFloatParam(UnaryOp::kInputParam));
}

// Blocks of connected inputs through the cached reciprocal and division, against the per-frame
// cache worked by hand over the same frames: a frame whose operands equal the pair evaluated
// last repeats its result, so +0 followed by -0 keeps +inf. The blocks hold no zero, zeros of
// both signs, a first frame equal to the last input of the cycle before, and NaN.
TEST_F(CvOperatorsTest, CachedOperatorsMatchTheFrameByFrameCacheAcrossSignedZeros)
{
    const uint32_t n = ctlFrames();
    using Fill = float (*)(uint32_t i, uint32_t n);
    const Fill blocks[] = {
        [](uint32_t i, uint32_t) { return 0.25f + 0.001f * float(i); },
        [](uint32_t i, uint32_t) { return i % 3 == 0 ? 0.0f : -0.0f; },
        [](uint32_t i, uint32_t n) { return i + 1 == n ? 0.0f : 1.5f; },
        [](uint32_t, uint32_t) { return -0.0f; },
        [](uint32_t i, uint32_t n) { return i < n / 2 ? -0.0f : 2.0f; },
        [](uint32_t i, uint32_t) { return i == 1 ? cvOpNaN : 3.0f; },
        [](uint32_t i, uint32_t) { return 2.0f + float(i % 2); },
    };
    UnaryOp* unary = make<UnaryOp>();
    unary->setIntParam(UnaryOp::kOperatorParam, 3); // 1/x
    BinaryOp* binary = make<BinaryOp>();
    binary->setIntParam(BinaryOp::kOperatorParam, 4); // a/b
    ostrel_model::Port* x = feed(unary, 0);
    ostrel_model::Port* a = feed(binary, 0);
    ostrel_model::Port* b = feed(binary, 1);
    float prevX = 0.0f, resX = 0.0f, prevA = 0.0f, prevB = 0.0f, resAB = 0.0f;
    auto same = [](float p, float q) { return std::memcmp(&p, &q, sizeof p) == 0; };
    for (size_t k = 0; k < std::size(blocks); ++k) {
        for (uint32_t i = 0; i < n; ++i) {
            cv(x)[i] = blocks[k](i, n);
            cv(a)[i] = blocks[(k + 3) % std::size(blocks)](i, n) + 1.0f;
            cv(b)[i] = blocks[k](i, n);
        }
        cycle({unary, binary});
        for (uint32_t i = 0; i < n; ++i) {
            if (cv(x)[i] != prevX) {
                prevX = cv(x)[i];
                resX = 1.0f / prevX;
            }
            ASSERT_TRUE(same(resX, out(unary)[i])) << "1/x block " << k << " frame " << i;
            if (!(cv(a)[i] == prevA && cv(b)[i] == prevB)) {
                prevA = cv(a)[i];
                prevB = cv(b)[i];
                resAB = prevA / prevB;
            }
            ASSERT_TRUE(same(resAB, out(binary)[i])) << "a/b block " << k << " frame " << i;
        }
    }
}

// The division's blocks where the dividend carries the zeros: signed zeros under a steady
// divisor (the cache keeps the sign of the first), under an infinite divisor, and over a zero
// divisor; quotients that underflow or overflow; blocks of every length a cycle can have, so
// the frames beyond whole vectors are covered too. Against the per-frame cache by hand.
TEST_F(CvOperatorsTest, DivisionMatchesTheFrameByFrameCacheWhereTheDividendIsZero)
{
    using Fill = float (*)(uint32_t i);
    struct Pair {
        Fill a;
        Fill b;
    };
    const Pair pairs[] = {
        {[](uint32_t i) { return i % 2 ? -0.0f : 0.0f; }, [](uint32_t) { return 3.0f; }},
        {[](uint32_t i) { return i % 5 == 2 ? 0.0f : (i % 5 == 3 ? -0.0f : 1.0f + float(i)); },
         [](uint32_t) { return -2.0f; }},
        {[](uint32_t i) { return i % 2 ? -0.0f : 0.0f; }, [](uint32_t) { return cvOpInf; }},
        {[](uint32_t i) { return i % 3 ? -0.0f : 0.0f; }, [](uint32_t i) { return i % 2 ? -0.0f : 0.0f; }},
        {[](uint32_t i) { return 1.0f + float(i); }, [](uint32_t i) { return i % 7 == 6 ? -0.0f : 0.5f + float(i); }},
        {[](uint32_t i) { return 1e-30f * float(i + 1); }, [](uint32_t) { return 1e30f; }},
        {[](uint32_t i) { return 1e30f * float(i + 1); }, [](uint32_t) { return -1e-30f; }},
        // Signed zeros in the first vector, NaNs in the same lanes of the next.
        {[](uint32_t i) { return i < 2 ? (i ? -0.0f : 0.0f) : (i == 4 || i == 5 ? cvOpNaN : 1.0f + float(i)); },
         [](uint32_t) { return 4.0f; }},
        {[](uint32_t i) { return -0.25f - 0.001f * float(i); }, [](uint32_t i) { return 1.5f + float(i % 5); }},
    };
    auto same = [](float p, float q) { return std::memcmp(&p, &q, sizeof p) == 0; };
    // 8, 12, 25, 128 and 129 control frames.
    for (uint32_t frames : {64u, 96u, 200u, 1024u, 1032u}) {
        setFrames(frames);
        BinaryOp* m = make<BinaryOp>();
        m->setIntParam(BinaryOp::kOperatorParam, 4);
        ostrel_model::Port* a = feed(m, 0);
        ostrel_model::Port* b = feed(m, 1);
        const uint32_t n = ctlFrames();
        float prevA = 0.0f, prevB = 0.0f, res = 0.0f;
        for (size_t k = 0; k < std::size(pairs); ++k) {
            for (uint32_t i = 0; i < n; ++i) {
                cv(a)[i] = pairs[k].a(i);
                cv(b)[i] = pairs[k].b(i);
            }
            cycle({m});
            for (uint32_t i = 0; i < n; ++i) {
                if (!(cv(a)[i] == prevA && cv(b)[i] == prevB)) {
                    prevA = cv(a)[i];
                    prevB = cv(b)[i];
                    res = prevA / prevB;
                }
                ASSERT_TRUE(same(res, out(m)[i]))
                    << frames << " frames, pair " << k << " frame " << i << ": " << out(m)[i] << " for " << res;
            }
            // The cycle's last result is mirrored into Output, which the cache repeats next.
            res = m->getFloatParam(BinaryOp::kOutputParam);
        }
    }
}

// A slice of the cycle whose divisors start mid-vector (a buffer window from control frame 1,
// 2, 3 or 5): the first frames alone, then whole vectors, still exactly the per-frame cache.
TEST_F(CvOperatorsTest, DivisionOverAWindowStartingMidVectorMatchesTheFrameByFrameCache)
{
    using Fill = float (*)(uint32_t i);
    // Signed zeros in a row where the cache repeats the first of them and the plain loop would
    // not: only in the frames before the first whole vector, only in the last two frames of a
    // 19-frame slice from frame 3, or in runs all through.
    const Fill dividends[] = {
        [](uint32_t i) { return 0.75f + 0.01f * float(i); },
        [](uint32_t i) { return i < 3 ? (i % 2 ? -0.0f : 0.0f) : 1.0f + float(i); },
        [](uint32_t i) { return i == 17 ? 0.0f : (i == 18 ? -0.0f : 1.0f + float(i)); },
        [](uint32_t) { return -1.0f; },
    };
    const Fill divisors[] = {
        [](uint32_t i) { return 1.5f + float(i % 5); },
        [](uint32_t) { return 3.0f; },
        [](uint32_t i) { return i < 3 ? (i % 2 ? -0.0f : 0.0f) : 2.0f + float(i); },
        [](uint32_t i) { return i % 4 == 3 ? 2.0f : (i % 2 ? -0.0f : 0.0f); },
    };
    auto same = [](float p, float q) { return std::memcmp(&p, &q, sizeof p) == 0; };
    setFrames(1024);
    BinaryOp* m = make<BinaryOp>();
    m->setIntParam(BinaryOp::kOperatorParam, 4);
    ostrel_model::Port* a = feed(m, 0);
    ostrel_model::Port* b = feed(m, 1);
    float prevA = 0.0f, prevB = 0.0f, res = 0.0f;
    for (uint32_t offset : {1u, 2u, 3u, 5u}) {
        for (const Fill da : dividends) {
            for (const Fill db : divisors) {
                // 128 - offset frames, then 19: a tail after whole vectors, and none.
                for (uint32_t frames : {128u - offset, 19u}) {
                    ctx->setCtlSlice(offset, frames);
                    a->setBufferWindow(ctx);
                    b->setBufferWindow(ctx);
                    ASSERT_EQ(0u, reinterpret_cast<uintptr_t>(cv(b) - offset) % 16);
                    const uint32_t n = ctlFrames();
                    for (uint32_t i = 0; i < n; ++i) {
                        cv(a)[i] = da(i);
                        cv(b)[i] = db(i);
                    }
                    cycle({m});
                    const float* o = out(m);
                    for (uint32_t i = 0; i < n; ++i) {
                        if (!(cv(a)[i] == prevA && cv(b)[i] == prevB)) {
                            prevA = cv(a)[i];
                            prevB = cv(b)[i];
                            res = prevA / prevB;
                        }
                        ASSERT_TRUE(same(res, o[i])) << "offset " << offset << ", " << n << " frames, frame " << i
                                                     << ": " << o[i] << " for " << res;
                    }
                    res = m->getFloatParam(BinaryOp::kOutputParam);
                }
            }
        }
    }
}

struct BinaryRow {
    int32_t op;
    float a, b, want;
    float tolerance;
};

TEST_F(CvOperatorsTest, BinaryOperationsGiveTheListedValues)
{
    const BinaryRow rows[] = {
        // Input A 7, Input B 2 from a fresh module.
        {1, 7, 2, 9, 0}, {2, 7, 2, 5, 0}, {3, 7, 2, 14, 0}, {4, 7, 2, 3.5f, 0}, {5, 7, 2, 3, 0},
        {6, 7, 2, -1, 0}, {7, 7, 2, 1, 0}, {12, 7, 2, 49, 0}, {13, 7, 2, 0, 0}, {17, 7, 2, 1, 0},
        {0, 7, 2, 7, 0}, {8, 3, -0.0f, -3, 0}, {9, 7, 2, 2, 0}, {10, 7, 2, 7, 0}, {11, 2, 7, 5, 0},
        {14, 2, 2, 1, 0}, {15, 2, 2, 1, 0}, {16, 2, 2, 0, 0}, {18, 1, 2, 0, 0},
        // Integer division and modulo.
        {5, -7, 2, -3, 0}, {5, 7.9f, 2.9f, 3, 0}, {5, 7, 0.5f, 14, 0}, {5, 7, 0, cvOpInf, 0},
        {7, -7, 3, -1, 0}, {7, 7, 0.5f, 0, 0},
        // Power to round(|b|).
        {12, 2, -3, 8, 0}, {12, 2, 2.6f, 8, 0}, {12, -2, 3, -8, 0},
        // Logic: any operand but 0 is true.
        {19, 0.5f, 1, 1, 0}, {19, 0, 1, 0, 0}, {20, 0, -0.0f, 0, 0}, {21, 0, -2, 1, 0}, {21, 3, -2, 0, 0},
        {22, 1, 0, 1.5707964f, 0}, {22, 0, -1, 3.1415927f, 0},
        // The integer conversion saturates (NaN as 0) and divides in 64 bits.
        {5, 3e9f, 2, 1073741824.0f, 0}, {5, -2147483648.0f, -1, 2147483648.0f, 0}, {5, cvOpNaN, 2, 0, 0},
        {5, 7, cvOpNaN, cvOpNaN, 0}, {7, -2147483648.0f, -1, 0, 0}, {7, 7, 1e20f, 7, 0}, {7, -1e20f, 3, -2, 0},
        {5, -1e30f, 1e30f, -1, 0},
    };
    for (const BinaryRow& row : rows) {
        const std::string what = "op " + std::to_string(row.op) + " of " + std::to_string(row.a) + ", " +
                                 std::to_string(row.b);
        SCOPED_TRACE(what);
        expectOpValue(row.want, BinaryOp::apply(row.op, row.a, row.b), row.tolerance, what + " (apply)");
        BinaryOp* m = make<BinaryOp>();
        m->setIntParam(BinaryOp::kOperatorParam, row.op);
        m->setFloatParam(BinaryOp::kInputAParam, row.a);
        m->setFloatParam(BinaryOp::kInputBParam, row.b);
        // Parameter ranges end at 9999: the beyond-range operands come through a connected input.
        if (std::fabs(row.a) > 9999.0f || std::isnan(row.a)) {
            ostrel_model::Port* s = feed(m, 0);
            std::fill(cv(s), cv(s) + ctlFrames(), row.a);
        }
        if (std::fabs(row.b) > 9999.0f || std::isnan(row.b)) {
            ostrel_model::Port* s = feed(m, 1);
            std::fill(cv(s), cv(s) + ctlFrames(), row.b);
        }
        cycle({m});
        expectAll(m, row.want, row.tolerance, what);
    }
}

TEST_F(CvOperatorsTest, BinaryCacheKeepsACachedResultWhileTheOperandsHold)
{
    BinaryOp* m = make<BinaryOp>();
    m->setFloatParam(BinaryOp::kInputAParam, 7.0f);
    m->setFloatParam(BinaryOp::kInputBParam, 2.0f);
    m->setIntParam(BinaryOp::kOperatorParam, 9); // Min
    cycle({m});
    expectAll(m, 2.0f, 0, "min");
    m->setIntParam(BinaryOp::kOperatorParam, 1); // Add is evaluated every cycle
    cycle({m});
    expectAll(m, 9.0f, 0, "add");
    m->setIntParam(BinaryOp::kOperatorParam, 9); // back to Min: the operands hold
    cycle({m});
    expectAll(m, 9.0f, 0, "min, operands held");
    m->setFloatParam(BinaryOp::kOutputParam, -5.0f);
    cycle({m});
    expectAll(m, -5.0f, 0, "typed output");
    m->setFloatParam(BinaryOp::kInputBParam, 1.0f);
    cycle({m});
    expectAll(m, 1.0f, 0, "min, operand changed");
    EXPECT_EQ(7.0f, m->getLastInputA());
    EXPECT_EQ(1.0f, m->getLastInputB());

    // A connected operand is mirrored into its parameter.
    ostrel_model::Port* s = feed(m, 1);
    std::fill(cv(s), cv(s) + ctlFrames(), 0.5f);
    cycle({m});
    expectAll(m, 0.5f, 0, "connected B");
    EXPECT_EQ(0.5f, m->getFloatParam(BinaryOp::kInputBParam));
    EXPECT_EQ(0.5f, m->getFloatParam(BinaryOp::kOutputParam));
}

// Every operation with each input read from its parameter, connected and holding one value,
// or connected and changing, over cycles whose values repeat, turn to zeros of either sign and
// to NaN: against the per-frame cache worked in the test (a cached operation repeats its last
// result while both operands equal the pair before, starting from the mirrored Output), bit
// for bit. Cycles of 64 control frames and of 129 (frames beyond whole vectors).
TEST_F(CvOperatorsTest, BinaryOperationsWithConstantAndChangingInputsMatchThePerFrameCache)
{
    // kLate holds its value but for one frame, which moves from cycle to cycle through the
    // vector lanes and the frames after whole vectors, where it turns the sign.
    enum Kind { kParam, kHeld, kMoving, kLate };
    // The value each input holds in cycle `c` (a parameter stays finite: NaN only connected).
    // One input turns from -0 to +0 while the other holds, where the cache repeats the result
    // of the first; in cycle 7 a typed Output is what the cache repeats.
    const float held[2][9] = {{2.5f, 2.5f, -0.0f, 0.0f, cvOpNaN, cvOpNaN, 3.0f, 3.0f, -1.25f},
                              {-0.0f, 0.0f, 0.0f, 4.0f, 4.0f, cvOpNaN, -0.0f, 0.0f, 0.0f}};
    uint32_t lateFrames = 1;
    auto value = [&](Kind kind, uint32_t input, size_t c, uint32_t i) {
        const float h = held[input][c % std::size(held[input])];
        if (kind == kMoving)
            return i % 7 == 3 ? (c % 2 ? -0.0f : 0.0f) : h + 0.125f * float(i % 5) + float(input);
        if (kind == kLate && i != 0 && i == (uint32_t(c) * 11 + 5 + input) % lateFrames)
            return -h;
        return kind == kParam && std::isnan(h) ? 1.0f : h;
    };
    auto same = [](float p, float q) { return std::memcmp(&p, &q, sizeof p) == 0; };
    const Kind kinds[] = {kParam, kHeld, kMoving, kLate};
    // One control frame, fewer than a vector, whole vectors, and whole vectors and a rest.
    for (uint32_t frames : {8u, 56u, 512u, 1032u}) {
        setFrames(frames);
        const uint32_t n = ctlFrames();
        lateFrames = n;
        for (int32_t op = 0; op < BinaryOp::kOperations; ++op) {
            for (Kind ka : kinds) {
                for (Kind kb : kinds) {
                    BinaryOp* m = make<BinaryOp>();
                    m->setIntParam(BinaryOp::kOperatorParam, op);
                    ostrel_model::Port* in[2] = {ka == kParam ? nullptr : feed(m, 0),
                                                 kb == kParam ? nullptr : feed(m, 1)};
                    const Kind kind[2] = {ka, kb};
                    float prevA = 0.0f, prevB = 0.0f;
                    std::vector<float> a(n), b(n);
                    for (size_t c = 0; c < std::size(held[0]) + 2; ++c) {
                        for (uint32_t k = 0; k < 2; ++k) {
                            std::vector<float>& v = k == 0 ? a : b;
                            for (uint32_t i = 0; i < n; ++i)
                                v[i] = value(kind[k], k, c, i);
                            if (in[k])
                                std::copy(v.begin(), v.end(), cv(in[k]));
                            else
                                m->setFloatParam(k == 0 ? BinaryOp::kInputAParam : BinaryOp::kInputBParam, v[0]);
                        }
                        if (c == 7)
                            m->setFloatParam(BinaryOp::kOutputParam, -5.0f);
                        float res = m->getFloatParam(BinaryOp::kOutputParam);
                        cycle({m});
                        const float* o = out(m);
                        for (uint32_t i = 0; i < n; ++i) {
                            float want = BinaryOp::apply(op, a[i], b[i]);
                            if (BinaryOp::isCached(op)) {
                                if (!(a[i] == prevA && b[i] == prevB)) {
                                    res = want;
                                    prevA = a[i];
                                    prevB = b[i];
                                }
                                want = res;
                            }
                            ASSERT_TRUE(same(want, o[i]))
                                << "op " << op << ", inputs " << ka << "/" << kb << ", " << n << " frames, cycle "
                                << c << ", frame " << i << ": " << o[i] << " for " << want;
                        }
                        prevA = a[n - 1];
                        prevB = b[n - 1];
                    }
                }
            }
        }
    }
}

TEST_F(CvOperatorsTest, TernarySelectsByConditionWithBothZerosFalse)
{
    TernaryCond* m = make<TernaryCond>();
    m->setFloatParam(TernaryCond::kIfTrueParam, 5.0f);
    m->setFloatParam(TernaryCond::kIfFalseParam, -5.0f);
    const float conditions[][2] = {{1.0f, 5.0f}, {0.0f, -5.0f}, {0.001f, 5.0f}, {-0.0f, -5.0f}};
    for (const auto& c : conditions) {
        m->setFloatParam(TernaryCond::kConditionParam, c[0]);
        cycle({m});
        expectAll(m, c[1], 0, "condition " + std::to_string(c[0]));
    }
    // A typed Output holds while all three inputs hold.
    m->setFloatParam(TernaryCond::kOutputParam, 11.0f);
    cycle({m});
    expectAll(m, 11.0f, 0, "typed output");

    // A condition that changes inside a cycle switches in the same frame.
    ostrel_model::Port* cond = feed(m, 0);
    const uint32_t n = ctlFrames();
    for (uint32_t i = 0; i < n; ++i)
        cv(cond)[i] = (i / 3) % 2 ? 1.0f : 0.0f;
    cycle({m});
    for (uint32_t i = 0; i < n; ++i)
        ASSERT_EQ((i / 3) % 2 ? 5.0f : -5.0f, out(m)[i]) << i;
    EXPECT_EQ(cv(cond)[n - 1], m->getFloatParam(TernaryCond::kConditionParam));

    m->setIntParam(ostrel_model::StandardModule::kBypassParamId, 1);
    cycle({m});
    expectAll(m, 0.0f, 0, "bypassed");

    // A fresh module with all parameters 0.0 outputs Output (0.0).
    TernaryCond* fresh = make<TernaryCond>();
    fresh->setFloatParam(TernaryCond::kOutputParam, 3.0f);
    cycle({fresh});
    expectAll(fresh, 3.0f, 0, "fresh");
}

// Unconnected inputs at 64, 2048 and 64 audio frames: the stand-ins follow each size, so every
// control frame of the cycle is written from them and none past their end.
// The operators keep their parameters and port reads from cycle to cycle: every change of a
// setting (through any path), of the preset, of a connection or of the buffers shows on the
// very next cycle. The input moves every cycle, so every cycle is evaluated.
TEST_F(CvOperatorsTest, OperatorsSeeEverySettingAndConnectionChangeOnTheNextCycle)
{
    using ostrel_base::ParamValue;
    UnaryOp* u = make<UnaryOp>();
    BinaryOp* b = make<BinaryOp>();
    ostrel_model::Port* srcU = feed(u, 0);
    ostrel_model::Port* srcA = feed(b, 0);
    ostrel_model::Port* other = source();
    ostrel_model::Port* uIn = u->getPort(ostrel_model::Port::kTypeCv, ostrel_model::Port::kDirInput, 0);
    ostrel_model::Port* bIn1 = b->getPort(ostrel_model::Port::kTypeCv, ostrel_model::Port::kDirInput, 1);
    u->setIntParam(UnaryOp::kOperatorParam, 3);
    b->setIntParam(BinaryOp::kOperatorParam, 4);
    b->setFloatParam(BinaryOp::kInputBParam, 2.0f);
    float x = 1.0f;
    // Each source and the unary stand-in take a new value; one cycle; what the outputs hold.
    auto next = [&](float* uOut, float* bOut) {
        x += 1.0f;
        for (ostrel_model::Port* p : {srcU, srcA, other})
            std::fill(cv(p), cv(p) + ctlFrames(), x);
        cycle({u, b});
        *uOut = out(u)[ctlFrames() - 1];
        *bOut = out(b)[ctlFrames() - 1];
        for (uint32_t i = 0; i < ctlFrames(); ++i) {
            ASSERT_EQ(*uOut, out(u)[i]) << i;
            ASSERT_EQ(*bOut, out(b)[i]) << i;
        }
    };
    float uo = 0.0f;
    float bo = 0.0f;
    next(&uo, &bo);
    ASSERT_EQ(1.0f / x, uo);
    ASSERT_EQ(x / 2.0f, bo);

    struct Case {
        const char* what;
        std::function<void()> change;
        // What the next cycle gives for the new input x.
        std::function<float(float)> unary;
        std::function<float(float)> binary;
    };
    const Case cases[] = {
        {"the setters",
         [&] {
             u->setIntParam(UnaryOp::kOperatorParam, 2);
             b->setIntParam(BinaryOp::kOperatorParam, 1);
         },
         [](float v) { return -v; }, [](float v) { return v + 2.0f; }},
        {"by-offset writes",
         [&] {
             u->setIntParamByOffset(UnaryOp::kOperatorOffset, 1);
             b->setFloatParamByOffset(BinaryOp::kInputBOffset, 5.0f);
         },
         [](float v) { return std::fabs(v); }, [](float v) { return v + 5.0f; }},
        {"stores into the preset",
         [&] {
             u->getCurrPreset()->setParamById(UnaryOp::kOperatorParam, ParamValue::fromInt(3));
             b->getCurrPreset()->setParamById(BinaryOp::kOperatorParam, ParamValue::fromInt(3));
         },
         [](float v) { return 1.0f / v; }, [](float v) { return v * 5.0f; }},
        {"an operator out of range",
         [&] { u->setIntParamByOffset(UnaryOp::kOperatorOffset, 77); }, [](float v) { return v; },
         [](float v) { return v * 5.0f; }},
        {"bypass",
         [&] {
             u->setIntParamByOffset(UnaryOp::kBypassOffset, 1);
             b->setIntParamByOffset(BinaryOp::kBypassOffset, 1);
         },
         [](float) { return 0.0f; }, [](float) { return 0.0f; }},
        {"bypass lifted",
         [&] {
             u->setIntParamByOffset(UnaryOp::kBypassOffset, 0);
             b->setIntParamByOffset(BinaryOp::kBypassOffset, 0);
         },
         [](float v) { return v; }, [](float v) { return v * 5.0f; }},
        {"a switch to a copy changed after",
         [&] {
             u->setCurrPreset(1, 1, mm());
             u->setIntParam(UnaryOp::kOperatorParam, 2);
             b->setCurrPreset(1, 1, mm());
             b->setIntParam(BinaryOp::kOperatorParam, 2);
         },
         [](float v) { return -v; }, [](float v) { return v - 5.0f; }},
        {"the switch back",
         [&] {
             u->setCurrPreset(0, 0, mm());
             b->setCurrPreset(0, 0, mm());
         },
         [](float v) { return v; }, [](float v) { return v * 5.0f; }},
        {"a second source on B",
         [&] { link(bIn1, other); }, [](float v) { return v; }, [](float v) { return v * v; }},
        {"the unary input moved to that source, B summing two",
         [&] {
             unlink(uIn, srcU);
             link(uIn, other);
             link(bIn1, srcU);
         },
         [](float v) { return v; }, [](float v) { return v * (v + v); }},
        {"the unary input let go: its Input parameter stands in",
         [&] {
             unlink(uIn, other);
             u->setFloatParam(UnaryOp::kInputParam, -3.0f);
             u->setIntParam(UnaryOp::kOperatorParam, 2);
         },
         [](float) { return 3.0f; }, [](float v) { return v * (v + v); }},
        {"B let go of both: its Input parameter stands in",
         [&] {
             unlink(bIn1, other);
             unlink(bIn1, srcU);
             b->setFloatParam(BinaryOp::kInputBParam, 5.0f);
         },
         [](float) { return 3.0f; }, [](float v) { return v * 5.0f; }},
        {"bigger buffers",
         [&] {
             setFrames(1024);
             for (ostrel_model::Port* p : {srcU, srcA, other})
                 p->reinitializeBuffers(ctx);
             u->reinitializeBuffers(ctx);
             b->reinitializeBuffers(ctx);
             u->setFloatParam(UnaryOp::kInputParam, -4.0f);
         },
         [](float) { return 4.0f; }, [](float v) { return v * 5.0f; }},
    };
    for (const Case& c : cases) {
        c.change();
        next(&uo, &bo);
        EXPECT_EQ(c.unary(x), uo) << c.what;
        EXPECT_EQ(c.binary(x), bo) << c.what;
        next(&uo, &bo);
        EXPECT_EQ(c.unary(x), uo) << c.what << ", a cycle later";
        EXPECT_EQ(c.binary(x), bo) << c.what << ", a cycle later";
    }
    EXPECT_EQ(128u, ctlFrames());

    // The unary output repeats "Output" while its input holds: a store of it from outside is
    // what the next still cycle gives.
    u->setIntParam(UnaryOp::kOperatorParam, 2);
    link(uIn, srcU);
    next(&uo, &bo);
    ASSERT_EQ(-x, uo);
    u->setFloatParam(UnaryOp::kOutputParam, 42.0f);
    cycle({u, b});
    expectAll(u, 42.0f, 0, "the stored Output while the input holds");
}

TEST_F(CvOperatorsTest, StandInsFollowBufferSizeChanges)
{
    UnaryOp* u = make<UnaryOp>();
    BinaryOp* b = make<BinaryOp>();
    TernaryCond* t = make<TernaryCond>();
    u->setIntParam(UnaryOp::kOperatorParam, 2);
    b->setIntParam(BinaryOp::kOperatorParam, 3);
    t->setFloatParam(TernaryCond::kConditionParam, 1.0f);
    t->setFloatParam(TernaryCond::kIfTrueParam, 4.0f);
    float value = 1.0f;
    for (uint32_t frames : {64u, 2048u, 64u}) {
        SCOPED_TRACE(frames);
        setFrames(frames);
        for (ostrel_model::StandardModule* m : {static_cast<ostrel_model::StandardModule*>(u),
                                                static_cast<ostrel_model::StandardModule*>(b),
                                                static_cast<ostrel_model::StandardModule*>(t)})
            m->reinitializeBuffers(ctx);
        EXPECT_EQ(frames / kBlockRate, u->getInputBufFrames());
        EXPECT_EQ(frames / kBlockRate, b->getInputBufFrames());
        EXPECT_EQ(frames / kBlockRate, t->getInputBufFrames());
        value += 1.0f;
        u->setFloatParam(UnaryOp::kInputParam, value);
        b->setFloatParam(BinaryOp::kInputAParam, value);
        b->setFloatParam(BinaryOp::kInputBParam, 2.0f);
        t->setFloatParam(TernaryCond::kIfTrueParam, value);
        cycle({u, b, t});
        expectAll(u, -value, 0, "unary");
        expectAll(b, value * 2.0f, 0, "binary");
        expectAll(t, value, 0, "ternary");
    }
}

// A cycle the stand-ins cannot cover: the port buffers grew while the stand-ins did not, or
// production set-up never made them.
TEST_F(CvOperatorsTest, ACycleTheStandInsCannotCoverWritesZerosOrNothing)
{
    setFrames(64);
    UnaryOp* u = make<UnaryOp>();
    BinaryOp* b = make<BinaryOp>();
    TernaryCond* t = make<TernaryCond>();
    setFrames(2048);
    for (ostrel_model::StandardModule* m : {static_cast<ostrel_model::StandardModule*>(u),
                                            static_cast<ostrel_model::StandardModule*>(b),
                                            static_cast<ostrel_model::StandardModule*>(t)}) {
        m->StandardModule::reinitializeBuffers(ctx); // the ports only
        float* o = out(m);
        ASSERT_NE(nullptr, o);
        std::fill(o, o + ctlFrames(), 7.0f);
    }
    u->setFloatParam(UnaryOp::kInputParam, 3.0f);
    b->setFloatParam(BinaryOp::kInputAParam, 3.0f);
    t->setFloatParam(TernaryCond::kIfFalseParam, 3.0f);
    cycle({u, b, t});
    expectAll(u, 0.0f, 0, "unary");
    expectAll(t, 0.0f, 0, "ternary");
    expectAll(b, 7.0f, 0, "binary skips the cycle");
    EXPECT_EQ(0.0f, u->getLastInput()) << "nothing evaluated";

    // Ports but no production set-up.
    UnaryOp* bare = UnaryOp::create(mm());
    bare->retain();
    modules.push_back(bare);
    bare->setUpAsNewModule(lookup(disp, UnaryOp::kRefStr), UnaryOp::kName);
    bare->setEngineContext(ctx);
    bare->createPorts(ctx);
    ASSERT_NE(nullptr, out(bare));
    std::fill(out(bare), out(bare) + ctlFrames(), 7.0f);
    bare->setFloatParam(UnaryOp::kInputParam, 3.0f);
    cycle({bare});
    expectAll(bare, 0.0f, 0, "before set-up");
}

// The render thread never prints: "Sine" and "Int Divide" trace to the domain's log, and only
// at trace level.
TEST_F(CvOperatorsTest, SineAndIntDivideTraceAtTraceLevelOnly)
{
    UnaryOp* sine = make<UnaryOp>();
    sine->setIntParam(UnaryOp::kOperatorParam, UnaryOp::kSine);
    BinaryOp* divide = make<BinaryOp>();
    divide->setIntParam(BinaryOp::kOperatorParam, BinaryOp::kIntDivide);
    divide->setFloatParam(BinaryOp::kInputAParam, 7.0f);
    divide->setFloatParam(BinaryOp::kInputBParam, 2.0f);
    sine->setFloatParam(UnaryOp::kInputParam, 1.0f);
    logs.take();
    cycle({sine, divide});
    std::string quiet = logs.take();
    EXPECT_EQ(std::string::npos, quiet.find("sinf:")) << quiet;
    EXPECT_EQ(std::string::npos, quiet.find("a: 7")) << quiet;
    disp.domain->setLogLevel(ostrel_base::kLogTrace);
    sine->setFloatParam(UnaryOp::kInputParam, 2.0f);
    divide->setFloatParam(BinaryOp::kInputAParam, 9.0f);
    cycle({sine, divide});
    disp.domain->setLogLevel(ostrel_base::kLogPlain);
    const std::string traced = logs.take();
    EXPECT_NE(std::string::npos, traced.find("sinf: 0.909")) << traced;
    EXPECT_NE(std::string::npos, traced.find("a: 9.000000 b: 2.000000")) << traced;
    expectAll(sine, std::sin(2.0f), 0, "sine");
    expectAll(divide, 4.0f, 0, "int divide");
}

TEST_F(CvOperatorsTest, SteadyCyclesTakeNothingFromTheGeneralHeap)
{
    UnaryOp* u = make<UnaryOp>();
    BinaryOp* b = make<BinaryOp>();
    TernaryCond* t = make<TernaryCond>();
    u->setIntParam(UnaryOp::kOperatorParam, 23);
    b->setIntParam(BinaryOp::kOperatorParam, 22);
    ostrel_model::Port* src = feed(u, 0);
    link(b->getPort(ostrel_model::Port::kTypeCv, ostrel_model::Port::kDirInput, 0), src);
    link(t->getPort(ostrel_model::Port::kTypeCv, ostrel_model::Port::kDirInput, 0), src);
    float phase = 0.0f;
    auto run = [&] {
        for (uint32_t i = 0; i < ctlFrames(); ++i)
            cv(src)[i] = std::sin(phase += 0.01f);
        cycle({u, b, t});
    };
    for (int i = 0; i < 3; ++i)
        run();
    ostrel_test::AllocCounter counter;
    run();
    EXPECT_TRUE(counter.clean()) << counter.counts().describe();
}

TEST_F(CvOperatorsTest, EachOperatorReadsBackWhatItWroteAndClones)
{
    for (const char* ref : {UnaryOp::kRefStr, BinaryOp::kRefStr, TernaryCond::kRefStr}) {
        SCOPED_TRACE(ref);
        ostrel_model::StandardModule* m = makeByRef(ref);
        m->setFloatParam(509, 1.5f);
        ostrel_model::StandardModule* back = readBinary(writeBinary(m));
        ASSERT_NE(nullptr, back);
        back->fileWasLoaded(mm()); // as a file reader does once the whole file is in
        EXPECT_EQ(m->getTypeCode(), back->getTypeCode());
        EXPECT_EQ(1.5f, back->getFloatParam(509));
        EXPECT_EQ(m->StandardModule::streamSize() + 8u, m->streamSize());
        auto* copy = dynamic_cast<ostrel_model::StandardModule*>(m->clone());
        ASSERT_NE(nullptr, copy);
        EXPECT_EQ(m->getTypeCode(), copy->getTypeCode());
        EXPECT_EQ(1.5f, copy->getFloatParam(509));
    }
}

} // namespace
} // namespace ostrel_model_test
