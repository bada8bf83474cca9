// MonoNote's recording of played notes. Step recording writes each played note into the step
// under the cursor and moves the cursor on; realtime recording writes held notes into the
// steps that play while they are held, and turns the time a note is held into the steps' gate
// lengths. Step values are written from the controller side (the editing rules run, so a
// selected step moves the other selected steps) without automation recording. Engine
// thread only; the render calls these per frame.

#include "module/sequencer/MonoNote.h"

#include "base/ArrayList.h"
#include "event/MidiEvent.h"
#include "model/device/RenderContext.h"
#include "model/framework/ChordTracker.h"
#include "model/framework/ClockWatcher.h"
#include "model/framework/MediaBuffer.h"

#include <algorithm>
#include <cmath>

namespace ostrel_module {

using ostrel_base::ArrayList;
using ostrel_base::ParamValue;
using ostrel_event::MidiEvent;
using ostrel_model::MediaBuffer;
using ostrel_model::RenderContext;

namespace {

MidiEvent* monoNoteLastNoteOn(ArrayList* list)
{
    MidiEvent* last = nullptr;
    for (uint32_t i = 0; list && i < list->size(); ++i)
        if (auto* e = dynamic_cast<MidiEvent*>(list->get(i)); e && e->isNoteOn())
            last = e;
    return last;
}

} // namespace

void MonoNote::setStepFloat(uint32_t paramId, int32_t step, float value)
{
    if (step >= 0)
        setParamNotify(paramId, uint32_t(step), ParamValue::fromFloat(value));
}

float MonoNote::limitedInterval(float note)
{
    const float iv = std::trunc(note) - float(getBaseNoteNumber());
    const float lo = std::trunc(mainOutMin());
    const float hi = std::trunc(mainOutMax());
    return std::clamp(iv, std::min(lo, hi), std::max(lo, hi));
}

// --- step recording ---

void MonoNote::stepRecordEvents(RenderContext*, int32_t, uint32_t)
{
    ArrayList* events = getStepRecEvents();
    if (!events)
        return;
    const bool wheelMovesCursor = intAtPos(kUsePitchWheelForCursor) == 1;
    MidiEvent* note = nullptr;
    for (uint32_t i = 0; i < events->size(); ++i) {
        auto* e = dynamic_cast<MidiEvent*>(events->get(i));
        if (!e)
            continue;
        const int32_t w = trackWheelEvent(e);
        if (wheelMovesCursor && w == 1)
            incrementCursor();
        else if (wheelMovesCursor && w == -1)
            decrementCursor();
        if (e->isNoteOn())
            note = e;
    }
    if (!note)
        return;
    const int32_t c = intAtPos(kCursor);
    // A played note beyond the range widens Range as the realtime recording does, so the
    // interval is kept rather than cut at the old bound.
    setStepEntryPitch(note, c);
    if (noteIntAt(kRecVelocity) != 0)
        setStepFloat(kVelocity, c, note->getVelocity());
    if (noteIntAt(kRecModWheelAsGate) == 1)
        setStepFloat(kGateLen, c, getModWheel());
    incrementCursor();
}

// --- realtime recording ---

void MonoNote::realtimeRecordFrame(RenderContext* context, int32_t step, MediaBuffer* buffer, uint32_t frame,
                                   float beat)
{
    if (MidiEvent* note = monoNoteLastNoteOn(getRtRecEvents())) {
        ostrel_model::ChordTracker* held = getRecordNotes();
        if (held && held->getNumNotes() > 0)
            held->clear();
        rtrProcNoteOn(note, context, step, buffer, frame, beat);
    }
    rtrProcNoteOffs(context, step, buffer, frame, beat);
}

void MonoNote::rtrProcNoteOn(MidiEvent* note, RenderContext* context, int32_t step, MediaBuffer* buffer,
                             uint32_t frame, float beat)
{
    if (!note)
        return;
    if (ostrel_model::ChordTracker* held = getRecordNotes())
        held->addNote(note, 0);
    uint32_t forward = 0;
    const int32_t toStep = getQuantizedStepAndFlag(&forward);
    log("MN, RTR, proc note on at: %f, nn: %f currStep: %d qF: %d toStep: %d\n", double(beat),
        double(note->getNumber()), int(step), int(forward), int(toStep));
    if (forward)
        // Written into the next step when it starts (rtrContinueHeldNotes).
        log("MM, RTR, quant FWD\n");
    else
        rtrRecordNoteAtStep(context, note, step);
    // The player hears the note.
    addMidiOutputEv(buffer, frame, note);
}

void MonoNote::rtrProcNoteOffs(RenderContext* context, int32_t step, MediaBuffer* buffer, uint32_t frame, float)
{
    ArrayList* events = getRtRecEvents();
    for (uint32_t i = 0; events && i < events->size(); ++i) {
        auto* e = dynamic_cast<MidiEvent*>(events->get(i));
        if (!e || !e->isNoteOff())
            continue;
        rtrRecordNoteOff(context, e, step);
        if (ostrel_model::ChordTracker* held = getRecordNotes())
            held->noteOff(e);
        addMidiOutputEv(buffer, frame, e);
    }
}

void MonoNote::rtrRecordNoteAtStep(RenderContext* context, MidiEvent* note, int32_t step)
{
    // Only the played note sounds from now on.
    releaseSoundingNotes(context, getSoundingNotes(), 0);
    recordNoteIntoStep(note, step);
    const int32_t k = nextStepForCursorDirection(step);
    // The step that plays before it (in the cursor's direction) must not tie into the
    // recorded note.
    if (gateLen(k) == 1.0f)
        setStepFloat(kGateLen, k, kUntieGate);
}

void MonoNote::recordNoteIntoStep(MidiEvent* note, int32_t step)
{
    if (!note || step < 0)
        return;
    setStepPitchFromNote(note, step);
    if (noteIntAt(kRecVelocity) != 0)
        setStepFloat(kVelocity, step, note->getVelocity());
    // Held: the release shortens the gate.
    setStepFloat(kGateLen, step, 1.0f);
    startCurrStepGates();
    setParamNotify(kMuteStep, uint32_t(step), ParamValue::fromInt(0));
    note->setTag(step + kRecordTagBase);
}

void MonoNote::setStepPitchFromNote(MidiEvent* note, int32_t step)
{
    if (!note || step < 0)
        return;
    const float iv = std::trunc(note->getNumber()) - float(getBaseNoteNumber());
    if (ownInt(kRange) == 0) {
        if (std::fabs(iv) > 24.0f)
            setParamNotify(kRange, 0, ParamValue::fromInt(2));
        else if (std::fabs(iv) > 12.0f)
            setParamNotify(kRange, 0, ParamValue::fromInt(1));
    }
    setStepFloat(kStepValue, step, limitedInterval(note->getNumber()));
}

void MonoNote::setStepEntryPitch(MidiEvent* note, int32_t step) { setStepPitchFromNote(note, step); }

void MonoNote::rtrRecordNoteOff(RenderContext* context, MidiEvent*, int32_t step)
{
    // Any release sets the gate of the step that plays now: the part of it that has passed.
    ostrel_model::ClockWatcher* timer = getStepTimer();
    const double len = timer ? timer->getTimerLen() : 0.0;
    const double passed = len != 0.0 ? 1.0 - timer->getTimerRemaining() / len : 1.0;
    setStepFloat(kGateLen, step, std::clamp(float(passed), kRecordMinGate, 1.0f));
    releaseSoundingNotes(context, getSoundingNotes(), 0);
}

void MonoNote::rtrContinueHeldNotes(int32_t step)
{
    ostrel_model::ChordTracker* held = getRecordNotes();
    ArrayList* notes = held ? held->getNotes() : nullptr;
    if (!notes || notes->size() == 0)
        return;
    if (auto* first = dynamic_cast<MidiEvent*>(notes->get(0))) {
        const int32_t t = first->getTag();
        if (t >= kRecordTagBase) {
            // The step where the note was last written ties into this one.
            setStepFloat(kGateLen, t - kRecordTagBase, 1.0f);
        } else {
            const int32_t k = nextStepForCursorDirection(step);
            if (gateLen(k) == 1.0f)
                setStepFloat(kGateLen, k, kUntieGate);
        }
    }
    for (uint32_t i = 0; i < notes->size(); ++i)
        recordNoteIntoStep(dynamic_cast<MidiEvent*>(notes->get(i)), step);
}

void MonoNote::rtrEraseStep(int32_t step)
{
    if (step < 0)
        return;
    StepEditScope scope(this);
    setParamFromCtlr(kStepValue, uint32_t(step), ParamValue::fromFloat(0.0f));
    setParamFromCtlr(kGateLen, uint32_t(step), ParamValue::fromFloat(0.0f));
}

void MonoNote::rtrRecordNoteAtQuantizedStep(MidiEvent* note)
{
    recordNoteIntoStep(note, getQuantizedStepAndFlag(nullptr));
}

void MonoNote::rtrRecordLastNoteOn(ArrayList* list)
{
    if (MidiEvent* note = monoNoteLastNoteOn(list))
        rtrRecordNoteAtQuantizedStep(note);
}

void MonoNote::realtimeRecAllNotesOff()
{
    log("MonoNote.realtimeRecAllNotesOff\n");
    ostrel_model::ChordTracker* held = getRecordNotes();
    ArrayList* notes = held ? held->getNotes() : nullptr;
    ArrayList* offs = getRecNoteOffs();
    ArrayList* sounding = getSoundingNotes();
    // The flush below ends the notes the sequencer sounds. A held key that the recorded step
    // sounds as well ends with its own queued note-off: the step's note leaves the flush, so
    // the receiver gets one note-off, not two.
    auto leaveFlush = [sounding](const MidiEvent* note) {
        for (uint32_t k = sounding ? sounding->size() : 0; k-- > 0;) {
            auto* s = dynamic_cast<MidiEvent*>(sounding->get(k));
            if (s && s->getChannel() == note->getChannel() && std::trunc(s->getNumber()) == std::trunc(note->getNumber()))
                sounding->removeAt(k);
        }
    };
    if (notes && notes->size() > 0) {
        log("\n\n\n********************************\n");
        for (uint32_t i = 0; i < notes->size(); ++i) {
            auto* note = dynamic_cast<MidiEvent*>(notes->get(i));
            if (!note)
                continue;
            leaveFlush(note);
            log("MonoNote, held note: %f ch: %d\n", double(note->getNumber()), int(note->getChannel()));
            if (offs)
                offs->add(MidiEvent::createNoteOff(MM(), note->getChannel(), note->getNumber(), note->getVelocity()));
        }
    }
    seqStopped(1);
}

} // namespace ostrel_module
