#pragma once
// The glide step the fader box and the XY pads share: the step per control frame that moves a
// value from `from` to `to` in `glideBeats` beats at `tempo` beats per minute, with control
// frames of `msPerFrame` milliseconds. No glide (below 0.001 beat) is a step of 0. A tempo
// that is no positive figure counts as 120, so a step is never infinite or NaN.
//
// Threads: any; pure arithmetic.

#include <cmath>

namespace ostrel_module {

inline constexpr float kGlideMinBeats = 0.001f;
inline constexpr float kGlideSnap = 0.001f;
inline constexpr float kGlideDefaultTempo = 120.0f;

inline float glideIncrement(double msPerFrame, float from, float to, float glideBeats, float tempo)
{
    if (!(glideBeats >= kGlideMinBeats))
        return 0.0f;
    if (!(tempo > 0.0f) || !std::isfinite(tempo))
        tempo = kGlideDefaultTempo;
    const float step = (to - from) * float(msPerFrame) / ((60000.0f / tempo) * glideBeats);
    return std::isfinite(step) ? step : 0.0f;
}

// One frame of a glide: on by `step` while the step falls short of the target, else there.
inline float glideFrame(float value, float target, float step)
{
    return std::fabs(step) < std::fabs(target - value) ? value + step : target;
}

} // namespace ostrel_module
