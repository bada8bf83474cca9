// The gate generator fed beat positions directly: the default ratchet pattern, arpeggio
// patterns and their remainders, the segment lengths of each mode, at most one segment per
// update with the overshoot carried, a zero-length segment holding, a stopped clock freezing.

#include "module/sequencer/GateGenerator.h"

#include "base/BaseFixture.h"
#include "model/framework/ClockWatcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ostrel_seq_test {
namespace {

using ostrel_model::GateGenerator;
using ostrel_model::GatePattern;

class GateGenTest : public ::testing::Test {
protected:
    ostrel_test::TestDomain dom{2};
    ostrel_base::MemoryManager* mm() { return dom.mm; }

    GateGenerator* make()
    {
        GateGenerator* g = GateGenerator::create(mm());
        return g;
    }

    // On-intervals (start, length) in beats from `from`, stepping 1/1024 beat (exact).
    static std::vector<std::pair<double, double>> gates(GateGenerator* g, double from, double span)
    {
        std::vector<std::pair<double, double>> out;
        const double dt = 1.0 / 1024.0;
        bool on = false;
        double since = 0.0;
        g->update(from);
        for (double b = from; b < from + span; b += dt) {
            if (b > from)
                g->update(b);
            const bool now = g->getGate() == 1.0f;
            if (now && !on)
                since = b;
            if (!now && on)
                out.push_back({since - from, b - since});
            on = now;
        }
        return out;
    }
};

TEST_F(GateGenTest, DefaultPatternSplitsTheStepIntoEqualRepeats)
{
    GatePattern* p = GatePattern::create(mm());
    EXPECT_EQ(0u, p->getMode());
    for (uint32_t k = 1; k <= 16; ++k) {
        for (uint32_t i = 0; i < 2 * k; ++i)
            EXPECT_EQ(double(1.0f / float(k)), p->getSegmentValue(i, k)) << k << " " << i;
        EXPECT_EQ(0.0, p->getSegmentValue(2 * k, k)) << k;
    }
    // No list for 0 or above 16: list 0, which is empty.
    EXPECT_EQ(0.0, p->getSegmentValue(0, 0));
    EXPECT_EQ(0.0, p->getSegmentValue(0, 17));
}

TEST_F(GateGenTest, FourRepeatsOfHalfAStep)
{
    GateGenerator* g = make();
    g->start(4, 1.0, 0.5, 0.5f);
    const auto on = gates(g, 10.0, 1.0);
    const std::vector<std::pair<double, double>> expected = {{0.0, 0.125}, {0.25, 0.125}, {0.5, 0.125}, {0.75, 0.125}};
    EXPECT_EQ(expected, on);
    EXPECT_EQ(7u, g->getSegmentIndex());
    EXPECT_FLOAT_EQ(0.5f, g->getGateLength());
    EXPECT_FLOAT_EQ(0.5f, g->getGateFraction());
}

TEST_F(GateGenTest, OneUpdateEntersOneSegmentAndCarriesTheOvershoot)
{
    GateGenerator* g = make();
    g->start(2, 1.0, 0.25, 0.25f); // on 0.125, off 0.375, on 0.125, off 0.375
    g->update(4.0);
    g->update(4.175);
    EXPECT_EQ(1u, g->getSegmentIndex());
    EXPECT_NEAR(0.05, g->getTimer()->getTimerVal(), 1e-6);
    EXPECT_DOUBLE_EQ(0.375, g->getTimer()->getTimerLen());
    // A jump past several segments still enters only the next one.
    g->update(6.0);
    EXPECT_EQ(2u, g->getSegmentIndex());
    g->update(6.01);
    EXPECT_EQ(3u, g->getSegmentIndex());
    g->update(9.0);
    EXPECT_EQ(3u, g->getSegmentIndex()); // the last segment lasts until the next start
}

TEST_F(GateGenTest, AZeroLengthSegmentHoldsUntilTheNextStart)
{
    GateGenerator* g = make();
    // A gate as long as the step with two repeats: the gap after the first gate has no length.
    g->start(2, 1.0, 1.0, 1.0f);
    g->update(0.0);
    g->update(0.6);
    EXPECT_EQ(1u, g->getSegmentIndex());
    for (double b = 0.7; b < 5.0; b += 0.1)
        g->update(b);
    EXPECT_EQ(1u, g->getSegmentIndex());
    EXPECT_EQ(0.0f, g->getGate());
    // No gate at all.
    g->start(1, 1.0, 0.0, 0.0f);
    for (double b = 5.0; b < 7.0; b += 0.1) {
        g->update(b);
        EXPECT_EQ(0.0f, g->getGate());
    }
    EXPECT_EQ(0u, g->getSegmentIndex());
}

TEST_F(GateGenTest, AStoppedClockFreezesTheSegments)
{
    GateGenerator* g = make();
    g->start(1, 1.0, 0.5, 0.5f);
    g->update(2.0);
    g->update(2.3);
    g->update(-1.0);
    g->update(-1.0);
    EXPECT_EQ(0u, g->getSegmentIndex());
    EXPECT_EQ(1.0f, g->getGate());
    // The first update after the clock returns enters the next segment.
    g->update(2.31);
    EXPECT_EQ(1u, g->getSegmentIndex());
}

TEST_F(GateGenTest, ResetSilencesAndStartFromStateContinues)
{
    GateGenerator* g = make();
    g->start(1, 1.0, 0.5, 0.5f);
    g->start(1, 1.0, 0.25, 0.25f);
    EXPECT_FLOAT_EQ(0.5f, g->getPrevGateFraction());
    g->reset();
    EXPECT_EQ(0.0f, g->getGateFraction());
    EXPECT_EQ(0.0f, g->getPrevGateFraction());
    EXPECT_EQ(0u, g->getTimer()->getFired());
    // Re-entered a step part-way: the timer takes the saved value with segment 0's length.
    g->startFromState(1, 0, 1.0, 0.5, 0.5f, 3.2f, 99.0f, 0.4f);
    EXPECT_DOUBLE_EQ(0.5, g->getTimer()->getTimerLen());
    EXPECT_NEAR(0.4, g->getTimer()->getTimerVal(), 1e-6);
    g->update(3.2);
    g->update(3.31);
    EXPECT_EQ(1u, g->getSegmentIndex());
}

TEST_F(GateGenTest, ArpeggioPatternsTakeTheirRemainder)
{
    struct Case {
        uint32_t mode, count;
        float spread;
        uint32_t replaced;
        float value;
    } cases[] = {
        {2, 3, 1.0f, 5, 1.0f / 6.0f}, {2, 3, 0.5f, 5, 7.0f / 12.0f}, {2, 3, -0.5f, 5, 7.0f / 12.0f},
        {1, 3, 0.5f, 4, 7.0f / 12.0f}, {3, 3, 0.5f, 4, 7.0f / 12.0f}, {0, 2, 0.5f, 3, 0.625f},
        {7, 2, 0.5f, 2, 0.625f},
    };
    for (const Case& c : cases) {
        GatePattern* p = GatePattern::createArp(mm(), c.mode, c.count, c.spread);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(c.mode, p->getMode());
        ASSERT_EQ(2 * c.count, p->getNumSegments());
        float sum = 0.0f;
        const float d = std::fabs(c.spread / float(2 * c.count));
        for (uint32_t i = 0; i < 2 * c.count; ++i) {
            const float v = float(p->getSegmentValue(i, 5)); // every count looks up list 0
            EXPECT_NEAR(i == c.replaced ? c.value : d, v, 1e-6) << c.mode << " " << i;
            sum += v;
        }
        EXPECT_NEAR(1.0f, sum, 1e-5) << c.mode;
        EXPECT_FLOAT_EQ(d, p->getFirstValue());
    }
    EXPECT_EQ(nullptr, GatePattern::createArp(mm(), 2, 0, 0.5f));
}

TEST_F(GateGenTest, SegmentLengthsOfEachMode)
{
    GateGenerator* g = make();
    // Arpeggiate: r x A x 2g, the gap r x A x (2 - 2g); a full gate counts as 0.99.
    g->setPattern(GatePattern::createArp(mm(), 2, 3, 1.0f));
    g->setStepParams(3, 1.2, 0.6, 0.5f);
    EXPECT_NEAR(0.2, g->calcSegmentLength(), 1e-6);
    g->setStepParams(3, 1.2, 1.2, 1.0f);
    EXPECT_NEAR(0.2 * 1.98, g->calcSegmentLength(), 1e-6);

    // Strum: S = tempo x 0.0025 (0.3 at 120), at most the step.
    g->setPattern(GatePattern::createArp(mm(), 1, 3, 1.0f));
    g->setStepParams(3, 1.0, 0.5, 0.5f);
    EXPECT_NEAR(0.3 / 6.0, g->calcSegmentLength(), 1e-6);
    g->setStepParams(3, 0.25, 0.125, 0.5f);
    EXPECT_NEAR(0.25 / 6.0, g->calcSegmentLength(), 1e-6);
    g->setTempo(60.0f);
    g->setStepParams(3, 1.0, 0.5, 1.0f); // no 0.99 in strum
    EXPECT_NEAR(0.15 / 6.0, g->calcSegmentLength(), 1e-6);
    // The last note (segment N - 2) and the gap after it.
    g->start(3, 1.0, 0.5, 1.0f);
    g->update(0.0);
    for (int k = 1; k <= 4; ++k)
        g->update(double(k));
    EXPECT_EQ(4u, g->getSegmentIndex());
    const double s = double(float(60.0f * 0.0025f));
    const double r = double(1.0f / 6.0f);
    EXPECT_NEAR((r + double(float(1.0 - s))) * 1.0 * s, g->calcSegmentLength(), 1e-6);
    g->update(5.0);
    EXPECT_NEAR((r + 0.0 * r) * s, g->calcSegmentLength(), 1e-6);

    // Broken chord: r x A, the last note g' x r x A, its gap (r + (1 - g') r) x A.
    g->setPattern(GatePattern::createArp(mm(), 3, 2, 1.0f));
    g->start(2, 2.0, 2.0, 1.0f);
    EXPECT_NEAR(0.5, g->calcSegmentLength(), 1e-6);
    g->update(0.0);
    g->update(1.0);
    g->update(2.0);
    EXPECT_EQ(2u, g->getSegmentIndex());
    EXPECT_NEAR(0.25 * 0.99 * 2.0, g->calcSegmentLength(), 1e-6);
    g->update(3.0);
    EXPECT_NEAR((0.25 + 0.01 * 0.25) * 2.0, g->calcSegmentLength(), 1e-6);

    // Without a pattern every segment lasts 0.
    g->setPattern(nullptr);
    EXPECT_EQ(0.0, g->calcSegmentLength());
}

} // namespace
} // namespace ostrel_seq_test
