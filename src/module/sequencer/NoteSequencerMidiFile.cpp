// The note sequencers' MIDI-file export and import.
//
// Export runs on the engine's thread, so it does no file I/O: the played range is collected
// as timed notes (the subclass writes each step's notes into a MidiClip) and handed with the
// path to the hub, which writes the file (MidiClipExport) and answers with the outcome. Step
// lengths for the file are computed from the step values alone, so an export while the
// sequence plays leaves its timing untouched.
//
// Import turns a list of timed note events into steps: a grid is chosen from the note
// spacings, each note-on closes the previous note's step (or several, for a long note), and
// the last note is closed at the next whole beat. It fills at most 128 steps; later notes are
// counted and left out, so a long or damaged list cannot grow the arrays further.

#include "module/sequencer/NoteSequencer.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "model/device/CadmoDomain.h"
#include "model/framework/ClockDivOption.h"
#include "model/framework/ModuleMeta.h"
#include "model/session/Clip.h"
#include "model/session/MidiClipExport.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace ostrel_module {

using ostrel_base::ArrayList;
using ostrel_base::ParamValue;
using ostrel_base::String;
using ostrel_event::MidiEvent;
using ostrel_model::ClockDivOption;
using ostrel_model::MidiClip;
using ostrel_model::MidiClipExport;

namespace {

constexpr int32_t kNoteSeqFileClockDivSixteenth = 6;
constexpr int32_t kNoteSeqFileClockDivThirtySecond = 4;
constexpr float kNoteSeqFileAboveFraction = 0.9f;
constexpr float kNoteSeqFilePolyNoteTime = 0.01f;
constexpr float kNoteSeqFileShortNoteFraction = 0.7f;
constexpr float kNoteSeqFileShortGrid = 0.25f;

// A limited copy of a step value; a value that is not a number takes `fallback`.
float noteSeqFileClamp(float v, float lo, float hi, float fallback)
{
    return std::isnan(v) ? fallback : std::clamp(v, lo, hi);
}

// The time of an event in beats as the import measures it.
float noteSeqFileEventBeat(MidiEvent* event) { return float(event->getTime()); }

} // namespace

// ===== export =====

int32_t NoteSequencer::nextStepInRange(int32_t step)
{
    const int32_t start = startStep();
    const int32_t end = endStep();
    if (step == end)
        return start;
    return step + 1 >= seqSize() ? 0 : step + 1;
}

double NoteSequencer::exportStepDuration(int32_t step)
{
    // A rate changed since the last stopped render (a ClockDiv set by hand or by an import)
    // is what the steps play at next.
    if (getRateChanged() == 1)
        updateBeatsPerStep();
    float s = stepLen(step);
    s = stepLengthMode() == 0 ? stepLenMultiple(s) : noteSeqFileClamp(s, kMinStepLen, kMaxStepLen, kMinStepLen);
    const double own = noteSeqFileClamp(groove(step), -1.0f, 1.0f, 0.0f);
    const double next = noteSeqFileClamp(groove(nextStepInRange(step)), -1.0f, 1.0f, 0.0f);
    const float bps = beatsPerStep();
    const double b = std::isfinite(bps) && bps > kMinBeatsPerStep ? double(bps) : double(kMinBeatsPerStep);
    return b * double(s) * (1.0 + getGrooveWeight() * (own - next));
}

double NoteSequencer::writeStepToMidiFile(MidiClip* notes, int32_t step, double beat)
{
    const double d = exportStepDuration(step);
    logAt(ostrel_base::kLogTrace, "NoteSeq.writeStepToMidiFile, step: %d cb: %f st: %f\n", int(step), beat, d);
    const double g = noteSeqFileClamp(gateLen(step), 0.0f, 1.0f, 0.0f);
    if (g != 0.0) {
        writeStepNoteOn(notes, step, beat);
        writeStepNoteOff(notes, step, beat + g * d);
    }
    return beat + d;
}

double NoteSequencer::writeStepsToMidiFile(MidiClip* notes, int32_t first, int32_t end, double beat)
{
    for (int32_t step = first; step < end; ++step)
        beat = writeStepToMidiFile(notes, step, beat);
    return beat;
}

void NoteSequencer::exportSeqToMidiFile(String* path)
{
    log("NoteSeq.exportSeqToMidiFile, path: %s\n", path ? path->getChars() : "(none)");
    if (!path || !*path->getChars()) {
        logError("NoteSeq.exportSeqToMidiFile, no path\n");
        return;
    }
    const int32_t start = startStep();
    const int32_t end = endStep();
    const int32_t size = seqSize();
    // A note-on and a note-off per step, with a little room for a subclass that writes more.
    MidiClip* notes = MidiClip::create(MM(), uint32_t(2 * size + 8));
    if (!notes) {
        logError("NoteSeq.exportSeqToMidiFile, no clip\n");
        return;
    }
    // Both ends belong to the range; a wrapping range plays from StartStep to the last step,
    // then from 0 to EndStep.
    double beat = 0.0;
    if (start <= end) {
        beat = writeStepsToMidiFile(notes, start, end + 1, beat);
    } else {
        beat = writeStepsToMidiFile(notes, start, size, beat);
        beat = writeStepsToMidiFile(notes, 0, end + 1, beat);
    }
    notes->setLengthBeats(float(beat));
    auto* command = ostrel_base::StandardCommand::create(MM(), getEntityId(), ostrel_model::CadmoDomain::kHubEid,
                                                         MidiClipExport::kExportMidiClip,
                                                         String::create(MM(), path->getChars()), notes);
    ostrel_base::Domain* domain = getDomain();
    if (!domain)
        domain = ostrel_base::Domain::getCurrentDomain();
    if (!command || !domain) {
        logError("NoteSeq.exportSeqToMidiFile, cannot send the export\n");
        return;
    }
    domain->sendEventToTarget(command);
}

void NoteSequencer::exportFileDone(String* path, int32_t status)
{
    if (status == MidiClipExport::kWritten)
        log("NoteSeq.exportFileDone, written: %s\n", path ? path->getChars() : "");
    else
        logError("NoteSeq.exportFileDone, not written, status: %d path: %s\n", int(status),
                 path ? path->getChars() : "");
}

// ===== import =====

void NoteSequencer::parseMidiEvents(ArrayList* events)
{
    log("***NoteSeq, PARSE MIDI EVENTS, num ev: %d\n", events ? int(events->size()) : 0);
    if (!events)
        return;
    // The import writes whole steps: no delta for the selected steps of an edit.
    StepEditScope scope(this);
    int32_t below = 0;
    const int32_t div = findNominalClockDiv(events, &below);
    mf2_beginParseMidiEvents(div, below != 0, events);
    for (uint32_t i = 0; i < events->size(); ++i)
        if (auto* event = dynamic_cast<MidiEvent*>(events->get(i)))
            mf2_midiFileEvent(event);
    mf2_endParseMidiEvents();
}

int32_t NoteSequencer::findNominalClockDiv(ArrayList* events, int32_t* below)
{
    // One scored option per candidate, sorted: fewer notes below the grid first, then the
    // smaller deviation. A deviation that is not a number (no note above the grid) compares
    // equal to any other, so a tie keeps the sixteenth.
    ArrayList* options = ArrayList::create(MM(), 2);
    for (int32_t div : {kNoteSeqFileClockDivSixteenth, kNoteSeqFileClockDivThirtySecond}) {
        int32_t under = 0;
        const double deviation = clockDivDeviation(events, div, &under);
        if (options)
            options->add(ClockDivOption::create(MM(), uint32_t(div), uint32_t(under), float(deviation)));
    }
    if (options)
        options->sort();
    auto* best = options ? dynamic_cast<ClockDivOption*>(options->get(0)) : nullptr;
    for (uint32_t i = 0; options && i < options->size(); ++i)
        if (auto* o = dynamic_cast<ClockDivOption*>(options->get(i)))
            log("clock div: %d numBelow: %d deviation: %f\n", int(o->getClockDiv()), int(o->getNumBelow()),
                double(o->getDeviation()));
    // Without memory for the options the sixteenth stands, as with no usable spacing.
    const int32_t div = best ? int32_t(best->getClockDiv()) : kNoteSeqFileClockDivSixteenth;
    log("NoteSeq.midiEventsFindNominalClockDiv, FINAL DIV: %d\n", int(div));
    if (below)
        *below = best ? int32_t(best->getNumBelow()) : 0;
    return div;
}

double NoteSequencer::clockDivDeviation(ArrayList* events, int32_t clockDiv, int32_t* below)
{
    const double b = double(beatsPerStepForClockDiv(clockDiv));
    log("NoteSeq.midiEventsFindNominalClockDiv: %d beatsPer: %f\n", int(clockDiv), b);
    int32_t above = 0;
    int32_t under = 0;
    double sum = 0.0;
    bool first = true;
    double prev = 0.0;
    for (uint32_t i = 0; events && i < events->size(); ++i) {
        auto* event = dynamic_cast<MidiEvent*>(events->get(i));
        if (!event || !event->isNoteOn())
            continue;
        const double t = double(noteSeqFileEventBeat(event));
        if (first) {
            first = false;
            prev = t;
            continue;
        }
        const double d = t - prev;
        // A note of the same chord is no spacing at all: it says nothing about the grid.
        if (d < double(kNoteSeqFilePolyNoteTime))
            continue;
        prev = t;
        if (d > double(kNoteSeqFileAboveFraction) * b) {
            ++above;
            sum += std::fabs(d - b * std::round(d / b));
        } else {
            ++under;
        }
    }
    const double deviation = above > 0 ? sum / double(above) : std::nan("");
    log("NoteSeq.midiEventsFindNominalClockDiv, notesAboveDiv: %d below: %d avgDev: %f\n", int(above), int(under),
        deviation);
    if (below)
        *below = under;
    return deviation;
}

void NoteSequencer::mf2_beginReadFile(int32_t clockDiv, uint32_t shortNotes)
{
    log("NoteSeq.mf2_beginReadFile\n");
    setParamValue(kStartStep, ParamValue::fromInt(0));
    setParamValue(kEndStep, ParamValue::fromInt(15));
    setParamValue(kClockDiv, ParamValue::fromInt(clockDiv));
    setParamValue(kRateMode, ParamValue::fromInt(0));
    setParamValue(kStepLengthMode, ParamValue::fromInt(0));
    importStep = -1;
    prevEventBeat = 0.0f;
    stepTime = 0.0f;
    // A note-off time left from an earlier import would give this one's first gate.
    noteOffTime = 0.0f;
    importBeatsPerStep = beatsPerStepForClockDiv(clockDiv) * (shortNotes ? kNoteSeqFileShortGrid : 1.0f);
    totalBeats = 0.0f;
    droppedImportNotes = 0;
    importGroove = 0.0f;
    importGrooveTime = 0.0f;
    importTrackEnd = 0;
}

void NoteSequencer::mf2_beginParseMidiEvents(int32_t clockDiv, uint32_t shortNotes, ArrayList*)
{
    mf2_beginReadFile(clockDiv, shortNotes);
}

void NoteSequencer::mf2_midiFileEvent(MidiEvent* event)
{
    if (!event)
        return;
    logAt(ostrel_base::kLogTrace, "\nNoteSeq.mf2_midiFileEvent, type: %d currStep: %d beatTime: %f prevBeatTime: %f\n",
          int(event->getType()), int(importStep), event->getTime(), double(prevEventBeat));
    float t = noteSeqFileEventBeat(event);
    if (!std::isfinite(t)) {
        // No place on the grid: the event counts as coming with the one before.
        logError("NoteSeq.parseMidiEvent, event time is not a finite number\n");
        t = prevEventBeat;
    }
    float delta = t - prevEventBeat;
    if (delta < 0.0f) {
        logError("NoteSeq.parseMidiEvent, neg delta time: %f\n", double(delta));
        delta = 0.0f;
    }
    totalBeats += delta;
    prevEventBeat = t;
    logAt(ostrel_base::kLogTrace, "... _mfCurrStep: %d delta time: %f totalBeats: %f\n", int(importStep),
          double(delta), double(totalBeats));

    if (event->isNoteOn()) {
        const float note = event->getData1();
        const float velocity = event->getData2();
        logAt(ostrel_base::kLogTrace, "..., NoteOn, nn: %f vel: %f dB: %f currST: %f noteOffT: %f\n", double(note),
              double(velocity), double(delta), double(stepTime), double(noteOffTime));
        if (importStep < 0) {
            importStep = 0;
            if (t > 0.0f) {
                const float x = t / importBeatsPerStep;
                // Steps past the last one an import fills all count the same.
                const int32_t k = x >= float(kMaxImportStep + 1) ? kMaxImportStep + 1 : int32_t(x);
                logAt(ostrel_base::kLogTrace, ">>> detected front margin, skipFloat: %f steps: %d rem: %f\n",
                      double(x), int(k), double(x - float(k)));
                if (k > 0) {
                    importStep = k;
                    logAt(ostrel_base::kLogTrace, ">>> SET _mfCurrStep: %d\n", int(k));
                    growSeqSizeFor(std::min(k, kMaxImportStep));
                    for (int32_t step = 0; step < k && step <= kMaxImportStep; ++step)
                        mf_clearStep(step);
                }
            }
            if (importHasRoom())
                mf2_startStep(note, velocity, 0.0f, 0.0f);
            else
                ++droppedImportNotes;
            return;
        }
        float grooveTime = 0.0f;
        const float amount = mf_finishCurrStep(&grooveTime, delta);
        if (importHasRoom())
            mf2_startStep(note, velocity, amount, grooveTime);
        else
            ++droppedImportNotes;
        return;
    }
    if (event->isNoteOff()) {
        stepTime += delta;
        noteOffTime = stepTime;
        logAt(ostrel_base::kLogTrace, "..., NoteOff, nn: %f dB: %f currST: %f noteOffT: %f\n",
              double(event->getData1()), double(delta), double(stepTime), double(noteOffTime));
        return;
    }
    // Any other event's time passes in the open step too, or the next note would be measured
    // from that event instead of from its step's start.
    if (importStep >= 0)
        stepTime += delta;
    if (event->getType() == MidiEvent::kEmpty)
        importTrackEnd = 1;
}

float NoteSequencer::mf_finishCurrStep(float* grooveTime, float delta)
{
    // Both early returns leave the next note's groove time at 0.
    *grooveTime = 0.0f;
    stepTime += delta;
    if (!importHasRoom())
        return 0.0f;
    // stepTime runs from the step's place on the grid; the note itself began importGrooveTime
    // later (or earlier), and a note-on that close to it belongs to the same chord.
    if (stepTime + importGrooveTime < kNoteSeqFilePolyNoteTime) {
        logAt(ostrel_base::kLogTrace, "NoteSeq.mf_finishCurrStep, poly note detected, do nothing, step time: %f\n",
              double(stepTime));
        // A note of the same chord: the step keeps its groove and its place off the grid.
        *grooveTime = importGrooveTime;
        return importGroove;
    }
    if (!(stepTime >= kNoteSeqFileShortNoteFraction * importBeatsPerStep)) {
        logError("NoteSeq.mf_finishCurrStep, invalid step time: %f\n", double(stepTime));
        return stepTime;
    }
    const int32_t div = intAtPos(kClockDiv);
    const float s = beatsPerStepForClockDiv(div);
    setParamValue(kClockDiv, ParamValue::fromInt(div));
    const float w = float(getGrooveWeight());
    // The lengths of the first and the last step a note of `qST` beats is written into.
    auto splitSteps = [&](float qST, float* first, float* last) {
        int32_t v = 12;
        float rest = qST;
        *first = 0.0f;
        *last = 0.0f;
        int32_t guard = 0;
        do {
            const float before = rest;
            rest = calcStepTime(&v, rest, s);
            if (*first == 0.0f)
                *first = before - rest;
            *last = before - rest;
        } while (rest >= importBeatsPerStep && ++guard <= kMaxImportStep);
    };
    // A step of L beats with groove g followed by one with g' plays L x (1 + w x (g - g')):
    // the notes' distance from the grid (grT) before and after fix the new note's groove from
    // the groove of the note before, over the first and the last step of that note. The
    // nearest grid point is taken unless the groove it needs is more than a step can play
    // (beyond -1..1); then the neighbour whose groove fits.
    struct Choice {
        float q, grT, amount, first, last;
    };
    auto choose = [&](float q) {
        Choice c{q, 0.0f, 0.0f, 0.0f, 0.0f};
        const float qST = q * importBeatsPerStep;
        c.grT = qST - stepTime;
        splitSteps(qST, &c.first, &c.last);
        if (w > 0.0f && c.last > 0.0f)
            c.amount = (c.grT - importGrooveTime + w * c.first * importGroove) / (w * c.last);
        if (!std::isfinite(c.amount))
            c.amount = 0.0f;
        return c;
    };
    const float nearest = std::max(1.0f, std::round(stepTime / importBeatsPerStep));
    Choice best = choose(nearest);
    if (std::fabs(best.amount) > 1.0f) {
        for (float q : {nearest + 1.0f, nearest - 1.0f}) {
            if (q < 1.0f)
                continue;
            const Choice c = choose(q);
            if (std::fabs(c.amount) < std::fabs(best.amount))
                best = c;
        }
    }
    const float q = best.q;
    const float qST = q * importBeatsPerStep;
    const float grT = best.grT;
    const float amount = std::clamp(best.amount, -1.0f, 1.0f);
    *grooveTime = grT;
    logAt(ostrel_base::kLogTrace,
          "NoteSeq : finish curr step, currStep: %d curST: %f seqST: %f nofT: %f grT: %f qST: %f gT: %f grvAmt: %f\n",
          int(importStep), double(stepTime), double(s), double(noteOffTime), double(importBeatsPerStep), double(qST),
          double(grT), double(amount));
    // The note sounds from its own start (grT before the step's place) to its note-off; each
    // step it covers gets as gate the part of that step's played length the note still
    // sounds in, so a note held over several steps keeps its length (full gates tie it
    // through) instead of shrinking into its first step.
    float off = noteOffTime + importGrooveTime;
    int32_t value = 12;
    float rest = qST;
    bool firstStep = true;
    do {
        const float before = rest;
        rest = calcStepTime(&value, rest, s);
        setParamFromCtlr(kStepLen, uint32_t(importStep), ParamValue::fromFloat(float(value)));
        const float stepBeats = before - rest;
        const bool lastStep = !(rest >= importBeatsPerStep);
        const float own = firstStep ? importGroove : 0.0f;
        const float next = lastStep ? amount : 0.0f;
        const float length = stepBeats * (1.0f + w * (own - next));
        firstStep = false;
        float gate = off <= 0.0f || !(length > 0.0f) ? 0.0f : std::min(off / length, 1.0f);
        if (!(gate >= 0.0f))
            gate = 0.0f; // times that overflowed to infinity give no number
        logAt(ostrel_base::kLogTrace,
              "NoteSeq : finish curr step, step: %d stepTime: %d stRem: %f gateTime: %f noteOffT: %f\n",
              int(importStep), int(value), double(rest), double(gate), double(noteOffTime));
        setParamFromCtlr(kGateLen, uint32_t(importStep), ParamValue::fromFloat(gate));
        logAt(ostrel_base::kLogTrace, "MOVE TO NEXT STEP, CURR: %d\n", int(importStep));
        ++importStep;
        off -= length;
        if (!importHasRoom())
            break; // the sequence is full: what is left of the note has no step
        setParamFromCtlr(kGroove, uint32_t(importStep), ParamValue::fromFloat(0.0f));
        growSeqSizeFor(importStep);
    } while (rest >= importBeatsPerStep);
    if (rest > 0.0f)
        logError("FinishCurrStep, stRem: %f\n", double(rest));
    importGroove = amount;
    importGrooveTime = grT;
    return amount;
}

float NoteSequencer::calcStepTime(int32_t* stepLenValue, float st, float base)
{
    const float eff = st / base;
    logAt(ostrel_base::kLogTrace, "NoteSeq.calcStepTime, st: %f base: %f effSt: %f\n", double(st), double(base),
          double(eff));
    struct Fit {
        float at;
        int32_t value;
    };
    // The multiples of several steps first: a note held over two steps comes back as one step
    // two steps long, as such a step exports.
    static constexpr Fit kFits[] = {{4.0f, 16}, {3.0f, 15}, {2.0f, 14}, {1.5f, 13}, {1.0f, 12},
                                    {0.75f, 11}, {0.5f, 9}, {0.25f, 6},  {0.125f, 2}, {0.0625f, 1}};
    for (const Fit& f : kFits) {
        if (eff >= f.at) {
            *stepLenValue = f.value;
            return (eff - f.at) * base;
        }
    }
    logError("NoteSeq.mf_calcStepTime: no fit! time: %f\n", double(st));
    return eff * base;
}

void NoteSequencer::mf2_endParseMidiEvents()
{
    // Without the track's end the last note's step is closed at the next whole beat.
    const float adj = importTrackEnd ? 0.0f : std::ceil(totalBeats) - totalBeats;
    log("NoteSeq.mf2_endParseMidiEvents, TrackEnd, totalBeats: %f adjDelta: %f\n", double(totalBeats), double(adj));
    float grooveTime = 0.0f;
    const float r = importStep >= 0 ? mf_finishCurrStep(&grooveTime, adj) : 0.0f;
    log("NoteSeq.mf2_endParseMidiEvents, REM GROOVE TIME: %f\n", double(r));
    if (droppedImportNotes > 0)
        logWarning("NoteSeq.mf2_endParseMidiEvents, %d notes past step %d left out\n", int(droppedImportNotes),
                   int(kMaxImportStep));
    if (importStep > 0)
        setParamValue(kEndStep, ParamValue::fromInt(std::min(importStep, kMaxImportStep + 1) - 1));
    // The steps were measured in the imported ClockDiv's beats: the step length follows it now,
    // not at the next stopped render, so an export before that writes the imported times.
    updateBeatsPerStep();
}

void NoteSequencer::mf_clearStep(int32_t step)
{
    if (step < 0)
        return;
    const uint32_t i = uint32_t(step);
    setParamFromCtlr(kGateLen, i, ParamValue::fromFloat(0.0f));
    setParamFromCtlr(kGroove, i, ParamValue::fromFloat(0.0f));
    setParamFromCtlr(kStepLen, i, ParamValue::fromFloat(12.0f));
    setParamFromCtlr(kStepRepeat, i, ParamValue::fromFloat(1.0f));
    setParamFromCtlr(kDivide, i, ParamValue::fromFloat(1.0f));
    setParamFromCtlr(kVelocity, i, ParamValue::fromFloat(0.5f));
    setParamFromCtlr(kProbability, i, ParamValue::fromFloat(1.0f));
    setParamFromCtlr(kRandomJump, i, ParamValue::fromFloat(0.0f));
    // The subclass's aftertouch row, when its type has one.
    if (getModuleMeta() && getModuleMeta()->getParamMetaById(kAftertouch))
        setParamFromCtlr(kAftertouch, i, ParamValue::fromFloat(0.0f));
    setParamFromCtlr(kStepSkipValue, i, ParamValue::fromInt(0));
    setParamFromCtlr(kMuteStep, i, ParamValue::fromInt(0));
}

} // namespace ostrel_module
