#pragma once
// The glide step the fader box and the XY pads share: the step per control frame that moves a
// value from `from` to `to` in `glideBeats` beats at `tempo` beats per minute, with control
// frames of `msPerFrame` milliseconds. No glide (below 0.001 beat) is a step of 0. A tempo
// that is no positive figure counts as 120, so a step is never infinite or NaN.
//
// Threads: any; pure arithmetic.

#include <cmath>
#include <cstdint>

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

// A glide under way: where it started, its step and the frames it has moved. The position is
// origin + frames x step, so a glide of a thousand frames arrives on its frame instead of one
// late from the drift of a running float sum.
struct GlideTrack {
    float origin = 0.0f;
    float step = 0.0f;
    uint32_t frames = 0;

    void start(float from, float newStep)
    {
        origin = from;
        step = newStep;
        frames = 0;
    }
    // One frame: on by a step while the step falls short of the target, else there.
    float advance(float value, float target)
    {
        if (!(std::fabs(step) < std::fabs(target - value)))
            return target;
        ++frames;
        return float(double(origin) + double(frames) * double(step));
    }
};

} // namespace ostrel_module
