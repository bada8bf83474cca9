#pragma once
// The recursive sine generator of the oscillator and the ring modulator's carrier: two
// multiplies and an add per sample, y = 2cos(w) x y1 - y2. The phase is tracked beside the
// recursion so that a frequency change restarts y1 and y2 from where the wave is, keeping the
// output phase-continuous.
//
// The phase increment follows the engine's sample rate (setSampleRate, from the node's
// setEngineContext); until a rate arrives it counts in 44100 Hz samples.
//
// The recursion runs in double precision: in floats the rounding of 2cos(w) alone detunes a
// low note measurably (about 0.08 rad of phase after one second at 220 Hz), and the error grows
// with every second the wave runs on.
//
// Threads: plain data inside a node; engine render thread. No allocation, locks or I/O.

#include <cmath>
#include <cstdint>
#include <cstring>

namespace ostrel_node {

struct SineRecursion {
    using Doubles = double __attribute__((vector_size(16)));
    using Pair = float __attribute__((vector_size(8)));
    static constexpr double kTwoPi = 6.283185307179586;
    static constexpr double kDefaultSampleRate = 44100.0;
    static constexpr float kDefaultFrequency = 220.0f;

    double radiansPerHz = kTwoPi / kDefaultSampleRate;
    double w = 0.0;
    double phase = 0.0;
    float frequency = kDefaultFrequency;
    double y = 0.0;
    double y1 = 0.0;
    double y2 = 0.0;
    double c = 0.0;

    void setFrequency(float hz)
    {
        frequency = hz;
        restart();
    }
    // setFrequency for a caller that keeps w and c consistent with the frequency and rate (it
    // restarted since it last changed either): the frequency already set leaves w and 2cos(w)
    // as they are, and only the values that depend on the phase are worked out again.
    void retune(float hz)
    {
        if (hz != frequency) {
            setFrequency(hz);
            return;
        }
        y1 = std::sin(phase - w);
        y2 = std::sin(phase - 2.0 * w);
    }
    // A rate that is not positive keeps the previous one. Restarts from the tracked phase.
    void setSampleRate(double sampleRate)
    {
        if (sampleRate > 0.0)
            radiansPerHz = kTwoPi / sampleRate;
        restart();
    }
    // Recomputes the recursion from the stored frequency and phase.
    void restart()
    {
        w = double(frequency) * radiansPerHz;
        c = 2.0 * std::cos(w);
        y1 = std::sin(phase - w);
        y2 = std::sin(phase - 2.0 * w);
    }
    // `n` samples of next() into `out`, with the same arithmetic in the same order. Two
    // samples per pass: y1 and y2 trade registers instead of being copied every sample.
    void render(float* out, uint32_t n)
    {
        double a = y1, b = y2, p = phase;
        const double step = w, twice = c;
        float* const pairsEnd = out + (n & ~1u);
        for (; out != pairsEnd; out += 2) {
            b = twice * a - b;
            p += step;
            if (p > kTwoPi)
                p -= kTwoPi;
            a = twice * b - a;
            p += step;
            if (p > kTwoPi)
                p -= kTwoPi;
            // Both samples narrowed by one instruction; the rounding is the scalar one.
            const Pair narrowed = __builtin_convertvector(Doubles{b, a}, Pair);
            std::memcpy(out, &narrowed, sizeof narrowed);
        }
        if (n & 1u) {
            b = twice * a - b;
            p += step;
            if (p > kTwoPi)
                p -= kTwoPi;
            out[0] = float(b);
            // One sample more than pairs: the newest value is in b.
            y = b;
            y1 = b;
            y2 = a;
        } else if (n != 0) {
            y = a;
            y1 = a;
            y2 = b;
        }
        phase = p;
    }
    float next()
    {
        y = c * y1 - y2;
        y2 = y1;
        y1 = y;
        phase += w;
        if (phase > kTwoPi)
            phase -= kTwoPi;
        return float(y);
    }
};

} // namespace ostrel_node
