#pragma once
// Level arithmetic shared by the modules and the DSP nodes: decibels and gain, power ratios,
// and the fader curve that turns a level into a fader position and back. One copy here, so a
// module's fader and the node that applies its gain always agree bit for bit. Everything works
// in 32-bit floats.
//
// Threads: any thread; no allocation, no locks, no I/O, so all of it may run on the render
// thread.

namespace ostrel_model {

// 10^(dB / 20).
float dbToGain(float db);
// 20 x log10(gain).
float gainToDb(float gain);
// 10^(dB / 10).
float powerDbToRatio(float db);
// 10 x log10(ratio).
float ratioToPowerDb(float ratio);

// The fader curve: position 0 (bottom, -200 dB) to 131.5789 (top, +10 dB); 0 dB sits at
// position 100. The curve is steep near the top and stretches the quiet end, so most of the
// fader's travel covers the useful range. Levels above +10 dB give the top, levels at or
// below -200 dB the bottom; positions past either end give +10 dB and -200 dB.
float dbToFaderPos(float db);
float faderPosToDb(float position);

} // namespace ostrel_model
