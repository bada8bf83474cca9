#pragma once
// The check a hosted unit's audio outputs pass every cycle: one NaN or infinity mixed into the
// rest poisons everything after it, so a cycle that holds one is silenced. Render thread: no
// allocation, no lock.

#include <cstdint>

namespace ostrel_plat {

// Whether any of the `n` samples is NaN or infinite.
bool anyNonFinite(const float* samples, uint32_t n);

} // namespace ostrel_plat
