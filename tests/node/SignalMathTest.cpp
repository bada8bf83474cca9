// Signal math: pitch, clamping and circular-buffer arithmetic, each against reference values
// worked out independently of the code's own constants. The level helpers are tested with the
// model's level helpers.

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

// The level helpers live in the model; the node names are the same functions.
TEST(SignalMath, LevelNamesAreTheModelsHelpers)
{
    EXPECT_EQ(&ostrel_node::dbToGain, &ostrel_model::dbToGain);
    EXPECT_EQ(&ostrel_node::gainToDb, &ostrel_model::gainToDb);
    EXPECT_EQ(&ostrel_node::powerDbToRatio, &ostrel_model::powerDbToRatio);
    EXPECT_EQ(&ostrel_node::ratioToPowerDb, &ostrel_model::ratioToPowerDb);
    EXPECT_EQ(&ostrel_node::dbToFaderPos, &ostrel_model::dbToFaderPos);
    EXPECT_EQ(&ostrel_node::faderPosToDb, &ostrel_model::faderPosToDb);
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
