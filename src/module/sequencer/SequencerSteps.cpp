// The step machine (successors, advance, loop length, locate, reset, beats per step), play
// and stop against the master clock and the trigger input, the clocked render cycle, the
// group pass report and the cursor. Everything here runs on the render thread or in event
// handling on the engine's thread: no allocation from the general heap, no lock, log lines
// only through the domain's logger.

#include "module/sequencer/Sequencer.h"

#include "base/ParamValueArray.h"
#include "base/SaturatingCast.h"
#include "model/device/RenderContext.h"
#include "module/sequencer/SeqTimerDue.h"
#include "model/framework/ClockWatcher.h"
#include "model/framework/ModuleGroup.h"
#include "model/framework/ModuleSession.h"
#include "model/session/Session.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace ostrel_module {

using ostrel_base::ParamValue;
using ostrel_model::ClockWatcher;
using ostrel_model::RenderContext;

// --- successors ---

namespace {

// The value positions of the rows the successor walk reads. They are the same for every
// sequencer of the process once the first sequencer type is defined (commonParamPosition
// answers -1 before that): each is looked up until it is known, then read from here, so a walk
// costs a few loads rather than a lookup per row.
struct SeqWalkRow {
    uint32_t id;
    std::atomic<int32_t> position{-1};
    int32_t get()
    {
        int32_t p = position.load(std::memory_order_relaxed);
        if (p < 0) {
            p = Sequencer::commonParamPosition(id);
            position.store(p, std::memory_order_relaxed);
        }
        return p;
    }
};
SeqWalkRow gSeqSizeRow{Sequencer::kSeqSize};
SeqWalkRow gSeqStartRow{Sequencer::kStartStep};
SeqWalkRow gSeqEndRow{Sequencer::kEndStep};
SeqWalkRow gSeqSkipRow{Sequencer::kStepSkipValue};

inline int32_t seqMove(bool backward, int32_t step, int32_t start, int32_t end, int32_t size)
{
    const bool wrapping = start > end;
    int32_t n;
    if (!backward) {
        n = step + 1;
        if (!wrapping) {
            if (n > end)
                n = start;
        } else {
            if (n >= size)
                n = 0;
            if (end < n && n < start)
                n = start;
        }
    } else {
        n = step - 1;
        if (!wrapping) {
            if (n < start)
                n = end;
        } else {
            if (n < 0)
                n = size - 1;
            if (end < n && n < start)
                n = end;
        }
    }
    return n;
}

inline int32_t seqWalkClampSize(int32_t size)
{
    return size < Sequencer::kMinSeqSize ? Sequencer::kMinSeqSize
                                         : (size > Sequencer::kMaxSeqSize ? Sequencer::kMaxSeqSize : size);
}

} // namespace

int32_t Sequencer::moveOnce(bool backward, int32_t step)
{
    return moveInRange(backward, step, startStep(), endStep(), seqSize());
}

int32_t Sequencer::moveInRange(bool backward, int32_t step, int32_t start, int32_t end, int32_t size)
{
    return seqMove(backward, step, start, end, size);
}

// Inline: both are used in this file only, and the successor walk runs once a step.
inline Sequencer::StepRange Sequencer::readRange()
{
    // As seqSize, startStep and endStep read them (a row without a position reads 0).
    StepRange r;
    r.size = seqWalkClampSize(getIntParamByOffset(gSeqSizeRow.get()));
    const int32_t start = getIntParamByOffset(gSeqStartRow.get());
    const int32_t end = getIntParamByOffset(gSeqEndRow.get());
    r.start = start < 0 || start >= r.size ? 0 : start;
    r.end = end < 0 || end >= r.size ? r.size - 1 : end;
    return r;
}

int32_t Sequencer::nextUnskipped(bool backward, int32_t step, bool logFailure)
{
    return nextUnskippedIn(readRange(), backward, step, logFailure);
}

inline int32_t Sequencer::findUnskipped(const StepRange& r, bool backward, int32_t step)
{
    // Nothing changes the range or the flags while the walk runs (one thread): the range is
    // read once, and the flags straight from the skip row's array where it holds them (past
    // its count, and without one, the parameter's own read gives the default).
    const int32_t skipAt = gSeqSkipRow.get();
    const ostrel_base::ParamValueArray* flags = skipAt >= 0 ? getParamValueArrayByOffset(skipAt) : nullptr;
    const uint32_t held = flags ? flags->getCount() : 0;
    const int32_t candidates = std::max(r.size, 1);
    int32_t n = step;
    for (int32_t k = 0; k < candidates; ++k) {
        bool skipped = false;
        if (skipAt >= 0 && n >= 0 && n < r.size)
            skipped = (uint32_t(n) < held ? flags->getValue(uint32_t(n)).getInt()
                                          : getIndexedIntParamByOffset(skipAt, uint32_t(n))) == 1;
        if (!skipped)
            return n;
        n = seqMove(backward, n, r.start, r.end, r.size);
    }
    return -1;
}

inline int32_t Sequencer::nextUnskippedIn(const StepRange& r, bool backward, int32_t step, bool logFailure)
{
    const int32_t n = findUnskipped(r, backward, step);
    if (n >= 0)
        return n;
    if (logFailure)
        logError("ERROR in seqBasicNextStep\n");
    return r.start;
}

bool Sequencer::successorCacheHolds()
{
    const ostrel_model::Preset* preset = getCurrPreset();
    SuccessorCache& c = successors;
    if (!preset)
        return false;
    if (preset == c.preset && preset->getWriteCount() == c.writes)
        return true;
    const int32_t size = getIntParamByOffset(gSeqSizeRow.get());
    const int32_t start = getIntParamByOffset(gSeqStartRow.get());
    const int32_t end = getIntParamByOffset(gSeqEndRow.get());
    const bool same = preset == c.preset && preset->getArrayWriteCount() == c.arrayWrites && size == c.rawSize &&
                      start == c.rawStart && end == c.rawEnd;
    if (!same) {
        c.preset = preset;
        c.arrayWrites = preset->getArrayWriteCount();
        c.rawSize = size;
        c.rawStart = start;
        c.rawEnd = end;
        c.range = readRange();
        std::fill(&c.next[0][0], &c.next[0][0] + 2 * kMaxSeqSize, int16_t(-1));
    }
    c.writes = preset->getWriteCount();
    return true;
}

int32_t Sequencer::seqBasicNextStep(bool backward, int32_t step)
{
    // The table's answer while nothing was written to the preset since the last walk; the
    // rest (a write to check, a step not asked yet, a step outside the sequence) out of line.
    const ostrel_model::Preset* preset = getCurrPreset();
    const SuccessorCache& c = successors;
    if (preset && preset == c.preset && preset->getWriteCount() == c.writes && step >= 0 && step < c.range.size) {
        const int16_t known = c.next[backward ? 1 : 0][step];
        if (known >= 0)
            return known;
    }
    return seqBasicNextStepSlow(backward, step);
}

__attribute__((noinline)) int32_t Sequencer::seqBasicNextStepSlow(bool backward, int32_t step)
{
    if (!successorCacheHolds()) {
        const StepRange r = readRange();
        return nextUnskippedIn(r, backward, seqMove(backward, step, r.start, r.end, r.size), true);
    }
    const StepRange& r = successors.range;
    if (step < 0 || step >= r.size)
        return nextUnskippedIn(r, backward, seqMove(backward, step, r.start, r.end, r.size), true);
    int16_t& known = successors.next[backward ? 1 : 0][step];
    if (known >= 0)
        return known;
    const int32_t n = findUnskipped(r, backward, seqMove(backward, step, r.start, r.end, r.size));
    if (n < 0) {
        logError("ERROR in seqBasicNextStep\n");
        return r.start;
    }
    known = int16_t(n);
    return n;
}

// The walk without the cache, for tests that hold the two to the same steps.
int32_t Sequencer::seqBasicNextStepUncached(bool backward, int32_t step)
{
    const StepRange r = readRange();
    return nextUnskippedIn(r, backward, seqMove(backward, step, r.start, r.end, r.size), true);
}

int32_t Sequencer::randomNextStep()
{
    const int32_t start = startStep();
    const int32_t end = endStep();
    const int32_t size = seqSize();
    const double r = double(nextRandom());
    int32_t n = start;
    if (start < end) {
        n = start + int32_t(std::trunc(double(end - start + 1) * r));
        // A draw of exactly 1.0 (the generator rounds to float) would land past the end.
        n = std::min(n, end);
    } else if (start > end) {
        int32_t k = start + int32_t(std::trunc(double(end - start + size + 1) * r));
        k = std::min(k, end + size);
        n = k >= size ? k - size : k;
    }
    return isSkipped(n) ? nextUnskipped(false, moveOnce(false, n), false) : n;
}

bool Sequencer::inRange(int32_t step)
{
    const int32_t start = startStep();
    const int32_t end = endStep();
    if (start < end)
        return start <= step && step <= end;
    if (start == end)
        return step == start;
    return (0 <= step && step <= end) || (start <= step && step < seqSize());
}

// --- advance ---

void Sequencer::advanceStep(uint32_t commit)
{
    const int32_t start = startStep();
    const int32_t end = endStep();
    const int32_t autoResetSteps = intAtPos(kAutoResetSteps);
    uint32_t back = pingPongBack;
    int32_t cur;
    if (commit) {
        if (passDone && intAtPos(kLoopMode) == 0) {
            // The one-shot pass is over.
            setParamNotify(kPlayStop, 0, ParamValue::fromInt(0));
            playing = 0;
            seqStopped(1);
            passDone = 0;
            return;
        }
        cur = nextStep;
        storeIntQueued(kCurrStep, cur);
    } else {
        cur = currStep();
    }
    prevCount = stepCount;
    const int32_t direction = intAtPos(kDirection);
    int32_t next = end;
    switch (direction) {
    case kDirForward:
        next = seqBasicNextStep(false, cur);
        if (next == start)
            passDone = 1;
        break;
    case kDirBackward:
        next = seqBasicNextStep(true, cur);
        if (next == end)
            passDone = 1;
        break;
    case kDirPingPong:
        if (back) {
            next = seqBasicNextStep(true, cur);
            if (next == start || next == cur) {
                passDone = 1;
                back = 0;
            }
        } else {
            next = seqBasicNextStep(false, cur);
            if (next == end || next == cur)
                back = 1;
        }
        break;
    case kDirPingPongTwice:
        if (!back && cur == end) {
            back = 1;
            next = end;
        } else if (!back) {
            next = seqBasicNextStep(false, cur);
        } else if (cur == start) {
            passDone = 1;
            back = 0;
            next = start;
        } else {
            next = seqBasicNextStep(true, cur);
        }
        break;
    case kDirRandom:
        next = randomNextStep();
        if (next == start)
            passDone = 1;
        break;
    default:
        break;
    }
    if (!inRange(intAtPos(kCurrStep))) {
        next = direction == kDirBackward ? end : start;
        passDone = 1;
    }
    if (autoResetSteps >= 1 && prevCount >= uint32_t(autoResetSteps)) {
        next = direction == kDirBackward ? end : start;
        passDone = 1;
        back = direction == kDirBackward ? 1 : 0;
        stepCount = 1;
    } else {
        stepCount = prevCount + 1;
    }
    nextStep = next;
    pingPongBack = back;
}

// --- loop length, locate, reset ---

double Sequencer::getStepLengthBeats(int32_t step) { return isSkipped(step) ? 0.0 : double(beatsPerStep()); }

double Sequencer::getLoopLengthBeats()
{
    const int32_t hardSync = intAtPos(kHardSync);
    if (hardSync >= 1)
        return double(hardSync);
    const int32_t start = startStep();
    const int32_t end = endStep();
    double sum = 0.0;
    if (start <= end) {
        for (int32_t s = start; s <= end; ++s)
            sum += getStepLengthBeats(s);
    } else {
        const int32_t size = seqSize();
        for (int32_t s = start; s < size; ++s)
            sum += getStepLengthBeats(s);
        for (int32_t s = 0; s <= end; ++s)
            sum += getStepLengthBeats(s);
    }
    switch (intAtPos(kDirection)) {
    case kDirForward:
    case kDirBackward:
    case kDirRandom:
        return sum;
    case kDirPingPong:
        return 2.0 * sum - getStepLengthBeats(start) - getStepLengthBeats(end);
    case kDirPingPongTwice:
        return 2.0 * sum;
    default:
        return 0.0;
    }
}

void Sequencer::locate(double beat)
{
    const double loop = getLoopLengthBeats();
    const double from = beat > 0.0 ? beat : 0.0; // NaN and negative beats count as 0
    // A loop of no length (every step skipped, an unknown Direction) has no position in it.
    double pos = (loop > 0.0 && std::isfinite(loop) && std::isfinite(from)) ? std::fmod(from, loop) : 0.0;
    const int32_t oldStep = currStep();
    resetSteps(1, 0, 0);
    if (pos > 0.0) {
        double len = double(float(getStepLengthBeats(nextStep)));
        if (len > 0.0) {
            while (pos >= len) {
                pos -= len;
                advanceStepNow();
                len = double(float(getStepLengthBeats(nextStep)));
                // A step of no length would never be walked past.
                if (!(len > 0.0))
                    break;
            }
        }
        advanceStepNow();
    }
    const int32_t newStep = currStep();
    if (newStep != oldStep) {
        stepChangedByLocate(oldStep, newStep, beat, pos);
        queueParamChange(kCurrStep, 0, ParamValue::fromInt(newStep), 0);
    }
    const uint32_t atStepStart = (beat >= 0.0 && pos < kStepStartTolerance) ? 1 : 0;
    locateDone(atStepStart, float(beat), float(getStepLengthBeats(newStep)), float(pos));
    if (atStepStart) {
        nextStep = newStep;
        prevCount = 0;
        stepCount = 1;
    }
}

void Sequencer::resetSteps(uint32_t doReset, uint32_t, uint32_t)
{
    if (!doReset)
        return;
    int32_t step;
    if (intAtPos(kDirection) == kDirBackward) {
        step = endStep();
        pingPongBack = 1;
    } else {
        step = startStep();
        pingPongBack = 0;
    }
    storeIntQueued(kCurrStep, step);
    nextStep = step;
    prevCount = 0;
    stepCount = 1;
    passDone = 0;
    setParamNotify(kCursor, 0, ParamValue::fromInt(startStep()));
}

void Sequencer::seqReset()
{
    StandardModule::reset();
    resetSteps(1, 1, 1);
}

// --- beats per step ---

void Sequencer::updateBeatsPerStep()
{
    rateChanged = 0;
    float b;
    switch (intAtPos(kRateMode)) {
    case 0:
        b = beatsPerStepForClockDiv(intAtPos(kClockDiv));
        break;
    case 1:
        b = float(intAtPos(kRateNmr)) / float(intAtPos(kRateDnr));
        break;
    case 2:
        b = std::max(floatAtPos(kClockDivPercent) * 0.01f, kMinPercentBeats);
        break;
    case 3: {
        auto* context = dynamic_cast<RenderContext*>(getEngineContext());
        const float bpb = context ? float(context->getEffectiveBeatsPerBar()) : 4.0f;
        b = bpb / floatAtPos(kSpeed);
        break;
    }
    default:
        b = kOtherRateBeats;
        break;
    }
    // A zero denominator or speed from a file would give an endless step.
    if (!std::isfinite(b))
        b = kOtherRateBeats;
    if (b < kMinBeatsPerStep)
        b = kMinBeatsPerStep;
    const int32_t at = commonParamPosition(kBeatsPerStep);
    if (at >= 0)
        setFloatParamByOffset(at, b);
}

// --- play and stop ---

bool Sequencer::isMasterClockRunning()
{
    ostrel_model::ModuleGroup* group = getGroup();
    auto* source = dynamic_cast<ostrel_model::MasterClockSource*>(group ? group->getSession() : nullptr);
    auto* clock = dynamic_cast<ostrel_model::SessionClock*>(source ? source->getMasterClock() : nullptr);
    return clock && clock->isRunning() != 0;
}

void Sequencer::updatePlayState(RenderContext* context)
{
    const bool running = context && context->getTransportState() != 0;
    const bool started = context && context->getTransportChanged() != 0;
    const int32_t playMode = intAtPos(kPlayMode);
    const int32_t playStop = intAtPos(kPlayStop);
    // A start waiting for the bar belongs to the run of the transport it was asked in: a stop
    // or a start of the transport ends that wait. A stop means stop (Play/Stop falls rather
    // than the transport being started again below), and a start starts the sequencer with
    // the transport, which a later bar line must not reset to its first step.
    if ((pendingStart == kPendingAtBar || pendingStart == kPendingWhileRunning) && (!running || started)) {
        pendingStart = 0;
        if (playMode == kPlayNormal && playing == 0) {
            if (!running) {
                if (playStop == 1)
                    setParamNotify(kPlayStop, 0, ParamValue::fromInt(0));
                return;
            }
            setParamNotify(kPlayStop, 0, ParamValue::fromInt(1));
            playing = 1;
            return;
        }
    }
    if (playMode != kPlayNormal) {
        if (playStop == 1 && !running && playing == 1) {
            setParamNotify(kPlayStop, 0, ParamValue::fromInt(0));
            playing = 0;
        }
        return;
    }
    if (playStop == 1) {
        if (playing) {
            if (!running) {
                setParamNotify(kPlayStop, 0, ParamValue::fromInt(0));
                playing = 0;
            }
        } else if (running) {
            pendingStart = kPendingWhileRunning;
        } else {
            log("**Seq, start master clock\n");
            startMasterClock();
            setParamNotify(kPlayStop, 0, ParamValue::fromInt(1));
            playing = 1;
        }
        return;
    }
    if (playing) {
        if (!running)
            playing = 0;
        else if (intAtPos(kLoopMode) == 0)
            playing = 0;
        else
            notifyMasterClock();
    } else if (running) {
        if (started) {
            setParamNotify(kPlayStop, 0, ParamValue::fromInt(1));
            playing = 1;
        } else if (intAtPos(kLoopMode) == 1) {
            pendingStart = kPendingAtBar;
        }
    }
}

void Sequencer::handleTriggerInput(int32_t playMode, int32_t& playStop, float value)
{
    stepTrigger = 0;
    const float v = std::isnan(value) ? 0.0f : value;
    const float prev = lastTrigger;
    if (v > 0.0f && prev <= 0.0f) {
        switch (playMode) {
        case kPlayTrigPlay:
        case kPlayTrigGated:
            setParamNotify(kPlayStop, 0, ParamValue::fromInt(1));
            playStop = 1;
            break;
        case kPlayTrigStep:
            setParamNotify(kPlayStop, 0, ParamValue::fromInt(1));
            playStop = 1;
            stepTrigger = 1;
            break;
        case kPlayTrigToggle:
            playStop = playStop ? 0 : 1;
            setParamNotify(kPlayStop, 0, ParamValue::fromInt(playStop));
            break;
        default:
            break;
        }
    } else if (v <= 0.0f && prev > 0.0f && playMode == kPlayTrigGated) {
        setParamNotify(kPlayStop, 0, ParamValue::fromInt(0));
        playStop = 0;
        seqStopped(1);
    }
    lastTrigger = v;
}

// --- the clocked render cycle ---

bool Sequencer::beginClockedRender(RenderContext* context, int32_t* playMode, int32_t* playStop)
{
    *playMode = intAtPos(kPlayMode);
    *playStop = intAtPos(kPlayStop);
    runStepShift();
    // Read once a cycle: the frames of one cycle see one setting.
    cycleTriggerQuantize = intAtPos(kTriggerQuantize);
    cycleHardSync = intAtPos(kHardSync);
    const bool running = context && context->getTransportState() != 0;
    if (!running && rateChanged)
        updateBeatsPerStep();
    updatePlayState(context);
    // updatePlayState may have switched Play/Stop.
    *playStop = intAtPos(kPlayStop);
    return running;
}

bool Sequencer::runClockedFrame(RenderContext* context, ClockWatcher* watcher, uint32_t frame, int32_t playMode,
                                int32_t& playStop, float trigger, bool* active)
{
    const bool fired = seqTimerDue(watcher);
    const bool newBeat = watcher && watcher->isNewBeat();
    if (playMode >= kPlayTrigPlay) {
        handleTriggerInput(playMode, playStop, trigger);
        if (playMode == kPlayTrigStep && fired && !stepTrigger && playing) {
            // One step per trigger.
            setParamNotify(kPlayStop, 0, ParamValue::fromInt(0));
            playStop = 0;
        }
    }
    const bool onBeat = cycleTriggerQuantize == 1 ? newBeat : true;
    if (playMode >= kPlayManual && onBeat && int32_t(playing) != playStop) {
        playing = playStop ? 1 : 0;
        if (playing)
            resetSteps(uint32_t(intAtPos(kAutoReset)), 1, 1);
    }
    // A sequencer that plays already has nothing to wait for (see NoteSequencer::updateRunState).
    if (playing && (pendingStart == kPendingAtBar || pendingStart == kPendingWhileRunning))
        pendingStart = 0;
    if (playMode == kPlayNormal && (pendingStart == kPendingAtBar || pendingStart == kPendingWhileRunning) &&
        newBeat && context && context->getBarStart() &&
        (context->getBarStartFrame() < 0 || context->getBarStartFrame() == int32_t(frame))) {
        seqReset();
        setParamNotify(kPlayStop, 0, ParamValue::fromInt(1));
        playStop = 1;
        playing = 1;
        pendingStart = kPendingTaken;
        log("MonoNote: start on bar\n");
    }
    *active = playing == 1 || stepTrigger != 0;
    if (!*active || !watcher)
        return false;
    const int32_t hardSync = cycleHardSync;
    if (hardSync >= 1 && newBeat) {
        const int64_t b = watcher->getCurrBeatInt();
        if (b >= hardSync && b % hardSync == 0)
            seqReset();
    }
    if (newBeat && rateChanged) {
        updateBeatsPerStep();
        if (watcher->getTimerVal() > 1.0)
            watcher->fireTimer(0.0);
    }
    if (!seqTimerDue(watcher) && !stepTrigger)
        return false;
    const uint32_t wasPlaying = playing;
    advanceStepNow();
    if (wasPlaying && !playing && !stepTrigger) {
        // The one-shot pass ended at this step time: nothing more plays.
        *active = false;
        return false;
    }
    watcher->restartTimer(double(beatsPerStep()));
    updateRemotesForStep(currStep());
    return true;
}

// --- the group pass report ---

void Sequencer::reportPatternStart(int32_t step, double beat, int32_t)
{
    const bool atStart = step == startStep() || (intAtPos(kDirection) == kDirBackward && step == endStep());
    if (!atStart)
        return;
    if (ostrel_model::ModuleGroup* group = getGroup())
        group->reportPatternStart(this, step, beat);
}

// --- cursor ---

void Sequencer::setCursorToStart() { setParamNotify(kCursor, 0, ParamValue::fromInt(startStep())); }

void Sequencer::incrementCursor()
{
    const int32_t start = startStep();
    const int32_t end = endStep();
    const int32_t size = seqSize();
    int32_t cursor = intAtPos(kCursor);
    if (cursor < 0 || cursor >= size)
        cursor = start;
    int32_t next;
    if (start <= end)
        next = cursor < end ? cursor + 1 : start;
    else
        next = cursor + 1 < size ? cursor + 1 : 0;
    setParamNotify(kCursor, 0, ParamValue::fromInt(next));
}

void Sequencer::decrementCursor()
{
    const int32_t start = startStep();
    const int32_t end = endStep();
    const int32_t size = seqSize();
    int32_t cursor = intAtPos(kCursor);
    if (cursor < 0 || cursor >= size)
        cursor = start;
    int32_t next;
    if (start <= end)
        next = cursor > start ? cursor - 1 : end;
    else
        next = cursor >= 1 ? cursor - 1 : size - 1;
    setParamNotify(kCursor, 0, ParamValue::fromInt(next));
}

int32_t Sequencer::nextStepForCursorDirection(int32_t step)
{
    const int32_t start = startStep();
    const int32_t end = endStep();
    if (pingPongBack)
        return step < end ? step + 1 : start;
    return step > start ? step - 1 : end;
}

} // namespace ostrel_module
