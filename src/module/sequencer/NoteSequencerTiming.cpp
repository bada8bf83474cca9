// The note sequencers' timing machine: in which control frame a step plays, how long it lasts
// (step length, groove, humanize), repeats, random jumps and hard sync, the gate length and
// division handed to the gate generator, the run state against Play Mode and the MIDI and
// trigger inputs, and the ending of notes on stop, reset, panic and requests. Everything here
// runs on the render thread or in event handling on the engine's thread: no allocation from
// the general heap, no lock, log lines only through the domain's logger.

#include "module/sequencer/NoteSequencer.h"

#include "base/ArrayList.h"
#include "base/Integer.h"
#include "event/MidiEvent.h"
#include "model/device/RenderContext.h"
#include "model/framework/ChordTracker.h"
#include "model/framework/ClockWatcher.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/NoteTracker.h"
#include "module/sequencer/GateGenerator.h"
#include "module/sequencer/SeqTimerDue.h"
#include "node/MixerNode.h"
#include "node/NodeGraph.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ostrel_module {

using ostrel_base::ArrayList;
using ostrel_base::ParamValue;
using ostrel_event::MidiEvent;
using ostrel_model::MediaBuffer;
using ostrel_model::RenderContext;

namespace {

constexpr int32_t kNoteSeqPlayMidiTrig = 7;
constexpr int32_t kNoteSeqPlayMidiGated = 8;
constexpr int32_t kNoteSeqPlayMidiToggle = 9;
constexpr uint32_t kNoteSeqModWheel = 1;

bool noteSeqRunning(RenderContext* context) { return context && context->getTransportState() != 0; }

} // namespace

// --- ending notes ---

void NoteSequencer::sendPanic(RenderContext*, MediaBuffer* port)
{
    if (!panicPending)
        return;
    // Every channel a subclass can play on, the sixteenth included.
    for (uint32_t channel = 0; channel < kPanicChannels; ++channel)
        addMidiOutputEv(port, 0, MidiEvent::makeAllNotesOff(MM(), channel));
    panicPending = 0;
}

void NoteSequencer::flushSoundingNotes(RenderContext* context, uint32_t frame)
{
    if (!flushPending)
        return;
    if (soundingNotes && soundingNotes->size() > 0) {
        releaseSoundingNotes(context, soundingNotes, frame);
        soundingNotes->removeAll();
    }
    flushPending = 0;
}

void NoteSequencer::sendNoteOffsForList(RenderContext*, ArrayList* list, MediaBuffer* port, uint32_t frame)
{
    if (!list)
        return;
    for (uint32_t i = 0; i < list->size(); ++i) {
        auto* note = dynamic_cast<MidiEvent*>(list->get(i));
        if (note)
            addMidiOutputEv(port, frame,
                            MidiEvent::makeNoteOff(MM(), note->getChannel(), note->getNumber(), note->getVelocity()));
    }
}

void NoteSequencer::endRequestedNotes(RenderContext* context, MediaBuffer* port)
{
    if (!endNotesPending)
        return;
    sendNoteOffsForList(context, notesToEnd, port, 0);
    if (notesToEnd)
        notesToEnd->removeAll();
    endNotesPending = 0;
}

void NoteSequencer::seqStopped(uint32_t flag) { flushPending = flag; }

// --- rate, humanize ---

void NoteSequencer::updateRateWhenStopped(RenderContext* context)
{
    if (!noteSeqRunning(context) && getRateChanged() == 1)
        updateBeatsPerStep();
}

bool NoteSequencer::renderHumanize(RenderContext* context)
{
    if (!humanizeGraph || !humanizeMix || !humanizeBuffer || !context)
        return false;
    // The module's generator is replaced when it is seeded again: the bank's own generator
    // follows the new seed.
    syncHumanizeRng();
    humanizeGraph->beginCycle(context);
    humanizeMix->renderMono(context, humanizeBuffer);
    return true;
}

float NoteSequencer::humanizeAt(uint32_t frame) const
{
    if (!humanizeBuffer || humanizeFrames == 0)
        return 0.0f;
    const auto* v = static_cast<const float*>(humanizeBuffer->getView());
    const float h = v[frame < humanizeFrames ? frame : humanizeFrames - 1];
    return std::isfinite(h) ? h : 0.0f;
}

// --- step duration and gates ---

int32_t NoteSequencer::clampedDivide(float value, int32_t divideOverride) const
{
    if (divideOverride >= 1)
        return std::min(divideOverride, kMaxDivide);
    if (!(value >= 1.0f))
        return 1;
    return value >= float(kMaxDivide) ? kMaxDivide : int32_t(value);
}

double NoteSequencer::getStepDuration(int32_t step, uint32_t frame)
{
    // Out-of-range values (a damaged file, a stray controller) would give a step of no length
    // or less, which fires every frame: timing reads them within their ranges.
    const float raw = stepLen(step);
    double s;
    if (stepLengthMode() == 0)
        s = double(stepLenMultiple(raw));
    else
        s = std::isfinite(raw) ? double(std::clamp(raw, kMinStepLen, kMaxStepLen)) : double(kMinStepLen);
    const double w = getGrooveWeight();
    const float rawGroove = groove(getNextStep());
    double gr = std::isfinite(rawGroove) ? double(std::clamp(rawGroove, -1.0f, 1.0f)) : 0.0;
    const float h = humanize();
    if (h > 0.0f && humanizeBuffer)
        gr = std::clamp(gr + double(humanizeAt(frame)) * double(h) * double(kHumanizeScale), -1.0, 1.0);
    const float bps = beatsPerStep();
    const double b = std::isfinite(bps) && bps > kMinBeatsPerStep ? double(bps) : double(kMinBeatsPerStep);
    const double d = b * s * (1.0 + w * (prevGroove - gr));
    prevGroove = gr;
    return d;
}

void NoteSequencer::startStepGates(int32_t divide, double stepBeats, double gateBeats, float fraction)
{
    if (!gateGen)
        return;
    gateGen->start(uint32_t(divide), stepBeats, gateBeats, fraction);
    // The step starts at this frame's beat: the generator takes it now, so that its first
    // gate counts from here rather than from the next frame.
    if (stepTimer && !stepTimer->isDisabled() && stepTimer->getCurrBeat() >= 0.0)
        gateGen->update(stepTimer->getCurrBeat());
}

void NoteSequencer::startCurrStepGates()
{
    const int32_t step = currStep();
    const double d = getStepDuration(step, 0);
    const float g = gateLen(step);
    startStepGates(clampedDivide(divideOf(step), 0), d, double(gateAdjust()) * double(g) * d, g);
}

void NoteSequencer::resumeStepGates(int32_t divide, uint32_t atStepStart, double stepBeats, double gateBeats,
                                    float fraction, float beat, float stepLength, float offset)
{
    if (gateGen)
        gateGen->startFromState(uint32_t(divide), atStepStart, stepBeats, gateBeats, fraction, beat, stepLength,
                                offset);
}

void NoteSequencer::resumeStepAfterLocate(uint32_t atStepStart, float beat, float stepLength, float offset)
{
    const int32_t step = currStep();
    const double d = getStepDuration(step, 0);
    const float g = gateLen(step);
    resumeStepGates(clampedDivide(divideOf(step), 0), atStepStart, d, double(gateAdjust()) * double(g) * d, g, beat,
                    stepLength, offset);
}

void NoteSequencer::restartFromCurrStep()
{
    // The base's own reset without moving the step (its first argument is 0).
    Sequencer::resetSteps(0, 1, 1);
    if (stepTimer)
        stepTimer->resetWithFired(1);
    prevGroove = 0.0;
    if (midiInNotes)
        midiInNotes->clear();
    startCurrStepGates();
}

// --- reset and locate ---

void NoteSequencer::seqReset() { resetSteps(1, 1, 1); }

void NoteSequencer::resetSteps(uint32_t first, uint32_t flush, uint32_t play)
{
    Sequencer::resetSteps(first, flush, play);
    if (stepTimer)
        stepTimer->resetWithFired(1);
    prevGroove = 0.0;
    flushPending = flush;
    if (first && midiInNotes)
        midiInNotes->clear();
    if (play)
        startCurrStepGates();
    repeatsLeft = 1;
}

void NoteSequencer::locate(double beat)
{
    Sequencer::locate(beat);
    repeatsLeft = 1;
}

void NoteSequencer::stepChangedByLocate(int32_t, int32_t newStep, double, double)
{
    retriggerPending = 1;
    repeatsLeft = int32_t(stepRepeat(newStep));
    startCurrStepGates();
    prevGroove = 0.0;
}

void NoteSequencer::locateDone(uint32_t atStepStart, float beat, float stepLength, float offset)
{
    // The step timer goes on from the located position, so the next step falls on the grid.
    if (stepTimer)
        stepTimer->setState(atStepStart, beat, stepLength, offset);
    resumeStepAfterLocate(atStepStart, beat, stepLength, offset);
}

// --- firing steps ---

void NoteSequencer::fireDueStep(RenderContext* context, uint32_t* fired, int32_t* step, int32_t divideOverride,
                                uint32_t frame)
{
    *fired = 0;
    if (!stepTimer) {
        *step = currStep();
        return;
    }
    const int32_t hardSync = cycleHardSync;
    if (hardSync >= 1 && stepTimer->isNewBeat()) {
        const int64_t b = stepTimer->getCurrBeatInt();
        if (b >= hardSync && b % hardSync == 0) {
            seqReset();
            flushSoundingNotes(context, frame);
        }
    }
    // The current step is read once, where it is known (the render path calls this for every
    // control frame).
    if (!seqTimerDue(stepTimer) && !getStepTrigger()) {
        *step = currStep();
        return;
    }
    --repeatsLeft;
    if (repeatsLeft <= 0) {
        const float r = nextRandom();
        if (r < randomJump(currStep()))
            setNextStep(randomNextStep());
        advanceStepNow();
        repeatsLeft = int32_t(stepRepeat(currStep()));
    }
    const int32_t s = currStep();
    *step = s;
    if (intAtPos(kPlayStop) == 0)
        return;
    *fired = 1;
    const double d = getStepDuration(s, frame);
    reportPatternStart(s, stepTimer->getCurrBeat(), 0);
    stepTimer->restartTimer(d);
    float adjust = gateAdjust();
    const float h = humanize();
    if (h > 0.0f && humanizeBuffer)
        adjust *= 1.0f - std::fabs(h * kHumanizeScale * humanizeAt(frame));
    const float g = gateFraction(gateLen(s), adjust);
    const double gateBeats = g == 1.0f ? d * kFullGateStretch : d * double(g);
    startStepGates(clampedDivide(divideOf(s), divideOverride), d, gateBeats, g);
}

bool NoteSequencer::quietCycle(int32_t playMode) const
{
    const uint32_t pending = getPendingStart();
    return playMode < kPlayManual && cycleHardSync < 1 && getRateChanged() != 1 && getPlaying() == 1 &&
           stepTimer && !getStepTrigger() && pending != kPendingAtBar && pending != kPendingWhileRunning;
}

bool NoteSequencer::takeQuietFrame(double beat)
{
    // The step fires at any count seqTimerDue takes as run out: the quiet frames end short of it.
    const double length = stepTimer->getTimerLen();
    if (stepTimer->getFired() || length < 0.0)
        return false;
    const double dueAt =
        length > 0.0 ? length - length * kSeqTimerSlack : std::numeric_limits<double>::infinity();
    double stepCount = 0.0, gateCount = 0.0;
    if (!stepTimer->quietCount(beat, dueAt, &stepCount) || (gateGen && !gateGen->quietCount(beat, &gateCount)))
        return false;
    stepTimer->takeQuiet(beat, stepCount);
    if (gateGen)
        gateGen->takeQuiet(beat, gateCount);
    return true;
}

uint32_t NoteSequencer::takeQuietFrames(const double* beats, uint32_t from, uint32_t to)
{
    // The first frame through the watchers' own check (it also rules out a start, a stop and a
    // timer already run out); after it both watchers hold the same beat, so each further frame
    // adds the same rounded advance to both counts.
    if (from >= to || !takeQuietFrame(beats[from]))
        return 0;
    ostrel_model::ClockWatcher* gateTimer = gateGen ? gateGen->getTimer() : nullptr;
    const double stepLength = stepTimer->getTimerLen();
    const double stepDue = stepLength > 0.0 ? stepLength - stepLength * kSeqTimerSlack
                                            : std::numeric_limits<double>::infinity();
    const bool stepCounts = stepLength != 0.0;
    double gateDue = std::numeric_limits<double>::infinity();
    const double gateLength = gateTimer ? gateTimer->getTimerLen() : 0.0;
    const bool gateCounts = gateTimer && gateLength != 0.0;
    if (gateTimer && !gateGen->inLastSegment()) {
        // As GateGenerator::quietCount: the next segment is entered at any count taken as run out.
        if (gateTimer->getFired() || gateLength < 0.0)
            return 1;
        if (gateLength > 0.0)
            gateDue = gateLength - gateLength * kSeqTimerSlack;
    }
    if (gateTimer && gateTimer->getAutoReset())
        return 1;
    double stepCount = stepTimer->getTimerVal();
    double gateCount = gateTimer ? gateTimer->getTimerVal() : 0.0;
    bool gateReached = false;
    double prev = beats[from];
    uint32_t i = from + 1;
    for (; i < to; ++i) {
        const double beat = beats[i];
        if (!(beat >= 0.0) || !(beat - beat == 0.0))
            break;
        const double advance = double(float(beat - prev));
        const double s = stepCounts ? stepCount + advance : stepCount;
        const double g = gateCounts ? gateCount + advance : gateCount;
        if (s >= stepDue || g >= gateDue)
            break;
        stepCount = s;
        gateCount = g;
        gateReached = gateReached || (gateCounts && g >= gateLength);
        prev = beat;
    }
    if (i > from + 1) {
        const double before = beats[i - 2];
        stepTimer->takeQuietRun(before, prev, stepCount, false);
        if (gateTimer)
            gateTimer->takeQuietRun(before, prev, gateCount, gateReached);
    }
    return i - from;
}

float NoteSequencer::gateLevel() const { return gateGen ? gateGen->getGate() : 0.0f; }

// --- run state and inputs ---

void NoteSequencer::updateRunState(RenderContext* context, uint32_t frame, int32_t playMode, int32_t& playStop)
{
    const bool timerFired = seqTimerDue(stepTimer);
    if (playMode == kPlayTrigStep) {
        if (timerFired && !getStepTrigger() && getPlaying()) {
            // The triggered step has ended.
            setParamNotify(kPlayStop, 0, ParamValue::fromInt(0));
            playStop = 0;
        }
        if (!timerFired && getStepTrigger()) {
            setLastGateValue(0.0f);
            flushPending = 1;
            flushSoundingNotes(context, frame);
        }
    }
    auto newBeat = [this] { return stepTimer && stepTimer->isNewBeat(); };
    const bool onBeat = cycleTriggerQuantize == 1 ? newBeat() : true;
    if (playMode >= kPlayManual) {
        if (onBeat && int32_t(getPlaying()) != playStop) {
            setPlaying(playStop ? 1 : 0);
            const uint32_t autoReset = uint32_t(intAtPos(kAutoReset));
            if (!getPlaying()) {
                flushPending = 1;
                resetSteps(autoReset, 1, 1);
            } else if (playMode == kPlayTrigStep) {
                restartFromCurrStep();
            } else {
                resetSteps(autoReset, 1, 1);
                flushPending = 0;
            }
        }
        return;
    }
    // A start waiting for the bar: set at load (4) or by a Play/Stop press while the clock
    // runs (3), as the base's own cycle takes both.
    const uint32_t pending = getPendingStart();
    // A start that waited for the bar is for a sequencer that does not play: one that plays
    // already (started with the transport) is not sent back to its first step, which would
    // also lose its sounding notes.
    if ((pending == kPendingAtBar || pending == kPendingWhileRunning) && getPlaying()) {
        setPendingStart(0);
        return;
    }
    if ((pending == kPendingAtBar || pending == kPendingWhileRunning) && newBeat() && context &&
        context->getBarStart() &&
        (context->getBarStartFrame() < 0 || context->getBarStartFrame() == int32_t(frame))) {
        seqReset();
        setParamNotify(kPlayStop, 0, ParamValue::fromInt(1));
        playStop = 1;
        setPlaying(1);
        setPendingStart(kPendingTaken);
    }
}

void NoteSequencer::handleMidiInput(int32_t playMode, int32_t midiTranspose, MidiEvent* events, int32_t& transpose,
                                    int32_t& playStop, RenderContext* context)
{
    if (playMode < kNoteSeqPlayMidiTrig && midiTranspose == 0)
        return;
    bool sawNoteOn = false;
    for (MidiEvent* e = events; e; e = e->getNext()) {
        if (e->isNoteOn()) {
            if (midiInNotes)
                midiInNotes->noteOn(e);
            sawNoteOn = true;
        } else if (e->isNoteOff()) {
            if (midiInNotes)
                midiInNotes->noteOff(e);
        }
    }
    const uint32_t held = midiInNotes ? midiInNotes->getNumNotes() : 0;
    if (midiTranspose != 0 && held > 0)
        midiTransposeNote = int32_t(midiInNotes->getLastNoteNum());
    if (sawNoteOn) {
        if (playMode == kNoteSeqPlayMidiTrig || playMode == kNoteSeqPlayMidiGated) {
            if (noteSeqRunning(context) && playStop == 0) {
                setIntParam(kPlayStop, 1);
                playStop = 1;
            }
        } else if (playMode == kNoteSeqPlayMidiToggle) {
            playStop = intAtPos(kPlayStop) ? 0 : 1;
            setIntParam(kPlayStop, playStop);
        }
    }
    if (playMode == kNoteSeqPlayMidiGated && held == 0) {
        if (intAtPos(kPlayStop) != 0)
            setIntParam(kPlayStop, 0);
        playStop = 0;
        flushPending = 1;
    }
    if (midiTranspose == 1)
        transpose = getMidiTranspose();
}

int32_t NoteSequencer::getMidiTranspose()
{
    return midiTransposeNote >= 0 ? midiTransposeNote - getBaseNoteNumber() : 0;
}

int32_t NoteSequencer::getBaseNoteNumber() { return noteIntAt(kBaseNoteNumber); }

int32_t NoteSequencer::trackWheelEvent(MidiEvent* event)
{
    if (!event)
        return 0;
    if (event->getType() == MidiEvent::kPitchWheel) {
        const float v = event->getPitchValue();
        int32_t edge = 0;
        if (v > 0.0f && lastPitchWheel == 0.0f)
            edge = 1;
        else if (v < 0.0f && lastPitchWheel == 0.0f)
            edge = -1;
        lastPitchWheel = v;
        return edge;
    }
    if (event->getType() == MidiEvent::kControlChange && event->getControllerNumber() == int32_t(kNoteSeqModWheel))
        modWheel = event->getControlValue();
    return 0;
}

void NoteSequencer::readStepEntryEvents(ostrel_model::NoteTracker* held, ArrayList* entered)
{
    ArrayList* events = getStepRecEvents();
    if (!events)
        return;
    const bool wheelMovesCursor = intAtPos(kUsePitchWheelForCursor) == 1;
    for (uint32_t i = 0; i < events->size(); ++i) {
        auto* e = dynamic_cast<MidiEvent*>(events->get(i));
        if (!e)
            continue;
        // Always tracked: the modulation wheel's value is the gate a chord may take.
        const int32_t w = trackWheelEvent(e);
        if (wheelMovesCursor && w > 0)
            incrementCursor();
        else if (wheelMovesCursor && w < 0)
            decrementCursor();
        if (held)
            held->trackEvent(e);
        if (e->isNoteOn() && entered)
            entered->add(ostrel_base::Integer::create(MM(), int32_t(std::trunc(e->getNumber()))));
    }
}

int32_t NoteSequencer::getQuantizedStepAndFlag(uint32_t* flag)
{
    const double len = stepTimer ? stepTimer->getTimerLen() : 0.0;
    const double remaining = len != 0.0 ? stepTimer->getTimerRemaining() / len : 0.0;
    const bool current = len != 0.0 && remaining >= 0.5;
    if (flag)
        *flag = current ? 0 : 1;
    return current ? currStep() : getNextStep();
}

int32_t NoteSequencer::getQuantizedStep() { return getQuantizedStepAndFlag(nullptr); }

// --- the shared cycle ---

bool NoteSequencer::beginNoteCycle(RenderContext* context, MediaBuffer* midiOut, int32_t* playMode,
                                   int32_t* playStop)
{
    sendPanic(context, midiOut);
    // The first cycle after the transport stopped ends what the steps left sounding, at its
    // first frame: the stop falls between cycles, or in the clock's render ahead of this one.
    // The clock's stop message asks for the same, but a stopped clock must not leave a note on
    // when that message is late or does not reach the module.
    const bool running = noteSeqRunning(context);
    if (transportWasRunning && !running) {
        flushPending = 1;
        clockStopped(nullptr);
    }
    transportWasRunning = running ? 1 : 0;
    flushSoundingNotes(context, 0);
    runStepShift();
    updateRateWhenStopped(context);
    updatePlayState(context);
    evolveTick(context);
    *playMode = intAtPos(kPlayMode);
    *playStop = intAtPos(kPlayStop);
    cycleHardSync = intAtPos(kHardSync);
    cycleTriggerQuantize = intAtPos(kTriggerQuantize);
    cycleMidiTranspose = intAtPos(kMidiTranspose);
    if (!noteSeqRunning(context))
        return false;
    if (humanize() > 0.0f)
        renderHumanize(context);
    return true;
}

NoteSequencer::FrameResult NoteSequencer::runNoteFrame(RenderContext* context, uint32_t frame, double beat,
                                                       MidiEvent* midiIn, float trigger, int32_t playMode,
                                                       int32_t& playStop, int32_t divideOverride)
{
    FrameResult out;
    if (stepTimer)
        stepTimer->update(beat);
    if (gateGen)
        gateGen->update(beat);
    evolveTriggerCheck(context, frame);
    const int32_t midiTranspose = cycleMidiTranspose;
    if (midiTranspose == 1)
        out.transpose = getMidiTranspose();
    if (midiIn)
        handleMidiInput(playMode, midiTranspose, midiIn, out.transpose, playStop, context);
    if (playMode >= kPlayTrigPlay)
        handleTriggerInput(playMode, playStop, trigger);
    updateRunState(context, frame, playMode, playStop);
    if (getPlaying() != 1 || !stepTimer) {
        out.step = currStep();
        return out;
    }
    if (getRateChanged() == 1 && stepTimer->isNewBeat()) {
        updateBeatsPerStep();
        // A step far longer than the new rate's would hold the sequence: it ends now.
        if (stepTimer->getTimerVal() > 1.0)
            stepTimer->fireTimer(0.0);
    }
    uint32_t fired = 0;
    int32_t step = 0;
    fireDueStep(context, &fired, &step, divideOverride, frame);
    if (fired) {
        updateRemotesForStep(step);
        out.fired = true;
    }
    out.step = step;
    out.playing = getPlaying() == 1;
    return out;
}

} // namespace ostrel_module
