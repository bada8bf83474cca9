#pragma once
// The recursive sine generator of the oscillator and the ring modulator's carrier: two
// multiplies and an add per sample, y = 2cos(w) x y1 - y2. The phase is tracked beside the
// recursion so that a frequency change restarts y1 and y2 from where the wave is, keeping the
// output phase-continuous.
//
// The phase increment assumes 44100 Hz whatever the engine runs at: at 48000 Hz every
// frequency sounds 48000/44100 higher. Modules tune with that in mind.
//
// Threads: plain data inside a node; engine render thread. No allocation, locks or I/O.

#include <cmath>
#include <cstdint>

namespace ostrel_node {

struct SineRecursion {
    // 2 pi / 44100, and twice that.
    static constexpr float kRadiansPerHz = 0.00014247574f;
    static constexpr float kTwoRadiansPerHz = 0.00028495147f;
    static constexpr float kTwoPi = 6.28318f;
    static constexpr float kDefaultFrequency = 220.0f;

    float w = 0.0f;
    float phase = 0.0f;
    float frequency = kDefaultFrequency;
    float y = 0.0f;
    float y1 = 0.0f;
    float y2 = 0.0f;
    float c = 0.0f;

    void setFrequency(float hz)
    {
        frequency = hz;
        restart();
    }
    // Recomputes the recursion from the stored frequency and phase.
    void restart()
    {
        w = frequency * kRadiansPerHz;
        c = 2.0f * std::cos(w);
        y1 = std::sin(phase - w);
        y2 = std::sin(phase - frequency * kTwoRadiansPerHz);
    }
    float next()
    {
        y = c * y1 - y2;
        y2 = y1;
        y1 = y;
        phase += w;
        if (phase > kTwoPi)
            phase -= kTwoPi;
        return y;
    }
};

} // namespace ostrel_node
