#pragma once
// What the master clock keeps while it follows MIDI synchronisation from a device: the decoder
// and the tick estimator, the control-frame time base, the transport as the device sent it,
// the tick the position follows, and the notifications the next render applies (locate, start,
// stop, in that order; a start clears a stop that came before it in the same cycle, so a stop
// then a start leaves the clock running and a start then a stop leaves it stopped).
//
// The position a following clock writes at the end of control frame T runs along the line
// through the newest tick: anchorBeat + (T - anchorTime) / period x beatsPerTick, never below
// the frame before (the position never goes back) and never past the tick after the newest
// (beat clock) or the end of the time code's freewheel.
//
// The beat clock's song position counts the ticks that came, plus those the estimator's line
// says were lost: a tick that comes two periods after the one before stands one tick further
// on. A tick that came late with others held up behind it stands where its time puts it, and
// the ones bunched with it then add nothing; ticks bunched ahead of their time each count.
//
// A window that started afresh (the stream stalled or jumped) guesses its tempo from a few
// ticks. The clock follows that guess while it plays, but a Stop that comes before the window
// has settled leaves it at the tempo of the last settled window, the one from before the
// disturbance. The GrooveClock's methods in GrooveClockFollow.cpp work on it.

#include "module/midi/MidiSyncDecoder.h"
#include "module/midi/TempoEstimator.h"

#include <cstdint>

namespace ostrel_module {

struct SyncFollowState {
    enum Mode : int32_t { kBeatClock = 0, kTimeCode = 1 };
    // The beat clock's transport: stopped, started or continued but waiting for the first
    // tick (which is the first position played), playing.
    enum Play : uint8_t { kStopped, kWaiting, kPlaying };
    static constexpr double kTicksPerBeat = 24.0;
    static constexpr uint32_t kTicksPerSixteenth = 6;
    // A window of the estimator counts as settled from a beat of ticks on.
    static constexpr uint32_t kSettledTicks = 24;
    // Time code keeps the clock running this long after the last quarter frame.
    static constexpr double kFreewheelSeconds = 0.25;

    // Everything but the time base, the drop count and the prior period.
    void clearFollowing()
    {
        armed = 0;
        play = kStopped;
        tickIndex = 0;
        nextTick = 0;
        lead = 0;
        settledPeriod = 0.0;
        timeCodeRunning = false;
        lastArrival = 0.0;
        anchored = false;
        anchorBeat = 0.0;
        anchorTime = 0.0;
        locateFlag = startFlag = stopFlag = 0;
        locateBeat = 0.0;
        estimator.reset();
        decoder.resetTimeCode();
    }

    uint32_t armed = 0;
    int32_t mode = kBeatClock;
    MidiSyncDecoder decoder;
    TempoEstimator estimator;

    // Control frames the clock has rendered, and where the cycle being rendered began.
    uint64_t ctlClock = 0;
    uint64_t cycleStart = 0;

    Play play = kStopped;
    int64_t tickIndex = 0; // the index the next tick gets in the estimator
    int64_t nextTick = 0;  // the song position of the next tick, in 1/24 beat
    // Ticks the line placed beyond those counted since the newest tick in its own place: the
    // lost ones before it, less those bunched with it since (below 0: bunched ahead of time).
    int64_t lead = 0;

    bool timeCodeRunning = false;
    double lastArrival = 0.0; // control-frame time of the newest quarter frame

    bool anchored = false;
    double anchorBeat = 0.0;
    double anchorTime = 0.0;
    // Control frames a tick when the estimator knows none yet (0: from the clock's tempo).
    double priorPeriod = 0.0;
    // Control frames a tick of the last settled window (0: none yet).
    double settledPeriod = 0.0;

    // Per cycle, while running: beats a tick, control frames a tick, and how far the
    // position may run.
    double beatsPerTick = 1.0 / kTicksPerBeat;
    double period = 0.0;
    double limit = 0.0;

    uint32_t locateFlag = 0, startFlag = 0, stopFlag = 0;
    double locateBeat = 0.0;

    uint32_t reportedDrops = 0;
};

} // namespace ostrel_module
