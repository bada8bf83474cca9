/*
 * Computes a beat on demand from an anchor (a beat and the time it held), a tempo and a running
 * flag, so nothing has to advance between calls. Tempo, position, start and stop changes read that
 * state, alter a copy and publish it whole. Notifications go up after the publish, so whoever
 * takes one finds the new state. Clocks live in a static pool with one taken flag per slot.
 */
#include "plat/SyncClock.h"

#include "plat/HostTime.h"

#include <cmath>

namespace ostrel_plat {

namespace {

constexpr uint32_t kReadTries = 10000;

SyncClock syncClockPool[SyncClock::kPoolSize];
std::atomic<bool> syncClockTaken[SyncClock::kPoolSize];

} // namespace

// --- time bases ---

uint64_t HostTimeBase::syncTimeNow() const { return HostTime::now(); }

double HostTimeBase::syncTicksPerSecond() const { return HostTime::frequency(); }

HostTimeBase& HostTimeBase::instance()
{
    static HostTimeBase base;
    return base;
}

// --- pool ---

SyncClock* SyncClock::acquire(const SyncTimeBase* timeBase)
{
    if (!timeBase)
        return nullptr;
    for (uint32_t i = 0; i < kPoolSize; ++i) {
        // Set afresh for each slot: a failed exchange writes true here, and the next one would
        // then match a taken slot.
        bool expected = false;
        if (syncClockTaken[i].compare_exchange_strong(expected, true, std::memory_order_acq_rel)) {
            syncClockPool[i].reset(timeBase);
            return &syncClockPool[i];
        }
    }
    return nullptr;
}

void SyncClock::release(SyncClock* clock)
{
    if (!clock)
        return;
    const auto i = size_t(clock - syncClockPool);
    if (i >= kPoolSize)
        return;
    // Reset before the slot is freed; afterwards it could wipe the state of a new owner.
    clock->reset(nullptr);
    syncClockTaken[i].store(false, std::memory_order_release);
}

uint32_t SyncClock::inUse()
{
    uint32_t n = 0;
    for (const auto& taken : syncClockTaken)
        n += taken.load(std::memory_order_acquire) ? 1 : 0;
    return n;
}

void SyncClock::reset(const SyncTimeBase* timeBase)
{
    base = timeBase;
    publish(State{});
    armed.store(false);
    selfSetTime.store(false);
    startedFlag.store(false);
    stoppedFlag.store(false);
    startTimeSetFlag.store(false);
}

// --- state ---

SyncClock::State SyncClock::read() const
{
    State s;
    // A writer on another thread that is held up mid-change must not hold the render thread
    // here for ever: after enough tries the last reading is taken as it is.
    for (uint32_t tries = 0;; ++tries) {
        const uint32_t before = sequence.load(std::memory_order_acquire);
        if ((before & 1u) && tries < kReadTries)
            continue;
        s.anchorBeat = anchorBeat.load(std::memory_order_acquire);
        s.anchorTime = anchorTime.load(std::memory_order_acquire);
        s.bpm = bpm.load(std::memory_order_acquire);
        s.running = running.load(std::memory_order_acquire);
        // Equal counts on both sides mean a whole copy: 6 and 6 will do, 6 and 8 mean a change
        // came between, so read again.
        if (sequence.load(std::memory_order_acquire) == before || tries >= kReadTries)
            return s;
    }
}

void SyncClock::publish(const State& s)
{
    // Goes from even to odd, say 4 to 5, and the last step makes it 6. Two overlapping writers
    // would break this parity.
    sequence.fetch_add(1, std::memory_order_acq_rel);
    anchorBeat.store(s.anchorBeat, std::memory_order_release);
    anchorTime.store(s.anchorTime, std::memory_order_release);
    bpm.store(s.bpm, std::memory_order_release);
    running.store(s.running, std::memory_order_release);
    sequence.fetch_add(1, std::memory_order_acq_rel);
}

double SyncClock::beatOf(const State& s, uint64_t time, double ticksPerSecond)
{
    // A time before the anchor also gives the anchor beat, which keeps the unsigned subtraction
    // below from wrapping.
    if (!s.running || !(ticksPerSecond > 0.0) || time <= s.anchorTime)
        return s.anchorBeat;
    // The elapsed ticks are counted exactly; only the step to beats rounds.
    const double elapsed = double(time - s.anchorTime);
    // From beat 4 at 120 bpm and 48000 ticks a second, 24000 ticks add one beat, giving 5.
    return s.anchorBeat + elapsed * s.bpm / (60.0 * ticksPerSecond);
}

double SyncClock::beatAt(uint64_t time) const
{
    return beatOf(read(), time, base ? base->syncTicksPerSecond() : 0.0);
}

double SyncClock::currentBeat() const { return beatAt(now()); }

double SyncClock::tempo() const { return read().bpm; }

double SyncClock::playRate() const { return base && base->syncTicksPerSecond() > 0.0 ? 1.0 : 0.0; }

// --- changes ---

bool SyncClock::setTempo(double newBpm)
{
    if (!std::isfinite(newBpm) || !(newBpm > 0.0))
        return false;
    State s = read();
    if (s.running) {
        const uint64_t t = now();
        // Time already run is converted at the old tempo first. After 2 s at 120 bpm the anchor
        // becomes beat 4; without it, a change to 60 would jump back to 2.
        s.anchorBeat = beatOf(s, t, base ? base->syncTicksPerSecond() : 0.0);
        s.anchorTime = t;
    }
    s.bpm = newBpm;
    publish(s);
    return true;
}

bool SyncClock::setCurrentBeat(double beat)
{
    if (!std::isfinite(beat))
        return false;
    State s = read();
    s.anchorBeat = beat;
    s.anchorTime = now();
    publish(s);
    notifyStartTimeSet();
    return true;
}

void SyncClock::start()
{
    State s = read();
    if (s.running)
        return;
    // A fresh anchor time keeps the stopped period from counting as beats.
    s.anchorTime = now();
    s.running = true;
    publish(s);
    notifyStarted();
}

void SyncClock::stop()
{
    State s = read();
    if (!s.running)
        return;
    const uint64_t t = now();
    // A stopped clock reports its anchor beat alone, so the position reached must be stored there.
    s.anchorBeat = beatOf(s, t, base ? base->syncTicksPerSecond() : 0.0);
    s.anchorTime = t;
    s.running = false;
    publish(s);
    notifyStopped();
}

void SyncClock::arm()
{
    startedFlag.store(false, std::memory_order_release);
    stoppedFlag.store(false, std::memory_order_release);
    startTimeSetFlag.store(false, std::memory_order_release);
    // Set last, so a thread that sees the clock armed also sees the old flags dropped.
    armed.store(true, std::memory_order_release);
}

void SyncClock::disarm() { armed.store(false, std::memory_order_release); }

// --- notifications ---

void SyncClock::notifyStarted()
{
    stoppedFlag.store(false, std::memory_order_release);
    startedFlag.store(true, std::memory_order_release);
}

// An untaken started flag stays up, so a start and stop between two renders leaves both raised.
void SyncClock::notifyStopped() { stoppedFlag.store(true, std::memory_order_release); }

void SyncClock::notifyStartTimeSet()
{
    if (!selfSetTime.load(std::memory_order_acquire))
        startTimeSetFlag.store(true, std::memory_order_release);
}

} // namespace ostrel_plat
