/*
 * Converts units, wraps positions on circular buffers and removes non-finite values from filter
 * and delay memory. The functions keep no state of their own: the two that repair memory change
 * the caller's arrays in place, and are meant to run after a render loop has finished writing
 * them.
 */
#include "node/SignalMath.h"

#include "base/VectorOps.h"
#include "model/device/AudioBufferList.h"

#include <algorithm>
#include <cmath>

namespace ostrel_node {

namespace {

// The shared condition of the wrapped-window tests.
bool wrapCondition(uint32_t n, uint32_t i, float x, float y)
{
    // The subtraction is unsigned and comes before the conversion, so i must not exceed n: i = n +
    // 1 would give 4294967295.
    return float(i) < x || float(n - i) > y;
}

} // namespace

// The factor is 1/440, so 880 Hz gives log2(2) x 12 + 57 = 69; 0 Hz gives minus infinity.
float freqToNote(float frequency) { return std::log2(frequency * 0.0022727272f) * 12.0f + 57.0f; }

float bpmToSeconds(float bpm) { return bpm > 0.0f ? 60.0f / bpm : 0.0f; }

float degToRad(float degrees) { return degrees * 0.017453292f; }

float radToDeg(float radians) { return radians * 57.29578f; }

int32_t clampInt(int32_t x, int32_t low, int32_t high)
{
    if (x > high)
        return high;
    if (x < low)
        return low;
    return x;
}

bool dropNonFiniteWrites(float* line, uint32_t length, uint32_t from, uint32_t count, float* out,
                         uint32_t outFrames)
{
    using ostrel_base::VectorOps::allFinite;
    using ostrel_base::VectorOps::zeroNonFinite;
    if (!line || length == 0)
        return false;
    if (from >= length || count >= length) {
        from = 0;
        count = length;
    }
    // Splits the written range where it wraps: length 10, from 8 and count 5 check frames 8 and 9,
    // then 0 to 2.
    const uint32_t first = std::min(count, length - from);
    if (allFinite(line + from, first) && allFinite(line, count - first))
        return false;
    zeroNonFinite(line + from, first);
    zeroNonFinite(line, count - first);
    if (out)
        zeroNonFinite(out, outFrames);
    return true;
}

void dropNonFiniteLadderState(float (&state)[kLadderStages][kLadderChannels],
                              ostrel_model::AudioBufferList* out, uint32_t channels, uint32_t frames)
{
    for (uint32_t ch = 0; ch < std::min(channels, kLadderChannels); ++ch) {
        const float sum = state[0][ch] + state[1][ch] + state[2][ch] + state[3][ch] + state[4][ch];
        // Infinity minus itself is NaN, as is NaN minus itself, so only a finite sum passes. This
        // relies on IEEE arithmetic; a fast-math build could fold the test away.
        if (sum - sum == 0.0f)
            continue;
        for (auto& stage : state)
            stage[ch] = 0.0f;
        if (float* to = out->channelData(ch))
            ostrel_base::VectorOps::zeroNonFinite(to, std::min(frames, out->channelFrames(ch)));
    }
}

float wrapAddFloat(float n, float a, float b)
{
    const float s = a + b;
    // Subtracts n once at most: with n = 100, 70 + 50 gives 20, but a sum of 250 gives 150.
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
    // A tiny negative difference can round up to n itself, so the result is not strictly below n.
    return d < 0.0f ? d + n : d;
}

uint32_t wrapTestLess(uint32_t n, uint32_t i, float x, float y) { return wrapCondition(n, i, x, y) ? x < y : 0; }

uint32_t wrapTestLessEqual(uint32_t n, uint32_t i, float x, float y)
{
    return wrapCondition(n, i, x, y) ? x <= y : 0;
}

// The fallback is 1, not 0, which makes this the opposite of wrapTestLessEqual for the same
// arguments unless a position is NaN.
uint32_t wrapTestGreater(uint32_t n, uint32_t i, float x, float y) { return wrapCondition(n, i, x, y) ? x > y : 1; }

} // namespace ostrel_node
