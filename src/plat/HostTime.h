// HostTime: the monotonic host clock that time stamps, load figures and MIDI packets are counted in.
// Any thread, the audio thread included: nothing here allocates, locks or does I/O.
#pragma once

#include <cstdint>

namespace ostrel_plat {

// One host tick is one nanosecond of CLOCK_MONOTONIC. Code that computes "ticks per
// millisecond" from the clock frequency keeps working unchanged if that ever differs, as
// long as it goes through these functions instead of assuming ticks == ns.
class HostTime {
public:
    static constexpr uint64_t kTicksPerSecond = 1000000000ull;

    // Host clock frequency in ticks per second.
    static constexpr double frequency() noexcept { return static_cast<double>(kTicksPerSecond); }

    // The current host time (ticks since an arbitrary, fixed start; never goes backwards).
    static uint64_t now() noexcept;
    static uint64_t nowNanoseconds() noexcept { return toNanoseconds(now()); }

    static constexpr uint64_t toNanoseconds(uint64_t hostTime) noexcept { return hostTime; }
    static constexpr uint64_t fromNanoseconds(uint64_t ns) noexcept { return ns; }

    static constexpr double toSeconds(uint64_t hostTime) noexcept {
        return static_cast<double>(toNanoseconds(hostTime)) * 1e-9;
    }
    static constexpr double toMilliseconds(uint64_t hostTime) noexcept {
        return static_cast<double>(toNanoseconds(hostTime)) * 1e-6;
    }

    // Durations to ticks; negative or NaN durations count as 0, huge ones saturate.
    static constexpr uint64_t fromSeconds(double seconds) noexcept { return fromNanosecondsF(seconds * 1e9); }
    static constexpr uint64_t fromMilliseconds(double ms) noexcept { return fromNanosecondsF(ms * 1e6); }

private:
    static constexpr uint64_t fromNanosecondsF(double ns) noexcept {
        if (!(ns > 0.0)) return 0;                       // also catches NaN
        if (ns >= 18446744073709549568.0) return UINT64_MAX;  // largest double below 2^64
        return fromNanoseconds(static_cast<uint64_t>(ns));
    }
};

}  // namespace ostrel_plat
