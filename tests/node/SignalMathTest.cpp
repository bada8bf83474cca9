// Signal math: pitch, level, the fader curve, clamping and circular-buffer arithmetic, each
// against reference values worked out independently of the code's own constants.

#include "node/SignalMath.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ostrel_node;

namespace {

TEST(SignalMath, NoteToFreqPutsA440AtNote57)
{
    struct Row {
        float note;
        double hz;
    };
    const Row rows[] = {{57, 440.0}, {69, 880.0}, {45, 220.0}, {60, 523.2511}, {48, 261.6256}, {0, 16.351598}, {127, 25087.71}};
    for (const Row& r : rows) {
        EXPECT_NEAR(noteToFreq(r.note), r.hz, r.hz * 2e-6) << "note " << r.note;
        // And against the textbook formula with this system's offset.
        EXPECT_NEAR(noteToFreq(r.note), 440.0 * std::pow(2.0, (r.note - 57.0) / 12.0), r.hz * 5e-6);
    }
}

TEST(SignalMath, FreqToNoteInvertsNoteToFreq)
{
    EXPECT_NEAR(freqToNote(440.0f), 57.0f, 1e-4f);
    EXPECT_NEAR(freqToNote(880.0f), 69.0f, 1e-4f);
    EXPECT_NEAR(freqToNote(110.0f), 33.0f, 1e-4f);
    for (float note = 0.0f; note <= 127.0f; note += 0.5f)
        EXPECT_NEAR(freqToNote(noteToFreq(note)), note, 1e-3f) << note;
}

TEST(SignalMath, DecibelsAndGains)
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

TEST(SignalMath, FaderCurveKneesAndEnds)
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

TEST(SignalMath, FaderCurveRoundTripsAcrossEveryPiece)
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

TEST(SignalMath, TimeAndAngles)
{
    EXPECT_FLOAT_EQ(bpmToSeconds(120.0f), 0.5f);
    EXPECT_FLOAT_EQ(bpmToSeconds(60.0f), 1.0f);
    // No tempo, no beat length: never an infinity.
    EXPECT_EQ(bpmToSeconds(0.0f), 0.0f);
    EXPECT_EQ(bpmToSeconds(-10.0f), 0.0f);
    EXPECT_NEAR(degToRad(180.0f), M_PI, 1e-6);
    EXPECT_NEAR(radToDeg(float(M_PI / 2)), 90.0, 1e-4);
}

TEST(SignalMath, Clamping)
{
    struct IntRow {
        int32_t x, low, high, want;
    };
    const IntRow ints[] = {{5, 0, 10, 5}, {-1, 0, 10, 0}, {11, 0, 10, 10}, {0, 0, 10, 0}, {10, 0, 10, 10},
                           // Crossed bounds: the high bound is tested first.
                           {5, 10, 0, 0}, {-5, 10, 0, 10}};
    for (const IntRow& r : ints)
        EXPECT_EQ(clampInt(r.x, r.low, r.high), r.want) << r.x << " " << r.low << " " << r.high;

    EXPECT_FLOAT_EQ(clampFloat(0.5f, 0.0f, 1.0f), 0.5f);
    EXPECT_FLOAT_EQ(clampFloat(-0.5f, 0.0f, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(clampFloat(1.5f, 0.0f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(clampFloat(5.0f, 10.0f, 0.0f), 0.0f);
}

TEST(SignalMath, CircularBufferArithmetic)
{
    EXPECT_FLOAT_EQ(wrapAddFloat(100, 60, 40), 100.0f);
    EXPECT_FLOAT_EQ(wrapAddFloat(100, 60, 41), 1.0f);
    EXPECT_FLOAT_EQ(wrapAddFloat(100, 10, 20), 30.0f);
    EXPECT_EQ(wrapSubInt(3, 5, 64), 62);
    EXPECT_EQ(wrapSubInt(5, 3, 64), 2);
    EXPECT_EQ(wrapSubInt(0, 0, 64), 0);
    EXPECT_EQ(wrapSubInt(0, 63, 64), 1);
    EXPECT_FLOAT_EQ(wrapSubFloat(3.5f, 5.0f, 64.0f), 62.5f);
    EXPECT_FLOAT_EQ(wrapSubFloat(5.0f, 3.5f, 64.0f), 1.5f);
}

TEST(SignalMath, WrappedWindowTests)
{
    // n = 100, i = 50: the condition holds when x > 50 or y < 50.
    struct Row {
        float x, y;
        uint32_t less, lessEqual, greater;
    };
    const Row rows[] = {
        {60, 70, 1, 1, 0},  // x past i
        {60, 55, 0, 0, 1},
        {10, 20, 1, 1, 0},  // y before n - i
        {40, 30, 0, 0, 1},
        {60, 60, 0, 1, 0},  // equal positions
        {40, 60, 0, 0, 1},  // neither: the fixed answers
        {70, 60, 0, 0, 1},  // x past i wins over y
        {50, 50, 0, 0, 1},  // both on the boundary: neither holds
    };
    for (const Row& r : rows) {
        EXPECT_EQ(wrapTestLess(100, 50, r.x, r.y), r.less) << r.x << " " << r.y;
        EXPECT_EQ(wrapTestLessEqual(100, 50, r.x, r.y), r.lessEqual) << r.x << " " << r.y;
        EXPECT_EQ(wrapTestGreater(100, 50, r.x, r.y), r.greater) << r.x << " " << r.y;
    }
    // Whenever i >= x and n - i <= y the greater test answers 1, whatever x and y are.
    for (uint32_t i = 0; i <= 100; i += 5)
        for (float x = 0; x <= float(i); x += 7)
            EXPECT_EQ(wrapTestGreater(100, i, x, float(100 - i) + 3.0f), 1u) << i << " " << x;
}

} // namespace
