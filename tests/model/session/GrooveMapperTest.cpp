// The groove mapper: the default swing table, the identity without shifts or amount, the
// blend by amount, patterns of several beats, boundaries kept strictly increasing whatever
// the shifts asked for, a clock buffer mapped in place without taking memory, and the mapper
// a group on its own keeps in step with its groove value.

#include "model/session/GroupFixture.h"

#include "base/Float.h"
#include "model/device/RenderContext.h"
#include "model/framework/MediaBuffer.h"
#include "model/session/GrooveMapper.h"
#include "plat/UserDefaults.h"
#include "support/AllocCounter.h"

#include <cmath>
#include <limits>

namespace ostrel_model_test {
namespace {

using ostrel_model::GrooveMapper;

class GrooveMapperTest : public GroupTest {
protected:
    GrooveMapper* make()
    {
        GrooveMapper* g = GrooveMapper::create(mm());
        g->retain();
        mappers.push_back(g);
        return g;
    }
    void TearDown() override
    {
        for (GrooveMapper* g : mappers)
            g->release();
        GroupTest::TearDown();
    }
    // Boundaries strictly increasing from 0 up to the pattern length, every slope positive
    // and finite.
    static void expectWellFormed(GrooveMapper* g)
    {
        double previous = 0.0;
        for (uint32_t j = 0; j < g->getNumSegments(); ++j) {
            EXPECT_GT(g->getBoundary(j), previous) << j;
            EXPECT_TRUE(std::isfinite(g->getSlope(j)) && g->getSlope(j) > 0.0) << j;
            previous = g->getBoundary(j);
        }
        EXPECT_DOUBLE_EQ(double(g->getBeats()), previous);
    }
    std::vector<GrooveMapper*> mappers;
};

TEST_F(GrooveMapperTest, DefaultTableSwingsTheOffSixteenths)
{
    GrooveMapper* g = make();
    EXPECT_EQ(1, g->getBeats());
    EXPECT_FLOAT_EQ(100.0f, g->getAmount());
    const double table[4][3] = {{2.0 / 3.0, 0.375, 0.5}, {2.0, 0.5, 0.0}, {2.0 / 3.0, 0.875, 0.5}, {2.0, 1.0, 0.0}};
    ASSERT_EQ(4u, g->getNumSegments());
    for (uint32_t j = 0; j < 4; ++j) {
        EXPECT_DOUBLE_EQ(table[j][0], g->getSlope(j)) << j;
        EXPECT_DOUBLE_EQ(table[j][1], g->getBoundary(j)) << j;
        EXPECT_DOUBLE_EQ(table[j][2], g->getOffset(j)) << j;
    }
    // x -> mapped, segment: the shifted points land on the grid, every beat alike.
    const struct {
        double x, mapped;
        int32_t segment;
    } cases[] = {{0.0, 0.0, 0},     {0.375, 0.25, 1}, {0.5, 0.5, 2},      {0.875, 0.75, 3},
                 {0.1875, 0.125, 0}, {3.375, 3.25, 1}, {7.875, 7.75, 3}, {0.6875, 0.625, 2}};
    for (const auto& c : cases) {
        int32_t segment = -1;
        EXPECT_NEAR(c.mapped, g->mapBeat(c.x, &segment), 1e-12) << c.x;
        EXPECT_EQ(c.segment, segment) << c.x;
    }
}

TEST_F(GrooveMapperTest, IdentityWithoutShiftOrAmount)
{
    GrooveMapper* straight = make();
    for (uint32_t k = 1; k < GrooveMapper::kMaxSteps; ++k)
        straight->setShift(k, 0.0f);
    straight->setBeats(3);
    straight->update();
    GrooveMapper* off = make();
    off->setAmount(0.0f);
    for (double x : {0.0, 0.1, 0.375, 0.5, 0.99, 1.25, 2.875, 5.5, 17.3})
        for (float amount : {0.0f, 37.0f, 100.0f, 150.0f}) {
            straight->setAmount(amount);
            EXPECT_NEAR(x, straight->mapBeat(x), 1e-12) << x << " " << amount;
            EXPECT_DOUBLE_EQ(x, off->mapBeat(x)) << x;
        }
}

TEST_F(GrooveMapperTest, AmountBlendsTowardsTheMappedPosition)
{
    GrooveMapper* g = make();
    g->setAmount(50.0f);
    EXPECT_DOUBLE_EQ(0.3125, g->mapBeat(0.375));
    EXPECT_DOUBLE_EQ(0.5, g->mapBeat(0.5));
}

TEST_F(GrooveMapperTest, PatternOfSeveralBeats)
{
    GrooveMapper* g = make();
    // (asked, kept) beats: a pattern cannot be empty or longer than the table.
    const int32_t beats[][2] = {{0, 1}, {-3, 1}, {2, 2}, {4, 4}, {9, 4}};
    for (const auto& b : beats) {
        g->setBeats(b[0]);
        EXPECT_EQ(b[1], g->getBeats()) << b[0];
    }
    g->setBeats(2);
    g->setShift(5, 20.0f);
    g->update();
    expectWellFormed(g);
    ASSERT_EQ(8u, g->getNumSegments());
    // Step 5 of the two-beat pattern (beat 1, second sixteenth) sits at 1.25 + 0.05.
    EXPECT_DOUBLE_EQ(1.3, g->getBoundary(4));
    EXPECT_NEAR(1.25, g->mapBeat(1.3), 1e-12);
    EXPECT_NEAR(3.25, g->mapBeat(3.3), 1e-12);
    EXPECT_NEAR(0.25, g->mapBeat(0.375), 1e-12);
}

TEST_F(GrooveMapperTest, BoundariesStayStrictlyIncreasing)
{
    GrooveMapper* g = make();
    // Shifts that would put a boundary on or behind the one before it: a whole sixteenth or
    // more, negative delays, not a number.
    g->setShift(1, 150.0f);
    g->setShift(2, -80.0f);
    g->setShift(3, std::numeric_limits<float>::quiet_NaN());
    g->setShift(0, 50.0f);  // the beat itself never moves
    g->setShift(16, 50.0f); // outside the table
    EXPECT_FLOAT_EQ(GrooveMapper::kMaxShift, g->getShift(1));
    EXPECT_FLOAT_EQ(0.0f, g->getShift(2));
    EXPECT_FLOAT_EQ(0.0f, g->getShift(3));
    EXPECT_FLOAT_EQ(0.0f, g->getShift(0));
    g->update();
    expectWellFormed(g);
    for (int32_t beats = 1; beats <= 4; ++beats) {
        for (uint32_t k = 1; k < GrooveMapper::kMaxSteps; ++k)
            g->setShift(k, 100.0f);
        g->setBeats(beats);
        g->update();
        expectWellFormed(g);
        double previous = -1.0;
        for (int32_t i = 0; i <= 800 * beats; ++i) {
            const double y = g->mapBeat(double(i) / 400.0);
            ASSERT_TRUE(std::isfinite(y)) << i;
            EXPECT_GE(y, previous) << beats << " " << i;
            previous = y;
        }
    }
}

TEST_F(GrooveMapperTest, ClockBufferIsMappedInPlace)
{
    GrooveMapper* g = make();
    ostrel_plat::UserDefaults prefs{"com.ostrel.test", dir.path()};
    auto* ctx = ostrel_model::RenderContext::create(mm(), nullptr, prefs);
    ASSERT_TRUE(ctx->setupRates(44100.0, 8, 128, 16));
    ctx->setCycleFrames(64); // 8 control frames of the 16 the buffer holds
    auto* buffer = ostrel_model::MediaBuffer::create(mm(), 4, sizeof(double), 16);
    auto* beats = static_cast<double*>(buffer->getView());
    for (uint32_t i = 0; i < 16; ++i)
        beats[i] = 0.125 * i;
    {
        ostrel_test::AllocCounter counter;
        g->mapBuffer(ctx, nullptr, buffer);
        EXPECT_TRUE(counter.clean()) << counter.counts().describe();
    }
    for (uint32_t i = 0; i < 16; ++i) {
        const double expected = i < 8 ? g->mapBeat(0.125 * i) : 0.125 * i;
        EXPECT_DOUBLE_EQ(expected, beats[i]) << i;
    }
    EXPECT_DOUBLE_EQ(0.25, g->mapBeat(0.375));
    EXPECT_NEAR(0.25, beats[3], 1e-12);
}

TEST_F(GrooveMapperTest, GroupOnItsOwnKeepsItsMapperInStep)
{
    Group* g = makeGroup("Alone");
    EXPECT_EQ(nullptr, g->getGrooveMapper());
    g->setProperty(Group::kPropGroove, ostrel_base::Float::create(mm(), 40.0f), nullptr);
    g->createGrooveMapper();
    ASSERT_NE(nullptr, g->getGrooveMapper());
    EXPECT_FLOAT_EQ(40.0f, g->getGrooveMapper()->getAmount());
    g->setProperty(Group::kPropGroove, ostrel_base::Float::create(mm(), 0.0f), nullptr);
    g->updateGrooveMapper();
    EXPECT_DOUBLE_EQ(0.375, g->getGrooveMapper()->mapBeat(0.375));
    g->dropGrooveMapper();
    EXPECT_EQ(nullptr, g->getGrooveMapper());
}

} // namespace
} // namespace ostrel_model_test
