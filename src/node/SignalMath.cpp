#include "node/SignalMath.h"

#include <algorithm>
#include <cmath>

namespace ostrel_node {

namespace {

// log2(10): powers of ten are taken as powers of two.
constexpr float kLog2Of10 = 3.321928f;

// The fader works internally with a distance x from the top (0 to 100).
constexpr float kPosPerX = 1.315789f;
constexpr float kXPerPos = 0.76f;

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

// The shared condition of the wrapped-window tests.
bool wrapCondition(uint32_t n, uint32_t i, float x, float y)
{
    return float(i) < x || float(n - i) > y;
}

} // namespace

float noteToFreq(float note) { return std::exp2(note * 0.08333333f - 4.7499995f) * 440.0f; }

float freqToNote(float frequency) { return std::log2(frequency * 0.0022727272f) * 12.0f + 57.0f; }

float dbToGain(float db) { return std::exp2(db * 0.05f * kLog2Of10); }

float gainToDb(float gain) { return 20.0f * std::log10(gain); }

float powerDbToRatio(float db) { return std::exp2(db * 0.1f * kLog2Of10); }

float ratioToPowerDb(float ratio) { return 10.0f * std::log10(ratio); }

float dbToFaderPos(float db) { return (100.0f - faderXForDb(db)) * kPosPerX; }

float faderPosToDb(float position) { return dbForFaderX(100.0f - kXPerPos * position); }

float bpmToSeconds(float bpm) { return bpm > 0.0f ? 60.0f / bpm : 0.0f; }

float degToRad(float degrees) { return degrees * 0.017453292f; }

float radToDeg(float radians) { return radians * 57.29578f; }

float clampFloat(float x, float low, float high) { return std::min(std::max(x, low), high); }

int32_t clampInt(int32_t x, int32_t low, int32_t high)
{
    if (x > high)
        return high;
    if (x < low)
        return low;
    return x;
}

float wrapAddFloat(float n, float a, float b)
{
    const float s = a + b;
    return s > n ? s - n : s;
}

int32_t wrapSubInt(int32_t a, int32_t b, int32_t n)
{
    // Wrapping subtraction in unsigned arithmetic: no signed overflow for extreme indexes.
    const int32_t d = int32_t(uint32_t(a) - uint32_t(b));
    return d < 0 ? int32_t(uint32_t(d) + uint32_t(n)) : d;
}

float wrapSubFloat(float a, float b, float n)
{
    const float d = a - b;
    return d < 0.0f ? d + n : d;
}

uint32_t wrapTestLess(uint32_t n, uint32_t i, float x, float y) { return wrapCondition(n, i, x, y) ? x < y : 0; }

uint32_t wrapTestLessEqual(uint32_t n, uint32_t i, float x, float y)
{
    return wrapCondition(n, i, x, y) ? x <= y : 0;
}

uint32_t wrapTestGreater(uint32_t n, uint32_t i, float x, float y) { return wrapCondition(n, i, x, y) ? x > y : 1; }

} // namespace ostrel_node
