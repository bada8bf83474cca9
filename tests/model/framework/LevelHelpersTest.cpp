// Decibels, gains and power ratios, and the fader curve with its knees and ends, against
// reference values worked out independently of the code's own constants.

#include "model/framework/LevelHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace ostrel_model;

namespace {

TEST(LevelHelpers, DecibelsAndGains)
{
    struct Row {
        float db;
        double gain;
        double power;
    };
    const Row rows[] = {{0, 1.0, 1.0}, {-6, 0.5011872, 0.2511886}, {6, 1.9952623, 3.9810717},
                        {20, 10.0, 100.0}, {-20, 0.1, 0.01}, {-60, 0.001, 1e-6}};
    for (const Row& r : rows) {
        EXPECT_NEAR(dbToGain(r.db), r.gain, r.gain * 1e-5) << r.db;
        EXPECT_NEAR(powerDbToRatio(r.db), r.power, r.power * 1e-5) << r.db;
        EXPECT_NEAR(gainToDb(float(r.gain)), r.db, 1e-4) << r.db;
        EXPECT_NEAR(ratioToPowerDb(float(r.power)), r.db, 1e-4) << r.db;
    }
}

TEST(LevelHelpers, FaderCurveKneesAndEnds)
{
    struct Row {
        float db;
        float position;
    };
    // Position = (100 - x) x 1.315789 with x the distance from the top at each knee.
    const Row rows[] = {{0, 100.0f}, {10, 131.5789f}, {20, 131.5789f}, {-10, 68.42103f}, {-40, 21.05262f},
                        {-60, 5.263156f}, {-200, 0.0f}, {-300, 0.0f}, {5, 115.78943f}};
    for (const Row& r : rows)
        EXPECT_NEAR(dbToFaderPos(r.db), r.position, 1e-3f) << r.db;

    EXPECT_FLOAT_EQ(faderPosToDb(0.0f), -200.0f);
    EXPECT_NEAR(faderPosToDb(100.0f), 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(faderPosToDb(131.6f), 10.0f);
    EXPECT_FLOAT_EQ(faderPosToDb(200.0f), 10.0f);
    EXPECT_FLOAT_EQ(faderPosToDb(-5.0f), -200.0f);
}

TEST(LevelHelpers, FaderCurveRoundTripsAcrossEveryPiece)
{
    for (float db = -199.0f; db <= 10.0f; db += 0.25f)
        EXPECT_NEAR(faderPosToDb(dbToFaderPos(db)), db, 2e-3f * std::max(1.0f, std::fabs(db))) << db;
    // Higher positions are never quieter.
    float last = faderPosToDb(0.0f);
    for (float pos = 0.0f; pos <= 132.0f; pos += 0.1f) {
        const float db = faderPosToDb(pos);
        EXPECT_GE(db, last) << pos;
        last = db;
    }
}

// The top and bottom are single values: anything past an end gives exactly that end.
TEST(LevelHelpers, FaderEndsAreExact)
{
    EXPECT_EQ(dbToFaderPos(10.0f), dbToFaderPos(20.0f));
    EXPECT_EQ(dbToFaderPos(-200.0f), 0.0f);
    EXPECT_EQ(dbToFaderPos(-1000.0f), 0.0f);
    EXPECT_EQ(faderPosToDb(131.58f), 10.0f);
    EXPECT_EQ(faderPosToDb(1e6f), 10.0f);
    EXPECT_EQ(faderPosToDb(-1e6f), -200.0f);
}

} // namespace
