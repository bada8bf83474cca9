#include "model/framework/LevelHelpers.h"

#include <cmath>

namespace ostrel_model {

namespace {

// log2(10): powers of ten are taken as powers of two.
constexpr float kLog2Of10 = 3.321928f;

// The fader works internally with a distance x from the top (0 to 100).
constexpr float kPosPerX = 1.315789f;
constexpr float kXPerPos = 0.76f;

// Knees at -10 dB (x 48), -40 dB (x 84), -60 dB (x 96) and -200 dB (x 100).
float faderXForDb(float db)
{
    if (db >= 10.0f)
        return 0.0f;
    if (db > -10.0f)
        return -2.4f * db + 24.0f;
    if (db > -40.0f)
        return -1.2f * db + 36.0f;
    if (db > -60.0f)
        return -0.6f * db + 60.0f;
    if (db > -200.0f)
        return float(-0.02857142857142857 * double(db) + 94.28571428571429);
    return 100.0f;
}

float dbForFaderX(float x)
{
    if (x <= 0.0f)
        return 10.0f;
    if (x < 48.0f)
        return -0.41666666f * x + 10.0f;
    if (x < 84.0f)
        return -0.8333333f * x + 30.0f;
    if (x < 96.0f)
        return -1.6666666f * x + 100.0f;
    if (x < 100.0f)
        return -35.0f * x + 3300.0f;
    return -200.0f;
}

} // namespace

float dbToGain(float db) { return std::exp2(db * 0.05f * kLog2Of10); }

float gainToDb(float gain) { return 20.0f * std::log10(gain); }

float powerDbToRatio(float db) { return std::exp2(db * 0.1f * kLog2Of10); }

float ratioToPowerDb(float ratio) { return 10.0f * std::log10(ratio); }

float dbToFaderPos(float db) { return (100.0f - faderXForDb(db)) * kPosPerX; }

float faderPosToDb(float position) { return dbForFaderX(100.0f - kXPerPos * position); }

} // namespace ostrel_model
