#include "model/framework/ClockWatcher.h"

#include "base/Visitor.h"

#include <cmath>

namespace ostrel_model {

ClockWatcher* ClockWatcher::create(ostrel_base::MemoryManager* mm)
{
    ClockWatcher* watcher = Object::construct<ClockWatcher>(mm);
    if (watcher)
        watcher->initWatcher();
    return watcher;
}

void ClockWatcher::initWatcher()
{
    initAutoreleased();
    prevBeat = kNoBeat;
    currBeat = 0.0;
    timerLen = 0.0;
    timerVal = 0.0;
    autoReset = 0;
    fired = 0;
    disabled = 0;
    logFlag = 0;
}

void ClockWatcher::traverse(ostrel_base::Visitor* visitor, void* arg) { visitor->apply(this, arg); }

void ClockWatcher::print()
{
    logAt(ostrel_base::kLogPlain,
          "ClockWatcher.print, this: %p prevBeat: %f currBeat: %f timerLen: %f timerVal: %f autoReset: %d fired: %d\n",
          static_cast<void*>(this), prevBeat, currBeat, timerLen, timerVal, int(autoReset), int(fired));
}

void ClockWatcher::update(double beat)
{
    const uint32_t wasDisabled = disabled;
    // A beat that is not a finite position (a broken clock signal) counts as no clock: taken
    // in, it would leave the timer count NaN or infinite for good, so it never fired again.
    disabled = (beat < 0.0 || !std::isfinite(beat)) ? 1 : 0;
    // A stopped clock keeps the last running position, so the return continues from it.
    if (disabled)
        return;
    if (wasDisabled)
        fired = 1;
    if (prevBeat == kNoBeat) {
        if (logFlag)
            logAt(ostrel_base::kLogPlain, "CW NEW START, this: %p prev: %f curr: %f clock: %f\n",
                  static_cast<void*>(this), kNoBeat, currBeat, beat);
        // A start has no previous beat: the first update sees no beat boundary and adds
        // nothing to the timer.
        prevBeat = beat;
    } else {
        prevBeat = currBeat;
    }
    currBeat = beat;
    if (timerLen != 0.0) {
        timerVal += double(float(beat - prevBeat));
        if (timerVal >= timerLen) {
            fired = 1;
            if (autoReset)
                timerVal -= timerLen;
        }
    }
}

int64_t ClockWatcher::getCurrBeatInt() const
{
    // Clamped: a position beyond the integer range must not make the conversion undefined.
    constexpr double kLimit = 9.0e18;
    const double whole = std::trunc(currBeat);
    if (!(whole > -kLimit))
        return whole < 0.0 ? -int64_t(kLimit) : 0;
    return whole < kLimit ? int64_t(whole) : int64_t(kLimit);
}

void ClockWatcher::resetWithFired(uint32_t flag)
{
    timerVal = 0.0;
    prevBeat = kNoBeat;
    fired = flag;
}

void ClockWatcher::startTimer(double length)
{
    timerLen = length;
    timerVal = 0.0;
    prevBeat = kNoBeat;
    fired = 0;
}

void ClockWatcher::restartTimer(double length)
{
    fired = 0;
    const double overshoot = timerVal - timerLen;
    timerVal = overshoot < 0.0 ? 0.0 : overshoot;
    timerLen = length;
}

void ClockWatcher::fireTimer(double length)
{
    timerLen = length;
    timerVal = 0.0;
    fired = 1;
}

void ClockWatcher::setState(uint32_t firedFlag, float beat, float length, float value)
{
    prevBeat = kNoBeat;
    fired = firedFlag;
    currBeat = double(beat);
    timerLen = double(length);
    timerVal = double(value);
}

} // namespace ostrel_model
