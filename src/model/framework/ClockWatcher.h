#pragma once
// Follows the beat position a clocked module reads from its clock input, one render pass after
// the other, and answers what such modules ask: did the clock just start (or start again after
// a stop), did it cross into a new beat, and has a timer counted in beats run out. The module
// feeds it the beat once per pass with update and then reads the answers; nothing else drives
// it. A negative beat means no clock is running; so does NaN or an infinite beat.
//
// Threads: engine domain; update and the queries run on the render thread and never allocate
// or lock. Only a new start with the log flag set, and print, write a log line.

#include "base/Object.h"

#include <cstdint>

namespace ostrel_model {

class ClockWatcher : public ostrel_base::Object {
public:
    static constexpr uint32_t kTypeCode = ostrel_base::fourCC("clkw");
    static constexpr const char* kClassName = "ClockWatcher";
    // The previous beat when there is none: the next running beat is a new start.
    static constexpr double kNoBeat = -999.0;

    // A watcher waiting for a start, no timer; autoreleased.
    static ClockWatcher* create(ostrel_base::MemoryManager* mm);
    static ClockWatcher* cast(Object* o) { return ostrel_base::objectCast<ClockWatcher>(o); }

    uint32_t getTypeCode() const override { return kTypeCode; }
    void traverse(ostrel_base::Visitor* visitor, void* arg) override;
    void print() override;

    // Takes this pass's beat. A negative beat (or one that is not a finite number) only marks
    // the watcher disabled and keeps the last running position; the next running beat then
    // sets fired (the clock started again).
    void update(double beat);
    // For update(beat) where it would change nothing but the position and the count: a
    // running beat after a running one (no start, no return from a stop) whose count stays
    // below `dueAt`. Gives that count and answers true; answers false where update must run.
    // The render paths that know a frame can hold no step peek with this for each of their
    // watchers, then take the beat into all of them with takeQuiet: a few instructions where
    // update and the owner's checks around it cost tens.
    bool quietCount(double beat, double dueAt, double* count) const
    {
        // Not below 0 and finite (beat - beat is NaN for the infinities and NaN).
        if (!(beat >= 0.0) || !(beat - beat == 0.0) || disabled || prevBeat == kNoBeat)
            return false;
        double value = timerVal;
        if (timerLen != 0.0) {
            value += double(float(beat - currBeat));
            if (value >= dueAt || (autoReset && value >= timerLen))
                return false;
        }
        *count = value;
        return true;
    }
    // Takes a beat quietCount accepted, with the count it gave (a count at the length sets
    // fired, as update does).
    void takeQuiet(double beat, double count)
    {
        if (timerLen != 0.0 && count >= timerLen)
            fired = 1;
        prevBeat = currBeat;
        currBeat = beat;
        timerVal = count;
    }
    // Takes a run of beats that quietCount accepted one after the other: the run's last two
    // beats (`before` is the watcher's own beat for a run of one), its final count, and
    // whether any count of the run reached the length.
    void takeQuietRun(double before, double last, double count, bool reached)
    {
        if (reached)
            fired = 1;
        prevBeat = before;
        currBeat = last;
        timerVal = count;
    }
    // 1 when the integer part of the beat changed since the previous update (forwards or
    // backwards, by one beat or many); 0 on the first update after a start. Every clocked
    // module asks this every frame, so it is inline and truncates without a library call.
    uint32_t isNewBeat() const
    {
        if (prevBeat <= kNoBeat)
            return 0;
        // Compared as doubles: any beat position, however far, truncates without overflow.
        return wholeBeat(currBeat) != wholeBeat(prevBeat) ? 1 : 0;
    }
    // trunc(x) as far as comparing goes (a negative fraction gives +0, which compares equal
    // to trunc's -0): below 2^52 in magnitude through a 64-bit integer, which holds it exactly;
    // from 2^52 on every double is already whole, and NaN and the infinities pass unchanged.
    static double wholeBeat(double x)
    {
        constexpr double kAllWhole = 4503599627370496.0; // 2^52
        return (x < kAllWhole && x > -kAllWhole) ? double(int64_t(x)) : x;
    }

    // Fired stays set until the owner clears it; it reads 0 while disabled.
    uint32_t getFired() const { return disabled ? 0 : fired; }
    void setFired(uint32_t flag) { fired = flag; }
    // Back to waiting for a start, timer count 0, fired = flag.
    void resetWithFired(uint32_t flag);
    void clear() { resetWithFired(0); }

    // --- the timer, in beats; a length of 0 means none ---
    // A new timer of `length` from 0, waiting for a start.
    void startTimer(double length);
    // The next period of `length` starts from what the last one overshot (never below 0).
    void restartTimer(double length);
    // Sets the length and fires at once.
    void fireTimer(double length);
    double getTimerVal() const { return timerVal; }
    double getTimerLen() const { return timerLen; }
    double getTimerRemaining() const { return timerLen - timerVal; }
    // With auto-reset a run-out timer takes its length off its count and runs on.
    void setAutoReset(uint32_t flag) { autoReset = flag; }
    uint32_t getAutoReset() const { return autoReset; }

    // Restores saved state (waiting for a start); the numbers come as floats.
    void setState(uint32_t fired, float currBeat, float timerLen, float timerVal);

    double getCurrBeat() const { return currBeat; }
    double getPrevBeat() const { return prevBeat; }
    // trunc(currBeat), clamped to about +-9e18.
    int64_t getCurrBeatInt() const;
    uint32_t isDisabled() const { return disabled; }
    // With the flag set every new start is logged.
    void setLogFlag(uint32_t flag) { logFlag = flag; }
    uint32_t getLogFlag() const { return logFlag; }

private:
    void initWatcher();

    double prevBeat = kNoBeat;
    double currBeat = 0.0;
    double timerLen = 0.0;
    double timerVal = 0.0;
    uint32_t autoReset = 0;
    uint32_t fired = 0;
    uint32_t disabled = 0;
    uint32_t logFlag = 0;
};

} // namespace ostrel_model
