#pragma once
// When a sequencer's step or gate timer has run out. Render thread; no state of its own.

#include "model/framework/ClockWatcher.h"

namespace ostrel_module {

// The watcher adds each frame's beat advance rounded to single precision, so its count may
// fall short of the beats that really passed by up to 2^-24 of the count. A step whose end lies
// exactly on a control frame's start (every sixteenth at 120 bpm, 48 kHz, control rate 8) would
// then fire one control frame after its place on the grid. A count within twice that rounding
// of the length is taken as run out: the timer is then restarted from 0, which drops only the
// rounding.
constexpr double kSeqTimerSlack = 1.0 / 8388608.0; // 2^-23

inline bool seqTimerDue(const ostrel_model::ClockWatcher* timer)
{
    if (!timer)
        return false;
    if (timer->getFired())
        return true;
    if (timer->isDisabled())
        return false;
    const double length = timer->getTimerLen();
    return length > 0.0 && timer->getTimerVal() >= length - length * kSeqTimerSlack;
}

} // namespace ostrel_module
