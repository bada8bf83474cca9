// SyncTimeBase: a clock that a sync clock (SyncClock) runs on. Two kinds exist: the frames an
// audio output device has played (AudioIOUnit, whose count JACK keeps as its frame time), and
// the host's monotonic clock (HostTimeBase).
//
// Threads: now() from any thread; on an audio unit's own I/O thread it answers the time at the
// start of the running cycle, so every reading inside one cycle agrees.
#pragma once

#include <cstdint>

namespace ostrel_plat {

class SyncTimeBase {
public:
    virtual ~SyncTimeBase() = default;
    // The current time in ticks of this base (frames, or nanoseconds); never goes backwards
    // while the base runs.
    virtual uint64_t syncTimeNow() const = 0;
    // How many ticks make a second (the sample rate, or 1e9); 0 while the base has no rate.
    virtual double syncTicksPerSecond() const = 0;
};

// CLOCK_MONOTONIC in nanoseconds.
class HostTimeBase final : public SyncTimeBase {
public:
    uint64_t syncTimeNow() const override;
    double syncTicksPerSecond() const override;
    // The process-wide instance.
    static HostTimeBase& instance();
};

} // namespace ostrel_plat
