#pragma once
// Pure signal helpers shared by the DSP nodes and the modules: pitch and frequency, decibels
// and gain, the fader curve (both from the model's level helpers), clamping, and index
// arithmetic on circular buffers. Everything works in 32-bit floats unless a comment says
// otherwise.
//
// The note scale puts 440 Hz at note 57 (not 69): note 60 is 523.25 Hz. Every node and
// module turns notes into frequencies through noteToFreq, so this offset is part of the
// system's tuning; ratios between two notes are not affected.
//
// Threads: any thread; no allocation, no locks, no I/O, so all of it may run on the render
// thread.

#include "model/framework/LevelHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ostrel_model {
struct AudioBufferList;
}

namespace ostrel_node {

// --- pitch ---
// 440 x 2^((note - 57) / 12). Inline: filters work it out once per control frame.
inline float noteToFreq(float note) { return std::exp2(note * 0.08333333f - 4.7499995f) * 440.0f; }
// 12 x log2(frequency / 440) + 57.
float freqToNote(float frequency);

// --- level: the model's helpers, one copy for modules and nodes ---
using ostrel_model::dbToGain;
using ostrel_model::dbToFaderPos;
using ostrel_model::faderPosToDb;
using ostrel_model::gainToDb;
using ostrel_model::powerDbToRatio;
using ostrel_model::ratioToPowerDb;

// --- time and angle ---
// Seconds per beat at `bpm`; 0 for a tempo that is not positive (no beat to measure).
float bpmToSeconds(float bpm);
float degToRad(float degrees);
float radToDeg(float radians);

// --- clamping ---
// min(max(x, low), high): with low > high the result is high.
inline float clampFloat(float x, float low, float high) { return std::min(std::max(x, low), high); }
// The high bound is tested first, so with low > high anything above high gives high.
int32_t clampInt(int32_t x, int32_t low, int32_t high);

// --- circular buffers of length n (positions in frames) ---
// a + b, less n when the sum passes n (a sum of exactly n stays n).
float wrapAddFloat(float n, float a, float b);
// a - b, plus n when the difference is negative.
int32_t wrapSubInt(int32_t a, int32_t b, int32_t n);
float wrapSubFloat(float a, float b, float n);
// A delay line must not keep a NaN or an infinity: read back and fed back (0 x NaN is NaN as
// well) it would be written again for ever. The `count` samples of `line` (`length` frames)
// a render call wrote from position `from` on (the whole line when it wrote that many) are
// checked once, after the call's loop; bad ones become silence, and so do the bad samples of
// the call's output (`outFrames` at `out`, which may be null), so that a path looping back into
// the line's input does not bring the value round again. True when something was dropped.
bool dropNonFiniteWrites(float* line, uint32_t length, uint32_t from, uint32_t count, float* out,
                         uint32_t outFrames);

// A filter ladder must not keep one either: a NaN or an infinity that reaches its state (a
// float file, a plug-in, a CV input moving the cutoff) stays there for ever and every later
// sample would be NaN. Checked once per render call, not per sample: the recursion carries a
// bad value into the last stage, so the sum of the `kLadderStages` states at the block's end
// tells. Such a channel starts again from silence, and what the call wrote to `out` from the
// bad value on is silenced too, so nothing after the filter hears it.
inline constexpr uint32_t kLadderStages = 5;
inline constexpr uint32_t kLadderChannels = 8;
void dropNonFiniteLadderState(float (&state)[kLadderStages][kLadderChannels],
                              ostrel_model::AudioBufferList* out, uint32_t channels, uint32_t frames);

// Wrapped-window tests: on which side of index i of a buffer of n frames the positions x and y
// lie. Each first evaluates C = (i < x) or (n - i > y), with i and n - i as floats.
// C ? x < y : 0
uint32_t wrapTestLess(uint32_t n, uint32_t i, float x, float y);
// C ? x <= y : 0
uint32_t wrapTestLessEqual(uint32_t n, uint32_t i, float x, float y);
// C ? x > y : 1
uint32_t wrapTestGreater(uint32_t n, uint32_t i, float x, float y);

} // namespace ostrel_node
