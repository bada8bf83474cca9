// SyncClock: the master clock's timekeeper. It runs on a time base (the audio output's frames
// or the host clock), keeps a tempo and a beat position, starts, stops and can be located, and
// can be armed to follow synchronisation from outside. Whoever drives it (the master clock on
// the engine thread, or a follower of incoming MIDI sync) reads the position from it at the
// start of each render cycle, so the beats follow the time base exactly instead of summing the
// control frames.
//
// Three notifications, each an atomic flag: started, stopped and start-time-set (a new
// position). start(), stop() and setCurrentBeat() raise them; the next render takes them with
// takeStarted() and the like (an exchange, so a notification is taken once). A position the
// owner sets itself while setSelfSetTime(true) raises no start-time-set.
//
// Threads: the operations that change the clock (tempo, position, start, stop, arm, disarm)
// belong to one thread at a time. The readings (currentBeat, isRunning, isArmed, tempo) and the
// notification flags may be used from any thread: the state is published through a sequence
// counter, so a reader never sees half of a change. Nothing here allocates, locks, blocks or
// prints; clocks come from a fixed pool (acquire / release), so the engine thread may make one.
#pragma once

#include "plat/SyncTimeBase.h"

#include <atomic>
#include <cstdint>

namespace ostrel_plat {

class SyncClock {
public:
    // How many clocks may exist at once (one per session's master clock).
    static constexpr uint32_t kPoolSize = 64;

    // A clock from the pool on `base` (which must outlive it), stopped at beat 0, 120 bpm,
    // nothing armed, no flag raised; null when `base` is null or the pool is empty.
    static SyncClock* acquire(const SyncTimeBase* base);
    // Gives the clock back to the pool; null is ignored.
    static void release(SyncClock* clock);
    // Clocks in use (for tests).
    static uint32_t inUse();

    const SyncTimeBase* timeBase() const { return base; }

    // --- changes (one thread at a time) ---
    // Tempo in beats per minute from now on; the position reached so far is kept. A tempo that
    // is not finite or not above 0 is refused (false).
    bool setTempo(double bpm);
    // A tempo map of one entry: `bpm` from beat 0. With one tempo that differs from setTempo
    // only in that a stopped clock keeps its position either way; kept apart for the callers
    // that mean a map.
    bool setTempoMap(double bpm) { return setTempo(bpm); }
    // Moves to `beat` (finite; refused otherwise). Raises start-time-set unless the owner set
    // selfSetTime.
    bool setCurrentBeat(double beat);
    // Starts from the current position (raises started, clears stopped); nothing when running.
    void start();
    // Stops, keeping the position reached (raises stopped); nothing when stopped.
    void stop();
    // Armed: following synchronisation from outside. Arming drops notifications still
    // waiting, which belong to the time before.
    void arm();
    void disarm();
    void setSelfSetTime(bool on) { selfSetTime.store(on, std::memory_order_release); }
    bool isSelfSetTime() const { return selfSetTime.load(std::memory_order_acquire); }

    // --- readings (any thread) ---
    // The beat at the time base's `time` (ticks), or at its current time.
    double beatAt(uint64_t time) const;
    double currentBeat() const;
    double tempo() const;
    // A running clock's beats per second of its time base's ticks times the ticks' rate: 1.0
    // while the time base has a rate; 0.0 without one (the position then stands).
    double playRate() const;
    bool isRunning() const { return running.load(std::memory_order_acquire); }
    bool isArmed() const { return armed.load(std::memory_order_acquire); }

    // --- notifications (any thread) ---
    bool takeStarted() { return startedFlag.exchange(false, std::memory_order_acq_rel); }
    bool takeStopped() { return stoppedFlag.exchange(false, std::memory_order_acq_rel); }
    bool takeStartTimeSet() { return startTimeSetFlag.exchange(false, std::memory_order_acq_rel); }
    // Raises the notifications as a clock that follows from outside does; the follower of
    // incoming synchronisation calls these (start-time-set honours selfSetTime too).
    void notifyStarted();
    void notifyStopped();
    void notifyStartTimeSet();

    SyncClock() = default;
    SyncClock(const SyncClock&) = delete;
    SyncClock& operator=(const SyncClock&) = delete;

private:
    struct State {
        double anchorBeat = 0.0;
        uint64_t anchorTime = 0;
        double bpm = 120.0;
        bool running = false;
    };
    void reset(const SyncTimeBase* timeBase);
    State read() const;
    void publish(const State& s);
    static double beatOf(const State& s, uint64_t time, double ticksPerSecond);
    uint64_t now() const { return base ? base->syncTimeNow() : 0; }

    const SyncTimeBase* base = nullptr;
    // Sequence counter: odd while a change is being written.
    std::atomic<uint32_t> sequence{0};
    std::atomic<double> anchorBeat{0.0};
    std::atomic<uint64_t> anchorTime{0};
    std::atomic<double> bpm{120.0};
    std::atomic<bool> running{false};
    std::atomic<bool> armed{false};
    std::atomic<bool> selfSetTime{false};
    std::atomic<bool> startedFlag{false};
    std::atomic<bool> stoppedFlag{false};
    std::atomic<bool> startTimeSetFlag{false};
};

} // namespace ostrel_plat
